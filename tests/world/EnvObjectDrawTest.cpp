// Drawing object definitions through placed instances on the headless
// device, and the surface maps an object hands to its mesh.

#include "world/env/EnvObject.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/SkinObject.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "support/LogCapture.h"
#include "support/devices/MeshDrawFixture.h"
#include "support/devices/MeshFiles.h"
#include "tools/common/MeshWriter.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
    instance.m_pfnDrawCallback = CountDraws;
    s_CallbackCalls = 0;
    // Another matrix on the device beforehand: the instance sets its own.
    _MATRIX away;
    away.Identity();
    away.SetTranslation(40, 0, 5);
    device.SetWorldMatrix(&away);
    // The world draw lights the instance with its own lights, and it has none
    // here: the cube shows dark against a grey back buffer.
    device.SetClearColour(0xFF404040);
    device.Clear(1);
    instance.m_LastDrawnFrame = g_RenderFrame - 1;
    instance.Render(static_cast<const void*>(nullptr), 0);
    EXPECT_EQ(s_CallbackCalls, 1);
    EXPECT_EQ(s_CallbackInstance, &instance);
    EXPECT_FALSE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x404040, 8)) << std::hex << Pixel(400, 300);
    EXPECT_TRUE(ColourNear(Pixel(100, 100) & 0xFFFFFF, 0x404040, 2));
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
    device.SetWorldMatrix(&instance.m_Matrix);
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

// A shadow caster draws the volume of a buffer whose silhouette has at most
// 300 edges: fifty separate cubes, lit along a slant, give six edges each;
// fifty-one give 306 and draw nothing. With shadows off nothing is drawn.
TEST_F(EnvObjectDrawTest, ShadowVolumesStopAtThreeHundredSilhouetteEdges)
{
    ASSERT_GT(device.GetStencilBits(), 0u);
    ASSERT_NE(device.m_ShadowLevel, 0);
    setShadowLight(Normalised(FVEC3(0.4f, 0.3f, 1.0f)));
    for (const int32_t cubes : {50, 51})
    {
        MeshBufferSpec buffer;
        for (int32_t i = 0; i < cubes; ++i)
            AppendMeshBox(buffer.vertices, buffer.list, FVEC3(float(i) * 4.0f, 0, 0),
                          FVEC3(float(i) * 4.0f + 1.0f, 1, 1), 0xFFFFFFFF);
        MeshSectionFile file("envshadow");
        CFileCache2* in = file.Open(WriteStaticMeshSection({buffer}));
        ASSERT_NE(in, nullptr);
        CEnvObject caster;
        caster.SetDefaults(&context);
        caster.m_Type = OTYPE_ENV;
        caster.m_MeshKind = MESHKIND_STATIC;
        caster.m_pVBuffer =
            TrackedNew<CVBufferObject>("EnvObjectDrawTest", MEMCAT_DEFAULT, &context).release();
        ASSERT_NE(caster.m_pVBuffer, nullptr);
        ASSERT_EQ(caster.m_pVBuffer->Read(in, 7), 1);
        file.Close();
        caster.m_pVBuffer->GenerateObjectFaceConnectivity(1);

        const uint32_t before = GetShadowQuadsDrawn();
        caster.DrawShadow();
        EXPECT_EQ(ShadowSilhouetteCutShort(), cubes > 50);
        EXPECT_EQ(GetShadowQuadsDrawn(), before + (cubes == 50 ? 300u : 0u)) << cubes;

        device.m_ShadowLevel = 0;
        caster.DrawShadow();
        device.m_ShadowLevel = 2;
        EXPECT_EQ(GetShadowQuadsDrawn(), before + (cubes == 50 ? 300u : 0u)) << cubes;
        caster.Free();
    }
}

// A cube skin whose first half of vertices hangs on joint 0 and the rest on
// joint 1, under a root whose node transforms place the two joints.
class SkinnedNormalMapTest : public MeshDrawTest
{
protected:
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        const MeshBufferSpec cube = MakeCubeBuffer(1.0f, 0xFFFFFFFF);
        section.list = cube.list;
        for (size_t v = 0; v < cube.vertices.size(); ++v)
            section.vertices.push_back(
                {{cube.vertices[v], uint16_t(v < cube.vertices.size() / 2 ? 0 : 1), 1.0f}});
        // Node 0 turned about y and moved; node 1 turned about x under it.
        nodes[0].Identity();
        nodes[0].RotateY(90.0f);
        nodes[0].SetTranslation(1, 2, 3);
        nodes[1].Identity();
        nodes[1].RotateX(90.0f);
        nodes[1].SetTranslation(0, 1, 0);
        transform = EvoTransformData{2, nullptr, nodes};
        root.SetDefaults(&context);
        root.m_Type = OTYPE_TRANSFORMANIM;
        root.m_MeshKind = -1;
        root.m_NodeIndex = 0;
        root.m_pTransform = &transform;
        root.m_pNextLevel = &body;
        body.SetDefaults(&context);
        body.m_Type = OTYPE_TRANSFORMANIM;
        body.m_MeshKind = MESHKIND_SKINNED;
        body.m_NodeIndex = 1;
        body.m_pParentLevel = &root;
        body.m_pSkin = ReadSkin().release();
        ASSERT_NE(body.m_pSkin, nullptr);
        saved = g_UseShaderMeshes;
    }
    void TearDown() override
    {
        g_UseShaderMeshes = saved;
        root.m_pTransform = nullptr;
        root.m_pNextLevel = nullptr;
        body.Free();
        root.Free();
        MeshDrawTest::TearDown();
    }
    TrackedPtr<CSkinObject> ReadSkin()
    {
        MeshSectionFile file("skinnormal");
        CFileCache2* in = file.Open(WriteSkinSection(section));
        TrackedPtr<CSkinObject> skin =
            TrackedNew<CSkinObject>("SkinnedNormalMapTest", MEMCAT_DEFAULT, &context);
        if (!in || !skin || !skin->Read(in, 0))
            skin.reset();
        file.Close();
        return skin;
    }
    bool Dot3Device() { return device.SupportsVertexShader(1, 1, 12) && device.SupportsPixelShader(1, 0); }

    SkinSpec section;
    _MATRIX nodes[2];
    EvoTransformData transform{};
    CEnvObject root;
    CEnvObject body;
    int32_t saved = 0;
};

FVEC3 Unit(const float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return length > 0.0f ? FVEC3(v[0] / length, v[1] / length, v[2] / length) : FVEC3(0, 0, 0);
}

// The skin's basis vectors are made in the rest pose and taken into each
// vertex's joint space, so that skinning with the rest pose gives back the
// rest-pose vectors; the level is marked for its normal map and its baking,
// and neither is done twice.
TEST_F(SkinnedNormalMapTest, TheRestPoseBasisIsBakedIntoTheJointsSpace)
{
    CTexturePage* map = textures.AddTexture("normals.png", 0);
    g_UseShaderMeshes = 0;
    EXPECT_EQ(body.SetNormalMap(map, nullptr, &root), 0);
    EXPECT_FALSE(body.m_Flags & (EOFLAG_NORMAL_MAP | EOFLAG_TANGENTS_BAKED));
    EXPECT_EQ(body.m_pSkin->GetBasisVectors(), nullptr);
    g_UseShaderMeshes = 1;
    if (!Dot3Device())
    {
        EXPECT_EQ(body.SetNormalMap(map, nullptr, &root), 0);
        GTEST_SKIP() << "the device has no dot3 shaders";
    }

    // What the skin makes in the rest pose, computed apart.
    _MATRIX rest[NODE_MATRIX_SCRATCH];
    ASSERT_EQ(root.ComputeRestPose(rest), 1);
    EXPECT_EQ(rest[5].m[0][0], 1.0f) << "nodes the chain does not place stay identity";
    TrackedPtr<CSkinObject> reference = ReadSkin();
    ASSERT_NE(reference, nullptr);
    reference->Update(rest, NODE_MATRIX_SCRATCH);
    ASSERT_EQ(reference->SetREfxDot3Bump(map), 1);
    const int32_t count = reference->GetVertexCount();
    const std::vector<float> restBasis(reference->GetBasisVectors(),
                                       reference->GetBasisVectors() + 9 * count);

    ASSERT_EQ(body.SetNormalMap(map, nullptr, &root), 1);
    EXPECT_TRUE(body.m_Flags & EOFLAG_NORMAL_MAP);
    EXPECT_TRUE(body.m_Flags & EOFLAG_TANGENTS_BAKED);
    const float* baked = body.m_pSkin->GetBasisVectors();
    ASSERT_NE(baked, nullptr);
    int32_t turnedByJoint1 = 0;
    for (int32_t v = 0; v < count; ++v)
    {
        const int32_t joint = body.m_pSkin->GetLeadJoint(v);
        ASSERT_TRUE(joint == 0 || joint == 1);
        _MATRIX inverse;
        ASSERT_EQ(rest[joint].Inverse(inverse), 1);
        for (int32_t k = 0; k < 3; ++k)
        {
            const float* in = &restBasis[size_t(v) * 9 + size_t(k) * 3];
            FVEC3 want;
            inverse.TransformNormal(FVEC3(in[0], in[1], in[2]), want);
            const float w[3] = {want.x, want.y, want.z};
            const FVEC3 unit = Unit(w);
            const float* got = baked + size_t(v) * 9 + size_t(k) * 3;
            EXPECT_NEAR(got[0], unit.x, 1e-4f) << v << "," << k;
            EXPECT_NEAR(got[1], unit.y, 1e-4f) << v << "," << k;
            EXPECT_NEAR(got[2], unit.z, 1e-4f) << v << "," << k;
            if (joint == 1 && std::fabs(got[1] - Unit(in).y) > 1e-3f)
                turnedByJoint1++;
        }
    }
    EXPECT_GT(turnedByJoint1, 0) << "joint 1's turn changes its vectors";

    // Skinning in the rest pose turns them back into the rest-pose vectors.
    body.m_pSkin->Update(rest, NODE_MATRIX_SCRATCH);
    const float* shown = static_cast<const float*>(device.LockBuffer(body.m_pSkin->GetBasisBuffer()));
    ASSERT_NE(shown, nullptr);
    for (int32_t i = 0; i < 3 * count; ++i)
    {
        const FVEC3 unit = Unit(&restBasis[size_t(i) * 3]);
        EXPECT_NEAR(shown[3 * i], unit.x, 1e-4f) << i;
        EXPECT_NEAR(shown[3 * i + 1], unit.y, 1e-4f) << i;
        EXPECT_NEAR(shown[3 * i + 2], unit.z, 1e-4f) << i;
    }
    device.UnlockBuffer(body.m_pSkin->GetBasisBuffer());

    // Once only: a second map and a second bake change nothing.
    const std::vector<float> once(baked, baked + 9 * count);
    EXPECT_EQ(body.SetNormalMap(map, nullptr, &root), 0);
    EXPECT_EQ(body.BakeSkinTangents(&root), 0);
    EXPECT_EQ(std::vector<float>(baked, baked + 9 * count), once);
}

// A chain whose node index lies beyond its node transforms gives no rest
// pose: the skin is left without a normal map.
TEST_F(SkinnedNormalMapTest, ABrokenRestPoseSetsNoMap)
{
    g_UseShaderMeshes = 1;
    body.m_NodeIndex = 7;
    CTexturePage* map = textures.AddTexture("normals.png", 0);
    LogCapture log;
    EXPECT_EQ(body.SetNormalMap(map, nullptr, &root), 0);
    EXPECT_TRUE(log.Contains("node index 7")) << log.Text();
    EXPECT_FALSE(body.m_Flags & (EOFLAG_NORMAL_MAP | EOFLAG_TANGENTS_BAKED));
    EXPECT_EQ(body.m_pSkin->GetBasisVectors(), nullptr);
    EXPECT_EQ(body.BakeSkinTangents(&root), 0);
}
} // namespace
