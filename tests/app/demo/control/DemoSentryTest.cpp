// The sentry at the east end of room B watches the doorway from room A: he
// does not see the player's soldier in room A, nor through the shut door,
// and once the door is open the sentry tracks him, engages him and fires,
// and the soldier loses health.

#include "game/GameOptions.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/SentryFaceOff.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/effects/WorldEventRing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoSentry = PlayedDemoLevelIn<"demosentry">;

TEST_F(DemoSentry, TheSentryWhoSeesThePlayersSoldierFiresAtHimAndHeLosesHealth)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    ASSERT_EQ(rifleman->player, player);
    EXPECT_EQ(sentry->alertness, ALERTNESS_RELAXED);
    ASSERT_NE(sentry->GetCurrentWeapon(), nullptr);
    // The player's side takes damage, as in a new game (a game loaded
    // earlier may have switched it off).
    setFriendlyDamage(1);
    // Only the sentry fights: the two walkers of room B leave and the AI of
    // the player's squad is off.
    ASSERT_NE(g_pAIHandler, nullptr);
    g_pAIHandler->SetOwnSideAIFlag(0);
    Soldier(ROOM_B_BEAT)->SetActive(0);
    Soldier(ROOM_B_CROSSING)->SetActive(0);
    // He stands his ground: no cover behind the crate stack for him.
    g_pAIHandler->m_HuntCoverSwitch = 0;

    // In room A, out of the sentry's sight.
    Frames(50);
    EXPECT_EQ(sentry->engageTarget, nullptr);
    EXPECT_FALSE(sentry->IsTrackedThreat(rifleman));

    // Before the shut door, in line with the sentry: the door hides him.
    rifleman->instance->SetPosition(FVEC3(900, 0, 500), 1);
    rifleman->SetRotation(FVEC3(0, 90, 0));
    const float unhurt = rifleman->health;
    Frames(150);
    EXPECT_FALSE(sentry->IsTrackedThreat(rifleman)) << "not through the shut door";
    EXPECT_EQ(rifleman->health, unhurt);

    // The door opens.
    DoorSetOpen(DOOR, 1.0f);
    const float health = rifleman->health;
    const uint32_t shots = sentry->counters[0];
    for (int32_t frame = 0; frame < 500 && rifleman->health == health; ++frame)
        Frames(1);
    EXPECT_TRUE(sentry->IsTrackedThreat(rifleman));
    EXPECT_EQ(sentry->engageTarget, rifleman);
    EXPECT_GT(sentry->counters[0], shots) << "he fired";
    EXPECT_LT(rifleman->health, health) << "and hit him";
    EXPECT_EQ(rifleman->lastAttacker, sentry);
}
} // namespace

namespace
{
using DemoSentryShout = PlayedDemoLevelIn<"demoshout">;

// The sentry who fires at the player's soldier shouts a second later; the
// lookout of room C hears him and hunts the soldier.
TEST_F(DemoSentryShout, TheSentrysShoutBringsTheLookoutOfRoomC)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    CHLOGrunt* lookout = Soldier(LOOKOUT);
    ASSERT_TRUE(rifleman && sentry && lookout);
    ASSERT_NE(g_pAIHandler, nullptr);
    g_pAIHandler->SetOwnSideAIFlag(0);
    Soldier(ROOM_B_BEAT)->SetActive(0);
    Soldier(ROOM_B_CROSSING)->SetActive(0);
    // In room B, in the sentry's view; he lives on to be hunted.
    rifleman->instance->SetPosition(FVEC3(1300, 0, 700), 1);
    rifleman->SetRotation(FVEC3(0, 90, 0));
    rifleman->SetDamageImmune(1);
    DoorSetOpen(DOOR, 1.0f);
    Frames(20);
    ASSERT_EQ(lookout->target, nullptr);

    // The sentry's first attack: his shout is due a second later.
    uint32_t firstAttack = 0;
    for (int32_t frame = 0; frame < 500 && !sentry->shoutPending; ++frame)
        Frames(1);
    ASSERT_EQ(sentry->shoutPending, 1) << "he attacked and prepares his shout";
    firstAttack = HLOGameTime();
    EXPECT_EQ(sentry->shoutDueTime, firstAttack + 1000);
    for (int32_t frame = 0; frame < 200 && sentry->shoutPending; ++frame)
        Frames(1);
    EXPECT_EQ(sentry->shoutPending, 0) << "he shouted";
    int32_t shouts = 0;
    for (int32_t i = 0; i < g_pWorldEventRing->GetCapacity(); ++i)
    {
        const WorldEvent* e = g_pWorldEventRing->GetEvent(i);
        shouts += e->state == WORLD_EVENT_LIVE && e->owner == sentry && e->radius == 3000.0f;
    }
    EXPECT_EQ(shouts, 1) << "his shout is heard up to 3000 away";
    EXPECT_GE(HLOGameTime(), firstAttack + 1000);

    for (int32_t frame = 0; frame < 200 && lookout->target != rifleman; ++frame)
        Frames(1);
    EXPECT_EQ(lookout->target, rifleman) << "the lookout takes up the sentry's target";
    EXPECT_EQ(lookout->behaviour, BEHAVIOUR_HUNT_ENEMY);
    EXPECT_GE(lookout->alertness, ALERTNESS_WARY);
}

// Only the sentry fights: the two walkers of room B leave and the AI of the
// player's squad is off. The player's soldier stands in the open doorway from
// room A; he stays standing whatever the sentry hits, and the sentry lives
// through a stray round into the barrel beside the crate stack.
void FaceOffAcrossRoomB(CHLOGrunt* rifleman, CHLOGrunt* sentry, CHLOGrunt* beat, CHLOGrunt* crossing)
{
    beat->SetActive(0);
    crossing->SetActive(0);
    FaceTheSentryFromTheDoorway(rifleman, sentry, DOOR);
}

// Engaged by the player's soldier in the doorway from room A, the sentry
// steps behind the crate stack, the stack between him and the doorway, and
// fires from there, kneeling.
TEST_F(DemoSentry, TheSentryUnderFireReachesTheCoverBehindTheCrateStackAndFiresFromIt)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    FaceOffAcrossRoomB(rifleman, sentry, Soldier(ROOM_B_BEAT), Soldier(ROOM_B_CROSSING));
    const FVEC3 cover(1610, 0, 925);
    bool reached = false;
    for (int32_t frame = 0; frame < 1500 && !reached; ++frame)
    {
        Frames(1);
        const FVEC3 at = sentry->GetPosition();
        reached = sentry->coverPoint && std::hypot(at.x - cover.x, at.z - cover.z) < 40.0f;
    }
    ASSERT_TRUE(reached) << "at " << sentry->GetPosition().x << "," << sentry->GetPosition().z;
    const uint32_t shots = sentry->counters[0];
    for (int32_t frame = 0; frame < 750 && sentry->counters[0] == shots; ++frame)
        Frames(1);
    EXPECT_GT(sentry->counters[0], shots) << "he fires from the cover";
    const FVEC3 at = sentry->GetPosition();
    EXPECT_LT(std::hypot(at.x - cover.x, at.z - cover.z), 150.0f) << "and stays by it";
    EXPECT_EQ(sentry->stance, STANCE_KNEEL);
}

// From the cover behind the crate stack the sentry leans out round the
// stack's side, fires at the soldier in the doorway while out, and steps
// back into cover, kneeling all along.
TEST_F(DemoSentry, FromBehindTheCrateStackTheSentryLeansOutFiresAndStepsBack)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    FaceOffAcrossRoomB(rifleman, sentry, Soldier(ROOM_B_BEAT), Soldier(ROOM_B_CROSSING));
    const FVEC3 cover(1610, 0, 925);
    const auto offCover = [&]
    {
        const FVEC3 at = sentry->GetPosition();
        return std::hypot(at.x - cover.x, at.z - cover.z);
    };
    enum : int16_t
    {
        EVADE_BACK_IN_COVER = 2,
        EVADE_PEEKING = 4,
        EVADE_LEANING_OUT = 5,
    };

    // In cover, looking round a side of the stack.
    int32_t frame = 0;
    for (; frame < 1500 && !(sentry->coverPoint && offCover() < 40.0f && sentry->evadeState == EVADE_PEEKING);
         ++frame)
        Frames(1);
    ASSERT_LT(frame, 1500) << "never in cover";

    // He leans out, well clear of the stack's side.
    for (frame = 0; frame < 500 && !(sentry->evadeState == EVADE_LEANING_OUT && offCover() > 60.0f); ++frame)
        Frames(1);
    ASSERT_LT(frame, 500) << "never leaned out";
    EXPECT_LT(offCover(), 120.0f) << "a step round the side, no more";
    EXPECT_EQ(sentry->stance, STANCE_KNEEL);

    // Out there he fires.
    const uint32_t shots = sentry->counters[0];
    for (frame = 0; frame < 500 && sentry->evadeState == EVADE_LEANING_OUT; ++frame)
        Frames(1);
    EXPECT_GT(sentry->counters[0], shots) << "he fired while out";
    EXPECT_EQ(sentry->evadeState, EVADE_BACK_IN_COVER);

    // And he steps back into cover.
    for (frame = 0; frame < 300 && offCover() > 20.0f; ++frame)
        Frames(1);
    EXPECT_LT(offCover(), 20.0f) << "never back in cover";
    EXPECT_NE(sentry->coverPoint, nullptr);
    EXPECT_EQ(sentry->stance, STANCE_KNEEL);
}
} // namespace
