// The squad follows its leader out into the yard by the order keys, on the
// demo level with its script: the player's rifleman gives the follow order
// with Q held, walks out of room A by the turn keys and W, through the door
// (opened for the guard the script calls, or kicked open with E at its use
// point) and room B's south doorway into the yard, and his three followers
// come out after him. On the way the level's sequence at the door takes
// control away for a while: skipped with Escape, or watched to its end. A
// follower the player has taken over for a few steps and handed back leaves
// his leader's list as he leaves him, so the next follow order calls him
// again with the others.

#include "Tessaro3/Base/Random.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/world/SoldierActions.h"
#include "units/objects/HLODoor.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

struct Point
{
    float x, z;
};

enum class Order
{
    AllFollow,    // Q held, K
    EachFollows,  // Q held, the down arrow to each member and F
    FollowToggle, // Q held, N
};

struct Scenario
{
    // Before the follow order the squad follows, the player takes over the
    // Heavy and walks him a few steps, then takes the rifleman back.
    bool tookOverAFollower;
    bool holdFirst; // Q held, L: the squad holds before the follow order
    Order order;
    bool kickTheDoor;   // E at the door's use point; else the script's guard call opens it
    bool watchSequence; // the sequence at the door runs to its end; else Escape skips it
};

class DemoYardFollowKeys : public PlayedDemoLevelTest
{
protected:
    DemoYardFollowKeys() : PlayedDemoLevelTest("demoyardfollowkeys", "Demo.dll") {}

    // Nobody of the other side fights: each of its soldiers falls as soon as
    // he is about (the level's script brings guards in as the squad goes on),
    // and its vehicles stand out of play.
    static void StillTheOtherSide()
    {
        g_pHLOManager->ForEachActive(1, HLOTYPE_GRUNT,
                                     [](CHLO* object)
                                     {
                                         auto* enemy = static_cast<CHLOGrunt*>(object);
                                         if (enemy->health > 0.0f)
                                             enemy->ApplyHit(2.0f * enemy->health, nullptr);
                                     });
        for (HLOID id : {ENEMY_JEEP, TANK, HELICOPTER})
            g_pHLOManager->GetHLOByID(id)->SetActive(0);
    }
    // A frame with these keys down, the other side kept still.
    void Frame(const std::vector<int32_t>& down)
    {
        StillTheOtherSide();
        keys.Frame(down);
    }
    // Q held, a key pressed with it, and Q let go (the order screen closes
    // in the frame after).
    void OrderKey(int32_t key)
    {
        Frame({KEY_Q});
        Frame({KEY_Q});
        Frame({KEY_Q, key});
        Frame({KEY_Q});
        Frame({});
        Frame({});
    }
    void GiveTheFollowOrder(Order order)
    {
        switch (order)
        {
        case Order::AllFollow:
            OrderKey(KEY_K);
            break;
        case Order::FollowToggle:
            OrderKey(KEY_N);
            break;
        case Order::EachFollows:
            ASSERT_TRUE(OrderToFollow({SNIPER, SQUAD_HEAVY, ENGINEER}));
            break;
        }
    }
    // The sequence at the door has the player's soldier: skipped with
    // Escape, or left to run.
    void SequenceFrame(bool watch)
    {
        if (watch)
            Frame({});
        else
        {
            Frame({KEY_ESC});
            Frame({});
        }
    }
    // One frame of a player's walk toward a point: the turn keys while he
    // faces away from it, W while he faces it.
    void StepToward(CHLOGrunt* soldier, const Point& to)
    {
        const FVEC3 at = soldier->GetPosition();
        const float bearing = std::atan2(to.x - at.x, to.z - at.z) * 180.0f / 3.14159265f;
        const float off = AngleDifference(Yaw(soldier), bearing);
        std::vector<int32_t> down;
        if (off > 8.0f)
            down.push_back(KEY_RIGHTARROW);
        else if (off < -8.0f)
            down.push_back(KEY_LEFTARROW);
        if (std::fabs(off) < 40.0f)
            down.push_back(KEY_W);
        Frame(down);
    }
    // Walks the points in turn as a player does, within the frames for each.
    // False when one was not reached.
    bool Walk(std::initializer_list<Point> points, bool watchSequence)
    {
        CHLOGrunt* rifleman = Soldier(RIFLEMAN);
        for (const Point& to : points)
        {
            int32_t frame = 0;
            for (; frame < 600; ++frame)
            {
                if (player->m_pControlledUnit != rifleman)
                {
                    SequenceFrame(watchSequence);
                    continue;
                }
                const FVEC3 at = rifleman->GetPosition();
                if (std::hypot(to.x - at.x, to.z - at.z) < 50.0f)
                    break;
                StepToward(rifleman, to);
            }
            Frame({});
            if (frame == 600)
                return false;
        }
        return true;
    }
    // At the door's use point in room A he turns to face the door (east)
    // and kicks it open with E.
    void KickTheDoorOpen(bool watchSequence)
    {
        CHLOGrunt* rifleman = Soldier(RIFLEMAN);
        auto* door = static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(DOOR));
        ASSERT_TRUE(door->doorFlags & DOOR_CLOSED) << "the door is shut until he kicks it";
        ASSERT_TRUE(Walk({{door->usePoint.x - 40.0f, 800.0f}, {door->usePoint.x - 40.0f, door->usePoint.z}},
                         watchSequence));
        for (int32_t frame = 0; frame < 100 && std::fabs(AngleDifference(Yaw(rifleman), 90.0f)) > 8.0f;
             ++frame)
            Frame({AngleDifference(Yaw(rifleman), 90.0f) > 0.0f ? KEY_RIGHTARROW : KEY_LEFTARROW});
        for (int32_t frame = 0; frame < 10; ++frame)
            Frame({});
        ASSERT_EQ(player->m_ContextAction, 18u) << "the door's use point is not offered";
        Frame({KEY_E});
        Frame({});
        EXPECT_EQ(rifleman->action, ACTION_KICK_DOOR);
        for (int32_t frame = 0; frame < 100 && (door->doorFlags & (DOOR_CLOSED | DOOR_MOVING)); ++frame)
            Frame({});
        ASSERT_FALSE(door->doorFlags & (DOOR_CLOSED | DOOR_MOVING)) << "the kick did not open the door";
        for (int32_t frame = 0; frame < 100 && rifleman->action == ACTION_KICK_DOOR; ++frame)
            Frame({});
    }
    // GRUNT_n pressed and the soldier he takes walked a few steps, which
    // takes him over from his own mind.
    void TakeOver(int32_t key, HLOID id)
    {
        Frame({key});
        Frame({});
        ASSERT_EQ(player->m_pControlledUnit, Soldier(id));
        for (int32_t frame = 0; frame < 10; ++frame)
            Frame({KEY_W});
        Frame({});
        ASSERT_EQ(player->m_ControlMode, 0);
    }
    // Where the followers are and what they do, for a failure's message.
    static std::string Followers()
    {
        std::string text;
        for (HLOID id : FOLLOWERS)
        {
            CHLOGrunt* man = Soldier(id);
            const FVEC3 at = man->GetPosition();
            text += std::to_string(id) + " at " + std::to_string(int(at.x)) + ", " +
                    std::to_string(int(at.z)) + " behaviour " + std::to_string(man->behaviour) +
                    " move state " + std::to_string(man->moveState) + " leader " +
                    (man->leader ? std::to_string(man->leader->id) : "none") + "; ";
        }
        return text;
    }
    // The leader gives the follow order by the keys (after a hold order when
    // asked) and walks out into the yard; the frames (at most 1500) until
    // every follower has come out south of the rooms' south wall.
    void LeadTheSquadIntoTheYard(const Scenario& scenario)
    {
        CHLOGrunt* rifleman = Soldier(RIFLEMAN);
        ASSERT_EQ(player->m_pControlledUnit, rifleman);
        if (scenario.tookOverAFollower)
        {
            OrderKey(KEY_K);
            ASSERT_EQ(Soldier(SQUAD_HEAVY)->leader, rifleman);
            ASSERT_NO_FATAL_FAILURE(TakeOver(KEY_3, SQUAD_HEAVY));
            EXPECT_EQ(Soldier(SQUAD_HEAVY)->leader, nullptr) << "the player's soldier follows nobody";
            EXPECT_EQ(std::ranges::count(rifleman->followers, Soldier(SQUAD_HEAVY)), 0)
                << "his old leader still lists him";
            ASSERT_NO_FATAL_FAILURE(TakeOver(KEY_1, RIFLEMAN));
        }
        if (scenario.holdFirst)
        {
            OrderKey(KEY_L);
            for (HLOID id : FOLLOWERS)
                ASSERT_EQ(Soldier(id)->behaviour, BEHAVIOUR_HOLD_POSITION) << id;
            Frame({});
        }
        ASSERT_NO_FATAL_FAILURE(GiveTheFollowOrder(scenario.order));
        for (HLOID id : FOLLOWERS)
            EXPECT_EQ(Soldier(id)->leader, rifleman) << id << " was not ordered to follow";
        if (scenario.kickTheDoor)
            ASSERT_NO_FATAL_FAILURE(KickTheDoorOpen(scenario.watchSequence));
        else
        {
            // Across room A's way to the door, where the script calls room B's
            // guard and opens the door for him.
            ASSERT_TRUE(Walk({{700, 800}, {700, 500}}, scenario.watchSequence));
            ASSERT_FALSE(static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(DOOR))->doorFlags & DOOR_CLOSED);
        }
        // Through the doorway, round the open door's leaf, out of room B's
        // south doorway and on into the yard.
        ASSERT_TRUE(Walk({{1150, 500}, {1270, 480}, {1260, 320}, {1200, 220}, {1200, -300}, {1200, -700}},
                         scenario.watchSequence))
            << "he stands at " << rifleman->GetPosition().x << ", " << rifleman->GetPosition().z;
        const auto out = [] {
            return std::ranges::all_of(FOLLOWERS,
                                       [](HLOID id) { return Soldier(id)->GetPosition().z < 0.0f; });
        };
        for (int32_t frame = 0; frame < 1500 && !out(); ++frame)
            Frame({});
        EXPECT_TRUE(out()) << "a follower stayed in the rooms: " << Followers();
    }

    HeldKeys keys;
};

TEST_F(DemoYardFollowKeys, AllFollowTheSquadKeyAndTheSequenceSkipped)
{
    LeadTheSquadIntoTheYard({false, false, Order::AllFollow, false, false});
}

TEST_F(DemoYardFollowKeys, EachMemberCalledWithTheOrderScreenAndTheSequenceWatched)
{
    LeadTheSquadIntoTheYard({false, false, Order::EachFollows, false, true});
}

TEST_F(DemoYardFollowKeys, AfterAHoldOrderTheFollowToggleAndTheDoorKickedOpen)
{
    LeadTheSquadIntoTheYard({false, true, Order::FollowToggle, true, false});
}

// The Heavy, taken over by the player while he followed and given back,
// is called again with the others.
TEST_F(DemoYardFollowKeys, AfterThePlayerTookOverAFollowerAndCameBack)
{
    LeadTheSquadIntoTheYard({true, false, Order::AllFollow, false, false});
}
} // namespace
