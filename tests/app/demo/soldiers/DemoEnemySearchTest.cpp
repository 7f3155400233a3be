// An enemy who loses sight of the player's soldier on the demo level searches
// where he saw him last: the room-B sentry engages the soldier in the open
// doorway from room A; the soldier is then out of his sight in a corner of
// room A, and the sentry's next move goes to the doorway, not to where the
// soldier really is. Nothing but the level frame moves him. Room A lies
// outside room B's guard area, where a plain hunter of room B stays: the
// sentry hunts him persistently, as a hunter who follows him anywhere.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoEnemySearch = PlayedDemoLevelIn<"demoenemysearch">;

float Across(const FVEC3& a, const FVEC3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

TEST_F(DemoEnemySearch, OutOfHisSightTheSentrySearchesWhereHeLastSawTheSoldier)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    ASSERT_NE(g_pAIHandler, nullptr);
    // Only the sentry fights, in the open (no cover for him, the random
    // search allowed), and both live through it.
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->m_HuntCoverSwitch = 2;
    Soldier(ROOM_B_BEAT)->SetActive(0);
    Soldier(ROOM_B_CROSSING)->SetActive(0);
    rifleman->SetDamageImmune(1);
    sentry->SetDamageImmune(1);
    const FVEC3 seenAt(900, 0, 500);
    rifleman->instance->SetPosition(seenAt, 1);
    rifleman->SetRotation(FVEC3(0, 90, 0));
    // The door links the route markers either side of its doorway (as the
    // level's script gives it them), so routes from room B reach room A.
    ASSERT_EQ(DoorAddRouterLinks(DOOR, ROOM_A_DOOR_MARKER, ROOM_B_DOOR_MARKER, 1), 0);
    DoorSetOpen(DOOR, 1.0f);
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
    EXPECT_LT(Across(sentry->huntPoint, seenAt), 150.0f)
        << "he heads for " << sentry->huntPoint.x << "," << sentry->huntPoint.z << ", not where he saw him";
    EXPECT_GT(Across(sentry->huntPoint, hidden), 600.0f);
}
} // namespace
