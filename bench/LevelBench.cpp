// The demo pack on the headless game system, in a hidden window: the demo
// level started through its script ("Demo.dll") with the player's soldier in
// room B, whose guards come into play and fight. A level start through to its
// first drawn frame, the level frame's simulation alone (everything before the
// drawing; goal: at most a quarter of a 16.7 ms frame), and the whole drawn
// frame against a bare SDL and GL loop (a hidden window of the same size and
// a context of its own, cleared, filled once by a textured full-screen quad
// and swapped: the cost of filling the screen) in the same run.
// BM_DrawnOverBare alternates the two and reports the ratio (goal: at most 3);
// BM_IdleMainMenuOverBare does the same for the front end's main menu standing
// idle (goal: at most 1.5), in runs of frames. Both compare processor time of
// the whole process (the rasteriser's threads draw the frame): a present that
// waits out the display's refresh, or another program on the machine,
// lengthens neither side. The menu reports how many of its frames made a
// tracked allocation (none should).

#include "DemoLevel.h"
#include "Goal.h"
#include "Screens/FrontEnd.h"
#include "app/CommandLine.h"
#include "app/FrameDispatcher.h"
#include "app/Shell.h"
#include "bench/BareGL.h"
#include "game/mission/MissionSequence.h"
#include "platform/d3d9/D3D9Debug.h"
#include "render/RenderDevice.h"
#include "render/screen/RetainedFrame.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
demo_level::Game& Shared()
{
    static demo_level::Game game("q2-levelbench");
    return game;
}

int32_t StartLevel(benchmark::State& state)
{
    if (!Shared().StartScriptedLevel() || !demo_level::Game::StartFight())
    {
        state.SkipWithError("the scripted demo level did not start its fight");
        return 0;
    }
    goToScreen(SCREEN_IN_GAME);
    return 1;
}

// The level's frames after the start that bring room B's guards into play.
void PlayIntoFight()
{
    for (int32_t i = 0; i < 30; ++i)
        LevelFrame();
}

// The processor time of every thread of the process, in nanoseconds.
int64_t ProcessNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The bare loop of the device's size, made once the device exists.
BareSdlGlLoop* Bare()
{
    static BareSdlGlLoop* bare = nullptr;
    // The game system (and its device) first, whichever benchmark runs first.
    if (!bare && Shared().systemRunning && g_pRenderDevice)
    {
        bare = new BareSdlGlLoop(int(g_pRenderDevice->GetWidth()), int(g_pRenderDevice->GetHeight()));
        g_pRenderDevice->GetD3DDevice()->MakeCurrent();
    }
    return bare && bare->Ready() ? bare : nullptr;
}

// One bare frame; the device's context is made current again untimed.
int64_t BareFrameNanoseconds()
{
    const int64_t a = ProcessNanoseconds();
    Bare()->Frame();
    const int64_t b = ProcessNanoseconds();
    g_pRenderDevice->GetD3DDevice()->MakeCurrent();
    return b - a;
}

void BM_LevelStartToFirstFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!StartLevel(state))
            return;
        LevelFrame();
        state.PauseTiming();
        EndCurrentStage();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelStartToFirstFrame)->Unit(benchmark::kMillisecond);

// Goal: the simulation takes at most a quarter of a 16.7 ms frame.
void BM_LevelFrameSimulation(benchmark::State& state)
{
    if (!StartLevel(state))
        return;
    PlayIntoFight();
    const double start = ThreadCpuSeconds();
    for (auto _ : state)
        UpdateLevel();
    const double seconds = ThreadCpuSeconds() - start;
    EndCurrentStage();
    ReportGoal(state, "frame_share", state.iterations() ? seconds / double(state.iterations()) / 0.0167 : 0.0,
               GoalKind::AtMost, 0.25);
}
BENCHMARK(BM_LevelFrameSimulation)->Unit(benchmark::kMicrosecond);

void BM_LevelFrameDrawn(benchmark::State& state)
{
    if (!StartLevel(state))
        return;
    PlayIntoFight();
    for (auto _ : state)
        LevelFrame();
    EndCurrentStage();
}
BENCHMARK(BM_LevelFrameDrawn)->Unit(benchmark::kMicrosecond);

void BM_BareSdlGlLoop(benchmark::State& state)
{
    if (!Shared().systemRunning || !g_pRenderDevice || !Bare())
    {
        state.SkipWithError("no device or no bare window");
        return;
    }
    for (auto _ : state)
        Bare()->Frame();
    g_pRenderDevice->GetD3DDevice()->MakeCurrent();
}
BENCHMARK(BM_BareSdlGlLoop)->Unit(benchmark::kMicrosecond);

// The drawn level frame and the bare loop's filled screen alternated, so that
// both see the same machine; "drawn_over_bare" is their time ratio.
void BM_DrawnOverBare(benchmark::State& state)
{
    if (!Bare())
        return state.SkipWithError("no bare window");
    if (!StartLevel(state))
        return;
    PlayIntoFight();
    int64_t drawn = 0, bare = 0;
    for (auto _ : state)
    {
        const int64_t a = ProcessNanoseconds();
        LevelFrame();
        // The rasteriser's threads finish the frame's drawing inside its time.
        D3D9FinishDrawing(g_pRenderDevice->GetD3DDevice());
        drawn += ProcessNanoseconds() - a;
        bare += BareFrameNanoseconds();
    }
    EndCurrentStage();
    const double frames = double(state.iterations());
    state.counters["drawn_ms"] = frames ? double(drawn) * 1e-6 / frames : 0.0;
    state.counters["bare_ms"] = frames ? double(bare) * 1e-6 / frames : 0.0;
    ReportGoal(state, "drawn_over_bare", bare ? double(drawn) / double(bare) : 0.0, GoalKind::AtMost, 3.0);
}
BENCHMARK(BM_DrawnOverBare)->Unit(benchmark::kMicrosecond);

void BM_IdleMainMenuOverBare(benchmark::State& state)
{
    constexpr int32_t RUN_FRAMES = 50;
    if (!Shared().systemRunning || !g_pRenderDevice || !Bare())
    {
        state.SkipWithError("no device or no bare window");
        return;
    }
    // The front end entered as the shell enters it, which also clears the
    // request that would send every front-end frame back to the shell; without
    // option u, which sends the main menu straight on to the next screen.
    ParseCommandLine("");
    g_pMissionSequence->SelectFrontEnd();
    ShellAdvance();
    goToScreen(SCREEN_MAIN_MENU);
    // Past the fades and the emblem's entrance.
    for (int32_t i = 0; i < 120; ++i)
        FrontEndFrame();
    // And on until the menu stands still, however long its timed entrance
    // and the typing of its description take on a busy machine.
    for (int32_t i = 0; i < 3000 && !GetFrontEndFrameKeeper().IsPart(); ++i)
        FrontEndFrame();
    if (g_CurrentScreenId != SCREEN_MAIN_MENU)
    {
        ParseCommandLine("-u");
        state.SkipWithError("the front end did not stay on the main menu");
        return;
    }
    // Runs of menu frames and of bare frames alternate. The bare loop draws
    // in a window of its own, so the menu's frames follow one another as the
    // program shows them: it draws a still menu whole only when something
    // changes.
    const CRetainedFrame::Counters before = GetFrontEndFrameKeeper().GetCounters();
    int64_t menu = 0, bare = 0;
    uint64_t allocating = 0;
    for (auto _ : state)
    {
        const int64_t a = ProcessNanoseconds();
        for (int32_t i = 0; i < RUN_FRAMES; ++i)
        {
            const uint32_t serial = TrackedAllocationCounter();
            FrontEndFrame();
            allocating += TrackedAllocationCounter() != serial;
        }
        D3D9FinishDrawing(g_pRenderDevice->GetD3DDevice());
        menu += ProcessNanoseconds() - a;
        for (int32_t i = 0; i < RUN_FRAMES; ++i)
            bare += BareFrameNanoseconds();
    }
    const CRetainedFrame::Counters after = GetFrontEndFrameKeeper().GetCounters();
    const bool stayed = g_CurrentScreenId == SCREEN_MAIN_MENU;
    EndCurrentStage();
    ParseCommandLine("-u");
    if (!stayed)
        state.SkipWithError("the front end left the main menu");
    const double frames = double(state.iterations()) * RUN_FRAMES;
    ReportGoal(state, "menu_over_bare", bare ? double(menu) / double(bare) : 0.0, GoalKind::AtMost, 1.5);
    state.counters["menu_ms"] = double(menu) * 1e-6 / frames;
    state.counters["bare_ms"] = double(bare) * 1e-6 / frames;
    state.counters["allocating_frames"] = double(allocating);
    // Menu frames drawn only round the globe and the pointer.
    state.counters["part_frames"] = double(after.partFrames - before.partFrames) / frames;
}
BENCHMARK(BM_IdleMainMenuOverBare)->Unit(benchmark::kMicrosecond);
} // namespace
