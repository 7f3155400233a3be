// Mutation fuzzing of the image readers, bounded and deterministic: every
// mutated file must either make a texture or fail with a result, never crash
// or read outside its bytes (the sanitizer build checks the latter).
#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/d3d9/D3D9Profile.h"
#include "platform/d3dx/D3DXTexture.h"
#include "platform/d3dx/DDSReader.h"
#include "support/devices/DeviceFixtures.h"
#include "support/devices/TextureFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The largest tracked block given back while an observer watches.
size_t g_LargestReleased = 0;

// Appends v lowest byte first, the byte order of the DDS and BMP headers: 124 becomes 7C 00 00 00.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// Builds one well-formed file for each kind from 0 to 2, and the BMP for any other number. The
// files are tiny, so a random edit has a fair chance of landing in a header field and not just in
// pixels.
Bytes Seed(int kind)
{
    Bytes b;
    switch (kind)
    {
    case 0: // DDS, 32-bit colour, 4x4 with mips
    case 1: // DDS, DXT5 cube
    {
        const bool cube = kind == 1;
        b = {'D', 'D', 'S', ' '};
        // The size field counts the header without the four magic bytes: 18 values up to the pixel
        // format, 8 in it and 5 after it make 31 values of 4 bytes, or 124. A value added or
        // dropped here shifts every later field.
        Put32(b, 124);
        Put32(b, 0x21007);
        Put32(b, 4);
        Put32(b, 4);
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, 3);
        for (int i = 0; i < 11; ++i)
            Put32(b, 0);
        Put32(b, 32);
        Put32(b, cube ? 4 : 0x41);
        // Written lowest byte first, this gives the letters D, X, T, 5.
        Put32(b, cube ? 0x35545844 : 0);
        Put32(b, cube ? 0 : 32);
        Put32(b, cube ? 0 : 0xFF0000);
        Put32(b, cube ? 0 : 0xFF00);
        Put32(b, cube ? 0 : 0xFF);
        Put32(b, cube ? 0 : 0xFF000000);
        Put32(b, 0x401008);
        Put32(b, cube ? 0xFE00 : 0);
        for (int i = 0; i < 3; ++i)
            Put32(b, 0);
        // The payload must cover the three declared levels of 4x4, 2x2 and 1x1. A DXT5 level takes
        // at least one 16-byte block, so the cube needs 6 * 3 * 16 = 288 bytes; the plain picture
        // needs 21 pixels of 4 bytes, or 84.
        b.resize(b.size() + (cube ? 6 * 3 * 16 : (16 + 4 + 1) * 4), 0x5A);
        break;
    }
    case 2: // TGA 32-bit 3x2
    {
        // An 18-byte header: width 3 and height 2 sit in bytes 12 to 15, lowest byte first,
        // followed by the 32 bits per pixel. The format has no magic number at its start, so a
        // reader must judge it by its fields.
        b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x28};
        b.resize(b.size() + 3 * 2 * 4, 0x77);
        break;
    }
    default: // BMP 8-bit 4x2 with palette
    {
        b = {'B', 'M'};
        // The whole file: 54 bytes of headers, 256 palette entries of 4 bytes and 8 pixels. A row
        // is 4 bytes wide, so it needs no padding.
        Put32(b, 54 + 1024 + 8);
        Put32(b, 0);
        Put32(b, 54 + 1024);
        Put32(b, 40);
        Put32(b, 4);
        Put32(b, 2);
        b.push_back(1);
        b.push_back(0);
        b.push_back(8);
        b.push_back(0);
        for (int i = 0; i < 6; ++i)
            Put32(b, 0);
        b.resize(b.size() + 1024 + 8, 0x03);
        break;
    }
    }
    return b;
}

// A 1x1 RGBA PNG with a stored (uncompressed) zlib block; the decoder does
// not check chunk CRCs, so they are left zero.
Bytes PngSeed()
{
    // Frames data as a PNG chunk: length, type, data, checksum. The length goes highest byte
    // first, the reverse of Put32, and counts the data alone.
    auto chunk = [](Bytes& b, const char* type, const Bytes& data)
    {
        for (int i = 3; i >= 0; --i)
            b.push_back((uint8_t)(data.size() >> (8 * i)));
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        b.insert(b.end(), 4, 0);
    };
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(b, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
    const Bytes raw = {0, 0x10, 0x20, 0x30, 0xFF}; // filter byte, then R, G, B, A
    // Adler-32 over the unpacked bytes, as a zlib stream ends with it. For these five bytes s1
    // ends at 352 and s2 at 516, which gives 0x02040160.
    uint32_t s1 = 1, s2 = 0;
    for (uint8_t v : raw)
    {
        s1 = (s1 + v) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    const uint32_t adler = (s2 << 16) | s1;
    // Two bytes of zlib header, then a final stored block: its length 5 and the complement 0xFFFA,
    // both lowest byte first. A change to the size of raw must change both.
    Bytes z = {0x78, 0x01, 0x01, 5, 0, 0xFA, 0xFF};
    z.insert(z.end(), raw.begin(), raw.end());
    for (int i = 3; i >= 0; --i)
        z.push_back((uint8_t)(adler >> (8 * i)));
    chunk(b, "IDAT", z);
    chunk(b, "IEND", {});
    return b;
}

// A small windowed device and its object; null when either cannot be made.
IDirect3DDevice9* MakeDevice(IDirect3D9** d3d)
{
    // The profile call comes before the Direct3D object is made. When device creation fails, *d3d
    // may still hold an object, so a null return does not mean that both are null.
    D3D9UseAdapterProfiles(nullptr, 0);
    *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = WindowedPresentParameters(16, 16);
    IDirect3DDevice9* device = nullptr;
    if (!*d3d || FAILED((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                             &params, &device)))
        return nullptr;
    return device;
}

// Short, empty and garbled files: each reader refuses them with a result.
TEST(D3DXTextureFuzzTest, ShortAndGarbledFilesAreRefused)
{
    const char* names[5] = {"DDS", "DDS cube", "TGA", "BMP", "PNG"};
    for (int kind = 0; kind < 5; ++kind)
    {
        SCOPED_TRACE(names[kind]);
        const Bytes seed = kind == 4 ? PngSeed() : Seed(kind);
        D3DXIMAGE_INFO info;
        // The untouched seed has to be readable first; otherwise the refusals below would prove
        // nothing about the damage.
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(seed.data(), (uint32_t)seed.size(), &info), D3D_OK);

        struct Case
        {
            const char* what;
            Bytes file;
        };
        // Three changed bytes spoil the signature of the DDS, BMP and PNG files. The TGA has none,
        // but its third byte is the image type, which turns from 2 into 0xEE.
        Bytes garbled = seed;
        garbled[0] ^= 0x5A;
        garbled[1] ^= 0x5A;
        garbled[2] = 0xEE;
        // The cuts fall in different places: 17 bytes is one short of a TGA header, while the last
        // missing byte is a pixel, or for the PNG part of the final checksum. Asking for the image
        // info must therefore check the length of the whole file, not just its header.
        const Case cases[] = {
            {"one byte", Bytes(seed.begin(), seed.begin() + 1)},
            {"magic only", Bytes(seed.begin(), seed.begin() + 4)},
            {"header cut", Bytes(seed.begin(), seed.begin() + 17)},
            {"half", Bytes(seed.begin(), seed.begin() + seed.size() / 2)},
            {"last byte missing", Bytes(seed.begin(), seed.end() - 1)},
            {"garbled start", garbled},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.file.data(), (uint32_t)c.file.size(), &info),
                      D3DXERR_INVALIDDATA);
            DDSImage image;
            // The TGA, BMP and PNG cases also go to the DDS reader, which must turn them down as
            // foreign files.
            EXPECT_EQ(ReadDDSImage(c.file.data(), (uint32_t)c.file.size(), &image), 0);
        }
    }
    D3DXIMAGE_INFO info;
    const uint8_t one = 0;
    // No bytes at all counts as a wrong call, a different result from the bad data above. The
    // pointer is valid, so the size alone decides.
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(&one, 0, &info), D3DERR_INVALIDCALL);
    DDSImage image;
    EXPECT_EQ(ReadDDSImage(&one, 0, &image), 0);
}

// A picture the file declares larger than the device's largest texture is
// refused before it is decoded, whatever size the texture is asked at; one of
// the largest size is still made.
TEST(D3DXTextureFuzzTest, PicturesLargerThanTheDeviceAllowsAreRefusedUndecoded)
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = MakeDevice(&d3d);
    ASSERT_NE(device, nullptr);
    D3DCAPS9 caps = {};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    struct Case
    {
        uint32_t width, height;
        HRESULT result;
    };
    // The limits come from the device's own caps: one pixel past either side fails, while the
    // exact maximum width passes.
    const Case cases[] = {
        {21507, 551, D3DXERR_INVALIDDATA},
        {caps.MaxTextureWidth + 1, 1, D3DXERR_INVALIDDATA},
        {1, caps.MaxTextureHeight + 1, D3DXERR_INVALIDDATA},
        {caps.MaxTextureWidth, 1, D3D_OK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const ImageBytes png = GreyPNG(c.width, c.height);
        D3DXIMAGE_INFO info;
        // Reading the header succeeds even for the oversized pictures, so the refusal below has to
        // come from the creation call, which knows the device.
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(png.data(), uint32_t(png.size()), &info), D3D_OK);
        EXPECT_EQ(info.Width, c.width);
        // Asked small, as a scaled load asks: the declared size still decides.
        g_LargestReleased = 0;
        // Blocks are measured as they are given back, so a decode buffer taken and freed inside
        // the call is still seen. The lambda captures nothing and reports through the file-level
        // variable, which is reset for each case.
        TrackedSetReleaseObserver([](const void*, size_t size)
                                  { g_LargestReleased = std::max<size_t>(g_LargestReleased, size); });
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.data(), uint32_t(png.size()), 3, 5, 1, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_SYSTEMMEM, D3DX_FILTER_BOX,
                                                      D3DX_FILTER_BOX, 0, nullptr, nullptr, &texture),
                  c.result);
        // Taken off before the texture is released, so that just the blocks freed during the load
        // count.
        TrackedSetReleaseObserver(nullptr);
        // Nothing near the picture's size was taken on the way.
        if (c.result != D3D_OK)
        {
            // 21507 x 551 is 11,850,357 pixels, so decoding it at even one byte a pixel would go
            // far past this 1 MiB limit.
            EXPECT_LT(g_LargestReleased, size_t(1) << 20);
        }
        if (texture)
            texture->Release();
    }
    // A count of zero shows that no texture or other holder kept a reference; the device goes
    // before the object that made it.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(D3DXTextureFuzzTest, MutatedImagesNeverCrash)
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = MakeDevice(&d3d);
    ASSERT_NE(device, nullptr);

    // The fixed seed and the plain modulo on the generator's output repeat the same 1200 files on
    // each run, so a failure can be reproduced. Adding or removing a random() call changes all the
    // files after it.
    std::mt19937 random(12345);
    int made = 0, refused = 0;
    for (int kind = 0; kind < 4; ++kind)
    {
        const Bytes seed = Seed(kind);
        for (int round = 0; round < 300; ++round)
        {
            Bytes file = seed;
            const int edits = 1 + (int)(random() % 6);
            for (int e = 0; e < edits; ++e)
            {
                // The position is drawn from the current size, since an earlier edit may have cut
                // the file. A cut keeps at least one byte, so the modulo never divides by zero.
                const size_t at = random() % file.size();
                switch (random() % 4)
                {
                case 0:
                    file[at] = (uint8_t)random();
                    break;
                case 1:
                    file[at] ^= (uint8_t)(1u << (random() % 8));
                    break;
                case 2:
                    // Cuts the file after the chosen byte: at = 17 leaves 18 bytes.
                    file.resize(at + 1);
                    break;
                default:
                    // Extreme values are likelier than plain random bytes to produce huge or zero
                    // sizes and counts.
                    file[at] = (random() & 1) ? 0xFF : 0x00;
                    break;
                }
            }
            DDSImage image;
            // The results of this call and the next are ignored, as a mutated file may be good or
            // bad; they just have to return.
            ReadDDSImage(file.data(), (uint32_t)file.size(), &image);
            D3DXIMAGE_INFO info;
            D3DXGetImageInfoFromFileInMemory(file.data(), (uint32_t)file.size(), &info);
            IDirect3DTexture9* texture = nullptr;
            PALETTEENTRY palette[256];
            if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(
                    device, file.data(), (uint32_t)file.size(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                    D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0, &info, palette, &texture)))
            {
                ++made;
                texture->Release();
            }
            else
            {
                ++refused;
            }
            IDirect3DCubeTexture9* cube = nullptr;
            // Each file goes to the cube loader too, whatever its kind. The outcome is not
            // counted, but a cube that is made must be released or the device count at the end is
            // not zero.
            if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(
                    device, file.data(), (uint32_t)file.size(), 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                    D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0, nullptr, nullptr, &cube)))
                cube->Release();
        }
    }
    // Both outcomes must occur. If no file loaded, the edits would stop at the first checks; if
    // none failed, the error paths would not be reached.
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace
