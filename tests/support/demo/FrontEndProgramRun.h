#pragma once
// The whole program run from its entry as a player starts it, on the built
// demo pack linked into a private folder (the program writes nothing there,
// which the run checks at its end), with private runtime, settings, user and
// documents folders. A test plays the front end from outside through a relay
// that stands in for the front end's screens and hands every call on to the
// real ones; keys reach the program as SDL key events.
//
// The clocks read a counter that only the run moves: each turn of a screen
// lasts one frame's time, and while a movie plays on its own each look at the
// movie's clock is a turn. Fades, menu animations and movies take the same
// frames on a busy machine as on an idle one, and no frame waits for the
// display.

#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "app/FrameDispatcher.h"
#include "app/InstanceMutex.h"
#include "app/ProgramEntry.h"
#include "platform/dialog/Dialog.h"
#include "platform/video/Movie.h"
#include "platform/win/Win.h"
#include "render/text/OrvaneMenu.h"
#include "support/TestFrameClock.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LinkedDataPack.h"
#include "support/files/PrivateFolder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

inline void PushProgramKey(uint32_t type, SDL_Scancode scancode)
{
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

// A press and its release, queued together.
inline void TapProgramKey(SDL_Scancode scancode)
{
    PushProgramKey(SDL_KEYDOWN, scancode);
    PushProgramKey(SDL_KEYUP, scancode);
}

// Answers the launch dialog with OK.
inline void PressLaunchOk(HDLG dialog, void*)
{
    if (GetDialogResource(dialog) == LAUNCH_DIALOG)
        DialogPress(dialog, IDOK);
}

// The game time one turn of the program takes in a test's run.
constexpr uint32_t FRONT_END_FRAME_MS = 40;

// The front end's screens, with the clocks put on by a frame before each
// turn of the current screen.
struct FrameTimedScreens : CFrontEndScreens
{
    explicit FrameTimedScreens(CFrontEndScreens* screens) : screens(screens) {}

    int32_t ProcessCurrentScreen() override
    {
        TestFrameClock::Advance(FRONT_END_FRAME_MS);
        return screens->ProcessCurrentScreen();
    }
    void RenderCurrentScreen() override { screens->RenderCurrentScreen(); }
    void OnScreenChanged(int32_t previous, int32_t current) override
    {
        screens->OnScreenChanged(previous, current);
    }
    void SplashScreensUpdate() override { screens->SplashScreensUpdate(); }

    CFrontEndScreens* screens;
};

// The movie clock in microseconds, read from the clocks' counter. A movie
// that plays on its own (no screen turns meanwhile) reads it once a turn of
// the main loop: that look moves the counter on by a frame.
inline uint64_t FrameTimedMovieClock()
{
    if (AppState == APPSTATE_MOVIE)
        TestFrameClock::Advance(FRONT_END_FRAME_MS);
    return TestFrameClock::Microseconds();
}

// Stands in for the front end's screens and hands every call on (each turn
// of the screen a frame's time later); a test overrides ProcessCurrentScreen
// to watch and play, counting its frames.
struct FrontEndScreensRelay : CFrontEndScreens
{
    explicit FrontEndScreensRelay(CFrontEndScreens* screens) : timed(screens) {}

    void RenderCurrentScreen() override { real->RenderCurrentScreen(); }
    void OnScreenChanged(int32_t previous, int32_t current) override
    {
        real->OnScreenChanged(previous, current);
    }
    void SplashScreensUpdate() override { real->SplashScreensUpdate(); }

    // The widget of the front end's screen once it stands still there (no
    // fade, the widget opened) and has been drawn a few more times since;
    // null on every other frame.
    COrvaneMenu* StillWidget(int32_t screenId)
    {
        CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
        COrvaneMenu* widget = screen ? screen->GetWidget() : nullptr;
        const bool still = AppState == APPSTATE_FRONT_END && g_CurrentScreenId == screenId &&
                           !g_FadeInPending && !g_FadeOutPending && widget &&
                           widget->GetState() != COrvaneMenu::STATE_UNROLLING;
        if (!still)
        {
            quiet = 0;
            return nullptr;
        }
        return ++quiet % 8 == 0 ? widget : nullptr;
    }

    FrameTimedScreens timed;
    CFrontEndScreens* real = &timed;
    int32_t frames = 0;
    int32_t quiet = 0;
};

class FrontEndProgramTest : public ::testing::Test
{
protected:
    // The tag names the run's private folders.
    explicit FrontEndProgramTest(const std::string& tag)
        : data((tag + "-pack").c_str(), "Q2_FRONTEND_PACK"),
          runtime((tag + "-run").c_str(), "XDG_RUNTIME_DIR"),
          config((tag + "-config").c_str(), "XDG_CONFIG_HOME"),
          user((tag + "-user").c_str(), "XDG_DATA_HOME"),
          documents((tag + "-docs").c_str(), "XDG_DOCUMENTS_DIR")
    {
    }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path packFolder = fs::path(BinaryDir()) / "gamedata";
        if (!fs::exists(packFolder / "Demo.loa"))
            GTEST_SKIP() << "build the gamedata target first";
        pack.emplace(packFolder, data.Path());
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        oldFolder = previous;
        ASSERT_EQ(chdir(data.Path().c_str()), 0);
        CloseInstanceMutex();
        CreateInstanceMutex();
        saved = g_pFrontEndScreens;
    }
    void TearDown() override
    {
        g_pFrontEndScreens = saved;
        SetDialogDriver(nullptr, nullptr);
        if (!oldFolder.empty())
        {
            EXPECT_EQ(chdir(oldFolder.c_str()), 0);
        }
        if (pack)
        {
            EXPECT_EQ(pack->Writes(), "") << "the program wrote into its data folder";
        }
    }

    // The whole program run from its entry with the command line, the relay
    // standing in for the front end's screens and the driver answering its
    // dialogs, on the run's clock; its exit code.
    static int32_t RunProgram(FrontEndScreensRelay& relay, const char* commandLine,
                              DialogDriver dialogs = PressLaunchOk)
    {
        g_pFrontEndScreens = &relay;
        SetDialogDriver(dialogs, nullptr);
        TestFrameClock clock;
        clock.Take();
        MovieSetTimeSource(FrameTimedMovieClock);
        const int32_t exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
        MovieSetTimeSource(nullptr);
        return exitCode;
    }

    PrivateFolder data;
    std::optional<LinkedDataPack> pack;
    PrivateFolder runtime;
    PrivateFolder config;
    PrivateFolder user;
    PrivateFolder documents;
    std::string oldFolder;
    CFrontEndScreens* saved = nullptr;
};
