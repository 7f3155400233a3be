#include "render/CameraDevice.h"

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/RenderDevice.h"

#include <cstring>

namespace
{

int32_t DeviceExists()
{
    return g_pD3DDevice != nullptr ? 1 : 0;
}

// A device not created has an empty viewport: the camera then
// keeps its own size rather than building a projection on a zero width.
const D3DVIEWPORT9* GetViewport()
{
    const D3DVIEWPORT9* viewport = g_pRenderDevice ? g_pRenderDevice->GetViewport() : nullptr;
    return viewport && viewport->Width && viewport->Height ? viewport : nullptr;
}

void GetBackBufferSize(float* width, float* height)
{
    if (!g_pRenderDevice)
        return;
    const D3DSURFACE_DESC& desc = g_pRenderDevice->GetBackBufferDesc();
    if (desc.Width && desc.Height)
    {
        *width = float(desc.Width);
        *height = float(desc.Height);
    }
}

void SetProjectionMatrix(const _MATRIX* m)
{
    if (g_pRenderDevice)
        g_pRenderDevice->SetProjectionMatrix(m);
}

void SetViewMatrix(const _MATRIX* m)
{
    if (g_pRenderDevice)
        g_pRenderDevice->SetViewMatrix(m);
}

void SetWorldMatrix(const _MATRIX* m)
{
    if (g_pRenderDevice)
        g_pRenderDevice->SetWorldMatrix(m);
}

// Straight to the Direct3D device: the render device's cached matrices stay as they were.
void SendTransform(uint32_t which, const _MATRIX* m)
{
    if (!g_pD3DDevice || !m)
        return;
    D3DMATRIX d;
    static_assert(sizeof(d.m) == sizeof(m->m));
    std::memcpy(d.m, m->m, sizeof(d.m));
    g_pD3DDevice->SetTransform(which, &d);
}

void SetDeviceProjection(const _MATRIX* m)
{
    SendTransform(D3DTS_PROJECTION, m);
}

void SetDeviceView(const _MATRIX* m)
{
    SendTransform(D3DTS_VIEW, m);
}

void SetDeviceWorld(const _MATRIX* m)
{
    SendTransform(D3DTS_WORLD, m);
}

const CameraDeviceLink s_RenderDeviceLink{
    DeviceExists,   GetViewport,         GetBackBufferSize, SetProjectionMatrix, SetViewMatrix,
    SetWorldMatrix, SetDeviceProjection, SetDeviceView,     SetDeviceWorld,
};

} // namespace

void InstallCameraDeviceLink()
{
    SetCameraDeviceLink(&s_RenderDeviceLink);
}
