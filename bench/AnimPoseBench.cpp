// Posing 128 animated instances of a 22-joint figure, each with two layers (a
// walk on the whole body, an idle on the upper body) stepped, with events
// fired and the pose rebuilt, against sampling the same walk tracks into the
// same model, world and inverse matrices with no layers, blends or events, in
// the same run (goal: posing costs at most 2x).

#include "PoseScene.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int kInstances = 128;

Scene& Shared()
{
    static Scene scene(kInstances);
    return scene;
}

void PoseTwoLayers(benchmark::State& state)
{
    Scene& s = Shared();
    for (auto _ : state)
        PoseLayered(s);
    state.counters["instances/s"] =
        benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate);
}
BENCHMARK(PoseTwoLayers)->Unit(benchmark::kMicrosecond);

void SampleTracksOnly(benchmark::State& state)
{
    Scene& s = Shared();
    for (auto _ : state)
        SampleOnly(s);
    state.counters["instances/s"] =
        benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate);
}
BENCHMARK(SampleTracksOnly)->Unit(benchmark::kMicrosecond);

// Both alternated within one benchmark: "ratio" is posing's time over plain
// sampling's (goal: at most 2).
void PoseRatio(benchmark::State& state)
{
    Scene& s = Shared();
    using Clock = std::chrono::steady_clock;
    Clock::duration posed{}, sampled{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        PoseLayered(s);
        const auto t1 = Clock::now();
        SampleOnly(s);
        const auto t2 = Clock::now();
        posed += t1 - t0;
        sampled += t2 - t1;
    }
    ReportGoal(state, "ratio", sampled.count() ? double(posed.count()) / double(sampled.count()) : 0.0,
               GoalKind::AtMost, 2.0);
}
BENCHMARK(PoseRatio)->Unit(benchmark::kMicrosecond);
} // namespace
