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
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/MeshFiles.h"
#include "tools/common/MeshWriter.h"

#include <gtest/gtest.h>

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

// The camera every draw of this program sees: 200 units up, looking along z.
CCamera& TestCamera()
{
    static CCamera camera;
    static bool ready = false;
    if (!ready)
    {
        camera.SetFov(60.0f, 1.0f, 10000.0f);
        camera.SetDefaultFov(60.0f);
        camera.SetView(FVEC3(0.0f, 200.0f, -400.0f), FVEC3(0.0f, 0.0f, 0.0f));
        camera.Publish();
        ready = true;
    }
    return camera;
}

class AnimInstanceDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animSetJointNameTable(g_GameJointNames, GAME_JOINT_COUNT);
        TestCamera();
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
