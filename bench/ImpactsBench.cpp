// 200 rounds in flight through the demo pack's three rooms on the headless
// game system: every frame each round's path is tested against the world and
// a round that hits a wall or floor runs its impact callback (and is replaced
// by a new one), as the level frame's particle group update does. The frame
// fraction is the update's time over one 16.7 ms frame measured in the same
// run (goal: at most 0.10).

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "bench/FrameFraction.h"
#include "tests/support/world/RoomLevel.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/Environment.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
constexpr int32_t kRounds = 200;
constexpr float kFrame = 1.0f / 60.0f;

struct Range
{
    std::filesystem::path folder;
    int32_t running = 0;
    int32_t started = 0;
    CLinearBuffer pool{1 << 20, "impacts bench groups"};
    CParticleGroupManager groups{kRounds + 64, 980.0f};
    CParticleGroupManager* saved = nullptr;
    CEnvInstance* rooms[3] = {};

    Range()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        folder = std::filesystem::temp_directory_path() / ("q2-impactsbench-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        running = room_level::StartGameSystem();
        const std::string level = room_level::PrepareLevelFolder(folder);
        AppState = APPSTATE_IN_LEVEL;
        if (!running || !levelInitialise(level.c_str()) || !groups.Allocate(&pool))
            return;
        goToScreen(SCREEN_IN_GAME);
        const char* names[3] = {"ZoneA", "ZoneB", "ZoneC"};
        for (int32_t i = 0; i < 3; i++)
            rooms[i] = g_pEnvironment->FindInstance(names[i]);
        groups.SetClock(g_pGameClock);
        saved = g_pParticleGroupManager;
        g_pParticleGroupManager = &groups;
        g_pGameClock->m_Running = 1;
        g_pGameClock->m_FrameDelta = kFrame;
        started = rooms[0] && rooms[1] && rooms[2];
    }
    ~Range()
    {
        if (saved)
            g_pParticleGroupManager = saved;
        if (running)
            room_level::StopGameSystem();
        std::filesystem::remove_all(folder);
    }
    // A round from a random point of a random room in a random direction, at
    // anything from a tracer's speed to a rifle round's.
    void Fire()
    {
        const int32_t room = RandomIntBelow(3);
        ParticleGroupRequest round;
        round.Clear();
        round.startInstance = rooms[room];
        round.start = FVEC3(float(room) * 1000.0f + RandomFloatRange(50.0f, 950.0f),
                            RandomFloatRange(50.0f, 250.0f), RandomFloatRange(50.0f, 950.0f));
        round.kind = PGKIND_FREE_FLIGHT;
        round.flags = 0x910;
        round.yaw = RandomFloatRange(0.0f, 359.0f);
        round.pitch = RandomFloatRange(-30.0f, 30.0f);
        round.speed = RandomFloatRange(5000.0f, 90000.0f);
        round.hitCallback = ProjectileImpactCallback;
        if (CParticleGroup* group = groups.StartGroup(round))
            group->SetLifetime(3000);
    }
};

void BM_RoundsInFlight200(benchmark::State& state)
{
    const double frame = MeasureFrame(CalibrateFrame());
    Range range;
    if (!range.started)
    {
        state.SkipWithError("the rooms did not start");
        return;
    }
    double total = 0.0;
    int64_t frames = 0, inFlight = 0;
    for (auto _ : state)
    {
        int32_t rounds = 0;
        for (int32_t i = 0; i < range.groups.GetCapacity(); i++)
        {
            const CParticleGroup* group = range.groups.GetGroup(i);
            rounds += group->m_State == PGSTATE_LIVE && group->m_HitCallback == ProjectileImpactCallback;
        }
        for (; rounds < kRounds; rounds++)
            range.Fire();
        inFlight += rounds;
        g_pGameClock->m_Time += 16;
        const double start = CpuSeconds();
        range.groups.Update();
        total += CpuSeconds() - start;
        ++frames;
    }
    ReportGoal(state, "frame_fraction", frames ? total / double(frames) / frame : 0.0, GoalKind::AtMost,
               0.10);
    state.counters["rounds_in_flight"] = frames ? double(inFlight) / double(frames) : 0.0;
}
BENCHMARK(BM_RoundsInFlight200)->Unit(benchmark::kMicrosecond)->Iterations(600);
} // namespace
