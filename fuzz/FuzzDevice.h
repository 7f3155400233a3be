#pragma once
// A small windowed Direct3D 9 device on SDL's offscreen driver, for the
// targets whose readers hand their results to the device. Null when none can
// be made; it lives as long as the process.

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Profile.h"

#include <cstdlib>

inline IDirect3DDevice9* MakeFuzzDevice()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    D3D9UseAdapterProfiles(nullptr, 0);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return nullptr;
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 16;
    params.BackBufferHeight = 16;
    params.Windowed = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                 &device)))
        return nullptr;
    return device;
}
