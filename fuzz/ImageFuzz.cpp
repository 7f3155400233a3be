// Image files held in memory, as the texture loader meets them: the kind test,
// the header reads, the DDS reader (every face and level it accepts is then
// touched end to end) and the PNG, BMP and TGA readers. When a device can be
// had (SDL's offscreen driver), each input is also made into a 2D and a cube
// texture in system memory, which runs the decoding, colour key, box filter
// and format conversions without a GL call per input.

#include "render/RenderDevice.h"

#include "FuzzDevice.h"

#include "platform/d3d9/D3D9Profile.h"
#include "platform/d3dx/D3DXTexture.h"
#include "platform/d3dx/DDSReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
IDirect3DDevice9* g_device = nullptr;

uint32_t Touch(const uint8_t* bytes, uint64_t count)
{
    uint32_t sum = 0;
    for (uint64_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

uint32_t TouchTexture(IDirect3DBaseTexture9* texture)
{
    uint32_t sum = 0;
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
        {
            const D3D9LevelStore* store = texture->GetStore(face, level);
            if (store && store->bytes)
                sum += Touch(store->bytes, store->size);
        }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_device = MakeFuzzDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    const uint32_t length = (uint32_t)size;
    volatile uint32_t sum = 0;

    ImageInfo kind;
    sum = sum + (uint32_t)getImageFileKind(data, length);
    sum = sum + (uint32_t)CRenderDevice::GetImageInfo(data, length, &kind);
    D3DXIMAGE_INFO info;
    sum = sum + (uint32_t)D3DXGetImageInfoFromFileInMemory(data, length, &info);

    DDSImage dds;
    if (ReadDDSImage(data, length, &dds))
        for (uint32_t face = 0; face < dds.faces; ++face)
            for (uint32_t level = 0; level < dds.levels; ++level)
                sum = sum + Touch(dds.data + dds.offsets[face][level], dds.sizes[face][level]);

    if (!g_device)
        return 0;
    PALETTEENTRY palette[256];
    IDirect3DTexture9* texture = nullptr;
    // Asked as the file is, then scaled, mip-mapped, colour-keyed and
    // converted, the way the loaders ask.
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(g_device, data, length, 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                      D3DPOOL_SYSTEMMEM, D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0,
                                                      &info, palette, &texture)))
    {
        sum = sum + TouchTexture(texture);
        texture->Release();
    }
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(
            g_device, data, length, 3, 5, D3DX_DEFAULT, 0, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM,
            D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0xFF000000, nullptr, palette, &texture)))
    {
        sum = sum + TouchTexture(texture);
        texture->Release();
    }
    IDirect3DCubeTexture9* cube = nullptr;
    if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(g_device, data, length, 0, D3DX_DEFAULT, 0,
                                                          D3DFMT_UNKNOWN, D3DPOOL_SYSTEMMEM, D3DX_FILTER_BOX,
                                                          D3DX_FILTER_BOX, 0, nullptr, nullptr, &cube)))
    {
        sum = sum + TouchTexture(cube);
        cube->Release();
    }
    return 0;
}
