// Skinned meshes: the skin section read field by field with 44-byte
// influences, bad sections refused, skinning against hand-computed poses,
// colouring around a point, and the demo figure drawn and read back.

#include "render/mesh/SkinObject.h"
#include "platform/d3d9/D3D9Debug.h"
#include "render/Camera.h"
#include "render/RenderContext.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"
#include "support/LogCapture.h"
#include "support/devices/DeviceFixtures.h"
#include "support/devices/MeshFiles.h"
#include "tools/common/MeshWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
MESHVERTEX At(float x, float y, float z)
{
    return MESHVERTEX{FVEC3(x, y, z), FVEC3(1, 0, 0), 0xFF808080, 0.25f, 0.75f};
}

SkinSpec TwoVertexSkin()
{
    SkinSpec s;
    s.vertices = {{{At(1, 0, 0), 0, 0.5f}},                         // one influence, weight 0.5
                  {{At(0, 1, 0), 0, 0.5f}, {At(0, 1, 0), 1, 0.3f}}, // weights sum to 0.8
                  {{At(0, 0, 1), 1, 1.0f}}};
    s.list = {0, 1, 2};
    s.faces = {SkinFaceSpec{{0, 1, 2}, {0xFFFF, 0xFFFF, 0xFFFF}}};
    s.furtherValue = 9;
    return s;
}

class SkinObjectTest : public MeshObjectReadTest<CSkinObject>
{
protected:
    SkinObjectTest() : MeshObjectReadTest("skin") {}
    int32_t Read(const std::string& bytes)
    {
        return ReadObject(
            bytes, [](CSkinObject& skin, CFileCache2* file) { return skin.Read(file, 0); }, false);
    }
};

TEST_F(SkinObjectTest, ReadsInfluencesOfFortyFourBytesAndFillsTheOutput)
{
    const std::string bytes = WriteSkinSection(TwoVertexSkin());
    // 28 header bytes, 3 counts, 4 influences of 44, 3 indices, 16 bytes, one face of 29.
    EXPECT_EQ(bytes.size(), size_t(28 + 3 * 4 + 4 * 44 + 6 + 16 + 29));
    ASSERT_EQ(Read(bytes), 1);
    EXPECT_EQ(m_Object->GetVertexCount(), 3);
    EXPECT_EQ(m_Object->GetHighestJoint(), 1);
    EXPECT_EQ(m_Object->GetFaceCount(), 1);
    EXPECT_EQ(m_Object->GetPage(), m_Textures.GetPage(0));
    const MESHVERTEX* out = m_Object->LockOutput();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[1].colour, 0xFF808080u); // constant parts from the first influence
    EXPECT_FLOAT_EQ(out[1].u, 0.25f);
    EXPECT_FLOAT_EQ(out[1].v, 0.75f);
    EXPECT_EQ(m_Object->LockSource()[2], 2);
}

TEST_F(SkinObjectTest, SkinningFollowsTheJointMatricesAsDesigned)
{
    ASSERT_EQ(Read(WriteSkinSection(TwoVertexSkin())), 1);
    _MATRIX joints[2];
    joints[0].Identity();
    joints[0].SetTranslation(10, 0, 0);
    joints[1].Identity();
    joints[1].RotateY(90.0f);
    joints[1].SetTranslation(0, 20, 0);
    m_Object->Update(joints, 2);
    const MESHVERTEX* out = m_Object->LockOutput();
    // One influence of weight 0.5 still takes the whole transform.
    EXPECT_FLOAT_EQ(out[0].position.x, 11.0f);
    // Weights 0.5 and 0.3 are not normalised: 0.5 (10, 1, 0) + 0.3 (M1 (0, 1, 0)).
    FVEC3 second;
    joints[1].TransformPoint(FVEC3(0, 1, 0), second);
    EXPECT_NEAR(out[1].position.x, 0.5f * 10.0f + 0.3f * second.x, 1e-5f);
    EXPECT_NEAR(out[1].position.y, 0.5f * 1.0f + 0.3f * second.y, 1e-5f);
    // The normal follows the first influence's joint; colours turn white.
    FVEC3 normal;
    joints[1].TransformNormal(FVEC3(1, 0, 0), normal);
    EXPECT_NEAR(out[2].normal.x, normal.x, 1e-5f);
    EXPECT_NEAR(out[2].normal.z, normal.z, 1e-5f);
    EXPECT_EQ(out[0].colour, 0xFFFFFFFFu);

    // A pose with fewer joints than the influences name is not applied.
    const FVEC3 before = out[0].position;
    _MATRIX one;
    one.Identity();
    m_Object->Update(&one, 1);
    EXPECT_EQ(out[0].position, before);
}

TEST_F(SkinObjectTest, BadSectionsAreRefused)
{
    const std::string good = WriteSkinSection(TwoVertexSkin());
    ExpectFaultsRefused(
        good,
        {
            {"vertex count", 8, 0x01000000, "vertex count does not fit"},
            {"no influence", 28, 0, "influence count is not positive"},
            {"influence count", 28, 100000, "does not fit"},
            {"strip too short", 4, 1, "shorter than two"},
            {"index past the vertices", 28 + 12 + 4 * 44, 0x00000003, "names no vertex"},
            {"face count", 28 + 12 + 4 * 44 + 6 + 12, 5000, "face count does not fit"},
            {"face neighbour", 28 + 12 + 4 * 44 + 6 + 16 + 6, 0x00000007, "names no vertex or face"},
        },
        "skin section", [&](const std::string& bytes) { return Read(bytes); });
    for (size_t cut = 0; cut < good.size(); cut += 5)
    {
        LogCapture log;
        EXPECT_EQ(Read(good.substr(0, cut)), 0) << cut;
    }
}

TEST_F(SkinObjectTest, ColouringFadesToTheEdgeAndRecordedListsRollBackWhenFull)
{
    ASSERT_EQ(Read(WriteSkinSection(TwoVertexSkin())), 1);
    _MATRIX joints[2];
    joints[0].Identity();
    joints[1].Identity();
    m_Object->Update(joints, 2); // positions (1,0,0), (0.8 * (0,1,0)), (0,0,1); all white
    m_Object->ColourizeAt(0xFF000000, FVEC3(1, 0, 0), 1.0f);
    const MESHVERTEX* out = m_Object->LockOutput();
    EXPECT_EQ(out[0].colour, 0xFF000000u); // at the point: the full colour
    EXPECT_EQ(out[2].colour, 0xFFFFFFFFu); // farther than the radius: unchanged
    m_Object->Update(joints, 2);
    m_Object->ColourizeAt(0xFF000000, FVEC3(0, 0, 0), 1.0f);
    EXPECT_EQ(out[0].colour, 0xFFFFFFFFu); // exactly at the radius: t = 0, white

    m_Object->Update(joints, 2);
    SkinColourEntry entries[2] = {{0, 0xFFFFFFFF}, {}};
    SkinColourList list{2, 1, 1, entries};
    // Three vertices in reach, room for one more: the listed one is
    // multiplied and stays so, the appended one is taken back.
    m_Object->ColourizeAtRecorded(0xFF808080, FVEC3(0, 0, 0), 10.0f, &list);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.secondCount, 1);
    EXPECT_NE(entries[0].colour, 0xFFFFFFFFu);
    m_Object->ApplyColourList(&list);
    EXPECT_EQ(out[0].colour, entries[0].colour);
    m_Object->ClearColourList(&list);
    EXPECT_EQ(out[0].colour, 0xFFFFFFFFu);
}

// The demo figure posed with its arm raised by joint 2, drawn white under a
// white ambient light, read back where the body, the raised arm and the
// empty space lie.
class SkinDrawTest : public HeadlessRenderTest
{
};

TEST_F(SkinDrawTest, TheFigureInAKnownPoseIsDrawnAndReadBack)
{
    CTextureManager textures;
    CMaterialManager materials;
    const EvoMaterialEntry white{{1, 1, 1, 1}, {0, 0, 0, 1}, 0, {0, 0, 0, 1}};
    materials.AddMaterial(D3DCOLORVALUE{1, 1, 1, 1}, D3DCOLORVALUE{0, 0, 0, 1}, 0, D3DCOLORVALUE{0, 0, 0, 1});
    CRenderContext context;
    context.Build(&device, nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr, nullptr);
    SkinSpec skinDesc = MakeFigureSkin(0xFFFFFFFF);
    skinDesc.materialId = MeshMaterialId(white);
    MeshSectionFile file("skindraw");
    CFileCache2* in = file.Open(WriteSkinSection(skinDesc));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(materials.FindMaterial(skinDesc.materialId), nullptr);
    CSkinObject figure(&context);
    ASSERT_EQ(figure.Read(in, 0), 1);

    // Joints 0 and 1 stay; joint 2 lifts the arm by 60 units.
    _MATRIX joints[3];
    for (_MATRIX& m : joints)
        m.Identity();
    joints[2].SetTranslation(0, 60, 0);
    figure.Update(joints, 3);

    // The figure scaled by 0.01, 5 units in front of the eye, its middle at
    // the centre: a figure unit spans 0.8 pixels across and 0.6 up (unit
    // focal length over the half width 400 and half height 300).
    _MATRIX world;
    world.Identity();
    world.ScaleUniform(0.01f);
    world.SetTranslation(0, -0.65f, 5);
    UseIdentityView(&world);
    device.SetClearColour(0xFF000000);
    device.Clear(1);
    // The instance's tint (white) and a white ambient light stand in for
    // the lights the light set would choose.
    device.SetTextureFactor(0xFFFFFFFF);
    device.SetRenderStateCached(D3DRS_AMBIENT, 0xFFFFFFFF);
    figure.Render(nullptr);

    auto screen = [](float x, float y) {
        return std::pair<uint32_t, uint32_t>{uint32_t(400 + x * 0.8f), uint32_t(300 - (y - 65) * 0.6f)};
    };
    auto lit = [&](float x, float y)
    {
        const auto [sx, sy] = screen(x, y);
        const uint32_t p = Pixel(sx, sy) & 0xFFFFFF;
        EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << std::hex << p;
        return p == 0xFFFFFF;
    };
    EXPECT_TRUE(lit(0, 50));    // body
    EXPECT_TRUE(lit(0, 120));   // head
    EXPECT_TRUE(lit(65, 132));  // near the hand: raised by 57 from 70..80
    EXPECT_FALSE(lit(60, 75));  // where the arm was at rest
    EXPECT_FALSE(lit(-50, 50)); // beside the body
}

// A closed cube on joint 0 whose faces name their neighbours, as the shadow
// volume code would find them.
SkinSpec CubeSkin()
{
    const MeshBufferSpec cube = MakeCubeBuffer(1.0f, 0xFFFFFFFF);
    SkinSpec s;
    s.list = cube.list;
    std::vector<FVEC3> positions;
    for (const MESHVERTEX& v : cube.vertices)
    {
        s.vertices.push_back({{v, 0, 1.0f}});
        positions.push_back(v.position);
    }
    std::vector<ShadowFace> faces(cube.list.size() / 3);
    BuildShadowFaceConnectivity(positions.data(), int32_t(positions.size()), cube.list.data(),
                                int32_t(cube.list.size()), faces.data());
    for (size_t f = 0; f < faces.size(); ++f)
        s.faces.push_back(SkinFaceSpec{{cube.list[3 * f], cube.list[3 * f + 1], cube.list[3 * f + 2]},
                                       {uint16_t(faces[f].neighbours[0]), uint16_t(faces[f].neighbours[1]),
                                        uint16_t(faces[f].neighbours[2])}});
    return s;
}

class SkinDeviceTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        context.Build(&device, nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr, nullptr);
        CFileCache2* in = file.Open(WriteSkinSection(CubeSkin()));
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(skin.Read(in, 0), 1);
        file.Close();
    }

    CTextureManager textures;
    CMaterialManager materials;
    CRenderContext context;
    MeshSectionFile file{"skindevice"};
    CSkinObject skin{&context};
};

// The skinned pose casts the silhouette: the cube lit along a direction with
// three non-zero components has six silhouette edges, rebuilt from the new
// positions; without the shadow flag, the light or a shadow level nothing
// is built.
TEST_F(SkinDeviceTest, SkinningBuildsTheShadowSilhouetteOfThePose)
{
    ASSERT_GT(device.GetStencilBits(), 0u);
    _MATRIX joint;
    joint.Identity();
    const FVEC3 light = Normalised(FVEC3(0.4f, 0.3f, 1.0f));
    skin.Update(&joint, 1, &light, 1);
    EXPECT_EQ(GetShadowQuadCount(), 6);
    const uint32_t drawn = GetShadowQuadsDrawn();
    skin.RenderShadowVolume();
    EXPECT_EQ(GetShadowQuadsDrawn(), drawn + 6);
    // Straight along z one side faces the light: its four edges.
    const FVEC3 along(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(skin.BuildShadowSilhouette(along), 4);

    // Moving the joint moves the quads with it.
    joint.SetTranslation(10, 0, 0);
    skin.Update(&joint, 1, &light, 1);
    ASSERT_EQ(GetShadowQuadCount(), 6);
    float lowest = 1e9f;
    for (int32_t i = 0; i < 4 * GetShadowQuadCount(); ++i)
        lowest = std::min(lowest, GetShadowQuadVertices()[i].x);
    EXPECT_NEAR(lowest, 9.0f, 1e-4f);

    // No flag, no light, or shadows off: the last silhouette stays.
    skin.BuildShadowSilhouette(along);
    ASSERT_EQ(GetShadowQuadCount(), 4);
    skin.Update(&joint, 1, &light, 0);
    skin.Update(&joint, 1, nullptr, 1);
    device.m_ShadowLevel = 0;
    skin.Update(&joint, 1, &light, 1);
    device.m_ShadowLevel = 2;
    EXPECT_EQ(GetShadowQuadCount(), 4);
    skin.FreeSkinFaceConnectivity();
    EXPECT_EQ(skin.BuildShadowSilhouette(light), 0);
}

// Dot3 drawing: the basis vectors are made once from the output, a second
// switch is refused, skinning turns them by the lead influence's joint into
// the device buffer, and the skin draws in one pass from device buffers.
TEST_F(SkinDeviceTest, Dot3SkinsTurnTheirBasisVectorsWithTheJoint)
{
    if (!device.SupportsVertexShader(1, 1, 12) || !device.SupportsPixelShader(1, 0))
    {
        EXPECT_EQ(skin.SetREfxDot3Bump(textures.GetPage(0)), 0);
        GTEST_SKIP() << "the device has no dot3 shaders";
    }
    ASSERT_TRUE(VBufferDot3On());
    EXPECT_EQ(skin.GetBasisVectors(), nullptr);
    ASSERT_EQ(skin.SetREfxDot3Bump(textures.GetPage(0)), 1);
    EXPECT_EQ(skin.SetREfxDot3Bump(textures.GetPage(0)), 0);
    ASSERT_NE(skin.GetBasisVectors(), nullptr);
    ASSERT_NE(skin.GetBasisBuffer(), nullptr);
    const std::vector<float> rest(skin.GetBasisVectors(), skin.GetBasisVectors() + 9 * skin.GetVertexCount());

    // A quarter turn about y: (x, y, z) becomes (-z, y, x) as a direction
    // through the row-vector matrix, whatever the translation.
    _MATRIX joint;
    joint.Identity();
    joint.RotateY(90.0f);
    joint.SetTranslation(3, 4, 5);
    skin.Update(&joint, 1);
    const float* turned = static_cast<const float*>(device.LockBuffer(skin.GetBasisBuffer()));
    ASSERT_NE(turned, nullptr);
    for (int32_t i = 0; i < 3 * skin.GetVertexCount(); ++i)
    {
        FVEC3 want;
        joint.TransformNormal(FVEC3(rest[3 * i], rest[3 * i + 1], rest[3 * i + 2]), want);
        EXPECT_NEAR(turned[3 * i], want.x, 1e-5f) << i;
        EXPECT_NEAR(turned[3 * i + 1], want.y, 1e-5f) << i;
        EXPECT_NEAR(turned[3 * i + 2], want.z, 1e-5f) << i;
    }
    device.UnlockBuffer(skin.GetBasisBuffer());
    // The in-memory basis keeps the rest pose.
    EXPECT_EQ(std::vector<float>(skin.GetBasisVectors(), skin.GetBasisVectors() + rest.size()), rest);
    // The positions are skinned as before.
    EXPECT_NEAR(skin.LockOutput()[0].position.y, 4.0f + CubeSkin().vertices[0][0].bind.position.y, 1e-5f);

    D3D9ResetPipelineCounters(d3d);
    skin.Render(nullptr);
    EXPECT_EQ(D3D9GetPipelineCounters(d3d).draws, 1u);
    EXPECT_EQ(device.GetRenderMode(), int32_t(RENDERMODE_SHADER));
}
} // namespace
