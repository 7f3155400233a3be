#pragma once
// The demo level as the program starts it, for the tests that play it: the
// built data pack, linked into a private folder, becomes the current folder
// (the game writes nothing there, which the session checks when it stops), the
// game system starts headless and the level starts from the pack's Demo.env, or through the demo
// level's script ("Demo.dll", the plug-in built beside the program). Everything
// goes back when the session ends.
//
// From the level start on, the clocks read a counter that only the session
// moves: a played frame lasts a fixed time however long the machine takes to
// run it, so the level plays the same on a busy machine as on an idle one.
// The sound device mixes on the same counter: no audio device is opened, and
// each played frame mixes its 40 ms of sound before the frame runs, so a
// sample lasts as many frames as its length on any machine.
//
// The game runs on a display that offers only the smallest size the game
// accepts (640 x 480), which the game then takes: the level plays the same
// and each frame draws 64% of the pixels. A test that reads the drawn
// picture or moves the mouse asks for the full display and gets the game's
// own default of 800 x 600.
//
// Filling the pixels is most of a played frame's time on the software GL
// driver the tests run on, and only a test that reads the picture needs
// them. A session whose test reads none has the driver leave them unfilled:
// every draw still goes through the game, the device and the driver (its
// state checks, shader builds, vertex stages and binning), and no frame,
// input or game state depends on a pixel. A fixture whose tests read the
// picture asks for the pixels; where only some of its tests do, those run in
// a fixture of their own that asks (named for what it sees).

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "game/mission/Mission.h"
#include "movie/EMovie.h"
#include "movie/EMovieManager.h"
#include "platform/d3d9/D3D9Profile.h"
#include "platform/dsound/DSound.h"
#include "platform/module/Module.h"
#include "platform/time/PlatformTime.h"
#include "platform/video/Movie.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "script/ScriptFunctionTable.h"
#include "sound/SoundManager.h"
#include "support/TestFrameClock.h"
#include "support/demo/CallOffOpening.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LinkedDataPack.h"
#include "support/files/PrivateFolder.h"
#include "support/world/RoomLevel.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The display a demo level session's game starts on.
enum class DemoDisplay
{
    Smallest, // only the game's smallest size on offer
    Full,     // every size: the game takes its default of 800 x 600
};

// What the GL driver does with the pixels of a session's frames.
enum class DemoPixels
{
    Unfilled, // drawn, but the software driver leaves the pixels as they were
    Filled,   // the picture, for a test that reads it
};

class DemoLevelSession
{
public:
    // The tag names the session's private folders. The pixels are filled
    // only for a session that asks for them.
    explicit DemoLevelSession(const std::string& tag, DemoDisplay display = DemoDisplay::Smallest,
                              DemoPixels pixels = DemoPixels::Unfilled)
        : m_settings((tag + "-settings").c_str(), "XDG_DATA_HOME"),
          m_data(tag.c_str(), "Q2_DEMO_LEVEL_TEST_FOLDER"), m_display(display), m_pixels(pixels)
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
        StartProgram();
        if (::testing::Test::HasFatalFailure())
            return;
        AppState = APPSTATE_IN_LEVEL;
        ASSERT_EQ(levelInitialise(level), 1) << GetLevelStartFailure();
        if (!opening)
            CallOffOpening();
        m_clock.Take();
        m_level = level;
        TestFrameClock::GameClockFromNow();
    }
    // The game system started on the linked pack, no stage entered yet (for
    // a test that enters the front end as the program does); the window's
    // messages go to the procedure.
    void StartProgram(WNDPROC procedure = room_level::RoomWindowProc)
    {
        namespace fs = std::filesystem;
        m_plugins = GetPluginFolder();
        SetPluginFolder((BinaryDir() + "/Levels").c_str());
        m_pack.emplace(PackFolder(), m_data.Path());
        m_here = fs::current_path();
        fs::current_path(m_data.Path());
        m_moved = true;
        s_Display = m_display;
        s_Pixels = m_pixels;
        if (m_display == DemoDisplay::Smallest)
            OfferSmallestDisplay();
        if (m_pixels == DemoPixels::Unfilled)
            LeavePixelsUnfilled();
        DirectSoundSetOffline(1);
        m_offline = true;
        // The random tables are seeded from the calendar: held, every run
        // of a session rolls the same dice.
        PlatformTimeHoldCalendar(CalendarSeed());
        ASSERT_EQ(room_level::StartGameSystem("-u", procedure, uint32_t(CalendarSeed())), 1);
        m_started = true;
        if (m_display == DemoDisplay::Smallest)
        {
            EXPECT_EQ(g_pRenderDevice->GetWidth(), 640u) << "the game took the display's only size";
        }
    }
    // The session's clocks taken by the test's frame counter from here on.
    void TakeClocks()
    {
        m_clock.Take();
        TestFrameClock::GameClockFromNow();
        // The movies read the counter the test moves a frame at a time: a
        // movie lasts as many frames however busy the machine is.
        MovieSetTimeSource(TestFrameClock::Microseconds);
        m_movieClock = true;
    }
    // The level made again as the menu's "Restart" does it: the stage is
    // reset and the level started as a replay (its opening called off),
    // unattended (no wait for a key once it has loaded). Without replay the
    // level is started afresh, as a new game of it would be.
    void Restart(bool replay = true)
    {
        if (g_pMission)
        {
            g_pMission->Reset();
            g_pMission->m_Replay = replay ? 1 : 0;
        }
        EndCurrentStage();
        const bool unattended = IsOptionSet('u');
        SetOption('u', 1);
        const int32_t started = levelInitialise(m_level.c_str());
        if (!unattended)
            ClearOption('u');
        ASSERT_EQ(started, 1) << GetLevelStartFailure();
        CallOffOpening();
        TestFrameClock::GameClockFromNow();
    }
    // The movies armed to open the level are disarmed, and the screen and the
    // players' control they took are given back.
    static void CallOffOpening() { demo_opening::CallOffOpening(); }
    // One frame of the running level after the step of game time (ms): the
    // frame itself lasts at most a 40 ms frame, and the game clock is put on
    // by whatever of the step is left.
    static void PlayFrame(uint32_t step = 40)
    {
        const uint32_t frame = step < FRAME_MS ? step : FRAME_MS;
        g_pGameClock->m_Time += step - frame;
        TestFrameClock::Advance(frame);
        MixSound(frame);
        LevelFrame();
    }
    static void PlayFrames(int32_t count, uint32_t step = 40)
    {
        for (int32_t i = 0; i < count; i++)
            PlayFrame(step);
    }
    // The sound device plays the milliseconds of sound.
    static void MixSound(uint32_t ms)
    {
        if (!g_pSoundManager || !g_pSoundManager->GetDevice())
            return;
        static std::vector<int16_t> out;
        const uint32_t frames = ms * 44100u / 1000u;
        out.resize(size_t(frames) * 2);
        g_pSoundManager->GetDevice()->Mix(out.data(), frames);
    }
    // The frame as drawn.
    static std::vector<uint32_t> Picture()
    {
        ExpectFullDisplay("reads the drawn picture");
        ExpectPixelsFilled();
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
    // A test that looks at the screen (its pixels, the mouse on it) runs on
    // the full display.
    static void ExpectFullDisplay(const char* what)
    {
        EXPECT_EQ(s_Display, DemoDisplay::Full) << "a test that " << what << " runs on the full display";
    }
    // A test that reads the picture has its pixels filled.
    static void ExpectPixelsFilled()
    {
        EXPECT_EQ(s_Pixels, DemoPixels::Filled)
            << "a test that reads the drawn picture has its pixels filled";
    }
    // Stops the game system and returns to the folder the test ran in; the
    // game has written nothing into its data folder.
    void Stop()
    {
        if (m_movieClock)
            MovieSetTimeSource(nullptr);
        m_movieClock = false;
        m_clock.Release();
        PlatformTimeReleaseCalendar();
        if (m_started)
            room_level::StopGameSystem();
        if (m_started || m_moved)
            D3D9UseAdapterProfiles(nullptr, 0);
        if (m_unfilled)
            FillPixelsAgain();
        if (m_offline)
            DirectSoundSetOffline(0);
        m_offline = false;
        m_started = false;
        if (m_moved)
            std::filesystem::current_path(m_here);
        m_moved = false;
        if (m_pack)
        {
            EXPECT_EQ(m_pack->Writes(m_octreeRebuilt ? ".oct" : nullptr), "")
                << "the game wrote into its data folder";
        }
        m_pack.reset();
        if (!m_plugins.empty())
            SetPluginFolder(m_plugins.c_str());
        m_plugins.clear();
        AppState = APPSTATE_FRONT_END;
    }

    // The game time one played frame takes.
    static constexpr uint32_t FRAME_MS = 40;

    // The calendar time the session's game starts at, its random tables'
    // seed: Q2_PLAY_SEED when set (other rolls of the dice), else the first
    // second of the calendar, the seed every room level plays on.
    static int64_t CalendarSeed()
    {
        const char* seed = std::getenv("Q2_PLAY_SEED");
        return seed && *seed ? std::strtoll(seed, nullptr, 10) : 1;
    }

    // A level started from its ".env" alone lacks the instances its script
    // makes, so the pack's octree file, written for the world with them, does
    // not belong to it: the level start builds the octrees again and writes
    // its own file in the octree file's place. A session that starts a level
    // that way allows that one write (the pack's file stays as it was).
    void AllowOctreeRebuilt() { m_octreeRebuilt = true; }

private:
    // The software driver's rasteriser reads its switch when the game makes
    // its GL context, so it holds for every context of the session; the
    // switch the test program was started with comes back when it stops.
    static constexpr const char* NO_FILL = "LP_NO_RAST";
    void LeavePixelsUnfilled()
    {
        const char* before = std::getenv(NO_FILL);
        m_fillSwitch = before ? std::optional<std::string>(before) : std::nullopt;
        setenv(NO_FILL, "1", 1);
        m_unfilled = true;
    }
    void FillPixelsAgain()
    {
        if (m_fillSwitch)
            setenv(NO_FILL, m_fillSwitch->c_str(), 1);
        else
            unsetenv(NO_FILL);
        m_fillSwitch.reset();
        m_unfilled = false;
    }

    // The next device lists the game's smallest size alone, in the depths
    // the display offers.
    static void OfferSmallestDisplay()
    {
        D3D9AdapterProfile profile;
        D3D9DefaultAdapterProfile(&profile, 0);
        uint32_t kept = 0;
        for (uint32_t m = 0; m < profile.modeCount; ++m)
            if (profile.modes[m].Width == 640 && profile.modes[m].Height == 480)
                profile.modes[kept++] = profile.modes[m];
        profile.modeCount = kept;
        D3D9UseAdapterProfiles(&profile, 1);
    }

    PrivateFolder m_settings;
    PrivateFolder m_data;
    std::optional<LinkedDataPack> m_pack;
    std::filesystem::path m_here;
    std::string m_plugins;
    std::string m_level;
    bool m_moved = false;
    bool m_started = false;
    bool m_offline = false;
    bool m_movieClock = false;
    bool m_octreeRebuilt = false;
    bool m_unfilled = false;
    std::optional<std::string> m_fillSwitch;
    DemoDisplay m_display;
    DemoPixels m_pixels;
    TestFrameClock m_clock;
    static inline DemoDisplay s_Display = DemoDisplay::Full;
    static inline DemoPixels s_Pixels = DemoPixels::Filled;
};

// The played frames of a second of game time.
inline constexpr int32_t FRAMES_PER_SECOND = 1000 / DemoLevelSession::FRAME_MS;

// A test of the started demo level on the play screen.
class DemoLevelTestBase : public ::testing::Test
{
protected:
    // level: the environment or, for the level with its script, the
    // script's library name.
    explicit DemoLevelTestBase(const std::string& tag, const char* level = "Demo.env",
                               DemoDisplay display = DemoDisplay::Smallest,
                               DemoPixels pixels = DemoPixels::Unfilled)
        : session(tag, display, pixels), m_level(level)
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
template <SessionName Name, DemoDisplay Display = DemoDisplay::Smallest,
          DemoPixels Pixels = DemoPixels::Unfilled>
class DemoLevelIn : public DemoLevelTestBase
{
protected:
    DemoLevelIn() : DemoLevelTestBase(Name.text, "Demo.env", Display, Pixels) {}
};
