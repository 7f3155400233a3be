// The camera manager's switching around the watched object (regions, radius,
// hold time, a viewport's stored camera, cameras that activate once), the
// activation block of the camera text, rails, pans, resets, and a queued
// camera event that a saved game keeps.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "game/TimedCallbackIds.h"
#include "movie/CameraManager.h"
#include "movie/TimedCallbackRing.h"
#include "render/Camera.h"
#include "routing/WaypointManager.h"
#include "engine/EngineRoot.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A free camera entry (version 106) with the given file flags and activation
// block (radius, region count and regions, hold time).
std::string Entry(const char* name, uint32_t flags, const char* activation)
{
    return std::string("CAMFREE \"") + name + "\" " + std::to_string(flags) +
           " UNDEFINED 500 0 0  0 0 0  0 -1 0 0 0.1  0 0 0 0 0 0 0  0 70 0 0 0  0 0 0 " + activation + " ";
}

class CameraSwitchingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.m_Time = 10000;
        clock.m_Running = 1;
        manager.SetClock(&clock);
        manager.SetWaypoints(&waypoints);
        watched.m_Matrix.Identity();
        savedRegions = g_pRegionManager;
        g_pRegionManager = &regions;
        // Region 0: a sphere of radius 100 round (500, 0, 0).
        _REGION sphere{};
        sphere.kind = REGION_SPHERE;
        sphere.centre = FVEC3(500.0f, 0.0f, 0.0f);
        sphere.radius = 100.0f;
        regions.Add(sphere);
        regions.ArrayFromList(0);
    }
    void TearDown() override { g_pRegionManager = savedRegions; }
    int32_t Read(std::string text)
    {
        char* cursor = text.data();
        return manager.Read(&cursor, 106);
    }
    void WatchAt(const FVEC3& point) { watched.m_Matrix.SetTranslation(point); }
    // Waypoints at the given points, chained in order.
    void Chain(const std::vector<FVEC3>& points)
    {
        std::string text = "16 ENDWAYPTS";
        char* cursor = text.data();
        ASSERT_EQ(waypoints.Read(&cursor, 106, 0), 1);
        for (const FVEC3& point : points)
            waypoints.AddWaypoint(point, nullptr);
        for (int32_t i = 0; i + 1 < int32_t(points.size()); ++i)
            waypoints.SetNext(i, i + 1, -1, 0);
    }

    CCamera render;
    CCameraManager manager{&render};
    CGameClock clock;
    CWaypointManager waypoints;
    CRegionManager regions;
    CRegionManager* savedRegions = nullptr;
    CEnvInstance watched;
};
} // namespace

TEST_F(CameraSwitchingTest, TheActivationBlockKeepsRegionsRadiusAndHoldTime)
{
    ASSERT_EQ(Read("4 " + Entry("PlayerView", 0, "0 0 0") +
                   Entry("Regions", CAMFLAG_ACTIVATE_IN_REGION, "0 6 2 1 2 2 3 4 0") +
                   Entry("Radius", CAMFLAG_ACTIVATE_IN_RADIUS | CAMFLAG_ACTIVATE_IN_REGION, "250 1 0 0") +
                   Entry("Held", CAMFLAG_HOLD_TIME | CAMFLAG_ONCE | CAMFLAG_BLACK_OUT, "0 0 1500") + "ENDC"),
              1);
    const CameraRecord* regionsCamera = manager.GetRecord(manager.FindCamera(HashStringNoCase("Regions")));
    // A region listed twice is kept once, and no more than four.
    ASSERT_EQ(regionsCamera->regionCount, 4);
    EXPECT_EQ(regionsCamera->regions[0], 2);
    EXPECT_EQ(regionsCamera->regions[1], 1);
    EXPECT_EQ(regionsCamera->regions[3], 4);
    EXPECT_NE(regionsCamera->flags & CAMFLAG_ACTIVATE_IN_REGION, 0u);
    // The radius wins over the regions.
    const CameraRecord* radius = manager.GetRecord(manager.FindCamera(HashStringNoCase("Radius")));
    EXPECT_EQ(radius->radius, 250.0f);
    EXPECT_EQ(radius->flags & CAMFLAG_ACTIVATE_IN_REGION, 0u);
    EXPECT_EQ(radius->regionCount, 0);
    const CameraRecord* held = manager.GetRecord(manager.FindCamera(HashStringNoCase("Held")));
    EXPECT_EQ(held->holdTime, 1500u);
    EXPECT_EQ(held->flags & (CAMFLAG_HOLD_TIME | CAMFLAG_ONCE | CAMFLAG_BLACK_OUT),
              uint32_t(CAMFLAG_HOLD_TIME | CAMFLAG_ONCE | CAMFLAG_BLACK_OUT));
}

TEST_F(CameraSwitchingTest, TheWatchedObjectSwitchesCamerasInAndOut)
{
    // Camera 0 is the game's view; the others take viewport 0 while the
    // watched object is in their region or radius.
    ASSERT_EQ(Read("3 " + Entry("PlayerView", 0, "0 0 0") +
                   Entry("Room", CAMFLAG_ACTIVATE_IN_REGION, "0 1 0 0") +
                   Entry("Near", CAMFLAG_ACTIVATE_IN_RADIUS | CAMFLAG_ONCE, "50 0 0") + "ENDC"),
              1);
    const int32_t room = manager.FindCamera(HashStringNoCase("Room"));
    const int32_t near = manager.FindCamera(HashStringNoCase("Near"));
    ASSERT_EQ(manager.GetViewportCamera(0), 0);

    // Nothing switches while no object is watched.
    WatchAt(FVEC3(500.0f, 0.0f, 0.0f));
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), 0);

    manager.SetWatchedObject(&watched);
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), room);
    EXPECT_EQ(manager.GetRecord(room)->previousCamera, 0);
    // Out of the region the viewport goes back to the camera before.
    WatchAt(FVEC3(0.0f, 0.0f, 0.0f));
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
    EXPECT_EQ(manager.GetRecord(room)->flags & CAMFLAG_CURRENT, 0u);

    // Within 50 of the "Near" camera (at 500, 0, 0) but outside the region
    // is impossible here, so switching off the region camera's rule leaves
    // the radius: 49 units away is within, 50 is not.
    manager.GetRecord(room)->flags &= ~uint32_t(CAMFLAG_ACTIVATE_IN_REGION);
    WatchAt(FVEC3(550.0f, 0.0f, 0.0f));
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
    WatchAt(FVEC3(549.0f, 0.0f, 0.0f));
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), near);
    WatchAt(FVEC3(0.0f, 0.0f, 0.0f));
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
    // It activates only once.
    WatchAt(FVEC3(500.0f, 0.0f, 0.0f));
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
    manager.ActivateCamera(0, near);
    EXPECT_EQ(manager.GetViewportCamera(0), 0);

    // Automatic switching off keeps the view.
    manager.GetRecord(room)->flags |= CAMFLAG_ACTIVATE_IN_REGION;
    manager.SetAutoSwitching(0);
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
}

TEST_F(CameraSwitchingTest, AHoldTimeAndAStoredCameraHandTheViewportOver)
{
    ASSERT_EQ(Read("3 " + Entry("PlayerView", 0, "0 0 0") + Entry("Held", CAMFLAG_HOLD_TIME, "0 0 1500") +
                   Entry("Next", 0, "0 0 0") + "ENDC"),
              1);
    const int32_t held = manager.FindCamera(HashStringNoCase("Held"));
    const int32_t next = manager.FindCamera(HashStringNoCase("Next"));
    manager.SetWatchedObject(&watched);
    manager.ActivateCamera(0, held);
    clock.m_Time += 1499;
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), held);
    clock.m_Time += 1;
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(0), 0);

    // A stored camera takes its viewport from the camera shown there, and
    // gives it back when it is no longer stored.
    manager.SetStoredCamera(1, next);
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(1), next);
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
    manager.SetStoredCamera(1, held);
    manager.UpdateCameras();
    EXPECT_EQ(manager.GetViewportCamera(1), held);
}

TEST_F(CameraSwitchingTest, ARailCameraStandsWhereTheRailMeetsItsRadius)
{
    // One rail chain on the diagonal through the origin; the look point is
    // the watched object, the squared radius 100 x 100.
    Chain({FVEC3(-300.0f, 0.0f, -300.0f), FVEC3(300.0f, 0.0f, 300.0f)});
    manager.CreateDefaultCamera();
    CameraRecord record{};
    int32_t first = 0;
    record.positionPath.rail = &first;
    record.positionPath.railCount = 1;
    record.positionPath.speed = 100.0f * 100.0f;
    const float a = 100.0f / std::sqrt(2.0f);
    FVEC3 at;

    // No watched object: the first hit is kept.
    ASSERT_EQ(manager.RailPosition(record, FVEC3(0.0f, 0.0f, 0.0f), at), 1);
    EXPECT_NEAR(at.x, -a, 1e-2f);
    // Facing +z the hit behind the object wins, facing -z the other.
    manager.SetWatchedObject(&watched);
    ASSERT_EQ(manager.RailPosition(record, FVEC3(0.0f, 0.0f, 0.0f), at), 1);
    EXPECT_NEAR(at.x, -a, 1e-2f);
    EXPECT_NEAR(at.z, -a, 1e-2f);
    watched.m_Matrix.m[0][0] = -1.0f;
    watched.m_Matrix.m[2][2] = -1.0f;
    ASSERT_EQ(manager.RailPosition(record, FVEC3(0.0f, 0.0f, 0.0f), at), 1);
    EXPECT_NEAR(at.x, a, 1e-2f);
    EXPECT_NEAR(at.z, a, 1e-2f);
    // Out of reach: the nearest point of the rail.
    ASSERT_EQ(manager.RailPosition(record, FVEC3(1000.0f, 0.0f, -1000.0f), at), 1);
    EXPECT_NEAR(at.x, 0.0f, 1e-2f);
    EXPECT_NEAR(at.z, 0.0f, 1e-2f);
    record.positionPath.railCount = 0;
    EXPECT_EQ(manager.RailPosition(record, FVEC3(0.0f, 0.0f, 0.0f), at), 0);
}

TEST_F(CameraSwitchingTest, APanTravelsToTheOtherCameraAndWidensTheView)
{
    ASSERT_EQ(Read("2 " + Entry("Game", 0, "0 0 0") + Entry("Movie", 0, "0 0 0") + "ENDC"), 1);
    const int32_t game = manager.FindCamera(HashStringNoCase("Game"));
    const int32_t movie = manager.FindCamera(HashStringNoCase("Movie"));
    for (int32_t camera : {game, movie})
        manager.GetRecord(camera)->flags &= ~uint32_t(CAMFLAG_COLLIDES);
    manager.SetPosition(game, FVEC3(1000.0f, 0.0f, 0.0f));
    manager.SetFieldOfView(game, 50.0f);
    manager.SetPosition(movie, FVEC3(0.0f, 0.0f, 0.0f));
    manager.SetFieldOfView(movie, 90.0f);
    manager.ActivateCamera(0, movie);

    manager.PanBetweenCameras(movie, game, 2000.0f);
    EXPECT_EQ(manager.GetViewportCamera(0), movie);
    EXPECT_EQ(manager.GetCameraType(movie), CAMERA_TARGET_POSITION);
    manager.UpdateCameras(); // the paths and the ramp stamp their start
    clock.m_Time += 1000;
    manager.UpdateCameras();
    EXPECT_NEAR(manager.GetCamera(movie)->x, 500.0f, 1e-2f);
    EXPECT_NEAR(manager.GetFieldOfView(movie), 70.0f, 1e-3f);
    clock.m_Time += 1001;
    manager.UpdateCameras();
    EXPECT_NEAR(manager.GetCamera(movie)->x, 1000.0f, 1e-2f);
    EXPECT_NEAR(manager.GetFieldOfView(movie), 50.0f, 1e-3f);
    // The game camera's view angles are looked along by the end.
    EXPECT_NEAR(manager.GetViewAngles(movie)->y, manager.GetViewAngles(game)->y, 1e-2f);

    // A reset puts the camera back at the start of its paths.
    manager.ResetCameraToStart(movie);
    EXPECT_NEAR(manager.GetCamera(movie)->x, 0.0f, 1e-2f);
    EXPECT_EQ(manager.ResetAllCameras(), manager.GetCount());
}

TEST_F(CameraSwitchingTest, AQueuedCameraEventIsSavedAndActivatesItsCameraAfterLoading)
{
    ASSERT_EQ(Read("2 " + Entry("PlayerView", 0, "0 0 0") + Entry("Movie", 0, "0 0 0") + "ENDC"), 1);
    const int32_t movie = manager.FindCamera(HashStringNoCase("Movie"));
    CCameraManager* savedManager = g_pCameraManager;
    g_pCameraManager = &manager;

    CLinearBuffer buffer{65536, "camera ring test"};
    CGameClock real;
    CTimedCallbackRing ring{8};
    ring.SetClocks(&clock, &real);
    SetTimedCallbackIds(&ring);
    ASSERT_EQ(ring.Allocate(&buffer), 1);
    TimedCallbackRequest request{};
    request.callback = ActivateCameraCallback;
    request.delay = 500;
    request.flags = TCB_ONCE | TCB_PROTECTED | TCB_CUT_SCENE;
    request.userWords[TIMED_RECORD_OBJECT_WORD] = movie;
    ASSERT_NE(ring.Add(request), nullptr);
    TimedCallbackRequest scripted = request;
    scripted.callback = [](TimedCallbackRecord*) {}; // a callback the table does not know
    ring.Add(scripted);
    ASSERT_EQ(ring.CountPending(), 1);
    uint8_t block[TIMED_CALLBACK_SAVE_ENTRY] = {};
    ASSERT_EQ(ring.WriteSave(block, sizeof block, 1), block + TIMED_CALLBACK_SAVE_ENTRY);

    CTimedCallbackRing restored{8};
    restored.SetClocks(&clock, &real);
    SetTimedCallbackIds(&restored);
    CLinearBuffer otherBuffer{65536, "camera ring test"};
    ASSERT_EQ(restored.Allocate(&otherBuffer), 1);
    ASSERT_NE(restored.ReadSave(block, sizeof block, 1), nullptr);
    EXPECT_EQ(restored.GetRecord(0)->callback, ActivateCameraCallback);
    clock.m_Time += 499;
    restored.Update();
    EXPECT_EQ(manager.GetViewportCamera(0), 0);
    clock.m_Time += 2;
    restored.Update();
    EXPECT_EQ(manager.GetViewportCamera(0), movie);
    EXPECT_EQ(restored.GetRecord(0)->kind, TIMED_CALLBACK_FREE);
    EXPECT_EQ(TimedCallbackOfId(TimedCallbackIdOf(ActivateCameraCallback)), ActivateCameraCallback);
    EXPECT_LT(TimedCallbackIdOf(nullptr), 0);
    EXPECT_EQ(TimedCallbackOfId(200), nullptr);
    g_pCameraManager = savedManager;
}
