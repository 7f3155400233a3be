#pragma once
// The demo level as the program starts it, for the tests that play it: a copy
// of the built data folder becomes the current folder (the game writes its
// caches there, so nothing is written into the build), the game system starts
// headless and the level starts from the pack's Demo.env, or through the demo
// level's script ("Demo.dll", the plug-in built beside the program). Everything
// goes back when the session ends.
//
// From the level start on, the clocks read a counter that only the session
// moves: a played frame lasts a fixed time however long the machine takes to
// run it, so the level plays the same on a busy machine as on an idle one.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/ProgramEntry.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "movie/EMovie.h"
#include "movie/EMovieManager.h"
#include "platform/module/Module.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "script/ScriptFunctionTable.h"
#include "support/TestFrameClock.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/DataPackCopy.h"
#include "support/files/PrivateFolder.h"
#include "support/world/RoomLevel.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class DemoLevelSession
{
public:
    // The tag names the session's private folders.
    explicit DemoLevelSession(const std::string& tag)
        : m_settings((tag + "-settings").c_str(), "XDG_DATA_HOME"),
          m_data(tag.c_str(), "Q2_DEMO_LEVEL_TEST_FOLDER")
    {
    }
    ~DemoLevelSession() { Stop(); }

    static std::filesystem::path PackFolder() { return std::filesystem::path(BinaryDir()) / "gamedata"; }
    static bool PackBuilt() { return std::filesystem::exists(PackFolder() / "Levels" / "Demo" / "Demo.env"); }

    // Starts the game system and the level; a failure is recorded in the
    // running test (check HasFatalFailure). A level script's opening
    // cut-scene is called off before it starts unless the test asks for it.
    void Start(const char* level = "Demo.env", bool opening = false)
    {
        namespace fs = std::filesystem;
        m_plugins = GetPluginFolder();
        SetPluginFolder((BinaryDir() + "/Levels").c_str());
        CopyDataPack(PackFolder(), m_data.Path());
        m_here = fs::current_path();
        fs::current_path(m_data.Path());
        m_moved = true;
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        m_started = true;
        AppState = APPSTATE_IN_LEVEL;
        ASSERT_EQ(levelInitialise(level), 1) << GetLevelStartFailure();
        if (!opening)
            CallOffOpening();
        m_clock.Take();
        // The game clock goes on from where the level start left it: the
        // start's own time is not played, so the first frame lasts its 40 ms
        // however long the machine took to start the level.
        if (g_pGameClock)
        {
            const uint32_t now = g_pGameClock->ReadRealTime();
            g_pGameClock->AddStartOffset(now - g_pGameClock->m_Start - g_pGameClock->m_LastElapsed);
        }
    }
    // The movies armed to open the level are disarmed, and the screen and the
    // players' control they took are given back.
    static void CallOffOpening()
    {
        if (!g_pEMovieManager || !IsLevelStartMoviePending())
            return;
        for (CEMovie* movie = g_pEMovieManager->GetFirstMovie(); movie; movie = movie->m_pNext)
            for (int32_t i = 0; i < movie->m_BindingCount; ++i)
                if (movie->m_pBindings[i].trigger && movie->m_pBindings[i].trigger->kind == TTYPE_LEVEL_START)
                    movie->m_pBindings[i].trigger->armed = 0;
        g_ScriptFunctionTable.FadeScreenUp(0.0f, 0, 0, 0);
        g_ScriptFunctionTable.SetPlayerControl(1);
    }
    // One frame of the running level after the step of game time (ms): the
    // frame itself lasts at most a 40 ms frame, and the game clock is put on
    // by whatever of the step is left.
    static void PlayFrame(uint32_t step = 40)
    {
        const uint32_t frame = step < FRAME_MS ? step : FRAME_MS;
        g_pGameClock->m_Time += step - frame;
        TestFrameClock::Advance(frame);
        LevelFrame();
    }
    static void PlayFrames(int32_t count, uint32_t step = 40)
    {
        for (int32_t i = 0; i < count; i++)
            PlayFrame(step);
    }
    // The frame as drawn.
    static std::vector<uint32_t> Picture()
    {
        std::vector<uint32_t> pixels(size_t(g_pRenderDevice->GetWidth()) * g_pRenderDevice->GetHeight());
        EXPECT_EQ(g_pRenderDevice->GetD3DDevice()->ReadRenderTarget(
                      pixels.data(), g_pRenderDevice->GetWidth(), g_pRenderDevice->GetHeight()),
                  D3D_OK);
        return pixels;
    }
    // The level's view pass alone from the eye at the angles (the zone the eye
    // stands in drawn first), as drawn.
    static std::vector<uint32_t> ViewFrom(const FVEC3& eye, const FVEC3& angles)
    {
        CCamera* camera = g_pCamera;
        camera->SetView(eye, angles);
        camera->UpdateViewVolume();
        camera->ApplyView();
        camera->ApplyProjection();
        if (CEnvInstance* zone = g_pEnvironment->FindZoneAt(eye))
            g_pEnvironment->SetCurrentRoot(zone);
        g_pRenderDevice->BeginScene();
        g_pRenderDevice->Clear(1);
        RenderView(0);
        g_pRenderDevice->EndScene();
        return Picture();
    }
    bool Started() const { return m_started; }
    // Stops the game system and returns to the folder the test ran in.
    void Stop()
    {
        m_clock.Release();
        if (m_started)
            room_level::StopGameSystem();
        m_started = false;
        if (m_moved)
            std::filesystem::current_path(m_here);
        m_moved = false;
        if (!m_plugins.empty())
            SetPluginFolder(m_plugins.c_str());
        m_plugins.clear();
        AppState = APPSTATE_FRONT_END;
    }

    // The game time one played frame takes.
    static constexpr uint32_t FRAME_MS = 40;

private:
    PrivateFolder m_settings;
    PrivateFolder m_data;
    std::filesystem::path m_here;
    std::string m_plugins;
    bool m_moved = false;
    bool m_started = false;
    TestFrameClock m_clock;
};

// A test of the started demo level on the play screen.
class DemoLevelTestBase : public ::testing::Test
{
protected:
    // level: the environment or, for the level with its script, the
    // script's library name.
    explicit DemoLevelTestBase(const std::string& tag, const char* level = "Demo.env")
        : session(tag), m_level(level)
    {
    }
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        session.Start(m_level);
        if (!HasFatalFailure())
            goToScreen(SCREEN_IN_GAME);
    }
    void TearDown() override { session.Stop(); }

    DemoLevelSession session;

private:
    const char* m_level;
};

// A session folder's name as a template argument.
template <size_t N> struct SessionName
{
    constexpr SessionName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// The started demo level in the session folder of the name, for tests that
// need nothing more of their fixture.
template <SessionName Name> class DemoLevelIn : public DemoLevelTestBase
{
protected:
    DemoLevelIn() : DemoLevelTestBase(Name.text) {}
};
