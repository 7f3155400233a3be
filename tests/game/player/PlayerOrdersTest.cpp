// The player's squad orders: ORDER held opens the order screen on the first
// member he may take over, the order keys reach the selected member through
// the squad's order calls (recorded here), the level script's mask narrows
// them, the squad-wide keys, the GO key and the squad's prone toggle.

#include "game/GameCalls.h"
#include "game/player/LocalPlayer.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
struct OrderCall
{
    std::string order;
    CHLOGrunt* leader;
    CHLOGrunt* member;
    bool operator==(const OrderCall&) const = default;
};
std::vector<OrderCall> s_Orders;
int32_t s_Mask = -1; // the script's order mask; -1: no script

class PlayerOrders : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        savedCalls = g_GameCalls;
        savedOrders = g_GruntSquadOrders;
        savedScreens = g_PlayerScreenCalls;
        s_Orders.clear();
        s_Mask = -1;
        g_GameCalls.levelScriptBound = [] { return s_Mask >= 0 ? 1 : 0; };
        g_GameCalls.levelEvent = [](int32_t code, int32_t* args)
        {
            if (code == 62)
                args[1] = s_Mask;
            return 0;
        };
        g_GruntSquadOrders = {
            [](CHLOGrunt* l, CHLOGrunt* m, int32_t) {
                s_Orders.push_back({"hold", l, m});
            },
            [](CHLOGrunt* l, CHLOGrunt* m, int32_t)
            {
                s_Orders.push_back({"follow", l, m});
                return 1;
            },
            [](CHLOGrunt* l) {
                s_Orders.push_back({"squad hold", l, nullptr});
            },
            [](CHLOGrunt* l) {
                s_Orders.push_back({"squad follow", l, nullptr});
            },
            [](CHLOGrunt* l, CHLOGrunt* m) {
                s_Orders.push_back({"fire at will", l, m});
            },
            [](CHLOGrunt* l, int32_t) {
                s_Orders.push_back({"squad lock", l, nullptr});
            },
        };
        leader = Place("SAS_Rifleman", 0, 3);
        second = Place("SAS_Sniper", 0, 3);
        third = Place("SAS_Heavy", 0, 3);
        ASSERT_TRUE(leader && second && third);
        // The squad's order is the order of their ids.
        leader->id = 1;
        second->id = 2;
        third->id = 3;
        s_Squad = {leader, second, third};
        g_PlayerScreenCalls.getSquadMember = [](int32_t n)
        { return n >= 1 && n <= int32_t(s_Squad.size()) ? s_Squad[size_t(n - 1)] : nullptr; };
        // The squad list's walk, as the in-game screen gives it: members no
        // player controls, in squad order, wrapping.
        g_PlayerScreenCalls.firstAvailableSquadMember = [](CLocalPlayer*) { return Walk(nullptr, 0); };
        g_PlayerScreenCalls.nextSquadMember = [](CLocalPlayer* p, int32_t backwards)
        { return Walk(p->m_pSelectedMember, backwards); };
        player.ResetControlStates();
        player.m_pControlledUnit = leader;
        leader->player = &player;
    }
    void TearDown() override
    {
        leader->player = nullptr;
        player.DestroyScreens();
        g_PlayerScreenCalls = savedScreens;
        g_GruntSquadOrders = savedOrders;
        g_GameCalls = savedCalls;
        GruntWorld::TearDown();
    }
    // One frame of the order handling: the keys held this frame and those
    // pressed in it (the others up).
    void Keys(std::initializer_list<int32_t> held, std::initializer_list<int32_t> pressed = {})
    {
        player.ResetControlStates();
        for (int32_t control : held)
            player.m_ControlStates[control] = CONTROL_STATE_DOWN;
        for (int32_t control : pressed)
            player.m_ControlStates[control] = CONTROL_STATE_PRESSED | CONTROL_STATE_DOWN;
        player.UpdateOrderKeys();
        player.UpdateGoKey();
        if (player.m_OrderScreenOpen)
            player.ProcessOrders(0);
    }

    static CHLOGrunt* Walk(CHLOGrunt* from, int32_t backwards)
    {
        const int32_t count = int32_t(s_Squad.size());
        int32_t start = 0;
        for (int32_t i = 0; i < count; ++i)
            if (s_Squad[size_t(i)] == from)
                start = i;
        for (int32_t step = from ? 1 : 0; step <= count; ++step)
        {
            CHLOGrunt* next =
                s_Squad[size_t(backwards ? (start - step + count * 2) % count : (start + step) % count)];
            if (next != from && !next->player && next->health > 0.0f)
                return next;
        }
        return from;
    }

    CHLOGrunt *leader = nullptr, *second = nullptr, *third = nullptr;
    static inline std::vector<CHLOGrunt*> s_Squad;
    CLocalPlayer player;
    GameUpwardCalls savedCalls{};
    GruntSquadOrderCalls savedOrders{};
    PlayerScreenCalls savedScreens{};
};
} // namespace

TEST_F(PlayerOrders, OrdersOrderHeldOpensTheScreenOnTheFirstMemberAndReleaseClosesIt)
{
    player.CreateOrderScreen();
    Keys({}, {CONTROL_ORDER});
    EXPECT_EQ(player.m_OrderScreenOpen, 1);
    EXPECT_EQ(player.m_pSelectedMember, second) << "the first member other than his own soldier";
    Keys({CONTROL_ORDER}, {CONTROL_ORDER_UP});
    EXPECT_EQ(player.m_pSelectedMember, third);
    Keys({CONTROL_ORDER}, {CONTROL_ORDER_UP});
    EXPECT_EQ(player.m_pSelectedMember, second) << "the walk wraps and skips the player's own soldier";
    Keys({CONTROL_ORDER}, {CONTROL_ORDER_DOWN});
    EXPECT_EQ(player.m_pSelectedMember, third);
    Keys({});
    EXPECT_EQ(player.m_OrderScreenOpen, 0);
    EXPECT_EQ(player.m_pSelectedMember, nullptr);
    EXPECT_TRUE(s_Orders.empty());

    // Without another living soldier of his slot there is nobody to order.
    second->health = 0.0f;
    third->health = 0.0f;
    Keys({}, {CONTROL_ORDER});
    EXPECT_EQ(player.m_OrderScreenOpen, 0);
}

TEST_F(PlayerOrders, OrdersTheOrderKeysReachTheSelectedMemberAsTheMaskAllows)
{
    struct Case
    {
        int32_t mask;
        int32_t key;
        const char* order; // null: no order
    };
    const Case cases[] = {
        {-1, CONTROL_ORDER_FOLLOW, "follow"},
        {-1, CONTROL_ORDER_HOLD, "hold"},
        {-1, CONTROL_ORDER_FIRE_AT_WILL_TOGGLE, "fire at will"},
        {0x04, CONTROL_ORDER_FOLLOW, "follow"},
        {0x04, CONTROL_ORDER_HOLD, nullptr},
        {0x04, CONTROL_ORDER_FIRE_AT_WILL_TOGGLE, nullptr},
        {0x04, CONTROL_ORDER_ALL_FOLLOW, nullptr},
        {0x04, CONTROL_ORDER_ALL_HOLD, nullptr},
        {0xff, CONTROL_ORDER_ALL_FOLLOW, "squad follow"},
        {0xff, CONTROL_ORDER_ALL_HOLD, "squad hold"},
    };
    for (const Case& c : cases)
    {
        s_Mask = c.mask;
        s_Orders.clear();
        Keys({}, {CONTROL_ORDER});
        ASSERT_EQ(player.m_OrderScreenOpen, 1) << c.key;
        Keys({CONTROL_ORDER}, {c.key});
        const bool squadWide = c.order && std::string(c.order).rfind("squad", 0) == 0;
        if (!c.order)
            EXPECT_TRUE(s_Orders.empty()) << c.key << " mask " << c.mask;
        else
            EXPECT_EQ(s_Orders, (std::vector<OrderCall>{{c.order, leader, squadWide ? nullptr : second}}))
                << c.key << " mask " << c.mask;
        Keys({});
    }
    // A script that answers 0 closes the screen and forbids every order.
    s_Mask = 0;
    Keys({}, {CONTROL_ORDER});
    EXPECT_EQ(player.m_OrderScreenOpen, 0);
}

TEST_F(PlayerOrders, OrdersAdvanceFirstPointsThenRefusesWithoutAPoint)
{
    Keys({}, {CONTROL_ORDER});
    Keys({CONTROL_ORDER}, {CONTROL_ORDER_ADVANCE});
    EXPECT_EQ(player.m_PointingView, 1) << "the first press starts the pointing view";
    EXPECT_EQ(player.m_HeadViewWanted, 1);
    // Nothing under the crosshair: the member stays where he is.
    second->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    player.m_SightPoint = FVEC3(0.0f, 0.0f, 0.0f);
    Keys({CONTROL_ORDER}, {CONTROL_ORDER_ADVANCE});
    EXPECT_EQ(second->behaviour, BEHAVIOUR_HOLD_POSITION);
    // Another order ends the pointing view.
    Keys({CONTROL_ORDER}, {CONTROL_ORDER_HOLD});
    EXPECT_EQ(player.m_PointingView, 0);
    EXPECT_EQ(player.m_HeadViewWanted, 0);
}

TEST_F(PlayerOrders, OrdersTheFollowHaltKeysToggleAMemberAndGoLocksTheSquad)
{
    second->SetBehaviour(BEHAVIOUR_FOLLOW_LEADER);
    Keys({}, {CONTROL_ORDER, CONTROL_GRUNT_FOLLOW_HALT_1 + 1, CONTROL_GRUNT_FOLLOW_HALT_1 + 2});
    EXPECT_EQ(s_Orders, (std::vector<OrderCall>{{"hold", leader, second}, {"follow", leader, third}}));
    s_Orders.clear();
    Keys({CONTROL_ORDER}, {CONTROL_GRUNT_FOLLOW_HALT_1});
    EXPECT_TRUE(s_Orders.empty()) << "his own soldier takes no order";

    // GO works only with the order screen closed.
    Keys({CONTROL_ORDER}, {CONTROL_GO});
    EXPECT_TRUE(s_Orders.empty());
    Keys({});
    Keys({}, {CONTROL_GO});
    EXPECT_EQ(s_Orders, (std::vector<OrderCall>{{"squad lock", leader, nullptr}}));
    s_Orders.clear();
    s_Mask = 0xff & ~0x20;
    Keys({}, {CONTROL_GO});
    EXPECT_TRUE(s_Orders.empty()) << "the mask without the go bit";
}

// The same keys reaching the squad's own lock orders: GO locks the squad (his
// own soldier with it) and frees it again, each time queueing the leader's
// line half a second on; the fire-at-will order turns over one member's lock.
class PlayerLockOrders : public PlayerOrders
{
protected:
    void SetUp() override
    {
        PlayerOrders::SetUp();
        g_GruntSquadOrders = savedOrders;
        for (CHLOGrunt* soldier : {leader, second, third})
            soldier->SetActive(1);
    }
    static bool Locked(const CHLOGrunt* soldier) { return (soldier->unitFlags & UNIT_HELD) != 0; }
};

TEST_F(PlayerLockOrders, GoLocksTheWholeSquadAndThenFreesIt)
{
    struct Press
    {
        bool locked;
        uint32_t line;
    };
    for (const Press& press : {Press{true, GRUNT2_LINE_LOCK}, Press{false, GRUNT2_LINE_UNLOCK}})
    {
        SCOPED_TRACE(press.locked ? "lock" : "free");
        Keys({});
        Keys({}, {CONTROL_GO});
        for (CHLOGrunt* soldier : {leader, second, third})
            EXPECT_EQ(Locked(soldier), press.locked) << soldier->id;
        EXPECT_EQ(leader->flags2 & (GRUNT2_LINE_LOCK | GRUNT2_LINE_UNLOCK), press.line);
        EXPECT_EQ(leader->orderAckTime, HLOGameTime() + 500);
    }
}

TEST_F(PlayerLockOrders, FireAtWillTurnsOverTheSelectedMembersLock)
{
    for (bool locked : {true, false})
    {
        Keys({}, {CONTROL_ORDER});
        ASSERT_EQ(player.m_OrderScreenOpen, 1);
        Keys({CONTROL_ORDER}, {CONTROL_ORDER_FIRE_AT_WILL_TOGGLE});
        EXPECT_EQ(Locked(second), locked);
        EXPECT_FALSE(Locked(third)) << "the order reaches the selected member alone";
        EXPECT_FALSE(Locked(leader));
        Keys({});
    }
}

TEST_F(PlayerOrders, OrdersAllProneSendsTheSquadDownAndThenUp)
{
    Keys({}, {CONTROL_ORDER, CONTROL_ORDER_ALL_PRONE});
    EXPECT_EQ(leader->baseStance, STANCE_CRAWL);
    for (CHLOGrunt* member : {second, third})
    {
        EXPECT_NE(member->stanceOrderTime, 0u);
        EXPECT_LT(member->stanceOrderTime, clock.m_Time + 250u);
        EXPECT_EQ(member->flags2 & 0x4000000u, 0u) << "ordered down";
    }
    // With every member down or ordered down, the toggle orders them up.
    leader->stance = STANCE_CRAWL;
    Keys({CONTROL_ORDER}, {CONTROL_ORDER_ALL_PRONE});
    EXPECT_EQ(leader->baseStance, STANCE_RUN);
    for (CHLOGrunt* member : {second, third})
        EXPECT_NE(member->flags2 & 0x4000000u, 0u) << "ordered up";
}
