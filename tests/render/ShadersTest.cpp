#include "render/Shaders.h"
#include "render/Lights.h"
#include "render/RenderDevice.h"

#include "Tessaro3/Core/Files.h"
#include "Tessaro3/Core/Random.h"
#include "platform/d3d9/D3D9Pipeline.h"
#include "platform/d3d9/D3D9Profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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
        pathList = std::string(Q2_BINARY_DIR) + "/tests/ShadersTestPathList.ini";
        FILE* f = std::fopen(pathList.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "\"%s/gamedata/shaders\"\nEND\n", Q2_BINARY_DIR);
        std::fclose(f);
        SetWorkDirectory();
        ASSERT_EQ(LoadPathList(pathList.c_str()), 1);
    }
    void TearDown() override
    {
        FreePathList();
        std::remove(pathList.c_str());
    }
    CRenderDevice device;
    std::string pathList;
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

// Lights point (brightest), spot and directional: "vsDot3_pds.vso", the
// spot in slot 2 and the directional in slot 1.
TEST_F(ShadersTest, Dot3PicksTheShaderAndFillsTheRegisters)
{
    CVertexShaderManager vertexShaders(&device, 128);
    CPixelShaderManager pixelShaders(&device, 16);
    ASSERT_EQ(vertexShaders.LoadAll(), 1);
    ASSERT_EQ(pixelShaders.LoadAll(), 1);
    device.SetShaderManagers(&vertexShaders, &pixelShaders);
    ASSERT_EQ(CoreInitTrigLookupTable(7920), 1);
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
    const float* c = device.GetD3DDevice()->GetPipeline()->GetVertexShaderConstants();
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 0.25f);
    EXPECT_FLOAT_EQ(c[4 * 10 + 0], 1.0f);  // the point light's position (world is identity)
    EXPECT_FLOAT_EQ(c[4 * 12 + 1], 0.5f);  // its attenuation
    EXPECT_FLOAT_EQ(c[4 * 17 + 2], -2.0f); // the directional light in slot 1: negated, not normalised
    EXPECT_FLOAT_EQ(c[4 * 20 + 0], 0.2f);  // and its colour
    EXPECT_FLOAT_EQ(c[4 * 23 + 2], -1.0f); // the spot in slot 2: normalised, negated direction
    EXPECT_FLOAT_EQ(c[4 * 26 + 0], 0.4f);
    const float* p = device.GetD3DDevice()->GetPipeline()->GetPixelShaderConstants();
    EXPECT_FLOAT_EQ(p[0], 0.8f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    EXPECT_NEAR(p[7], std::sin(0.5f * 3.14159265f / 2.0f), 1e-3); // runner-up 0.4 of 0.8
    CLightSelection::Set(nullptr, nullptr);
    device.SetRenderMode(1);
    device.SetLights(nullptr);
    device.UnbindAll();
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
    delete[] basis;
}

} // namespace
