// The door between rooms A and B of the demo level, played through the
// player's keys: standing at its use point in room A, ACTION kicks it open;
// through it and out of room B's south doorway he walks into the yard.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/world/SoldierActions.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "world/env/RegionManager.h"
#include "world/space/Portal.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoDoor = PlayedDemoLevelIn<"demodoor">;

bool InRegion(CHLO* soldier, const char* name)
{
    const _REGION* region = g_pRegionManager->FindRegionByName(name);
    return region && CRegionManager::IsPointInRegion(region, soldier->GetPosition());
}
} // namespace

TEST_F(DemoDoor, ActionAtTheUsePointKicksTheDoorOpenAndTheWayLeadsToTheYard)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    auto* door = static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(DOOR));
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(door->doorFlags & DOOR_CLOSED);
    // The walk is the test, not the sentry of room B, who would shoot him.
    ASSERT_NE(g_pAIHandler, nullptr);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    // In room A, facing the door (east) a step short of its use point.
    rifleman->instance->SetPosition(FVEC3(870.0f, 0.0f, 500.0f), 0);
    rifleman->SetRotation(FVEC3(0.0f, 90.0f, 0.0f));
    Frames(3);
    EXPECT_LT(door->usePoint.x, 1000.0f) << "the use point lies in room A";

    Tap(KEY_E);
    EXPECT_EQ(rifleman->action, ACTION_KICK_DOOR) << "ACTION at the use point starts no kick";
    for (int32_t i = 0; i < 50 && (door->doorFlags & (DOOR_CLOSED | DOOR_MOVING)); ++i)
        Play({});
    EXPECT_FALSE(door->doorFlags & (DOOR_CLOSED | DOOR_MOVING)) << "the door is not open";
    ASSERT_NE(door->portals[0], nullptr);
    EXPECT_FALSE(door->portals[0]->m_Closed) << "the open door still closes its doorway";
    // The kick ends and he stands again.
    for (int32_t i = 0; i < 50 && rifleman->action == ACTION_KICK_DOOR; ++i)
        Play({});
    EXPECT_NE(rifleman->action, ACTION_KICK_DOOR);

    // Through the doorway into room B, then south out of its doorway to the
    // yard.
    Play({{KEY_W}, {}});
    for (int32_t i = 0; i < 150 && rifleman->GetPosition().x < 1200.0f; ++i)
        Play({});
    Play({{}, {KEY_W}});
    EXPECT_GT(rifleman->GetPosition().x, 1100.0f) << "he did not walk through the doorway";
    rifleman->instance->SetPosition(FVEC3(1200.0f, 0.0f, 300.0f), 0);
    rifleman->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
    Frames(2);
    Play({{KEY_W}, {}});
    for (int32_t i = 0; i < 300 && !InRegion(rifleman, "Yard"); ++i)
        Play({});
    Play({{}, {KEY_W}});
    EXPECT_TRUE(InRegion(rifleman, "Yard")) << "he never reached the yard; he stands at "
                                            << rifleman->GetPosition().x << ", " << rifleman->GetPosition().z;
}
