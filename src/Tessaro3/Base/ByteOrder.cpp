/*
 * Tells whether data files and the host differ in byte order, and supplies the byte reversals. The
 * swap functions do not consult DataNeedsSwap, so the caller has to; with native data it is true
 * only on a big-endian host.
 */
#include "Tessaro3/Base/ByteOrder.h"

#include <bit>

namespace
{
// Our data is written in the byte order of the machines the game runs on.
constexpr int32_t g_DataPlatform = DATA_PLATFORM_NATIVE;
} // namespace

int32_t GetDataPlatform()
{
    return g_DataPlatform;
}

bool IsDataBigEndian()
{
    return g_DataPlatform == DATA_PLATFORM_BIG_ENDIAN;
}

bool IsHostBigEndian()
{
    return std::endian::native == std::endian::big;
}

bool DataNeedsSwap()
{
    return IsDataBigEndian() != IsHostBigEndian();
}

float SwapFloat(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // 1.0f has the bits 0x3F800000 and comes back with 0x0000803F.
    bits = SwapBytes32(bits);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void SwapElements(void* data, uint32_t elementSize, uint32_t count)
{
    if (!data)
        return;
    // Working byte by byte lets the data start at any alignment.
    uint8_t* p = static_cast<uint8_t*>(data);
    if (elementSize == 2)
    {
        for (uint32_t i = 0; i < count; ++i, p += 2)
        {
            uint8_t t = p[0];
            p[0] = p[1];
            p[1] = t;
        }
    }
    else if (elementSize == 4)
    {
        for (uint32_t i = 0; i < count; ++i, p += 4)
        {
            uint8_t t0 = p[0], t1 = p[1];
            p[0] = p[3];
            p[1] = p[2];
            p[2] = t1;
            p[3] = t0;
        }
    }
}
