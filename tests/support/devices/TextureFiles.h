#pragma once
// Small image files of every kind the texture pages read, built in memory:
// uncompressed and DXT1 DDS files (2-D with mip levels, or cube maps),
// uncompressed TGA and PNG.

#include "Tessaro3/Base/ByteOrder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

using ImageBytes = std::vector<uint8_t>;

inline void PutLE32(ImageBytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A DDS header. pixelFlags 0x04 with a four-character code, else 0x40 or 0x41
// with the bit count and masks; caps1 and caps2 as given.
inline ImageBytes DDSHeader(uint32_t width, uint32_t height, uint32_t mips, uint32_t pixelFlags,
                            uint32_t fourCC, uint32_t bits, const uint32_t masks[4], uint32_t caps1,
                            uint32_t caps2)
{
    ImageBytes b = {'D', 'D', 'S', ' '};
    PutLE32(b, 124);
    PutLE32(b, 0x1007 | (mips > 1 ? 0x20000u : 0u));
    PutLE32(b, height);
    PutLE32(b, width);
    PutLE32(b, 0);
    PutLE32(b, 0);
    PutLE32(b, mips);
    for (int i = 0; i < 11; ++i)
        PutLE32(b, 0);
    PutLE32(b, 32);
    PutLE32(b, pixelFlags);
    PutLE32(b, fourCC);
    PutLE32(b, bits);
    for (int i = 0; i < 4; ++i)
        PutLE32(b, masks ? masks[i] : 0);
    PutLE32(b, caps1);
    PutLE32(b, caps2);
    for (int i = 0; i < 3; ++i)
        PutLE32(b, 0);
    return b;
}

// A 2-D 5-6-5 DDS with a full mip chain, every texel of every level one
// colour. The first capability word carries the complex and mip-map bits,
// as every mip-mapped file does.
inline ImageBytes DDS565(uint32_t size, uint32_t mips, uint16_t colour)
{
    static const uint32_t masks[4] = {0xF800, 0x7E0, 0x1F, 0};
    ImageBytes b = DDSHeader(size, size, mips, 0x40, 0, 16, masks, 0x1000 | (mips > 1 ? 0x400008u : 0u), 0);
    for (uint32_t level = 0, edge = size; level<mips; ++level, edge = edge> 1 ? edge / 2 : 1)
        for (uint32_t i = 0; i < edge * edge; ++i)
        {
            b.push_back(uint8_t(colour));
            b.push_back(uint8_t(colour >> 8));
        }
    return b;
}

// A DXT1 or DXT5 image of one colour (4 x 4, one level); a cube map has six faces.
inline ImageBytes DDSBlock(const char* fourCC, bool cube, uint16_t colour)
{
    const uint32_t code = uint32_t(fourCC[0]) | uint32_t(fourCC[1]) << 8 | uint32_t(fourCC[2]) << 16 |
                          uint32_t(fourCC[3]) << 24;
    ImageBytes b =
        DDSHeader(4, 4, 1, 0x04, code, 0, nullptr, 0x1000 | (cube ? 0x8u : 0u), cube ? 0xFE00u : 0u);
    const bool dxt5 = fourCC[3] == '5';
    for (int face = 0; face < (cube ? 6 : 1); ++face)
    {
        if (dxt5)
        {
            b.push_back(0xFF);
            b.push_back(0xFF);
            for (int i = 0; i < 6; ++i)
                b.push_back(0);
        }
        b.push_back(uint8_t(colour));
        b.push_back(uint8_t(colour >> 8));
        b.push_back(uint8_t(colour));
        b.push_back(uint8_t(colour >> 8));
        PutLE32(b, 0);
    }
    return b;
}

// An uncompressed 32-bit TGA, top row first, every texel argb.
inline ImageBytes TGA32(uint16_t width, uint16_t height, uint32_t argb)
{
    ImageBytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.push_back(uint8_t(width));
    b.push_back(uint8_t(width >> 8));
    b.push_back(uint8_t(height));
    b.push_back(uint8_t(height >> 8));
    b.push_back(32);
    b.push_back(0x28); // top-left origin, 8 alpha bits
    for (uint32_t i = 0; i < uint32_t(width) * height; ++i)
        PutLE32(b, argb);
    return b;
}

// A whole 8-bit grey PNG of width x height black texels, compressed: a few
// kilobytes of file for a picture of any declared size.
inline ImageBytes GreyPNG(uint32_t width, uint32_t height)
{
    auto chunk = [](ImageBytes& b, const char* type, const ImageBytes& data)
    {
        for (int i = 3; i >= 0; --i)
            b.push_back(uint8_t(data.size() >> (8 * i)));
        const size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        const uLong crc = crc32(0, b.data() + start, uInt(b.size() - start));
        for (int i = 3; i >= 0; --i)
            b.push_back(uint8_t(crc >> (8 * i)));
    };
    ImageBytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ImageBytes header;
    for (uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i)
            header.push_back(uint8_t(v >> (8 * i)));
    header.insert(header.end(), {8, 0, 0, 0, 0}); // 8-bit grey, no interlace
    chunk(b, "IHDR", header);
    // Each row: the filter byte 0, then the texels.
    const ImageBytes raw(size_t(height) * (size_t(width) + 1), 0);
    uLongf packedSize = compressBound(uLong(raw.size()));
    ImageBytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    chunk(b, "IDAT", packed);
    chunk(b, "IEND", {});
    return b;
}

inline bool WriteImageFile(const std::string& path, const ImageBytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && whole;
}
