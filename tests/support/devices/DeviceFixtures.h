#pragma once
// Devices the drawing tests share: a windowed stand-in device's parameters, the
// headless render device (800 x 600) with its read-back, and a plain
// perspective projection.

#include "Tessaro3/Core/geometry/Maths.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Profile.h"
#include "render/RenderDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Windowed, one X8R8G8B8 back buffer with a D24S8 depth buffer, no vsync.
inline D3DPRESENT_PARAMETERS WindowedPresentParameters(uint32_t width, uint32_t height)
{
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

// Every channel of got within tolerance of want's.
inline ::testing::AssertionResult ColourNear(uint32_t got, uint32_t want, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs((int)((got >> shift) & 0xff) - (int)((want >> shift) & 0xff)) > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "got %08X want %08X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

// Unit focal length, depth 0 at z = 1 and 1 at z = 100.
inline _MATRIX NearFarProjection()
{
    _MATRIX projection;
    std::memset(&projection, 0, sizeof(projection));
    projection.m[0][0] = projection.m[1][1] = 1.0f;
    projection.m[2][2] = 100.0f / 99.0f;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -100.0f / 99.0f;
    return projection;
}

// The render device on the default adapter profiles with lighting allowed.
class HeadlessRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        savedOptionFlags = g_RenderOptionFlags;
        g_RenderOptionFlags = RENDER_OPTION_LIGHTING;
        ASSERT_EQ(device.Create(nullptr, nullptr, nullptr, nullptr), 1);
        d3d = device.GetD3DDevice();
    }
    void TearDown() override
    {
        device.UnbindAll();
        g_RenderOptionFlags = savedOptionFlags;
    }
    // The eye at the origin looking along z (view the identity, the near-far
    // projection); the world matrix the one given, else the identity.
    void UseIdentityView(const _MATRIX* world = nullptr)
    {
        _MATRIX identity;
        identity.Identity();
        const _MATRIX projection = NearFarProjection();
        device.SetWorldMatrix(world ? world : &identity);
        device.SetViewMatrix(&identity);
        device.SetProjectionMatrix(&projection);
    }
    // Fogged flat drawing through the identity view: fog on, render mode 2,
    // no texture, no lighting, both faces drawn.
    void UseFoggedFlatDrawing()
    {
        device.SetFogEnable(1);
        device.SetRenderMode(2);
        device.SetBlankTexture(0);
        device.SetLighting(0);
        device.SetCullMode(D3DCULL_NONE);
        UseIdentityView();
    }
    // A square in the colour facing the eye at depth z, a tenth wider than
    // the view each way (it fills the screen), drawn as a strip of FVF 0x152.
    void DrawScreenFillingSquare(float z, uint32_t colour)
    {
        struct Vertex
        {
            float x, y, z, nx, ny, nz;
            uint32_t colour;
            float u, v;
        };
        const float e = z * 1.1f;
        Vertex v[4] = {{-e, e, z, 0, 0, -1, colour, 0, 0},
                       {e, e, z, 0, 0, -1, colour, 1, 0},
                       {-e, -e, z, 0, 0, -1, colour, 0, 1},
                       {e, -e, z, 0, 0, -1, colour, 1, 1}};
        device.SetFVF(0x152);
        device.DrawTriStripUP(2, v, sizeof(Vertex));
    }
    uint32_t Pixel(uint32_t x, uint32_t y)
    {
        std::vector<uint32_t> px(size_t(device.GetWidth()) * device.GetHeight());
        EXPECT_EQ(d3d->ReadRenderTarget(px.data(), device.GetWidth(), device.GetHeight()), D3D_OK);
        return px[size_t(y) * device.GetWidth() + x];
    }

    CRenderDevice device;
    IDirect3DDevice9* d3d = nullptr;
    uint32_t savedOptionFlags = 0;
};
