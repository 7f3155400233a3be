// The squad orders and the ACTION key in the demo level as the program runs
// them: recorded key messages reach the player's controls through the level
// frame. Q held opens the order screen on a squad member, F calls him to
// follow (his panel's order state follows his behaviour), H holds him, and
// letting Q go closes the screen; E next to the lever in room C works it.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "game/player/LocalPlayer.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/SwitchManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;

using DemoPlayerOrders = PlayedDemoLevelIn<"demoorders">;
} // namespace

TEST_F(DemoPlayerOrders, DemoOrdersTheOrderKeyOpensTheScreenAndItsKeysOrderTheSelectedMember)
{
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    EXPECT_EQ(player->m_OrderScreenOpen, 0);

    Play({{KEY_Q}, {}});
    Frames(1);
    ASSERT_EQ(player->m_OrderScreenOpen, 1);
    CHLOGrunt* member = player->m_pSelectedMember;
    ASSERT_NE(member, nullptr);
    EXPECT_NE(member, rifleman);
    EXPECT_EQ(member->side, rifleman->side);

    // F while Q is held: the member follows the player's soldier.
    Tap(KEY_F);
    EXPECT_EQ(member->leader, rifleman);
    EXPECT_EQ(member->behaviour, BEHAVIOUR_FOLLOW_LEADER);
    // H: he holds his position and leaves his leader.
    Tap(KEY_H);
    EXPECT_EQ(member->leader, nullptr);
    EXPECT_EQ(member->behaviour, BEHAVIOUR_HOLD_POSITION);

    // The up key moves the screen to another member.
    Tap(KEY_UPARROW);
    EXPECT_NE(player->m_pSelectedMember, member);
    EXPECT_NE(player->m_pSelectedMember, rifleman);

    Play({{}, {KEY_Q}});
    Frames(1);
    EXPECT_EQ(player->m_OrderScreenOpen, 0);
    EXPECT_EQ(player->m_pSelectedMember, nullptr);
}

TEST_F(DemoPlayerOrders, DemoOrdersTheActionKeyWorksTheLeverInRoomC)
{
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_NE(g_pSwitchManager, nullptr);
    ASSERT_EQ(g_pSwitchManager->GetCount(), 1);
    CSwitch* lever = g_pSwitchManager->GetSwitch(0);
    ASSERT_NE(lever->m_Flags & SWITCHFLAG_OFF, 0);
    // He stands in the lever's area, facing it.
    rifleman->instance->SetPosition(FVEC3(2500.0f, 0.0f, 880.0f), 1);
    rifleman->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    rifleman->aim = FVEC3(0.0f, 0.0f, 0.0f);
    Frames(1);
    EXPECT_EQ(player->m_ContextAction, 5u);

    Tap(KEY_E);
    // He took the lever's pose: 100 in front of it, facing it.
    EXPECT_NEAR(rifleman->GetPosition().x, 2500.0f, 1.0f);
    EXPECT_NEAR(rifleman->GetPosition().z, 890.0f, 1.0f);
    // When his press ends the lever starts switching on.
    for (int32_t i = 0; i < 200 && (lever->m_Flags & SWITCHFLAG_OFF); ++i)
        Frames(1);
    EXPECT_EQ(lever->m_Flags & SWITCHFLAG_OFF, 0);
}
