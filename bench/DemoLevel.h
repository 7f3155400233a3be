#pragma once
// The demo level of the built data pack, started as the program starts it,
// for benchmarks that measure the level itself. The game reads and writes in
// the folder it starts in, so it runs in a copy of the data folder. Its window
// is hidden: a shown window's present waits out the display's refresh.

#include "Tessaro3/Base/Log.h"
#include "app/ProgramEntry.h"
#include "app/level/LevelFrame.h"
#include "platform/win/Win.h"
#include "tests/support/world/RoomLevel.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace demo_level
{
inline void Silent(LogSeverity, const char*, const char*, void*) {}

struct Game
{
    std::filesystem::path folder, here;
    int32_t systemRunning = 0;

    explicit Game(const char* name)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        LogSetSink(Silent, nullptr);
        folder =
            std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::copy(room_level::kData, folder, std::filesystem::copy_options::recursive);
        // The player's folder (profiles, saved games) lies inside the copy too.
        setenv("XDG_DATA_HOME", (folder / "user").c_str(), 1);
        here = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        systemRunning = room_level::StartGameSystem();
        if (systemRunning)
            ShowWindow(g_hMainWindow, SW_HIDE);
    }
    ~Game()
    {
        if (systemRunning)
            room_level::StopGameSystem();
        std::filesystem::current_path(here);
        std::filesystem::remove_all(folder);
    }

    // Starts the demo level; 1 when it runs.
    int32_t StartLevel()
    {
        AppState = APPSTATE_IN_LEVEL;
        return systemRunning && levelInitialise("Demo.env");
    }
};
} // namespace demo_level
