// The demo level's jeeps through the level frame: the parked jeep settles on
// its four sprung wheels; the enemy's jeep drives the yard's patrol loop.

#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "support/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"

#include <gtest/gtest.h>

namespace
{
constexpr HLOID PARKED_JEEP = 101;
constexpr HLOID ENEMY_JEEP = 111;

using DemoVehicles = DemoLevelIn<"demovehicles">;

CHLOVehicle* Vehicle(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
}
} // namespace

TEST_F(DemoVehicles, TheParkedJeepSettlesOnItsFourWheels)
{
    CHLOVehicle* jeep = Vehicle(PARKED_JEEP);
    ASSERT_NE(jeep, nullptr);
    ASSERT_NE(jeep->wheeledDynamics, nullptr) << "the placement asks for a body";
    ASSERT_EQ(jeep->wheelModelCount, 4);
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_NE(jeep->wheelModels[i], nullptr) << "wheel model " << i;
    DemoLevelSession::PlayFrames(150);
    const FVEC3 rest = jeep->GetPosition();
    DemoLevelSession::PlayFrames(25);
    EXPECT_NEAR(jeep->GetPosition().y, rest.y, 0.5f) << "still settling";
    EXPECT_LT(jeep->GetBodySpeed(), 5.0f);
    FVEC3 angles;
    jeep->wheeledDynamics->GetAngles(angles);
    EXPECT_NEAR(angles.x, 0.0f, 5.0f) << "level";
    EXPECT_NEAR(angles.z, 0.0f, 5.0f) << "level";
    // Each wheel stands on the ground, below the chassis, at its corner.
    for (int32_t i = 0; i < 4; ++i)
    {
        FVEC3 wheel;
        jeep->wheelModels[i]->GetPosition(wheel);
        EXPECT_LT(wheel.y, rest.y + 60.0f) << i;
        EXPECT_GT(Length(FVEC3(wheel.x - rest.x, 0.0f, wheel.z - rest.z)), 100.0f) << i;
    }
    const VehicleStats* stats = jeep->GetVehicleStats();
    ASSERT_TRUE(stats && stats->baseStats);
    EXPECT_EQ(jeep->health, float(stats->baseStats->maxHealth)) << "settling hurts nothing";
}

// The enemy's jeep drives north up the yard's west side to the loop's first
// waypoint, waits there and turns east along the north side toward the
// second.
TEST_F(DemoVehicles, TheEnemyJeepDrivesToTheLoopAndOnAlongIt)
{
    CHLOVehicle* jeep = Vehicle(ENEMY_JEEP);
    ASSERT_NE(jeep, nullptr);
    ASSERT_TRUE(jeep->HasBody());
    EXPECT_EQ(jeep->driveMode, DRIVE_WAYPOINTS);
    // Ten seconds of play at most to the first waypoint.
    for (int32_t frame = 0; frame < 25 * 10 && jeep->lastWaypoint == -1; ++frame)
        DemoLevelSession::PlayFrame();
    ASSERT_EQ(jeep->lastWaypoint, 0) << "the first waypoint is not reached";
    const FVEC3 corner = jeep->GetPosition();
    EXPECT_LT(Length(FVEC3(corner.x - 400.0f, 0.0f, corner.z + 400.0f)), 250.0f) << "near waypoint 0";
    EXPECT_EQ(jeep->waypoint, 1);
    // It stops and waits there, then heads east toward the second.
    DemoLevelSession::PlayFrames(25);
    const FVEC3 stopped = jeep->GetPosition();
    DemoLevelSession::PlayFrames(20);
    EXPECT_LT(Length(jeep->GetPosition() - stopped), 10.0f) << "the wait at the waypoint";
    DemoLevelSession::PlayFrames(25 * 5);
    const FVEC3 on = jeep->GetPosition();
    EXPECT_GT(on.x - corner.x, 500.0f) << "east along the north side";
    EXPECT_GT(jeep->health, 0.0f);
}
