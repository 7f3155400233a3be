// The ladder against the rock in the demo's yard, as the level start makes
// it: its object registers it with the level's ladders, and a soldier sent up
// it mounts at the bottom, climbs to the rock's top and leaves the ladder
// there, frame by frame as the level frame updates its objects.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/effects/MarkerPairList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace demo_ids;

class DemoLadder : public DemoLevelTestBase
{
protected:
    DemoLadder() : DemoLevelTestBase("demoladder") {}
    static void Frame()
    {
        g_pGameClock->m_Time += 40;
        g_pGameClock->m_FrameDelta = 0.04f;
        g_pHLOManager->UpdateAll();
        if (g_pAIHandler)
            g_pAIHandler->Update();
    }
};
} // namespace

TEST_F(DemoLadder, TheLadderStandsAgainstTheRockFromTheGroundToItsTop)
{
    ASSERT_EQ(g_LadderList.count, 1);
    const MarkerPair& ladder = g_LadderList.entries[0];
    ASSERT_NE(ladder.owner, nullptr);
    EXPECT_EQ(ladder.owner->GetId(), LADDER);
    EXPECT_NEAR(ladder.bottom.x, 1060.0f, 0.01f);
    EXPECT_NEAR(ladder.bottom.y, 0.0f, 0.01f);
    EXPECT_NEAR(ladder.bottom.z, -945.0f, 0.01f);
    EXPECT_NEAR(ladder.top.y, 250.0f, 0.01f) << "the rock's top";
    EXPECT_NEAR(std::fabs(ladder.top.z - ladder.bottom.z), 10.0f, 0.01f) << "leaning toward the rock";
    int32_t index = -1, end = -1;
    EXPECT_NEAR(g_LadderList.FindNearestEnd(FVEC3(1060.0f, 0.0f, -900.0f), &index, &end), 45.0f, 0.01f);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(end, 0);
}

TEST_F(DemoLadder, ASoldierSentUpTheLadderClimbsToTheRocksTopAndLeavesIt)
{
    auto* soldier = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(YARD_GUARD));
    ASSERT_NE(soldier, nullptr);
    ASSERT_EQ(g_LadderList.count, 1);
    const MarkerPair& ladder = g_LadderList.entries[0];
    soldier->SetAction(2);
    ASSERT_EQ(soldier->ClimbLadder(0, 0), 1);
    EXPECT_EQ(soldier->ladder, 0);
    EXPECT_EQ(soldier->IsOnLadder(), 1);
    soldier->SetBehaviour(BEHAVIOUR_CLIMB_UP_LADDER);
    soldier->SetMoveState(MOVESTATE_CLIMB_UP_LADDER);

    float highest = soldier->GetPosition().y;
    int32_t left = -1;
    for (int32_t frame = 0; frame < 250 && left < 0; frame++)
    {
        Frame();
        const FVEC3 at = soldier->GetPosition();
        if (soldier->ladder == 0)
        {
            EXPECT_NEAR(at.x, ladder.bottom.x, 0.5f) << "frame " << frame;
            EXPECT_NEAR(at.z, ladder.bottom.z, 0.5f) << "frame " << frame;
            EXPECT_LE(at.y, ladder.top.y) << "frame " << frame;
        }
        highest = std::max(highest, at.y);
        if (soldier->ladder == -1)
            left = frame;
    }
    EXPECT_GE(left, 0) << "he left the ladder at its top";
    EXPECT_FLOAT_EQ(highest, ladder.top.y);
    // The dismount at the top plays out, then he stands.
    for (int32_t frame = 0; frame < 100 && soldier->IsOnLadder(); frame++)
        Frame();
    EXPECT_EQ(soldier->IsOnLadder(), 0);
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_HOLD_POSITION);
}
