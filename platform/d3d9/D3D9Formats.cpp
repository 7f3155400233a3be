/*
 * Answers size questions about Direct3D pixel formats and converts their pixels to and from
 * 0xAARRGGBB. The table in D3D9GetFormatInfo is the base: the block test, the row pitch, the row
 * count and the walk over a compressed level take their block size from it. Single pixels go
 * through one switch for decoding and another for encoding, with Expand and Reduce scaling narrow
 * channels in opposite directions. Compressed levels are decoded block by block into a small
 * buffer and copied out from there. No state is kept between calls.
 */
#include "platform/d3d9/D3D9Formats.h"

#include "Tessaro3/Base/ByteOrder.h"

namespace
{

// Adding half of max before the division rounds to the nearest step: 16 in 5 bits gives (4080 +
// 15) / 31 = 132. The value must already be masked to its bits, or the result can pass 255 and
// spill into the next channel.
uint32_t Expand(uint32_t value, uint32_t bits)
{
    // Replicate the high bits into the low ones so that full scale reads 255.
    const uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

// Rounds to nearest as well, so an expanded channel returns to its old value: 132 gives (132 * 31
// + 127) / 255 = 16.
uint32_t Reduce(uint32_t value8, uint32_t bits)
{
    const uint32_t max = (1u << bits) - 1;
    return (value8 * max + 127) / 255;
}

uint32_t Colour565(uint32_t v)
{
    return (Expand((v >> 11) & 31, 5) << 16) | (Expand((v >> 5) & 63, 6) << 8) | Expand(v & 31, 5);
}

void DecodeColourBlock(const uint8_t* block, bool threeColourAllowed, uint32_t* argb16)
{
    const uint32_t c0 = LoadLE16(block);
    const uint32_t c1 = LoadLE16(block + 2);
    uint32_t colours[4];
    colours[0] = 0xFF000000u | Colour565(c0);
    colours[1] = 0xFF000000u | Colour565(c1);
    const uint32_t r0 = (colours[0] >> 16) & 0xFF, g0 = (colours[0] >> 8) & 0xFF, b0 = colours[0] & 0xFF;
    const uint32_t r1 = (colours[1] >> 16) & 0xFF, g1 = (colours[1] >> 8) & 0xFF, b1 = colours[1] & 0xFF;
    // The order of the raw 16-bit colours picks the mode. In four-colour mode the extra entries
    // lie at one and two thirds: reds of 255 and 0 give 170 and 85. Otherwise there is a single
    // midpoint.
    if (c0 > c1 || !threeColourAllowed)
    {
        colours[2] =
            0xFF000000u | (((2 * r0 + r1) / 3) << 16) | (((2 * g0 + g1) / 3) << 8) | ((2 * b0 + b1) / 3);
        colours[3] =
            0xFF000000u | (((r0 + 2 * r1) / 3) << 16) | (((g0 + 2 * g1) / 3) << 8) | ((b0 + 2 * b1) / 3);
    }
    else
    {
        colours[2] = 0xFF000000u | (((r0 + r1) / 2) << 16) | (((g0 + g1) / 2) << 8) | ((b0 + b1) / 2);
        // Zero in alpha too: this entry is the transparent pixel of a DXT1 block.
        colours[3] = 0;
    }
    for (int i = 0; i < 16; ++i)
    {
        // Each row has one byte after the two colours, with the leftmost pixel in the lowest bits:
        // pixel 6 is block[5] shifted right by 4.
        const uint32_t index = (block[4 + i / 4] >> ((i % 4) * 2)) & 3;
        argb16[i] = colours[index];
    }
}

} // namespace

// The values follow the field order of D3D9FormatInfo. Depth formats have 0 colourBits, and a
// format not listed comes back all zero, which turns its row pitch into 0.
D3D9FormatInfo D3D9GetFormatInfo(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_R8G8B8:
        return {3, 0, 24, 0, 1};
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
        return {4, 0, 32, 1, 1};
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8:
        return {4, 0, 32, 0, 1};
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_X4R4G4B4:
        return {2, 0, 16, 0, 1};
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
        return {2, 0, 16, 1, 1};
    case D3DFMT_A8:
        return {1, 0, 8, 1, 1};
    case D3DFMT_L8:
    case D3DFMT_P8:
        return {1, 0, 8, 0, 1};
    case D3DFMT_DXT1:
        return {0, 8, 0, 1, 1};
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return {0, 16, 0, 1, 1};
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
        return {2, 0, 0, 0, 1};
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return {4, 0, 0, 0, 1};
    default:
        return {0, 0, 0, 0, 0};
    }
}

int D3D9IsBlockFormat(D3DFORMAT format)
{
    return D3D9GetFormatInfo(format).blockBytes != 0;
}

// A partial block counts as a whole one: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks, or
// 16 bytes. Uncompressed rows get no padding.
uint32_t D3D9RowPitch(D3DFORMAT format, uint32_t width)
{
    const D3D9FormatInfo info = D3D9GetFormatInfo(format);
    if (info.blockBytes)
        return ((width + 3) / 4) * info.blockBytes;
    return width * info.bytesPerPixel;
}

uint32_t D3D9RowCount(D3DFORMAT format, uint32_t height)
{
    return D3D9IsBlockFormat(format) ? (height + 3) / 4 : height;
}

// A side that has reached 1 stays there while the other goes on halving, so the longer side sets
// the count: 8x2, 4x1, 2x1, 1x1 is 4 levels.
uint32_t D3D9FullMipChain(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    while (width > 1 || height > 1)
    {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

// Channels are named from the highest byte down but stored lowest first, so A8R8G8B8 has blue in
// p[0] and alpha in p[3]. Formats without a case give 0.
uint32_t D3D9DecodePixel(D3DFORMAT format, const uint8_t* p)
{
    switch (format)
    {
    case D3DFMT_R8G8B8:
        return 0xFF000000u | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    case D3DFMT_A8R8G8B8:
        return ((uint32_t)p[3] << 24) | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    case D3DFMT_X8R8G8B8:
        return 0xFF000000u | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    case D3DFMT_A8B8G8R8:
        return ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    case D3DFMT_X8B8G8R8:
        return 0xFF000000u | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    case D3DFMT_R5G6B5:
        return 0xFF000000u | Colour565(LoadLE16(p));
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    {
        const uint32_t v = LoadLE16(p);
        const uint32_t a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF : 0;
        return (a << 24) | (Expand((v >> 10) & 31, 5) << 16) | (Expand((v >> 5) & 31, 5) << 8) |
               Expand(v & 31, 5);
    }
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A4R4G4B4:
    {
        const uint32_t v = LoadLE16(p);
        const uint32_t a = format == D3DFMT_X4R4G4B4 ? 0xFF : Expand((v >> 12) & 15, 4);
        return (a << 24) | (Expand((v >> 8) & 15, 4) << 16) | (Expand((v >> 4) & 15, 4) << 8) |
               Expand(v & 15, 4);
    }
    case D3DFMT_A8:
        return (uint32_t)p[0] << 24;
    case D3DFMT_L8:
        return 0xFF000000u | ((uint32_t)p[0] * 0x010101u);
    case D3DFMT_A8L8:
        return ((uint32_t)p[1] << 24) | ((uint32_t)p[0] * 0x010101u);
    default:
        return 0;
    }
}

// Unused X bits are written as ones, so the same bytes read as the matching alpha format are
// opaque. A format without a case leaves p untouched.
void D3D9EncodePixel(D3DFORMAT format, uint32_t argb, uint8_t* p)
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (format)
    {
    case D3DFMT_R8G8B8:
        p[0] = (uint8_t)b;
        p[1] = (uint8_t)g;
        p[2] = (uint8_t)r;
        break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        p[0] = (uint8_t)b;
        p[1] = (uint8_t)g;
        p[2] = (uint8_t)r;
        p[3] = format == D3DFMT_A8R8G8B8 ? (uint8_t)a : 0xFF;
        break;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        p[0] = (uint8_t)r;
        p[1] = (uint8_t)g;
        p[2] = (uint8_t)b;
        p[3] = format == D3DFMT_A8B8G8R8 ? (uint8_t)a : 0xFF;
        break;
    case D3DFMT_R5G6B5:
        StoreLE16(p, (uint16_t)((Reduce(r, 5) << 11) | (Reduce(g, 6) << 5) | Reduce(b, 5)));
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // A single alpha bit is cut at the middle: 127 becomes transparent, 128 opaque.
        StoreLE16(p, (uint16_t)(((format == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000u : 0u) |
                                (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) | Reduce(b, 5)));
        break;
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A4R4G4B4:
        StoreLE16(p, (uint16_t)(((format == D3DFMT_X4R4G4B4 ? 15u : Reduce(a, 4)) << 12) |
                                (Reduce(r, 4) << 8) | (Reduce(g, 4) << 4) | Reduce(b, 4)));
        break;
    case D3DFMT_A8:
        p[0] = (uint8_t)a;
        break;
    case D3DFMT_L8:
        // The weights add up to 256, so a grey keeps its level: white gives (65280 + 128) >> 8 =
        // 255.
        p[0] = (uint8_t)((r * 77 + g * 150 + b * 29 + 128) >> 8);
        break;
    case D3DFMT_A8L8:
        p[0] = (uint8_t)((r * 77 + g * 150 + b * 29 + 128) >> 8);
        p[1] = (uint8_t)a;
        break;
    default:
        break;
    }
}

void D3D9DecodeBlock(D3DFORMAT format, const uint8_t* block, uint32_t* argb16)
{
    if (format == D3DFMT_DXT1)
    {
        DecodeColourBlock(block, true, argb16);
        return;
    }
    // In 16-byte blocks the alpha half comes first and the colour half second. Three-colour mode
    // is off for them, so transparency comes from the alpha half alone.
    DecodeColourBlock(block + 8, false, argb16);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
    {
        for (int i = 0; i < 16; ++i)
        {
            // The low nibble comes first: pixel 5 is the high half of block[2].
            const uint32_t a = (block[i / 2] >> ((i % 2) * 4)) & 15;
            argb16[i] = (argb16[i] & 0x00FFFFFFu) | (Expand(a, 4) << 24);
        }
        return;
    }
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    // With a0 above a1 there are six steps between them: 255 and 0 give 1530 / 7 = 218 first.
    // Otherwise there are four steps, and the last two entries are fixed at 0 and 255.
    if (a0 > a1)
    {
        for (uint32_t i = 1; i < 7; ++i)
            alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
    else
    {
        for (uint32_t i = 1; i < 5; ++i)
            alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The 3-bit indices cross byte borders (pixel 2 takes bits 6 to 8), so all 48 bits are joined
    // first, lowest byte first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= (uint64_t)block[2 + i] << (8 * i);
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t index = (uint32_t)(bits >> (3 * i)) & 7;
        argb16[i] = (argb16[i] & 0x00FFFFFFu) | (alphas[index] << 24);
    }
}

void D3D9DecodeBlockLevel(D3DFORMAT format, const uint8_t* blocks, uint32_t pitch, uint32_t width,
                          uint32_t height, uint32_t* argb)
{
    const uint32_t blockBytes = D3D9GetFormatInfo(format).blockBytes;
    uint32_t block[16];
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
        {
            D3D9DecodeBlock(format, blocks + (size_t)by * pitch + (size_t)bx * blockBytes, block);
            for (uint32_t i = 0; i < 16; ++i)
            {
                const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Edge blocks can reach past the level, and those pixels are dropped: in a 5x5
                // level the second block of a row gives only column 4.
                if (x < width && y < height)
                    argb[(size_t)y * width + x] = block[i];
            }
        }
}
