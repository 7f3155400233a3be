// A vehicle's mounts and its destruction.
//
// BM_MountsTurning and BM_MountsIdle: one vehicle's mount step with its five
// mounts all turning toward aims that swap every call, and with all five at
// rest on their aims; the counter "turning_vs_idle" (on the turning run) is
// the ratio of the two times.
//
// BM_DestructionFrame: the demo level played frame by frame; the enemy jeep
// is blown up and the frames of its lethal hit and of its final stage (the
// blast, the wreck swapped in, its smoke and fire started) are timed against
// the median of the level's ordinary frames. The counter "worst_vs_median" is
// the slower of the two against the median (goal: at most 3).

#include "DemoLevel.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "records/StatRecords.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"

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

double RunMounts(benchmark::State& state, int32_t turning)
{
    LogSetSink(demo_level::Silent, nullptr);
    MountedVehicle scene;
    CHLOVehicle& v = *scene.vehicle;
    int32_t flip = 0;
    const auto start = std::chrono::steady_clock::now();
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const double turning = RunMounts(state, 1);
    if (IdleTime() > 0.0)
        state.counters["turning_vs_idle"] = turning / IdleTime();
}
BENCHMARK(BM_MountsTurning);

constexpr HLOID ENEMY_JEEP = 111;

double FrameSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    LevelFrame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DestructionFrame(benchmark::State& state)
{
    demo_level::Game game("q2-vehiclearmsbench");
    if (!game.StartLevel() || !g_pHLOManager)
    {
        state.SkipWithError("the demo level did not start");
        return;
    }
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(ENEMY_JEEP));
    if (!jeep || jeep->type != HLOTYPE_VEHICLE)
    {
        state.SkipWithError("no enemy jeep");
        return;
    }
    double worst = 0.0, median = 0.0;
    for (auto _ : state)
    {
        std::vector<double> ordinary;
        for (int32_t i = 0; i < 60; ++i)
            ordinary.push_back(FrameSeconds());
        std::sort(ordinary.begin(), ordinary.end());
        median = ordinary[ordinary.size() / 2];
        const auto start = std::chrono::steady_clock::now();
        jeep->ApplyHit(jeep->health + 1.0f, nullptr);
        LevelFrame();
        const double lethal = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double final = 0.0;
        for (int32_t i = 0; i < 50 && (jeep->GetFlags() & HLOFLAG_DESTROYED); ++i)
        {
            const int32_t wasDestroyed = (jeep->GetFlags() & HLOFLAG_DESTROYED) ? 1 : 0;
            const double t = FrameSeconds();
            if (wasDestroyed && !(jeep->GetFlags() & HLOFLAG_DESTROYED))
                final = t;
        }
        worst = std::max(lethal, final);
    }
    state.counters["median_ms"] = median * 1000.0;
    state.counters["worst_vs_median"] = median > 0.0 ? worst / median : 0.0;
}
BENCHMARK(BM_DestructionFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
