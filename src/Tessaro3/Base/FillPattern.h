#pragma once
// The tracker's fill of a block: its 32-bit pattern repeated from the block's
// start in little-endian order (CE FA ED FE for 0xFEEDFACE), then the
// pattern's lowest bytes for the last 1 to 3. Inline, so that a measurement
// of the tracker can fill untracked blocks with the very same code.

#include "Tessaro3/Base/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

inline __attribute__((always_inline)) void FillPattern(void* block, size_t size, uint32_t pattern)
{
    uint8_t* bytes = static_cast<uint8_t*>(block);
    uint8_t little[4];
    StoreLE32(little, pattern);
    uint32_t word;
    memcpy(&word, little, 4);
    const uint64_t pair = uint64_t(word) | uint64_t(word) << 32;
    // Runs of 32 bytes (two 16-byte stores), then whole words.
    const uint64_t run[4] = {pair, pair, pair, pair};
    size_t i = 0;
    for (; i + 32 <= size; i += 32)
        memcpy(bytes + i, run, 32);
    for (; i + 8 <= size; i += 8)
        memcpy(bytes + i, &pair, 8);
    if (i + 4 <= size)
    {
        memcpy(bytes + i, &word, 4);
        i += 4;
    }
    for (int b = 0; i < size; i++, b++)
        bytes[i] = little[b];
}
