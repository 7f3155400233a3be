#pragma once
// The demo level of the built data pack, started as the program starts it,
// for benchmarks that measure the level itself. The game reads and writes in
// the folder it starts in, so it runs in a copy of the data folder. Its window
// is hidden: a shown window's present waits out the display's refresh.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/Options.h"
#include "app/ProgramEntry.h"
#include "app/level/LevelFrame.h"
#include "platform/module/Module.h"
#include "platform/win/Win.h"
#include "tests/support/demo/CallOffOpening.h"
#include "tests/support/files/CheckoutPaths.h"
#include "tests/support/world/RoomLevel.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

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
    ProgramLinkSet links;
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
        // The program's own links: in a level the front end's backdrop is
        // not drawn, as in the game.
        links = BindProgramLinks();
        systemRunning = room_level::StartGameSystem();
        if (systemRunning)
            ShowWindow(g_hMainWindow, SW_HIDE);
    }
    ~Game()
    {
        if (systemRunning)
            room_level::StopGameSystem();
        RestoreProgramLinks(links);
        std::filesystem::current_path(here);
        std::filesystem::remove_all(folder);
    }

    // Starts the demo level; 1 when it runs.
    int32_t StartLevel() { return StartUnattended("Demo.env"); }

    // Starts the demo level through its level script ("Demo.dll", from the
    // build's plug-in folder), its opening cut-scene called off; 1 when it runs.
    int32_t StartScriptedLevel()
    {
        SetPluginFolder((BinaryDir() + "/Levels").c_str());
        if (!StartUnattended("Demo.dll"))
            return 0;
        demo_opening::CallOffOpening();
        return 1;
    }

    // The level loads unattended (it waits for no key once loaded), then
    // plays as a player plays it: an unattended run would end its mission
    // after its first second of game time, and with it every soldier's AI.
    int32_t StartUnattended(const char* level)
    {
        AppState = APPSTATE_IN_LEVEL;
        SetOption('u', 1);
        const int32_t started = systemRunning && levelInitialise(level);
        ClearOption('u');
        return started;
    }

    // The player's soldier steps into room B, which brings its guards into
    // play: the fight of the scripted level begins. He takes no damage, so
    // that the fight goes on (his fall would end the mission, and with it the
    // soldiers' AI). 1 when he is there.
    static int32_t StartFight()
    {
        constexpr HLOID RIFLEMAN = 401;
        CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(RIFLEMAN) : nullptr;
        if (!object || !object->IsGrunt() || !object->instance)
            return 0;
        auto* rifleman = static_cast<CHLOGrunt*>(object);
        rifleman->unitFlags |= UNIT_DAMAGE_IMMUNE;
        rifleman->instance->SetPosition(FVEC3(1300.0f, 0.0f, 500.0f), 1);
        return 1;
    }
};
} // namespace demo_level
