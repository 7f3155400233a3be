// Shader files as the device takes them: the input's first byte picks a
// pixel or a vertex shader, the rest is the file's text, which the device
// wraps and compiles (SDL's offscreen driver gives it a GL context). A shader
// that is made is bound and released.

#include "FuzzDevice.h"

#include <cstddef>
#include <cstdint>

namespace
{
IDirect3DDevice9* g_device = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_device = MakeFuzzDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_device || size < 2)
        return 0;
    const void* text = data + 1;
    const uint32_t length = uint32_t(size - 1);
    if (data[0] & 1)
    {
        IDirect3DPixelShader9* shader = nullptr;
        if (SUCCEEDED(g_device->CreatePixelShader(text, length, &shader)))
        {
            g_device->SetPixelShader(shader);
            g_device->SetPixelShader(nullptr);
            shader->Release();
        }
    }
    else
    {
        IDirect3DVertexShader9* shader = nullptr;
        if (SUCCEEDED(g_device->CreateVertexShader(text, length, &shader)))
        {
            g_device->SetVertexShader(shader);
            g_device->SetVertexShader(nullptr);
            shader->Release();
        }
    }
    return 0;
}
