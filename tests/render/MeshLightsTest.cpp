// Mesh drawing on the light set: a queued item lights only with the lights
// chosen for it, a projected-texture light draws the mesh once more, and the
// next mesh gets back the plain lights those passes switched off.

#include "render/mesh/MeshLights.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/d3d9/D3D9Debug.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/lights/Lights.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/devices/MeshDrawFixture.h"
#include "support/devices/MeshFiles.h"
#include "tools/common/MeshWriter.h"

#include <gtest/gtest.h>

namespace
{
class MeshLightsTest : public MeshDrawTest
{
protected:
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        world.Identity();
        world.SetTranslation(0, 0, 5);
        device.SetWorldMatrix(&world);
    }

    // A cube of half size 1 at z = 5, read from its section.
    void ReadCube(uint32_t colour, uint32_t flags)
    {
        MeshBufferSpec desc = MakeCubeBuffer(1.0f, colour);
        desc.flags = flags;
        CFileCache2* in = file.Open(WriteStaticMeshSection({desc}));
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(cube.Read(in, 0), 1);
        file.Close();
    }

    // A one-frame point light of the colour, switched on.
    uint8_t PointLight(const FVEC3& position, float range, const CColour& diffuse)
    {
        const uint8_t index = lights.AddDynamicLight(0, D3DLIGHT_POINT);
        EXPECT_NE(index, LIGHT_NONE);
        lights.Enable(index);
        lights.SetPosition(index, position);
        lights.SetRange(index, range);
        lights.SetColours(index, CColour(0, 0, 0, 1), diffuse, 0.0f);
        return index;
    }

    int32_t HardwareOn(uint8_t index)
    {
        int32_t on = -1;
        EXPECT_EQ(d3d->GetLightEnable(uint32_t(lights.GetHardwareBase() + index), &on), D3D_OK);
        return on;
    }

    MeshSectionFile file{"meshlights"};
    CVBufferObject cube{&context};
    _MATRIX world;
};

// Two red lights, one within reach of the cube's bounding sphere and one out
// of range: the item queued with the chosen list lights with the near light
// alone, and a list of none draws unlit.
TEST_F(MeshLightsTest, AQueuedItemLightsOnlyWithItsChosenLights)
{
    ReadCube(0xFFFFFFFF, VBFLAG_TRANSPARENT);
    const uint8_t nearLight = PointLight(FVEC3(0, 0, 0), 20.0f, CColour(1, 0, 0, 1));
    const uint8_t farLight = PointLight(FVEC3(60, 0, 5), 20.0f, CColour(1, 0, 0, 1));

    // What the world's instance drawing does: the lights that reach the
    // sphere, copied into the instance's list.
    lights.DeactivateAll();
    lights.SelectForSphere(LightSphere{FVEC3(0, 0, 5), 1.8f});
    CLightList chosen;
    chosen.CopyActive(lights);
    ASSERT_EQ(chosen.m_Count, 1);
    EXPECT_EQ(chosen.m_Indices[0], nearLight);
    lights.DeactivateAll();
    EXPECT_EQ(HardwareOn(nearLight), 0);

    device.SetAlphaBlend(1);
    cube.Render(nullptr, nullptr, nullptr, &chosen);
    table.Flush();
    EXPECT_EQ(HardwareOn(nearLight), 1);
    EXPECT_EQ(HardwareOn(farLight), 0);
    ASSERT_EQ(lights.GetActiveCount(), 1);
    EXPECT_EQ(lights.GetActiveList()[0], nearLight);
    // Red light on a white cube: red, no green or blue.
    const uint32_t lit = Pixel(400, 300);
    EXPECT_GT((lit >> 16) & 0xFF, 0x20u) << std::hex << lit;
    EXPECT_LE((lit >> 8) & 0xFF, 2u) << std::hex << lit;
    EXPECT_LE(lit & 0xFF, 2u) << std::hex << lit;

    // An item with an empty list switches every light off and draws unlit:
    // the cube's own white shows.
    table.Clear();
    device.Clear(1);
    CLightList none;
    cube.Render(nullptr, nullptr, nullptr, &none);
    table.Flush();
    EXPECT_EQ(HardwareOn(nearLight), 0);
    EXPECT_EQ(lights.GetActiveCount(), 0);
    const uint32_t unlit = Pixel(400, 300);
    EXPECT_GT((unlit >> 8) & 0xFF, 0x20u) << std::hex << unlit;
}

// An active projected-texture light makes an opaque mesh draw twice, the
// second time with that light alone; the next mesh first switches the plain
// light back on.
TEST_F(MeshLightsTest, ProjectedLightsAddAPassAndPlainLightsComeBack)
{
    ReadCube(0xFFFFFFFF, 0);
    const CColour white(1, 1, 1, 1);
    const uint8_t plain = lights.AddPointLight(FVEC3(0, 0, 0), white, white, 50.0f, "PLAIN", LIGHT_NONE);
    const uint8_t projected =
        lights.AddSpotLight(FVEC3(0, 0, 0), FVEC3(0, 0, 0), white, white, 20, 40, 50.0f, "SPOT", LIGHT_NONE);
    lights.Enable(plain);
    lights.Enable(projected);
    LightRecord* spot = lights.GetLight(projected);
    spot->flags |= LIGHTFLAG_PROJECTED;
    spot->texture = textures.GetPage(0);
    lights.SetProjectedMode(1);
    lights.DeactivateAll();
    lights.Activate(plain);
    lights.Activate(projected);
    ASSERT_EQ(lights.GetActiveCount(), 2);
    device.SetLighting(1);

    D3D9ResetPipelineCounters(d3d);
    cube.Render(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(D3D9GetPipelineCounters(d3d).draws, 2u);
    // The projected pass switched the plain light off in hardware.
    EXPECT_EQ(HardwareOn(plain), 0);
    MeshLightsGather(&lights);
    EXPECT_EQ(HardwareOn(plain), 1);

    // Without lighting there are no projected passes.
    device.SetLighting(0);
    D3D9ResetPipelineCounters(d3d);
    cube.Render(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(D3D9GetPipelineCounters(d3d).draws, 1u);
}

TEST(MeshLights, NoLightSetMeansNoLights)
{
    CLightList list;
    list.Add(3);
    EXPECT_EQ(MeshLightsActivate(nullptr, &list), 0);
    EXPECT_EQ(MeshLightsNextPass(nullptr), 0);
    MeshLightsGather(nullptr);
    MeshLightsDeactivate(nullptr);
    // A list holding more than the hardware's eight activates eight at most.
    CLights lights(16);
    CLightList many;
    many.m_Count = 40;
    EXPECT_EQ(MeshLightsActivate(&lights, &many), LIGHTS_MAX_ACTIVE);
}
} // namespace
