// The demo pack on the headless game system, in a hidden window: a level
// start through to its first drawn frame, the level frame's simulation alone
// (everything before the drawing), and the whole drawn frame against a bare
// clear and present of the same size, in the same run. BM_DrawnOverBare
// alternates the two and reports the ratio (goal: at most 3);
// BM_IdleMainMenuOverBare does the same for the front end's main menu standing
// idle (goal: at most 1.5).

#include "DemoLevel.h"
#include "app/FrameDispatcher.h"
#include "app/Shell.h"
#include "render/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
demo_level::Game& Shared()
{
    static demo_level::Game game("q2-levelbench");
    return game;
}

int32_t StartLevel(benchmark::State& state)
{
    if (!Shared().StartLevel())
    {
        state.SkipWithError("the demo level did not start");
        return 0;
    }
    goToScreen(SCREEN_IN_GAME);
    return 1;
}

void BareFrame()
{
    g_pRenderDevice->BeginScene();
    g_pRenderDevice->Clear(1);
    g_pRenderDevice->EndScene();
    g_pRenderDevice->Present();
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
    for (auto _ : state)
        UpdateLevel();
    EndCurrentStage();
}
BENCHMARK(BM_LevelFrameSimulation)->Unit(benchmark::kMicrosecond);

void BM_LevelFrameDrawn(benchmark::State& state)
{
    if (!StartLevel(state))
        return;
    for (auto _ : state)
        LevelFrame();
    EndCurrentStage();
}
BENCHMARK(BM_LevelFrameDrawn)->Unit(benchmark::kMicrosecond);

void BM_BareClearAndPresent(benchmark::State& state)
{
    if (!Shared().systemRunning || !g_pRenderDevice)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        BareFrame();
}
BENCHMARK(BM_BareClearAndPresent)->Unit(benchmark::kMicrosecond);

// The drawn level frame and the bare clear and present alternated, so that
// both see the same machine; "drawn_over_bare" is their time ratio.
void BM_DrawnOverBare(benchmark::State& state)
{
    if (!StartLevel(state))
        return;
    using Clock = std::chrono::steady_clock;
    Clock::duration drawn{}, bare{};
    for (auto _ : state)
    {
        const auto a = Clock::now();
        LevelFrame();
        const auto b = Clock::now();
        BareFrame();
        const auto c = Clock::now();
        drawn += b - a;
        bare += c - b;
    }
    EndCurrentStage();
    state.counters["drawn_over_bare"] = bare.count() ? double(drawn.count()) / double(bare.count()) : 0.0;
}
BENCHMARK(BM_DrawnOverBare)->Unit(benchmark::kMicrosecond);

void BM_IdleMainMenuOverBare(benchmark::State& state)
{
    if (!Shared().systemRunning || !g_pRenderDevice)
    {
        state.SkipWithError("no device");
        return;
    }
    EnterFrontEnd();
    goToScreen(SCREEN_MAIN_MENU);
    // Past the fades and the emblem's entrance.
    for (int32_t i = 0; i < 120; ++i)
        FrontEndFrame();
    using Clock = std::chrono::steady_clock;
    Clock::duration menu{}, bare{};
    for (auto _ : state)
    {
        const auto a = Clock::now();
        FrontEndFrame();
        const auto b = Clock::now();
        BareFrame();
        const auto c = Clock::now();
        menu += b - a;
        bare += c - b;
    }
    EndCurrentStage();
    state.counters["menu_over_bare"] = bare.count() ? double(menu.count()) / double(bare.count()) : 0.0;
}
BENCHMARK(BM_IdleMainMenuOverBare)->Unit(benchmark::kMicrosecond);
} // namespace
