// The training courses against the demo level, on the headless game system
// of the built pack: a level start through its first frame's simulation (the
// demo level's environment alone, the two courses with their scripts), and
// the level frame's simulation with the script running (the demo level's
// script against the larger course's, the night course with its sixty-seven
// targets, its floodlights and its squad).

#include "DemoLevel.h"
#include "Screens/FrontEnd.h"
#include "app/Shell.h"
#include "platform/module/Module.h"

#include <benchmark/benchmark.h>

namespace
{
demo_level::Game& Shared()
{
    static demo_level::Game game("q2-trainingbench");
    return game;
}

int32_t Start(benchmark::State& state, const char* level)
{
    SetPluginFolder((BinaryDir() + "/Levels").c_str());
    AppState = APPSTATE_IN_LEVEL;
    if (!Shared().systemRunning || !levelInitialise(level))
    {
        state.SkipWithError("the level did not start");
        return 0;
    }
    goToScreen(SCREEN_IN_GAME);
    return 1;
}

const char* const kStarts[] = {"Demo.env", "Drillon01.dll", "Drillon03.dll"};
const char* const kFrames[] = {"Demo.dll", "Drillon03.dll"};

void BM_LevelStart(benchmark::State& state)
{
    const char* level = kStarts[state.range(0)];
    state.SetLabel(level);
    for (auto _ : state)
    {
        if (!Start(state, level))
            return;
        UpdateLevel();
        state.PauseTiming();
        EndCurrentStage();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelStart)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Goal: a course's frame costs no more than twice the demo level's.
void BM_LevelFrameWithScript(benchmark::State& state)
{
    const char* level = kFrames[state.range(0)];
    state.SetLabel(level);
    if (!Start(state, level))
        return;
    for (auto _ : state)
        UpdateLevel();
    EndCurrentStage();
}
BENCHMARK(BM_LevelFrameWithScript)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
} // namespace
