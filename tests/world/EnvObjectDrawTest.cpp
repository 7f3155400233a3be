// Drawing object definitions through placed instances on the headless
// device, and the surface maps an object hands to its mesh.

#include "world/EnvObject.h"

#include "Tessaro3/Core/MemoryTracker.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "support/MeshDrawFixture.h"
#include "support/MeshFiles.h"
#include "tools/common/MeshWriter.h"
#include "world/EnvInstance.h"

#include <gtest/gtest.h>

namespace
{
class EnvObjectDrawTest : public MeshDrawTest
{
protected:
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        device.SetAlphaBlend(0);
    }
    void TearDown() override
    {
        cube.Free();
        MeshDrawTest::TearDown();
    }

    // A cube object of half size 1 whose buffer shows the page "bricks.png".
    void MakeCube(uint32_t colour)
    {
        page = textures.AddTexture("bricks.png", 0);
        MeshBufferSpec buffer = MakeCubeBuffer(1.0f, colour);
        buffer.textureId = MeshTextureId("bricks.png");
        MeshSectionFile file("envdraw");
        CFileCache2* in = file.Open(WriteStaticMeshSection({buffer}));
        ASSERT_NE(in, nullptr);
        cube.SetDefaults(&context);
        cube.m_Type = OTYPE_ENV;
        cube.m_MeshKind = MESHKIND_STATIC;
        cube.m_BoxA.Set(FVEC3(-1, -1, -1), FVEC3(1, 1, 1));
        cube.m_SphereB.Set(FVEC3(0, 0, 0), 1.8f);
        cube.m_pVBuffer = TrackedNew<CVBufferObject>("EnvObjectDrawTest", MEMCAT_DEFAULT, &context).release();
        ASSERT_NE(cube.m_pVBuffer, nullptr);
        ASSERT_EQ(cube.m_pVBuffer->Read(in, 7), 1);
        file.Close();
    }

    CEnvObject cube;
    CTexturePage* page = nullptr;
};

int32_t s_CallbackCalls = 0;
CEnvInstance* s_CallbackInstance = nullptr;
void CountDraws(int32_t* renderEffect, CEnvInstance* instance)
{
    s_CallbackCalls++;
    s_CallbackInstance = instance;
    EXPECT_EQ(renderEffect, instance->m_RenderEffect);
}

TEST_F(EnvObjectDrawTest, AnInstanceDrawsItsObjectAtItsMatrixAfterItsCallback)
{
    MakeCube(0xFF20C040);
    CEnvInstance instance;
    instance.SetDefaults(&context, 0);
    instance.Init(0, &cube, nullptr, FVEC3(0, 0, 5), FVEC3(0, 0, 0), "cube");
    instance.m_DrawCallback = CountDraws;
    s_CallbackCalls = 0;
    // Another matrix on the device beforehand: the instance sets its own.
    _MATRIX away;
    away.Identity();
    away.SetTranslation(40, 0, 5);
    device.SetWorldMatrix(&away);
    DrawEnvInstanceObject(&instance, 1);
    EXPECT_EQ(s_CallbackCalls, 1);
    EXPECT_EQ(s_CallbackInstance, &instance);
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x20C040, 2)) << std::hex << Pixel(400, 300);
    EXPECT_TRUE(ColourNear(Pixel(100, 100) & 0xFFFFFF, 0x000000, 2));
    EXPECT_EQ(table.GetLowestUsed(), table.GetBucketCount()) << "nothing queued";
}

TEST_F(EnvObjectDrawTest, ATranslucentRenderEffectQueuesTheObjectInsteadOfDrawingIt)
{
    MakeCube(0xFF20C040);
    CEnvInstance instance;
    instance.SetDefaults(&context, 0);
    instance.Init(0, &cube, nullptr, FVEC3(0, 0, 5), FVEC3(0, 0, 0), "cube");
    // Code 25: the factor modulates; an alpha below 255 makes it translucent.
    instance.m_RenderEffect[0] = 25;
    instance.m_RenderEffect[1] = int32_t(0x80FFFFFFu);
    DrawEnvInstanceObject(&instance, 1);
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x000000, 1));
    ASSERT_LT(table.GetLowestUsed(), table.GetBucketCount());
    COrderItem* item = table.GetBucket(table.GetLowestUsed());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, ORDER_TRANSPARENT_BUFFER);
    // Without the pair the same object is drawn at once.
    table.Clear();
    instance.m_RenderEffect[0] = 0;
    DrawEnvInstanceObject(&instance, 1);
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x20C040, 2)) << std::hex << Pixel(400, 300);
}

TEST_F(EnvObjectDrawTest, SurfaceMapsNeedTheDeviceFeatureAndAMatchingBuffer)
{
    MakeCube(0xFF20C040);
    CTexturePage* map = textures.AddTexture("map.png", 0);
    CVertexBuffer* buffer = cube.m_pVBuffer->GetFirstBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetPage(), page);
    const int32_t saved[3] = {g_DetailTextures, g_EnvironmentMaps, g_UseShaderMeshes};

    g_DetailTextures = g_EnvironmentMaps = g_UseShaderMeshes = 0;
    EXPECT_EQ(cube.SetDetailMap(map, 3, 0.5f, 4.0f, 4.0f, nullptr), 0);
    EXPECT_EQ(cube.SetEnvMap(map, 0.5f, nullptr), 0);
    EXPECT_EQ(cube.SetNormalMap(map, nullptr), 0);
    EXPECT_EQ(buffer->m_pDetailPage, nullptr);
    EXPECT_EQ(buffer->m_pEnvPage, nullptr);
    EXPECT_FALSE(cube.m_Flags & EOFLAG_NORMAL_MAP);

    g_DetailTextures = g_EnvironmentMaps = g_UseShaderMeshes = 1;
    // A name no buffer shows matches nothing.
    EXPECT_EQ(cube.SetNormalMap(map, "stone"), 0);
    EXPECT_FALSE(cube.m_Flags & EOFLAG_NORMAL_MAP);
    EXPECT_EQ(cube.SetDetailMap(map, 3, 0.5f, 4.0f, 4.0f, "BRICKS"), 1);
    EXPECT_EQ(buffer->m_pDetailPage, map);
    EXPECT_EQ(cube.SetEnvMap(map, 0.25f, nullptr), 1);
    EXPECT_EQ(buffer->m_pEnvPage, map);
    EXPECT_EQ(cube.SetNormalMap(map, nullptr), 1);
    EXPECT_TRUE(cube.m_Flags & EOFLAG_NORMAL_MAP);
    EXPECT_EQ(buffer->m_pNormalPage, map);

    // Detail maps are for static meshes only.
    cube.m_MeshKind = MESHKIND_STATIC_ANIMATED;
    EXPECT_EQ(cube.SetDetailMap(map, 3, 0.5f, 4.0f, 4.0f, nullptr), 0);
    cube.m_MeshKind = MESHKIND_STATIC;
    g_DetailTextures = saved[0];
    g_EnvironmentMaps = saved[1];
    g_UseShaderMeshes = saved[2];
}
} // namespace
