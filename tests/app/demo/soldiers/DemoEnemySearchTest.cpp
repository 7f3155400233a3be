// An enemy who loses sight of the player's soldier on the demo level searches
// where he saw him last: the room-B sentry engages the soldier in the open
// doorway from room A; the soldier is then out of his sight in a corner of
// room A, and the sentry's next move goes to the doorway, not to where the
// soldier really is. One who only heard him searches where the noise was
// made: the soldier fires out of the sentry's sight in room A and moves on,
// and the sentry heads for where he fired. Nothing but the level frame moves
// the sentry. Room A lies outside room B's guard area, where a plain hunter
// of room B stays: the sentry hunts him persistently, as a hunter who follows
// him anywhere.

#include "support/demo/DemoIds.h"
#include "support/demo/GroundDistance.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

class DemoEnemySearch : public PlayedDemoLevelIn<"demoenemysearch">
{
protected:
    // Only the sentry fights, with the hunt cover switch given, and both
    // live through it; the rest of the squad is away (nobody else in room A
    // for him to see); the door between rooms A and B stands open and links
    // the route markers either side of its doorway (as the level's script
    // gives it them), so routes from room B reach room A.
    void OnlyTheSentryFights(CHLOGrunt* rifleman, CHLOGrunt* sentry, int32_t coverSwitch)
    {
        g_pAIHandler->SetOwnSideAIFlag(0);
        g_pAIHandler->m_HuntCoverSwitch = coverSwitch;
        Soldier(ROOM_B_BEAT)->SetActive(0);
        Soldier(ROOM_B_CROSSING)->SetActive(0);
        for (HLOID id : {402, 403, 404})
            Soldier(id)->SetActive(0);
        rifleman->SetDamageImmune(1);
        sentry->SetDamageImmune(1);
        ASSERT_EQ(DoorAddRouterLinks(DOOR, ROOM_A_DOOR_MARKER, ROOM_B_DOOR_MARKER, 1), 0);
        DoorSetOpen(DOOR, 1.0f);
    }
    // He walks to the point he chose, keeping to it on his later turns (one
    // soldier's turn a frame), till he sees the soldier or stands in the
    // doorway to room A.
    static void WalksToTheDoorwayMakingFor(CHLOGrunt* sentry, const FVEC3& point)
    {
        for (int32_t frame = 0; frame < 750 && sentry->GetPosition().x > 1000.0f && !sentry->engageTarget;
             ++frame)
        {
            Frames(1);
            if (sentry->moveState == MOVESTATE_FOLLOW_ROUTE)
            {
                ASSERT_LT(GroundDistance(sentry->routeDestination, point), 150.0f)
                    << "frame " << frame << ": he makes for " << sentry->routeDestination.x << ","
                    << sentry->routeDestination.z;
            }
        }
        EXPECT_LT(sentry->GetPosition().x, 1050.0f)
            << "he got no farther than " << sentry->GetPosition().x << "," << sentry->GetPosition().z;
    }
};

TEST_F(DemoEnemySearch, OutOfHisSightTheSentrySearchesWhereHeLastSawTheSoldier)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    ASSERT_NE(g_pAIHandler, nullptr);
    // In the open: no cover for him, the random search allowed.
    ASSERT_NO_FATAL_FAILURE(OnlyTheSentryFights(rifleman, sentry, 2));
    const FVEC3 seenAt(900, 0, 500);
    rifleman->instance->SetPosition(seenAt, 1);
    rifleman->SetRotation(FVEC3(0, 90, 0));
    for (int32_t frame = 0; frame < 500 && sentry->engageTarget != rifleman; ++frame)
        Frames(1);
    ASSERT_EQ(sentry->engageTarget, rifleman) << "he never saw the soldier";
    Frames(50);
    ASSERT_EQ(sentry->target, rifleman);
    sentry->ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY, 0);

    // Out of his sight, in room A's south-west corner behind the wall.
    const FVEC3 hidden(150, 0, 150);
    rifleman->instance->SetPosition(hidden, 1);
    sentry->unitFlags2 &= ~UNIT2_HUNT_POINT;
    int32_t frame = 0;
    for (; frame < 750 && !(sentry->unitFlags2 & UNIT2_HUNT_POINT); ++frame)
        Frames(1);
    ASSERT_LT(frame, 750) << "he never went looking for him";
    EXPECT_EQ(sentry->target, rifleman);
    EXPECT_LT(GroundDistance(sentry->huntPoint, seenAt), 150.0f)
        << "he heads for " << sentry->huntPoint.x << "," << sentry->huntPoint.z << ", not where he saw him";
    EXPECT_GT(GroundDistance(sentry->huntPoint, hidden), 600.0f);
}

TEST_F(DemoEnemySearch, HavingOnlyHeardHisShotsTheSentrySearchesWhereTheyWereFired)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    CHLO* object = g_pHLOManager->GetHLOByID(RIFLE);
    ASSERT_TRUE(rifleman && sentry && object && object->type == uint32_t(HLOTYPE_WEAPON));
    ASSERT_NE(g_pAIHandler, nullptr);
    // No cover and no random search: what he heard is all that leads him.
    ASSERT_NO_FATAL_FAILURE(OnlyTheSentryFights(rifleman, sentry, 0));
    auto* rifle = static_cast<CHLOWeapon*>(object);
    rifleman->heldItem = rifle;
    rifle->owner = rifleman;
    // In room A's north-west part, beyond the wall from the sentry's view
    // through the doorway; a unit of the player's stands by him, so his
    // noises are worth making.
    const FVEC3 firedAt(250, 0, 850);
    rifleman->instance->SetPosition(firedAt, 1);
    rifleman->SetRotation(FVEC3(0, 90, 0));
    rifleman->nearestPlayerUnitDistance = 0.0f;
    // A soldier's noises come at most one a second: the level runs past its
    // first second before he fires.
    Frames(30);
    ASSERT_EQ(sentry->target, nullptr) << "he sees him";

    // A burst, then the soldier moves on to room A's north-east corner,
    // behind the wall beside the doorway.
    Hold(KEY_LCTRL, 5);
    Frames(1);
    const FVEC3 hidden(900, 0, 900);
    rifleman->instance->SetPosition(hidden, 1);
    int32_t frame = 0;
    for (; frame < 100 && sentry->target != rifleman; ++frame)
        Frames(1);
    ASSERT_EQ(sentry->target, rifleman) << "he never heard him";
    sentry->ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY, 0);
    sentry->unitFlags2 &= ~UNIT2_HUNT_POINT;
    for (frame = 0; frame < 750 && !(sentry->unitFlags2 & UNIT2_HUNT_POINT); ++frame)
        Frames(1);
    ASSERT_LT(frame, 750) << "he never went looking for him";
    EXPECT_EQ(sentry->engageTarget, nullptr) << "he never saw him";
    EXPECT_LT(GroundDistance(sentry->huntPoint, firedAt), 150.0f)
        << "he heads for " << sentry->huntPoint.x << "," << sentry->huntPoint.z << ", not where he fired";
    EXPECT_GT(GroundDistance(sentry->huntPoint, hidden), 600.0f);
    ASSERT_NO_FATAL_FAILURE(WalksToTheDoorwayMakingFor(sentry, firedAt));
    rifleman->heldItem = nullptr;
    rifle->owner = nullptr;
}
} // namespace
