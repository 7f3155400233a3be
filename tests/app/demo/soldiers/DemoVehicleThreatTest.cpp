// An enemy soldier takes the player's jeep for a threat on the demo level: the
// player's rifleman drives the parked jeep, and the yard's guard, looking its
// way, makes it out as the enemy he engages and fires at it. Nothing but the
// level frame moves the guard. The parked jeep with nobody aboard is no
// threat to him.

#include "support/demo/DemoIds.h"
#include "support/demo/ParkedJeep.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;
// Frames for the guard to make the jeep out and open fire.
constexpr int32_t SIGHTING_FRAMES = 500;

using DemoVehicleThreat = PlayedDemoLevelIn<"demovehiclethreat">;

TEST_F(DemoVehicleThreat, TheYardGuardSpotsThePlayersJeepAndFiresAtIt)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* guard = Soldier(YARD_GUARD);
    ASSERT_TRUE(rifleman && guard);
    CHLOVehicle* jeep = nullptr;
    SettleTheParkedJeepWithTheRiflemanInTheYard(jeep, rifleman);
    ASSERT_NE(jeep, nullptr);
    // Only the guard fights, and nobody gets hurt.
    g_pAIHandler->SetOwnSideAIFlag(0);
    rifleman->SetDamageImmune(1);
    jeep->unitFlags |= UNIT_DAMAGE_IMMUNE;
    // The guard stands 1000 east of the jeep (ahead of it, where its
    // driver looks), facing west at it, on his post.
    const FVEC3 post = jeep->GetPosition() + FVEC3(1000.0f, 0.0f, 0.0f);
    auto stand = [&]
    {
        guard->instance->SetPosition(FVEC3(post.x, 0.0f, post.z), 1);
        guard->SetRotation(FVEC3(0.0f, 270.0f, 0.0f));
        guard->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
        guard->SetMoveState(MOVESTATE_HOLD_POSITION);
    };
    stand();

    // Empty, the jeep is no threat.
    Frames(100);
    EXPECT_FALSE(guard->IsTrackedThreat(jeep)) << "an empty jeep of the squad";

    // The rifleman drives it, himself hidden from sight (as a level script
    // hides a unit): only the jeep is to be seen.
    ASSERT_EQ(rifleman->EnterVehicle(jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1);
    rifleman->unitFlags |= UNIT_SILENT;
    stand();
    const uint32_t shotBefore = guard->lastShotTime;
    bool spotted = false, engaged = false;
    for (int32_t frame = 0; frame < SIGHTING_FRAMES && guard->lastShotTime == shotBefore; ++frame)
    {
        Frames(1);
        spotted = spotted || guard->IsTrackedThreat(jeep);
        engaged = engaged || guard->engageTarget == jeep;
    }
    EXPECT_TRUE(spotted) << "the guard never tracked the jeep";
    EXPECT_TRUE(engaged) << "the guard never engaged the jeep";
    EXPECT_NE(guard->lastShotTime, shotBefore) << "the guard never fired";
    EXPECT_EQ(guard->engageTarget, jeep) << "he fired at the jeep";
}
} // namespace
