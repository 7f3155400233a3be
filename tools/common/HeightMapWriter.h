#pragma once
// Writes a height map (".hmp"): version, width and depth, then the heights
// column by column (for each column i, every row j), all little-endian.

#include "tools/common/ByteAppend.h"

#include <cstdint>
#include <string>
#include <vector>

// rows holds width x depth heights row by row (the sample of column i, row j
// at j x width + i), as the game keeps them.
inline std::string MakeHeightMapBytes(uint16_t version, uint32_t width, uint32_t depth,
                                      const std::vector<int16_t>& rows)
{
    std::string bytes;
    AppendLE16(bytes, version);
    AppendLE32(bytes, width);
    AppendLE32(bytes, depth);
    for (uint32_t i = 0; i < width; ++i)
        for (uint32_t j = 0; j < depth; ++j)
        {
            const size_t at = size_t(j) * width + i;
            AppendLE16(bytes, uint16_t(at < rows.size() ? rows[at] : 0));
        }
    return bytes;
}
