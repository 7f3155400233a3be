/*
 * Checks how the render device turns image files in memory into textures, and also its palettes,
 * buffers and screenshots. Small builders write BMP, TGA, PNG and DDS images byte by byte, so each
 * test knows every pixel it put in. The fixture creates a fresh device for each test, and its
 * Sample method draws a texture at one texel per pixel and reads the render target back, which
 * lets tests compare colours with the input as well as formats. Textures are released by the test
 * that made them, and images from CreateTextureBuffer are deleted only when no heap was given.
 */
#include "render/RenderDevice.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/d3d9/D3D9Debug.h"
#include "platform/d3d9/D3D9Profile.h"
#include "platform/d3dx/D3DXTexture.h"
#include "support/files/CheckoutPaths.h"

// Its implementation is in tests/support/devices/StbImageWrite.cpp.
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, as these file formats want, whatever the byte order of the machine.
// Bits above the low 16 are dropped.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A bottom-up bitmap: 24-bit from 0xAARRGGBB pixels, or 8-bit with a palette.
Bytes MakeBMP(int w, int h, const std::vector<uint32_t>& argb, const std::vector<uint8_t>* indices = nullptr,
              const std::vector<uint32_t>* palette = nullptr)
{
    const int bits = indices ? 8 : 24;
    // Bitmap rows are padded to a multiple of 4 bytes: four 24-bit pixels take 12 bytes as they
    // are, while one pixel takes 3 and is padded to 4.
    const int stride = ((w * bits / 8) + 3) & ~3;
    // The palette always has 256 entries of 4 bytes, even when the caller gives only a few
    // colours.
    const uint32_t paletteBytes = indices ? 256 * 4 : 0;
    Bytes b = {'B', 'M'};
    // The two headers take 14 + 40 = 54 bytes. A 4x2 picture at 24 bits has 2 rows of 12 bytes, so
    // the file size is 78.
    Put32(b, 54 + paletteBytes + stride * h);
    Put32(b, 0);
    Put32(b, 54 + paletteBytes);
    Put32(b, 40);
    Put32(b, (uint32_t)w);
    // A positive height marks the rows as stored from the bottom up, which is why the loop below
    // runs from the last row to the first.
    Put32(b, (uint32_t)h);
    Put16(b, 1);
    Put16(b, (uint32_t)bits);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    if (indices)
        for (int i = 0; i < 256; ++i)
        {
            // Entries past the given colours become black. The palette pointer is read without a
            // check, so a caller that passes indices has to pass a palette too.
            const uint32_t c = i < (int)palette->size() ? (*palette)[i] : 0;
            b.push_back((uint8_t)c);
            b.push_back((uint8_t)(c >> 8));
            b.push_back((uint8_t)(c >> 16));
            b.push_back(0);
        }
    for (int y = h - 1; y >= 0; --y)
    {
        const size_t start = b.size();
        for (int x = 0; x < w; ++x)
        {
            if (indices)
            {
                // With indices given, argb is never read, so a palettised picture may pass it
                // empty.
                b.push_back((*indices)[y * w + x]);
                continue;
            }
            const uint32_t c = argb[y * w + x];
            b.push_back((uint8_t)c);
            b.push_back((uint8_t)(c >> 8));
            b.push_back((uint8_t)(c >> 16));
        }
        // Pads from the start of this row and not from the start of the file, because the 54 bytes
        // of headers are not a multiple of 4.
        while (b.size() - start < (size_t)stride)
            b.push_back(0);
    }
    return b;
}

// An uncompressed top-down TGA, 24 or 32 bits.
Bytes MakeTGA(int w, int h, const std::vector<uint32_t>& argb, int bits)
{
    // The third byte is the image type; 2 means uncompressed true colour. Together with the width,
    // height and two last bytes the header is 18 bytes long.
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, (uint32_t)w);
    Put16(b, (uint32_t)h);
    b.push_back((uint8_t)bits);
    // 0x20 puts the first row at the top, so the pixels can follow in the order given. The low
    // bits hold the number of alpha bits, 8 for a 32-bit image.
    b.push_back((uint8_t)(0x20 | (bits == 32 ? 8 : 0)));
    for (uint32_t c : argb)
    {
        b.push_back((uint8_t)c);
        b.push_back((uint8_t)(c >> 8));
        b.push_back((uint8_t)(c >> 16));
        if (bits == 32)
            b.push_back((uint8_t)(c >> 24));
    }
    return b;
}

// Reorders the colours into the red, green, blue, alpha bytes that stb expects and collects the
// output in memory. The callback appends, so it works however many pieces the writer delivers.
Bytes MakePNG(int w, int h, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> rgba;
    for (uint32_t c : argb)
    {
        rgba.push_back((uint8_t)(c >> 16));
        rgba.push_back((uint8_t)(c >> 8));
        rgba.push_back((uint8_t)c);
        rgba.push_back((uint8_t)(c >> 24));
    }
    Bytes out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size)
        {
            Bytes* o = static_cast<Bytes*>(context);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

// A DDS header for a four-character-code format; faces and levels follow.
Bytes MakeDDSHeader(int w, int h, uint32_t fourCC, uint32_t mips, bool cube)
{
    // The signature and the 124 bytes after it make 128 bytes, so image data always starts at
    // offset 128. Height comes before width in this header.
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    // The flag 0x20000 says that the mip count field is valid, so it is set only when there is
    // more than one level.
    Put32(b, 0x1007 | (mips > 1 ? 0x20000 : 0));
    Put32(b, (uint32_t)h);
    Put32(b, (uint32_t)w);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, mips);
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    Put32(b, 32);
    // 0x4 says that the format is named by its four-character code, so the bit count and the
    // colour masks after it stay zero.
    Put32(b, 0x4);
    Put32(b, fourCC);
    for (int i = 0; i < 5; ++i)
        Put32(b, 0);
    Put32(b, 0x1000 | (cube ? 0x8 : 0));
    // 0xFE00 marks a cube map with all six faces present. A header without these bits describes a
    // flat texture.
    Put32(b, cube ? 0xFE00 : 0);
    for (int i = 0; i < 3; ++i)
        Put32(b, 0);
    return b;
}

// One DXT1 block of a single 5-6-5 colour.
void PutDXT1Solid(Bytes& b, uint16_t colour)
{
    // All sixteen two-bit selectors are zero and pick the first colour, so the second one never
    // shows. The 8 bytes are also the colour half of a DXT3 or DXT5 block, where they follow 8
    // bytes of alpha.
    Put16(b, colour);
    Put16(b, 0);
    Put32(b, 0);
}

class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        ASSERT_EQ(device.Create(nullptr, nullptr, nullptr, nullptr), 1);
    }

    // Draws the texture 1:1 at the top-left corner and reads the pixels back.
    std::vector<uint32_t> Sample(IDirect3DTexture9* texture, int w, int h)
    {
        IDirect3DDevice9* d3d = device.GetD3DDevice();
        // Clears to opaque blue first, so a quad that is not drawn leaves blue pixels behind and
        // not those of an earlier call.
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        // Direct3D 9 puts pixel centres on whole coordinates. Moving the quad by half a pixel
        // makes each texel fall exactly on one pixel, so no neighbours are mixed in.
        EXPECT_EQ(D3D9DebugDrawTexturedQuad(d3d, texture, -0.5f, -0.5f, w - 0.5f, h - 0.5f, 0, 0, 1, 1, 0),
                  D3D_OK);
        // The target is 800x600 and is read back whole; the picture is then cut out of its
        // top-left corner. Larger textures cannot be sampled this way.
        std::vector<uint32_t> all(800 * 600);
        d3d->ReadRenderTarget(all.data(), 800, 600);
        std::vector<uint32_t> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.push_back(all[y * 800 + x]);
        return out;
    }

    // A null texture gives D3DFMT_UNKNOWN, so a comparison fails in the normal way and does not
    // crash the test.
    D3DFORMAT FormatOf(IDirect3DBaseTexture9* texture)
    {
        return texture ? texture->GetFormat() : D3DFMT_UNKNOWN;
    }

    CRenderDevice device;
};

// A 4x2 picture of eight different colours, so swapped channels, flipped rows or shifted texels
// all show up in a comparison. All are opaque.
const std::vector<uint32_t> PICTURE = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                       0xFF000000, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFF00};

TEST_F(ResourcesTest, ImageKindsTypesAndInfo)
{
    const Bytes bmp = MakeBMP(4, 2, PICTURE);
    const Bytes png = MakePNG(4, 2, PICTURE);
    const Bytes tga = MakeTGA(4, 2, PICTURE, 24);
    uint8_t* dds = nullptr;
    // Without a heap the buffer comes from the tracked allocator, and the test has to give it back
    // with TrackedDeleteArray.
    const int32_t ddsSize = device.CreateTextureBuffer(4, 2, D3DFMT_R5G6B5, &dds, nullptr);
    // Twenty bytes are enough for a whole 18-byte TGA header, so this data is not refused merely
    // for being short. A TGA has no signature at its start, which makes it the kind most easily
    // mistaken.
    const Bytes junk = {'J', 'U', 'N', 'K', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    EXPECT_EQ(getImageFileKind(bmp.data(), (uint32_t)bmp.size()), IMAGE_BMP);
    EXPECT_EQ(getImageFileKind(png.data(), (uint32_t)png.size()), IMAGE_PNG);
    EXPECT_EQ(getImageFileKind(tga.data(), (uint32_t)tga.size()), IMAGE_TGA);
    EXPECT_EQ(getImageFileKind(dds, (uint32_t)ddsSize), IMAGE_DDS);
    // Bytes of no known kind are not taken for a TGA.
    EXPECT_EQ(getImageFileKind(junk.data(), (uint32_t)junk.size()), IMAGE_UNKNOWN);
    EXPECT_EQ(device.CreateTextureFromMemory(junk.data(), (uint32_t)junk.size(), nullptr, 0, 0, 100),
              nullptr);

    // The type comes from the name's extension alone, in upper or lower case and after any path.
    // "e.ddl" is close to ".dds" but has to give 0, as does a name without an extension.
    const struct
    {
        const char* name;
        int32_t type;
    } names[] = {{"a.bmp", 1}, {"b.PnG", 2}, {"data\\c.Tga", 3}, {"d.dds", 4}, {"e.ddl", 0}, {"noext", 0}};
    for (const auto& n : names)
        EXPECT_EQ(CRenderDevice::GetImageType(n.name), n.type) << n.name;

    ImageInfo info;
    EXPECT_EQ(CRenderDevice::GetImageInfo(bmp.data(), (uint32_t)bmp.size(), &info), 1);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(CRenderDevice::GetImageInfo(png.data(), (uint32_t)png.size(), &info), 1);
    EXPECT_EQ(info.kind, IMAGE_PNG);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(CRenderDevice::GetImageInfo(dds, (uint32_t)ddsSize, &info), 1);
    EXPECT_EQ(info.height, 2);
    // For a TGA the call returns 0 but still fills in the kind, so a caller must check the result
    // before using the width and height.
    EXPECT_EQ(CRenderDevice::GetImageInfo(tga.data(), (uint32_t)tga.size(), &info), 0);
    EXPECT_EQ(info.kind, IMAGE_TGA);
    TrackedDeleteArray("test", dds);
}

TEST_F(ResourcesTest, TextureBufferIsADDSImage)
{
    uint8_t* image = nullptr;
    // 128 bytes of header plus 4 x 2 pixels of 2 bytes make 144.
    EXPECT_EQ(device.CreateTextureBuffer(4, 2, D3DFMT_R5G6B5, &image, nullptr), 144);
    ASSERT_NE(image, nullptr);
    // Puts the four bytes together by hand, low byte first, which needs no aligned pointer.
    auto word = [&](int offset)
    {
        return (uint32_t)image[offset] | (uint32_t)image[offset + 1] << 8 |
               (uint32_t)image[offset + 2] << 16 | (uint32_t)image[offset + 3] << 24;
    };
    EXPECT_EQ(std::memcmp(image, "DDS ", 4), 0);
    EXPECT_EQ(word(4), 124u);
    // The same flags as in MakeDDSHeader plus 0x8, which says that the pitch field is valid. The
    // pitch is 4 pixels of 2 bytes, so 8.
    EXPECT_EQ(word(8), 0x100Fu);
    EXPECT_EQ(word(12), 2u);
    EXPECT_EQ(word(16), 4u);
    EXPECT_EQ(word(20), 8u); // pitch
    EXPECT_EQ(word(76), 32u);
    // 0x40 means plain colour with masks. The image with alpha below has 0x41, where the extra bit
    // says that the alpha mask counts.
    EXPECT_EQ(word(80), 0x40u);
    EXPECT_EQ(word(88), 16u);
    EXPECT_EQ(word(92), 0xF800u);
    EXPECT_EQ(word(108), 0x1000u);
    TrackedDeleteArray("test", image);

    CLinearBuffer heap(4096, "test heap");
    // 128 + 2 x 2 x 4 is 144 again. The image now lies at the start of the heap's own block, so it
    // must not be deleted as an array.
    EXPECT_EQ(device.CreateTextureBuffer(2, 2, D3DFMT_A8R8G8B8, &image, &heap), 144);
    EXPECT_EQ(image, heap.GetBlock());
    EXPECT_EQ(image[80], 0x41);
    // The alpha mask starts at offset 104, and its highest byte is 0xFF for the mask 0xFF000000.
    EXPECT_EQ(image[104 + 3], 0xFF);
    // Formats without a size give the bare header.
    EXPECT_EQ(device.CreateTextureBuffer(2, 2, D3DFMT_DXT1, &image, &heap), 128);
    // A zero width returns 0 and also sets the pointer to null, so the address from the call
    // before does not linger.
    EXPECT_EQ(device.CreateTextureBuffer(0, 2, D3DFMT_A8R8G8B8, &image, &heap), 0);
    EXPECT_EQ(image, nullptr);
}

TEST_F(ResourcesTest, PalettesAreNumberedFromZero)
{
    PALETTEENTRY entries[256] = {};
    entries[5] = PALETTEENTRY{10, 20, 30, 0};
    EXPECT_EQ(device.LoadPalette(entries), 0);
    // LoadPalette writes into the caller's array: peFlags was 0 and comes back as 255. Direct3D 9
    // can read that field as alpha.
    EXPECT_EQ(entries[5].peFlags, 255);
    // The same entries loaded again get a new number; equal palettes are not shared. Only
    // ResetPalettes starts the numbering at 0 again.
    EXPECT_EQ(device.LoadPalette(entries), 1);
    EXPECT_EQ(device.LoadPalette(entries), 2);
    device.ResetPalettes();
    EXPECT_EQ(device.LoadPalette(entries), 0);
    device.SetPalette(0);
    // Starts at 99 so that the 0 read back must have come from the device.
    uint32_t current = 99;
    device.GetD3DDevice()->GetCurrentTexturePalette(&current);
    EXPECT_EQ(current, 0u);
}

TEST_F(ResourcesTest, BuffersAreManagedAndCounted)
{
    // The counters cover more than this test, so only the difference from these starting values is
    // compared.
    const int32_t vertexBytes = MemStatsGetBytes(MEMCAT_VERTEX_BUFFER);
    const int32_t indexBytes = MemStatsGetBytes(MEMCAT_INDEX_BUFFER);
    IDirect3DVertexBuffer9* vertices = device.CreateVertexBuffer(10, 0x152, 36);
    ASSERT_NE(vertices, nullptr);
    D3DVERTEXBUFFER_DESC desc;
    vertices->GetDesc(&desc);
    // 10 vertices of 36 bytes each.
    EXPECT_EQ(desc.Size, 360u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.FVF, 0x152u);
    void* data = device.LockBuffer(vertices);
    ASSERT_NE(data, nullptr);
    std::memset(data, 0x11, 360);
    device.UnlockBuffer(vertices);
    IDirect3DIndexBuffer9* indices = device.CreateIndexBuffer(6);
    ASSERT_NE(indices, nullptr);
    D3DINDEXBUFFER_DESC indexDesc;
    indices->GetDesc(&indexDesc);
    // Six 16-bit indices take 12 bytes.
    EXPECT_EQ(indexDesc.Size, 12u);
    EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX16);
    // The buffers' bytes are counted in their memory-statistics categories.
    EXPECT_EQ(MemStatsGetBytes(MEMCAT_VERTEX_BUFFER) - vertexBytes, 360);
    EXPECT_EQ(MemStatsGetBytes(MEMCAT_INDEX_BUFFER) - indexBytes, 12);
    EXPECT_EQ(device.CreateVertexBuffer(0, 0x152, 36), nullptr);
    // This count times 36 does not fit in 32 bits, so the request has to be refused and not
    // shortened to a wrapped size. A count of zero gives null as well.
    EXPECT_EQ(device.CreateVertexBuffer(0x7FFFFFFF, 0x152, 36), nullptr);
    device.ReleaseBuffer(vertices);
    device.ReleaseBuffer(indices);
    // ReleaseBuffer is overloaded for both buffer kinds, so a bare nullptr needs the cast to
    // choose one. A null buffer is accepted.
    device.ReleaseBuffer(static_cast<IDirect3DIndexBuffer9*>(nullptr));
}

TEST_F(ResourcesTest, FormatChoiceAndSampledColours)
{
    const Bytes bmp = MakeBMP(4, 2, PICTURE);
    const Bytes png = MakePNG(4, 2, PICTURE);
    const Bytes tga24 = MakeTGA(4, 2, PICTURE, 24);
    const Bytes tga32 = MakeTGA(4, 2, PICTURE, 32);
    struct Case
    {
        const char* name;
        const Bytes* bytes;
        uint32_t flags;
        D3DFORMAT format;
    };
    // Without flags, images with no alpha become 5-6-5 and a PNG becomes 4-4-4-4. IMAGEFLAG_ALPHA
    // moves to 32 bits, where a source without alpha gives X8R8G8B8 unless IMAGEFLAG_HIGH_COLOUR
    // is also set. The last case adds IMAGEFLAG_MIPMAPS, which must not change the format.
    const Case cases[] = {
        {"bmp", &bmp, 0, D3DFMT_R5G6B5},
        {"bmp high colour", &bmp, IMAGEFLAG_HIGH_COLOUR, D3DFMT_A4R4G4B4},
        {"bmp alpha", &bmp, IMAGEFLAG_ALPHA, D3DFMT_X8R8G8B8},
        {"bmp alpha high colour", &bmp, IMAGEFLAG_ALPHA | IMAGEFLAG_HIGH_COLOUR, D3DFMT_A8R8G8B8},
        {"png", &png, 0, D3DFMT_A4R4G4B4},
        {"png alpha", &png, IMAGEFLAG_ALPHA, D3DFMT_A8R8G8B8},
        {"tga", &tga24, 0, D3DFMT_R5G6B5},
        {"tga alpha", &tga32, IMAGEFLAG_ALPHA, D3DFMT_A8R8G8B8},
        {"tga24 alpha", &tga24, IMAGEFLAG_ALPHA | IMAGEFLAG_MIPMAPS, D3DFMT_X8R8G8B8},
    };
    for (const Case& c : cases)
    {
        IDirect3DTexture9* texture = device.CreateTextureFromMemory(
            c.bytes->data(), (uint32_t)c.bytes->size(), nullptr, 0, c.flags, 100);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(FormatOf(texture), c.format) << c.name;
        // The full chain for 4x2 is 4x2, 2x1 and 1x1, so three levels.
        EXPECT_EQ(texture->GetLevelCount(), (c.flags & IMAGEFLAG_MIPMAPS) ? 3u : 1u) << c.name;
        // Pure colours survive every one of these formats exactly.
        EXPECT_EQ(Sample(texture, 4, 2), PICTURE) << c.name;
        texture->Release();
    }

    // Alpha maps keep only the alpha.
    IDirect3DTexture9* alpha = device.CreateTextureFromMemory(png.data(), (uint32_t)png.size(), nullptr, 0,
                                                              IMAGEFLAG_ALPHA_MAP, 100);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(FormatOf(alpha), D3DFMT_A8);
    // The first texel is red in the picture, but an A8 texture samples its colour as zero and only
    // the 0xFF of alpha is left.
    EXPECT_EQ(Sample(alpha, 1, 1)[0], 0xFF000000u);
    alpha->Release();

    // A palettised bitmap with palette entries is P8 whatever the flags; the
    // file's palette comes back and the texels sample through it.
    const std::vector<uint32_t> colours = {0xFF102030, 0xFFC08040, 0xFF00FF00};
    const std::vector<uint8_t> indices = {0, 1, 2, 1, 2, 1, 0, 0};
    // The pixel list is empty because the indices supply the picture; eight of them fill 4x2.
    const Bytes paletted = MakeBMP(4, 2, {}, &indices, &colours);
    PALETTEENTRY palette[256] = {};
    IDirect3DTexture9* p8 = device.CreateTextureFromMemory(
        paletted.data(), (uint32_t)paletted.size(), palette, 0, IMAGEFLAG_ALPHA | IMAGEFLAG_MIPMAPS, 100);
    ASSERT_NE(p8, nullptr);
    EXPECT_EQ(FormatOf(p8), D3DFMT_P8);
    // Entry 1 is 0xFFC08040. The file stores blue first, so checking red and blue separately
    // catches a swap of the two.
    EXPECT_EQ(palette[1].peRed, 0xC0);
    EXPECT_EQ(palette[1].peBlue, 0x40);
    const std::vector<uint32_t> sampled = Sample(p8, 4, 2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sampled[i], colours[indices[i]]) << i;
    p8->Release();

    // Colour key: the keyed colour becomes transparent black.
    IDirect3DTexture9* keyed = nullptr;
    // This goes to the D3DX function directly, as the device's own loader takes no colour key. The
    // key is opaque green, the second pixel of the picture.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.GetD3DDevice(), png.data(), (uint32_t)png.size(), 0,
                                                  0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_BOX,
                                                  D3DX_FILTER_BOX, 0xFF00FF00, nullptr, nullptr, &keyed),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(keyed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel;
    // Texels are 4 bytes here, so offset 4 is the second one in the first row. The first, read
    // after it, must still be red.
    std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + 4, 4);
    EXPECT_EQ(texel, 0u);
    std::memcpy(&texel, locked.pBits, 4);
    EXPECT_EQ(texel, 0xFFFF0000u);
    keyed->UnlockRect(0);
    keyed->Release();
}

TEST_F(ResourcesTest, ScalingAndMipLevelsAreBoxFiltered)
{
    // Half of a 1x1 image would be less than one pixel, so the size has to be held at 1 in both
    // directions.
    const Bytes one = MakeBMP(1, 1, {0xFF808080});
    IDirect3DTexture9* texture = device.CreateTextureFromMemory(one.data(), (uint32_t)one.size(), nullptr, 0,
                                                                IMAGEFLAG_ALPHA | IMAGEFLAG_HIGH_COLOUR, 50);
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    texture->Release();

    // 4x2 at 50 percent: 2x1, each texel the mean of a 2x2 block.
    const std::vector<uint32_t> grid = {0xFF000000, 0xFF404040, 0xFFFFFFFF, 0xFFFFFFFF,
                                        0xFF808080, 0xFFC0C0C0, 0xFF000000, 0xFF000000};
    const Bytes png = MakePNG(4, 2, grid);
    texture = device.CreateTextureFromMemory(png.data(), (uint32_t)png.size(), nullptr, 0,
                                             IMAGEFLAG_ALPHA | IMAGEFLAG_MIPMAPS, 50);
    ASSERT_NE(texture, nullptr);
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    // The left block is 0x00, 0x40, 0x80 and 0xC0, whose mean is 384 / 4 = 96 or 0x60. The right
    // one is twice 0xFF and twice 0: 510 / 4 = 127.5, which is rounded up to 0x80.
    EXPECT_EQ(Sample(texture, 2, 1), (std::vector<uint32_t>{0xFF606060, 0xFF808080}));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel;
    std::memcpy(&texel, locked.pBits, 4);
    // The second level is made from the scaled picture: the mean of 0x60 and 0x80 is 0x70.
    EXPECT_EQ(texel, 0xFF707070u);
    texture->UnlockRect(1);
    texture->Release();
}

TEST_F(ResourcesTest, DDSImagesUncompressedAndBlockCompressed)
{
    // Uncompressed: a 5-6-5 image built by the device's own DDS builder.
    uint8_t* image = nullptr;
    const int32_t size = device.CreateTextureBuffer(2, 1, D3DFMT_R5G6B5, &image, nullptr);
    // Pixels follow the 128-byte header, each with its low byte first, so red 0xF800 is stored as
    // 00 F8.
    image[128] = 0x00;
    image[129] = 0xF8; // red
    image[130] = 0xE0;
    image[131] = 0x07; // green
    IDirect3DTexture9* texture = device.CreateTextureFromMemory(image, (uint32_t)size, nullptr, 0, 0, 100);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(FormatOf(texture), D3DFMT_R5G6B5);
    EXPECT_EQ(Sample(texture, 2, 1), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00}));
    texture->Release();
    TrackedDeleteArray("test", image);

    struct Case
    {
        D3DFORMAT format;
        Bytes block;
        uint32_t expected;
    };
    Bytes dxt1;
    PutDXT1Solid(dxt1, 0xF800);
    // DXT3 stores four bits of alpha per texel. Each is 8, which widens to 0x88.
    Bytes dxt3 = {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};
    PutDXT1Solid(dxt3, 0x001F);
    // DXT5 stores two alpha end values and then selectors. These are all zero and pick the first
    // value, 0x80, for the whole block.
    Bytes dxt5 = {0x80, 0x00, 0, 0, 0, 0, 0, 0};
    PutDXT1Solid(dxt5, 0x07E0);
    const Case cases[] = {
        {D3DFMT_DXT1, dxt1, 0xFFFF0000},
        {D3DFMT_DXT3, dxt3, 0x880000FF},
        {D3DFMT_DXT5, dxt5, 0x8000FF00},
    };
    for (const Case& c : cases)
    {
        // The value of a D3DFMT_DXT format is its four-character code, so it can go into the
        // header as it is.
        Bytes file = MakeDDSHeader(4, 4, c.format, 1, false);
        file.insert(file.end(), c.block.begin(), c.block.end());
        texture = device.CreateTextureFromMemory(file.data(), (uint32_t)file.size(), nullptr, 0, 0, 100);
        ASSERT_NE(texture, nullptr) << std::hex << c.format;
        EXPECT_EQ(FormatOf(texture), c.format);
        const std::vector<uint32_t> px = Sample(texture, 4, 4);
        // Texels 0 and 15 are opposite corners of the 4x4 block, so a picture decoded only in part
        // does not pass.
        EXPECT_EQ(px[0], c.expected) << std::hex << c.format;
        EXPECT_EQ(px[15], c.expected) << std::hex << c.format;
        texture->Release();

        // Scaled down, the blocks are decoded, filtered and encoded again.
        texture = device.CreateTextureFromMemory(file.data(), (uint32_t)file.size(), nullptr, 0, 0, 50);
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        // The scaled texture is 2x2, smaller than one block, and the colour must still come
        // through unchanged.
        EXPECT_EQ(desc.Width, 2u);
        EXPECT_EQ(Sample(texture, 1, 1)[0], c.expected) << std::hex << c.format;
        texture->Release();
    }

    // A mip chain stored in the file is taken as it is.
    Bytes chain = MakeDDSHeader(8, 8, D3DFMT_DXT1, 4, false);
    // An 8x8 level has 2 x 2 blocks; the 4x4, 2x2 and 1x1 levels take one block each. Every level
    // below the first has another colour, so a level computed from the red one above would be
    // noticed.
    for (int i = 0; i < 4; ++i)
        PutDXT1Solid(chain, 0xF800);
    PutDXT1Solid(chain, 0x001F);
    PutDXT1Solid(chain, 0x07E0);
    PutDXT1Solid(chain, 0xFFFF);
    texture = device.CreateTextureFromMemory(chain.data(), (uint32_t)chain.size(), nullptr, 0,
                                             IMAGEFLAG_MIPMAPS, 100);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(2, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Level 2 holds green, 0x07E0, whose low byte 0xE0 comes first. A level filtered down from red
    // would start with 0x00.
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 0xE0);
    texture->UnlockRect(2);
    texture->Release();
}

TEST_F(ResourcesTest, CubeFacesAreLookedUpByDirection)
{
    // The faces lie in the file in the order +X, -X, +Y, -Y, +Z, -Z, which is also the order of
    // the directions below.
    const uint16_t faces[6] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF};
    const uint32_t argb[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
    Bytes file = MakeDDSHeader(4, 4, D3DFMT_DXT1, 1, true);
    for (uint16_t f : faces)
        PutDXT1Solid(file, f);
    IDirect3DCubeTexture9* cube = device.CreateCubeTextureFromMemory(file.data(), (uint32_t)file.size(),
                                                                     nullptr, 0, IMAGEFLAG_MIPMAPS, 100);
    ASSERT_NE(cube, nullptr);
    // The file has one level per face; the flag has the others made, from 4 through 2 to 1.
    EXPECT_EQ(cube->GetLevelCount(), 3u);
    // The component with the largest size chooses the face. The small other two keep the lookup
    // near the middle, away from the edges shared with other faces.
    const float directions[6][3] = {{1, 0.1f, 0.2f},  {-1, 0.2f, 0.1f}, {0.1f, 1, 0.2f},
                                    {0.2f, -1, 0.1f}, {0.1f, 0.2f, 1},  {0.2f, 0.1f, -1}};
    for (int i = 0; i < 6; ++i)
    {
        uint32_t colour = 0;
        ASSERT_EQ(D3D9DebugSampleCube(device.GetD3DDevice(), cube, directions[i][0], directions[i][1],
                                      directions[i][2], &colour),
                  D3D_OK);
        EXPECT_EQ(colour, argb[i]) << "face " << i;
    }
    cube->Release();

    // Texel orientation: on +Z, the top-left texel is towards -x, +y.
    Bytes quadrants = {'D', 'D', 'S', ' '};
    // Takes the cube flags from the DXT1 header and then replaces only the pixel format, the 32
    // bytes from offset 76 on.
    quadrants = MakeDDSHeader(2, 2, D3DFMT_DXT1, 1, true);
    quadrants.resize(128);
    // Rewrite as uncompressed 32-bit colour, 2x2 per face.
    const uint32_t pf[8] = {32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            quadrants[76 + i * 4 + k] = (uint8_t)(pf[i] >> (8 * k));
    // Each face gets its rows from the top: red and green, then blue and white. All faces are
    // alike, so the lookups below test only the position within a face.
    for (int face = 0; face < 6; ++face)
        for (uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu})
            Put32(quadrants, c);
    cube =
        device.CreateCubeTextureFromMemory(quadrants.data(), (uint32_t)quadrants.size(), nullptr, 0, 0, 100);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetFormat(), D3DFMT_A8R8G8B8);
    const struct
    {
        float x, y;
        uint32_t colour;
    } corners[] = {{-0.5f, 0.5f, 0xFFFF0000},
                   {0.5f, 0.5f, 0xFF00FF00},
                   {-0.5f, -0.5f, 0xFF0000FF},
                   {0.5f, -0.5f, 0xFFFFFFFF}};
    // With z at 1, an offset of 0.5 lands at a quarter or three quarters of the face, which is the
    // centre of a texel in a 2x2 face.
    for (const auto& c : corners)
    {
        uint32_t colour = 0;
        D3D9DebugSampleCube(device.GetD3DDevice(), cube, c.x, c.y, 1.0f, &colour);
        EXPECT_EQ(colour, c.colour) << c.x << "," << c.y;
    }
    cube->Release();

    // Only DDS cube maps make cube textures.
    const Bytes png = MakePNG(4, 2, PICTURE);
    EXPECT_EQ(device.CreateCubeTextureFromMemory(png.data(), (uint32_t)png.size(), nullptr, 0, 0, 100),
              nullptr);
    // A DDS file without the cube bits is refused too, although its single block is complete.
    Bytes flat = MakeDDSHeader(4, 4, D3DFMT_DXT1, 1, false);
    PutDXT1Solid(flat, 0);
    EXPECT_EQ(device.CreateCubeTextureFromMemory(flat.data(), (uint32_t)flat.size(), nullptr, 0, 0, 100),
              nullptr);
}

TEST_F(ResourcesTest, BadAndTruncatedImagesFailCleanly)
{
    const Bytes bmp = MakeBMP(4, 2, PICTURE);
    const Bytes png = MakePNG(4, 2, PICTURE);
    const Bytes tga = MakeTGA(4, 2, PICTURE, 32);
    // Run-length TGA, 24-bit 4x2: a run of four red pixels, then four raw ones.
    Bytes rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0x20, 0x83, 0, 0, 0xFF, 0x03};
    // The type is 10, run-length true colour. The packet byte 0x83 has its top bit set and means 3
    // + 1 repeats of one pixel; 0x03 means that four separate pixels follow. They are stored blue
    // first, so FF 00 00 is blue.
    for (int i = 0; i < 4; ++i)
        rle.insert(rle.end(), {0xFF, 0, 0});
    // Loading the whole image first shows that this data is valid, so the failures below are due
    // to the cut alone.
    IDirect3DTexture9* whole =
        device.CreateTextureFromMemory(rle.data(), (uint32_t)rle.size(), nullptr, 0, IMAGEFLAG_ALPHA, 100);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(Sample(whole, 4, 2), (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                                                          0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));
    whole->Release();
    // 8x8 in DXT5 needs four blocks of 16 bytes, and the cube needs six faces of 8. The zero bytes
    // are complete data, so cutting off a single one already leaves too little.
    Bytes dds = MakeDDSHeader(8, 8, D3DFMT_DXT5, 1, false);
    dds.resize(dds.size() + 4 * 16);
    Bytes cube = MakeDDSHeader(4, 4, D3DFMT_DXT1, 1, true);
    cube.resize(cube.size() + 6 * 8);
    for (const Bytes* full : std::initializer_list<const Bytes*>{&bmp, &png, &tga, &rle, &dds, &cube})
    {
        // The cuts fall inside the signatures and headers, in the middle, and one byte before the
        // end, where only a check of the full data size notices.
        for (size_t cut : {(size_t)1, (size_t)4, (size_t)20, full->size() / 2, full->size() - 1})
        {
            // The copy is exactly as long as the cut, so a loader that reads further leaves the
            // allocation and does not quietly find the missing bytes.
            const Bytes part(full->begin(), full->begin() + (long)cut);
            IDirect3DTexture9* texture =
                device.CreateTextureFromMemory(part.data(), (uint32_t)part.size(), nullptr, 0, 0, 100);
            EXPECT_EQ(texture, nullptr) << "cut at " << cut << " of " << full->size();
            if (texture)
                texture->Release();
            // Five of the six images are no cube maps and would be refused whole; the cut cube map
            // has to fail like them.
            IDirect3DCubeTexture9* cubeTexture =
                device.CreateCubeTextureFromMemory(part.data(), (uint32_t)part.size(), nullptr, 0, 0, 100);
            EXPECT_EQ(cubeTexture, nullptr);
        }
    }
    // Headers that announce the impossible.
    Bytes huge = MakeDDSHeader(1 << 20, 1 << 20, D3DFMT_DXT1, 1, false);
    EXPECT_EQ(device.CreateTextureFromMemory(huge.data(), (uint32_t)huge.size(), nullptr, 0, 0, 100),
              nullptr);
    Bytes unknown = MakeDDSHeader(4, 4, MakeFourCC('A', 'T', 'I', '2'), 1, false);
    // The added 64 bytes leave enough data after the header, so the refusal is about the format
    // code and not the length.
    unknown.resize(unknown.size() + 64);
    EXPECT_EQ(device.CreateTextureFromMemory(unknown.data(), (uint32_t)unknown.size(), nullptr, 0, 0, 100),
              nullptr);
    // A bitmap whose row size times row count does not fit in 64 bits.
    Bytes wide = bmp;
    const uint8_t giant[] = {0xFF, 0xFF, 0xFF, 0x7F};
    // Offsets 18, 22 and 28 hold the width, height and bits per pixel. A row comes to about 2^44
    // bytes, and 2^31 rows of it to about 2^75.
    std::memcpy(&wide[18], giant, 4);
    std::memcpy(&wide[22], giant, 4);
    wide[28] = 0xFF;
    wide[29] = 0xFF;
    EXPECT_EQ(device.CreateTextureFromMemory(wide.data(), (uint32_t)wide.size(), nullptr, 0, 0, 100),
              nullptr);
    Bytes badTga = tga;
    // Byte 2 is the image type; the rest of the file remains a valid 32-bit picture.
    badTga[2] = 7; // no such image type
    EXPECT_EQ(device.CreateTextureFromMemory(badTga.data(), (uint32_t)badTga.size(), nullptr, 0, 0, 100),
              nullptr);
    EXPECT_EQ(device.CreateTextureFromMemory(nullptr, 10, nullptr, 0, 0, 100), nullptr);
}

TEST_F(ResourcesTest, ScreenshotIsA24BitBitmapOfTheFrontBuffer)
{
    IDirect3DDevice9* d3d = device.GetD3DDevice();
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
    D3DRECT corner = {0, 0, 1, 1};
    // One pixel in the top-left corner differs from the background, which shows both the row order
    // and the byte order in the file.
    d3d->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFAABBCC, 1.0f, 0);
    // The screenshot copies the front buffer, so the cleared picture has to be presented first.
    device.Present();
    const std::string path = BinaryDir() + "/render_device_screenshot.bmp";
    // Removes a file left by an earlier run, so the one read below must come from this call.
    std::remove(path.c_str());
    ASSERT_EQ(device.SaveScreenshot(path.c_str()), 1);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // 16 bytes more than expected are requested, so a file that is too long is noticed and not
    // just one that is too short.
    Bytes bytes(54 + 800 * 600 * 3 + 16);
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    ASSERT_EQ(read, (size_t)(54 + 800 * 600 * 3));
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The low byte comes first: 800 is 0x320, stored as 20 03. Two of the four bytes are enough
    // for these sizes.
    EXPECT_EQ(bytes[18] | bytes[19] << 8, 800);
    EXPECT_EQ(bytes[22] | bytes[23] << 8, 600); // bottom-up
    EXPECT_EQ(bytes[28], 24);
    // The last row of the file is the top row of the screen.
    const size_t top = 54 + (size_t)599 * 800 * 3;
    // Pixels are stored blue, green, red, so 0xAABBCC becomes CC BB AA, and the next three bytes
    // are the background. A row is 2400 bytes, a multiple of 4, so no padding shifts the offset.
    EXPECT_EQ(bytes[top + 0], 0xCC);
    EXPECT_EQ(bytes[top + 1], 0xBB);
    EXPECT_EQ(bytes[top + 2], 0xAA);
    EXPECT_EQ(bytes[top + 3], 0x33);
    EXPECT_EQ(bytes[top + 4], 0x22);
    EXPECT_EQ(bytes[top + 5], 0x11);
    // The first pixel in the file belongs to the bottom row of the screen and has the background's
    // blue, 0x33.
    EXPECT_EQ(bytes[54], 0x33);
    std::remove(path.c_str());

    // A lost device has no front buffer to copy.
    d3d->SetLossState(D3DERR_DEVICELOST);
    EXPECT_EQ(device.SaveScreenshot(path.c_str()), 0);
    // Ends the simulated loss before the fixture destroys the device.
    d3d->SetLossState(D3D_OK);
}

} // namespace
