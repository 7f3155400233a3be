// The player camera in the three rooms of the demo world: the follow camera
// of a soldier standing near a wall keeps its line of sight, coming in past
// the wall rather than looking through it.

#include "game/player/PlayerCamera.h"
#include "Screens/FrontEnd.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/MouseSmoother.h"
#include "render/Camera.h"
#include "support/files/PrivateFolder.h"
#include "world/WorldGlobals.h"
#include "support/world/RoomLevel.h"
#include "units/objects/HLO.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
class PlayerCameraRooms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_LevelFileCalls;
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        const std::string level = room_level::PrepareLevelFolder(data.Path());
        AppState = APPSTATE_IN_LEVEL;
        ASSERT_EQ(levelInitialise(level.c_str()), 1) << GetLevelStartFailure();
        zone = g_pEnvironment->FindInstance("ZoneA");
        ASSERT_NE(zone, nullptr);
        CEnvObject* cube =
            LoadEvoObjectFile(OTYPE_ENV, (room_level::kData + "data/Objects/meshcube.pi2").c_str(),
                              g_pWorldRenderContext, 7, 0);
        ASSERT_NE(cube, nullptr);
        g_pEnvironment->AddObject(cube);
        // A soldier's stand-in: a placed object of the soldier type with an
        // instance in the first room, facing along +z.
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_GRUNT;
        target = TrackedNew<CHLO>("PlayerCameraTest", MEMCAT_DEFAULT, placement, nullptr);
        target->instance = g_pEnvironment->CreateInstance(nullptr, cube, nullptr, FVEC3(500.0f, 0.0f, 150.0f),
                                                          FVEC3(0, 0, 0), 0, 0);
        ASSERT_NE(target->instance, nullptr);
        target->instance->m_pOwner = target.get();
        zone->AttachChild(target->instance);
        target->zone = zone;
        // The stand-in reader reads no camera block: the engine's default
        // camera serves.
        camera = g_pCameraManager->GetViewportCamera(0);
        ASSERT_GE(camera, 0);
    }
    void TearDown() override
    {
        target.reset();
        room_level::StopGameSystem();
        g_LevelFileCalls = saved;
        AppState = APPSTATE_FRONT_END;
    }
    // Whether the world line between the points is clear.
    bool Clear(const FVEC3& from, const FVEC3& to)
    {
        CollisionResult hit;
        hit.Clear();
        return !g_pEnvironment->LineTest(zone, from, to, &hit, QFLAG_ZONE_CALLER, nullptr) || !hit.hit;
    }

    PrivateFolder settings{"playercamera-settings", "XDG_DATA_HOME"};
    PrivateFolder data{"playercamera", "Q2_PLAYER_CAMERA_FOLDER"};
    LevelFileCalls saved = {};
    CEnvInstance* zone = nullptr;
    TrackedPtr<CHLO> target;
    int32_t camera = -1;
};
} // namespace

TEST_F(PlayerCameraRooms, TheLineOfSightComesInPastTheWall)
{
    CPlayerCamera player(0);
    player.m_CameraId = camera;
    // The camera wants to be 300 units south of the look point, through the
    // room's south wall (z 0).
    FVEC3 position(500.0f, 100.0f, -100.0f);
    FVEC3 look(500.0f, 100.0f, 200.0f);
    ASSERT_FALSE(Clear(look, position));
    player.m_pTarget = target.get();
    EXPECT_EQ(CameraMaintainLOS(&position, &look, &player), 1);
    EXPECT_GT(position.z, 0.0f);
    EXPECT_LT(position.z, 200.0f);
    EXPECT_NEAR(position.x, 500.0f, 1e-3f);
    EXPECT_TRUE(Clear(look, position));
    EXPECT_EQ(*g_pCameraManager->GetCamera(camera), position);
    // With the way clear the camera keeps its place.
    FVEC3 open(500.0f, 100.0f, 400.0f);
    FVEC3 openLook(500.0f, 100.0f, 700.0f);
    CameraMaintainLOS(&open, &openLook, &player);
    EXPECT_EQ(open, FVEC3(500.0f, 100.0f, 400.0f));
    // A camera squeezed closer than 40 units lifts the look point by what is missing.
    FVEC3 squeezed(500.0f, 100.0f, -100.0f);
    FVEC3 nearLook(500.0f, 100.0f, 45.0f);
    CameraMaintainLOS(&squeezed, &nearLook, &player);
    EXPECT_NEAR(nearLook.y, 100.0f + (40.0f - 25.0f), 0.5f);
}

TEST_F(PlayerCameraRooms, ACameraSqueezedAgainstTheWallStillLooksTheSoldiersWay)
{
    CPlayerCamera player(0);
    player.m_CameraId = camera;
    player.m_pTarget = target.get();
    // The look point 10 units from the south wall (z 0): no room for the
    // camera's clearance behind it, whichever way the soldier faces.
    const FVEC3 wanted[] = {{500.0f, 100.0f, -290.0f}, {300.0f, 100.0f, -190.0f}, {700.0f, 100.0f, -190.0f}};
    for (const FVEC3& want : wanted)
    {
        FVEC3 position = want;
        FVEC3 look(500.0f, 100.0f, 10.0f);
        CameraMaintainLOS(&position, &look, &player);
        // Lifted above his head, a little back along its way: the view runs
        // from the camera the way it would from where it wanted to be.
        const FVEC3 view = look - position;
        const FVEC3 meant = FVEC3(500.0f, 100.0f, 10.0f) - want;
        ASSERT_GT(Length(view), 1.0f);
        EXPECT_GT(Dot(view, meant), 0.99f * Length(view) * Length(meant));
        EXPECT_GT(look.y, 130.0f);
        EXPECT_TRUE(Clear(look, position));
    }
}

TEST_F(PlayerCameraRooms, TheFollowCameraStaysInTheRoomBehindTheSoldier)
{
    CPlayerCamera player(0);
    player.m_CameraId = camera;
    player.SetTarget(target.get());
    player.SetMode(PLAYER_CAMERA_FOLLOW);
    EXPECT_EQ(g_pCameraManager->GetViewportCamera(0), camera);
    EXPECT_EQ(g_pCameraManager->GetCameraType(camera), CAMERA_CHASE);
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        player.Update();
        g_pCameraManager->UpdateCameras();
    }
    const FVEC3 at = *g_pCameraManager->GetCamera(camera);
    // The soldier faces +z from z 150; his camera wants to be 200 behind
    // him, past the wall, and stops inside the room.
    EXPECT_GT(at.z, 0.0f);
    EXPECT_LT(at.z, 150.0f);
    EXPECT_GT(at.y, 50.0f);
    EXPECT_TRUE(Clear(FVEC3(500.0f, 70.0f, 250.0f), at));
    // It looks towards the soldier's look point ahead of him.
    FVEC3 forward;
    DirectionFromAngles(*g_pCameraManager->GetViewAngles(camera), forward);
    const FVEC3 toLook = FVEC3(500.0f, 70.0f, 250.0f) - at;
    EXPECT_GT(forward.x * toLook.x + forward.y * toLook.y + forward.z * toLook.z, 0.9f * Length(toLook));
    ASSERT_EQ(g_pCameraManager->SelectViewportCamera(0), 1);
}

TEST_F(PlayerCameraRooms, TheFirstPersonSightLineFindsATargetAtKnownAngles)
{
    // The player's soldier's eyes are 300 units west of the target's centre,
    // at its height.
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_GRUNT;
    TrackedPtr<CHLO> soldier = TrackedNew<CHLO>("PlayerCameraTest", MEMCAT_DEFAULT, placement, nullptr);
    CEnvObject* cube = target->instance->m_pObject;
    soldier->instance = g_pEnvironment->CreateInstance(nullptr, cube, nullptr, FVEC3(200.0f, 0.0f, 150.0f),
                                                       FVEC3(0, 0, 0), 0, 0);
    zone->AttachChild(soldier->instance);
    soldier->instance->m_Matrix.SetTranslation(200.0f, 20.0f, 150.0f);
    soldier->zone = zone;

    CPlayerCamera camera0(0);
    camera0.m_CameraId = camera;
    CLocalPlayer& player = g_pPlayerManager->m_Players[0];
    player.m_pCamera = &camera0;
    player.SetControlledUnit(soldier.get());
    camera0.SetMode(PLAYER_CAMERA_FOLLOW);
    player.m_HeadViewWanted = 1;
    player.UpdateView();
    ASSERT_EQ(camera0.m_Mode, PLAYER_CAMERA_HEAD);
    // Only a soldier (or prisoner) takes the first-person control mode; the
    // stand-in keeps direct control.
    EXPECT_EQ(player.m_ControlMode, 0);
    EXPECT_NE(soldier->instance->m_Flags & EIFLAG_HIDDEN, 0u); // the body is out of the view

    struct Row
    {
        FVEC3 aimAt;
        bool sighted;
        float distance;
    };
    const Row rows[] = {
        {FVEC3(500.0f, 0.0f, 150.0f), true, 250.0f},  // straight at the target's west face
        {FVEC3(500.0f, 30.0f, 180.0f), true, 250.0f}, // a little up and to one side
        {FVEC3(500.0f, 0.0f, 600.0f), false, 0.0f},   // well clear of it
    };
    for (const Row& row : rows)
    {
        FVEC3 look;
        GetAnglesBetweenPoints(row.aimAt, FVEC3(200.0f, 20.0f, 150.0f), look); // from the eye to the point
        player.m_HeadLook = FVEC3(look.x, look.y, 0.0f);
        player.UpdateHeadLook();
        g_pCameraManager->UpdateCameras();
        ASSERT_EQ(*g_pCameraManager->GetCamera(camera), FVEC3(200.0f, 20.0f, 150.0f));
        player.UpdateSightLine();
        EXPECT_EQ(player.m_pSightedObject == target.get(), row.sighted) << row.aimAt.z;
        if (row.sighted)
        {
            const float expected =
                row.distance / std::cos(std::atan2(std::fabs(row.aimAt.z - 150.0f), 300.0f));
            EXPECT_NEAR(player.m_SightDistance, expected, 15.0f) << row.aimAt.z;
        }
    }
    // Leaving the view gives the follow camera back and shows the body again.
    player.m_HeadViewWanted = 0;
    player.UpdateView();
    EXPECT_EQ(camera0.m_Mode, PLAYER_CAMERA_FOLLOW);
    EXPECT_EQ(player.m_ControlMode, 0);
    EXPECT_EQ(soldier->instance->m_Flags & EIFLAG_HIDDEN, 0u);
    player.SetControlledUnit(nullptr);
    player.m_pCamera = nullptr;
}

// However the mouse moves the first-person view, its horizon stays level:
// the view turns by yaw and pitch alone, so its right-hand axis never tips
// out of the horizontal and its up axis never leans over.
TEST_F(PlayerCameraRooms, ManyMouseMovesLeaveTheHorizonLevel)
{
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_GRUNT;
    TrackedPtr<CHLO> soldier = TrackedNew<CHLO>("PlayerCameraTest", MEMCAT_DEFAULT, placement, nullptr);
    soldier->instance = g_pEnvironment->CreateInstance(nullptr, target->instance->m_pObject, nullptr,
                                                       FVEC3(200.0f, 0.0f, 150.0f), FVEC3(0, 0, 0), 0, 0);
    zone->AttachChild(soldier->instance);
    soldier->zone = zone;
    CPlayerCamera camera0(0);
    camera0.m_CameraId = camera;
    CLocalPlayer& player = g_pPlayerManager->m_Players[0];
    player.m_pCamera = &camera0;
    player.SetControlledUnit(soldier.get());
    camera0.SetMode(PLAYER_CAMERA_FOLLOW);
    player.m_HeadViewWanted = 1;
    player.UpdateView();
    ASSERT_EQ(camera0.m_Mode, PLAYER_CAMERA_HEAD);
    ASSERT_NE(g_pCamera, nullptr);
    // Circles and diagonals of the hand, swept both ways, 40 ms frames.
    ASSERT_NE(g_pGameClock, nullptr);
    const float keptDelta = g_pGameClock->m_FrameDelta;
    g_pGameClock->m_FrameDelta = 0.04f;
    float lowest = 0.0f, highest = 0.0f, yawTurned = 0.0f;
    for (int32_t frame = 0; frame < 600; ++frame)
    {
        const float a = float(frame) * 0.37f;
        const float dx = 400.0f * std::sin(a) + (frame % 50 < 25 ? 150.0f : -150.0f);
        const float dy = 300.0f * std::cos(a * 0.05f);
        g_MouseSmoother.AddSample(dx, dy, 1.0f);
        const float yawBefore = g_pCameraManager->GetViewAngles(camera)->y;
        player.UpdateHeadLook();
        g_pCameraManager->UpdateCameras();
        ASSERT_EQ(g_pCameraManager->SelectViewportCamera(0), 1);
        const FVEC3& right = g_pCamera->GetRight();
        const FVEC3& up = g_pCamera->GetUp();
        ASSERT_NEAR(right.y, 0.0f, 1e-5f) << "frame " << frame;
        ASSERT_GT(up.y, 0.0f) << "frame " << frame;
        EXPECT_NEAR(g_pCameraManager->GetViewAngles(camera)->z, 0.0f, 1e-6f);
        const FVEC3 look = *g_pCameraManager->GetViewAngles(camera);
        const float pitch = look.x > 180.0f ? look.x - 360.0f : look.x;
        lowest = std::min(lowest, pitch);
        highest = std::max(highest, pitch);
        yawTurned += std::fabs(look.y - yawBefore);
    }
    g_pGameClock->m_FrameDelta = keptDelta;
    // The look did swing well up, well down and round on the way.
    EXPECT_LT(lowest, -10.0f);
    EXPECT_GT(highest, 10.0f);
    EXPECT_GT(yawTurned, 360.0f);
    player.m_HeadViewWanted = 0;
    player.UpdateView();
    player.SetControlledUnit(nullptr);
    player.m_pCamera = nullptr;
}
