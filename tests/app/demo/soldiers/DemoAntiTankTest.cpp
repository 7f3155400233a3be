// Anti-tank rockets of the demo pack fired through the weapon's own shot and
// flown by the level frame into the enemy jeep, parked on its patrol: the
// first to third destroys it, and it ends an active wreck.

#include "records/StatRecords.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoShots.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

namespace
{
using namespace demo_ids;

class DemoAntiTank : public DemoShotsTestBase
{
protected:
    DemoAntiTank() : DemoShotsTestBase("demoantitank") {}
};
} // namespace

TEST_F(DemoAntiTank, TheEnemyJeepFallsToOneToThreeRockets)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(ENEMY_JEEP));
    CHLO* rifleman = g_pHLOManager->GetHLOByID(RIFLEMAN);
    ASSERT_TRUE(jeep && jeep->type == HLOTYPE_VEHICLE && rifleman);
    jeep->StopFollowingWaypoints(0);
    DemoLevelSession::PlayFrames(25);
    const float full = jeep->health;
    int32_t rockets = 0;
    while (rockets < 4 && jeep->health > 0.0f)
    {
        auto* rocket = static_cast<CHLOWeapon*>(MakePackItem("LAW", STAT_WEAPON));
        ASSERT_NE(rocket, nullptr);
        rocket->SetCount(1);
        rocket->zone = jeep->zone;
        // At the jeep's flank from 3 m away.
        const FVEC3 side = jeep->GetPosition() + FVEC3(0.0f, 90.0f, 0.0f);
        GivenMuzzle::Fire(rocket, rifleman, side + FVEC3(-300.0f, 0.0f, 0.0f), side);
        ++rockets;
        const float before = jeep->health;
        for (int32_t i = 0; i < 20 && jeep->health == before; ++i)
            DemoLevelSession::PlayFrame();
        ASSERT_LT(jeep->health, before) << "rocket " << rockets << " hit";
    }
    EXPECT_LE(rockets, 3) << "the jeep stands " << full << " health";
    DemoLevelSession::PlayFrames(15);
    EXPECT_FALSE(jeep->GetFlags() & HLOFLAG_DESTROYED) << "the fuse has run";
    EXPECT_TRUE(jeep->IsActive()) << "a wreck";
    EXPECT_EQ(jeep->health, 0.0f);
}
