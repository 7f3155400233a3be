// Skinning a 2,000-vertex figure over 40 joints per frame (a quarter of the
// vertices shared by two joints), against a plain loop that takes every
// vertex's position and normal through its first joint's matrix over the
// same data, in the same run (goal: skinning costs at most 1.5x).

#include "SkinFigure.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
Figure& Shared()
{
    static Figure figure(40);
    return figure;
}

void SkinFigure(benchmark::State& state)
{
    Figure& f = Shared();
    if (!f.ready)
        return state.SkipWithError("the figure was not read");
    for (auto _ : state)
        f.Skin();
}
BENCHMARK(SkinFigure);

void PlainMatrixLoop(benchmark::State& state)
{
    Figure& f = Shared();
    for (auto _ : state)
        f.Plain();
}
BENCHMARK(PlainMatrixLoop);

// Both alternated within one benchmark: "ratio" is skinning's time over the
// plain loop's (goal: at most 1.5).
void SkinningRatio(benchmark::State& state)
{
    Figure& f = Shared();
    if (!f.ready)
        return state.SkipWithError("the figure was not read");
    using Clock = std::chrono::steady_clock;
    Clock::duration skinned{}, plain{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        f.Skin();
        const auto t1 = Clock::now();
        f.Plain();
        const auto t2 = Clock::now();
        skinned += t1 - t0;
        plain += t2 - t1;
    }
    ReportGoal(state, "ratio", plain.count() ? double(skinned.count()) / double(plain.count()) : 0.0,
               GoalKind::AtMost, 1.5);
}
BENCHMARK(SkinningRatio);
} // namespace
