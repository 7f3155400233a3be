/*
 * Runs searches over small hand-made marker graphs and checks what a CMoveInfo keeps of them: the
 * path entries, the walk along them, and the marker memories for the two ends of a route. The
 * router and the marker manager are reached through globals, so a graph or a routing build has to
 * exist first. A route test searches and then calls SetRoute, which is handed no path and takes up
 * the one the router has just found. The memory tests call UpdateMarkerMemory until it returns 1,
 * with DecayWeights between calls to begin a new frame.
 */
#include "routing/MoveInfo.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "support/LogCapture.h"
#include "support/world/RoutingGridWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Markers a, b, c in a bent line, searched from a to c.
class MoveInfoRoute : public ::testing::Test
{
protected:
    MoveInfoRoute() : graph({{0, 0, 0}, {1000, 0, 300}, {2000, 0, -200}})
    {
        graph.Link(0, 1);
        graph.Link(1, 2);
        clock.Set(50);
        move.AllocMemory();
    }
    void Route(uint32_t flags)
    {
        // An ASSERT returns from the function it stands in, so this helper has to be void, and a
        // failed search skips SetRoute.
        ASSERT_EQ(TheRouter->Search(0, 2, 1), ROUTE_FOUND);
        move.SetRoute(start, goal, flags);
    }
    std::vector<uint16_t> Entries() const
    {
        return std::vector<uint16_t>(move.m_pPath.get(), move.m_pPath.get() + move.m_PathLength);
    }

    // Members are built in this order and destroyed in reverse, so the move goes before the graph
    // it was routed over.
    RoutingTestClock clock;
    RoutingTestGraph graph;
    CMoveInfo move;
    const FVEC3 start{-100.0f, 0.0f, 10.0f};
    const FVEC3 goal{2100.0f, 0.0f, -250.0f};
};

TEST_F(MoveInfoRoute, ARouteListsItsMarkersThenTheDestinationAndWeighsThem)
{
    Route(0);
    EXPECT_EQ(Entries(), (std::vector<uint16_t>{0, 1, 2, PATH_POINT_ENTRY}));
    // Without ROUTEFLAG_NO_WEIGHT, SetRoute raises the weight of each marker on the path from its
    // resting 1.0 to 1.25.
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(TheMarkerManager->GetMarker(i).weight, 1.25f);
    EXPECT_EQ(move.m_Destination.x, goal.x);
    EXPECT_EQ(move.m_RouteKind, 1u);
    FVEC3 point;
    // Entry 3 is PATH_POINT_ENTRY, which names no marker, so its point comes from the stored
    // destination.
    move.GetPathPoint(3, point, 1);
    EXPECT_EQ(point.x, goal.x);
    EXPECT_EQ(move.GetNextMarker(), 1);
    EXPECT_EQ(move.GetRemaining(), 4);
    // Three steps lead from entry 0 to entry 3, the destination, and return 0 because an entry is
    // still left. The fourth step runs off the end and returns 1, after which there is no current
    // point.
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(move.Advance(1), 0);
    EXPECT_EQ(move.IsOnLastLeg(), 1);
    EXPECT_EQ(move.m_LastMarker, 2);
    EXPECT_EQ(move.Advance(1), 1);
    EXPECT_EQ(move.GetCurrentPoint(), nullptr);
    EXPECT_EQ(move.IsOnLastLeg(), 0);
}

TEST_F(MoveInfoRoute, FlagsAddTheStartEntryOrEndAtTheLastMarker)
{
    Route(ROUTEFLAG_START_ENTRY | ROUTEFLAG_NO_WEIGHT);
    EXPECT_EQ(Entries(), (std::vector<uint16_t>{PATH_POINT_ENTRY, 0, 1, 2, PATH_POINT_ENTRY}));
    EXPECT_EQ(TheMarkerManager->GetMarker(1).weight, 1.0f);
    const FVEC3* current = move.GetCurrentPoint();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->x, start.x);
    clock.Set(51);
    // The same move is routed again, so three entries replace the five. With no destination entry
    // the route ends at marker 2, x 2000, and not at the goal's 2100.
    Route(ROUTEFLAG_END_AT_MARKER);
    EXPECT_EQ(Entries(), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(move.m_Destination.x, 2000.0f);
    move.SetDirectDestination(goal);
    EXPECT_EQ(move.IsOnLastLeg(), 1);
    EXPECT_EQ(move.GetCurrentPoint()->z, goal.z);
}

// Mend: an empty path has no entry to remember.
TEST_F(MoveInfoRoute, AdvanceOnAnEmptyPathEndsWithoutReadingAnEntry)
{
    Route(0);
    // Reset empties the path Route has just filled. From here 0xFFFF stands for no marker.
    move.Reset();
    EXPECT_EQ(move.Advance(1), 1);
    EXPECT_EQ(move.m_LastMarker, 0xFFFF);
    EXPECT_EQ(move.GetCurrentMarker(), 0xFFFF);
    EXPECT_EQ(move.CurrentMarkerFlag(), 0);
}

// Mend: a path longer than the buffer ends at its last kept marker.
TEST(MoveInfoLongRoute, APathBeyond500EntriesIsCutAndEndsAtItsLastMarker)
{
    LogCapture log;
    RoutingTestClock clock;
    std::vector<FVEC3> points;
    // Marker i stands at x = 100 * i, so a position tells which marker it came from.
    for (int32_t i = 0; i < 700; i++)
        points.push_back(FVEC3(float(i) * 100.0f, 0.0f, (i % 2) ? 40.0f : 0.0f));
    RoutingTestGraph graph(points);
    for (uint32_t i = 0; i + 1 < 700; i++)
        graph.Link(i, i + 1);
    CMoveInfo move;
    ASSERT_EQ(move.AllocMemory(), 1);
    ASSERT_EQ(TheRouter->Search(0, 699, 1), ROUTE_FOUND);
    ASSERT_EQ(RoutingTestGraph::Path().size(), 700u);
    // The start entry takes slot 0, so slot i holds marker i - 1. The last of the 500 slots, 499,
    // holds marker 498, whose x of 49800 replaces the requested 70000 as the destination.
    move.SetRoute(FVEC3(0, 0, 0), FVEC3(70000, 0, 0), ROUTEFLAG_START_ENTRY);
    EXPECT_EQ(move.m_PathLength, ROUTE_PATH_ENTRIES);
    EXPECT_EQ(move.m_pPath[ROUTE_PATH_ENTRIES - 1], 498);
    EXPECT_EQ(move.m_Destination.x, 49800.0f);
    EXPECT_TRUE(log.Contains("cut short"));
}

class MoveInfoMemory : public ::testing::Test
{
protected:
    MoveInfoMemory() : world(4), graph({{0, 0, 0}, {500, 0, 0}, {3000, 0, 0}, {100, 0, 0}, {5000, 0, 0}}) {}
    RoutingGridWorld world;
    RoutingTestGraph graph;
    CMoveInfo move;
};

TEST_F(MoveInfoMemory, AScanWithNoVisibleMarkerEndsWithTheNearest)
{
    world.sightClear = 0;
    const FVEC3 point(120, 0, 0);
    int32_t calls = 0;
    while (!move.UpdateMarkerMemory(RoutingGridWorld::Zone(), point, 2, 0) && calls < 20)
    {
        // This also clears the frame's count of line tests; a scan that has used them up cannot go
        // on before that.
        TheMarkerManager->DecayWeights();
        calls++;
    }
    // From x 120, marker 3 at x 100 is 20 away and marker 0 is 120 away. Slot 0 of a memory holds
    // the nearest marker, slot 1 the nearest one in sight.
    EXPECT_EQ(move.GetMemoryMarker(0, 0), 3);
    EXPECT_EQ(move.GetMemoryMarker(0, 1), 3) << "no visible marker: the nearest stands in";
    EXPECT_EQ(move.MemoryCovers(0, &point), 1);
    const FVEC3 far(500, 0, 0);
    EXPECT_EQ(move.MemoryCovers(0, &far), 0);
    EXPECT_EQ(move.UpdateMarkerMemory(nullptr, point, 2, 0), 0) << "the start memory needs a zone";
}

TEST_F(MoveInfoMemory, ThreeLineTestsAFrameStopTheScanAtTheMarkerThatNeedsOne)
{
    TheMarkerManager->m_LineTestsThisFrame = 3;
    EXPECT_EQ(move.UpdateMarkerMemory(RoutingGridWorld::Zone(), FVEC3(0, 0, 40), 5, 0), 0);
    // The scan stays on marker 0 instead of passing it by untested, so the next frame takes it up
    // again.
    EXPECT_EQ(move.m_Memories[0].scanIndex, 0);
    TheMarkerManager->DecayWeights();
    EXPECT_EQ(move.UpdateMarkerMemory(RoutingGridWorld::Zone(), FVEC3(0, 0, 40), 5, 0), 1);
    // Marker 0 is 40 away and the next nearest, marker 3, about 108, so nothing later can replace
    // it.
    EXPECT_EQ(world.rayCasts, 1) << "once marker 0 is seen, no farther marker needs a test";
    EXPECT_EQ(move.GetMemoryMarker(0, 1), 0);
}

// Mend: a goal memory whose point moved keeps its zone and completes again.
TEST_F(MoveInfoMemory, AMovedGoalMemoryCompletesAgain)
{
    move.SetRouteEnds(FVEC3(4900, 0, 0), 0, 0xFFFF);
    EXPECT_EQ(move.m_RequestMode, 2u);
    int32_t calls = 0;
    while (!move.UpdateMarkerMemory(nullptr, FVEC3(4900, 0, 0), 5, 1) && calls++ < 10)
        TheMarkerManager->DecayWeights();
    ASSERT_EQ(move.GetMemoryMarker(1, 1), 4);
    calls = 0;
    // Marker 4 was 100 from the first point; the new point is 50 from marker 2, so the finished
    // scan has to start over.
    while (!move.UpdateMarkerMemory(nullptr, FVEC3(3050, 0, 0), 5, 1) && calls++ < 10)
        TheMarkerManager->DecayWeights();
    EXPECT_EQ(move.GetMemoryMarker(1, 1), 2);
}

// Mend: with no markers at all the scan completes at once with none.
TEST(MoveInfoNoMarkers, AScanOverNoMarkersCompletesAtOnce)
{
    RoutingTestGraph graph({});
    CMoveInfo move;
    EXPECT_EQ(move.UpdateMarkerMemory(RoutingGridWorld::Zone(), FVEC3(0, 0, 0), 4, 0), 1);
    EXPECT_EQ(move.GetMemoryMarker(0, 1), 0xFFFF);
}
} // namespace

namespace
{
TEST(MoveInfoOffset, PointsOnLeafMarkersSpreadAcrossTheirLeaf)
{
    LogCapture log;
    RoutingTestClock clock;
    RoutingGridWorld world(8);
    // One blocked cell forces the tree to split; a fully open world would be a single leaf with a
    // single marker and no route to walk.
    world.Set(3, 3, RoutingGridWorld::BLOCKED);
    constructRoutingData(world);
    const uint16_t from = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(0, 0))->m_Marker;
    const CQuadTree* goalLeaf = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(7, 7));
    ASSERT_EQ(TheRouter->Search(from, goalLeaf->m_Marker, 1), ROUTE_FOUND);
    CMoveInfo move;
    move.AllocMemory();
    move.SetRoute(RoutingGridWorld::Centre(0, 0), RoutingGridWorld::Centre(7, 7), ROUTEFLAG_END_AT_MARKER);
    ASSERT_GE(move.m_PathLength, 2);
    const uint16_t last = move.m_pPath[move.m_PathLength - 1];
    EXPECT_EQ(last, goalLeaf->m_Marker);
    FVEC3 exact, spread;
    move.GetPathPoint(move.m_PathLength - 1, exact, 0);
    move.GetPathPoint(move.m_PathLength - 1, spread, 1);
    EXPECT_EQ(exact.x, TheMarkerManager->GetMarker(last).position.x);
    // With a last argument of 1 the point moves off the marker by 0.9 of the leaf's half size
    // times the offset. The goal leaf has half size 500, so an offset of 0.5 shifts x by 225.
    EXPECT_FLOAT_EQ(spread.x, exact.x + 0.9f * goalLeaf->m_HalfSize * move.m_LateralOffset.x);
    EXPECT_FLOAT_EQ(spread.z, exact.z + 0.9f * goalLeaf->m_HalfSize * move.m_LateralOffset.z);
    EXPECT_EQ(spread.y, exact.y);
    RemoveRoutingData();
}
} // namespace
