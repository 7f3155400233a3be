#include "render/lights/ShadowVolume.h"

#include "platform/d3d9/D3D9States.h"
#include "render/OrderTable.h"
#include "render/lights/Lights.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A closed cube of 12 triangles, clockwise seen from outside (Direct3D's
// front faces), each face with its own four corners as a mesh would store them.
struct Cube
{
    std::vector<FVEC3> positions;
    std::vector<uint16_t> indices;
};

Cube MakeCube(const FVEC3& centre, float h)
{
    Cube cube;
    // Each face: four corners seen from outside in clockwise order.
    const FVEC3 faces[6][4] = {
        {{-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}}, // -z
        {{h, h, h}, {-h, h, h}, {-h, -h, h}, {h, -h, h}},     // +z
        {{-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-h, -h, h}}, // -x
        {{h, h, -h}, {h, h, h}, {h, -h, h}, {h, -h, -h}},     // +x
        {{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}},     // +y
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, // -y
    };
    for (const auto& face : faces)
    {
        const uint16_t base = uint16_t(cube.positions.size());
        for (const FVEC3& corner : face)
            cube.positions.push_back(centre + corner);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            cube.indices.push_back(uint16_t(base + i));
    }
    return cube;
}

TEST(ShadowVolumeTest, ACubesSilhouetteHasSixEdges)
{
    const Cube cube = MakeCube(FVEC3(0, 0, 0), 1.0f);
    std::vector<ShadowFace> faces(12);
    ASSERT_EQ(BuildShadowFaceConnectivity(cube.positions.data(), int32_t(cube.positions.size()),
                                          cube.indices.data(), int32_t(cube.indices.size()), faces.data()),
              1);
    for (const ShadowFace& face : faces)
        for (int16_t n : face.neighbours)
            EXPECT_GE(n, 0);
    const FVEC3 light = Normalised(FVEC3(0.4f, 0.3f, 1.0f));
    EXPECT_EQ(BuildShadowSilhouette(faces.data(), 12, cube.indices.data(), cube.positions.data(),
                                    int32_t(cube.positions.size()), light, 0),
              6);
    // The extruded ends lie 9000 along the light.
    const FVEC3* v = GetShadowQuadVertices();
    EXPECT_NEAR(Length(v[2] - v[0]), SHADOW_EXTRUSION, 0.5f);
    EXPECT_EQ(GetShadowQuadIndices()[5], 3);
    // A skin tests its current positions and gives the same edges.
    EXPECT_EQ(BuildShadowSilhouette(faces.data(), 12, cube.indices.data(), cube.positions.data(),
                                    int32_t(cube.positions.size()), light, 1),
              6);
}

TEST(ShadowVolumeTest, OpenTrianglesAndEdgeTolerance)
{
    const FVEC3 one[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t tri[3] = {0, 1, 2};
    ShadowFace face;
    ASSERT_EQ(BuildShadowFaceConnectivity(one, 3, tri, 3, &face), 1);
    EXPECT_EQ(BuildShadowSilhouette(&face, 1, tri, one, 3, FVEC3(0, 0, 1), 0), 0);

    EXPECT_EQ(shadowEdgeTest(FVEC3(1, 1, 1), FVEC3(1.01f, 1.01f, 0.99f)), 1);
    EXPECT_EQ(shadowEdgeTest(FVEC3(1, 1, 1), FVEC3(1.02f, 1, 1)), 0);
    // Two triangles sharing an edge moved by 0.01 still meet.
    const FVEC3 two[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.01f, 0.01f, 0.0f}, {0.01f, 1.01f, 0.01f},
                          {1, 1, 0}};
    const uint16_t pair[6] = {0, 2, 1, 3, 4, 5};
    ShadowFace faces[2];
    ASSERT_EQ(BuildShadowFaceConnectivity(two, 6, pair, 6, faces), 1);
    EXPECT_EQ(faces[0].neighbours[1], 1);
    // An index past the positions gives no faces rather than a bad read.
    const uint16_t bad[3] = {0, 1, 9};
    EXPECT_EQ(BuildShadowFaceConnectivity(one, 3, bad, 3, &face), 0);
}

TEST(ShadowVolumeTest, StrengthFollowsTheHour)
{
    CRenderDevice device;
    CRenderDevice* previous = g_pRenderDevice;
    g_pRenderDevice = &device;
    static float hour = 12.0f;
    static uint32_t flags = 0;
    g_ShadowHooks.hourOfDay = [] { return hour; };
    g_ShadowHooks.environmentFlags = [] { return flags; };
    device.SetShadowValues(1, 0, 0.6f);
    struct Case
    {
        float hour;
        int32_t kind;
        float strength;
    };
    for (const Case& c : {Case{12, 1, 1.0f}, Case{18, 1, 0.0f}, Case{20, 1, 0.0f}, Case{8.5f, 1, 0.5f},
                          Case{3, 1, 0.6f}, Case{3, 0, 0.0f}})
    {
        hour = c.hour;
        EXPECT_NEAR(shadowLightStrength(c.kind), c.strength, 1e-5f) << c.hour << " " << c.kind;
    }
    flags = 0x8;
    hour = 12.0f;
    EXPECT_NEAR(shadowLightStrength(1), 0.75f, 1e-6f);
    flags = 0;

    // Switch on: the light comes from straight above, in object space.
    _MATRIX inverse;
    inverse.Identity();
    FVEC3 light;
    ASSERT_EQ(prepareObjectShadow(0, &light, inverse, 1), 1);
    FVEC3 down;
    DirectionFromAngles(FVEC3(90, 0, 0), down);
    EXPECT_NEAR(light.y, down.y, 1e-5f);
    EXPECT_FLOAT_EQ(device.m_ShadowDarkness, 1.0f);
    hour = 19.0f;
    EXPECT_EQ(prepareObjectShadow(0, &light, inverse, 1), 0);
    g_ShadowHooks = {};
    g_pRenderDevice = previous;
}

struct WallVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};

class ShadowSceneTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        UseIdentityView();
    }

    // A cleared target, depth and stencil, and opaque untextured unlit
    // drawing of both faces with depth test and write.
    void ClearForOpaqueDrawing()
    {
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        device.SetRenderMode(RENDERMODE_OPAQUE_ALPHA);
        device.SetBlankTexture(0);
        device.SetLighting(0);
        device.SetZEnable(1);
        device.SetZWrite(1);
        device.SetCullMode(D3DCULL_NONE);
    }

    void Draw(const WallVertex* v, int32_t triangles)
    {
        device.SetFVF(0x152);
        device.DrawTriStripUP(triangles, const_cast<WallVertex*>(v), int32_t(sizeof(WallVertex)));
    }
};

// A cube between the camera and a white wall, lit along (0.4, 0.3, 1): its
// shadow falls on the wall beside it and only there.
TEST_F(ShadowSceneTest, ACubesShadowDarkensItsRegionOnly)
{
    ASSERT_GT(device.GetStencilBits(), 0u);
    ClearForOpaqueDrawing();
    const float z = 50.0f, e = 60.0f;
    const WallVertex wall[4] = {{-e, e, z, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                                {e, e, z, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                                {-e, -e, z, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                                {e, -e, z, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
    Draw(wall, 2);
    // The cube's front face (its other faces are hidden behind it).
    const float c = 20.0f, h = 2.0f;
    const WallVertex front[4] = {{-h, h, c - h, 0, 0, -1, 0xFF0000FF, 0, 0},
                                 {h, h, c - h, 0, 0, -1, 0xFF0000FF, 0, 0},
                                 {-h, -h, c - h, 0, 0, -1, 0xFF0000FF, 0, 0},
                                 {h, -h, c - h, 0, 0, -1, 0xFF0000FF, 0, 0}};
    Draw(front, 2);

    const Cube cube = MakeCube(FVEC3(0, 0, c), h);
    std::vector<ShadowFace> faces(12);
    ASSERT_EQ(BuildShadowFaceConnectivity(cube.positions.data(), int32_t(cube.positions.size()),
                                          cube.indices.data(), int32_t(cube.indices.size()), faces.data()),
              1);
    const FVEC3 light = Normalised(FVEC3(0.4f, 0.3f, 1.0f));
    setShadowLight(light);
    ASSERT_EQ(BuildShadowSilhouette(faces.data(), 12, cube.indices.data(), cube.positions.data(),
                                    int32_t(cube.positions.size()), *getShadowLight(), 0),
              6);
    RenderShadowVolume(&device, 0, nullptr, nullptr);
    device.m_ShadowDarkness = 1.0f;
    device.RenderShadowPass();

    // The wall point behind the cube's centre along the light: at depth 50
    // it is (0.4, 0.3, 1) x 30 / |...| away from the cube, (12, 9) across.
    const float sx = 12.0f / z, sy = 9.0f / z;
    const uint32_t shadowX = uint32_t(400.0f + 400.0f * sx), shadowY = uint32_t(300.0f - 300.0f * sy);
    // Black with alpha 96 over white: 255 x (1 - 96 / 255) = 159.
    EXPECT_TRUE(ColourNear(Pixel(shadowX, shadowY) & 0xFFFFFF, 0x9F9F9F, 2));
    // The lit wall and the cube's lit face keep their colours.
    EXPECT_TRUE(ColourNear(Pixel(100, 100) & 0xFFFFFF, 0xFFFFFF, 1));
    EXPECT_TRUE(ColourNear(Pixel(700, 500) & 0xFFFFFF, 0xFFFFFF, 1));
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x0000FF, 1));
    // On the far side of the cube, away from the light, no shadow.
    const uint32_t awayX = uint32_t(400.0f - 400.0f * sx), awayY = uint32_t(300.0f + 300.0f * sy);
    EXPECT_TRUE(ColourNear(Pixel(awayX, awayY) & 0xFFFFFF, 0xFFFFFF, 1));
    EXPECT_EQ(GetShadowQuadCount(), 6);

    // A shadow level of 0 draws no volumes and no darkening.
    ClearForOpaqueDrawing();
    Draw(wall, 2);
    device.m_ShadowLevel = 0;
    RenderShadowVolume(&device, 0, nullptr, nullptr);
    device.RenderShadowPass();
    EXPECT_TRUE(ColourNear(Pixel(shadowX, shadowY) & 0xFFFFFF, 0xFFFFFF, 1));
    device.m_ShadowLevel = 2;
}

// An order-table shadow item with light kind 0 makes its vector the shadow
// light before its buffer draws; any other kind keeps the current one.
TEST(ShadowVolumeTest, OrderTableShadowItemsSetTheLightAndDraw)
{
    CRenderDevice device;
    COrderTable table(4, &device, nullptr, nullptr);
    static int32_t draws = 0;
    static FVEC3 seen(0, 0, 0);
    OrderShadowItem item = {};
    item.type = ORDER_SHADOW_VOLUME;
    item.draw = [](void*)
    {
        ++draws;
        seen = *getShadowLight();
    };
    item.lightKind = 0;
    item.light = FVEC3(0, -1, 0);
    table.DrawItem(&item);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(seen, FVEC3(0, -1, 0));
    item.lightKind = 1;
    item.light = FVEC3(1, 0, 0);
    table.DrawItem(&item);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(seen, FVEC3(0, -1, 0));
}

} // namespace
