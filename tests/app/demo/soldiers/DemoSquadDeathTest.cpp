// The player's squad on the demo level falls man by man: when the soldier he
// controls dies, control passes on to a living squad member; the mission goes
// on while one of them lives, and the last death fails it (the squad's
// objective of the level's mission description arms the failure).

#include "game/GameOptions.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;

using demo_ids::SQUAD;

using DemoSquadDeath = PlayedDemoLevelIn<"demosquaddeath">;

TEST_F(DemoSquadDeath, ControlPassesOnAtEachDeathAndTheLastFailsTheMission)
{
    ASSERT_NE(g_pMission, nullptr);
    // The player's side takes damage, as in a new game (a game loaded
    // earlier may have switched it off).
    setFriendlyDamage(1);
    for (int32_t fallen = 0; fallen < 4; ++fallen)
    {
        auto* controlled = static_cast<CHLOGrunt*>(player->m_pControlledUnit);
        ASSERT_NE(controlled, nullptr) << fallen;
        ASSERT_GT(controlled->health, 0.0f) << fallen;
        EXPECT_EQ(g_pLevelInformation->failureDeadline, 0u) << "the mission runs while one of them lives";
        controlled->ApplyHit(2.0f * controlled->health, nullptr);
        ASSERT_LE(controlled->health, 0.0f);
        // A few seconds on, control has passed on to a living man.
        for (int32_t frame = 0; frame < 400 && fallen < 3 && player->m_pControlledUnit == controlled; ++frame)
            Frames(1);
        if (fallen < 3)
        {
            auto* next = static_cast<CHLOGrunt*>(player->m_pControlledUnit);
            ASSERT_NE(next, controlled) << "control stays with the dead man";
            EXPECT_GT(next->health, 0.0f);
        }
    }
    Frames(10);
    int32_t alive = 0;
    for (HLOID id : SQUAD)
        alive += Soldier(id)->health > 0.0f;
    EXPECT_EQ(alive, 0);
    // The mission's failure is due: the level script is told once its
    // deadline passes.
    EXPECT_NE(g_pLevelInformation->failureDeadline, 0u) << "the last death fails the mission";
}
} // namespace
