// Mutation fuzzing of the image readers, bounded and deterministic: every
// mutated file must either make a texture or fail with a result, never crash
// or read outside its bytes (the sanitizer build checks the latter).
#include "platform/d3d9/D3D9Profile.h"
#include "platform/d3dx/D3DXTexture.h"
#include "platform/d3dx/DDSReader.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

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
        b.resize(b.size() + (cube ? 6 * 3 * 16 : (16 + 4 + 1) * 4), 0x5A);
        break;
    }
    case 2: // TGA 32-bit 3x2
    {
        b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x28};
        b.resize(b.size() + 3 * 2 * 4, 0x77);
        break;
    }
    default: // BMP 8-bit 4x2 with palette
    {
        b = {'B', 'M'};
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

TEST(D3DXTextureFuzzTest, MutatedImagesNeverCrash)
{
    D3D9UseAdapterProfiles(nullptr, 0);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 16;
    params.BackBufferHeight = 16;
    params.Windowed = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
        D3D_OK);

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
                    file.resize(at + 1);
                    break;
                default:
                    file[at] = (random() & 1) ? 0xFF : 0x00;
                    break;
                }
            }
            DDSImage image;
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
            if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(
                    device, file.data(), (uint32_t)file.size(), 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                    D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0, nullptr, nullptr, &cube)))
                cube->Release();
        }
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace
