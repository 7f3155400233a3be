/*
 * Reads the header of a DDS image and works out where each face and mip level lies in the caller's
 * bytes. The pixel-format fields are first matched to a D3DFORMAT, on which the size of a row
 * depends; the levels are then walked in file order and each is checked against the end of the
 * data. No pixels are copied, so the result is usable only while the caller's bytes are.
 */
#include "platform/d3dx/DDSReader.h"

#include "platform/d3d9/D3D9Formats.h"

#include "Tessaro3/Base/ByteOrder.h"

#include <cstring>

namespace
{

constexpr uint32_t DDS_HEADER_BYTES = 128;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x00020000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x00000001;
constexpr uint32_t DDPF_ALPHA = 0x00000002;
constexpr uint32_t DDPF_FOURCC = 0x00000004;
constexpr uint32_t DDPF_RGB = 0x00000040;
constexpr uint32_t DDPF_LUMINANCE = 0x00020000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x00000200;
constexpr uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0x0000FC00;
// Bounds the sizes before any arithmetic is done on them. An edge of 16384 has a chain of 15
// levels, which fits the MAX_LEVELS entries of the offset tables.
constexpr uint32_t MAX_EDGE = 16384;

// Matches the exact bit count and masks, and gives D3DFMT_UNKNOWN for the rest. Where both exist,
// the alpha variant needs the alpha flag as well as the right mask; otherwise the X variant is
// chosen.
D3DFORMAT FormatFromPixelFormat(uint32_t flags, uint32_t fourCC, uint32_t bits, uint32_t r, uint32_t g,
                                uint32_t b, uint32_t a)
{
    if (flags & DDPF_FOURCC)
    {
        switch (fourCC)
        {
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            // The DXT values of D3DFORMAT are the four-character codes themselves, so the code can
            // be cast directly.
            return (D3DFORMAT)fourCC;
        default:
            return D3DFMT_UNKNOWN;
        }
    }
    const bool alpha = (flags & DDPF_ALPHAPIXELS) != 0;
    if (flags & DDPF_RGB)
    {
        if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return alpha && a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000)
            return alpha && a == 0xFF000000u ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return D3DFMT_R8G8B8;
        if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F)
            return D3DFMT_R5G6B5;
        if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F)
            return alpha && a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF)
            return alpha && a == 0xF000 ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
        return D3DFMT_UNKNOWN;
    }
    if ((flags & DDPF_ALPHA) && bits == 8 && a == 0xFF)
        return D3DFMT_A8;
    if ((flags & DDPF_LUMINANCE) && bits == 8 && r == 0xFF)
        return D3DFMT_L8;
    if ((flags & DDPF_LUMINANCE) && alpha && bits == 16 && r == 0xFF && a == 0xFF00)
        return D3DFMT_A8L8;
    return D3DFMT_UNKNOWN;
}

} // namespace

int ReadDDSImage(const uint8_t* bytes, uint32_t size, DDSImage* out)
{
    if (!bytes || !out || size < DDS_HEADER_BYTES || std::memcmp(bytes, "DDS ", 4) != 0)
        return 0;
    // The header and the pixel-format block inside it state their own sizes, 124 and 32.
    if (LoadLE32(bytes + 4) != 124 || LoadLE32(bytes + 76) != 32)
        return 0;
    // From here on a failure leaves the structure partly filled, so its contents count only when 1
    // is returned.
    std::memset(out, 0, sizeof(*out));
    const uint32_t flags = LoadLE32(bytes + 8);
    out->height = LoadLE32(bytes + 12);
    out->width = LoadLE32(bytes + 16);
    const uint32_t mipCount = LoadLE32(bytes + 28);
    out->pixelFlags = LoadLE32(bytes + 80);
    out->fourCC = LoadLE32(bytes + 84);
    out->format =
        FormatFromPixelFormat(out->pixelFlags, out->fourCC, LoadLE32(bytes + 88), LoadLE32(bytes + 92),
                              LoadLE32(bytes + 96), LoadLE32(bytes + 100), LoadLE32(bytes + 104));
    const uint32_t caps2 = LoadLE32(bytes + 112);
    if (out->format == D3DFMT_UNKNOWN || out->width == 0 || out->height == 0 || out->width > MAX_EDGE ||
        out->height > MAX_EDGE)
        return 0;

    // Counts halvings down to 1 by 1, plus the first level: 256 by 64 takes 8 halvings and gives 9
    // levels.
    uint32_t fullChain = 1;
    for (uint32_t w = out->width, h = out->height; w > 1 || h > 1; ++fullChain)
    {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // The stored count is believed only if its flag is set, and is then cut to the full chain.
    out->levels = ((flags & DDSD_MIPMAPCOUNT) && mipCount > 0) ? mipCount : 1;
    if (out->levels > fullChain)
        out->levels = fullChain;
    if (out->levels > DDSImage::MAX_LEVELS)
        out->levels = DDSImage::MAX_LEVELS;

    out->faces = 1;
    if (caps2 & DDSCAPS2_CUBEMAP)
    {
        // Only complete cube maps: a face missing from the file has no meaning here.
        if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES || out->width != out->height)
            return 0;
        out->faces = 6;
    }

    out->data = bytes;
    uint64_t offset = DDS_HEADER_BYTES;
    // All levels of one face come before the next face. An 8 by 8 DXT1 image has its levels at
    // 128, 160 and 168.
    for (uint32_t face = 0; face < out->faces; ++face)
    {
        uint32_t w = out->width, h = out->height;
        for (uint32_t level = 0; level < out->levels; ++level)
        {
            const uint64_t levelBytes = (uint64_t)D3D9RowPitch(out->format, w) * D3D9RowCount(out->format, h);
            // The sum is kept in 64 bits so that it cannot wrap. Passing this test also means that
            // offset and size fit the 32-bit fields below.
            if (offset + levelBytes > size)
                return 0;
            out->offsets[face][level] = (uint32_t)offset;
            out->sizes[face][level] = (uint32_t)levelBytes;
            offset += levelBytes;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    return 1;
}
