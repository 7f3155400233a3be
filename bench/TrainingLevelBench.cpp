// The training courses against the demo level, on the headless game system
// of the built pack: a level start through its first frame's simulation (the
// demo level's environment alone, the two courses with their scripts), and
// the level frame's simulation with the script running (the demo level's
// script against the larger course's, the night course with its sixty-seven
// targets, its floodlights and its squad). Goal: the course's frame costs no
// more than twice the demo level's.

#include "DemoLevel.h"
#include "Goal.h"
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

// Goal: the larger course's frame with its script costs no more than twice the
// demo level's with its own, in processor time, both played for as many
// frames in the same run (the demo level's first, then the course's, the
// timed ones).
void BM_CourseFrameOverDemoFrame(benchmark::State& state)
{
    constexpr int kWarmFrames = 25;
    const auto frames = int64_t(state.max_iterations);
    if (!Start(state, kFrames[0]))
        return;
    for (int i = 0; i < kWarmFrames; ++i)
        UpdateLevel();
    const double demoStart = ThreadCpuSeconds();
    for (int64_t i = 0; i < frames; ++i)
        UpdateLevel();
    const double demo = ThreadCpuSeconds() - demoStart;
    EndCurrentStage();
    if (!Start(state, kFrames[1]))
        return;
    for (int i = 0; i < kWarmFrames; ++i)
        UpdateLevel();
    const double courseStart = ThreadCpuSeconds();
    for (auto _ : state)
        UpdateLevel();
    const double course = ThreadCpuSeconds() - courseStart;
    EndCurrentStage();
    state.counters["demo_frame_us"] = frames ? demo / double(frames) * 1e6 : 0.0;
    state.counters["course_frame_us"] = frames ? course / double(frames) * 1e6 : 0.0;
    ReportGoal(state, "course_over_demo", demo > 0.0 ? course / demo : 0.0, GoalKind::AtMost, 2.0);
}
BENCHMARK(BM_CourseFrameOverDemoFrame)->Iterations(400)->Unit(benchmark::kMicrosecond);
} // namespace
