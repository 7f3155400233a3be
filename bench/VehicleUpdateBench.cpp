// The vehicles' own per-frame costs on the demo level, started as the program
// starts it, with 20 more of the enemy's crewed jeeps driving in the yard.
//
// BM_SoldierUpdate and BM_VehicleUpdate: one object's update, the mean over
// every active soldier and every active vehicle of the level; the counter
// "vehicle_vs_soldier" (on the vehicle run) is the vehicle's time against the
// soldier's (goal: at most 2), "driven" and "moving" how many vehicles had a driver and were
// under way when the run began.
//
// BM_VehicleAISlice: the AI handler's vehicle slice taking 20 vehicles a
// frame; the counter "frame_share" is its share of a 16.7 ms frame (goal: at
// most 0.05).

#include "DemoLevel.h"
#include "FrameFraction.h"
#include "platform/time/PlatformTime.h"
#include "tests/support/files/CheckoutPaths.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
constexpr int32_t kExtraJeeps = 20;

// The demo level's manifest with 20 more of the enemy's jeeps, each with its
// driver boarding as the level starts, on a grid over the yard, all driving
// the yard's loop; written by the level tool over the copy's demo level.
int32_t WriteCrowdedLevel(const std::filesystem::path& folder)
{
    std::ifstream in(SourceDir() + "/data/levels/Demo.level");
    std::ostringstream manifest;
    manifest << in.rdbuf();
    if (!in && !in.eof())
        return 0;
    for (int32_t i = 0; i < kExtraJeeps; ++i)
    {
        const int32_t x = 600 + (i % 5) * 550, z = -400 - (i / 5) * 350;
        const int32_t driver = 900 + 2 * i, jeep = driver + 1;
        manifest << "hlo BenchDriver" << i << " soldier " << x << " 0 " << z - 150 << " 0 1 Enemy_Soldier 1 "
                 << driver << " stance 3\n"
                 << "hlo BenchJeep" << i << " jeep " << x << " 60 " << z << " 0 1 Jeep 2 " << jeep
                 << " active waypoint 0 dynamic rider BenchDriver" << i << " 0 " << driver << "\n";
    }
    const std::filesystem::path written = folder / "Crowded.level";
    std::ofstream(written) << manifest.str();
    const std::string command = BinaryDir() + "/tools/levelwrite '" + written.string() + "' '" +
                                (folder / "Levels/Demo").string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// The crowded demo level after five seconds of play; null (the benchmark
// skipped) when it did not start.
demo_level::Game* Level(benchmark::State& state)
{
    static demo_level::Game game("q2-vehicleupdatebench");
    static int32_t ready = -1;
    if (ready < 0)
    {
        ready = WriteCrowdedLevel(game.folder) && game.StartLevel() && g_pHLOManager;
        // Five seconds of 17 ms frames on a counter moved by hand, however
        // long the machine takes: the jeeps settle on their wheels, their
        // crews board and they set off (the level's AI handler gives one
        // vehicle a frame its slice).
        int64_t frequency = 0, now = 0;
        if (ready && QueryPerformanceFrequency(&frequency) && QueryPerformanceCounter(&now))
        {
            PlatformTimeUseManualCounter(frequency, now);
            for (int32_t i = 0; i < 300; ++i)
            {
                PlatformTimeAdvanceCounter(frequency * 17 / 1000);
                LevelFrame();
            }
            PlatformTimeUseRealCounter();
        }
    }
    if (ready != 1)
    {
        state.SkipWithError("the crowded demo level did not start");
        return nullptr;
    }
    return &game;
}

template <typename Object> std::vector<Object*> ActiveOfType(uint32_t type)
{
    std::vector<Object*> found;
    g_pHLOManager->ForEachActiveOfType(int32_t(type),
                                       [&](CHLO* object) { found.push_back(static_cast<Object*>(object)); });
    return found;
}

// The mean time of one object's update over the given objects.
template <typename Object> double MeanUpdate(benchmark::State& state, const std::vector<Object*>& objects)
{
    int64_t calls = 0;
    const double start = CpuSeconds();
    for (auto _ : state)
        for (Object* object : objects)
        {
            object->Update();
            ++calls;
        }
    return calls ? (CpuSeconds() - start) / double(calls) : 0.0;
}

double& SoldierTime()
{
    static double soldier = 0.0;
    return soldier;
}

void BM_SoldierUpdate(benchmark::State& state)
{
    if (!Level(state))
        return;
    const auto soldiers = ActiveOfType<CHLOGrunt>(HLOTYPE_GRUNT);
    SoldierTime() = MeanUpdate(state, soldiers);
    state.counters["objects"] = double(soldiers.size());
}
BENCHMARK(BM_SoldierUpdate)->Unit(benchmark::kMicrosecond);

void BM_VehicleUpdate(benchmark::State& state)
{
    if (!Level(state))
        return;
    const auto vehicles = ActiveOfType<CHLOVehicle>(HLOTYPE_VEHICLE);
    int32_t driven = 0, moving = 0;
    for (CHLOVehicle* vehicle : vehicles)
    {
        driven += vehicle->GetDriver() != nullptr;
        moving += vehicle->IsMoving() != 0;
    }
    state.counters["driven"] = driven;
    state.counters["moving"] = moving;
    const double each = MeanUpdate(state, vehicles);
    state.counters["objects"] = double(vehicles.size());
    if (SoldierTime() > 0.0)
        ReportGoal(state, "vehicle_vs_soldier", each / SoldierTime(), GoalKind::AtMost, 2.0);
}
BENCHMARK(BM_VehicleUpdate)->Unit(benchmark::kMicrosecond);

void BM_VehicleAISlice(benchmark::State& state)
{
    if (!Level(state))
        return;
    CAIHandler handler;
    handler.ResetCursors();
    const uint32_t count = uint32_t(state.range(0));
    const int64_t turns = CalibrateFrame();
    const double frame = MeasureFrame(turns);
    const double start = CpuSeconds();
    for (auto _ : state)
        handler.UpdateVehicles(count);
    ReportGoal(state, "frame_share", (CpuSeconds() - start) / double(state.iterations()) / frame,
               GoalKind::AtMost, 0.05);
}
BENCHMARK(BM_VehicleAISlice)->Arg(kExtraJeeps)->Unit(benchmark::kMicrosecond);
} // namespace
