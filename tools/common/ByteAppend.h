#pragma once
// Appending little-endian fields to a file being built in memory, for the data
// tools and the tests that write data files byte by byte.

#include "Tessaro3/Base/ByteOrder.h"

#include <cstdint>
#include <string>

inline void AppendLE16(std::string& out, uint16_t v)
{
    uint8_t b[2];
    StoreLE16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}

inline void AppendLE32(std::string& out, uint32_t v)
{
    uint8_t b[4];
    StoreLE32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// UTF-16 text, little-endian, with its terminating zero.
inline void AppendWide(std::string& out, const std::u16string& text)
{
    for (char16_t c : text)
        AppendLE16(out, uint16_t(c));
    AppendLE16(out, 0);
}
