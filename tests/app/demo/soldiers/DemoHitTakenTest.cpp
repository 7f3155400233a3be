// What the player is told of the fight on the demo level: a round from the
// enemy that hits his soldier turns the radar's alert arc toward the shooter
// for a moment, a round from his own side does not; and a completed
// objective sounds the objective chime (the crate stack's end completes the
// first one).

#include "Screens/ingame/PlayerMessages.h"
#include "game/mission/LevelInformation.h"
#include "records/StatRecords.h"
#include "support/demo/DemoIds.h"
#include "support/demo/MixerChannels.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoHitTaken = PlayedDemoLevelIn<"demohittaken">;

TEST_F(DemoHitTaken, AnEnemyRoundOnThePlayersSoldierPointsHisRadarAtTheShooter)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* guard = Soldier(YARD_GUARD);
    CHLOGrunt* comrade = Soldier(402);
    ASSERT_TRUE(rifleman && guard && comrade);
    ASSERT_EQ(rifleman->player, player);
    rifleman->SetDamageImmune(1);
    const auto alertShown = [](uint32_t* end, FVEC3* point)
    { return g_HudCalls.alert(0, end, point) && *end > g_pGameClock->m_Time; };
    uint32_t end = 0;
    FVEC3 point;
    player->m_IncomingFireUntil = 0;

    // His own squad's stray round shows nothing.
    rifleman->ReactToIncomingFire(0.0f, 17, 1, WEAPON_ASSAULT_RIFLE, comrade, nullptr);
    EXPECT_FALSE(alertShown(&end, &point));

    rifleman->ReactToIncomingFire(0.0f, 17, 1, WEAPON_ASSAULT_RIFLE, guard, nullptr);
    ASSERT_TRUE(alertShown(&end, &point));
    EXPECT_LT(Length(point - guard->GetPosition()), 1.0f) << "the arc points at the guard";
    // A moment later the arc is gone.
    Frames(25);
    EXPECT_FALSE(alertShown(&end, &point));
}

TEST_F(DemoHitTaken, TheCrateStacksEndCompletesTheFirstObjectiveWithTheChime)
{
    CHLO* stack = g_pHLOManager->GetHLOByID(CRATE_STACK);
    ASSERT_NE(stack, nullptr);
    ASSERT_FALSE(SampleOnAChannel("Select"));
    static_cast<CHLODestructible*>(stack)->ApplyDamage(1.0e6f, nullptr);
    int32_t frame = 0;
    for (; frame < 100 && g_pLevelInformation->GetObjective(0)->status != OBJECTIVE_STATUS_COMPLETED; ++frame)
        Frames(1);
    ASSERT_LT(frame, 100) << "the objective was never completed";
    EXPECT_TRUE(SampleOnAChannel("Select")) << "event 3284 of the interface bank";
}
} // namespace
