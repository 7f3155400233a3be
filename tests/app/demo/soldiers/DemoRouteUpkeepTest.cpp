// A soldier standing idle off the route markers' ground on the demo level
// (on a quad-tree leaf that is not routable, in the middle of room A) looks for the marker
// nearest him while he stands; a route asked of him there then starts from
// that marker at once, without a scan, and takes him back onto routable
// ground. Told he may not flee, or standing on routable ground, he looks for
// none.

#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoRouteUpkeep = PlayedDemoLevelIn<"demorouteupkeep">;

bool Routable(const FVEC3& at)
{
    const CQuadTree* leaf = CQuadTree::FindLeafAt(at);
    return leaf && leaf->Routable();
}

void StandIdleAt(CHLOGrunt* soldier, const FVEC3& at)
{
    soldier->instance->SetPosition(at, 1);
    CEnvInstance* zone = g_pEnvironment->FindZoneAt(at + FVEC3(0.0f, 50.0f, 0.0f));
    soldier->SetZone(zone);
    soldier->SetRegionLink(zone);
    soldier->SyncZoneLink();
    soldier->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
}

TEST_F(DemoRouteUpkeep, AnIdleSoldierOffTheRouteGroundKeepsTheMarkerNearestHimForHisNextRoute)
{
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    // The middle of room A lies off the route ground; the marker by its
    // doorway on it.
    const FVEC3 off(500.0f, 0.0f, 600.0f);
    ASSERT_FALSE(Routable(off));
    ASSERT_NE(TheMarkerManager, nullptr);
    const FVEC3 marker = TheMarkerManager->GetMarker(ROOM_A_DOOR_MARKER).position;
    const FVEC3 on(marker.x, 0.0f, marker.z);
    ASSERT_TRUE(Routable(on));

    struct Case
    {
        const char* where;
        FVEC3 at;
        uint32_t heldFlag;
        bool scans;
    };
    const Case cases[] = {
        {"off the route ground", off, 0, true},
        {"off the route ground, told he may not flee", off, UNIT_NO_FLEE, false},
        {"on the route ground", on, 0, false},
    };
    CHLOGrunt* sniper = Soldier(SNIPER);
    ASSERT_NE(sniper, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        sniper->unitFlags = (sniper->unitFlags & ~UNIT_NO_FLEE) | c.heldFlag;
        StandIdleAt(sniper, c.at);
        sniper->moveInfo.ResetMemory(0);
        Frames(25);
        const FVEC3 here = sniper->GetPosition();
        EXPECT_LT(std::hypot(here.x - c.at.x, here.z - c.at.z), 5.0f) << "he stands where he was put";
        const bool scanned = sniper->moveInfo.MemoryCovers(0, &here) != 0;
        EXPECT_EQ(scanned, c.scans);
        if (!c.scans)
            continue;
        const uint16_t nearest = sniper->moveInfo.GetMemoryMarker(0, 0);
        EXPECT_NE(nearest, NO_MARKER) << "the marker nearest him is known";
        // Sent to the doorway, he follows a route from that marker at once.
        sniper->unitFlags &= ~UNIT_NO_FLEE;
        ASSERT_EQ(sniper->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE), 1);
        ASSERT_EQ(sniper->RequestRoute(on, 0), 1);
        EXPECT_EQ(sniper->moveState, MOVESTATE_FOLLOW_ROUTE) << "no scan first";
        int32_t frame = 0;
        for (; frame < 100 && !Routable(sniper->GetPosition()); ++frame)
            Frames(1);
        EXPECT_TRUE(Routable(sniper->GetPosition())) << "he walked back onto the route ground";
    }
    sniper->unitFlags &= ~UNIT_NO_FLEE;
}
} // namespace
