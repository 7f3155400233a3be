// Route searches across a generated level of 256 x 256 smallest leaves (a
// quarter of them blocked at random), by CRouter against a plain A* written
// here over the same marker graph with the same costs (a binary heap with
// lazy deletion). BM_RouterVsPlainAStar runs the same searches both ways and
// reports the ratio (goal: at most 1.5). BM_BuildDemoQuadTree builds the
// routing data of a demo-sized level of 64 x 64 leaves (goal: under 100 ms).

#include "Tessaro3/Core/Log.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "tests/support/RoutingGridWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

namespace
{
void Silent(LogSeverity, const char*, const char*, void*) {}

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

// The plain A*: the same costs and estimates, start at the start marker.
class PlainAStar
{
public:
    explicit PlainAStar(uint32_t count) : m_Cost(count), m_Closed(count), m_Parent(count) {}

    size_t Search(uint32_t start, uint32_t goal)
    {
        std::fill(m_Cost.begin(), m_Cost.end(), 4294967296.0f);
        std::fill(m_Closed.begin(), m_Closed.end(), 0);
        using Entry = std::pair<float, uint32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        m_Cost[start] = 0.0f;
        m_Parent[start] = start;
        open.emplace(RouteHeuristic(start, goal), start);
        while (!open.empty())
        {
            const uint32_t node = open.top().second;
            open.pop();
            if (m_Closed[node])
                continue;
            if (node == goal)
                break;
            m_Closed[node] = 1;
            for (uint16_t link : TheMarkerManager->GetMarker(node).links)
            {
                if (link == 0xFFFF)
                    continue;
                const float cost = m_Cost[node] + RouteHeuristic(node, link);
                if (cost < m_Cost[link])
                {
                    m_Cost[link] = cost;
                    m_Parent[link] = node;
                    m_Closed[link] = 0;
                    open.emplace(cost + RouteHeuristic(link, goal), link);
                }
            }
        }
        size_t length = 1;
        for (uint32_t node = goal; node != start && length <= m_Cost.size(); node = m_Parent[node])
            length++;
        return length;
    }

private:
    std::vector<float> m_Cost;
    std::vector<uint8_t> m_Closed;
    std::vector<uint32_t> m_Parent;
};

size_t RouterSearch(Level& level, uint32_t start, uint32_t goal)
{
    level.clock.clock.m_Time++;
    TheRouter->Search(start, goal, 1);
    size_t length = 0;
    for (const RouteSearchNode* node = TheRouter->GetPathHead(); node; node = node->parent)
        length++;
    return length;
}

void BM_RouterSearch(benchmark::State& state)
{
    Level& level = TheLevel();
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& [start, goal] = level.searches[i++ % level.searches.size()];
        benchmark::DoNotOptimize(RouterSearch(level, start, goal));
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

void BM_RouterVsPlainAStar(benchmark::State& state)
{
    Level& level = TheLevel();
    PlainAStar plain(TheMarkerManager->GetCount());
    using Clock = std::chrono::steady_clock;
    double routerSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state)
    {
        for (const auto& [start, goal] : level.searches)
        {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(RouterSearch(level, start, goal));
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize(plain.Search(start, goal));
            const auto t2 = Clock::now();
            routerSeconds += std::chrono::duration<double>(t1 - t0).count();
            plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    state.counters["markers"] = double(TheMarkerManager->GetCount());
    state.counters["router_over_plain"] = plainSeconds > 0.0 ? routerSeconds / plainSeconds : 0.0;
}
BENCHMARK(BM_RouterVsPlainAStar)->Unit(benchmark::kMillisecond);

void BM_BuildDemoQuadTree(benchmark::State& state)
{
    LogSetSink(Silent, nullptr);
    RoutingTestClock clock;
    for (auto _ : state)
    {
        state.PauseTiming();
        RoutingGridWorld world(64);
        BlockAtRandom(world, 64, 0.1, 11);
        state.ResumeTiming();
        constructRoutingData(world);
        benchmark::DoNotOptimize(TheRouter);
    }
    state.counters["markers"] = double(TheMarkerManager->GetCount());
    RemoveRoutingData();
}
BENCHMARK(BM_BuildDemoQuadTree)->Unit(benchmark::kMillisecond);
} // namespace
