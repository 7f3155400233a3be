// A vehicle's mounts and its destruction.
//
// BM_MountsTurning and BM_MountsIdle: one vehicle's mount step with its five
// mounts all turning toward aims that swap every call (each aim limited, ten
// joints turned and their rotations made), and with all five at rest on their
// aims (ten comparisons). The idle step costs next to nothing, so the goal is
// set on what turning costs a frame: "turning_frame_share", the processor
// time of one vehicle's step with every mount turning as a share of a 16.7 ms
// frame, at most 0.0001 (1.7 microseconds: a hundred vehicles turning every
// mount at once within a hundredth of a frame). The ratio of the turning step
// to the idle one, "turning_vs_idle", is reported beside it.
//
// BM_DestructionFrame: the demo level played frame by frame; the enemy jeep
// is blown up and the frames of its lethal hit and of its final stage (the
// blast, the wreck swapped in, its smoke and fire started) are timed against
// the median of the level's ordinary frames. The counter "worst_vs_median" is
// the slower of the two against the median, the median over five
// destructions, each on a newly started level (goal: at most 3). The run
// stops when the final stage does not come.

#include "DemoLevel.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/Shell.h"
#include "records/StatRecords.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"

#include "bench/FrameFraction.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
// A five-mount vehicle of a record without weapon models, on a bare instance.
struct MountedVehicle
{
    PropulsionStats wheels{};
    BaseVehicleStats base{};
    WeaponStats gun{};
    VehicleStats stats{};
    CEnvInstance body;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    TrackedPtr<CHLOVehicle> vehicle;

    MountedVehicle()
    {
        wheels.propulsionType = PROPULSION_WHEELS;
        base.maxHealth = 400;
        base.mount1YawArc = 360;
        base.mount2YawArc = 360;
        base.mount1PitchLimit1 = 30;
        base.mount1PitchLimit2 = -30;
        base.mount2PitchLimit1 = 30;
        base.mount2PitchLimit2 = -30;
        base.propulsion = &wheels;
        gun.statType = STAT_WEAPON;
        gun.weaponClass = WEAPON_MACHINE_GUN;
        stats.statType = STAT_MACHINE;
        stats.name = const_cast<char*>("Mounts");
        stats.baseStats = &base;
        stats.weaponSlotCount = VEHICLE_MAX_MOUNTS;
        for (int32_t i = 0; i < VEHICLE_MAX_MOUNTS; ++i)
            stats.weapons[i] = &gun;
        savedClock = g_pGameClock;
        clock.m_FrameDelta = 0.02f;
        g_pGameClock = &clock;
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_VEHICLE;
        placement.id = 700;
        vehicle = TrackedNew<CHLOVehicle>("VehicleArmsBench", MEMCAT_DEFAULT, placement, &stats, 0u);
        vehicle->instance = &body;
    }
    ~MountedVehicle()
    {
        vehicle->instance = nullptr;
        vehicle.reset();
        g_pGameClock = savedClock;
    }
};

// The processor time of one mount step.
double RunMounts(benchmark::State& state, int32_t turning)
{
    LogSetSink(demo_level::Silent, nullptr);
    MountedVehicle scene;
    CHLOVehicle& v = *scene.vehicle;
    int32_t flip = 0;
    const double start = CpuSeconds();
    int64_t calls = 0;
    for (auto _ : state)
    {
        if (turning)
        {
            flip ^= 1;
            for (int32_t m = 0; m < VEHICLE_MAX_MOUNTS; ++m)
                v.AimMount(m, FVEC3(flip ? 120.0f : -120.0f, 0.0f, flip ? 20.0f : -20.0f), 0);
        }
        v.UpdateMounts();
        benchmark::DoNotOptimize(v.aimCurrent[0]);
        ++calls;
    }
    const double seconds = CpuSeconds() - start;
    return calls ? seconds / double(calls) : 0.0;
}

double& IdleTime()
{
    static double idle = 0.0;
    return idle;
}

void BM_MountsIdle(benchmark::State& state)
{
    IdleTime() = RunMounts(state, 0);
}
BENCHMARK(BM_MountsIdle);

void BM_MountsTurning(benchmark::State& state)
{
    const double frame = MeasureFrame(CalibrateFrame());
    const double turning = RunMounts(state, 1);
    if (IdleTime() > 0.0)
        state.counters["turning_vs_idle"] = turning / IdleTime();
    state.counters["turning_ns"] = turning * 1e9;
    ReportGoal(state, "turning_frame_share", turning / frame, GoalKind::AtMost, 0.0001);
}
BENCHMARK(BM_MountsTurning);

constexpr HLOID ENEMY_JEEP = 111;

double FrameSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    LevelFrame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One destruction on a newly started level: the median of 60 ordinary frames,
// the frame of the lethal hit and the frame in which the final stage came
// (0 for the final stage when it never came).
struct Destruction
{
    double median = 0.0, lethal = 0.0, final = 0.0;
};

Destruction DestroyJeep(CHLOVehicle& jeep)
{
    Destruction d;
    std::vector<double> ordinary;
    for (int32_t i = 0; i < 60; ++i)
        ordinary.push_back(FrameSeconds());
    std::sort(ordinary.begin(), ordinary.end());
    d.median = ordinary[ordinary.size() / 2];
    const auto start = std::chrono::steady_clock::now();
    jeep.ApplyHit(jeep.health + 1.0f, nullptr);
    LevelFrame();
    d.lethal = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The final stage follows the lethal hit within half a second of game time.
    for (int32_t i = 0; i < 600 && (jeep.GetFlags() & HLOFLAG_DESTROYED); ++i)
    {
        const double t = FrameSeconds();
        if (!(jeep.GetFlags() & HLOFLAG_DESTROYED))
            d.final = t;
    }
    return d;
}

void BM_DestructionFrame(benchmark::State& state)
{
    demo_level::Game game("q2-vehiclearmsbench");
    std::vector<double> ratios, medians;
    bool running = false;
    for (auto _ : state)
    {
        // A destroyed jeep takes no second lethal hit: every repetition
        // starts the level again for a whole one.
        state.PauseTiming();
        if (running)
            EndCurrentStage();
        const int32_t started = game.StartLevel() && g_pHLOManager;
        running = started;
        auto* jeep = started ? static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(ENEMY_JEEP)) : nullptr;
        state.ResumeTiming();
        if (!started)
            return state.SkipWithError("the demo level did not start");
        if (!jeep || jeep->type != HLOTYPE_VEHICLE || jeep->health <= 0.0f ||
            (jeep->GetFlags() & HLOFLAG_DESTROYED))
            return state.SkipWithError("no whole enemy jeep");
        const Destruction d = DestroyJeep(*jeep);
        if (!(d.final > 0.0))
            return state.SkipWithError("the jeep's final stage never came");
        if (!(d.median > 0.0))
            return state.SkipWithError("no ordinary frame was timed");
        ratios.push_back(std::max(d.lethal, d.final) / d.median);
        medians.push_back(d.median);
    }
    if (running)
        EndCurrentStage();
    std::sort(ratios.begin(), ratios.end());
    std::sort(medians.begin(), medians.end());
    state.counters["median_ms"] = medians[medians.size() / 2] * 1000.0;
    ReportGoal(state, "worst_vs_median", ratios[ratios.size() / 2], GoalKind::AtMost, 3.0);
}
BENCHMARK(BM_DestructionFrame)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
