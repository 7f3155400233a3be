// An enemy soldier whose enemy steps round to his side turns his body after
// him and fires on: his aim alone turns only so far from his body. The
// sentry of room B engages the player's soldier in front of him; the soldier
// steps to the sentry's left, well past where the sentry's aim reaches.

#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;

constexpr HLOID RIFLEMAN = 401;
constexpr HLOID ROOM_B_BEAT = 503;
constexpr HLOID ROOM_B_CROSSING = 505;
constexpr HLOID SENTRY = 507;

using DemoEnemyTurn = PlayedDemoLevelIn<"demoenemyturn">;

TEST_F(DemoEnemyTurn, TheSentryTurnsAfterTheSoldierWhoStepsToHisSideAndFiresOn)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    ASSERT_NE(g_pAIHandler, nullptr);
    // Only the sentry fights; the player's soldier lives through it.
    g_pAIHandler->SetOwnSideAIFlag(0);
    Soldier(ROOM_B_BEAT)->SetActive(0);
    Soldier(ROOM_B_CROSSING)->SetActive(0);
    rifleman->SetDamageImmune(1);

    // In front of the sentry, who faces west from his post.
    rifleman->instance->SetPosition(FVEC3(1400.0f, 0.0f, 500.0f), 1);
    rifleman->SetRotation(FVEC3(0.0f, 90.0f, 0.0f));
    for (int32_t frame = 0; frame < 200 && sentry->counters[0] == 0; ++frame)
        Frames(1);
    ASSERT_EQ(sentry->engageTarget, rifleman);
    ASSERT_GT(sentry->counters[0], 0u) << "he fired at him in front";
    // He settles on his post, firing on.
    Frames(100);

    // 350 to the sentry's left (south of him): he turns south and fires on.
    rifleman->instance->SetPosition(FVEC3(1850.0f, 0.0f, 150.0f), 1);
    Frames(50);
    const uint32_t shots = sentry->counters[0];
    for (int32_t frame = 0; frame < 300 && sentry->counters[0] == shots; ++frame)
        Frames(1);
    EXPECT_EQ(sentry->engageTarget, rifleman);
    EXPECT_GT(sentry->counters[0], shots) << "he never fired at him at his side";
    FVEC3 rotation;
    sentry->GetRotation(rotation);
    EXPECT_LT(std::fabs(AngleDifference(rotation.y, 180.0f)), 45.0f) << "he faces " << rotation.y;
}
} // namespace
