/*
 * Turns an image file held in memory into a Direct3D 9 texture. Describe recognises the file kind
 * and fills a Source, which holds pointers into the caller's bytes rather than copies. The two
 * create functions then settle size, level count and format from that Source, make the texture,
 * and pass it to Deliver, which has Fill write the pixels. Fill copies DDS levels as stored, keeps
 * palette indices, or goes through 32-bit Pictures that are decoded, keyed, resampled and encoded.
 * Description must come first, because the later steps rely on the bounds it has checked.
 */
#include "platform/d3dx/D3DXTexture.h"

#include "platform/d3d9/D3D9Formats.h"
#include "platform/d3dx/DDSReader.h"
#include "platform/d3dx/ImageDecode.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <cstring>

namespace
{

// 32-bit pixels of one picture, tracked.
struct Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Owned by this object and laid out as 0xAARRGGBB, row after row with no padding. Null means
    // there is no picture, whatever width and height say, since Free and Take leave the sizes
    // alone.
    uint32_t* argb = nullptr;

    Picture() = default;
    // Copying is forbidden because the destructor frees argb, and two owners would free it twice.
    // Take moves the pixels instead.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { Free(); }

    bool Allocate(uint32_t w, uint32_t h)
    {
        Free();
        argb = TrackedNewArray<uint32_t>("D3DXCreateTexture picture", MEMCAT_TEXTURE_LOAD, (size_t)w * h)
                   .release();
        // A failed allocation leaves a picture of size 0 by 0, so loops over it do nothing.
        width = argb ? w : 0;
        height = argb ? h : 0;
        return argb != nullptr;
    }
    void Free()
    {
        if (argb)
        {
            TrackedDeleteArray("D3DXCreateTexture picture", argb);
            argb = nullptr;
        }
    }
    // Moves the pixels over without copying them. The other picture's pointer is cleared so that
    // its destructor does not free what this one now owns.
    void Take(Picture& other)
    {
        Free();
        width = other.width;
        height = other.height;
        argb = other.argb;
        other.argb = nullptr;
    }
};

// What an image file holds, before any pixel is decoded.
struct Source
{
    // Borrowed from the caller, as are indexRows and dds.data, which point into the same block.
    // The caller's buffer must stay alive until Fill has finished.
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    D3DXIMAGE_INFO info = {};
    // Used when the caller asks for no particular format. It can differ from info.Format, which
    // reports what the file holds: a 24-bit image is reported as R8G8B8 but made as X8R8G8B8.
    D3DFORMAT ownFormat = D3DFMT_UNKNOWN; // as a texture format
    bool isDDS = false;
    DDSImage dds = {};
    // A palettised (8-bit, uncompressed) bitmap keeps its indices.
    bool hasIndices = false;
    const uint8_t* indexRows = nullptr;
    // Bytes from one stored row to the next, padding included.
    uint32_t indexStride = 0;
    bool bottomUp = false;
    PALETTEENTRY palette[256] = {};
};

// Returns false for a bitmap that is not plain 8-bit, which is no error: Describe then treats it
// as a colour image. hasIndices is set last, after the bounds checks, so a true value means the
// palette and rows can be read.
bool DescribeBitmapIndices(Source& s)
{
    // File header (14 bytes) and the information header after it.
    if (s.size < 54)
        return false;
    const uint32_t pixelOffset = LoadLE32(s.bytes + 10);
    const uint32_t headerSize = LoadLE32(s.bytes + 14);
    const int32_t width = (int32_t)LoadLE32(s.bytes + 18);
    const int32_t height = (int32_t)LoadLE32(s.bytes + 22);
    const uint32_t bits = LoadLE16(s.bytes + 28);
    const uint32_t compression = LoadLE32(s.bytes + 30);
    uint32_t colours = LoadLE32(s.bytes + 46);
    // INT32_MIN is refused because it has no positive counterpart and the negation below would
    // overflow. A width of zero or less is refused before it is cast to unsigned.
    if (bits != 8 || compression != 0 || width <= 0 || height == 0 || height == INT32_MIN ||
        headerSize < 40 || headerSize > s.size - 14)
        return false;
    // A count of 0 means the full 256 entries in this file format, and larger counts are cut to
    // what the palette array holds. With fewer entries, the rest of the array stays zero.
    if (colours == 0 || colours > 256)
        colours = 256;
    const uint64_t paletteStart = 14 + (uint64_t)headerSize;
    if (paletteStart + (uint64_t)colours * 4 > s.size)
        return false;
    for (uint32_t i = 0; i < colours; ++i)
    {
        const uint8_t* e = s.bytes + paletteStart + i * 4;
        // The file stores blue, green, red and an unused byte; PALETTEENTRY starts with red. The
        // fourth byte is replaced by 0xFF so that the colours are opaque.
        s.palette[i] = PALETTEENTRY{e[2], e[1], e[0], 0xFF};
    }
    const uint32_t rows = (uint32_t)(height < 0 ? -height : height);
    // Rows are padded to a multiple of four bytes: a width of 5 gives (5 + 3) & ~3 = 8.
    s.indexStride = ((uint32_t)width + 3) & ~3u;
    if ((uint64_t)pixelOffset + (uint64_t)s.indexStride * rows > s.size)
        return false;
    s.indexRows = s.bytes + pixelOffset;
    // A positive height means the last row of the picture comes first in the file. Fill turns the
    // rows over when it reads them.
    s.bottomUp = height > 0;
    s.hasIndices = true;
    return true;
}

// The image decoder reads zeros past the end of short data; a file must hold
// every byte its header announces to count as an image.
bool Complete(const uint8_t* b, uint32_t size, bool bitmap, bool png)
{
    if (bitmap)
    {
        if (size < 54)
            return false;
        const uint32_t compression = LoadLE32(b + 30);
        if (compression != 0 && compression != 3)
            return true; // run-length data: the decoder checks as it goes
        const int64_t width = (int32_t)LoadLE32(b + 18);
        const int64_t height = (int32_t)LoadLE32(b + 22);
        const int64_t bits = LoadLE16(b + 28);
        const int64_t offset = LoadLE32(b + 10);
        // The offset must lie within the file, or the subtraction below would give a negative byte
        // count.
        if (width <= 0 || bits == 0 || offset > (int64_t)size)
            return false;
        // Compared by division: stride times rows can pass 64 bits.
        const int64_t stride = (width * bits + 31) / 32 * 4;
        // Dividing with the remainder dropped gives the same answer as the product would: with 100
        // bytes left and 3 rows, 100 / 3 = 33, and a stride of 33 needs 99 bytes while 34 would
        // need 102.
        const int64_t rows = height < 0 ? -height : height;
        return rows == 0 || stride <= ((int64_t)size - offset) / rows;
    }
    if (png)
    {
        // The last chunk, "IEND", and its check value must be there.
        for (uint32_t at = 8; at + 12 <= size;)
        {
            // A chunk is a big-endian length, a four-byte type, the data and a four-byte check
            // value, so 12 bytes besides the data. The first one follows the 8-byte signature.
            const uint32_t length =
                (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
            if (std::memcmp(b + at + 4, "IEND", 4) == 0)
                return true;
            // The loop condition guarantees at + 12 <= size, so this subtraction cannot wrap.
            // Testing the length here also keeps the step below from passing the end of the file.
            if (length > size - at - 12)
                return false;
            at += 12 + length;
        }
        return false;
    }
    const uint32_t type = b[2];
    // The colour map counts only when its flag byte is set. Entry and pixel sizes are rounded up
    // to whole bytes, so 15 bits take (15 + 7) / 8 = 2.
    const uint64_t mapBytes = b[1] ? (uint64_t)LoadLE16(b + 5) * ((b[7] + 7u) / 8u) : 0;
    const uint64_t pixelBytes = (b[16] + 7u) / 8u;
    const uint64_t count = (uint64_t)LoadLE16(b + 12) * LoadLE16(b + 14);
    uint64_t at = 18 + (uint64_t)b[0] + mapBytes;
    if (type == 1 || type == 2 || type == 3)
        return at + count * pixelBytes <= size;
    // Run-length data: the decoder would fill what is missing with black, so
    // walk the packets and ask for every pixel to be there.
    for (uint64_t done = 0; done < count;)
    {
        if (at >= size)
            return false;
        const uint32_t packet = b[at++];
        // The low seven bits hold the run length less one, and the high bit says that one stored
        // pixel is repeated. Packet 0x83 gives 4 pixels from one stored value, while 0x03 gives 4
        // pixels stored one by one.
        const uint64_t run = (packet & 0x7Fu) + 1u;
        at += (packet & 0x80u) ? pixelBytes : run * pixelBytes;
        if (at > size)
            return false;
        done += run;
    }
    return true;
}

// Fills the Source without decoding pixels. Depth and MipLevels start at 1, which stays true of
// the formats other than DDS; a DDS header replaces the level count and the resource type.
HRESULT Describe(const uint8_t* bytes, uint32_t size, Source& s)
{
    s.bytes = bytes;
    s.size = size;
    s.info.Depth = 1;
    s.info.MipLevels = 1;
    s.info.ResourceType = D3DRTYPE_TEXTURE;
    if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0)
    {
        if (!ReadDDSImage(bytes, size, &s.dds))
            return D3DXERR_INVALIDDATA;
        s.isDDS = true;
        s.info.Width = s.dds.width;
        s.info.Height = s.dds.height;
        s.info.MipLevels = s.dds.levels;
        s.info.Format = s.dds.format;
        s.info.ResourceType = s.dds.faces == 6 ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
        s.info.ImageFileFormat = D3DXIFF_DDS;
        // These formats are exchanged for the 32-bit ones with blue in the low byte. As the format
        // then differs from the stored one, Fill decodes the pixels instead of copying the bytes.
        switch (s.dds.format)
        {
        case D3DFMT_R8G8B8:
        case D3DFMT_X8B8G8R8:
            s.ownFormat = D3DFMT_X8R8G8B8;
            break;
        case D3DFMT_A8B8G8R8:
            s.ownFormat = D3DFMT_A8R8G8B8;
            break;
        default:
            s.ownFormat = s.dds.format;
            break;
        }
        return D3D_OK;
    }

    uint32_t w = 0, h = 0, channels = 0;
    const bool bitmap = size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    const bool png = size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
    // TGA has no magic number: only a header that makes sense is taken as one.
    const bool tga = !bitmap && !png && ImageLooksLikeTGA(bytes, size);
    // Complete runs before the decoder is asked, so a truncated file is refused even where its
    // header alone could be read.
    if ((!bitmap && !png && !tga) || !Complete(bytes, size, bitmap, png) ||
        !ImageDecodeInfo(bytes, size, &w, &h, &channels))
        return D3DXERR_INVALIDDATA;
    s.info.Width = w;
    s.info.Height = h;
    if (bitmap)
    {
        s.info.ImageFileFormat = D3DXIFF_BMP;
        const uint32_t bits = size >= 30 ? LoadLE16(bytes + 28) : 0;
        // Only a bitmap that passes the index checks is reported as P8. Its own texture format is
        // still 32-bit, so the indices are kept only when the caller asks for P8.
        if (DescribeBitmapIndices(s))
        {
            s.info.Format = D3DFMT_P8;
            s.ownFormat = D3DFMT_X8R8G8B8;
        }
        else
        {
            s.info.Format = bits == 24 ? D3DFMT_R8G8B8 : (bits == 16 ? D3DFMT_X1R5G5B5 : D3DFMT_X8R8G8B8);
            s.ownFormat = bits == 16 ? D3DFMT_X1R5G5B5 : (channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
        }
    }
    else if (png)
    {
        s.info.ImageFileFormat = D3DXIFF_PNG;
        // Two channels are grey with alpha and four are colour with alpha; one and three have no
        // alpha.
        s.info.Format = (channels == 2 || channels == 4) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        s.ownFormat = s.info.Format;
    }
    else
    {
        s.info.ImageFileFormat = D3DXIFF_TGA;
        const uint32_t depth = bytes[16];
        // Run-length types are the plain ones plus 8, so the mask joins them: 10 & 7 = 2, the same
        // as uncompressed colour.
        const uint32_t type = bytes[2] & 7;
        if (type == 3)
            s.info.Format = D3DFMT_L8;
        else if (type == 1)
            s.info.Format = D3DFMT_P8;
        else if (depth == 32)
            s.info.Format = D3DFMT_A8R8G8B8;
        else if (depth == 24)
            s.info.Format = D3DFMT_R8G8B8;
        else
            s.info.Format = (bytes[17] & 0x0F) ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        // TGA indices are not kept in the Source, so a palettised TGA becomes 32-bit colour, as a
        // 24-bit one does.
        s.ownFormat =
            s.info.Format == D3DFMT_R8G8B8 || s.info.Format == D3DFMT_P8 ? D3DFMT_X8R8G8B8 : s.info.Format;
    }
    return D3D_OK;
}

// Level 0 of one face as 32-bit colour.
bool DecodeFace(const Source& s, uint32_t face, Picture& out)
{
    if (s.isDDS)
    {
        const DDSImage& d = s.dds;
        if (!out.Allocate(d.width, d.height))
            return false;
        // ReadDDSImage has already checked that this level lies within the file, so the loops
        // below read from it without further tests.
        const uint8_t* level = d.data + d.offsets[face][0];
        const D3D9FormatInfo info = D3D9GetFormatInfo(d.format);
        if (info.blockBytes)
            D3D9DecodeBlockLevel(d.format, level, D3D9RowPitch(d.format, d.width), d.width, d.height,
                                 out.argb);
        else
        {
            const uint32_t pitch = D3D9RowPitch(d.format, d.width);
            for (uint32_t y = 0; y < d.height; ++y)
                for (uint32_t x = 0; x < d.width; ++x)
                    out.argb[(size_t)y * d.width + x] =
                        D3D9DecodePixel(d.format, level + (size_t)y * pitch + (size_t)x * info.bytesPerPixel);
        }
        return true;
    }
    uint32_t w = 0, h = 0;
    uint8_t* rgba = nullptr;
    // The other formats have a single picture, so the face number is not used from here on.
    if (!ImageDecodeRGBA(s.bytes, s.size, &w, &h, &rgba))
        return false;
    const bool ok = out.Allocate(w, h);
    if (ok)
        for (size_t i = 0; i < (size_t)w * h; ++i)
        {
            const uint8_t* p = rgba + i * 4;
            // The decoder gives bytes in the order red, green, blue, alpha; the Picture wants
            // alpha in the top byte and blue in the lowest.
            out.argb[i] = ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
        }
    // Reached whether or not the allocation succeeded, so the decoder's buffer is not leaked when
    // there is no room for the picture.
    ImageDecodeFree(rgba);
    return ok;
}

// Box filter: every target pixel is the mean of the source pixels under it.
bool Resample(const Picture& from, uint32_t w, uint32_t h, Picture& to)
{
    if (!to.Allocate(w, h))
        return false;
    for (uint32_t y = 0; y < h; ++y)
    {
        // Target row y covers source rows y0 up to but not including y1. From 3 rows to 2, row 0
        // covers source row 0 and row 1 covers rows 1 and 2. The product is taken in 64 bits so
        // that it cannot overflow.
        uint32_t y0 = (uint32_t)((uint64_t)y * from.height / h);
        uint32_t y1 = (uint32_t)((uint64_t)(y + 1) * from.height / h);
        // When enlarging, the span can be empty: from 2 rows to 4, row 0 gives 0 to 0. One source
        // row is then taken, which repeats pixels and keeps n below from being zero.
        if (y1 <= y0)
            y1 = y0 + 1;
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t x0 = (uint32_t)((uint64_t)x * from.width / w);
            uint32_t x1 = (uint32_t)((uint64_t)(x + 1) * from.width / w);
            if (x1 <= x0)
                x1 = x0 + 1;
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx)
                {
                    const uint32_t c = from.argb[(size_t)sy * from.width + sx];
                    sum[0] += c >> 24;
                    sum[1] += (c >> 16) & 0xFF;
                    sum[2] += (c >> 8) & 0xFF;
                    sum[3] += c & 0xFF;
                }
            const uint64_t n = (uint64_t)(y1 - y0) * (x1 - x0);
            uint32_t c = 0;
            for (int i = 0; i < 4; ++i)
                c = (c << 8) | (uint32_t)((sum[i] + n / 2) / n);
            to.argb[(size_t)y * w + x] = c;
        }
    }
    return true;
}

// Writes a picture into a level store, pixel by pixel or in 4 by 4 blocks. The store must have the
// picture's size; Fill sees to this by resampling to the size of each level first.
void Encode(const Picture& p, D3DFORMAT format, D3D9LevelStore& store)
{
    const D3D9FormatInfo info = D3D9GetFormatInfo(format);
    if (!info.blockBytes)
    {
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x)
                D3D9EncodePixel(format, p.argb[(size_t)y * p.width + x],
                                store.bytes + (size_t)y * (uint32_t)store.pitch +
                                    (size_t)x * info.bytesPerPixel);
        return;
    }
    uint8_t rgba[64];
    for (uint32_t by = 0; by < (p.height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (p.width + 3) / 4; ++bx)
        {
            for (uint32_t i = 0; i < 16; ++i)
            {
                uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Blocks reach past the edge when a size is no multiple of four, and the last
                // column and row are repeated there. A 2 by 2 level is one block whose columns are
                // read as 0, 1, 1, 1.
                x = x < p.width ? x : p.width - 1;
                y = y < p.height ? y : p.height - 1;
                const uint32_t c = p.argb[(size_t)y * p.width + x];
                rgba[i * 4 + 0] = (uint8_t)(c >> 16);
                rgba[i * 4 + 1] = (uint8_t)(c >> 8);
                rgba[i * 4 + 2] = (uint8_t)c;
                rgba[i * 4 + 3] = (uint8_t)(c >> 24);
            }
            uint8_t* out = store.bytes + (size_t)by * (uint32_t)store.pitch + (size_t)bx * info.blockBytes;
            if (format == D3DFMT_DXT1)
            {
                ImageEncodeDXTBlock(out, rgba, 0);
            }
            else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
            {
                // These formats store sixteen 4-bit alphas in 8 bytes ahead of the colour block,
                // the earlier pixel in the low half of each byte. Scaling rounds to nearest: 128
                // gives (1920 + 127) / 255 = 8, and 255 gives 15.
                for (uint32_t i = 0; i < 8; ++i)
                {
                    const uint32_t a0 = (rgba[(i * 2) * 4 + 3] * 15u + 127) / 255;
                    const uint32_t a1 = (rgba[(i * 2 + 1) * 4 + 3] * 15u + 127) / 255;
                    out[i] = (uint8_t)(a0 | (a1 << 4));
                }
                ImageEncodeDXTBlock(out + 8, rgba, 0);
            }
            else
            {
                ImageEncodeDXTBlock(out, rgba, 1);
            }
        }
}

uint32_t SizeArgument(uint32_t value, uint32_t fileValue)
{
    return (value == 0 || value == D3DX_DEFAULT || value == D3DX_DEFAULT_NONPOW2 || value == D3DX_FROM_FILE)
               ? fileValue
               : value;
}

// The full chain is worked out from the texture's size, not the file's, so a large DDS loaded at a
// smaller size may get fewer levels than it holds. Files other than DDS count as one level.
uint32_t LevelsArgument(uint32_t mipLevels, uint32_t width, uint32_t height, const Source& s)
{
    const uint32_t full = D3D9FullMipChain(width, height);
    const uint32_t levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? full
                            : mipLevels == D3DX_FROM_FILE                 ? s.info.MipLevels
                                                                          : mipLevels;
    return levels > full ? full : levels;
}

// Settles on a format that Fill can write. P8 survives only when the Source has indices, which
// Fill's palette branch relies on when it reads indexRows.
D3DFORMAT ChooseFormat(IDirect3DDevice9* device, D3DFORMAT asked, const Source& s, D3DRESOURCETYPE type)
{
    D3DFORMAT format = (asked == D3DFMT_UNKNOWN || asked == D3DFMT_FROM_FILE) ? s.ownFormat : asked;
    // A palettised texture needs indices to keep.
    if (format == D3DFMT_P8 && !s.hasIndices)
        format = D3DFMT_X8R8G8B8;
    IDirect3D9* d3d = nullptr;
    device->GetDirect3D(&d3d);
    D3DDISPLAYMODE desktop = {};
    d3d->GetAdapterDisplayMode(0, &desktop);
    const bool usable = SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, desktop.Format, 0, type, format));
    // GetDirect3D added a reference, which is given back here once the format has been checked.
    d3d->Release();
    // A format the device refuses is replaced by a 32-bit one, with alpha only if the refused one
    // had it. A refused P8 thus goes through Fill's colour path.
    if (!usable)
        format = D3D9GetFormatInfo(format).hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return format;
}

// Fills every face and level of a made texture from the source.
HRESULT Fill(IDirect3DBaseTexture9* texture, const Source& s, uint32_t faces, uint32_t width, uint32_t height,
             D3DCOLOR colourKey)
{
    const D3DFORMAT format = texture->GetFormat();
    const uint32_t levels = texture->GetLevelCount();
    // Bytes are copied only if nothing about them has to change. The texture may have fewer levels
    // than the file, but not more, as the missing ones would have to be computed. A colour key
    // needs decoded pixels.
    const bool copyAsStored = s.isDDS && format == s.dds.format && width == s.dds.width &&
                              height == s.dds.height && levels <= s.dds.levels && colourKey == 0;
    for (uint32_t face = 0; face < faces; ++face)
    {
        if (copyAsStored)
        {
            for (uint32_t level = 0; level < levels; ++level)
            {
                D3D9LevelStore* store = texture->GetStore(face, level);
                // The sizes must agree exactly, since the copy below takes the store's size as its
                // length for both sides.
                if (!store || store->size != s.dds.sizes[face][level])
                    return D3DXERR_INVALIDDATA;
                std::memcpy(store->bytes, s.dds.data + s.dds.offsets[face][level], store->size);
                texture->UploadLevel(face, level);
            }
            continue;
        }
        if (format == D3DFMT_P8)
        {
            // Indices cannot be averaged: smaller levels take the nearest index.
            for (uint32_t level = 0; level < levels; ++level)
            {
                D3D9LevelStore* store = texture->GetStore(face, level);
                for (uint32_t y = 0; y < store->height; ++y)
                {
                    // Each level is taken straight from the full-size rows: at half width, pixel 1
                    // reads index 2. For a bottom-up file of 4 rows, picture row 0 becomes stored
                    // row 3.
                    uint32_t sy = (uint32_t)((uint64_t)y * s.info.Height / store->height);
                    if (s.bottomUp)
                        sy = s.info.Height - 1 - sy;
                    const uint8_t* row = s.indexRows + (size_t)sy * s.indexStride;
                    for (uint32_t x = 0; x < store->width; ++x)
                        store->bytes[(size_t)y * (uint32_t)store->pitch + x] =
                            row[(uint64_t)x * s.info.Width / store->width];
                }
            }
            // The palette is handed over before the uploads, so the texture already has it when
            // the levels are uploaded.
            texture->SetExpansionPalette(s.palette);
            for (uint32_t level = 0; level < levels; ++level)
                texture->UploadLevel(face, level);
            continue;
        }
        Picture decoded;
        if (!DecodeFace(s, face, decoded))
            return D3DXERR_INVALIDDATA;
        // Keying comes before any resampling, because averaging would mix the key with its
        // neighbours and the exact match would miss them. All 32 bits are compared, so 0xFFFF00FF
        // matches only fully opaque pixels.
        if (colourKey)
            for (size_t i = 0; i < (size_t)decoded.width * decoded.height; ++i)
                if (decoded.argb[i] == colourKey)
                    decoded.argb[i] = 0;
        Picture current;
        // At equal size the decoded pixels are moved, which saves a copy and leaves them
        // unchanged.
        if (decoded.width == width && decoded.height == height)
            current.Take(decoded);
        else if (!Resample(decoded, width, height, current))
            return E_OUTOFMEMORY;
        for (uint32_t level = 0; level < levels; ++level)
        {
            D3D9LevelStore* store = texture->GetStore(face, level);
            if (level > 0)
            {
                // Each level is made from the one before it, not from the full picture, so the
                // levels must be handled in rising order.
                Picture next;
                if (!Resample(current, store->width, store->height, next))
                    return E_OUTOFMEMORY;
                current.Take(next);
            }
            Encode(current, format, *store);
            texture->UploadLevel(face, level);
        }
    }
    return D3D_OK;
}

// Writes all 256 entries, so the caller's array must have room for them. Without indices the array
// is left untouched.
void GivePalette(const Source& s, PALETTEENTRY* palette)
{
    if (palette && s.hasIndices)
        std::memcpy(palette, s.palette, sizeof(s.palette));
}

// The loaders' common start: arguments checked, the result cleared, the file
// described. A picture the file declares larger than the device's largest
// texture is refused here, before a pixel of it is decoded: whatever size is
// asked, its decoding would take memory and time in proportion to that size.
template <class T>
HRESULT DescribeFor(IDirect3DDevice9* device, const void* data, uint32_t size, T** texture, Source& s)
{
    if (!device || !data || size == 0 || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The result pointer is cleared by now, so a caller sees null after any later failure. Only
    // the argument check above returns with it unchanged.
    const HRESULT hr = Describe(static_cast<const uint8_t*>(data), size, s);
    if (FAILED(hr))
        return hr;
    D3DCAPS9 caps = {};
    if (FAILED(device->GetDeviceCaps(&caps)) || s.info.Width > caps.MaxTextureWidth ||
        s.info.Height > caps.MaxTextureHeight)
        return D3DXERR_INVALIDDATA;
    return D3D_OK;
}

// Fills a freshly made texture from the file and hands it over with the file's
// description and palette; on failure the texture is let go and nothing is set.
template <class T>
HRESULT Deliver(T* made, const Source& s, uint32_t faces, uint32_t width, uint32_t height, D3DCOLOR colourKey,
                D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette, T** texture)
{
    const HRESULT hr = Fill(made, s, faces, width, height, colourKey);
    if (FAILED(hr))
    {
        // The caller has not been given the texture yet, so the only reference to it is released
        // here.
        made->Release();
        return hr;
    }
    if (sourceInfo)
        *sourceInfo = s.info;
    GivePalette(s, palette);
    *texture = made;
    return D3D_OK;
}

} // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, uint32_t size, D3DXIMAGE_INFO* info)
{
    if (!data || size == 0 || !info)
        return D3DERR_INVALIDCALL;
    // No device is involved, so an image too large for a device's textures is still described. The
    // caller's structure is written only on success.
    Source s;
    const HRESULT hr = Describe(static_cast<const uint8_t*>(data), size, s);
    if (SUCCEEDED(hr))
        *info = s.info;
    return hr;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, uint32_t size,
                                            uint32_t width, uint32_t height, uint32_t mipLevels,
                                            uint32_t usage, D3DFORMAT format, D3DPOOL pool, uint32_t,
                                            uint32_t, D3DCOLOR colourKey, D3DXIMAGE_INFO* sourceInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture)
{
    Source s;
    HRESULT hr = DescribeFor(device, data, size, texture, s);
    if (FAILED(hr))
        return hr;
    // A cube map is refused here, as a plain texture has only one face to fill.
    if (s.isDDS && s.dds.faces != 1)
        return D3DXERR_INVALIDDATA;
    // The size is settled before the level count, which depends on it. The two unnamed arguments
    // are the filters; they are not read, and colour images are resized with the box filter.
    const uint32_t w = SizeArgument(width, s.info.Width);
    const uint32_t h = SizeArgument(height, s.info.Height);
    const uint32_t levels = LevelsArgument(mipLevels, w, h, s);
    const D3DFORMAT chosen = ChooseFormat(device, format, s, D3DRTYPE_TEXTURE);
    IDirect3DTexture9* made = nullptr;
    hr = device->CreateTexture(w, h, levels, usage, chosen, pool, &made, nullptr);
    if (FAILED(hr))
        return hr;
    return Deliver(made, s, 1, w, h, colourKey, sourceInfo, palette, texture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, uint32_t size,
                                                uint32_t edge, uint32_t mipLevels, uint32_t usage,
                                                D3DFORMAT format, D3DPOOL pool, uint32_t, uint32_t,
                                                D3DCOLOR colourKey, D3DXIMAGE_INFO* sourceInfo,
                                                PALETTEENTRY* palette, IDirect3DCubeTexture9** texture)
{
    Source s;
    HRESULT hr = DescribeFor(device, data, size, texture, s);
    if (FAILED(hr))
        return hr;
    if (!s.isDDS || s.dds.faces != 6)
        return D3DXERR_INVALIDDATA;
    // The width alone serves as the edge, because ReadDDSImage accepts a cube map only when width
    // and height are equal.
    const uint32_t e = SizeArgument(edge, s.info.Width);
    const uint32_t levels = LevelsArgument(mipLevels, e, e, s);
    const D3DFORMAT chosen = ChooseFormat(device, format, s, D3DRTYPE_CUBETEXTURE);
    IDirect3DCubeTexture9* made = nullptr;
    hr = device->CreateCubeTexture(e, levels, usage, chosen, pool, &made, nullptr);
    if (FAILED(hr))
        return hr;
    return Deliver(made, s, 6, e, e, colourKey, sourceInfo, palette, texture);
}
