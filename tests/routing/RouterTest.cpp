/*
 * Builds small marker graphs by hand and checks the path the router leaves behind and the result
 * code it gives. A table drives one test per graph, while a fixed five-marker graph covers
 * removal, the search budget and ends that cannot be joined. The path sits in state shared between
 * requests, so a test has to read it before it searches again. The clock has to move on before
 * more searches are granted than one tick allows.
 */
#include "routing/Router.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "support/world/RoutingGridWorld.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
struct RouteCase
{
    const char* name;
    std::vector<FVEC3> points;
    std::vector<std::pair<uint32_t, uint32_t>> links;
    std::vector<std::pair<uint32_t, float>> weights;
    uint32_t start, goal;
    // The path after thinning, which can hold fewer markers than the links walked.
    std::vector<uint32_t> expected;
};

// Inner markers of a run with equal x or equal z are dropped, so rows that expect their middle
// markers give them uneven z values. In the first graph the way by marker 1 costs 2,000,000 +
// 1,810,000 and the way by marker 2 costs 10,000,000 + 10,610,000. The weight of 10 on marker 1
// has to outweigh that more than fivefold gap.
const RouteCase ROUTE_CASES[] = {
    {"the shorter of two ways round",
     {{0, 0, 0}, {1000, 0, 1000}, {1000, 0, -3000}, {2000, 0, 100}},
     {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
     {},
     0,
     3,
     {0, 1, 3}},
    // Costs are squared distances: three short hops beat one long one.
    {"short hops before one long link",
     {{0, 0, 0}, {1000, 0, 37}, {2000, 0, -41}, {3000, 0, 0}},
     {{0, 3}, {0, 1}, {1, 2}, {2, 3}},
     {},
     0,
     3,
     {0, 1, 2, 3}},
    {"a heavy marker is passed by",
     {{0, 0, 0}, {1000, 0, 1000}, {1000, 0, -3000}, {2000, 0, 100}},
     {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
     {{1, 10.0f}},
     0,
     3,
     {0, 2, 3}},
    // A run of markers along one z keeps only its ends.
    {"a straight run is thinned to its ends",
     {{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}, {3000, 0, 0}},
     {{0, 1}, {1, 2}, {2, 3}},
     {},
     0,
     3,
     {0, 3}},
    {"a straight run along x ends in a turn",
     {{0, 0, 0}, {0, 0, 1000}, {0, 0, 2000}, {800, 0, 2600}},
     {{0, 1}, {1, 2}, {2, 3}},
     {},
     0,
     3,
     {0, 2, 3}},
    {"backwards along the same graph",
     {{0, 0, 0}, {1000, 0, 1000}, {1000, 0, -3000}, {2000, 0, 100}},
     {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
     {},
     3,
     0,
     {3, 1, 0}},
};

class RouterSearch : public ::testing::TestWithParam<RouteCase>
{
protected:
    RoutingTestClock clock;
};

TEST_P(RouterSearch, FindsTheKnownShortestPath)
{
    const RouteCase& c = GetParam();
    RoutingTestGraph graph(c.points);
    for (const auto& [a, b] : c.links)
        graph.Link(a, b);
    for (const auto& [marker, weight] : c.weights)
        TheMarkerManager->GetMarker(marker).weight = weight;
    // The third argument 1 puts the start marker itself at the head of the path.
    EXPECT_EQ(TheRouter->Search(c.start, c.goal, 1), ROUTE_FOUND) << c.name;
    EXPECT_EQ(RoutingTestGraph::Path(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(RouterTable, RouterSearch, ::testing::ValuesIn(ROUTE_CASES));

class RouterGraph : public ::testing::Test
{
protected:
    // 0 - 1 - 2 straight on, 0 - 3 - 2 round about, 4 alone.
    RouterGraph() : graph({{0, 0, 0}, {1000, 0, 50}, {2000, 0, 0}, {1000, 0, 1500}, {9000, 0, 9000}})
    {
        // By marker 1 the way costs 2 x 1,002,500, by marker 3 it costs 2 x 3,250,000. The z of 50
        // keeps marker 1 from being thinned out of a straight run.
        graph.Link(0, 1);
        graph.Link(1, 2);
        graph.Link(0, 3);
        graph.Link(3, 2);
        TheMarkerManager->Validate();
        clock.Set(100);
    }
    // Declared before the graph, so it is built first and destroyed after it.
    RoutingTestClock clock;
    RoutingTestGraph graph;
};

TEST_F(RouterGraph, ARemovedMarkerMakesTheRouteGoRound)
{
    ASSERT_EQ(TheRouter->Search(0, 2, 1), ROUTE_FOUND);
    EXPECT_EQ(RoutingTestGraph::Path(), (std::vector<uint32_t>{0, 1, 2}));
    clock.Set(101);
    // The links to marker 1 must stop counting at once, as Validate is not called again before the
    // search.
    TheMarkerManager->RemoveMarker(1);
    ASSERT_EQ(TheRouter->Search(0, 2, 1), ROUTE_FOUND);
    EXPECT_EQ(RoutingTestGraph::Path(), (std::vector<uint32_t>{0, 3, 2}));
}

TEST_F(RouterGraph, RequestsPastTheBudgetWaitForALaterTickAndThenGetTheSameRoute)
{
    ASSERT_EQ(TheRouter->Search(0, 2, 1), ROUTE_FOUND);
    const std::vector<uint32_t> first = RoutingTestGraph::Path();
    EXPECT_EQ(TheRouter->Search(2, 0, 1), ROUTE_FOUND);
    EXPECT_EQ(TheRouter->Search(1, 3, 1), ROUTE_FOUND);
    // On squared distance the ways from 1 to 3 by marker 0 and by marker 2 tie at 4,252,500, so
    // the path is recorded here and not spelled out.
    const std::vector<uint32_t> third = RoutingTestGraph::Path();
    EXPECT_EQ(TheRouter->CanSearchThisFrame(), 0);
    // Clock 100 has granted its three searches, so the fourth is refused, although the same
    // request was answered before.
    EXPECT_EQ(TheRouter->Search(0, 2, 1), ROUTE_BUDGET_SPENT);
    EXPECT_EQ(TheRouter->GetLastResult(), ROUTE_BUDGET_SPENT);
    EXPECT_EQ(RoutingTestGraph::Path(), third) << "a refused request leaves the last path alone";
    // The clock standing still renews nothing.
    EXPECT_EQ(TheRouter->Search(0, 2, 1), ROUTE_BUDGET_SPENT);
    clock.Set(140);
    EXPECT_EQ(TheRouter->CanSearchThisFrame(), 1);
    ASSERT_EQ(TheRouter->Search(0, 2, 1), ROUTE_FOUND);
    EXPECT_EQ(RoutingTestGraph::Path(), first);
}

TEST_F(RouterGraph, EndCasesGiveTheirResultCodes)
{
    EXPECT_EQ(TheRouter->Search(4, 4, 0), ROUTE_FOUND);
    EXPECT_EQ(RoutingTestGraph::Path(), std::vector<uint32_t>{4});
    EXPECT_EQ(TheRouter->Search(4, 2, 0), ROUTE_NONE) << "no link to start from";
    EXPECT_EQ(TheRouter->GetPathHead(), nullptr);
    // A new tick renews the budget; four requests on one tick could end in ROUTE_BUDGET_SPENT
    // instead of the codes tested here.
    clock.Set(200);
    // From the start's links, the start itself is not on the path.
    ASSERT_EQ(TheRouter->Search(0, 2, 0), ROUTE_FOUND);
    EXPECT_EQ(RoutingTestGraph::Path(), (std::vector<uint32_t>{1, 2}));
    // Measured to marker 4, marker 3 lies at 120,250,000 squared, marker 2 at 130,000,000 and
    // marker 1 at 144,102,500, so the path stops at 3.
    EXPECT_EQ(TheRouter->Search(0, 4, 1), ROUTE_PARTIAL) << "the goal lies in no group of the start's";
    EXPECT_EQ(RoutingTestGraph::Path(), (std::vector<uint32_t>{0, 3}))
        << "the path ends at the node nearest the goal";
}

// Mends: out-of-range ends are refused, and a failed search never answers
// with a node left over from the search before it.
TEST_F(RouterGraph, BadEndsAndStaleNodesNeverMakeAPath)
{
    EXPECT_EQ(TheRouter->Search(0, 99, 1), ROUTE_NONE);
    // The graph has markers 0 to 4, and 70000 would not even fit a 16-bit index.
    EXPECT_EQ(TheRouter->Search(70000, 2, 1), ROUTE_NONE);
    EXPECT_EQ(TheRouter->GetPathHead(), nullptr);
    clock.Set(300);
    ASSERT_EQ(TheRouter->Search(0, 4, 1), ROUTE_PARTIAL);
    // Marker 4 can reach nothing; its own node is the best this search has.
    EXPECT_EQ(TheRouter->Search(4, 0, 1), ROUTE_PARTIAL);
    // With the start counted as a node the dead end still yields a path of one; with 0 as third
    // argument it gives ROUTE_NONE and no path.
    EXPECT_EQ(RoutingTestGraph::Path(), std::vector<uint32_t>{4});
}

TEST(RouterWeights, ASecondUnitPrefersAnotherWayOfNearlyEqualLength)
{
    RoutingTestClock clock;
    clock.Set(10);
    RoutingTestGraph graph({{0, 0, 0}, {1000, 0, 1000}, {1000, 0, -1010}, {2000, 0, 0}});
    graph.Link(0, 1);
    graph.Link(0, 2);
    graph.Link(1, 3);
    graph.Link(2, 3);
    ASSERT_EQ(TheRouter->Search(0, 3, 1), ROUTE_FOUND);
    EXPECT_EQ(RoutingTestGraph::Path(), (std::vector<uint32_t>{0, 1, 3}));
    // The way by marker 1 costs 4,000,000 and the one by marker 2 costs 4,040,200, a gap of one
    // percent, so a small weight is enough to swap them.
    TheMarkerManager->AddWeight(1, 0.25f);
    ASSERT_EQ(TheRouter->Search(0, 3, 1), ROUTE_FOUND);
    EXPECT_EQ(RoutingTestGraph::Path(), (std::vector<uint32_t>{0, 2, 3}));
}
} // namespace
