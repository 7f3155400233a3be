#include "render/RenderDevice.h"

#include "Tessaro3/Core/geometry/Maths.h"
#include "platform/d3d9/D3D9Debug.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

// Position, normal, colour and one texture coordinate (FVF 0x152).
struct MeshVertex
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

class RenderStatesTest : public HeadlessRenderTest
{
protected:
    void TearDown() override
    {
        HeadlessRenderTest::TearDown();
        for (IDirect3DTexture9* t : textures)
            t->Release();
    }
    IDirect3DTexture9* Texture(uint32_t texel)
    {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(d3d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        t->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 4; ++i)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4, &texel,
                        4);
        t->UnlockRect(0);
        textures.push_back(t);
        return t;
    }
    // A 2x2 texture: top-left, top-right, bottom-left, bottom-right.
    IDirect3DTexture9* Texture(const uint32_t (&texels)[4])
    {
        IDirect3DTexture9* t = Texture(0);
        D3DLOCKED_RECT locked;
        t->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 4; ++i)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4,
                        &texels[i], 4);
        t->UnlockRect(0);
        return t;
    }
    // A screen quad; clockwise on screen unless flipped.
    void Quad(float x1, float y1, float x2, float y2, uint32_t colour, bool counterClockwise = false)
    {
        ScreenVertex v[4] = {{x1, y1, 0.5f, 1, colour, 0, 0},
                             {x2, y1, 0.5f, 1, colour, 1, 0},
                             {x1, y2, 0.5f, 1, colour, 0, 1},
                             {x2, y2, 0.5f, 1, colour, 1, 1}};
        if (counterClockwise)
            std::swap(v[1], v[2]);
        device.SetFVF(0x144);
        device.DrawTriStripUP(2, v, sizeof(ScreenVertex));
    }

    std::vector<IDirect3DTexture9*> textures;
};

TEST_F(RenderStatesTest, CacheSendsChangesOnlyAndReturnsThePreviousValue)
{
    const uint32_t sent = d3d->GetCounters().renderStatesSent;
    EXPECT_EQ(device.SetCullMode(D3DCULL_CCW), (uint32_t)D3DCULL_CCW); // already so after start-up
    EXPECT_EQ(d3d->GetCounters().renderStatesSent, sent);
    EXPECT_EQ(device.SetCullMode(D3DCULL_NONE), (uint32_t)D3DCULL_CCW);
    EXPECT_EQ(d3d->GetCounters().renderStatesSent, sent + 1);
    EXPECT_EQ(device.SetRenderStateCached(D3DRS_BLENDOP, 1), CRenderDevice::STATE_UNKNOWN);
    EXPECT_EQ(device.SetAlphaBlend(1), 0);
    EXPECT_EQ(device.SetAlphaBlend(0), 1);

    // Three sends: mode 3's blend and stage states are not render states of
    // the cache when repeated.
    EXPECT_EQ(device.SetRenderMode(3), 2);
    const uint32_t before = d3d->GetCounters().renderStatesSent;
    EXPECT_EQ(device.SetRenderMode(3), 3);
    EXPECT_EQ(d3d->GetCounters().renderStatesSent, before);

    // After a reset the cache forgets everything: the same value goes out again.
    d3d->SetLossState(D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device.HandleLostDevice(), 1);
    const uint32_t afterReset = d3d->GetCounters().renderStatesSent;
    EXPECT_EQ(device.SetRenderStateCached(D3DRS_BLENDOP, 1), CRenderDevice::STATE_UNKNOWN);
    EXPECT_EQ(d3d->GetCounters().renderStatesSent, afterReset + 1);
}

TEST_F(RenderStatesTest, DepthBiasAndAddressSetters)
{
    EXPECT_EQ(device.SetDepthBias(3), 0);
    EXPECT_EQ(device.SetDepthBias(0), 3);
    EXPECT_EQ(device.SetAddressU(2), (HRESULT)1);
    EXPECT_EQ(device.SetAddressV(0), D3D_OK);
}

// Every mode's stages on one texel, one vertex colour and one texture factor
// (blending off, so the stage result is what lands).
TEST_F(RenderStatesTest, RenderModeTable)
{
    const uint32_t texel = 0x80C04020, diffuse = 0xFF406080;
    device.SetTexture(0, Texture(texel));
    device.SetTexture(1, Texture(texel));
    device.SetTexture(2, Texture(texel));
    device.SetTextureFactor(0x40202020);
    device.SetZEnable(0);
    device.SetCullMode(D3DCULL_NONE);
    struct Case
    {
        int32_t mode;
        uint32_t rgb;
    } cases[] = {
        {1, 0x301810},  {2, 0x301810},  {3, 0x301810},  {6, 0xC04020},  {7, 0x406080},  {11, 0x406080},
        {12, 0x301810}, {14, 0x240602}, {17, 0xF05830}, {18, 0x301810}, {19, 0x240602}, {21, 0x403020},
        {22, 0x000000}, {23, 0xC04020}, {25, 0x060302}, {27, 0x301810}, {28, 0x240602}, {29, 0x605868},
    };
    for (const Case& c : cases)
    {
        device.SetRenderMode(c.mode);
        device.SetAlphaBlend(0);
        Quad(0, 0, 8, 8, diffuse);
        EXPECT_TRUE(ColourNear(Pixel(4, 4) & 0xFFFFFF, c.rgb, 2)) << "mode " << c.mode;
    }
}

// The modes that differ by their blending alone, over a known background.
TEST_F(RenderStatesTest, RenderModeBlending)
{
    const uint32_t texel = 0x80C04020, diffuse = 0x80406080;
    device.SetTexture(0, Texture(texel));
    device.SetTexture(1, Texture(texel));
    device.SetTextureFactor(0xC0FF8040);
    device.SetZEnable(0);
    device.SetCullMode(D3DCULL_NONE);
    device.SetClearColour(0xFF204060);
    struct Case
    {
        int32_t mode;
        uint32_t rgb;
    } cases[] = {
        {1, 0x282C38},  // SRCALPHA/INVSRCALPHA with the texture's alpha
        {4, 0x384C68},  // SRCALPHA/ONE with the texture's alpha
        {5, 0x1A3A5A},  // ZERO/INVSRCCOLOR
        {12, 0x2C4664}, // SRCALPHA/ONE with texture x diffuse alpha
        {13, 0x305880}, // SRCALPHA/ONE, the diffuse colour
        {26, 0x294261}, // SRCALPHA/ONE, texture x diffuse x factor
    };
    for (const Case& c : cases)
    {
        device.Clear(1);
        device.SetRenderMode(c.mode);
        device.SetAlphaBlend(1);
        Quad(0, 0, 8, 8, diffuse);
        EXPECT_TRUE(ColourNear(Pixel(4, 4) & 0xFFFFFF, c.rgb, 2)) << "mode " << c.mode;
    }
}

// With no texture on stage 0, mode 25 draws with the texture factor in the
// texture's place and drops back to mode 0, so that the next request for
// mode 25 sets it up again.
TEST_F(RenderStatesTest, Mode25WithoutATexture)
{
    device.SetZEnable(0);
    device.SetCullMode(D3DCULL_NONE);
    device.SetTextureFactor(0xFFFF8040);
    device.SetBlankTexture(0);
    device.SetRenderMode(25);
    device.SetAlphaBlend(0);
    ASSERT_EQ(device.GetStageCount(), 2); // the second stage multiplies by the factor
    Quad(0, 0, 8, 8, 0xFF406080);
    EXPECT_EQ(device.GetRenderMode(), 0);
    EXPECT_EQ(device.GetStageCount(), 1);
    uint32_t value = 0;
    d3d->GetTextureStageState(0, D3DTSS_COLORARG1, &value);
    EXPECT_EQ(value, (uint32_t)D3DTA_TFACTOR);
    d3d->GetTextureStageState(2, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, (uint32_t)D3DTOP_DISABLE);
    // factor x diffuse on stage 0, and stage 1 of the mode still takes the
    // factor again: (0x40, 0x60, 0x80) x (1, 0.5, 0.25) twice.
    EXPECT_TRUE(ColourNear(Pixel(4, 4) & 0xFFFFFF, 0x401808, 2));

    // Asked for again, the mode is set in full: with a texture it modulates.
    device.SetTexture(0, Texture(0xFFFFFFFF));
    EXPECT_EQ(device.SetRenderMode(25), 0);
    d3d->GetTextureStageState(0, D3DTSS_COLORARG1, &value);
    EXPECT_EQ(value, (uint32_t)D3DTA_TEXTURE);
    Quad(0, 0, 8, 8, 0xFF406080);
    EXPECT_EQ(device.GetRenderMode(), 25);
}

TEST_F(RenderStatesTest, LeavingMode28ResetsTheTextureCoordinateStages)
{
    device.SetRenderMode(28);
    uint32_t flags = 0;
    d3d->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags, (uint32_t)D3DTTFF_COUNT2);
    device.SetRenderMode(1);
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        uint32_t index = 99;
        d3d->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
        d3d->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &index);
        EXPECT_EQ(flags, (uint32_t)D3DTTFF_DISABLE) << stage;
        EXPECT_EQ(index, 0u) << stage;
    }
}

// Mode 8 marks, mode 9 counts faces up and mode 10 counts back faces down.
TEST_F(RenderStatesTest, StencilModesCount)
{
    device.SetZEnable(0);
    device.SetAlphaBlend(1); // the modes' ZERO/ONE blend keeps the colour
    device.SetRenderMode(8);
    Quad(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(4, 4), 0xFF000000u); // no colour written
    device.SetRenderMode(9);
    Quad(16, 0, 32, 16, 0xFFFFFFFF);       // clockwise: counted up
    Quad(16, 0, 24, 16, 0xFFFFFFFF);       // again on the left half: 2
    Quad(32, 0, 48, 16, 0xFFFFFFFF, true); // counter-clockwise: culled
    device.SetRenderMode(10);
    Quad(20, 0, 28, 16, 0xFFFFFFFF, true); // counter-clockwise: counted down
    Quad(40, 0, 48, 16, 0xFFFFFFFF);       // clockwise: culled

    // Read the counts back with a plain stencil test.
    device.SetRenderMode(2);
    device.SetCullMode(D3DCULL_NONE);
    device.SetStencilEnable(1);
    device.SetRenderStateCached(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device.SetRenderStateCached(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device.SetBlankTexture(0);
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t count = 0; count < 3; ++count)
    {
        device.SetRenderStateCached(D3DRS_STENCILREF, count);
        Quad(0, 0, 48, 16, colours[count]);
    }
    EXPECT_EQ(Pixel(4, 4), colours[1]);  // mode 8 wrote 1
    EXPECT_EQ(Pixel(18, 4), colours[2]); // up twice
    EXPECT_EQ(Pixel(22, 4), colours[1]); // up twice, down once
    EXPECT_EQ(Pixel(26, 4), colours[0]); // up once, down once
    EXPECT_EQ(Pixel(30, 4), colours[1]); // up once
    EXPECT_EQ(Pixel(44, 4), colours[0]); // both culled
}

TEST_F(RenderStatesTest, FogAtTwoDepths)
{
    device.SetFog(0xFF0000FF, 10.0f, 30.0f, 1.0f);
    EXPECT_FLOAT_EQ(device.GetFogRatio(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(device.GetFogFactor(), 1.5f);
    UseFoggedFlatDrawing();
    for (float z : {15.0f, 25.0f})
    {
        device.Clear(1);
        DrawScreenFillingSquare(z, 0xFFFF0000);
        const uint32_t got = Pixel(400, 300);
        const int red = z == 15.0f ? 0xBF : 0x40;
        EXPECT_NEAR((int)((got >> 16) & 0xff), red, 2) << z;
        EXPECT_NEAR((int)(got & 0xff), 255 - red, 2) << z;
    }
}

TEST_F(RenderStatesTest, ScreenEffectsOnScreenVertices)
{
    device.SetFVF(0x144);
    ScreenVertex v[2] = {{10, 20, 0, 1, 0xFFFFFFFF, 0, 0}, {30, 40, 0, 1, 0x80FF7F01, 0, 0}};
    ScreenVertex copy[2];
    std::memcpy(copy, v, sizeof(v));
    device.SetScreenZoom(1.0f);
    device.SetScreenRotation(0.0f);
    device.SetScreenScaleR(1.0f);
    device.ApplyScreenEffects(v, 2);
    EXPECT_EQ(std::memcmp(v, copy, sizeof(v)), 0);
    device.SetScreenScaleR(0.5f);
    device.ApplyScreenEffects(v, 2);
    EXPECT_EQ(v[0].colour >> 16 & 0xff, 127u);
    EXPECT_EQ(v[1].colour >> 16 & 0xff, 127u);
    // Zoom 2 about the centre (400, 300).
    device.SetScreenScaleR(1.0f);
    device.SetScreenZoom(2.0f);
    ScreenVertex p = {410, 290, 0, 1, 0, 0, 0};
    device.ApplyScreenEffects(&p, 1);
    EXPECT_FLOAT_EQ(p.x, 420.0f);
    EXPECT_FLOAT_EQ(p.y, 280.0f);
}

// Texture pages are the texture manager's; here a page is a bare texture.
CRenderDevice* s_pBindingDevice = nullptr;
int32_t BindPage(CTexturePage* page, int32_t stage)
{
    s_pBindingDevice->SetTexture(stage, reinterpret_cast<IDirect3DBaseTexture9*>(page));
    return 1;
}

// A projected light throws its texture from the eye towards the target: the
// texture's centre lands where that axis meets the surface, whatever the
// camera, and the texture does not repeat outside its square.
TEST_F(RenderStatesTest, ProjectedTextureLandsAlongTheLightsAxis)
{
    s_pBindingDevice = &device;
    device.SetTexturePageBinder(BindPage);
    device.SetZEnable(0);
    device.SetCullMode(D3DCULL_NONE);
    device.SetLighting(0);
    device.SetFogEnable(1); // switched off for the lights, back at the next mode change
    // The camera stands at z = -10 looking along +z at a wall at z = 0.
    _MATRIX world, view;
    world.Identity();
    view.Identity();
    view.m[3][2] = 10.0f;
    const _MATRIX projection = NearFarProjection();
    device.SetWorldMatrix(&world);
    device.SetViewMatrix(&view);
    device.SetProjectionMatrix(&projection);
    MeshVertex wall[4] = {{-11, 11, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                          {11, 11, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                          {-11, -11, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                          {11, -11, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
    const uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF;
    IDirect3DTexture9* quarters = Texture({RED, GREEN, BLUE, WHITE});
    IDirect3DTexture9* grey = Texture(0xFF808080);

    // From the camera's place towards (5, 0, 0), which the camera sees at x = 600.
    const D3DVECTOR eye = {0, 0, -10}, target = {5, 0, 0};
    device.Clear(1);
    device.SetRenderMode(1);
    device.BeginProjectedLights(reinterpret_cast<CTexturePage*>(quarters), eye, target, 3.14159265f / 2.0f,
                                100.0f, 1);
    EXPECT_EQ(device.GetStageCount(), 0);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_DESTBLEND), (uint32_t)D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(device.GetTextureCacheEntry(0), (uintptr_t)quarters);
    // Point sampling shows the quarters' edges exactly.
    d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device.SetFVF(0x152);
    device.DrawTriStripUP(2, wall, sizeof(MeshVertex));
    // The light's up is +y and its v runs with it: the texture's top row
    // lands below the axis.
    EXPECT_EQ(Pixel(560, 200), BLUE);
    EXPECT_EQ(Pixel(640, 200), WHITE);
    EXPECT_EQ(Pixel(560, 400), RED);
    EXPECT_EQ(Pixel(640, 400), GREEN);
    // Far left of the axis the clamped edge, not a repeat of the right half.
    EXPECT_EQ(Pixel(40, 400), RED);

    // A second light multiplies on the next stage; one that is not used is refused.
    device.Clear(1);
    EXPECT_EQ(device.AddProjectedLight(reinterpret_cast<CTexturePage*>(grey), eye, target, 3.14159265f / 2.0f,
                                       100.0f, 0),
              0);
    EXPECT_EQ(device.AddProjectedLight(reinterpret_cast<CTexturePage*>(grey), eye, target, 3.14159265f / 2.0f,
                                       100.0f, 1),
              1);
    device.DrawTriStripUP(2, wall, sizeof(MeshVertex));
    EXPECT_EQ(Pixel(640, 400) & 0xFFFFFF, 0x008000u);
    // No more lights than simultaneous textures.
    const uint32_t stages = device.GetCaps().MaxSimultaneousTextures;
    for (uint32_t stage = 2; stage < stages; ++stage)
        EXPECT_EQ(device.AddProjectedLight(nullptr, eye, target, 1.0f, 100.0f, 1), 1) << stage;
    EXPECT_EQ(device.AddProjectedLight(nullptr, eye, target, 1.0f, 100.0f, 1), 0);

    // The next mode brings back the wanted fog and undoes the projections.
    device.SetRenderMode(1);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_FOGENABLE), 1u);
    for (uint32_t stage = 0; stage < stages; ++stage)
    {
        uint32_t flags = 0, index = 99;
        d3d->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
        d3d->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &index);
        EXPECT_EQ(flags, (uint32_t)D3DTTFF_DISABLE) << stage;
        EXPECT_EQ(index, 0u) << stage;
    }
    device.SetFogEnable(0);
    device.SetTexturePageBinder(nullptr);
}

// Unchanged state: one vertex upload and one draw, no GL state call.
TEST_F(RenderStatesTest, RepeatedScreenQuadSendsOnlyItsVertices)
{
    device.SetTexture(0, Texture(0xFFFFFFFF));
    device.SetRenderMode(1);
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    D3D9ResetPipelineCounters(d3d);
    Quad(8, 0, 16, 8, 0xFFFFFFFF);
    EXPECT_EQ(D3D9GetPipelineCounters(d3d).draws, 1u);
    EXPECT_EQ(D3D9GetPipelineCounters(d3d).uploads, 1u);
    EXPECT_EQ(D3D9GetPipelineCounters(d3d).stateCalls, 0u);
}

} // namespace
