// Drawing of animated instances: the shadow light chosen from the sampled
// lights, the shadow gates, shadow volumes of shadow parts and attached objects
// in their joints' space, the recorded skin colours put back after every
// skinning, and the stepping of the skins' state words.

#include "AnimFixtures.h"
#include "anim/AnimInstance.h"
#include "anim/JointTable.h"
#include "render/Camera.h"
#include "render/Colour.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/lights/Lights.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/MeshNode.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/devices/MeshFiles.h"
#include "tools/common/MeshWriter.h"

#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace
{
// The model's sphere: a projected size of 0.5 at the camera's 400 units.
constexpr float kRadius = 200.0f;

struct ShadowDraw
{
    const CEnvObject* object;
    FVEC3 light;
    int32_t projectedMode;
};
std::vector<ShadowDraw> s_shadows;

void RecordShadow(const CEnvObject* object)
{
    const CLights* lights = g_pRenderDevice ? g_pRenderDevice->GetLights() : nullptr;
    s_shadows.push_back({object, *getShadowLight(), lights ? lights->GetProjectedMode() : -1});
}

// Root, a skin, the right hand (turned 90 degrees about z by an override), a
// shadow part in the hand and a gun connector below it.
std::vector<NodeSpec> ShadowFigure()
{
    return {
        {"BIP01", NODEKIND_JOINT, -1, 0x1, 0, {0, 0, 0}},
        {"BODY", NODEKIND_SKIN, 0, 0x1, 0, {0, 0, 0}},
        {"BIP01 R HAND", NODEKIND_JOINT, 0, 0x1, 0, {5, 0, 0}},
        {"SHADOW", NODEKIND_RIGID, 2, 0x1, EOFLAG_SHADOW_VOLUME, {0, 0, 0}},
        {"BIP01 GUNR CONNECTOR", NODEKIND_JOINT, 2, 0x1, EOFLAG_CONNECTOR, {0, -1, 0}},
    };
}

// The camera every draw of a test sees: 200 units up, looking along z.
void SetUpTestCamera(CCamera& camera)
{
    camera.SetFov(60.0f, 1.0f, 10000.0f);
    camera.SetDefaultFov(60.0f);
    camera.SetView(FVEC3(0.0f, 200.0f, -400.0f), FVEC3(0.0f, 0.0f, 0.0f));
    camera.Publish();
}

class AnimInstanceDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animSetJointNameTable(g_GameJointNames, GAME_JOINT_COUNT);
        SetUpTestCamera(m_camera);
        m_oldDevice = g_pRenderDevice;
        g_pRenderDevice = &m_device;
        m_device.SetStencilBits(8);
        m_device.m_ShadowLevel = 1;
        // Light kind 0's switch on: the shadow falls straight down.
        m_device.SetShadowValues(0, 1, 1.0f);
        m_device.SetLights(&m_lights);
        g_ShadowHooks.hourOfDay = [] { return 12.0f; };
        m_oldShadowDraw = g_pDrawModelShadow;
        g_pDrawModelShadow = RecordShadow;
        s_shadows.clear();
    }
    void TearDown() override
    {
        g_pDrawModelShadow = m_oldShadowDraw;
        g_ShadowHooks = {};
        g_pRenderDevice = m_oldDevice;
        g_JointTableList.Purge();
    }

    CCamera m_camera;
    CLights m_lights{16};
    CRenderDevice m_device;
    CRenderDevice* m_oldDevice = nullptr;
    ModelShadowDrawFn m_oldShadowDraw = nullptr;
};

FVEC3 WorldShadowLight()
{
    FVEC3 down;
    DirectionFromAngles(FVEC3(90.0f, 0.0f, 0.0f), down);
    return Normalised(down);
}

// Scales the model's sphere so that the instance's projected size becomes size.
void Resize(CAnimInstance& inst, float size, float fullSize)
{
    inst.m_pObject->m_SphereB.radius = kRadius * size / fullSize;
    inst.m_State &= ~EISTATE_BOUNDS_VALID;
}

::testing::AssertionResult NearVector(const FVEC3& got, const FVEC3& want)
{
    if (Near(got.x, want.x, 1e-4f) && Near(got.y, want.y, 1e-4f) && Near(got.z, want.z, 1e-4f))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ") want ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}
} // namespace

TEST_F(AnimInstanceDrawTest, ShadowLightIsTheStrongestCandidateThatQualifies)
{
    TestModel model(ShadowFigure());
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    const CColour white(1, 1, 1, 1), black(0, 0, 0, 1);
    const uint8_t sun = m_lights.AddDirectionalLight(FVEC3(0, 0, 0), FVEC3(45, 0, 0), white, black, "sun", 1);
    const uint8_t low = m_lights.AddPointLight(FVEC3(0, 50, 0), white, black, 500, "low", 2);
    const uint8_t off = m_lights.AddDirectionalLight(FVEC3(0, 0, 0), FVEC3(45, 0, 0), white, black, "off", 3);
    const uint8_t high = m_lights.AddPointLight(FVEC3(0, 150, 0), white, black, 500, "high", 4);
    ASSERT_TRUE(sun != LIGHT_NONE && low != LIGHT_NONE && off != LIGHT_NONE && high != LIGHT_NONE);
    m_lights.GetLight(off)->flags |= LIGHTFLAG_LIMIT_AMBIENT; // switched off for shadows
    struct Case
    {
        uint8_t sampled[5];
        uint8_t chosen;
    };
    const Case cases[] = {
        // Candidates are looked at from the strongest (the last) down to the second.
        {{sun, LIGHT_NONE, high, off, low}, high},
        {{LIGHT_NONE, LIGHT_NONE, LIGHT_NONE, sun, high}, high},
        {{LIGHT_NONE, high, LIGHT_NONE, LIGHT_NONE, sun}, sun},
        // The weakest sampled light is never a candidate.
        {{sun, LIGHT_NONE, LIGHT_NONE, off, low}, LIGHT_NONE},
        // A light number outside the set is no light.
        {{LIGHT_NONE, LIGHT_NONE, LIGHT_NONE, LIGHT_NONE, 200}, LIGHT_NONE},
    };
    for (const Case& c : cases)
    {
        std::copy(std::begin(c.sampled), std::end(c.sampled), inst.m_SampledLights);
        EXPECT_EQ(inst.ChooseShadowLight(), c.chosen) << int(c.sampled[4]);
    }
    // A point light 150 up no longer qualifies for an instance standing 60 up.
    std::copy(std::begin(cases[0].sampled), std::end(cases[0].sampled), inst.m_SampledLights);
    inst.SetPosition(FVEC3(0, 60, 0), 0);
    EXPECT_EQ(inst.ChooseShadowLight(), LIGHT_NONE);
}

TEST_F(AnimInstanceDrawTest, ShadowPartsAndAttachedShadowMeshesDrawInTheirJointSpace)
{
    TestModel model(ShadowFigure());
    model.Node(0)->SetRadius(kRadius);
    RecordingNode gun, gunShadow, plainGun;
    gun.m_pShadowLevel = &gunShadow;
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, FVEC3(30, 0, 0), nullptr, 2), 1);
    inst.AttachToConnector(0, &gun);
    JointOverrideList turn;
    turn.count = 1;
    turn.entries[0].hash = HashString("BIP01 R HAND");
    turn.entries[0].active = 1;
    turn.entries[0].matrix.Identity();
    turn.entries[0].matrix.RotateZ(90.0f);
    inst.SetJointOverrides(&turn);
    inst.Invalidate();
    const CColour white(1, 1, 1, 1), black(0, 0, 0, 1);
    const uint8_t sun = m_lights.AddDirectionalLight(FVEC3(0, 0, 0), FVEC3(45, 0, 0), white, black, "sun", 0);
    std::fill(std::begin(inst.m_SampledLights), std::end(inst.m_SampledLights), LIGHT_NONE);
    inst.m_SampledLights[4] = sun;
    inst.m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
    inst.m_Brightness = 0.5f;

    inst.Draw(0, 0);
    ASSERT_EQ(inst.HasShadowPrepared(), 1);
    ASSERT_GT(inst.m_ProjectedRadius, 0.1f);
    // The prepared light is the world's light in the instance's space.
    FVEC3 local;
    inst.m_Inverse.TransformNormal(WorldShadowLight(), local);
    EXPECT_TRUE(NearVector(inst.GetPreparedShadowLight(), Normalised(local)));
    ASSERT_EQ(s_shadows.size(), 2u);
    EXPECT_EQ(s_shadows[0].object, model.Node(3));
    EXPECT_EQ(s_shadows[1].object, &gun);
    for (const auto& [draw, joint] : {std::pair{s_shadows[0], 3}, std::pair{s_shadows[1], 4}})
    {
        FVEC3 want;
        inst.GetInverseMatrices()[joint].TransformNormal(WorldShadowLight(), want);
        EXPECT_TRUE(NearVector(draw.light, want)) << joint;
    }
    // The hand's turn shows: the joint-space light is not the instance-space one.
    EXPECT_FALSE(NearVector(s_shadows[0].light, inst.GetPreparedShadowLight()));

    // Without skins the light set keeps its projected-texture passes; with
    // them they are off while the instance draws and come back after.
    EXPECT_EQ(s_shadows[0].projectedMode, 1);
    inst.SetFlags(inst.GetFlags() | ANIMFLAG_DRAW_SKINS);
    s_shadows.clear();
    inst.Draw(0, 0);
    ASSERT_EQ(s_shadows.size(), 2u);
    EXPECT_EQ(s_shadows[0].projectedMode, 0);
    EXPECT_EQ(m_lights.GetProjectedMode(), 1);

    // An attachment without a shadow mesh casts none.
    inst.AttachToConnector(0, &plainGun);
    s_shadows.clear();
    inst.Draw(0, 0);
    ASSERT_EQ(s_shadows.size(), 1u);
    EXPECT_EQ(s_shadows[0].object, model.Node(3));
}

TEST_F(AnimInstanceDrawTest, ShadowGates)
{
    TestModel model(ShadowFigure());
    model.Node(0)->SetRadius(kRadius);
    const CColour white(1, 1, 1, 1), black(0, 0, 0, 1);
    const uint8_t sun = m_lights.AddDirectionalLight(FVEC3(0, 0, 0), FVEC3(45, 0, 0), white, black, "sun", 0);
    // Measures the projected size the full radius gives, to scale radii to sizes.
    float fullSize = 0.0f;
    {
        CAnimInstance probe;
        ASSERT_EQ(probe.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
        probe.Draw(0, 0);
        fullSize = probe.m_ProjectedRadius;
    }
    ASSERT_GT(fullSize, 0.2f);
    struct Case
    {
        const char* name;
        void (*change)(CAnimInstance&, CRenderDevice&, float fullSize);
        int32_t prepared;
        size_t shadows;
    };
    const Case cases[] = {
        {"all on", [](CAnimInstance&, CRenderDevice&, float) {}, 1, 1},
        {"casts no shadows",
         [](CAnimInstance& i, CRenderDevice&, float) { i.m_Flags &= ~EIFLAG_RESAMPLE_LIGHTS; }, 0, 0},
        {"too dark", [](CAnimInstance& i, CRenderDevice&, float) { i.m_Brightness = 0.1f; }, 0, 0},
        {"no stencil", [](CAnimInstance&, CRenderDevice& d, float) { d.SetStencilBits(0); }, 0, 0},
        {"shadow level 0", [](CAnimInstance&, CRenderDevice& d, float) { d.m_ShadowLevel = 0; }, 0, 0},
        {"night", [](CAnimInstance&, CRenderDevice& d, float) { d.SetShadowValues(0, 0, 1.0f); }, 0, 0},
        // Prepared from 0.05 on, but rigid parts need 0.1.
        {"small", [](CAnimInstance& i, CRenderDevice&, float full) { Resize(i, 0.08f, full); }, 1, 0},
        {"tiny", [](CAnimInstance& i, CRenderDevice&, float full) { Resize(i, 0.04f, full); }, 0, 0},
        // Seen from below (above the camera's height) no volume is drawn.
        {"above the camera",
         [](CAnimInstance& i, CRenderDevice&, float) { i.SetPosition(FVEC3(0, 300, 0), 0); }, 1, 0},
    };
    for (const Case& c : cases)
    {
        m_device.SetStencilBits(8);
        m_device.m_ShadowLevel = 1;
        m_device.SetShadowValues(0, 1, 1.0f);
        model.Node(0)->SetRadius(kRadius);
        CAnimInstance inst;
        ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
        std::fill(std::begin(inst.m_SampledLights), std::end(inst.m_SampledLights), LIGHT_NONE);
        inst.m_SampledLights[4] = sun;
        inst.m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
        inst.m_Brightness = 0.5f;
        g_ShadowHooks.hourOfDay = [] { return 3.0f; }; // before dawn the switch alone decides
        c.change(inst, m_device, fullSize);
        s_shadows.clear();
        inst.Draw(0, 0);
        EXPECT_EQ(inst.HasShadowPrepared(), c.prepared) << c.name;
        EXPECT_EQ(s_shadows.size(), c.shadows) << c.name;
    }
}

namespace
{
MESHVERTEX At(float x, float y, float z)
{
    return MESHVERTEX{FVEC3(x, y, z), FVEC3(1, 0, 0), 0xFFFFFFFF, 0.0f, 0.0f};
}

// A skin of three vertices on the root joint, read through the mesh reader.
class SkinFile
{
public:
    SkinFile()
        : m_File("animskin"),
          m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr})
    {
    }
    std::unique_ptr<CSkinObject> Make()
    {
        SkinSpec s;
        s.vertices = {{{At(0, 0, 0), 0, 1.0f}}, {{At(10, 0, 0), 0, 1.0f}}, {{At(100, 0, 0), 0, 1.0f}}};
        s.list = {0, 1, 2};
        auto skin = std::make_unique<CSkinObject>(&m_Context);
        CFileCache2* file = m_File.Open(WriteSkinSection(s));
        const int32_t read = file ? skin->Read(file, 0) : 0;
        m_File.Close();
        return read == 1 ? std::move(skin) : nullptr;
    }

private:
    MeshSectionFile m_File;
    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
};
} // namespace

TEST_F(AnimInstanceDrawTest, RecordedColoursSurviveEverySkinningOfTheBaseModel)
{
    SkinFile file;
    std::unique_ptr<CSkinObject> skin = file.Make();
    ASSERT_TRUE(skin);
    TestModel model(ShadowFigure()), lod(ShadowFigure());
    model.Node(1)->m_pSkin = skin.get();
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    inst.SetFlags(inst.GetFlags() | ANIMFLAG_DRAW_SKINS);

    // Without a record nothing is kept and nothing breaks.
    inst.ColourizeAtPoint(FVEC3(0, 0, 0), 0xFFFF0000, 20.0f);
    EXPECT_EQ(inst.HasColourize(), 0);

    EXPECT_EQ(inst.AllocateColourizeSkin(4), 0);
    inst.Draw(0, 0); // skinned once: the output holds the pose
    inst.ColourizeAtPoint(FVEC3(0, 0, 0), 0xFFFF0000, 20.0f);
    ASSERT_EQ(inst.HasColourize(), 1);
    ASSERT_EQ(inst.m_pColourize->count, 2); // the vertex 100 away is outside
    const uint32_t centre = inst.m_pColourize->entries[0].colour, edge = inst.m_pColourize->entries[1].colour;
    EXPECT_EQ(centre, 0xFFFF0000u);
    EXPECT_NE(edge, 0xFFFFFFFFu);

    // Skinning whitens the output; the draw puts the recorded colours back.
    inst.Invalidate();
    inst.Draw(0, 0);
    EXPECT_EQ(skin->LockOutput()[0].colour, centre);
    EXPECT_EQ(skin->LockOutput()[1].colour, edge);
    EXPECT_EQ(skin->LockOutput()[2].colour, 0xFFFFFFFFu);

    // The second application whitens what is listed.
    inst.ApplyColourizeSecond(skin.get());
    EXPECT_EQ(skin->LockOutput()[0].colour, 0xFFFFFFFFu);
    inst.ApplyColourize(skin.get());
    EXPECT_EQ(skin->LockOutput()[0].colour, centre);

    // Another model in use: the base model's record is not applied to it.
    inst.m_pObject = lod.Root();
    skin->LockOutput()[0].colour = 0xFFFFFFFF;
    inst.ApplyColourize(skin.get());
    EXPECT_EQ(skin->LockOutput()[0].colour, 0xFFFFFFFFu);
    inst.m_pObject = model.Root();

    inst.ClearColourize();
    EXPECT_EQ(inst.HasColourize(), 0);
    inst.ColourizeRandomPoint(0xFF00FF00, 1000.0f);
    EXPECT_NE(skin->LockOutput()[2].colour, 0xFFFFFFFFu);
    model.Node(1)->m_pSkin = nullptr;
}

TEST_F(AnimInstanceDrawTest, SkinStateStepsEachSkinThenClearsThemAll)
{
    std::vector<NodeSpec> specs = ShadowFigure();
    specs.push_back({"LEGS", NODEKIND_SKIN, 0, 0x1, 0, {0, 0, 0}});
    TestModel model(specs);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    CSkinObject* body = model.Node(1)->m_pSkin;
    CSkinObject* legs = model.Node(5)->m_pSkin;
    auto words = [&]
    {
        return std::vector<int32_t>{body->m_StepState[0], body->m_StepState[1], legs->m_StepState[0],
                                    legs->m_StepState[1]};
    };
    EXPECT_EQ(words(), (std::vector<int32_t>{1, 0, 1, 0}));
    inst.StepSkinState();
    EXPECT_EQ(words(), (std::vector<int32_t>{1, 1, 1, 1}));
    inst.StepSkinState();
    EXPECT_EQ(words(), (std::vector<int32_t>{0, 0, 0, 0}));
    inst.StepSkinState();
    EXPECT_EQ(words(), (std::vector<int32_t>{0, 0, 0, 0}));

    // A skin whose first word is not 1 stops the walk there.
    body->m_StepState[0] = 1;
    legs->m_StepState[0] = 2;
    inst.StepSkinState();
    EXPECT_EQ(words(), (std::vector<int32_t>{1, 1, 2, 0}));
}

TEST_F(AnimInstanceDrawTest, SkinShadowsStartFromEmptyQuads)
{
    TestModel model(ShadowFigure());
    model.Node(0)->SetRadius(kRadius);
    const CColour white(1, 1, 1, 1), black(0, 0, 0, 1);
    const uint8_t sun = m_lights.AddDirectionalLight(FVEC3(0, 0, 0), FVEC3(45, 0, 0), white, black, "sun", 0);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    inst.SetFlags(inst.GetFlags() | ANIMFLAG_DRAW_SKINS);
    std::fill(std::begin(inst.m_SampledLights), std::end(inst.m_SampledLights), LIGHT_NONE);
    inst.m_SampledLights[4] = sun;
    inst.m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
    inst.m_Brightness = 0.5f;
    // Another object's silhouette is left in the shared quads.
    const FVEC3 corners[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    // Two triangles over one edge, wound against each other: one faces the light.
    const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
    ShadowFace faces[2];
    ASSERT_EQ(BuildShadowFaceConnectivity(corners, 6, indices, 6, faces), 1);
    BuildShadowSilhouette(faces, 2, indices, corners, 6, FVEC3(0, 0, 1), 1);
    ASSERT_EQ(GetShadowQuadCount(), 1);

    inst.Draw(0, 0);
    ASSERT_EQ(inst.HasShadowPrepared(), 1);
    // The skin casts from its own pose only: nothing of the other object remains.
    EXPECT_EQ(GetShadowQuadCount(), 0);
}

namespace
{
// What the device showed when a node was drawn.
struct NodeDraw
{
    std::string label;
    uint32_t fill;
    uint32_t factor;
    float time;
    const CDrawOptions* params;
};
std::vector<NodeDraw> s_nodeDraws;

void RecordNodeState(const CEnvObject* node, CTexturePage*, void* params)
{
    if (!RecordingNode::Registry().count(node))
        return;
    const auto* n = static_cast<const RecordingNode*>(node);
    s_nodeDraws.push_back({n->label, g_pRenderDevice->GetRenderStateCacheEntry(D3DRS_FILLMODE),
                           g_pRenderDevice->GetTextureFactor(), GetMeshNodeTime(),
                           static_cast<const CDrawOptions*>(params)});
}

// Skin, rigid part, a joint and a connector holding an attachment.
std::vector<NodeSpec> PartsFigure()
{
    return {
        {"BIP01", NODEKIND_JOINT, -1, 0x1, 0, {0, 0, 0}},
        {"BODY", NODEKIND_SKIN, 0, 0x1, 0, {0, 0, 0}},
        {"HELMET", NODEKIND_RIGID, 0, 0x1, 0, {0, 5, 0}},
        {"BIP01 GUNR CONNECTOR", NODEKIND_JOINT, 0, 0x1, EOFLAG_CONNECTOR, {0, -1, 0}},
    };
}

class AnimInstanceStateTest : public AnimInstanceDrawTest
{
protected:
    void SetUp() override
    {
        AnimInstanceDrawTest::SetUp();
        m_oldNodeDraw = g_pDrawModelNode;
        s_nodeDraws.clear();
        model = std::make_unique<TestModel>(PartsFigure());
        ASSERT_EQ(inst.Create(0, model->Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
        inst.AttachToConnector(0, &gun);
        gun.label = "GUN";
        g_pDrawModelNode = RecordNodeState;
        inst.SetFlags(inst.GetFlags() | ANIMFLAG_DRAW_SKINS | ANIMFLAG_DRAW_VERTEX_ANIM);
        inst.m_ProjectedRadius = 1.0f;
    }
    void TearDown() override
    {
        g_pDrawModelNode = m_oldNodeDraw;
        AnimInstanceDrawTest::TearDown();
    }
    const NodeDraw* Find(const char* label) const
    {
        for (const NodeDraw& d : s_nodeDraws)
            if (d.label == label)
                return &d;
        return nullptr;
    }

    std::unique_ptr<TestModel> model;
    RecordingNode gun;
    CAnimInstance inst;
    ModelNodeDrawFn m_oldNodeDraw = nullptr;
};
} // namespace

// Flags 0x20 and 0x40 switch the fill mode of the skins and of the joint
// meshes for their draw: wireframe only while the device's option asks for it,
// the previous mode after.
TEST_F(AnimInstanceStateTest, FillModeSwitchesFollowTheWireframeOption)
{
    struct Case
    {
        uint32_t flags;
        int32_t wireframe;
        uint32_t skin, joint;
    };
    const uint32_t S = D3DFILL_SOLID, W = D3DFILL_WIREFRAME;
    const Case cases[] = {
        {0, 1, S, S},
        {ANIMFLAG_SKIN_FILL_MODE, 1, W, S},
        {ANIMFLAG_VERTEX_FILL_MODE, 1, S, W},
        {ANIMFLAG_SKIN_FILL_MODE | ANIMFLAG_VERTEX_FILL_MODE, 1, W, W},
        {ANIMFLAG_SKIN_FILL_MODE | ANIMFLAG_VERTEX_FILL_MODE, 0, S, S},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        m_device.SetFillMode(1);
        m_device.SetWireframe(c.wireframe);
        inst.SetFlags((inst.GetFlags() & ~(ANIMFLAG_SKIN_FILL_MODE | ANIMFLAG_VERTEX_FILL_MODE)) | c.flags);
        s_nodeDraws.clear();
        inst.Draw(0, 0);
        ASSERT_NE(Find("BODY"), nullptr);
        ASSERT_NE(Find("BIP01"), nullptr);
        EXPECT_EQ(Find("BODY")->fill, c.skin);
        EXPECT_EQ(Find("BIP01")->fill, c.joint);
        EXPECT_EQ(Find("HELMET")->fill, D3DFILL_SOLID);
        EXPECT_EQ(m_device.GetRenderStateCacheEntry(D3DRS_FILLMODE), uint32_t(D3DFILL_SOLID));
    }
    // A wireframe mode set before the draw is given back after it.
    m_device.SetFillMode(0);
    m_device.SetWireframe(0);
    inst.Draw(0, 0);
    EXPECT_EQ(m_device.GetRenderStateCacheEntry(D3DRS_FILLMODE), uint32_t(D3DFILL_WIREFRAME));
    m_device.SetFillMode(1);
}

// Skins draw with the instance's tint as texture factor (white without one);
// attachments take the instance's draw parameters; in the shadow-only pass
// skins draw nothing but their shadows while the other parts still draw.
TEST_F(AnimInstanceStateTest, SkinsTakeTheTintAndStayOutOfTheShadowOnlyPass)
{
    m_device.SetTextureFactor(0x12345678);
    inst.Draw(0, 0);
    ASSERT_NE(Find("BODY"), nullptr);
    EXPECT_EQ(Find("BODY")->factor, 0xFFFFFFFFu);
    ASSERT_NE(Find("GUN"), nullptr);
    EXPECT_EQ(Find("GUN")->params, nullptr);

    inst.m_RenderEffect[0] = 25;
    inst.m_RenderEffect[1] = int32_t(0x80FF0000u);
    s_nodeDraws.clear();
    inst.Draw(0, 0);
    ASSERT_NE(Find("BODY"), nullptr);
    EXPECT_EQ(Find("BODY")->factor, 0x80FF0000u);
    ASSERT_NE(Find("GUN"), nullptr);
    ASSERT_NE(Find("GUN")->params, nullptr);

    m_device.SetShadowOnlyPass(1);
    s_nodeDraws.clear();
    inst.Draw(0, 0);
    m_device.SetShadowOnlyPass(0);
    EXPECT_EQ(Find("BODY"), nullptr);
    EXPECT_NE(Find("HELMET"), nullptr);
    EXPECT_NE(Find("GUN"), nullptr);
}

// Connector attachments draw with the instance's parameters but never with
// a replacement geometry of them; the record is whole again after.
TEST(ConnectorDraw, AttachmentsDrawWithoutTheParametersGeometry)
{
    static const DrawGeometry* s_seen = reinterpret_cast<const DrawGeometry*>(1);
    ModelNodeDrawFn old = g_pDrawModelNode;
    RecordingNode gun; // installs its own draw; this test's replaces it
    g_pDrawModelNode = [](const CEnvObject*, CTexturePage*, void* params)
    { s_seen = static_cast<CDrawOptions*>(params)->geometry; };
    CConnector c;
    c.Attach(&gun);
    DrawGeometry geometry{};
    CDrawOptions params{};
    params.geometry = &geometry;
    _MATRIX joint;
    joint.Identity();
    c.DrawAll(joint, nullptr, &params);
    EXPECT_EQ(s_seen, nullptr);
    EXPECT_EQ(params.geometry, &geometry);
    g_pDrawModelNode = old;
}

// Render brings a stale matrix up to date, calls the pre-draw callback with
// the draw parameters and the instance, switches on the instance's lights and
// those reaching it, samples them for its shadow, and hands the sampled lights
// to the light selection; vertex-animated meshes on its nodes show its time.
TEST_F(AnimInstanceStateTest, RenderPreparesTheDrawAsThePlacedInstanceDoes)
{
    static std::vector<std::pair<int32_t*, CEnvInstance*>> s_calls;
    s_calls.clear();
    CRenderContext context;
    context.Build(&m_device, nullptr, nullptr, nullptr, nullptr, nullptr, &m_lights, nullptr, nullptr);
    inst.m_pResources = &context;
    inst.m_pfnDrawCallback = [](int32_t* params, CEnvInstance* instance) {
        s_calls.push_back({params, instance});
    };
    const CColour white(1, 1, 1, 1), black(0, 0, 0, 1);
    const uint8_t own = m_lights.AddPointLight(FVEC3(0, 0, 5000), white, black, 10, "own", 1);
    // Passing lights (a muzzle flash near the instance, another far off).
    const uint8_t near = m_lights.AddDynamicLight(2, D3DLIGHT_POINT);
    const uint8_t far = m_lights.AddDynamicLight(2, D3DLIGHT_POINT);
    ASSERT_TRUE(own != LIGHT_NONE && near != LIGHT_NONE && far != LIGHT_NONE);
    for (const auto& [light, y] : {std::pair{near, 50.0f}, std::pair{far, 9000.0f}})
    {
        m_lights.Enable(light);
        m_lights.GetLight(light)->hardware.Position = D3DVECTOR{0.0f, y, 0.0f};
        m_lights.GetLight(light)->hardware.Range = 500.0f;
        m_lights.GetLight(light)->hardware.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
        m_lights.GetLight(light)->hardware.Attenuation0 = 1.0f;
    }
    inst.AddLight(own);
    inst.m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
    inst.m_AnimFrameTime = 2.25f;
    model->Node(0)->SetRadius(kRadius);
    // Placed 10 up relative to a parent that moved after it was placed.
    CAnimInstance parent;
    ASSERT_EQ(parent.Create(0, model->Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 0), 1);
    parent.AttachChild(&inst);
    inst.SetTransformMode(TRANSFORMMODE_PARENTRELATIVE, 0);
    inst.SetPosition(FVEC3(0, 10, 0), 0);
    parent.SetPosition(FVEC3(30, 0, 0), 0);
    inst.m_Flags &= ~EIFLAG_WORLD_POSE;

    g_RenderFrame = 3;
    inst.Render(nullptr, 0);
    g_RenderFrame = 0;
    EXPECT_TRUE(NearVector(inst.m_Matrix.GetTranslation(), FVEC3(30, 10, 0)));
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].first, inst.m_RenderEffect);
    EXPECT_EQ(s_calls[0].second, &inst);
    auto active = [this](uint8_t light)
    {
        const uint8_t* list = m_lights.GetActiveList();
        return std::find(list, list + m_lights.GetActiveCount(), light) != list + m_lights.GetActiveCount();
    };
    EXPECT_TRUE(active(own));
    EXPECT_TRUE(active(near));
    EXPECT_FALSE(active(far));
    EXPECT_EQ(inst.m_Lights[0], own);
    EXPECT_EQ(inst.m_Lights[1], near);
    EXPECT_NE(std::find(std::begin(inst.m_SampledLights), std::end(inst.m_SampledLights), near),
              std::end(inst.m_SampledLights));
    EXPECT_EQ(CLightSelection::s_pIndices, inst.m_SampledLights);
    EXPECT_EQ(CLightSelection::s_pWeights, inst.m_SampledContributions);
    ASSERT_NE(Find("BIP01"), nullptr);
    EXPECT_EQ(Find("BIP01")->time, 2.25f);
    EXPECT_EQ(GetMeshNodeTime(), 0.0f);
    CLightSelection::Set(nullptr, nullptr);
    inst.Detach();
}
