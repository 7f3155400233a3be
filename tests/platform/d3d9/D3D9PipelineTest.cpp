#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Debug.h"
#include "platform/d3d9/D3D9Profile.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t W = 64, H = 48;

struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t SCREEN_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);

struct MeshVertex
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t MESH_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);

D3DMATRIX IdentityMatrix()
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Left-handed perspective with a 90-degree field of view: a point at depth d
// with |x|, |y| <= d is on screen.
D3DMATRIX Perspective(float zn, float zf)
{
    D3DMATRIX m = {};
    m._11 = m._22 = 1.0f;
    m._33 = zf / (zf - zn);
    m._34 = 1.0f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

class D3D9PipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS params = WindowedPresentParameters(W, H);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                    &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override
    {
        for (uint32_t stage = 0; device && stage < 8; ++stage)
            device->SetTexture(stage, nullptr);
        for (IDirect3DTexture9* t : textures)
            t->Release();
        if (device)
        {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d)
        {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels(W * H);
        EXPECT_EQ(device->ReadRenderTarget(pixels.data(), W, H), D3D_OK);
        return pixels;
    }
    uint32_t Pixel(uint32_t x, uint32_t y) { return Pixels()[y * W + x]; }
    // A 2x2 A8R8G8B8 texture: top-left, top-right, bottom-left, bottom-right.
    IDirect3DTexture9* Texture(const uint32_t (&texels)[4])
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int i = 0; i < 4; ++i)
        {
            uint8_t* p = static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4;
            std::memcpy(p, &texels[i], 4); // B, G, R, A
        }
        texture->UnlockRect(0);
        textures.push_back(texture);
        return texture;
    }
    // A screen quad over pixels [x1, x2) x [y1, y2) with texture coordinates 0..1.
    HRESULT Quad(float x1, float y1, float x2, float y2, uint32_t colour, float z = 0.5f)
    {
        const ScreenVertex v[4] = {{x1 - 0.5f, y1 - 0.5f, z, 1.0f, colour, 0.0f, 0.0f},
                                   {x2 - 0.5f, y1 - 0.5f, z, 1.0f, colour, 1.0f, 0.0f},
                                   {x1 - 0.5f, y2 - 0.5f, z, 1.0f, colour, 0.0f, 1.0f},
                                   {x2 - 0.5f, y2 - 0.5f, z, 1.0f, colour, 1.0f, 1.0f}};
        device->SetFVF(SCREEN_FVF);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    }
    void Stage(uint32_t stage, uint32_t colourOp, uint32_t c1, uint32_t c2, uint32_t alphaOp, uint32_t a1,
               uint32_t a2)
    {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, c1);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, c2);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, a1);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, a2);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<IDirect3DTexture9*> textures;
};

TEST_F(D3D9PipelineTest, ScreenQuadCoversItsPixelsAndTexelsExactly)
{
    IDirect3DTexture9* t = Texture({0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    device->SetTexture(0, t);
    ASSERT_EQ(Quad(10, 20, 12, 22, 0xFFFFFFFF), D3D_OK);
    const std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(px[20 * W + 10], 0xFF102030u);
    EXPECT_EQ(px[20 * W + 11], 0xFF405060u);
    EXPECT_EQ(px[21 * W + 10], 0xFF708090u);
    EXPECT_EQ(px[21 * W + 11], 0xFFA0B0C0u);
    EXPECT_EQ(px[19 * W + 10], 0xFF000000u);
    EXPECT_EQ(px[20 * W + 12], 0xFF000000u);
    EXPECT_EQ(px[22 * W + 11], 0xFF000000u);
    EXPECT_EQ(px[20 * W + 9], 0xFF000000u);
}

// Stage operations, arguments, modifiers and the temporary register.
TEST_F(D3D9PipelineTest, TextureStageOperations)
{
    const uint32_t texel = 0x80C04020, diffuse = 0xFF406080, factor = 0x40202020;
    IDirect3DTexture9* t = Texture({texel, texel, texel, texel});
    struct Case
    {
        const char* name;
        uint32_t op0, c1, c2, op1, d1, d2, result0;
        uint32_t want; // RGB checked, alpha from stage 0 alpha SELECTARG1 texture
    } cases[] = {
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, D3DTA_CURRENT,
         0x80301810},
        {"modulate2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, D3DTA_CURRENT,
         0x80603020},
        {"add saturates", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, D3DTA_CURRENT,
         0x80FFA0A0},
        {"subtract clamps", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0,
         D3DTA_CURRENT, 0x80800000},
        {"select factor", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_DISABLE, 0, 0,
         D3DTA_CURRENT, 0x80202020},
        {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0,
         0, D3DTA_CURRENT, 0x803FBFDF},
        {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE,
         D3DTOP_DISABLE, 0, 0, D3DTA_CURRENT, 0x80404040},
        {"blend factor alpha", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0,
         D3DTA_CURRENT, 0x80605868},
        {"stage 1 adds current", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TFACTOR,
         D3DTA_CURRENT, D3DTA_CURRENT, 0x806080A0},
        {"temp register", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEMP,
         D3DTA_TEXTURE, D3DTA_TEMP, 0x80180804},
    };
    for (const Case& c : cases)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetTexture(0, t);
        device->SetTexture(1, t);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        Stage(0, c.op0, c.c1, c.c2, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_RESULTARG, c.result0);
        if (c.op1 != D3DTOP_DISABLE)
        {
            Stage(1, c.op1, c.d1, c.d2, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
            device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        }
        else
            Stage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
                  D3DTA_CURRENT);
        Stage(2, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
        // The result goes out with blending off; the back buffer keeps its alpha.
        ASSERT_EQ(Quad(0, 0, 8, 8, diffuse), D3D_OK) << c.name;
        EXPECT_TRUE(ColourNear(Pixel(4, 4) & 0xFFFFFF, c.want & 0xFFFFFF)) << c.name;
    }
}

TEST_F(D3D9PipelineTest, AlphaTestComparesTheEightBitAlpha)
{
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 128);
    Quad(0, 0, 4, 4, 0x7FFFFFFF);
    Quad(4, 0, 8, 4, 0x80FFFFFF);
    EXPECT_EQ(Pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(Pixel(5, 1) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(D3D9PipelineTest, BlendingAndColourWriteMask)
{
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Quad(0, 0, 4, 4, 0x80FF0000);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    Quad(4, 0, 8, 4, 0xFF000080);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1); // red only
    Quad(8, 0, 12, 4, 0xFF00FF00);
    EXPECT_TRUE(ColourNear(Pixel(1, 1) & 0xFFFFFF, 0x80007F));
    EXPECT_TRUE(ColourNear(Pixel(5, 1) & 0xFFFFFF, 0x00007F));
    EXPECT_TRUE(ColourNear(Pixel(9, 1) & 0xFFFFFF, 0x0000FF));
}

TEST_F(D3D9PipelineTest, CullingRemovesCounterClockwiseFacesOnScreen)
{
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_DIFFUSE);
    device->SetFVF(SCREEN_FVF);
    // Clockwise on screen (y down): top-left, top-right, bottom-left.
    const ScreenVertex cw[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {16, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {0, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    const ScreenVertex ccw[3] = {{20, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {20, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {36, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    for (uint32_t mode : {(uint32_t)D3DCULL_CCW, (uint32_t)D3DCULL_CW, (uint32_t)D3DCULL_NONE})
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, mode);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ScreenVertex));
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ScreenVertex));
        EXPECT_EQ(Pixel(3, 3) != 0xFF000000u, mode != D3DCULL_CW) << mode;
        EXPECT_EQ(Pixel(23, 3) != 0xFF000000u, mode != D3DCULL_CCW) << mode;
    }
}

// The shadow-volume pattern: mark with REPLACE (no colour), then draw where the mark is.
TEST_F(D3D9PipelineTest, StencilMarksAndMasks)
{
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Quad(0, 0, 16, 16, 0xFFFFFFFF);
    Quad(8, 0, 24, 16, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    Quad(20, 0, 32, 16, 0xFFFFFFFF); // 24..32 stays at 0 (saturates)
    EXPECT_EQ(Pixel(4, 4), 0xFF000000u);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t ref = 0; ref < 3; ++ref)
    {
        device->SetRenderState(D3DRS_STENCILREF, ref);
        Quad(0, 20, 32, 24, colours[ref]);
        Quad(0, 0, 32, 16, colours[ref]);
    }
    // Counts: 0..8 one, 8..16 two, 16..20 one, 20..24 zero, 24..32 zero.
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(12, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(18, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(22, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(28, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(4, 21), 0xFFFF0000u);
}

class D3D9PipelineSceneTest : public D3D9PipelineTest
{
protected:
    void SetUp() override
    {
        D3D9PipelineTest::SetUp();
        const D3DMATRIX identity = IdentityMatrix(), projection = Perspective(1.0f, 100.0f);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetFVF(MESH_FVF);
    }
    // A quad facing the camera at depth z covering the whole screen.
    void FacingQuad(float z, uint32_t colour, float nz = -1.0f)
    {
        const float e = z * 1.01f;
        const MeshVertex v[4] = {{-e, e, z, 0, 0, nz, colour, 0, 0},
                                 {e, e, z, 0, 0, nz, colour, 1, 0},
                                 {-e, -e, z, 0, 0, nz, colour, 0, 1},
                                 {e, -e, z, 0, 0, nz, colour, 1, 1}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(MeshVertex)), D3D_OK);
    }
};

TEST_F(D3D9PipelineSceneTest, LinearFogByDepthTableAndVertex)
{
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_DIFFUSE);
    const float start = 10.0f, end = 30.0f;
    uint32_t bits;
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(D3DRS_FOGEND, bits);
    for (int table = 1; table >= 0; --table)
    {
        device->SetRenderState(D3DRS_FOGTABLEMODE, table ? D3DFOG_LINEAR : D3DFOG_NONE);
        device->SetRenderState(D3DRS_FOGVERTEXMODE, table ? D3DFOG_NONE : D3DFOG_LINEAR);
        // Depth 15: a quarter fogged; depth 25: three quarters.
        FacingQuad(15.0f, 0xFFFF0000);
        EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0xBF0040, 2)) << table;
        FacingQuad(25.0f, 0xFFFF0000);
        EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0x4000BF, 2)) << table;
    }
}

TEST_F(D3D9PipelineSceneTest, DirectionalAndPointLightsOnAQuad)
{
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    D3DMATERIAL9 material = {};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);

    // Directional light at 60 degrees from the normal: N.L = 0.5.
    D3DLIGHT9 sun = {};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1.0f, 0.5f, 0.0f, 1};
    sun.Direction = {std::sin(1.0471976f), 0.0f, std::cos(1.0471976f)};
    device->SetLight(0, &sun);
    device->LightEnable(0, 1);
    FacingQuad(10.0f, 0xFFFFFFFF);
    // 0.5 x colour + ambient 0x20.
    EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0xA06020, 2));

    // A negative light takes away, unclamped until the sum.
    D3DLIGHT9 dark = sun;
    dark.Diffuse = {-0.5f, -0.5f, -0.5f, 1};
    device->SetLight(1, &dark);
    device->LightEnable(1, 1);
    FacingQuad(10.0f, 0xFFFFFFFF);
    EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0x602000, 2));
    device->LightEnable(0, 0);
    device->LightEnable(1, 0);

    // Point light straight in front of the quad's centre: N.L = 1, attenuation 1/(1 + 0.1 d).
    D3DLIGHT9 lamp = {};
    lamp.Type = D3DLIGHT_POINT;
    lamp.Diffuse = {1, 1, 1, 1};
    lamp.Position = {0, 0, 5};
    lamp.Range = 100.0f;
    lamp.Attenuation0 = 1.0f;
    lamp.Attenuation1 = 0.1f;
    device->SetLight(2, &lamp);
    device->LightEnable(2, 1);
    FacingQuad(10.0f, 0xFFFFFFFF);
    // Lit per vertex: at the corners (10.1, 10.1, 10) the light is 15.1 away,
    // attenuation 1 / 2.51 and N.L 5 / 15.1, 0.132 in all -> 34, plus ambient 32.
    EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0x424242, 2));
    // Out of range: only the ambient.
    lamp.Range = 4.0f;
    device->SetLight(2, &lamp);
    FacingQuad(10.0f, 0xFFFFFFFF);
    EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0x202020, 1));
}

TEST_F(D3D9PipelineSceneTest, TextureTransformQuirks)
{
    // Columns: red | green on the top row, blue | white on the bottom.
    IDirect3DTexture9* t = Texture({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    device->SetTexture(0, t);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
          D3DTA_DIFFUSE);

    // A 2-D set takes its translation from row 2: u + 0.5 moves the left half onto green.
    D3DMATRIX scroll = IdentityMatrix();
    scroll.m[2][0] = 0.5f;
    device->SetTransform(D3DTS_TEXTURE0, &scroll);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    FacingQuad(10.0f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(16, 12), 0xFF00FF00u);
    EXPECT_EQ(Pixel(48, 12), 0xFFFF0000u);

    // Row 3 does nothing to a 2-D set.
    D3DMATRIX row3 = IdentityMatrix();
    row3.m[3][0] = 0.5f;
    device->SetTransform(D3DTS_TEXTURE0, &row3);
    FacingQuad(10.0f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(16, 12), 0xFFFF0000u);

    // Camera-space position through a projection: COUNT3 | PROJECTED divides by
    // the third element. u = x / z * 0.5 + 0.5, v = -y / z * 0.5 + 0.5 lands the
    // texture over the screen like the camera sees it.
    D3DMATRIX project = {};
    project.m[0][0] = 0.5f;
    project.m[1][1] = -0.5f;
    project.m[2][0] = 0.5f;
    project.m[2][1] = 0.5f;
    project.m[2][2] = 1.0f;
    device->SetTransform(D3DTS_TEXTURE0, &project);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    FacingQuad(10.0f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(Pixel(56, 8), 0xFF00FF00u);
    EXPECT_EQ(Pixel(8, 40), 0xFF0000FFu);
    EXPECT_EQ(Pixel(56, 40), 0xFFFFFFFFu);
    FacingQuad(40.0f, 0xFFFFFFFF); // the same wherever the surface is
    EXPECT_EQ(Pixel(8, 40), 0xFF0000FFu);

    // Camera-space reflection vector: a surface facing the camera reflects
    // straight back, (0, 0, -1) at the centre.
    D3DMATRIX pick = {};
    pick.m[2][0] = -0.25f; // u = 0.5 - 0.25 * Rz
    pick.m[3][0] = 0.5f;
    pick.m[3][1] = 0.25f;
    device->SetTransform(D3DTS_TEXTURE0, &pick);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    FacingQuad(10.0f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(32, 24), 0xFF00FF00u); // u = 0.75, v = 0.25
}

const char VS_TEXT[] =
    "void shader_main()\n"
    "{\n"
    "    oPos = vec4(dot(iPos, c[1]), dot(iPos, c[2]), dot(iPos, c[3]), dot(iPos, c[4]));\n"
    "    oD0 = c[0] * iColor0;\n"
    "    oT[0] = iTex0;\n"
    "}\n";
const char PS_TEXT[] = "void shader_main()\n"
                       "{\n"
                       "    r0 = vD0 + c[1];\n"
                       "}\n";

TEST_F(D3D9PipelineSceneTest, ShadersOfOursWithConstantRegisters)
{
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(VS_TEXT, sizeof(VS_TEXT), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(PS_TEXT, sizeof(PS_TEXT) - 1, &ps), D3D_OK);
    IDirect3DVertexShader9* broken = nullptr;
    EXPECT_EQ(device->CreateVertexShader("void shader_main() { nonsense }", 31, &broken), D3DERR_INVALIDCALL);
    EXPECT_EQ(broken, nullptr);

    // c0 scales the colour, c1..c4 the transposed transform (identity).
    const float constants[20] = {0.5f, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstantF(0, constants, 5);
    const float pixelConstants[8] = {0, 0, 0, 0, 0, 0, 0.25f, 0};
    device->SetPixelShaderConstantF(0, pixelConstants, 2);
    device->SetVertexShader(vs);
    const MeshVertex v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFF8000, 0, 0},
                             {1, 1, 0.5f, 0, 0, -1, 0xFFFF8000, 1, 0},
                             {-1, -1, 0.5f, 0, 0, -1, 0xFFFF8000, 0, 1},
                             {1, -1, 0.5f, 0, 0, -1, 0xFFFF8000, 1, 1}};
    // The vertex shader feeds the generated fragment stage.
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(MeshVertex)), D3D_OK);
    EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0x808000, 1));
    // And the pixel shader adds its register c1.
    device->SetPixelShader(ps);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(MeshVertex)), D3D_OK);
    EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0x80803F, 1));
    // Fog is applied after a pixel shader too.
    const float start = 0.0f, end = 0.5f;
    uint32_t bits;
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(D3DRS_FOGEND, bits);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(MeshVertex)), D3D_OK);
    EXPECT_TRUE(ColourNear(Pixel(32, 24) & 0xFFFFFF, 0x00FF00, 1)); // w = 1 is past the end
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    vs->Release();
    ps->Release();
}

// Fans and lists from memory with unchanged states go out together: one
// draw, one upload of vertices and one of indices. A changed texture ends the
// run, another kind of draw goes out after it, and every fan lands where it
// would have landed alone.
TEST_F(D3D9PipelineTest, FansWithTheSameStatesGoOutAsOneDraw)
{
    IDirect3DTexture9* red = Texture({0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
    IDirect3DTexture9* green = Texture({0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00});
    auto fan = [&](float x1, float y1, float x2, float y2)
    {
        const ScreenVertex v[4] = {{x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                                   {x2 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f},
                                   {x2 - 0.5f, y2 - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f},
                                   {x1 - 0.5f, y2 - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f}};
        return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
    };
    device->SetFVF(SCREEN_FVF);
    device->SetTexture(0, red);
    D3D9ResetPipelineCounters(device);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(fan(float(i * 4), 0, float(i * 4 + 2), 2), D3D_OK);
    // Setting what is already set keeps the run.
    device->SetTexture(0, red);
    device->SetFVF(SCREEN_FVF);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    // Two triangles of a list join it as well.
    const ScreenVertex list[6] = {{39.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                                  {41.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f},
                                  {41.5f, 1.5f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f},
                                  {39.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                                  {41.5f, 1.5f, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f},
                                  {39.5f, 1.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(ScreenVertex)), D3D_OK);
    EXPECT_EQ(device->GetBatchedVertexCount(), 66u);
    device->SetTexture(0, green);
    EXPECT_EQ(device->GetBatchedVertexCount(), 0u);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(fan(float(i * 4), 4, float(i * 4 + 2), 6), D3D_OK);
    const D3D9PipelineCounters counters = D3D9GetPipelineCounters(device);
    EXPECT_EQ(counters.draws, 2u);
    EXPECT_EQ(counters.uploads, 2u);

    // A strip is drawn after the fans before it: over them.
    device->SetTexture(0, red);
    ASSERT_EQ(fan(50, 0, 54, 4), D3D_OK);
    device->SetTexture(0, green);
    ASSERT_EQ(Quad(52, 0, 56, 4, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(fan(56, 0, 58, 2), D3D_OK);

    const std::vector<uint32_t> px = Pixels();
    auto at = [&](int x, int y) { return px[size_t(y) * W + size_t(x)]; };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(at(i * 4, 0), 0xFFFF0000u) << i;
        EXPECT_EQ(at(i * 4 + 1, 1), 0xFFFF0000u) << i;
        EXPECT_EQ(at(i * 4 + 2, 0), 0xFF000000u) << i;
        EXPECT_EQ(at(i * 4, 2), 0xFF000000u) << i;
    }
    EXPECT_EQ(at(40, 0), 0xFFFF0000u);
    EXPECT_EQ(at(41, 1), 0xFFFF0000u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(at(i * 4 + 1, 5), 0xFF00FF00u) << i;
    EXPECT_EQ(at(0, 3), 0xFF000000u);
    EXPECT_EQ(at(51, 1), 0xFFFF0000u);
    EXPECT_EQ(at(53, 1), 0xFF00FF00u);
    EXPECT_EQ(at(57, 1), 0xFF00FF00u);
}

// Unchanged state: one upload and one draw, nothing else sent to GL.
TEST_F(D3D9PipelineTest, RepeatedDrawSendsOnlyTheVertices)
{
    IDirect3DTexture9* t = Texture({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    device->SetTexture(0, t);
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    D3D9ResetPipelineCounters(device);
    Quad(8, 0, 16, 8, 0xFFFFFFFF);
    EXPECT_EQ(D3D9GetPipelineCounters(device).draws, 1u);
    EXPECT_EQ(D3D9GetPipelineCounters(device).uploads, 1u);
    EXPECT_EQ(D3D9GetPipelineCounters(device).stateCalls, 0u);
    // A changed state sends that state only.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    D3D9ResetPipelineCounters(device);
    Quad(16, 0, 24, 8, 0xFFFFFFFF);
    EXPECT_EQ(D3D9GetPipelineCounters(device).programsBuilt, 0u);
    EXPECT_LE(D3D9GetPipelineCounters(device).stateCalls, 3u); // enable, blend function, equation
}

// A draw whose fragments all leave the stages with alpha one (known from the
// texture's format, the factor and the stage operations) goes out without its
// alpha test and without blending by its own alpha: the picture is the one
// the full path draws. Each case is drawn with an opaque texture of a format
// without alpha and again with the same texels in a format with alpha, which
// takes the full path, over the same backdrop; where the draw's alpha is not
// one the backdrop shows through.
TEST_F(D3D9PipelineTest, OpaqueDrawsLeaveOutAlphaTestAndBlendingWithTheSamePicture)
{
    const uint32_t texels[4] = {0xFF405060, 0xFF405060, 0xFF405060, 0xFF405060};
    auto texture = [&](D3DFORMAT format)
    {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int i = 0; i < 4; ++i)
        {
            // The unused byte of X8R8G8B8 holds a value that must not be read as alpha.
            const uint32_t texel = format == D3DFMT_X8R8G8B8 ? texels[i] & 0x00FFFFFF : texels[i];
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4, &texel, 4);
        }
        t->UnlockRect(0);
        textures.push_back(t);
        return t;
    };
    IDirect3DTexture9* opaque = texture(D3DFMT_X8R8G8B8);
    IDirect3DTexture9* full = texture(D3DFMT_A8R8G8B8);
    struct Case
    {
        const char* name;
        uint32_t alphaOp, alphaArg1, alphaArg2;
        uint32_t diffuse, factor;
        uint32_t alphaFunc, alphaRef; // 0: no alpha test
        uint32_t blendOp, srcBlend, dstBlend;
        bool seesBackdrop;
    } cases[] = {
        {"texture alpha, tested and blended", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x80FFFFFF,
         0xFFFFFFFF, D3DCMP_GREATEREQUAL, 16, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
        {"both source alpha", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x80FFFFFF, 0xFFFFFFFF, 0,
         0, D3DBLENDOP_ADD, D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, false},
        {"one and zero", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x80FFFFFF, 0xFFFFFFFF,
         D3DCMP_GREATER, 254, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO, false},
        {"opaque factor times texture", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, 0x80FFFFFF,
         0xFF808080, D3DCMP_EQUAL, 255, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
        {"half factor stays blended", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, 0xFFFFFFFF,
         0x80808080, D3DCMP_GREATEREQUAL, 16, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
        {"diffuse alpha stays blended", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x80FFFFFF,
         0xFFFFFFFF, D3DCMP_GREATEREQUAL, 16, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
        {"disabled alpha keeps the diffuse", D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x40FFFFFF,
         0xFFFFFFFF, 0, 0, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
        {"complement is zero", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE,
         0xFFFFFFFF, 0xFFFFFFFF, D3DCMP_GREATEREQUAL, 0, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, true},
        {"a test one never passes", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x10FFFFFF, 0xFFFFFFFF,
         D3DCMP_LESS, 255, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
        {"reverse subtraction still blends", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFFFFF,
         0xFFFFFFFF, 0, 0, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
        {"destination colour still blends", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFFFFF,
         0xFFFFFFFF, 0, 0, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_DESTCOLOR, true},
    };
    auto draw = [&](const Case& c, IDirect3DTexture9* t)
    {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80204060, 1.0f, 0);
        Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
              D3DTA_DIFFUSE);
        device->SetTexture(0, nullptr);
        Quad(0, 0, 16, 48, 0x20806040); // a backdrop of another colour and alpha
        device->SetTexture(0, t);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
        Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, c.alphaOp, c.alphaArg1, c.alphaArg2);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaFunc != 0);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.alphaFunc ? c.alphaFunc : D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_ALPHAREF, c.alphaRef);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_BLENDOP, c.blendOp);
        device->SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
        device->SetRenderState(D3DRS_DESTBLEND, c.dstBlend);
        EXPECT_EQ(Quad(4, 4, 28, 28, (c.diffuse & 0xFF000000) | 0xC0E0F0), D3D_OK) << c.name;
        return Pixels();
    };
    for (const Case& c : cases)
    {
        const std::vector<uint32_t> want = draw(c, full);
        const std::vector<uint32_t> got = draw(c, opaque);
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i] != want[i];
        EXPECT_EQ(differing, 0u) << c.name;
        // (10, 10) is over the backdrop, (20, 10) over the cleared colour.
        EXPECT_EQ(got[10 * W + 10] != got[10 * W + 20], c.seesBackdrop) << c.name;
        if (c.blendOp == D3DBLENDOP_REVSUBTRACT)
        {
            EXPECT_EQ(got[10 * W + 10] & 0xFFFFFF, 0u) << c.name;
        }
    }

    // The opaque draw's program is the one without the test.
    const Case& tested = cases[0];
    Case untested = tested;
    untested.alphaFunc = 0;
    draw(untested, opaque);
    D3D9ResetPipelineCounters(device);
    draw(tested, opaque);
    EXPECT_EQ(D3D9GetPipelineCounters(device).programsBuilt, 0u);
}

// An opaque triangle list that writes depth goes out nearest triangle first,
// so that the hidden ones fail the depth test before they are shaded, where
// no state makes the picture hang on the order: it is the picture of its
// triangles drawn in their own order a quad at a time (too few to reorder).
// The stencil the draw leaves shows on the right, where two last quads are
// drawn where it is 1 (above) and 2 (below).
TEST_F(D3D9PipelineSceneTest, OpaqueTriangleListsGoNearestFirstWithTheSamePicture)
{
    // Ten overlapping quads from far to near, each of its own colour and alpha.
    constexpr uint32_t QUADS = 10;
    std::vector<MeshVertex> v;
    for (uint32_t i = 0; i < QUADS; ++i)
    {
        const float z = 60.0f - 5.0f * float(i), x1 = 2.0f + 5.0f * float(i), y1 = 2.0f + 2.0f * float(i);
        const uint32_t colour = (i % 2 ? 0x80000000u : 0xFF000000u) | (0x1F3F7Fu * (i + 1) & 0xFFFFFF);
        // A screen pixel at depth z, as the 90-degree projection puts it.
        auto at = [&](float x, float y, float u, float t) {
            return MeshVertex{
                (x / (W / 2.0f) - 1.0f) * z, (1.0f - y / (H / 2.0f)) * z, z, 0, 0, -1, colour, u, t};
        };
        const MeshVertex a = at(x1, y1, 0, 0), b = at(x1 + 24, y1, 1, 0), c = at(x1, y1 + 20, 0, 1),
                         d = at(x1 + 24, y1 + 20, 1, 1);
        for (const MeshVertex& corner : {a, b, c, c, b, d})
            v.push_back(corner);
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(uint32_t(v.size() * sizeof(MeshVertex)), 0, MESH_FVF,
                                         D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    void* bytes = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, v.data(), v.size() * sizeof(MeshVertex));
    buffer->Unlock();

    struct Case
    {
        const char* name;
        uint32_t zFunc, zWrite;
        uint32_t alphaFrom; // the stages' alpha: the factor (opaque) or the diffuse
        uint32_t stencilFunc, stencilPass;
        bool fromBuffer, nearestFirst;
    } cases[] = {
        {"from memory", D3DCMP_LESSEQUAL, 1, D3DTA_TFACTOR, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, false, true},
        {"from a buffer", D3DCMP_LESS, 1, D3DTA_TFACTOR, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, true, true},
        {"stencil zeroed where depth passes", D3DCMP_LESSEQUAL, 1, D3DTA_TFACTOR, D3DCMP_ALWAYS,
         D3DSTENCILOP_ZERO, true, true},
        {"stencil counted", D3DCMP_LESSEQUAL, 1, D3DTA_TFACTOR, D3DCMP_ALWAYS, D3DSTENCILOP_INCRSAT, true,
         false},
        {"stencil tested while written", D3DCMP_LESSEQUAL, 1, D3DTA_TFACTOR, D3DCMP_EQUAL, D3DSTENCILOP_ZERO,
         true, false},
        {"blended by the diffuse alpha", D3DCMP_LESSEQUAL, 1, D3DTA_DIFFUSE, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP,
         true, false},
        {"no depth written", D3DCMP_LESSEQUAL, 0, D3DTA_TFACTOR, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, true,
         false},
        {"farthest wins", D3DCMP_GREATER, 1, D3DTA_TFACTOR, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, true, false},
    };
    auto draw = [&](const Case& c, uint32_t quadsPerDraw)
    {
        device->SetRenderState(D3DRS_ZENABLE, 1);
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        device->SetRenderState(D3DRS_STENCILENABLE, 0);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000,
                      c.zFunc == D3DCMP_GREATER ? 0.0f : 1.0f, 1);
        Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, c.alphaFrom,
              c.alphaFrom);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
        device->SetRenderState(D3DRS_STENCILENABLE, 1);
        device->SetRenderState(D3DRS_STENCILFUNC, c.stencilFunc);
        device->SetRenderState(D3DRS_STENCILREF, 1);
        device->SetRenderState(D3DRS_STENCILPASS, c.stencilPass);
        device->SetFVF(MESH_FVF);
        device->SetStreamSource(0, buffer, 0, sizeof(MeshVertex));
        for (uint32_t first = 0; first < QUADS; first += quadsPerDraw)
        {
            const uint32_t triangles = 2 * quadsPerDraw;
            EXPECT_EQ(c.fromBuffer ? device->DrawPrimitive(D3DPT_TRIANGLELIST, first * 6, triangles)
                                   : device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, &v[first * 6],
                                                             sizeof(MeshVertex)),
                      D3D_OK)
                << c.name;
        }
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
              D3DTA_DIFFUSE);
        Quad(44, 0, float(W), float(H / 2), 0xFFFFFFFF);
        device->SetRenderState(D3DRS_STENCILREF, 2);
        Quad(44, float(H / 2), float(W), float(H), 0xFF808080);
        device->SetRenderState(D3DRS_STENCILENABLE, 0);
        return Pixels();
    };
    for (const Case& c : cases)
    {
        const std::vector<uint32_t> want = draw(c, 1);
        D3D9ResetPipelineCounters(device);
        const std::vector<uint32_t> got = draw(c, QUADS);
        EXPECT_EQ(D3D9GetPipelineCounters(device).sortedDraws, c.nearestFirst ? 1u : 0u) << c.name;
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i] != want[i];
        EXPECT_EQ(differing, 0u) << c.name;
    }
    buffer->Release();
}

} // namespace

namespace
{
// Draws whole and under a redraw clip of two boxes, into the back buffer and
// (whole) the check target; and the box a run of draws can touch.
TEST_F(D3D9PipelineTest, TheRedrawClipKeepsClearsAndDrawsInsideItsBoxes)
{
    IDirect3DTexture9* white = Texture({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    device->SetTexture(0, white);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    device->SetRedrawCheck(true);

    const D3DRECT boxes[2] = {{4, 4, 12, 10}, {30, 20, 40, 30}};
    auto inside = [&](uint32_t x, uint32_t y)
    {
        for (const D3DRECT& b : boxes)
            if (int32_t(x) >= b.x1 && int32_t(x) < b.x2 && int32_t(y) >= b.y1 && int32_t(y) < b.y2)
                return true;
        return false;
    };
    uint32_t serial = device->GetTargetSerial();
    device->SetRedrawClip(boxes, 2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_NE(device->GetTargetSerial(), serial);
    serial = device->GetTargetSerial();
    // A quad over both boxes, and one over neither.
    device->BeginDrawBox();
    ASSERT_EQ(Quad(8, 6, 36, 26, 0xFFFF0000), D3D_OK);
    ASSERT_EQ(Quad(50, 2, 60, 8, 0xFFFF0000), D3D_OK);
    const D3DRECT box = device->EndDrawBox();
    EXPECT_NE(device->GetTargetSerial(), serial);
    device->SetRedrawClip(nullptr, 0);
    // The box holds both quads, give or take the rounding margin.
    EXPECT_LE(box.x1, 8);
    EXPECT_GE(box.x1, 5);
    EXPECT_LE(box.y1, 2);
    EXPECT_GE(box.y1, 0);
    EXPECT_GE(box.x2, 60);
    EXPECT_LE(box.x2, 63);
    EXPECT_GE(box.y2, 26);
    EXPECT_LE(box.y2, 29);

    const std::vector<uint32_t> px = Pixels();
    std::vector<uint32_t> whole(W * H);
    ASSERT_EQ(device->ReadRedrawCheck(whole.data(), W, H), D3D_OK);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
        {
            const bool quad =
                (x >= 8 && x < 36 && y >= 6 && y < 26) || (x >= 50 && x < 60 && y >= 2 && y < 8);
            const uint32_t drawn = quad ? 0xFFFF0000u : 0xFF00FF00u;
            ASSERT_EQ(px[y * W + x], inside(x, y) ? drawn : 0xFF0000FFu) << x << "," << y;
            ASSERT_EQ(whole[y * W + x], drawn) << x << "," << y;
        }

    // A reset gives a new back buffer and takes the clip away.
    serial = device->GetTargetSerial();
    device->SetRedrawClip(boxes, 2);
    D3DPRESENT_PARAMETERS params = WindowedPresentParameters(W, H);
    device->SetTexture(0, nullptr);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_NE(device->GetTargetSerial(), serial);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(Pixels()[0], 0xFF00FF00u);
    device->SetRedrawCheck(false);
}
} // namespace

namespace
{
// The box the device keeps of the pixels whose stencil may be other than 0:
// grown by draws that write the stencil and by clears to other values, left
// by draws that cannot write it, emptied by a clear to 0 that covers it.
TEST_F(D3D9PipelineTest, TheStencilBoxHoldsWhatMayHaveWrittenTheStencil)
{
    auto same = [](const D3DRECT& a, const D3DRECT& b)
    { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; };
    auto empty = [](const D3DRECT& a) { return a.x2 <= a.x1 || a.y2 <= a.y1; };
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    EXPECT_TRUE(empty(device->GetStencilBox()));

    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    ASSERT_EQ(Quad(8, 6, 20, 16, 0xFFFF0000), D3D_OK);
    const D3DRECT written = device->GetStencilBox();
    EXPECT_LE(written.x1, 8);
    EXPECT_LE(written.y1, 6);
    EXPECT_GE(written.x2, 20);
    EXPECT_GE(written.y2, 16);
    EXPECT_LE(written.x2 - written.x1, 20); // the quad and the rounding margin

    // Draws that keep the stencil, lower it, replace it by 0, or test none,
    // leave the box.
    for (uint32_t op : {D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_REPLACE})
    {
        device->SetRenderState(D3DRS_STENCILPASS, op);
        device->SetRenderState(D3DRS_STENCILREF, 0);
        ASSERT_EQ(Quad(40, 20, 50, 30, 0xFF00FF00), D3D_OK);
    }
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 2);
    ASSERT_EQ(Quad(40, 20, 50, 30, 0xFF00FF00), D3D_OK);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
    ASSERT_EQ(Quad(40, 20, 50, 30, 0xFF00FF00), D3D_OK);
    EXPECT_TRUE(same(device->GetStencilBox(), written));

    // A clear to 0 that misses part of the box leaves it; a clear to 1 grows it.
    const D3DRECT part{0, 0, 12, 48};
    device->Clear(1, &part, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    EXPECT_TRUE(same(device->GetStencilBox(), written));
    const D3DRECT corner{50, 40, 60, 44};
    device->Clear(1, &corner, D3DCLEAR_STENCIL, 0, 1.0f, 1);
    const D3DRECT grown = device->GetStencilBox();
    EXPECT_TRUE(grown.x1 == written.x1 && grown.y1 == written.y1 && grown.x2 == 60 && grown.y2 == 44);
    device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    EXPECT_TRUE(empty(device->GetStencilBox()));
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
}
} // namespace

namespace
{
// A triangle that reaches behind the eye is bounded by its part in front of
// it, out to the screen's edge on the side the cut runs off to; one wholly
// behind the eye writes nothing.
TEST_F(D3D9PipelineTest, TheStencilBoxOfTrianglesCutAtTheEye)
{
    const D3DMATRIX identity = IdentityMatrix();
    D3DMATRIX projection = {};
    projection.m[0][0] = projection.m[1][1] = projection.m[2][2] = projection.m[2][3] = 1.0f;
    projection.m[3][2] = -0.1f; // w is the depth
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetFVF(D3DFVF_XYZ);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);

    const float behind[9] = {0.2f, 0.0f, -1.0f, 0.8f, 0.0f, -1.0f, 0.5f, 0.5f, -2.0f};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, behind, 12), D3D_OK);
    const D3DRECT none = device->GetStencilBox();
    EXPECT_TRUE(none.x2 <= none.x1 || none.y2 <= none.y1);

    // Two corners in front on the right half (x/w from 0.2 to 0.8), the third
    // behind the eye above them: the cuts run off up and to the right.
    const float cut[9] = {0.2f, 0.0f, 1.0f, 0.8f, 0.0f, 1.0f, 0.5f, 0.5f, -1.0f};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cut, 12), D3D_OK);
    const D3DRECT box = device->GetStencilBox();
    EXPECT_LE(box.x1, 38); // (0.2 + 1) / 2 of 64
    EXPECT_GE(box.x1, 32);
    EXPECT_EQ(box.x2, int32_t(W));
    EXPECT_EQ(box.y1, 0);
    EXPECT_GE(box.y2, 24);
    EXPECT_LE(box.y2, 30);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
}
} // namespace

// Vertices drawn from memory go through a ring the size of a few draws: once
// full it starts again at its front in the same store, and every draw still
// shows its own vertices, those written over later included.
TEST_F(D3D9PipelineTest, TheVertexRingStartsAgainAtItsFrontAndEachDrawKeepsItsVertices)
{
    constexpr uint32_t kQuads = 16, kPadding = 2400; // ~200 KB a draw, the ring wraps three times
    std::vector<ScreenVertex> v;
    auto draw = [&](uint32_t i) {
        const float x1 = float(i * 4), x2 = x1 + 4;
        const uint32_t colour = 0xFF000000u | (i * 16u) << 16 | (255u - i * 16u);
        v.assign(size_t(kPadding + 2) * 3, ScreenVertex{x1, 0, 0.5f, 1, colour, 0, 0}); // degenerate ones
        const ScreenVertex a{x1 - 0.5f, -0.5f, 0.5f, 1, colour, 0, 0}, b{x2 - 0.5f, -0.5f, 0.5f, 1, colour, 0, 0},
            c{x1 - 0.5f, H - 0.5f, 0.5f, 1, colour, 0, 0}, d{x2 - 0.5f, H - 0.5f, 0.5f, 1, colour, 0, 0};
        const size_t last = v.size() - 6;
        v[last] = a, v[last + 1] = b, v[last + 2] = c, v[last + 3] = b, v[last + 4] = d, v[last + 5] = c;
        device->SetFVF(SCREEN_FVF);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kPadding + 2, v.data(), sizeof(ScreenVertex));
    };
    ASSERT_EQ(draw(0), D3D_OK);
    D3D9ResetPipelineCounters(device);
    for (uint32_t i = 1; i < kQuads; ++i)
        ASSERT_EQ(draw(i), D3D_OK);
    EXPECT_EQ(D3D9GetPipelineCounters(device).storeRenewals, 0u);
    const std::vector<uint32_t> pixels = Pixels();
    for (uint32_t i = 0; i < kQuads; ++i)
        for (uint32_t y : {1u, H / 2, H - 2})
            EXPECT_EQ(pixels[y * W + i * 4 + 1], 0xFF000000u | (i * 16u) << 16 | (255u - i * 16u))
                << "quad " << i << " at row " << y;
}
