// The camera manager: the level's camera block by version, the viewports'
// cameras, paths over waypoint chains, shake and field-of-view ramps, the
// hand-over to the renderer's camera and the saved block.

#include "movie/CameraManager.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/Camera.h"
#include "routing/WaypointManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A free camera entry of the given version's layout: the header, position
// and angles, then the path, dolly, field-of-view, shake and activation
// blocks with the fields that version has.
std::string FreeEntry(const char* name, int32_t v, const char* pathFields, const char* more = "")
{
    std::string text = std::string("CAMFREE \"") + name + "\" 0 ";
    if (v > 17 && v < 84)
        text += "0 ";
    text += "UNDEFINED 10 20 30  5 90 0 ";
    text += pathFields;
    text += v >= 15 ? " 0 " : " ";
    text += "0 0 0  0 0 0 ";
    text += v > 14 ? "0 " : "";
    text += "55 0 0 0 ";
    text += v > 14 ? "0 0 0 " : "0 0 ";
    if (v > 12)
        text += v > 30 ? (v > 17 ? "0 0 0 " : "0 0 ") : (v > 17 ? "0 0 0 " : "0 0 ");
    return text + more;
}

struct CameraManagerFixture : ::testing::Test
{
    CCamera render;
    CCameraManager manager{&render};
    CGameClock clock;
    CWaypointManager waypoints;

    void SetUp() override
    {
        clock.m_Time = 10000;
        clock.m_Running = 1;
        manager.SetClock(&clock);
        manager.SetWaypoints(&waypoints);
    }
    int32_t Read(std::string text, int32_t version)
    {
        char* cursor = text.data();
        return manager.Read(&cursor, version);
    }
    // Four waypoints along x: 0, 100, 200, 300.
    void FourWaypoints(int32_t closed)
    {
        std::string text = "8 ENDWAYPTS";
        char* cursor = text.data();
        ASSERT_EQ(waypoints.Read(&cursor, 106, 0), 1);
        for (int32_t i = 0; i < 4; ++i)
            ASSERT_EQ(waypoints.AddWaypoint(FVEC3(100.0f * float(i), 0.0f, 0.0f), nullptr), i);
        for (int32_t i = 0; i < 3; ++i)
            waypoints.SetNext(i, i + 1, -1, 0);
        waypoints.SetNext(3, closed ? 0 : -1, -1, 0);
    }
};
} // namespace

TEST_F(CameraManagerFixture, TheCameraBlockGivesViewportZeroItsStartView)
{
    const std::string text = "3 " + FreeEntry("Overview", 106, "0 -1 0 0 0.1") +
                             FreeEntry("PlayerView", 106, "0 -1 0 0 0.1") +
                             "SOMETHINGELSE CAMCHASEOBJ \"Chaser\" 0 UNDEFINED 1 2 3 Nobody 0 150 300 0 50 0 "
                             "0 70 0 0 0 0 0 0 0 0 0 ENDC";
    ASSERT_EQ(Read(text, 106), 1);
    EXPECT_EQ(manager.GetCount(), 6);
    const int32_t view = manager.FindCamera(HashStringNoCase("PLAYERVIEW"));
    ASSERT_EQ(view, 1);
    EXPECT_EQ(manager.GetViewportCamera(0), view);
    EXPECT_EQ(*manager.GetCamera(view), FVEC3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(manager.GetFieldOfView(view), 55.0f);
    const int32_t chaser = manager.FindCamera(HashStringNoCase("Chaser"));
    EXPECT_EQ(manager.GetCameraType(chaser), CAMERA_CHASE);
    // The other viewports' cameras (the views of players who control no
    // unit) start at the level's start view, not at the world's origin.
    for (int32_t viewport = 1; viewport < CAMERA_VIEWPORTS; ++viewport)
    {
        const int32_t camera = manager.GetViewportCamera(viewport);
        ASSERT_NE(camera, view) << viewport;
        EXPECT_EQ(manager.GetRecord(camera)->nameHash, HashStringNoCase("VIEWPORTVIEW")) << viewport;
        EXPECT_EQ(*manager.GetCamera(camera), FVEC3(10.0f, 20.0f, 30.0f)) << viewport;
        EXPECT_EQ(*manager.GetViewAngles(camera), FVEC3(5.0f, 90.0f, 0.0f)) << viewport;
        EXPECT_EQ(manager.GetFieldOfView(camera), 55.0f) << viewport;
    }
    // The renderer's camera takes the shown camera's place, angles and width.
    ASSERT_EQ(manager.SelectViewportCamera(0), 1);
    EXPECT_EQ(render.GetPosition(), FVEC3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(render.GetAngles(), FVEC3(5.0f, 90.0f, 0.0f));
    EXPECT_EQ(render.GetFov(), 55.0f);
}

TEST_F(CameraManagerFixture, VersionGatesOfTheCameraBlock)
{
    struct Row
    {
        int32_t version;
        std::string path;
    };
    const Row rows[] = {
        {106, "0 -1 0 0 0.1"},  {84, "0 -1 0 0 0.1"},
        {83, "0 -1 0 0 0.1"},                           // an extra integer after the flags
        {41, "0 -1 0 0 0.1"},   {40, "0 -1 0 0 9 0.1"}, // two floats for the speed, the second kept
        {30, "0 -1 0 0 9 0.1"},                         // one region index, no count
        {21, "0 -1 0 0 9 0.1"},
    };
    for (const Row& row : rows)
    {
        const std::string count = row.version >= 84 ? "2 " : "";
        const std::string text = count + FreeEntry("A", row.version, row.path.c_str()) +
                                 FreeEntry("PlayerView", row.version, row.path.c_str()) + "ENDC";
        ASSERT_EQ(Read(text, row.version), 1) << row.version;
        EXPECT_EQ(manager.GetViewportCamera(0), manager.FindCamera(HashStringNoCase("PlayerView")))
            << row.version;
        EXPECT_EQ(manager.GetFieldOfView(manager.GetViewportCamera(0)), 55.0f) << row.version;
    }
    // Up to version 20 the block is one start view: a label, its zone, the
    // position and the angles.
    ASSERT_EQ(Read("PLAYERVIEW UNDEFINED 7 8 9 0 45 0", 20), 1);
    EXPECT_EQ(manager.GetViewportCamera(0), manager.FindCamera(HashStringNoCase("PLAYERVIEW")));
    EXPECT_EQ(*manager.GetCamera(manager.GetViewportCamera(0)), FVEC3(7.0f, 8.0f, 9.0f));
    // Version 83 moves the extra integer above bit 17 of the flags.
    ASSERT_EQ(
        Read("CAMFREE PlayerView 0 16 UNDEFINED 1 2 3 0 0 0 0 -1 0 0 0.1 0 0 0 0 0 0 0 0 70 0 0 0 0 0 0 "
             "0 0 0 ENDC",
             83),
        1);
    EXPECT_NE(manager.GetRecord(manager.GetViewportCamera(0))->flags & CAMFLAG_ONCE, 0u);
}

TEST_F(CameraManagerFixture, ABrokenBlockIsRefusedAndAFullArrayLeavesCamerasOut)
{
    EXPECT_EQ(Read("126 ENDC", 106), 0);
    EXPECT_EQ(Read("-1 ENDC", 106), 0);
    EXPECT_EQ(Read("1 CAMFREE \"Cut\" 0 UNDEFINED 1 2", 106), 0);
    // One record for the file's cameras: the second entry is read and left
    // out, and the further viewports keep theirs.
    ASSERT_EQ(Read("1 " + FreeEntry("First", 106, "0 -1 0 0 0.1") +
                       FreeEntry("PlayerView", 106, "0 -1 0 0 0.1") + "ENDC",
                   106),
              1);
    EXPECT_GE(manager.FindCamera(HashStringNoCase("First")), 0);
    EXPECT_EQ(manager.FindCamera(HashStringNoCase("PlayerView")), -1);
    EXPECT_GE(manager.GetViewportCamera(3), 0);
    EXPECT_EQ(manager.AllocateCamera("More"), -1);
    // No block at all leaves only the further viewports' cameras.
    EXPECT_EQ(Read("", 106), 1);
    EXPECT_EQ(manager.GetCount(), 3);
    EXPECT_EQ(manager.GetViewportCamera(0), -1);
}

TEST_F(CameraManagerFixture, SplineAndLinearPathsOverWaypointChains)
{
    FourWaypoints(0);
    manager.CreateDefaultCamera();
    const int32_t camera = manager.GetViewportCamera(0);
    ASSERT_GE(camera, 0);
    manager.SetSplinePositionPath(0, 0, camera);
    CameraPath& path = manager.GetRecord(camera)->positionPath;
    EXPECT_EQ(path.count, 4);
    EXPECT_EQ(*manager.GetCamera(camera), FVEC3(0.0f, 0.0f, 0.0f));
    FVEC3 at;
    path.t = 1.5f;
    EXPECT_EQ(manager.EvaluatePath(path, 1, 0, at), 0);
    EXPECT_NEAR(at.x, 150.0f, 1e-3f); // evenly spaced points: half-way between 1 and 2
    path.t = 0.0f;
    manager.EvaluatePath(path, 1, 0, at);
    EXPECT_EQ(at, FVEC3(0.0f, 0.0f, 0.0f));
    path.t = 0.25f;
    manager.EvaluatePath(path, 0, 0, at);
    EXPECT_NEAR(at.x, 25.0f, 1e-3f);

    // A timed open path of 2000 ms reaches its last point and is finished.
    path = CameraPath{};
    manager.SetLinearPositionPath(0, PATHFLAG_TIMED, camera);
    path.speed = 2000.0f;
    EXPECT_EQ(manager.EvaluatePath(path, 0, 1, at), 0); // stamps its start
    clock.m_Time += 1000;
    manager.EvaluatePath(path, 0, 1, at);
    EXPECT_NEAR(at.x, 150.0f, 1e-3f);
    clock.m_Time += 1001;
    EXPECT_EQ(manager.EvaluatePath(path, 0, 1, at), 1);
    EXPECT_EQ(at, FVEC3(300.0f, 0.0f, 0.0f));
    EXPECT_NE(path.flags & PATHFLAG_FINISHED, 0u);
}

TEST_F(CameraManagerFixture, AClosedSplineWrapsPastItsLastPoint)
{
    FourWaypoints(1);
    CameraPath path{};
    path.first = 0;
    path.count = 4;
    path.flags = PATHFLAG_WAYPOINTS | PATHFLAG_CLOSED;
    path.t = 3.5f;
    FVEC3 at;
    manager.EvaluatePath(path, 1, 0, at);
    // Between point 3 (x 300) and point 0 (x 0), with 2 and 1 as the outer controls.
    FVEC3 expected;
    SplineInterpolate(FVEC3(200, 0, 0), FVEC3(300, 0, 0), FVEC3(0, 0, 0), FVEC3(100, 0, 0), 0.5f, expected);
    EXPECT_NEAR(at.x, expected.x, 1e-3f);
}

TEST_F(CameraManagerFixture, AShakeFadesOverItsDurationAndTheRampWidensTheView)
{
    manager.CreateDefaultCamera();
    const int32_t camera = manager.GetViewportCamera(0);
    CameraRecord* record = manager.GetRecord(camera);
    record->flags |= CAMFLAG_SHAKE_AT_BASE;
    record->flags &= ~CAMFLAG_COLLIDES;
    manager.SetPosition(camera, FVEC3(0.0f, 0.0f, 0.0f));
    manager.StartShake(10.0f, 0.0f, 1000.0f, camera);
    manager.StartShake(99.0f, 0.0f, 1000.0f, camera); // ignored while shaking
    EXPECT_EQ(record->shake.magnitude, 10.0f);
    clock.m_Time += 500;
    float largest = 0.0f;
    for (int32_t i = 0; i < 50; ++i)
    {
        manager.UpdateCamera(camera);
        const FVEC3 p = *manager.GetCamera(camera);
        largest = std::fmax(largest, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
    }
    EXPECT_LE(largest, 10.0f * std::cos(0.25f * float(M_PI)) + 1e-3f);
    EXPECT_GT(largest, 0.0f);
    clock.m_Time += 501;
    manager.UpdateCamera(camera);
    EXPECT_EQ(record->flags & CAMFLAG_SHAKING, 0u);
    EXPECT_EQ(*manager.GetCamera(camera), FVEC3(0.0f, 0.0f, 0.0f));

    manager.StartFovRamp(70.0f, 30.0f, 0.0f, 1000.0f, camera);
    manager.UpdateCamera(camera); // stamps the start
    clock.m_Time += 250;
    manager.UpdateCamera(camera);
    EXPECT_FLOAT_EQ(manager.GetFieldOfView(camera), 60.0f);
    // A move of 0.3 units (0.09 squared) is not made.
    record->flags &= ~CAMFLAG_FOV_RAMP;
    manager.SetLinearPositionPath(-1, 0, camera);
    record->flags &= ~(CAMFLAG_POSITION_LINEAR);
    const FVEC3 before = *manager.GetCamera(camera);
    record->callbackCount = 0;
    manager.AddCallback(
        camera, [](FVEC3* p, void*) { p->x += 0.3f; }, 1.0f, nullptr);
    manager.UpdateCamera(camera);
    EXPECT_EQ(*manager.GetCamera(camera), before);
}

TEST_F(CameraManagerFixture, TheSavedBlockBringsBackFlagsViewportsAndTimes)
{
    ASSERT_EQ(Read("2 " + FreeEntry("Other", 106, "0 -1 0 0 0.1") +
                       FreeEntry("PlayerView", 106, "0 -1 0 0 0.1") + "ENDC",
                   106),
              1);
    const int32_t other = manager.FindCamera(HashStringNoCase("Other"));
    manager.StartFovRamp(70.0f, 30.0f, 0.0f, 1000.0f, other);
    manager.ActivateCamera(0, other);
    manager.GetRecord(other)->fovRamp.startTime = 4321;
    std::vector<uint8_t> block(CCameraManager::SAVE_SIZE + 8, 0xEE);
    EXPECT_EQ(manager.WriteSave(block.data()), block.data() + CCameraManager::SAVE_SIZE);
    EXPECT_EQ(block[CCameraManager::SAVE_SIZE], 0xEE);

    CCamera render2;
    CCameraManager restored{&render2};
    restored.SetClock(&clock);
    std::string text = "2 " + FreeEntry("Other", 106, "0 -1 0 0 0.1") +
                       FreeEntry("PlayerView", 106, "0 -1 0 0 0.1") + "ENDC";
    char* cursor = text.data();
    ASSERT_EQ(restored.Read(&cursor, 106), 1);
    EXPECT_EQ(restored.ReadSave(block.data()), block.data() + CCameraManager::SAVE_SIZE);
    EXPECT_EQ(restored.GetViewportCamera(0), other);
    EXPECT_NE(restored.GetRecord(other)->flags & CAMFLAG_FOV_RAMP, 0u);
    EXPECT_EQ(restored.GetRecord(other)->fovRamp.startTime, 4321u);
}
