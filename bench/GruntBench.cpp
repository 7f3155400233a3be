// The per-frame update of 64 active soldiers (their rule evaluation, action
// animation choice, movement step with the push that keeps each apart from
// the others near him, arrival test and behaviour step; no AI senses), made by
// the game's factory from the demo pack's stat and rule tables and walking a
// waypoint round, with a flat-floor stand-in for the world's mover. The
// counter "frame_share" is the update's share of a 16.7 ms frame (goal: at
// most 0.10).

#include "GruntSquad.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

static void BM_SoldierUpdate64(benchmark::State& state)
{
    static Squad squad;
    if (!squad.ready)
    {
        state.SkipWithError("the demo pack's stat or rule tables did not load");
        return;
    }
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
    {
        squad.clock.m_Time += 17;
        squad.manager->UpdateAll();
    }
    const double seconds = ThreadCpuSeconds() - start;
    ReportGoal(state, "frame_share", state.iterations() ? seconds / double(state.iterations()) / 0.0167 : 0.0,
               GoalKind::AtMost, 0.10);
}
BENCHMARK(BM_SoldierUpdate64)->Unit(benchmark::kMicrosecond);
