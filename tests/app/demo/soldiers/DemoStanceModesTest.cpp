// The AI's stance choice in the demo level through the level frame: the
// squad members who follow the player's soldier kneel, rise, lie down and
// come up again after him, each after a hold of his own of 0.2 to 0.8 s;
// the room-B sentry hunting the player's soldier kneels when he is within
// 8 m of him and stays up farther off.

#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;

constexpr HLOID RIFLEMAN = 401;
constexpr HLOID WALKERS[] = {402, 403};
constexpr HLOID ROOM_B_BEAT = 503;
constexpr HLOID ROOM_B_CROSSING = 505;
constexpr HLOID SENTRY = 507;
constexpr HLOID DOOR = 201;
constexpr HLOID TANK = 113;

using DemoStanceModes = PlayedDemoLevelIn<"demostancemodes">;

TEST_F(DemoStanceModes, FollowersKneelAndRiseAfterThePlayersSoldierEachAfterHisOwnHold)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    // The yard's tank drives its loop over the spot where they stand, and a
    // man under its hull has no room to stand up: it stays at its corner.
    CHLO* tank = g_pHLOManager->GetHLOByID(TANK);
    ASSERT_TRUE(tank && tank->type == HLOTYPE_VEHICLE);
    static_cast<CHLOVehicle*>(tank)->StopFollowingWaypoints(0);
    rifleman->instance->SetPosition(FVEC3(2250.0f, 0.0f, -1100.0f), 1);
    rifleman->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    const FVEC3 from[] = {FVEC3(2100.0f, 0.0f, -1300.0f), FVEC3(2400.0f, 0.0f, -1300.0f)};
    // The yard rifle's bursts land near them: they stay unhurt for the test.
    rifleman->unitFlags |= UNIT_DAMAGE_IMMUNE;
    for (int32_t i = 0; i < 2; ++i)
    {
        Soldier(WALKERS[i])->instance->SetPosition(from[i], 1);
        Soldier(WALKERS[i])->unitFlags |= UNIT_DAMAGE_IMMUNE;
    }
    Frames(5);
    ASSERT_TRUE(OrderToFollow({WALKERS[0], WALKERS[1]}));
    ASSERT_EQ(rifleman->CountFollowers(), 2);
    Frames(150);
    for (HLOID id : WALKERS)
        ASSERT_EQ(Soldier(id)->stance, rifleman->stance) << "follower " << id;

    // The stance key C: a tap kneels the player's soldier, a tap again
    // stands him up (walking while he stands still), C held lays him down
    // and a tap from there brings him up to a crouch. Each follower takes
    // the new stance once his own hold (drawn at his last change) has passed
    // since the player's change.
    // Each soldier's AI turn comes round once a lap of the handler's soldier
    // slice, one soldier a frame.
    uint32_t active = 0;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; ++side)
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object; object = object->next)
            ++active;
    const uint32_t aiLap = active * DemoLevelSession::FRAME_MS;
    struct Press
    {
        int32_t frames;
        int32_t wanted;
        const char* what;
    };
    // Held for ten frames (400 ms), C lays him down past its 250 ms, before
    // the shortest hold has passed.
    const Press presses[] = {
        {1, STANCE_KNEEL, "tap: kneel"},
        {1, STANCE_WALK, "tap: stand"},
        {10, STANCE_CRAWL, "held: prone"},
        {1, STANCE_KNEEL, "tap from prone: kneel"},
    };
    for (const Press& press : presses)
    {
        uint32_t hold[2];
        for (int32_t i = 0; i < 2; ++i)
            hold[i] = Soldier(WALKERS[i])->StanceHold();
        Hold(KEY_C, press.frames);
        Frames(1);
        ASSERT_EQ(rifleman->stance, press.wanted) << press.what;
        const uint32_t changed = rifleman->stanceChangeTime;
        uint32_t took[2] = {0, 0};
        for (int32_t frame = 0; frame < 100 && (!took[0] || !took[1]); ++frame)
        {
            Frames(1);
            for (int32_t i = 0; i < 2; ++i)
                if (!took[i] && Soldier(WALKERS[i])->stance == press.wanted)
                    took[i] = HLOGameTime();
        }
        for (int32_t i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(::testing::Message() << "follower " << WALKERS[i] << ", " << press.what);
            ASSERT_NE(took[i], 0u) << "he follows the change";
            EXPECT_GE(hold[i], 200u);
            EXPECT_LE(hold[i], 800u);
            EXPECT_GE(took[i] - changed, hold[i]) << "not before his own hold";
            // His AI turn comes round within a lap of his hold's end.
            EXPECT_LE(took[i] - changed, hold[i] + aiLap);
        }
        Frames(30);
    }
}

TEST_F(DemoStanceModes, TheHuntingSentryKneelsWithinEightMetresOfHisEnemy)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    g_pAIHandler->SetOwnSideAIFlag(0);
    Soldier(ROOM_B_BEAT)->SetActive(0);
    Soldier(ROOM_B_CROSSING)->SetActive(0);
    // He stands his ground: no cover behind the crate stack for him.
    g_pAIHandler->m_HuntCoverSwitch = 0;
    rifleman->unitFlags |= UNIT_DAMAGE_IMMUNE;
    DoorSetOpen(DOOR, 1.0f);
    struct Case
    {
        FVEC3 at;
        bool kneels;
        const char* what;
    };
    const Case table[] = {
        {FVEC3(900.0f, 0.0f, 500.0f), false, "950 away"},
        {FVEC3(1250.0f, 0.0f, 500.0f), true, "600 away"},
    };
    for (const Case& c : table)
    {
        SCOPED_TRACE(c.what);
        rifleman->instance->SetPosition(c.at, 1);
        rifleman->SetRotation(FVEC3(0, 90, 0));
        for (int32_t frame = 0; frame < 300 && sentry->engageTarget != rifleman; ++frame)
            Frames(1);
        ASSERT_EQ(sentry->engageTarget, rifleman);
        Frames(50);
        EXPECT_TRUE(sentry->behaviour == BEHAVIOUR_HUNT_ENEMY ||
                    sentry->behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY)
            << sentry->behaviour;
        EXPECT_EQ(sentry->stance == STANCE_KNEEL, c.kneels) << "stance " << sentry->stance;
    }
}
} // namespace
