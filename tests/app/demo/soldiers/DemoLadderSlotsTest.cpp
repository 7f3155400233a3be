// The ladder script functions on the demo's yard ladder, called through the
// script function table as a level script calls them: a soldier at its foot
// mounts it, is sent up and climbs, and one who jumps off comes down.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/effects/MarkerPairList.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

namespace
{
using namespace demo_ids;
const FVEC3 LADDER_FOOT(1060.0f, 0.0f, -900.0f);

class DemoLadderSlots : public DemoLevelTestBase
{
protected:
    DemoLadderSlots() : DemoLevelTestBase("demoladderslots") {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        soldier = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(YARD_GUARD));
        ASSERT_NE(soldier, nullptr);
        ASSERT_EQ(g_LadderList.count, 1);
    }
    static void Frame()
    {
        g_pGameClock->m_Time += 40;
        g_pGameClock->m_FrameDelta = 0.04f;
        g_pHLOManager->UpdateAll();
        if (g_pAIHandler)
            g_pAIHandler->Update();
    }
    // He stands at the ladder's foot, facing it, in his standing action.
    void StandAtTheFoot()
    {
        soldier->instance->SetPosition(LADDER_FOOT, 1);
        soldier->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
        soldier->SetAction(2);
    }

    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    CHLOGrunt* soldier = nullptr;
};
} // namespace

TEST_F(DemoLadderSlots, MountedAndSentUpHeClimbs)
{
    EXPECT_EQ(t.GruntIsOnLadder(YARD_GUARD), 0);
    // Far from the ladder only the "any ladder" form finds it.
    soldier->instance->SetPosition(FVEC3(2000.0f, 0.0f, -1500.0f), 1);
    EXPECT_EQ(t.GruntMountLadder(YARD_GUARD, 0), 0);
    StandAtTheFoot();
    ASSERT_EQ(t.GruntMountLadder(YARD_GUARD, 0), 1);
    EXPECT_EQ(t.GruntIsOnLadder(YARD_GUARD), 1);
    t.GruntClimbUpLadder(YARD_GUARD);
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_CLIMB_UP_LADDER);
    const float start = soldier->GetPosition().y;
    for (int32_t frame = 0; frame < 40; ++frame)
        Frame();
    EXPECT_GT(soldier->GetPosition().y, start + 20.0f) << "he climbs";
}

TEST_F(DemoLadderSlots, JumpingOffTakesHimOffTheLadder)
{
    StandAtTheFoot();
    ASSERT_EQ(t.GruntMountLadder(YARD_GUARD, 1), 1);
    t.GruntClimbUpLadder(YARD_GUARD);
    for (int32_t frame = 0; frame < 40; ++frame)
        Frame();
    ASSERT_EQ(t.GruntIsOnLadder(YARD_GUARD), 1);
    EXPECT_EQ(t.GruntJumpOffLadder(YARD_GUARD), 1);
    EXPECT_EQ(soldier->ladder, -1);
    for (int32_t frame = 0; frame < 100 && soldier->IsOnLadder(); ++frame)
        Frame();
    EXPECT_EQ(t.GruntIsOnLadder(YARD_GUARD), 0);
    // Off the ladder, the ladder orders do nothing.
    const int32_t behaviour = soldier->behaviour;
    t.GruntClimbDownLadder(YARD_GUARD);
    EXPECT_EQ(soldier->behaviour, behaviour);
    EXPECT_EQ(t.GruntJumpOffLadder(YARD_GUARD), 0);
}
