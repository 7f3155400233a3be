// Sight on the demo level: the sentry of room B looks at the player's soldier
// in the same room while the soldier shuffles a step to and fro and now and
// then takes a stride. BM_SightWithMemo lets the sentry reuse his last ray
// while neither has moved far; BM_SightRayEveryCall casts a ray on every
// call. The counter "rays" is the share of calls that cast one ("rays_saved"
// the rest); "agree" is the share of calls both answer alike over the same
// walk (goal: 1; the run stops when they differ), "seen" the share in which
// he is seen.

#include "DemoLevel.h"
#include "app/Shell.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr HLOID SENTRY = 507;
constexpr HLOID RIFLEMAN = 401;
constexpr int32_t AIM_JOINT = 17;
constexpr int kWalk = 64;

struct SightLevel : demo_level::Game
{
    int32_t running = 0;
    CHLOGrunt* sentry = nullptr;
    CHLOGrunt* rifleman = nullptr;
    SightLevel() : demo_level::Game("q2-sightbench")
    {
        running = StartLevel();
        if (!running || !g_pHLOManager)
            return;
        sentry = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(SENTRY));
        rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    }
    // The soldier's place at a step of the walk: a 4-unit shuffle, and a
    // 60-unit stride every eighth step.
    void Place(int step)
    {
        const float shuffle = (step & 1) ? 4.0f : 0.0f;
        const float stride = float((step / 8) % 4) * 60.0f;
        rifleman->instance->SetPosition(FVEC3(1300.0f + stride + shuffle, 0.0f, 700.0f), 1);
    }
    // One look; *ray is set when it cast a ray (the memo took a new point).
    int32_t Look(int32_t memo, int32_t* ray)
    {
        UnitSightMemo before = sentry->sightMemo;
        const int32_t seen = sentry->CanSee(rifleman, AIM_JOINT, 1, 1, memo);
        *ray = !memo || std::memcmp(before.point, sentry->sightMemo.point, sizeof before.point) != 0 ||
               before.object != sentry->sightMemo.object;
        return seen;
    }
};

SightLevel& Shared()
{
    static SightLevel level;
    return level;
}

void RunSight(benchmark::State& state, int32_t memo)
{
    SightLevel& level = Shared();
    if (!level.running || !level.sentry || !level.rifleman)
    {
        state.SkipWithError("the demo level did not start");
        return;
    }
    // The same walk both ways first: the answers must agree.
    std::vector<int32_t> withMemo, everyCall;
    int32_t ray = 0;
    for (int step = 0; step < kWalk; ++step)
    {
        level.Place(step);
        withMemo.push_back(level.Look(1, &ray));
        everyCall.push_back(level.Look(0, &ray));
    }
    int agree = 0, seen = 0;
    for (int step = 0; step < kWalk; ++step)
    {
        agree += withMemo[size_t(step)] == everyCall[size_t(step)];
        seen += everyCall[size_t(step)];
    }
    state.counters["seen"] = double(seen) / double(kWalk);
    if (!ReportExact(state, "agree", double(agree) / double(kWalk), 1.0))
        return state.SkipWithError("the memo and a ray on every call answer differently");

    int64_t rays = 0, calls = 0;
    int step = 0;
    for (auto _ : state)
    {
        level.Place(step++);
        benchmark::DoNotOptimize(level.Look(memo, &ray));
        rays += ray;
        ++calls;
    }
    state.counters["rays"] = double(rays) / double(calls);
    state.counters["rays_saved"] = double(calls - rays) / double(calls);
}

void BM_SightWithMemo(benchmark::State& state)
{
    RunSight(state, 1);
}
BENCHMARK(BM_SightWithMemo)->Unit(benchmark::kMicrosecond);

void BM_SightRayEveryCall(benchmark::State& state)
{
    RunSight(state, 0);
}
BENCHMARK(BM_SightRayEveryCall)->Unit(benchmark::kMicrosecond);
} // namespace
