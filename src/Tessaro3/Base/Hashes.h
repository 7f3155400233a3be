#pragma once
// Name hashes and small number tests shared by every loader. The hash values
// are part of our data formats (catalog keys, sound ids, text ids), so they
// must never change: tools compute the same numbers offline.

#include <cstdint>

// 32-bit name hash, one step per bit of the text. Letter case counts.
// HashString("") == 1, HashString("a") == 0x168, HashString("abc") == 0x016868B4.
uint32_t HashString(const char* text);
// The same hash over the text lower-cased byte by byte in the C locale.
uint32_t HashStringNoCase(const char* text);
// The entry most callers use; identical to HashString.
uint32_t HashName(const char* text);

// Progress of a System V (ELF) hash that is computed a slice at a time.
struct ElfHashState
{
    const uint8_t* dataStart = nullptr;
    uint32_t totalLength = 0;
    uint32_t hash = 0;
    const uint8_t* cursor = nullptr;
    uint32_t remaining = 0;
};

// With data given the state starts over that data; then at most maxBytes of
// what remains are hashed and the running hash is stored in outHash. Returns
// -1.0f once the data is used up, otherwise the fraction done.
float ElfHashUpdate(ElfHashState* state, uint32_t* outHash, uint32_t maxBytes, const void* data,
                    uint32_t length);
// The ELF hash of the whole run of bytes; ElfHash("abc", 3) == 0x6783.
uint32_t ElfHash(const void* data, uint32_t length);

// 1 when exactly one bit of v is set (0 for 0).
int IsPowerOfTwo(uint32_t v);
// v itself when it is a power of two, else the next one up; 1 for 0. Values
// above 2^31 have no 32-bit answer and give 0.
uint32_t NextPowerOfTwo(uint32_t v);
