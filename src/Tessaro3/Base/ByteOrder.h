#pragma once
// Byte order of data files. Our data is written little-endian, in the order
// of the machines the game runs on; data platform 3 marks big-endian data,
// which the typed file reads swap element by element.

#include <cstdint>
#include <cstring>

constexpr int32_t DATA_PLATFORM_NATIVE = 0;
constexpr int32_t DATA_PLATFORM_BIG_ENDIAN = 3;

int32_t GetDataPlatform();
bool IsDataBigEndian();
bool IsHostBigEndian();
// True when 2- and 4-byte elements read from data files must be swapped.
bool DataNeedsSwap();

inline uint16_t SwapBytes16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}
inline uint32_t SwapBytes32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
float SwapFloat(float v);

// Reverses the bytes of each of count elements of elementSize bytes (2 or 4;
// other sizes are left alone).
void SwapElements(void* data, uint32_t elementSize, uint32_t count);

// Little-endian loads and stores at any alignment, for parsing records field
// by field. The caller checks the bytes remaining before each call.
inline uint16_t LoadLE16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t LoadLES32(const uint8_t* p)
{
    return int32_t(LoadLE32(p));
}
inline float LoadLEFloat(const uint8_t* p)
{
    uint32_t bits = LoadLE32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline void StoreLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void StoreLEFloat(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    StoreLE32(p, bits);
}
