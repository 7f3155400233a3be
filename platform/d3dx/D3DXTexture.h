#pragma once
// Texture creation from image files held in memory, with the arguments and
// results of the D3DX library: DDS (uncompressed formats, DXT1 to DXT5, cube
// faces, mip chains), PNG, BMP and TGA. Images are decoded to 32-bit colour,
// colour-keyed, box-filtered to the asked size and mip levels and stored in
// the asked format; DDS images already in the asked shape are copied as they are.

#include "platform/d3d9/D3D9.h"

constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr uint32_t D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr uint32_t D3DX_FROM_FILE = 0xFFFFFFFDu;
constexpr D3DFORMAT D3DFMT_FROM_FILE = (D3DFORMAT)0xFFFFFFFDu;

constexpr uint32_t D3DX_FILTER_NONE = 1;
constexpr uint32_t D3DX_FILTER_POINT = 2;
constexpr uint32_t D3DX_FILTER_LINEAR = 3;
constexpr uint32_t D3DX_FILTER_TRIANGLE = 4;
constexpr uint32_t D3DX_FILTER_BOX = 5;

constexpr HRESULT D3DXERR_INVALIDDATA = (HRESULT)0x88760B59u;

enum D3DXIMAGE_FILEFORMAT : uint32_t
{
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO
{
    uint32_t Width;
    uint32_t Height;
    uint32_t Depth;
    uint32_t MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// width, height: 0 or D3DX_DEFAULT(_NONPOW2) or D3DX_FROM_FILE take the image's
// size. mipLevels: 0 or D3DX_DEFAULT a full chain, D3DX_FROM_FILE the file's.
// format: D3DFMT_UNKNOWN or D3DFMT_FROM_FILE the image's own (24-bit colour
// becomes X8R8G8B8). colourKey: 0 none, else that 0xAARRGGBB colour becomes
// transparent black. palette: when given, receives the 256 entries of a
// palettised image. Bad or truncated image data gives D3DXERR_INVALIDDATA.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, uint32_t size,
                                            uint32_t width, uint32_t height, uint32_t mipLevels,
                                            uint32_t usage, D3DFORMAT format, D3DPOOL pool, uint32_t filter,
                                            uint32_t mipFilter, D3DCOLOR colourKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);

// DDS cube maps only (all six faces).
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, uint32_t size,
                                                uint32_t edge, uint32_t mipLevels, uint32_t usage,
                                                D3DFORMAT format, D3DPOOL pool, uint32_t filter,
                                                uint32_t mipFilter, D3DCOLOR colourKey,
                                                D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture);

// Reads the description of an image without making a texture.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, uint32_t size, D3DXIMAGE_INFO* info);
