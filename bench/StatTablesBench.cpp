// Loading every stat table of the demo pack (each file read whole, then its
// loader, then the tables released), against only reading the same files'
// bytes in the same run. Goal: the load costs no more than 5 times the read.
// BM_LoadManySoldiers grows the soldier table and the items given to each
// soldier by name (each item row looks its soldier up): ten times the rows
// should cost about ten times the time, not a hundred.

#include "game/stats/StatTables.h"
#include "tests/support/files/CheckoutPaths.h"
#include "tests/support/files/StatTablePack.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <string>
#include <vector>

namespace
{
const std::string kPack = SourceDir() + "/data/tree";

void BM_ReadStatTableBytes(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::vector<std::string> texts = ReadStatTableTexts(kPack);
        bytes = 0;
        for (const std::string& text : texts)
            bytes += text.size();
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ReadStatTableBytes);

void BM_LoadStatTables(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::vector<std::string> texts = ReadStatTableTexts(kPack);
        bytes = 0;
        for (const std::string& text : texts)
            bytes += text.size();
        if (!LoadStatTableTexts(texts))
        {
            state.SkipWithError("a demo table did not load");
            break;
        }
        statsShutDown();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_LoadStatTables);

// The load and the bare read of the same files alternated: the load's time
// over the read's (goal: at most 5).
void BM_LoadOverRead(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    double loading = 0.0, reading = 0.0;
    for (auto _ : state)
    {
        const auto a = Clock::now();
        const std::vector<std::string> texts = ReadStatTableTexts(kPack);
        if (!LoadStatTableTexts(texts))
            return state.SkipWithError("a demo table did not load");
        statsShutDown();
        const auto b = Clock::now();
        const std::vector<std::string> again = ReadStatTableTexts(kPack);
        benchmark::DoNotOptimize(again.data());
        const auto c = Clock::now();
        loading += std::chrono::duration<double>(b - a).count();
        reading += std::chrono::duration<double>(c - b).count();
    }
    ReportGoal(state, "load_over_read", reading > 0.0 ? loading / reading : 0.0, GoalKind::AtMost, 5.0);
}
BENCHMARK(BM_LoadOverRead);

// The demo pack with `rows` more soldiers, each given one item by name.
std::vector<std::string> PackWithSoldiers(int64_t rows)
{
    std::vector<std::string> texts = ReadStatTableTexts(kPack);
    const std::vector<StatTableFile>& files = StatTableFiles();
    for (size_t i = 0; i < files.size(); ++i)
    {
        const std::string file = files[i].name;
        for (int64_t r = 0; r < rows; ++r)
        {
            const std::string name = "Soldier_" + std::to_string(r);
            if (file == "Units.txt")
                texts[i] += name + ",SOLDIER,sas_soldier,-1,sas_dead,Soldier_Base,IMAGE_WEAPON_M16M203,John,"
                                   "Smith,50,Trained,-1,RIFLEMAN,Profile_SAS_R1,6\n";
            else if (file == "UnitWpns.txt")
                texts[i] += name + ",Pistol,WEAPON,1\n";
        }
    }
    return texts;
}

void BM_LoadManySoldiers(benchmark::State& state)
{
    const std::vector<std::string> texts = PackWithSoldiers(state.range(0));
    for (auto _ : state)
    {
        if (!LoadStatTableTexts(texts))
        {
            state.SkipWithError("the grown tables did not load");
            break;
        }
        statsShutDown();
    }
    state.counters["rows"] = double(state.range(0));
    state.counters["per_row"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadManySoldiers)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Loads of 2,000 and of 20,000 more soldiers alternated: ten times the rows
// over the time of the smaller load (goal: at most 15, where a load that
// grows with the square of its rows gives about 100).
void BM_ManySoldiersGrowth(benchmark::State& state)
{
    const std::vector<std::string> small = PackWithSoldiers(2000), large = PackWithSoldiers(20000);
    using Clock = std::chrono::steady_clock;
    double smallSeconds = 0.0, largeSeconds = 0.0;
    for (auto _ : state)
    {
        const auto a = Clock::now();
        const int32_t smallLoaded = LoadStatTableTexts(small);
        statsShutDown();
        const auto b = Clock::now();
        const int32_t largeLoaded = LoadStatTableTexts(large);
        statsShutDown();
        const auto c = Clock::now();
        if (!smallLoaded || !largeLoaded)
            return state.SkipWithError("the grown tables did not load");
        smallSeconds += std::chrono::duration<double>(b - a).count();
        largeSeconds += std::chrono::duration<double>(c - b).count();
    }
    ReportGoal(state, "tenfold_rows_time", smallSeconds > 0.0 ? largeSeconds / smallSeconds : 0.0,
               GoalKind::AtMost, 15.0);
}
BENCHMARK(BM_ManySoldiersGrowth)->Unit(benchmark::kMillisecond);
} // namespace
