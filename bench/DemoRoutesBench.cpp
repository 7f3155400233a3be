// On the demo level, every route request its soldiers could make from where
// they stand to the level's waypoints, route markers and cover points: the
// counter straight_share is the share the quad tree lets go straight, without
// the router. Goal: the straight-line answers for all of them take at most a
// tenth of a 16.7 ms frame (they are asked a few a frame, not all at once).

#include "DemoLevel.h"
#include "routing/CoverPointManager.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/WaypointManager.h"
#include "units/objects/HLOManager.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct DemoGame : demo_level::Game
{
    int32_t running = 0;
    DemoGame() : demo_level::Game("q2-soldierroutesbench") { running = StartLevel(); }
};

void BM_DemoStraightRouteShare(benchmark::State& state)
{
    static DemoGame game;
    if (!game.running || !g_pHLOManager || !TheQuadTree)
    {
        state.SkipWithError("the demo level did not start");
        return;
    }
    std::vector<FVEC3> from, to;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                       [&](CHLO* object) { from.push_back(object->GetPosition()); });
    if (g_pWaypointManager)
        for (int32_t i = 0; i < g_pWaypointManager->GetCount(); ++i)
            to.push_back(g_pWaypointManager->GetPosition(i));
    for (uint32_t i = 0; TheMarkerManager && i < TheMarkerManager->GetCount(); ++i)
        to.push_back(TheMarkerManager->GetMarker(i).position);
    for (int32_t i = 0; g_pCoverPointManager && i < COVER_POINT_COUNT; ++i)
        if (const CCoverPoint* cover = g_pCoverPointManager->GetCoverPoint(i); cover->InUse())
            to.push_back(cover->m_Position);
    int64_t straight = 0, requests = 0;
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
    {
        straight = requests = 0;
        for (const FVEC3& a : from)
            for (const FVEC3& b : to)
                if (CQuadTree::IsInBounds(b))
                {
                    ++requests;
                    straight += CQuadTree::HasClearLine(a, b);
                }
        benchmark::DoNotOptimize(straight);
    }
    state.counters["requests"] = double(requests);
    state.counters["straight_share"] = requests ? double(straight) / double(requests) : 0.0;
    const double seconds = ThreadCpuSeconds() - start;
    ReportGoal(state, "frame_share", state.iterations() ? seconds / double(state.iterations()) / 0.0167 : 0.0,
               GoalKind::AtMost, 0.1);
}
BENCHMARK(BM_DemoStraightRouteShare)->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace
