// The unit script functions as a level script calls them in its frame: the
// demo level's simulation frame alone and with 200 unit slot calls (questions
// and settings over the level's soldiers, through the script function
// table), alternated in the same run. "slots_over_frame" is what the calls
// add to the simulation frame, "share_of_16ms" what they take of a 16.7 ms
// frame (goal: under 1%).

#include "DemoLevel.h"
#include "app/level/LevelFrame.h"
#include "script/ScriptFunctionTable.h"
#include "units/objects/HLOManager.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
demo_level::Game& Shared()
{
    static demo_level::Game game("q2-scriptslotsbench");
    return game;
}

// The ids of the level's soldiers, active or not.
std::vector<HLOID> SoldierIds()
{
    std::vector<HLOID> ids;
    for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
    {
        for (CHLO* o = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); o; o = o->next)
            ids.push_back(o->id);
        for (CHLO* o = g_pHLOManager->GetFirstInactive(side, HLOTYPE_GRUNT); o; o = o->next)
            ids.push_back(o->id);
    }
    return ids;
}

// 200 calls, ten slots in turn over the soldiers: what a mission script
// asks and sets every frame.
int32_t CallUnitSlots(const std::vector<HLOID>& ids)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    const float point[3] = {0.0f, 0.0f, 0.0f};
    int32_t answers = 0;
    for (int32_t call = 0; call < 200; call += 10)
    {
        const HLOID id = ids[size_t(call / 10) % ids.size()];
        const HLOID other = ids[size_t(call / 10 + 1) % ids.size()];
        answers += t.UnitIsDead(id);
        answers += int32_t(t.UnitGetHealth(id));
        answers += t.UnitIsNearUnit(id, other, 500.0f);
        answers += t.UnitIsNearPoint(id, point, 1000.0f);
        answers += t.UnitIsInRegion(id, 0);
        answers += t.GruntGetAlertnessLevel(id);
        answers += t.UnitGetSide(id);
        answers += t.UnitIsUnitInViewCone(id, other, 150.0f);
        answers += t.UnitSetStateFlag10(id, t.UnitGetStateFlag10(id)) != nullptr;
    }
    return answers;
}

// The demo level started and its soldiers' ids; none (the run skipped) when
// it does not start or has no soldier.
std::vector<HLOID> StartWithSoldiers(benchmark::State& state)
{
    if (!Shared().StartLevel())
    {
        state.SkipWithError("the demo level did not start");
        return {};
    }
    std::vector<HLOID> ids = SoldierIds();
    if (ids.empty())
    {
        state.SkipWithError("the demo level has no soldier");
        EndCurrentStage();
    }
    return ids;
}

void BM_FrameWithUnitSlotCalls(benchmark::State& state)
{
    const std::vector<HLOID> ids = StartWithSoldiers(state);
    if (ids.empty())
        return;
    using Clock = std::chrono::steady_clock;
    Clock::duration plain{}, withSlots{};
    int32_t answers = 0;
    for (auto _ : state)
    {
        const auto a = Clock::now();
        UpdateLevel();
        const auto b = Clock::now();
        UpdateLevel();
        answers += CallUnitSlots(ids);
        const auto c = Clock::now();
        plain += b - a;
        withSlots += c - b;
    }
    benchmark::DoNotOptimize(answers);
    EndCurrentStage();
    const double added = std::chrono::duration<double>(withSlots - plain).count();
    const double frames = double(state.iterations());
    state.counters["slots_over_frame"] =
        plain.count() ? double((withSlots - plain).count()) / double(plain.count()) : 0.0;
    ReportGoal(state, "share_of_16ms", frames > 0.0 ? added / frames / (1.0 / 60.0) : 0.0, GoalKind::AtMost,
               0.01);
}
BENCHMARK(BM_FrameWithUnitSlotCalls)->Unit(benchmark::kMicrosecond);

// The 200 calls alone, for the cost of one call.
void BM_UnitSlotCalls(benchmark::State& state)
{
    const std::vector<HLOID> ids = StartWithSoldiers(state);
    if (ids.empty())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(CallUnitSlots(ids));
    EndCurrentStage();
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UnitSlotCalls)->Unit(benchmark::kMicrosecond);
} // namespace
