// Route searches across a generated level of 256 x 256 smallest leaves (a
// quarter of them blocked at random), by CRouter against a plain A* written
// here over the same marker graph with the same costs and estimates (a binary
// heap with lazy deletion). BM_RouterVsPlainAStar runs the same searches both
// ways, checks that both reach the goal at the same summed step cost, and
// reports the time ratio (goal: at most 1.5). BM_BuildDemoQuadTree builds the
// routing data of a demo-sized level of 64 x 64 leaves (goal: under 100 ms).
// The demo level itself, started as the program starts it:
// BM_DemoLevelRouteVsPlainAStar (routes across its yard, goal: at most 1.5)
// and BM_BuildDemoLevelRouting (its quad tree, markers and router from its
// world, goal: under 100 ms).
//
// The router is not a shortest-path search. Its step cost is the squared
// distance (times the entered marker's weight) and its estimate the squared
// distance to the goal, which overestimates what is left (the square of a sum
// exceeds the sum of the squares), so the search leans toward the goal like a
// greedy search and may close a marker before its cheapest way in is known.
// The counter router_cost_over_shortest measures by how much: the router's
// summed step cost against that of a search with no estimate (Dijkstra's),
// under the same step costs. Its returned path is also thinned of markers on
// an axis-aligned line, so the cost is read from the search (the goal's
// costSoFar), not summed again over the thinned path.

#include "DemoLevel.h"
#include "Goal.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "routing/RoutingWorld.h"
#include "tests/support/world/RoomLevel.h"
#include "tests/support/world/RoutingGridWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <queue>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using demo_level::Silent;

void BlockAtRandom(RoutingGridWorld& world, int32_t side, double share, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution blocked(share);
    for (int32_t z = 0; z < side; z++)
        for (int32_t x = 0; x < side; x++)
            if (blocked(rng))
                world.Set(x, z, RoutingGridWorld::BLOCKED);
}

struct Level
{
    RoutingTestClock clock;
    std::vector<std::pair<uint32_t, uint32_t>> searches;

    Level()
    {
        LogSetSink(Silent, nullptr);
        RoutingGridWorld world(256);
        BlockAtRandom(world, 256, 0.25, 2026);
        constructRoutingData(world);
        // Ends of long routes: leaves near opposite edges in the start's group.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int32_t> edge(0, 255);
        while (searches.size() < 16)
        {
            const CQuadTree* a = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(edge(rng) % 8, edge(rng)));
            const CQuadTree* b =
                CQuadTree::FindLeafAt(RoutingGridWorld::Centre(255 - edge(rng) % 8, edge(rng)));
            if (a->Routable() && b->Routable() &&
                TheMarkerManager->GetMarker(a->m_Marker).group ==
                    TheMarkerManager->GetMarker(b->m_Marker).group)
                searches.emplace_back(a->m_Marker, b->m_Marker);
        }
    }
};

Level& TheLevel()
{
    static Level level;
    return level;
}

// The plain A*: the same step costs and, unless told to search without one
// (then it is Dijkstra's shortest path), the same estimates; start at the start
// marker. Search answers the goal's summed step cost, or -1 when unreached.
class PlainAStar
{
public:
    explicit PlainAStar(uint32_t count, bool estimate = true)
        : m_Cost(count), m_Order(count), m_State(count), m_Estimate(estimate)
    {
    }

    float Search(uint32_t start, uint32_t goal)
    {
        std::fill(m_Cost.begin(), m_Cost.end(), kUnreached);
        std::fill(m_State.begin(), m_State.end(), 0);
        // Ties go to the node opened last, as in the router's open list; a
        // node whose cost falls while it is open keeps its place. Entries left
        // behind by a lower cost are skipped when they come up.
        using Entry = std::tuple<float, int64_t, uint32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        int64_t opened = 0;
        m_Cost[start] = 0.0f;
        m_Order[start] = --opened;
        m_State[start] = kOpen;
        open.emplace(Estimate(start, goal), m_Order[start], start);
        while (!open.empty())
        {
            const auto [value, order, node] = open.top();
            open.pop();
            if (m_State[node] != kOpen || value != m_Cost[node] + Estimate(node, goal))
                continue;
            if (node == goal)
                break;
            m_State[node] = kClosed;
            for (uint16_t link : TheMarkerManager->GetMarker(node).links)
            {
                if (link == 0xFFFF)
                    continue;
                const float cost = m_Cost[node] + RouteHeuristic(node, link);
                if (cost < m_Cost[link])
                {
                    m_Cost[link] = cost;
                    if (m_State[link] != kOpen)
                        m_Order[link] = --opened;
                    m_State[link] = kOpen;
                    open.emplace(cost + Estimate(link, goal), m_Order[link], link);
                }
            }
        }
        return m_Cost[goal] < kUnreached ? m_Cost[goal] : -1.0f;
    }

private:
    static constexpr float kUnreached = 4294967296.0f;
    static constexpr uint8_t kOpen = 1, kClosed = 2;
    float Estimate(uint32_t a, uint32_t goal) const { return m_Estimate ? RouteHeuristic(a, goal) : 0.0f; }

    std::vector<float> m_Cost;
    std::vector<int64_t> m_Order;
    std::vector<uint8_t> m_State;
    bool m_Estimate;
};

// The router's search in a frame of its own (it takes three searches a
// frame); the goal's summed step cost, or -1 when it was not reached.
float RouterSearch(CGameClock& clock, uint32_t start, uint32_t goal)
{
    clock.m_Time++;
    if (TheRouter->Search(start, goal, 1) != 0)
        return -1.0f;
    const RouteSearchNode* node = TheRouter->GetPathHead();
    while (node && node->parent)
        node = node->parent;
    return node && node->marker == goal ? node->costSoFar : -1.0f;
}

void BM_RouterSearch(benchmark::State& state)
{
    Level& level = TheLevel();
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& [start, goal] = level.searches[i++ % level.searches.size()];
        benchmark::DoNotOptimize(RouterSearch(level.clock.clock, start, goal));
    }
}
BENCHMARK(BM_RouterSearch)->Unit(benchmark::kMicrosecond);

void BM_PlainAStar(benchmark::State& state)
{
    Level& level = TheLevel();
    PlainAStar plain(TheMarkerManager->GetCount());
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& [start, goal] = level.searches[i++ % level.searches.size()];
        benchmark::DoNotOptimize(plain.Search(start, goal));
    }
}
BENCHMARK(BM_PlainAStar)->Unit(benchmark::kMicrosecond);

// The same searches by the router and by the plain A*, the router's time
// over the plain one in the counter. Both must reach every goal at the same
// summed cost (the plain one breaks ties as the router does, which matters
// under an overestimating estimate); the run stops with an error when they do
// not.
void CompareWithPlainAStar(benchmark::State& state,
                           const std::vector<std::pair<uint32_t, uint32_t>>& searches, CGameClock& clock)
{
    PlainAStar plain(TheMarkerManager->GetCount());
    PlainAStar shortest(TheMarkerManager->GetCount(), false);
    double routerCost = 0.0, shortestCost = 0.0;
    for (const auto& [start, goal] : searches)
    {
        const float router = RouterSearch(clock, start, goal);
        const float same = plain.Search(start, goal);
        if (router < 0.0f || same < 0.0f || std::fabs(router - same) > 1e-4f * std::max(1.0f, same))
        {
            state.SkipWithError("the router and the plain A* disagree on a route's cost");
            return;
        }
        routerCost += router;
        shortestCost += shortest.Search(start, goal);
    }
    using Clock = std::chrono::steady_clock;
    double routerSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state)
    {
        for (const auto& [start, goal] : searches)
        {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(RouterSearch(clock, start, goal));
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize(plain.Search(start, goal));
            const auto t2 = Clock::now();
            routerSeconds += std::chrono::duration<double>(t1 - t0).count();
            plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    state.counters["markers"] = double(TheMarkerManager->GetCount());
    ReportGoal(state, "router_over_plain", plainSeconds > 0.0 ? routerSeconds / plainSeconds : 0.0,
               GoalKind::AtMost, 1.5);
    state.counters["router_cost_over_shortest"] = shortestCost > 0.0 ? routerCost / shortestCost : 0.0;
}

void BM_RouterVsPlainAStar(benchmark::State& state)
{
    Level& level = TheLevel();
    CompareWithPlainAStar(state, level.searches, level.clock.clock);
}
BENCHMARK(BM_RouterVsPlainAStar)->Unit(benchmark::kMillisecond);

// The mean of the timed builds in milliseconds against the goal of 100.
void ReportBuildGoal(benchmark::State& state, double seconds)
{
    ReportGoal(state, "build_ms", state.iterations() ? seconds * 1000.0 / double(state.iterations()) : 0.0,
               GoalKind::AtMost, 100.0);
}

void BM_BuildDemoQuadTree(benchmark::State& state)
{
    LogSetSink(Silent, nullptr);
    RoutingTestClock clock;
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        RoutingGridWorld world(64);
        BlockAtRandom(world, 64, 0.1, 11);
        state.ResumeTiming();
        const double start = ThreadCpuSeconds();
        constructRoutingData(world);
        seconds += ThreadCpuSeconds() - start;
        benchmark::DoNotOptimize(TheRouter);
    }
    ReportBuildGoal(state, seconds);
    state.counters["markers"] = double(TheMarkerManager->GetCount());
    RemoveRoutingData();
}
BENCHMARK(BM_BuildDemoQuadTree)->Unit(benchmark::kMillisecond);

// The routing build of a generated level, a tenth of it blocked at random,
// by its side in smallest leaves: every leaf without a marker of its own is
// given the nearest marker, so a build that scans every marker for each of
// them grows with the square of the leaves.
void BM_BuildRouteGrid(benchmark::State& state)
{
    LogSetSink(Silent, nullptr);
    RoutingTestClock clock;
    const int32_t side = int32_t(state.range(0));
    RoutingGridWorld world(side);
    BlockAtRandom(world, side, 0.1, 11);
    for (auto _ : state)
    {
        constructRoutingData(world);
        benchmark::DoNotOptimize(TheRouter);
    }
    state.counters["leaves"] = double(side) * side;
    state.counters["markers"] = double(TheMarkerManager->GetCount());
    RemoveRoutingData();
}
BENCHMARK(BM_BuildRouteGrid)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

// Builds of 64 x 64 and 256 x 256 leaves alternated in one run: the time per
// leaf of the larger over that of the smaller (goal: at most 2, as a build
// that grows as n log n or better keeps it).
void BM_RouteGridGrowth(benchmark::State& state)
{
    LogSetSink(Silent, nullptr);
    RoutingTestClock clock;
    RoutingGridWorld small(64);
    BlockAtRandom(small, 64, 0.1, 11);
    RoutingGridWorld large(256);
    BlockAtRandom(large, 256, 0.1, 11);
    double smallSeconds = 0.0, largeSeconds = 0.0;
    for (auto _ : state)
    {
        const double t0 = ThreadCpuSeconds();
        constructRoutingData(small);
        const double t1 = ThreadCpuSeconds();
        constructRoutingData(large);
        const double t2 = ThreadCpuSeconds();
        smallSeconds += t1 - t0;
        largeSeconds += t2 - t1;
    }
    RemoveRoutingData();
    const double perLeafRatio =
        smallSeconds > 0.0 ? (largeSeconds / (256.0 * 256.0)) / (smallSeconds / (64.0 * 64.0)) : 0.0;
    ReportGoal(state, "per_leaf_256_over_64", perLeafRatio, GoalKind::AtMost, 2.0);
}
BENCHMARK(BM_RouteGridGrowth)->Unit(benchmark::kMillisecond);

struct DemoGame : demo_level::Game
{
    int32_t running = 0;
    DemoGame() : demo_level::Game("q2-routingbench") { running = StartLevel(); }
};

DemoGame& TheDemoGame()
{
    static DemoGame game;
    return game;
}

// Builds the demo level's routing data from its world; 0 when the level did
// not start.
int32_t BuildDemoRouting(benchmark::State& state)
{
    if (!TheDemoGame().running)
    {
        state.SkipWithError("the demo level did not start");
        return 0;
    }
    constructRoutingData(EnvironmentRouting());
    return 1;
}

void BM_BuildDemoLevelRouting(benchmark::State& state)
{
    if (!BuildDemoRouting(state))
        return;
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
    {
        constructRoutingData(EnvironmentRouting());
        benchmark::DoNotOptimize(TheRouter);
    }
    ReportBuildGoal(state, ThreadCpuSeconds() - start);
    state.counters["markers"] = double(TheMarkerManager->GetCount());
    state.counters["nodes"] = double(QuadTreeNodeCount);
}
BENCHMARK(BM_BuildDemoLevelRouting)->Unit(benchmark::kMillisecond);

void BM_DemoLevelRouteVsPlainAStar(benchmark::State& state)
{
    if (!BuildDemoRouting(state))
        return;
    // Corner to corner across the yard, both ways and across.
    const float corners[4][2] = {{200, -300}, {3800, -1900}, {3800, -300}, {200, -1900}};
    std::vector<std::pair<uint32_t, uint32_t>> searches;
    for (int32_t a = 0; a < 4; a++)
        for (int32_t b = 0; b < 4; b++)
            if (a != b)
                searches.emplace_back(CQuadTree::FindLeaf(corners[a][0], corners[a][1])->m_Marker,
                                      CQuadTree::FindLeaf(corners[b][0], corners[b][1])->m_Marker);
    CompareWithPlainAStar(state, searches, *g_pGameClock);
}
BENCHMARK(BM_DemoLevelRouteVsPlainAStar)->Unit(benchmark::kMicrosecond);
} // namespace
