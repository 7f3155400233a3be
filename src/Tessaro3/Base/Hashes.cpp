/*
 * Computes the name hashes, a resumable ELF hash and power-of-two helpers. The name hashes share
 * one bitwise shift register, with case folding chosen at compile time. ElfHash is a single
 * full-length slice of ElfHashUpdate, which keeps its progress in the caller's state.
 */
#include "Tessaro3/Base/Hashes.h"

namespace
{
// tolower of the C locale, independent of whatever locale the process runs in,
// so catalog keys never depend on the user's settings.
inline uint8_t LowerC(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c;
}

inline uint32_t HashStep(uint32_t r, uint32_t bit)
{
    // Bits 0, 1, 21 and 31 feed back with the text bit. For "a", whose low bits are 1, 0, 0, the
    // register runs 1, 2, 5, 0xB.
    uint32_t feedback = bit ^ (r & 1u) ^ ((r >> 1) & 1u) ^ ((r >> 21) & 1u) ^ ((r >> 31) & 1u);
    return (r << 1) | feedback;
}

template <bool NoCase> uint32_t HashBits(const char* text)
{
    uint32_t r = 1;
    // Null hashes like the empty text, to 1.
    if (!text)
        return r;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
    {
        uint8_t c = NoCase ? LowerC(*p) : *p;
        for (int b = 0; b < 8; ++b)
            r = HashStep(r, (c >> b) & 1u);
    }
    return r;
}
} // namespace

uint32_t HashString(const char* text)
{
    return HashBits<false>(text);
}

uint32_t HashStringNoCase(const char* text)
{
    return HashBits<true>(text);
}

uint32_t HashName(const char* text)
{
    return HashBits<false>(text);
}

float ElfHashUpdate(ElfHashState* state, uint32_t* outHash, uint32_t maxBytes, const void* data,
                    uint32_t length)
{
    if (!state)
        return -1.0f;
    // Null data continues the previous run, so the caller's bytes must stay in place between
    // slices.
    if (data)
    {
        state->dataStart = static_cast<const uint8_t*>(data);
        state->totalLength = length;
        state->hash = 0;
        state->cursor = state->dataStart;
        state->remaining = length;
    }
    uint32_t h = state->hash;
    uint32_t count = maxBytes < state->remaining ? maxBytes : state->remaining;
    const uint8_t* p = state->cursor;
    for (uint32_t i = 0; i < count; ++i)
    {
        h = (h << 4) + p[i];
        uint32_t g = h & 0xF0000000u;
        // The top four bits are folded into bits 4 to 7 and cleared, keeping the hash within 28
        // bits.
        if (g)
            h = (h ^ (g >> 24)) & 0x0FFFFFFFu;
    }
    state->hash = h;
    state->cursor = p + count;
    state->remaining -= count;
    if (outHash)
        *outHash = h;
    // Returning here also keeps a zero length out of the division. For 100 bytes in slices of 40
    // the results are 0.4, 0.8 and -1.
    if (state->remaining == 0)
        return -1.0f;
    return float(state->totalLength - state->remaining) / float(state->totalLength);
}

uint32_t ElfHash(const void* data, uint32_t length)
{
    if (!data)
        return 0;
    ElfHashState state;
    uint32_t hash = 0;
    ElfHashUpdate(&state, &hash, length, data, length);
    return hash;
}

int IsPowerOfTwo(uint32_t v)
{
    // v & (v - 1) clears the lowest set bit: 8 leaves 0, 12 leaves 8.
    return (v != 0 && (v & (v - 1)) == 0) ? 1 : 0;
}

uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 1;
    if (IsPowerOfTwo(v))
        return v;
    if (v > 0x80000000u)
        return 0;
    int top = 31;
    while (!(v & (1u << top)))
        --top;
    // The earlier returns leave top at 30 or less, so the shift stays in range; 5 has top 2 and
    // gives 8.
    return 1u << (top + 1);
}
