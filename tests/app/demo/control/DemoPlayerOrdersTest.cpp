// The squad orders and the ACTION key in the demo level as the program runs
// them: recorded key messages reach the player's controls through the level
// frame. Q held opens the order screen on a squad member, F calls him to
// follow (his panel's order state follows his behaviour), H holds him, and
// letting Q go closes the screen; an order given while the fire key is held
// is gestured all the same; with Q held the squad keys order every member at
// once; E next to the lever in room C works it.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "game/player/LocalPlayer.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/UpperBodyStates.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/SwitchManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace recorded_input;

using DemoPlayerOrders = PlayedDemoLevelIn<"demoorders">;

using namespace demo_ids;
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

TEST_F(DemoPlayerOrders, DemoOrdersAnOrderGivenWhileTheFireKeyIsHeldIsStillGestured)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    // The rifle lying in room A, taken in hand.
    auto* rifle = static_cast<CHLOItem*>(g_pHLOManager->GetHLOByID(RIFLE));
    ASSERT_NE(rifle, nullptr);
    rifleman->heldItem = rifle;
    rifle->owner = rifleman;

    // While he wants to fire his upper body goes from rest into the firing
    // state and back, frame by frame; the order key is pressed after a frame
    // that ended in either, so the order meets both.
    struct Order
    {
        int32_t key;
        int32_t before;
        int32_t gesture;
        const char* name;
    };
    static constexpr Order ORDERS[] = {
        {KEY_F, UPPER_NONE, UPPER_SIGNAL_FOLLOW, "follow after a frame at rest"},
        {KEY_F, UPPER_FIRE, UPPER_SIGNAL_FOLLOW, "follow after a frame firing"},
        {KEY_H, UPPER_NONE, UPPER_SIGNAL_STOP, "hold after a frame at rest"},
        {KEY_H, UPPER_FIRE, UPPER_SIGNAL_STOP, "hold after a frame firing"},
    };
    HeldKeys keys;
    for (const Order& order : ORDERS)
    {
        // The fire key held until his upper body fires, and Q held with it
        // to open the order screen.
        bool fired = false;
        for (int32_t i = 0; i < 25 && !fired; ++i)
        {
            keys.Frame({KEY_LCTRL});
            fired = rifleman->upperBodyState == UPPER_FIRE;
        }
        ASSERT_TRUE(fired) << order.name;
        keys.Frame({KEY_LCTRL, KEY_Q});
        for (int32_t i = 0; i < 4 && rifleman->upperBodyState != order.before; ++i)
            keys.Frame({KEY_LCTRL, KEY_Q});
        ASSERT_EQ(player->m_OrderScreenOpen, 1) << order.name;
        ASSERT_EQ(rifleman->upperBodyState, order.before) << order.name;

        keys.Frame({KEY_LCTRL, KEY_Q, order.key});
        EXPECT_EQ(rifleman->upperBodyState, order.gesture) << order.name;

        // The gesture plays out and his upper body fires again.
        bool firing = false;
        for (int32_t i = 0; i < 100 && !firing; ++i)
        {
            keys.Frame({KEY_LCTRL});
            firing = rifleman->upperBodyState == UPPER_FIRE;
        }
        EXPECT_TRUE(firing) << order.name;
        keys.Frame({});
        Frames(5);
    }
    rifleman->heldItem = nullptr;
    rifle->owner = nullptr;
}

TEST_F(DemoPlayerOrders, DemoOrdersTheSquadKeysOrderEveryMemberAtOnce)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    enum Expected
    {
        ALL_FOLLOW,
        ALL_HOLD,
        ALL_PRONE,
    };
    struct Step
    {
        int32_t key;
        Expected expected;
        const char* name;
    };
    static constexpr Step STEPS[] = {
        {KEY_K, ALL_FOLLOW, "ORDER_ALL_FOLLOW"},
        {KEY_L, ALL_HOLD, "ORDER_ALL_HOLD"},
        {KEY_N, ALL_FOLLOW, "ORDER_ALL_FOLLOW_TOGGLE after a hold"},
        {KEY_N, ALL_HOLD, "ORDER_ALL_FOLLOW_TOGGLE after a follow"},
        {KEY_B, ALL_PRONE, "ORDER_ALL_PRONE"},
    };
    for (const Step& step : STEPS)
    {
        Play({{KEY_Q}, {}});
        Frames(1);
        Tap(step.key);
        Play({{}, {KEY_Q}});
        for (HLOID id : FOLLOWERS)
        {
            CHLOGrunt* member = Soldier(id);
            switch (step.expected)
            {
            case ALL_FOLLOW:
                EXPECT_EQ(member->leader, rifleman) << step.name << " " << id;
                EXPECT_EQ(member->behaviour, BEHAVIOUR_FOLLOW_LEADER) << step.name << " " << id;
                break;
            case ALL_HOLD:
                EXPECT_EQ(member->leader, nullptr) << step.name << " " << id;
                EXPECT_EQ(member->behaviour, BEHAVIOUR_HOLD_POSITION) << step.name << " " << id;
                break;
            case ALL_PRONE:
                // Each member goes down a moment after the order.
                EXPECT_TRUE(member->stanceOrderTime != 0 || member->stance == STANCE_CRAWL)
                    << step.name << " " << id;
                break;
            }
        }
    }
    // Each member's AI takes the order in his turn.
    auto allDown = []
    { return std::ranges::all_of(FOLLOWERS, [](HLOID id) { return Soldier(id)->stance == STANCE_CRAWL; }); };
    for (int32_t i = 0; i < 100 && !allDown(); ++i)
        Frames(1);
    for (HLOID id : FOLLOWERS)
        EXPECT_EQ(Soldier(id)->stance, STANCE_CRAWL) << id;
}
