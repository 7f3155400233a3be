// The exit search of a vehicle's rider on the demo level: the parked jeep is
// put with its middle inside the yard's rock and its four exits on the
// ground hard against the rock's faces, so that a standing soldier fits at
// none of them, and the driver's search walks all four round the seats
// (the ground under each and the body spheres that meet the rock) before it
// answers that none is clear. BM_ExitSearchAllBlocked times that search,
// BM_OneLineTest a single line test of the same length; the counter
// "line_tests" is the search's time in line tests (goal: at most 40, ten for
// each exit).

#include "DemoLevel.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr HLOID PARKED_JEEP = 101;
constexpr HLOID RIFLEMAN = 401;
// Inside the yard's rock, a little above the ground: the exits at the sides
// and at the back come out against its faces.
const FVEC3 IN_THE_ROCK(865.0f, 20.0f, -1075.0f);

struct CrewLevel : demo_level::Game
{
    int32_t running = 0;
    CHLOVehicle* jeep = nullptr;
    CHLOGrunt* driver = nullptr;
    FVEC3 lineFrom{0.0f, 0.0f, 0.0f};
    FVEC3 lineTo{0.0f, 0.0f, 0.0f};
    CrewLevel() : demo_level::Game("q2-vehiclecrewbench")
    {
        running = StartLevel();
        if (!running || !g_pHLOManager)
            return;
        jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(PARKED_JEEP));
        driver = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
        if (!jeep || !driver || !jeep->crew)
            return;
        const FVEC3 at = IN_THE_ROCK;
        jeep->instance->SetPosition(at, 1);
        jeep->crew[0] = driver;
        lineFrom = at;
        jeep->GetSeatPosition(&lineTo, 0, 1);
        lineTo.y = CLEAR_LINE_HEIGHT;
    }
    ~CrewLevel()
    {
        if (jeep && jeep->crew)
            jeep->crew[0] = nullptr;
    }
    static constexpr float CLEAR_LINE_HEIGHT = 55.0f;
};

CrewLevel& Shared()
{
    static CrewLevel level;
    return level;
}

double SecondsPerCall(int32_t (*call)(CrewLevel&), CrewLevel& level, int32_t calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < calls; ++i)
        benchmark::DoNotOptimize(call(level));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

int32_t SearchExits(CrewLevel& level)
{
    return level.jeep->FindExitPoint(level.driver);
}

int32_t OneLineTest(CrewLevel& level)
{
    CollisionResult hit;
    hit.Clear();
    return g_pEnvironment->LineTest(level.jeep->zone, level.lineFrom, level.lineTo, &hit, 0x5000000, nullptr);
}

bool Ready(benchmark::State& state, CrewLevel& level)
{
    if (!level.running || !level.jeep || !level.driver)
    {
        state.SkipWithError("the demo level did not start");
        return false;
    }
    if (SearchExits(level) != 2)
    {
        state.SkipWithError("an exit of the jeep in the rock is clear");
        return false;
    }
    return true;
}

void BM_ExitSearchAllBlocked(benchmark::State& state)
{
    CrewLevel& level = Shared();
    if (!Ready(state, level))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchExits(level));
    ReportGoal(state, "line_tests",
               SecondsPerCall(SearchExits, level, 2000) / SecondsPerCall(OneLineTest, level, 2000),
               GoalKind::AtMost, 40.0);
}
BENCHMARK(BM_ExitSearchAllBlocked)->Unit(benchmark::kMicrosecond);

void BM_OneLineTest(benchmark::State& state)
{
    CrewLevel& level = Shared();
    if (!Ready(state, level))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(OneLineTest(level));
}
BENCHMARK(BM_OneLineTest)->Unit(benchmark::kMicrosecond);
} // namespace
