// The AI's stance choice in the demo level through the level frame: the
// squad members who follow the player's soldier kneel and rise after him,
// each after a hold of his own of 0.2 to 0.8 s; the room-B sentry hunting
// the player's soldier kneels when he is within 8 m of him and stays up
// farther off.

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

    // C kneels the player's soldier, C again stands him up (walking while
    // he stands still): each follower takes the new stance once his hold
    // has passed since the change.
    // Each soldier's AI turn comes round once a lap of the handler's soldier
    // slice, one soldier a frame.
    uint32_t active = 0;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; ++side)
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object; object = object->next)
            ++active;
    const uint32_t aiLap = active * DemoLevelSession::FRAME_MS;
    const int32_t stances[] = {STANCE_KNEEL, STANCE_WALK};
    for (int32_t wanted : stances)
    {
        Tap(KEY_C);
        Frames(1);
        ASSERT_EQ(rifleman->stance, wanted);
        const uint32_t changed = rifleman->stanceChangeTime;
        uint32_t took[2] = {0, 0};
        for (int32_t frame = 0; frame < 100 && (!took[0] || !took[1]); ++frame)
        {
            Frames(1);
            for (int32_t i = 0; i < 2; ++i)
                if (!took[i] && Soldier(WALKERS[i])->stance == wanted)
                    took[i] = HLOGameTime();
        }
        for (int32_t i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(::testing::Message() << "follower " << WALKERS[i] << " stance " << wanted);
            ASSERT_NE(took[i], 0u) << "he follows the change";
            EXPECT_GE(took[i] - changed, 200u);
            // His AI turn comes round within a lap of the longest hold's end.
            EXPECT_LE(took[i] - changed, 800u + aiLap);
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
