// Saved games on the demo level: a save (the whole game into the buffer, then
// the file written beside the old one and renamed over it) against a plain
// write of as many bytes the same way (goal: at most 3x), and a load with the
// level made again and its state restored against a plain level start (goal:
// at most 1.5x).

#include "DemoLevel.h"
#include "Tessaro3/Core/Options.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/UserFolder.h"
#include "platform/fs/TemporaryFiles.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
struct SaveGame : demo_level::Game
{
    int32_t running = 0;
    SaveGame() : demo_level::Game("q2-savebench") { running = StartLevel(); }
};

SaveGame& Shared()
{
    static SaveGame game;
    return game;
}

// The level made again as the shell does it, unattended.
// The level made again unattended (it waits for no key once loaded), then
// played as a player plays it, as the level benchmarks start it.
void EnterLevelAgain()
{
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
}

void BM_SaveOverPlainWrite(benchmark::State& state)
{
    if (!Shared().running || !g_pGame)
        return state.SkipWithError("the demo level did not start");
    const std::string plain = std::string(GetUserFolder()) + "/plain.bin";
    const std::vector<uint8_t> bytes(CGame::SAVE_BUFFER_SIZE, 0x5A);
    using Clock = std::chrono::steady_clock;
    Clock::duration saving{}, writing{};
    for (auto _ : state)
    {
        const auto a = Clock::now();
        if (!g_pGame->SaveGame("bench", 0))
            return state.SkipWithError("the game was not saved");
        const auto b = Clock::now();
        if (!FsWriteFileAtomic(plain.c_str(), bytes.data(), bytes.size()))
            return state.SkipWithError("the plain file was not written");
        const auto c = Clock::now();
        saving += b - a;
        writing += c - b;
    }
    ReportGoal(state, "save_over_write",
               writing.count() ? double(saving.count()) / double(writing.count()) : 0.0, GoalKind::AtMost,
               3.0);
}
BENCHMARK(BM_SaveOverPlainWrite)->Unit(benchmark::kMillisecond);

void BM_LoadAndRestoreOverLevelStart(benchmark::State& state)
{
    if (!Shared().running || !g_pGame || !g_pGame->SaveGame("bench", 0))
        return state.SkipWithError("the demo level did not start or save");
    using Clock = std::chrono::steady_clock;
    Clock::duration loading{}, starting{};
    for (auto _ : state)
    {
        const auto a = Clock::now();
        if (!g_pGame->LoadGame("bench"))
            return state.SkipWithError("the game was not loaded");
        EnterLevelAgain();
        const auto b = Clock::now();
        EnterLevelAgain();
        const auto c = Clock::now();
        loading += b - a;
        starting += c - b;
    }
    ReportGoal(state, "load_over_start",
               starting.count() ? double(loading.count()) / double(starting.count()) : 0.0, GoalKind::AtMost,
               1.5);
}
BENCHMARK(BM_LoadAndRestoreOverLevelStart)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
