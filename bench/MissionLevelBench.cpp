// The busiest mission levels of the campaign, started through their level
// scripts on the headless game system of the built pack and played as drawn
// frames in a hidden 800x600 window: mission 3 (the town under its searchlight
// and barrage) and mission 10 (the last assault, its fight coming to the
// squad). Each frame is timed as the program's loop times it, from one
// present to the next, in processor time of the whole process (the
// rasteriser's threads draw the frame) and in wall time for the longest frame.
// Goals: the average frame within 16.7 ms (60 frames a second), no frame over
// 50 ms. The tracked memory the level holds is reported beside them. Mission
// 10's drawn frame is also set against the bare loop's frame, the screen filled
// once by a textured quad (goal: at most 3 of it).

#include "DemoLevel.h"
#include "Goal.h"
#include "Screens/FrontEnd.h"
#include "app/Shell.h"
#include "bench/BareGL.h"
#include "platform/d3d9/D3D9Debug.h"
#include "render/RenderDevice.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace
{
demo_level::Game& Shared()
{
    static demo_level::Game game("q2-missionbench");
    return game;
}

int64_t ProcessNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const char* const kMissions[] = {"Tarvel03.dll", "Tarvel10.dll"};

struct MissionFrames
{
    double frameMs = 0.0;
    double longestMs = 0.0;
    uint32_t liveBlocks = 0;
};

// The mission started and played into its fight, then its timed frames.
bool PlayMission(benchmark::State& state, MissionFrames& out)
{
    // Frames played before the timing: the opening and the first exchanges.
    constexpr int32_t WARM_FRAMES = 150;
    const char* level = kMissions[state.range(0)];
    SetPluginFolder((BinaryDir() + "/Levels").c_str());
    if (!Shared().systemRunning || !Shared().StartUnattended(level) || !g_pRenderDevice)
    {
        state.SkipWithError("the mission did not start");
        return false;
    }
    goToScreen(SCREEN_IN_GAME);
    for (int32_t i = 0; i < WARM_FRAMES; ++i)
        LevelFrame();
    int64_t processTime = 0;
    D3D9ResetPipelineCounters(g_pRenderDevice->GetD3DDevice());
    for (auto _ : state)
    {
        const auto wallStart = std::chrono::steady_clock::now();
        const int64_t start = ProcessNanoseconds();
        LevelFrame();
        D3D9FinishDrawing(g_pRenderDevice->GetD3DDevice());
        processTime += ProcessNanoseconds() - start;
        const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
        out.longestMs = std::max(out.longestMs, wall.count());
    }
    out.liveBlocks = TrackedLiveCount();
    const D3D9PipelineCounters gl = D3D9GetPipelineCounters(g_pRenderDevice->GetD3DDevice());
    EndCurrentStage();
    const double frames = double(state.iterations());
    out.frameMs = frames ? double(processTime) * 1e-6 / frames : 0.0;
    state.counters["live_blocks"] = double(out.liveBlocks);
    // The device's GL work a frame, to tell the cost of draws from that of their pixels.
    state.counters["draws"] = frames ? gl.draws / frames : 0.0;
    state.counters["gl_state_calls"] = frames ? gl.stateCalls / frames : 0.0;
    state.counters["uploads"] = frames ? gl.uploads / frames : 0.0;
    return true;
}

// Goal: 60 frames a second, the average frame's processor time.
void BM_MissionFrame(benchmark::State& state)
{
    MissionFrames frames;
    if (!PlayMission(state, frames))
        return;
    state.counters["longest_frame_ms"] = frames.longestMs;
    ReportGoal(state, "frame_ms", frames.frameMs, GoalKind::AtMost, 16.7);
}
BENCHMARK(BM_MissionFrame)->DenseRange(0, 1)->Iterations(300)->Unit(benchmark::kMillisecond);

// Goal: no frame over 50 ms of wall time.
void BM_MissionLongestFrame(benchmark::State& state)
{
    MissionFrames frames;
    if (!PlayMission(state, frames))
        return;
    state.counters["frame_ms"] = frames.frameMs;
    ReportGoal(state, "longest_frame_ms", frames.longestMs, GoalKind::AtMost, 50.0);
}
BENCHMARK(BM_MissionLongestFrame)->DenseRange(0, 1)->Iterations(300)->Unit(benchmark::kMillisecond);

// The mission's drawn frame and the bare loop's full-screen quad alternated,
// so that both see the same machine, in processor time of the process.
void BM_MissionDrawnOverQuad(benchmark::State& state)
{
    constexpr int32_t WARM_FRAMES = 150;
    SetPluginFolder((BinaryDir() + "/Levels").c_str());
    if (!Shared().systemRunning || !Shared().StartUnattended(kMissions[1]) || !g_pRenderDevice)
    {
        state.SkipWithError("the mission did not start");
        return;
    }
    static BareSdlGlLoop* bare =
        new BareSdlGlLoop(int(g_pRenderDevice->GetWidth()), int(g_pRenderDevice->GetHeight()));
    g_pRenderDevice->GetD3DDevice()->MakeCurrent();
    if (!bare->Ready())
    {
        EndCurrentStage();
        state.SkipWithError("no bare window");
        return;
    }
    goToScreen(SCREEN_IN_GAME);
    for (int32_t i = 0; i < WARM_FRAMES; ++i)
        LevelFrame();
    int64_t drawn = 0, quad = 0;
    for (auto _ : state)
    {
        int64_t start = ProcessNanoseconds();
        LevelFrame();
        D3D9FinishDrawing(g_pRenderDevice->GetD3DDevice());
        drawn += ProcessNanoseconds() - start;
        start = ProcessNanoseconds();
        bare->Frame();
        quad += ProcessNanoseconds() - start;
        g_pRenderDevice->GetD3DDevice()->MakeCurrent();
    }
    EndCurrentStage();
    const double frames = double(state.iterations());
    state.counters["drawn_ms"] = frames ? double(drawn) * 1e-6 / frames : 0.0;
    state.counters["quad_ms"] = frames ? double(quad) * 1e-6 / frames : 0.0;
    ReportGoal(state, "drawn_over_quad", quad ? double(drawn) / double(quad) : 0.0, GoalKind::AtMost, 3.0);
}
BENCHMARK(BM_MissionDrawnOverQuad)->Iterations(200)->Unit(benchmark::kMillisecond);
} // namespace
