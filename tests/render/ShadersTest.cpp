#include "render/Shaders.h"
#include "render/RenderDevice.h"
#include "render/RenderSettings.h"
#include "render/lights/Lights.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "platform/d3d9/D3D9Debug.h"
#include "platform/d3d9/D3D9Profile.h"
#include "support/devices/DeviceFixtures.h"
#include "support/devices/ShaderSearchPath.h"
#include "support/files/CheckoutPaths.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

TEST(Dot3ShaderNames, FamilyOrderAndCount)
{
    const char* const expected[] = {"p",   "s",   "d",   "pp",  "sp",  "dp",  "ps",  "ss",
                                    "ds",  "pd",  "sd",  "dd",  "ppp", "spp", "dpp", "psp",
                                    "ssp", "dsp", "pdp", "sdp", "ddp", "pss"};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(std::string(GetDot3ShaderName((int32_t)i)), std::string("vsDot3_") + expected[i] + ".vso")
            << i;
    // Four lights after the 3 + 9 + 18 names of one to three.
    EXPECT_STREQ(GetDot3ShaderName(30), "vsDot3_pppp.vso");
    EXPECT_STREQ(GetDot3ShaderName(104), "vsDot3_ddddd.vso");
    EXPECT_EQ(GetDot3ShaderName(105), nullptr);
    EXPECT_EQ(FindDot3Shader("pds"), 24); // the others "ds" come after pp, sp, dp and ss
    EXPECT_EQ(FindDot3Shader("psd"), -1); // the others are always sorted d, s, p
}

// The shader files the data build makes, found through a search path entry.
class ShadersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        ASSERT_EQ(device.Create(nullptr, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(shaderFolder.emplace().Loaded(), 1);
    }
    void TearDown() override { shaderFolder.reset(); }
    // Loads both lists and hands them to the device, with the trig table the
    // Dot3 lights read.
    void InstallShaders(CVertexShaderManager& vertexShaders, CPixelShaderManager& pixelShaders)
    {
        ASSERT_EQ(vertexShaders.LoadAll(), 1);
        ASSERT_EQ(pixelShaders.LoadAll(), 1);
        device.SetShaderManagers(&vertexShaders, &pixelShaders);
        ASSERT_EQ(CoreInitTrigLookupTable(7920), 1);
    }
    CRenderDevice device;
    std::optional<ShaderSearchPath> shaderFolder;
};

TEST_F(ShadersTest, ManagersLoadTheBuiltInLists)
{
    CVertexShaderManager vertexShaders(&device, 128);
    CPixelShaderManager pixelShaders(&device, 16);
    ASSERT_EQ(vertexShaders.LoadAll(), 1);
    ASSERT_EQ(pixelShaders.LoadAll(), 1);
    EXPECT_EQ(vertexShaders.GetCount(), 106);
    EXPECT_EQ(g_Dot3FirstShader, 1);
    EXPECT_EQ(vertexShaders.GetShader(vertexShaders.GetCount()), vertexShaders.GetShader(0));
    for (int32_t i = 0; i < vertexShaders.GetCount(); ++i)
    {
        ASSERT_NE(vertexShaders.GetShader(i)->m_pShader, nullptr) << i;
        ASSERT_NE(vertexShaders.GetShader(i)->m_pDeclaration, nullptr) << i;
    }
    EXPECT_NE(pixelShaders.GetShader(1)->m_pShader, nullptr);
    EXPECT_EQ(pixelShaders.AddShader("missing.pso"), -1);
    EXPECT_EQ(pixelShaders.GetCount(), 2);
    EXPECT_EQ(vertexShaders.AddShader("missing.vso", g_Dot3Declaration), -1);
    device.UnbindAll();
}

// A start-up whose dot3 family is not all there must not read as complete:
// the vertex manager answers 0, keeping the shaders it did load.
TEST_F(ShadersTest, VertexLoadAllFailsWhenADot3ShaderIsMissing)
{
    namespace fs = std::filesystem;
    const fs::path from = fs::path(BinaryDir()) / "gamedata" / "shaders";
    const fs::path partial = fs::path(BinaryDir()) / "tests" / "ShadersTestPartial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    fs::copy_file(from / g_SkyShaderName, partial / g_SkyShaderName);
    for (int32_t i = 0; i < 3; ++i)
        fs::copy_file(from / GetDot3ShaderName(i), partial / GetDot3ShaderName(i));
    shaderFolder.reset();
    const ShaderSearchPath partialFolder(partial.string());
    ASSERT_EQ(partialFolder.Loaded(), 1);

    CVertexShaderManager vertexShaders(&device, 128);
    EXPECT_EQ(vertexShaders.LoadAll(), 0);
    EXPECT_EQ(vertexShaders.GetCount(), 4);
    device.UnbindAll();
    fs::remove_all(partial);
}

// Lights point (brightest), spot and directional: "vsDot3_pds.vso", the
// spot in slot 2 and the directional in slot 1.
TEST_F(ShadersTest, Dot3PicksTheShaderAndFillsTheRegisters)
{
    CVertexShaderManager vertexShaders(&device, 128);
    CPixelShaderManager pixelShaders(&device, 16);
    ASSERT_NO_FATAL_FAILURE(InstallShaders(vertexShaders, pixelShaders));
    CLights lights(8);
    auto set = [&](int index, D3DLIGHTTYPE type, float level)
    {
        LightRecord* r = lights.GetLight(index);
        r->hardware.Type = type;
        r->hardware.Diffuse = {level, level, level, 1};
        r->hardware.Ambient = {0.1f, 0.2f, 0.3f, 1};
        r->hardware.Position = {1, 2, 3};
        r->hardware.Direction = {0, 0, 2};
        r->hardware.Attenuation0 = 1;
        r->hardware.Attenuation1 = 0.5f;
    };
    set(0, D3DLIGHT_SPOT, 0.4f);
    set(1, D3DLIGHT_DIRECTIONAL, 0.2f);
    set(2, D3DLIGHT_POINT, 0.8f);
    device.SetLights(&lights);
    const uint8_t indices[5] = {0xff, 0xff, 0, 1, 2}; // read from slot 4 down
    const float weights[5] = {1, 1, 1, 1, 1};
    CLightSelection::Set(indices, weights);
    device.SetRenderMode(30);
    struct Vertex
    {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    } v[3] = {};
    device.DrawTriStripUP(1, v, sizeof(Vertex));
    ASSERT_NE(device.GetBoundVertexShader(), nullptr);
    EXPECT_EQ(device.GetBoundVertexShader(),
              vertexShaders.GetShader(g_Dot3FirstShader + FindDot3Shader("pds")));
    EXPECT_EQ(device.GetBoundPixelShader(), pixelShaders.GetShader(0));
    const float* c = D3D9GetVertexShaderConstants(device.GetD3DDevice());
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 0.25f);
    EXPECT_FLOAT_EQ(c[4 * 10 + 0], 1.0f);  // the point light's position (world is identity)
    EXPECT_FLOAT_EQ(c[4 * 12 + 1], 0.5f);  // its attenuation
    EXPECT_FLOAT_EQ(c[4 * 17 + 2], -2.0f); // the directional light in slot 1: negated, not normalised
    EXPECT_FLOAT_EQ(c[4 * 20 + 0], 0.2f);  // and its colour
    EXPECT_FLOAT_EQ(c[4 * 23 + 2], -1.0f); // the spot in slot 2: normalised, negated direction
    EXPECT_FLOAT_EQ(c[4 * 26 + 0], 0.4f);
    const float* p = D3D9GetPixelShaderConstants(device.GetD3DDevice());
    EXPECT_FLOAT_EQ(p[0], 0.8f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    EXPECT_NEAR(p[7], std::sin(0.5f * 3.14159265f / 2.0f), 1e-3); // runner-up 0.4 of 0.8

    // Equal lights: the one in the lower slot (scanned later) is the brightest.
    // An empty list (slot 4 ends it) binds no shader.
    set(3, D3DLIGHT_POINT, 0.5f);
    set(4, D3DLIGHT_DIRECTIONAL, 0.5f);
    struct Case
    {
        uint8_t list[5];
        const char* code;
    } cases[] = {{{0xff, 0xff, 0xff, 4, 3}, "dp"},
                 {{0xff, 0xff, 0xff, 3, 4}, "pd"},
                 {{0xff, 0xff, 0xff, 0xff, 3}, "p"},
                 {{3, 4, 0, 1, 0xff}, nullptr}};
    for (const Case& c : cases)
    {
        CLightSelection::Set(c.list, weights);
        device.DrawTriStripUP(1, v, sizeof(Vertex));
        EXPECT_EQ(device.GetBoundVertexShader(),
                  c.code ? vertexShaders.GetShader(g_Dot3FirstShader + FindDot3Shader(c.code)) : nullptr)
            << (c.code ? c.code : "none");
    }
    CLightSelection::Set(nullptr, nullptr);
    device.SetRenderMode(1);
    device.SetLights(nullptr);
    device.UnbindAll();
}

// One directional light on a wall facing the camera, through a flat normal
// map on a white texture: every pixel is the light's colour times N.L. The
// wall is turned by its world matrix, so the light must be carried into the
// wall's own space to get there.
TEST_F(ShadersTest, Dot3WithAFlatNormalMapIsNDotL)
{
    CVertexShaderManager vertexShaders(&device, 128);
    CPixelShaderManager pixelShaders(&device, 16);
    ASSERT_NO_FATAL_FAILURE(InstallShaders(vertexShaders, pixelShaders));
    IDirect3DDevice9* d3d = device.GetD3DDevice();

    // In its own space the wall is the plane x = 0 facing +x; turned a
    // quarter about y and moved 10 ahead it faces the camera.
    struct Vertex
    {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    } wall[4] = {{0, 11, -11, 1, 0, 0, 0xFFFFFFFF, 0, 0},
                 {0, 11, 11, 1, 0, 0, 0xFFFFFFFF, 1, 0},
                 {0, -11, -11, 1, 0, 0, 0xFFFFFFFF, 0, 1},
                 {0, -11, 11, 1, 0, 0, 0xFFFFFFFF, 1, 1}};
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    uint8_t* basis =
        device.CreateBasisVectors(reinterpret_cast<const uint8_t*>(wall), 4, triangles, 6, 0, nullptr);
    ASSERT_NE(basis, nullptr);
    IDirect3DVertexBuffer9* vertices = device.CreateVertexBuffer(4, 0, 36);
    IDirect3DVertexBuffer9* tangents = device.CreateVertexBuffer(4, 0, 36);
    IDirect3DIndexBuffer9* indices = device.CreateIndexBuffer(6);
    ASSERT_TRUE(vertices && tangents && indices);
    std::memcpy(device.LockBuffer(vertices), wall, sizeof(wall));
    device.UnlockBuffer(vertices);
    std::memcpy(device.LockBuffer(tangents), basis, 4 * 36);
    device.UnlockBuffer(tangents);
    std::memcpy(device.LockBuffer(indices), triangles, sizeof(triangles));
    device.UnlockBuffer(indices);
    TrackedDeleteArray("ShadersTest", basis);

    _MATRIX world, identity;
    std::memset(&world, 0, sizeof(world));
    world.m[0][2] = -1.0f; // x -> -z
    world.m[1][1] = 1.0f;
    world.m[2][0] = 1.0f; // z -> x
    world.m[3][2] = 10.0f;
    world.m[3][3] = 1.0f;
    identity.Identity();
    const _MATRIX projection = NearFarProjection();
    device.SetWorldMatrix(&world);
    device.SetViewMatrix(&identity);
    device.SetProjectionMatrix(&projection);
    device.SetCullMode(D3DCULL_NONE);

    IDirect3DTexture9 *white = nullptr, *flat = nullptr;
    for (auto [texture, texel] : {std::pair{&white, 0xFFFFFFFFu}, std::pair{&flat, 0xFF8080FFu}})
    {
        ASSERT_EQ(d3d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        (*texture)->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 4; ++i)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4, &texel,
                        4);
        (*texture)->UnlockRect(0);
    }
    device.SetTexture(0, white);
    device.SetTexture(1, flat);

    CLights lights(1);
    LightRecord* sun = lights.GetLight(0);
    sun->hardware.Type = D3DLIGHT_DIRECTIONAL;
    sun->hardware.Diffuse = {0.8f, 0.4f, 0.2f, 1};
    device.SetLights(&lights);
    const uint8_t list[5] = {0xff, 0xff, 0xff, 0xff, 0};
    const float weights[5] = {1, 1, 1, 1, 1};
    CLightSelection::Set(list, weights);

    // The light's travel at an angle from the wall's inward normal (+z).
    struct Case
    {
        float degrees;
        uint32_t rgb; // 0.8, 0.4, 0.2 of N.L
    } cases[] = {{0, 0xCC6633}, {60, 0x66331A}, {180, 0x000000}};
    for (const Case& c : cases)
    {
        const float a = c.degrees * 3.14159265f / 180.0f;
        sun->hardware.Direction = {std::sin(a), 0.0f, std::cos(a)};
        device.Clear(1);
        device.SetRenderMode(30);
        device.SetDrawInputA(vertices, 36);
        device.SetDrawIndices(indices);
        device.SetDrawInputB(tangents, 36);
        device.DrawIndexedTriList(2, 4, 0);
        ASSERT_EQ(device.GetBoundVertexShader(),
                  vertexShaders.GetShader(g_Dot3FirstShader + FindDot3Shader("d")));
        std::vector<uint32_t> px((size_t)device.GetWidth() * device.GetHeight());
        ASSERT_EQ(d3d->ReadRenderTarget(px.data(), device.GetWidth(), device.GetHeight()), D3D_OK);
        for (uint32_t at : {300u * device.GetWidth() + 400u, 100u * device.GetWidth() + 100u})
            EXPECT_TRUE(ColourNear(px[at] & 0xFFFFFF, c.rgb, 3)) << c.degrees;
    }

    CLightSelection::Set(nullptr, nullptr);
    device.SetRenderMode(1);
    device.SetLights(nullptr);
    device.UnbindAll();
    white->Release();
    flat->Release();
    device.ReleaseBuffer(vertices);
    device.ReleaseBuffer(tangents);
    device.ReleaseBuffer(indices);
}

TEST(RenderSettings, DefaultsAndRead)
{
    CRenderSettings settings;
    EXPECT_EQ(settings.m_Int1, 0);
    EXPECT_EQ(settings.m_Byte1, 2);
    EXPECT_EQ(settings.m_Byte2, 128);
    EXPECT_EQ(settings.m_Byte3, 64);
    EXPECT_EQ(settings.m_Byte4, 255);
    EXPECT_EQ(settings.m_Int2, 0);
    EXPECT_EQ(settings.m_Byte5, 128);
    EXPECT_EQ(settings.m_Byte6, 255);
    EXPECT_EQ(settings.m_Float1, 1.0f);
    EXPECT_EQ(settings.m_Int3, 0);
    EXPECT_EQ(settings.m_Float2, 1.0f);

    // The keywords are skipped whatever they say; bytes keep their low 8 bits.
    char text[] = "RENDER\n"
                  "a -7\n b 1\n c 300\n d -1\n e 255\n"
                  "f 123456\n g 0\n h 511\n"
                  "i 0.25\n j 42\n k 2.5\n"
                  "NEXT";
    char* cursor = text;
    EXPECT_EQ(settings.Read(&cursor), 1);
    EXPECT_EQ(settings.m_Int1, -7);
    EXPECT_EQ(settings.m_Byte1, 1);
    EXPECT_EQ(settings.m_Byte2, 44);
    EXPECT_EQ(settings.m_Byte3, 255);
    EXPECT_EQ(settings.m_Byte4, 255);
    EXPECT_EQ(settings.m_Int2, 123456);
    EXPECT_EQ(settings.m_Byte5, 0);
    EXPECT_EQ(settings.m_Byte6, 255);
    EXPECT_FLOAT_EQ(settings.m_Float1, 0.25f);
    EXPECT_EQ(settings.m_Int3, 42);
    EXPECT_FLOAT_EQ(settings.m_Float2, 2.5f);
    // The cursor stops after the last value.
    char word[TEXTSCAN_WORD_SIZE];
    sscanf1(&cursor, "%s", word);
    EXPECT_STREQ(word, "NEXT");
}

TEST(BasisVectors, DegenerateStripTrianglesAddNothing)
{
    // Quad corners with u along x and v along y: tangent +x, binormal +y.
    struct Vertex
    {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    } v[4] = {{0, 0, 0, 0, 0, 2, 0, 0, 0},
              {1, 0, 0, 0, 0, 2, 0, 1, 0},
              {0, 1, 0, 0, 0, 2, 0, 0, 1},
              {5, 5, 0, 0, 0, 0, 0, 0, 0}};
    static_assert(sizeof(Vertex) == 36);
    const uint16_t strip[5] = {0, 1, 2, 2, 3};
    CRenderDevice device;
    uint8_t* basis = device.CreateBasisVectors(reinterpret_cast<const uint8_t*>(v), 4, strip, 5, 1, nullptr);
    ASSERT_NE(basis, nullptr);
    float r[4][9];
    std::memcpy(r, basis, sizeof(r));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(r[i][0], 1.0f) << i;
        EXPECT_FLOAT_EQ(r[i][4], 1.0f) << i;
        EXPECT_FLOAT_EQ(r[i][8], 1.0f) << i; // normal normalised
    }
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(r[3][k], 0.0f) << k; // only in degenerate triangles; zero normal kept
    TrackedDeleteArray("ShadersTest", basis);
}

} // namespace
