// The front end's backdrop scenes on the headless device: the demo pack's
// objects loaded into slots, instances placed from them, their limits, their
// motion on the backdrop's clock and what Render draws.

#include "engine/Backdrop.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "engine/EngineRoot.h"
#include "platform/d3d9/D3D9Debug.h"
#include "render/Colour.h"
#include "support/devices/MeshDrawFixture.h"
#include "support/files/CheckoutPaths.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/ObjectFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The folder string must already end in its separator, as the name and the extension are joined
// straight onto it.
std::string ObjectPath(const char* name)
{
    return BuiltObjectsDir() + name + ".pi2";
}

// The draw hook is a plain function with no context pointer, so what it records has to live
// outside the fixture. The pointers are not owned, and SetUp empties the list because the tests
// share it.
std::vector<CEnvInstance*> s_Drawn;
void RecordDraw(CEnvInstance* instance, uint32_t)
{
    s_Drawn.push_back(instance);
}

// Points the engine's globals at the fixture's own device, contexts and camera for one test and
// puts the former values back afterwards.
class BackdropTest : public MeshDrawTest
{
protected:
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        saved = {g_pRenderDevice, g_pBackdropRenderContext, g_pWorldRenderContext, g_pEnvironment,
                 CCamera::GetCurrent()};
        g_pRenderDevice = &device;
        g_pBackdropRenderContext = &context;
        worldContext = CRenderContext(RenderContextSource{&device, &textures, &materials, &camera, &lights,
                                                          nullptr, nullptr, nullptr, nullptr, nullptr});
        g_pWorldRenderContext = &worldContext;
        // With no world published there is no loaded object to share; the sharing test publishes a
        // world of its own.
        g_pEnvironment = nullptr;
        camera.SetViewport(device.GetViewport());
        camera.Publish();
        s_Drawn.clear();
        ASSERT_EQ(backdrop.Initialise(), 1);
    }
    void TearDown() override
    {
        SetEnvInstanceDrawHook(nullptr);
        // The scene is taken down while the globals still point at the fixture's device and
        // contexts. Two tests have already shut it down by now, so Shutdown must allow a second
        // call.
        backdrop.Shutdown();
        g_pRenderDevice = saved.device;
        g_pBackdropRenderContext = saved.backdrop;
        g_pWorldRenderContext = saved.world;
        g_pEnvironment = saved.environment;
        if (saved.camera)
            saved.camera->Publish();
        SetUseSearchPaths(1);
        MeshDrawTest::TearDown();
    }

    // Returns null once the instance places are used up. The default velocity of zero leaves the
    // instance where it is, though its motion bit is set all the same.
    CBackdrop::Instance* Place(CBackdrop::ObjectSlot* slot, const FVEC3& position, const FVEC3& velocity = {})
    {
        return backdrop.AddInstance(slot, position, FVEC3(0, 0, 0), FVEC3(0, 0, 0), velocity);
    }

    // One update of the backdrop: the seconds its step covered (its clock
    // runs on real time; the first step is 0.01 s).
    float Step()
    {
        const CGameClock* clock = backdrop.GetClock();
        // The clock counts milliseconds: going from 2000 to 2016 gives 0.016. The first step can't
        // be read off it this way, so its fixed length is returned instead.
        const uint32_t before = clock->m_Time;
        const bool first = !stepped;
        backdrop.Update();
        stepped = true;
        return first ? 0.01f : float(clock->m_Time - before) / 1000.0f;
    }
    // Only Step() sets this. A test that called Update() directly before its first Step() would
    // get 0.01 for a step that was really timed by the clock.
    bool stepped = false;

    // SetUp fills this from a brace list, so the fields must stay in the order of the values
    // there.
    struct Saved
    {
        CRenderDevice* device;
        CRenderContext* backdrop;
        CRenderContext* world;
        CEnvironment* environment;
        CCamera* camera;
    } saved{};
    CRenderContext worldContext;
    // Declared after worldContext, so it is destroyed before it.
    CBackdrop backdrop;
};

TEST_F(BackdropTest, SlotsInstancesAndLightsStopAtTheirLimits)
{
    CBackdrop::ObjectSlot* cube = nullptr;
    for (int32_t i = 0; i < BACKDROP_OBJECTS; ++i)
    {
        cube = backdrop.AddObject(ObjectPath("meshcube").c_str(), 1);
        ASSERT_NE(cube, nullptr) << i;
    }
    EXPECT_EQ(backdrop.AddObject(ObjectPath("meshcube").c_str(), 1), nullptr);
    EXPECT_EQ(backdrop.GetObjectCount(), BACKDROP_OBJECTS);
    // A missing file takes no slot.
    backdrop.RemoveObject(cube);
    EXPECT_EQ(backdrop.AddObject(ObjectPath("no_such_object").c_str(), 1), nullptr);
    EXPECT_EQ(backdrop.GetObjectCount(), BACKDROP_OBJECTS - 1);

    // The slot removed above was the last one made, so slot 0 still holds its object.
    for (int32_t i = 0; i < BACKDROP_INSTANCES; ++i)
        ASSERT_NE(Place(backdrop.GetObjectSlot(0), FVEC3(float(i), 0, 0)), nullptr) << i;
    EXPECT_EQ(Place(backdrop.GetObjectSlot(0), FVEC3(0, 0, 0)), nullptr);
    // One bit for each instance: 0x7F is bits 0 to 6 for the seven placed. The refused eighth must
    // not leave a bit behind.
    EXPECT_EQ(backdrop.GetMotionMask(), 0x7F) << "each instance placed moves";

    const CColour ambient(0.25f, 0.25f, 0.25f, 1), diffuse(1, 1, 1, 1);
    EXPECT_NE(backdrop.AddLight(FVEC3(0, 0, 0), ambient, diffuse, 1), nullptr);
    EXPECT_NE(backdrop.AddLight(FVEC3(0, 0, 0), ambient, diffuse, 1), nullptr);
    EXPECT_EQ(backdrop.AddLight(FVEC3(0, 0, 0), ambient, diffuse, 1), nullptr);
    EXPECT_EQ(backdrop.GetLightCount(), 2);
}

TEST_F(BackdropTest, AnObjectTheWorldLoadedIsSharedAndOutlivesTheBackdrop)
{
    CEnvironment world(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &lights,
                       nullptr, nullptr);
    // AddObject takes no world as an argument, so the world has to be published before the
    // backdrop is asked for the same file.
    g_pEnvironment = &world;
    CEnvObject* loaded = LoadEvoObjectFile(-1, ObjectPath("meshcube").c_str(), &worldContext, 7, 0);
    ASSERT_NE(loaded, nullptr);
    world.AddObject(loaded);

    CBackdrop::ObjectSlot* slot = backdrop.AddObject(ObjectPath("meshcube").c_str(), 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->object, loaded);
    EXPECT_EQ(slot->shared, 1);
    EXPECT_EQ(backdrop.NeedsWorldTables(), 1) << "the object belongs to the world's context";
    ASSERT_NE(Place(slot, FVEC3(0, 0, 100)), nullptr);

    backdrop.Shutdown();
    EXPECT_EQ(backdrop.GetObjectCount(), 0);
    // The world's object is whole: its mesh and bounds are still there.
    EXPECT_NE(loaded->m_pVBuffer, nullptr);
    EXPECT_EQ(world.FindObjectByFileName(ObjectPath("meshcube").c_str()), loaded);
    // The world is a local and is gone before TearDown runs, so the global must not go on pointing
    // at it.
    g_pEnvironment = nullptr;
}

TEST_F(BackdropTest, RemovingAnInstanceMovesTheFollowingOnesDownWithTheirMotion)
{
    CBackdrop::ObjectSlot* slot = backdrop.AddObject(ObjectPath("meshcube").c_str(), 1);
    ASSERT_NE(slot, nullptr);
    // Keeps the placed world instances rather than the backdrop's records, because removal shifts
    // the records and a pointer to one may then show another instance.
    std::vector<CEnvInstance*> made;
    for (int32_t i = 0; i < 5; ++i)
        made.push_back(Place(slot, FVEC3(float(100 * i), 0, 0))->instance);
    backdrop.SetMotionBit(3, 0); // the former instance 3 stands still

    backdrop.RemoveInstance(2);
    ASSERT_EQ(backdrop.GetInstanceCount(), 4);
    const CEnvInstance* expected[] = {made[0], made[1], made[3], made[4]};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(backdrop.GetInstance(i)->instance, expected[i]) << i;
    EXPECT_EQ(backdrop.GetInstance(2)->position.x, 300.0f);
    // Five instances give 0b11111, and clearing bit 3 leaves 0b10111. Taking out bit 2 keeps bits
    // 0 and 1 and moves bits 3 and 4 down by one, which gives 0b1011.
    EXPECT_EQ(backdrop.GetMotionMask(), 0b1011);
    EXPECT_EQ(backdrop.GetInstance(4), nullptr);
}

TEST_F(BackdropTest, OnlyInstancesWithTheirMotionBitMoveAndAreDrawn)
{
    CBackdrop::ObjectSlot* slot = backdrop.AddObject(ObjectPath("meshcube").c_str(), 1);
    ASSERT_NE(slot, nullptr);
    const FVEC3 velocity(100, 0, 0);
    CBackdrop::Instance* moving = Place(slot, FVEC3(-100, 0, 600), velocity);
    CBackdrop::Instance* still = Place(slot, FVEC3(100, 0, 600), velocity);
    ASSERT_NE(moving, nullptr);
    ASSERT_NE(still, nullptr);
    // Both instances have the same velocity, so the motion bit alone accounts for the difference
    // between them.
    backdrop.SetMotionBit(1, 0);
    CBackdrop::Plane* plane = backdrop.AddPlane(nullptr, FVEC3(0, -200, 0), FVEC3(0, 0, 0));
    ASSERT_NE(plane, nullptr);
    plane->velocity = FVEC3(0, 10, 0);
    plane->scrollU = 0.5f;

    // The instances step backwards in time, the planes forwards.
    float h = Step();
    h += Step();
    // With h = 0.03 the instance is at -100 - 3 = -103, the plane at -200 + 0.3 = -199.7 and its
    // scroll at 0.015. At speed 100 the tolerance of 0.01 allows a timing error of only 0.1 ms.
    EXPECT_NEAR(moving->position.x, -100.0f - 100.0f * h, 0.01f);
    FVEC3 at;
    moving->instance->GetPosition(at);
    EXPECT_NEAR(at.x, moving->position.x, 0.01f);
    // Compared exactly, since no step may have touched this position.
    EXPECT_EQ(still->position.x, 100.0f);
    still->instance->GetPosition(at);
    EXPECT_EQ(at.x, 100.0f);
    EXPECT_NEAR(plane->position.y, -200.0f + 10.0f * h, 0.001f);
    EXPECT_NEAR(plane->offsetU, 0.5f * h, 0.0001f);

    SetEnvInstanceDrawHook(RecordDraw);
    backdrop.Render(1.0f);
    ASSERT_EQ(s_Drawn.size(), 1u);
    EXPECT_EQ(s_Drawn[0], moving->instance);
    // The list is not emptied here, so a size still at 1 means the second Render added nothing.
    backdrop.ClearMotionMask();
    backdrop.Render(1.0f);
    EXPECT_EQ(s_Drawn.size(), 1u) << "a cleared motion mask draws nothing";
}

TEST_F(BackdropTest, EveryRenderDrawsItsInstancesAndLeavesTheWorldsFrameCounter)
{
    CBackdrop::ObjectSlot* slot = backdrop.AddObject(ObjectPath("meshcube").c_str(), 1);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(Place(slot, FVEC3(0, 0, 600)), nullptr);
    SetEnvInstanceDrawHook(RecordDraw);
    // The world's "drawn recently" tests count its own frames only.
    const int32_t frame = g_RenderFrame;
    for (size_t i = 1; i <= 3; ++i)
    {
        backdrop.Render(1.0f);
        // With the frame counter standing still, a draw that skipped instances already drawn in
        // this frame would stop at a size of 1.
        EXPECT_EQ(s_Drawn.size(), i) << "draw " << i;
        EXPECT_EQ(g_RenderFrame, frame);
    }
}

TEST_F(BackdropTest, RenderDrawsTheSceneThroughItsOwnCameraAndLight)
{
    CBackdrop::ObjectSlot* slot = backdrop.AddObject(ObjectPath("meshcube").c_str(), 1);
    ASSERT_NE(slot, nullptr);
    CBackdrop::Instance* cube = Place(slot, FVEC3(0, 0, 400));
    ASSERT_NE(cube, nullptr);
    CBackdrop::Light* light =
        backdrop.AddLight(FVEC3(0, 0, 0), CColour(0.25f, 0.25f, 0.25f, 1), CColour(1, 1, 1, 1), 1);
    ASSERT_NE(light, nullptr);
    backdrop.LightInstance(cube, light);
    backdrop.SetCamera(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
    // The cube stands at 400, well past this far distance. It can only show if Render uses a range
    // of its own, and the caller's 100 must be back afterwards.
    camera.SetFarDistance(100.0f);

    const uint32_t w = device.GetWidth(), h = device.GetHeight();
    EXPECT_EQ(Pixel(w / 2, h / 2) & 0xFFFFFF, 0u);
    backdrop.Update();
    backdrop.Render(1.0f);
    // The cube faces the camera in the middle of the picture; a corner of
    // the picture stays black.
    const uint32_t middle = Pixel(w / 2, h / 2);
    // The mask keeps the red byte, which has to be above 0x10 of 0xFF, so a nearly black cube
    // fails too.
    EXPECT_GT(middle & 0xFF0000, 0x100000u) << std::hex << middle;
    EXPECT_EQ(Pixel(0, 0) & 0xFFFFFF, 0u);
    // The camera is the caller's again afterwards.
    EXPECT_EQ(camera.GetFarDistance(), 100.0f);

    // Moved out of view, it is drawn nowhere.
    device.Clear(1);
    cube->position = FVEC3(0, 0, -400);
    // No Update follows that could carry the record's position over to the placed instance, so
    // both are set by hand. At z = -400 the cube is behind the camera, which saw it at +400.
    cube->instance->SetPosition(cube->position, 0);
    backdrop.Render(1.0f);
    EXPECT_EQ(Pixel(w / 2, h / 2) & 0xFFFFFF, 0u);
}

TEST_F(BackdropTest, TheScenesLightsAreOffWhenTheWorldIsDrawnAgain)
{
    // The backdrop's own light set, after the world's hardware lights as the
    // engine root places it.
    CLights sceneLights{8};
    sceneLights.SetHardwareBase(201);
    context.Build(&device, &camera, &textures, &materials, &arena, &table, &sceneLights, nullptr, nullptr);
    // The world's set is the device's current one before Render, and Render has to put it back.
    device.SetLights(&lights);
    CBackdrop::ObjectSlot* slot = backdrop.AddObject(ObjectPath("meshcube").c_str(), 1);
    ASSERT_NE(slot, nullptr);
    CBackdrop::Instance* cube = Place(slot, FVEC3(0, 0, 400));
    CBackdrop::Light* light =
        backdrop.AddLight(FVEC3(0, 0, 0), CColour(0.25f, 0.25f, 0.25f, 1), CColour(1, 1, 1, 1), 1);
    ASSERT_NE(light, nullptr);
    backdrop.LightInstance(cube, light);
    backdrop.SetCamera(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
    backdrop.Update();
    backdrop.Render(1.0f);
    // Shows that the light did work during Render; otherwise finding it off below would prove
    // nothing.
    EXPECT_GT(Pixel(device.GetWidth() / 2, device.GetHeight() / 2) & 0xFF0000, 0x100000u) << "a lit cube";
    EXPECT_EQ(device.GetLights(), &lights);
    // A light left on in the device would light the level drawn after the
    // menus as well.
    int32_t on = 1;
    ASSERT_EQ(
        device.GetD3DDevice()->GetLightEnable(uint32_t(sceneLights.GetHardwareBase() + light->index), &on),
        D3D_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(sceneLights.GetActiveCount(), 0);
    // The scene goes before its light set does.
    backdrop.Shutdown();
}
} // namespace
