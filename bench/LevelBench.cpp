// The level road on the headless game system: a level start through to its
// first drawn frame, the level frame's simulation alone (everything before
// the drawing), and the whole drawn frame against a bare clear and present
// of the same size, in the same run.
#include "app/FrameDispatcher.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "render/RenderDevice.h"
#include "tests/support/RoomLevel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
struct Game
{
    std::filesystem::path folder;
    std::string level;
    int32_t running = 0;
    Game()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        folder = std::filesystem::temp_directory_path() / ("q2-levelbench-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        running = room_level::StartGameSystem();
        level = room_level::PrepareLevelFolder(folder);
    }
    ~Game()
    {
        if (running)
            room_level::StopGameSystem();
        std::filesystem::remove_all(folder);
    }
};

Game& Shared()
{
    static Game game;
    return game;
}

int32_t StartLevel(benchmark::State& state)
{
    Game& game = Shared();
    AppState = APPSTATE_IN_LEVEL;
    if (!game.running || !levelInitialise(game.level.c_str()))
    {
        state.SkipWithError("the level did not start");
        return 0;
    }
    goToScreen(SCREEN_IN_GAME);
    return 1;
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

// Goal: at most three times the bare clear and present below.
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
    if (!Shared().running || !g_pRenderDevice)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
    {
        g_pRenderDevice->BeginScene();
        g_pRenderDevice->Clear(1);
        g_pRenderDevice->EndScene();
        g_pRenderDevice->Present();
    }
}
BENCHMARK(BM_BareClearAndPresent)->Unit(benchmark::kMicrosecond);
} // namespace
