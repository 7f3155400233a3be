// The demo level's jeeps through the level frame: the parked jeep settles on
// its four sprung wheels; the enemy's jeep drives the yard's patrol loop.

#include "dynamics/WheeledDynObject.h"
#include "support/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
    EXPECT_EQ(jeep->health, 400.0f) << "settling hurts nothing";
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

// Two jeeps of one kind: each has wheel models of its own, hung under its own
// model, and they stay with it while the other drives away.
TEST_F(DemoVehicles, EachJeepRollsOnWheelsOfItsOwn)
{
    CHLOVehicle* jeeps[2] = {Vehicle(PARKED_JEEP), Vehicle(ENEMY_JEEP)};
    ASSERT_NE(jeeps[0], nullptr);
    ASSERT_NE(jeeps[1], nullptr);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(jeeps[0]->wheelModels[i], jeeps[1]->wheelModels[i]) << "wheel " << i;
        for (CHLOVehicle* jeep : jeeps)
            EXPECT_EQ(jeep->wheelModels[i]->m_pParent, jeep->instance) << "wheel " << i;
    }
    DemoLevelSession::PlayFrames(25 * 5);
    for (CHLOVehicle* jeep : jeeps)
        for (int32_t i = 0; i < 4; ++i)
        {
            FVEC3 wheel;
            jeep->wheelModels[i]->GetPosition(wheel);
            EXPECT_LT(Length(wheel - jeep->GetPosition()), 250.0f) << "jeep " << jeep->id << " wheel " << i;
        }
}

// The enemy's jeep drives a whole lap of the yard's loop, waypoints 0 to 3 and
// back to 0, turning its front wheels at the corners and keeping to the
// yard's ground all the way round.
TEST_F(DemoVehicles, TheEnemyJeepDrivesALapOfTheYard)
{
    CHLOVehicle* jeep = Vehicle(ENEMY_JEEP);
    ASSERT_NE(jeep, nullptr);
    ASSERT_NE(jeep->wheeledDynamics, nullptr);
    std::vector<int32_t> reached;
    float steered = 0.0f;
    FVEC3 lowest = jeep->GetPosition();
    FVEC3 highest = lowest;
    // A lap takes well under a minute of play.
    for (int32_t frame = 0; frame < 25 * 60 && reached.size() < 5; ++frame)
    {
        DemoLevelSession::PlayFrame();
        if (jeep->lastWaypoint != -1 && (reached.empty() || reached.back() != jeep->lastWaypoint))
            reached.push_back(jeep->lastWaypoint);
        steered = std::max(steered, std::fabs(jeep->wheeledDynamics->GetSteeringAngle(0)));
        if (frame > 25)
        {
            const FVEC3 at = jeep->GetPosition();
            lowest = FVEC3(std::min(lowest.x, at.x), std::min(lowest.y, at.y), std::min(lowest.z, at.z));
            highest = FVEC3(std::max(highest.x, at.x), std::max(highest.y, at.y), std::max(highest.z, at.z));
        }
    }
    EXPECT_EQ(reached, (std::vector<int32_t>{0, 1, 2, 3, 0})) << "the waypoints in the order reached";
    EXPECT_GT(steered, 0.5f) << "the front wheels turn at the corners";
    // The yard's ground: two tiles from x 0 to 4000 and z -2100 to -100.
    EXPECT_GT(lowest.y, -10.0f) << "it never sinks through the ground";
    EXPECT_GT(lowest.x, 100.0f);
    EXPECT_LT(highest.x, 3900.0f);
    EXPECT_GT(lowest.z, -2000.0f);
    EXPECT_LT(highest.z, -180.0f) << "clear of the ground's north edge";
    EXPECT_EQ(jeep->health, 400.0f);
}
