// The level road on a started game system: the level start's steps in order
// (each one made to fail in turn), a missing level refused with its reason,
// the level stop with no level, start and stop cycles that give back their
// memory, and the first frame of a level drawn through the level frame.

#include "app/level/LevelStart.h"
#include "Screens/FrontEnd.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "anim/JointTable.h"
#include "app/CommandLine.h"
#include "app/FrameDispatcher.h"
#include "app/GameSystem.h"
#include "app/Loader.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/StartupTrace.h"
#include "app/level/LevelFiles.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStop.h"
#include "app/level/LoadingScreens.h"
#include "engine/EngineRoot.h"
#include "game/DifficultySettings.h"
#include "game/GameServices.h"
#include "game/controls/ControlIds.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "platform/d3d9/D3D9.h"
#include "platform/module/Module.h"
#include "platform/win/Win.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/textures/TextureManager.h"
#include "routing/WaypointManager.h"
#include "script/LevelScriptInterface.h"
#include "support/LogCapture.h"
#include "support/TestFrameClock.h"
#include "support/demo/CampaignEntries.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/PrivateFolder.h"
#include "support/world/RoomLevel.h"
#include "units/AIHandler.h"
#include "units/HLOUnit.h"
#include "units/objects/TimedEventList.h"
#include "units/soldier/HLOGrunt.h"
#include "world/Sky.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/files/ObjectFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The steps of a good start of an ".env" level, in the order they run.
const std::vector<std::string> LEVEL_STEPS = {
    "Begin",           "OpenCatalog",   "LoadOneRunData",   "LoadLocalisation",  "PreEnvLoad",
    "SetSoundCache",   "AllocMapPtr",   "LevelDescription", "InstallLevelHooks", "OcTrees",
    "StatResources",   "RenderEffects", "Textures",         "ViewportCameras",   "ResetLevelLists",
    "FinishLevelLoad",
};

struct StepRecorder
{
    std::vector<std::string> steps;
    std::string failing;
};

int32_t RecordStep(const char* step, void* context)
{
    StepRecorder* recorder = static_cast<StepRecorder*>(context);
    recorder->steps.push_back(step);
    return recorder->failing == step ? 1 : 0;
}

class LevelStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_LevelFileCalls;
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        // The level's own files (and the octrees it writes) live in a private folder.
        level = room_level::PrepareLevelFolder(data.Path());
        AppState = APPSTATE_IN_LEVEL;
    }
    void TearDown() override
    {
        SetStartupTraceHook(nullptr, nullptr);
        room_level::StopGameSystem();
        g_LevelFileCalls = saved;
        AppState = APPSTATE_FRONT_END;
    }

    PrivateFolder settings{"levelstart-settings", "XDG_DATA_HOME"};
    PrivateFolder data{"levelstart", "Q2_LEVEL_TEST_FOLDER"};
    LevelFileCalls saved = {};
    std::string level;
};
} // namespace

TEST_F(LevelStartTest, StepsRunInOrderAndAFailingStepLeavesNoLevelRunning)
{
    StepRecorder recorder;
    SetStartupTraceHook(RecordStep, &recorder);
    ASSERT_EQ(levelInitialise(level.c_str()), 1) << GetLevelStartFailure();
    EXPECT_EQ(recorder.steps, LEVEL_STEPS);
    EXPECT_EQ(g_LevelReady, 1);
    EXPECT_EQ(IsLevelLoading(), 0);
    EXPECT_NE(GetViewportCamera(0), nullptr);
    EndCurrentStage();
    EXPECT_EQ(GetViewportCamera(0), nullptr);

    for (const std::string& step : LEVEL_STEPS)
    {
        recorder.steps.clear();
        recorder.failing = step;
        LogCapture log;
        EXPECT_EQ(levelInitialise(level.c_str()), 0) << step;
        EXPECT_EQ(recorder.steps.back(), step);
        EXPECT_NE(std::string(GetLevelStartFailure()).find(level), std::string::npos) << step;
        EXPECT_TRUE(log.Contains("levelInitialise")) << step;
        // Nothing of the failed start is left running.
        EXPECT_EQ(IsLevelStarted(), 0) << step;
        EXPECT_EQ(g_LevelReady, 0) << step;
        EXPECT_EQ(GetViewportCamera(0), nullptr) << step;
        EndCurrentStage();
    }
}

TEST_F(LevelStartTest, AMissingEnvironmentIsRefusedNamingTheFileAndTheFoldersTried)
{
    LogCapture log;
    EXPECT_EQ(levelInitialise("Nowhere.env"), 0);
    const std::string failure = GetLevelStartFailure();
    EXPECT_NE(failure.find("Nowhere.env"), std::string::npos) << failure;
    EXPECT_NE(failure.find("not in the data folder"), std::string::npos) << failure;
    EXPECT_NE(failure.find(data.Path().string()), std::string::npos) << failure;
    EXPECT_EQ(IsLevelStarted(), 0);

    // A reader that cannot read the text refuses the level too.
    g_LevelFileCalls.read = saved.read;
    EXPECT_EQ(levelInitialise(level.c_str()), 0);
    EXPECT_NE(std::string(GetLevelStartFailure()).find("environment"), std::string::npos);
}

// A level's name is checked before anything is opened by it: one that is no
// bare file name of the pack's level files is refused with the reason, and
// no step of the level start runs.
TEST_F(LevelStartTest, ALevelNameOutsideThePackIsRefusedBeforeAnyStep)
{
    std::ofstream(data.Path().parent_path() / "Outside.env") << "a level outside the data folder\n";
    const std::string absolute = (data.Path() / "Rooms.env").string();
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"../Outside.env", "bare file name"},       {absolute.c_str(), "bare file name"},
        {"Rooms\\..\\Rooms.env", "bare file name"}, {"Rooms.txt", "a level is a level script"},
        {".env", "no level file's extension"},      {"Nowhere.loa", "not in the data folder"},
    };
    StepRecorder recorder;
    SetStartupTraceHook(RecordStep, &recorder);
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(levelInitialise(c.name), 0) << c.name;
        const std::string failure = GetLevelStartFailure();
        EXPECT_NE(failure.find("names no level of the pack"), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_TRUE(recorder.steps.empty()) << c.name;
        EXPECT_EQ(IsLevelStarted(), 0) << c.name;
    }
    std::filesystem::remove(data.Path().parent_path() / "Outside.env");
}

// An environment that is there but holds nothing is told as empty, not as
// missing.
TEST_F(LevelStartTest, AnEmptyEnvironmentIsToldAsEmpty)
{
    std::ofstream(data.Path() / "Empty.env").flush();
    LogCapture log;
    EXPECT_EQ(levelInitialise("Empty.env"), 0);
    const std::string failure = GetLevelStartFailure();
    EXPECT_NE(failure.find("its environment cannot be read (Empty.env: the file is empty)"),
              std::string::npos)
        << failure;
    EXPECT_FALSE(log.Contains("not found")) << log.Text();
    EndCurrentStage();
}

// A level whose environment is refused does not start, whichever road read
// it: a loader script's ENVIRONMENT command, or a level script that goes on
// past LoadEnvironment's answer. The reason is the same on both.
TEST_F(LevelStartTest, ARefusedEnvironmentRefusesTheLevelOnEveryRoad)
{
    SetPluginFolder((BinaryDir() + "/tests/plugins").c_str());
    const std::filesystem::path loader = data.Path() / "Broken.loa";
    std::ofstream(loader) << "BEGIN\nENVIRONMENT \"Nowhere.env\"\nEND\n";
    for (const std::string& road : {std::string("Broken.loa"), std::string("TestLevel.dll")})
    {
        SCOPED_TRACE(road);
        LogCapture log;
        EXPECT_EQ(levelInitialise(road.c_str()), 0);
        EXPECT_NE(std::string(GetLevelStartFailure()).find("its environment cannot be read"),
                  std::string::npos)
            << GetLevelStartFailure();
        EXPECT_EQ(IsLevelStarted(), 0);
        EXPECT_EQ(g_LevelReady, 0);
        EndCurrentStage();
    }
}

// The program asked to end (its window closed, or SIGTERM) while a level
// starts: the start stops at its next step as stopped for the quit, and the
// request stays for the main loop to end the program by.
TEST_F(LevelStartTest, AQuitAskedWhileTheLevelStartsStopsItAndStaysForTheMainLoop)
{
    SetStartupTraceHook(
        [](const char* step, void*)
        {
            if (std::string(step) == "LoadOneRunData")
                PostMessageA(nullptr, WM_CLOSE, 0, 0);
            return 0;
        },
        nullptr);
    LogCapture log;
    EXPECT_EQ(levelInitialise(level.c_str()), 0);
    SetStartupTraceHook(nullptr, nullptr);
    EXPECT_EQ(LevelStartStoppedForQuit(), 1);
    EXPECT_NE(std::string(GetLevelStartFailure()).find("asked to end"), std::string::npos)
        << GetLevelStartFailure();
    EXPECT_EQ(IsLevelStarted(), 0);
    MSG message;
    EXPECT_EQ(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE), 1);
    EndCurrentStage();

    // Without the request the same level starts.
    ASSERT_EQ(levelInitialise(level.c_str()), 1) << GetLevelStartFailure();
    EXPECT_EQ(LevelStartStoppedForQuit(), 0);
}

TEST_F(LevelStartTest, TheLevelStopIsHarmlessWithNoLevelAndWhenRunTwice)
{
    const uint32_t live = TrackedLiveCount();
    levelShutDown();
    levelShutDown();
    EXPECT_EQ(TrackedLiveCount(), live);
    ASSERT_EQ(levelInitialise(level.c_str()), 1) << GetLevelStartFailure();
    levelShutDown();
    EXPECT_EQ(IsLevelStarted(), 0);
    levelShutDown();
    EXPECT_EQ(GetViewportCamera(0), nullptr);
}

TEST_F(LevelStartTest, TheStartWritesTheDifficultyFactorsAndGivesTheListsTheirMemory)
{
    g_pDifficultySettings->SetFactor(0, 9.0f);
    g_pDifficultySettings->enabled = 0;
    ASSERT_EQ(levelInitialise(level.c_str()), 1) << GetLevelStartFailure();
    const float expected[4] = {0.4f, 0.8f, 1.3f, 1.6f};
    for (int32_t i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(g_pDifficultySettings->factors[i], expected[i]) << i;
    EXPECT_EQ(g_pDifficultySettings->enabled, 1);
    EXPECT_FLOAT_EQ(g_pDifficultySettings->scale, 1.0f);
    EXPECT_GT(g_pItemArena->GetSize(), 0);
    EXPECT_EQ(g_pEnvironment->m_pParticleSystem, static_cast<void*>(g_pParticleSystem));
}

namespace
{
// A key held across the start (the W key's scan code, 0x11).
constexpr int32_t KEY_TEST = 0x11;

// The three rooms as a level that a level before left hidden and out of the
// line tests.
int32_t ReadHiddenRooms(CEnvironment* environment, char** cursor, const char* end, LoadingProgressFn progress,
                        int32_t replay)
{
    const int32_t read = room_level::ReadThreeRooms(environment, cursor, end, progress, replay);
    if (CEnvInstance* root = environment->m_pCurrentRoot)
    {
        root->HideTree();
        root->SetCollidable(0, 0);
        root->SetVisible(0, 0);
    }
    return read;
}

CLocalPlayer& FirstPlayer()
{
    if (g_pPlayerManager->m_PlayerCount == 0)
        g_pPlayerManager->AddPlayer();
    return g_pPlayerManager->m_Players[0];
}
} // namespace

// What a level before (its script, its cut-scenes, keys held while it
// ended) left switched off or pressed is back for the new level: the AI of
// every side, the world shown and collidable, the players' input up; the
// game clock's alert window runs and the level's music bank is kept.
TEST_F(LevelStartTest, TheStartTurnsTheAIOnOpensTheWorldAndLetsGoOfTheInput)
{
    g_LevelFileCalls.read = ReadHiddenRooms;
    std::filesystem::copy_file(room_level::kData + "data/Sound/Music.sbk", data.Path() / "roomsMusic.sbk");
    g_UnitOptions.ownSideAI = 0;
    g_UnitOptions.otherSidesAI = 0;
    g_GruntAIDisabledWord = 1;
    g_pGameClock->m_WindowSwitch = 0;
    g_pInterfaceClock->m_WindowSwitch = 1;
    CLocalPlayer& player = FirstPlayer();
    player.m_ControlStates[CONTROL_FIRE] = CONTROL_STATE_DOWN;
    g_KeyStates[KEY_TEST] = BUTTON_HELD;
    g_MouseButtonStates[0] = BUTTON_HELD;

    ASSERT_EQ(levelInitialise(level.c_str()), 1) << GetLevelStartFailure();
    EXPECT_EQ(g_UnitOptions.ownSideAI, 1);
    EXPECT_EQ(g_UnitOptions.otherSidesAI, 1);
    EXPECT_EQ(g_GruntAIDisabledWord, 0);
    EXPECT_EQ(g_pGameClock->m_WindowSwitch, 1);
    EXPECT_EQ(g_pGameClock->m_WindowLength, 10000u);
    EXPECT_EQ(g_pInterfaceClock->m_WindowSwitch, 0);
    CEnvInstance* root = g_pEnvironment->m_pCurrentRoot;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_Flags & (EIFLAG_HIDDEN | EIFLAG_NO_LINE_TESTS | EIFLAG_NO_SPHERE_TESTS), 0u);
    ASSERT_NE(root->m_pFirstChild, nullptr);
    for (CEnvInstance* crate = root->m_pFirstChild; crate; crate = crate->m_pNextSibling)
        EXPECT_EQ(crate->m_Flags & EIFLAG_HIDDEN, 0u) << "the whole tree is shown";
    EXPECT_EQ(player.m_ControlStates[CONTROL_FIRE], CONTROL_STATE_UP);
    EXPECT_EQ(g_KeyStates[KEY_TEST], BUTTON_UP);
    EXPECT_EQ(g_MouseButtonStates[0], BUTTON_UP);
    EXPECT_NE(g_pLevelMusicBank, nullptr);

    // The stop lets go of what is held when the level ends and forgets the
    // level's music.
    g_KeyStates[KEY_TEST] = BUTTON_HELD;
    levelShutDown();
    EXPECT_EQ(g_KeyStates[KEY_TEST], BUTTON_UP);
    EXPECT_EQ(g_pLevelMusicBank, nullptr);
}

// A campaign level shows its own loading image as it starts.
TEST_F(LevelStartTest, ACampaignLevelShowsItsEntrysLoadingImage)
{
    const char* image = nullptr;
    for (int32_t i = 0; i < CAMPAIGN_ENTRY_COUNT && !image; ++i)
        if (CampaignSequenceTable[i].kind == ENTRY_KIND_LEVEL && CampaignSequenceTable[i].loadingScreen[0])
        {
            g_pMissionSequence->m_Current = i;
            image = CampaignSequenceTable[i].loadingScreen;
        }
    ASSERT_NE(image, nullptr);
    LogCapture log;
    levelInitialise(level.c_str());
    g_pMissionSequence->m_Current = CampaignEntryOfKind(ENTRY_KIND_NONE);
    // The pack holds no campaign images: the failed load names the one asked for.
    EXPECT_TRUE(log.Contains(std::string(image) + ".bmp")) << log.Text();
}

TEST_F(LevelStartTest, AHundredStartsAndStopsGiveBackWhatTheyTook)
{
    // The first starts fill the caches that live for the whole run (and a
    // few blocks of the libraries come and go with the timing of the loading
    // screens): the live blocks after the warm-up are the mark.
    uint32_t mark = 0;
    for (int32_t i = 0; i < 100; i++)
    {
        ASSERT_EQ(levelInitialise(level.c_str()), 1) << i << ": " << GetLevelStartFailure();
        EndCurrentStage();
        if (i < 10)
            mark = std::max(mark, TrackedLiveCount());
    }
    // A block kept by every cycle would leave 90 more; the slack covers the
    // few that come and go with the timing.
    EXPECT_LE(TrackedLiveCount(), mark + 8);
}

TEST_F(LevelStartTest, TheFirstLevelFrameDrawsTheRoomsFromTheViewportCamera)
{
    g_LevelFileCalls.read = room_level::ReadThreeRooms;
    ASSERT_EQ(levelInitialise(level.c_str()), 1) << GetLevelStartFailure();
    goToScreen(SCREEN_IN_GAME);
    ASSERT_NE(GetViewportCamera(0), nullptr);
    const int32_t camera = g_pCameraManager->GetViewportCamera(0);
    ASSERT_GE(camera, 0);
    // In the first room, looking along the row towards the far wall, with
    // whichever yaw sign the view uses for that heading.
    const FVEC3 eye(500.0f, 150.0f, 500.0f);
    g_pCameraManager->SetPosition(camera, eye);
    for (float yaw : {90.0f, -90.0f})
    {
        CCamera probe;
        probe.SetView(eye, FVEC3(0.0f, yaw, 0.0f));
        if (probe.GetForward().x > 0.99f)
            g_pCameraManager->SetViewAngles(camera, FVEC3(0.0f, yaw, 0.0f));
    }
    // The frame itself finds the zone the camera stands in.
    g_pEnvironment->SetCurrentRoot(nullptr);
    LevelFrame();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    EXPECT_EQ(g_pEnvironment->m_pCurrentRoot, g_pEnvironment->FindInstance("ZoneA"));

    IDirect3DDevice9* d3d = g_pRenderDevice->GetD3DDevice();
    const uint32_t width = g_pRenderDevice->GetWidth();
    const uint32_t height = g_pRenderDevice->GetHeight();
    std::vector<uint32_t> pixels(size_t(width) * height);
    ASSERT_EQ(d3d->ReadRenderTarget(pixels.data(), width, height), D3D_OK);
    // The room's floor and walls fill most of the view; above the walls the
    // view shows the level's fog colour, which the frame clears to.
    const uint32_t clear = g_pSky->GetFogColour() & 0xFFFFFFu;
    int32_t covered = 0;
    int32_t samples = 0;
    for (uint32_t y = 0; y < height; y += 8)
        for (uint32_t x = 0; x < width; x += 8, samples++)
            covered += (pixels[size_t(y) * width + x] & 0xFFFFFFu) != clear;
    EXPECT_GT(covered, samples / 2);
    EXPECT_LT(covered, samples);
    EXPECT_EQ(pixels[size_t(8) * width + width / 2] & 0xFFFFFFu, clear);
    EXPECT_GE(g_pEnvironment->m_ViewCount, 1);
}

namespace
{
std::vector<int32_t> g_Events;
int32_t RecordEvent(int32_t code, int32_t*)
{
    g_Events.push_back(code);
    return 1;
}
} // namespace

TEST_F(LevelStartTest, UnattendedTheMissionCompletesAfterASecondOfGameTime)
{
    ASSERT_EQ(levelInitialise(level.c_str()), 1) << GetLevelStartFailure();
    // Only the times the test sets pass between the frames.
    TestFrameClock clock;
    clock.Take();
    TestFrameClock::GameClockFromNow();
    goToScreen(SCREEN_IN_GAME);
    LevelCallbacks script = {};
    script.LevelEvent = RecordEvent;
    LevelCallbacks* bound = g_LevelLibrary.callbacks;
    g_LevelLibrary.callbacks = &script;
    g_Events.clear();
    g_pGameClock->m_Time = 900;
    LevelFrame();
    EXPECT_TRUE(g_Events.empty());
    g_pGameClock->m_Time = 1001;
    LevelFrame();
    EXPECT_EQ(g_Events, std::vector<int32_t>{EVENT_MISSION_COMPLETE});
    // A mission that has ended is not completed again (the end check asks
    // the script whether a level outside the campaign is a training level).
    g_Events.clear();
    g_pMission->m_State = 2;
    LevelFrame();
    EXPECT_EQ(std::count(g_Events.begin(), g_Events.end(), int32_t(EVENT_MISSION_COMPLETE)), 0);
    g_pMission->m_State = 0;
    // Without a level script the mission completes by itself; the end check
    // goes to the campaign's advance screen, which moves the campaign on,
    // resets the mission and sends the frame to the shell.
    g_LevelLibrary.callbacks = bound;
    ASSERT_EQ(bound, nullptr);
    goToScreen(SCREEN_IN_GAME);
    ASSERT_EQ(g_pMission->m_LevelIndex, 16);
    LevelFrame();
    EXPECT_EQ(g_pMission->m_LevelIndex, -1);
    EXPECT_EQ(g_pMission->m_State, 0);
    EXPECT_EQ(AppState, APPSTATE_SHELL);
    EXPECT_EQ(g_pMissionSequence->m_Request, SCREEN_RESULT_SHELL);
}

TEST_F(LevelStartTest, TheLoadingScreenShowsTheProgressBarAtItsFraction)
{
    const uint32_t width = g_pRenderDevice->GetWidth();
    const uint32_t height = g_pRenderDevice->GetHeight();
    ShowLoadingScreen(nullptr, 0, 0, 1, 0.5f, 0, 0);
    std::vector<uint32_t> pixels(size_t(width) * height);
    ASSERT_EQ(g_pRenderDevice->GetD3DDevice()->ReadRenderTarget(pixels.data(), width, height), D3D_OK);
    auto at = [&](float x, float y)
    { return pixels[size_t(y * float(height)) * width + size_t(x * float(width))] & 0xFFFFFFu; };
    // The bar runs to 0.9 of the width at 0.88 of the height: the filled part
    // left of the middle of its run, the empty part at its right end.
    EXPECT_EQ(at(0.25f, 0.89f), 0x777E52u);
    EXPECT_EQ(at(0.85f, 0.89f), 0x46491Au);
    EXPECT_NE(at(0.5f, 0.5f), 0x46491Au);
    EXPECT_FLOAT_EQ(LoadingFraction(0, 4), 0.25f);
    EXPECT_FLOAT_EQ(LoadingFraction(4, 4), 1.0f);
    // Without a total the bar bounces.
    EXPECT_FLOAT_EQ(LoadingFraction(75, 0), 0.5f);
    EXPECT_FLOAT_EQ(LoadingFraction(225, 0), 0.5f);
}

namespace
{
struct ResultScreens : CFrontEndScreens
{
    int32_t ProcessCurrentScreen() override { return result; }
    void RenderCurrentScreen() override {}
    void OnScreenChanged(int32_t, int32_t) override {}
    void SplashScreensUpdate() override {}
    int32_t result = 0;
};
} // namespace

// The shell enters the level, the screen's result 3 leaves it for the front
// end, and the front end's result 2 starts it again.
TEST_F(LevelStartTest, LeavingTheLevelReturnsToTheFrontEndWhichStartsItAgain)
{
    ResultScreens screens;
    CFrontEndScreens* savedScreens = g_pFrontEndScreens;
    g_pFrontEndScreens = &screens;
    CMissionSequence* sequence = g_pMissionSequence;
    SetCustomLevelName(level.c_str());
    sequence->m_Current = CampaignEntryOfKind(ENTRY_KIND_NONE);
    AppState = APPSTATE_SHELL;
    AppFrame();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL) << GetLevelStartFailure();
    EXPECT_EQ(g_LevelReady, 1);
    AppFrame();
    EXPECT_EQ(AppState, APPSTATE_IN_LEVEL);

    screens.result = SCREEN_RESULT_FRONT_END;
    AppFrame();
    EXPECT_EQ(AppState, APPSTATE_SHELL);
    screens.result = 0;
    AppFrame();
    EXPECT_EQ(AppState, APPSTATE_FRONT_END);
    EXPECT_EQ(IsLevelStarted(), 0);
    EXPECT_EQ(GetViewportCamera(0), nullptr);

    // Selecting the front end dropped the custom level: it is named again.
    SetCustomLevelName(level.c_str());
    sequence->m_Current = CampaignEntryOfKind(ENTRY_KIND_NONE);
    screens.result = SCREEN_RESULT_SHELL;
    AppFrame();
    EXPECT_EQ(AppState, APPSTATE_SHELL);
    screens.result = 0;
    AppFrame();
    EXPECT_EQ(AppState, APPSTATE_IN_LEVEL) << GetLevelStartFailure();
    EXPECT_EQ(g_LevelReady, 1);

    g_pFrontEndScreens = savedScreens;
    sequence->m_Custom = 0;
    sequence->m_Current = CampaignEntryOfKind(ENTRY_KIND_NONE);
}

namespace
{
// The demo pack's own level, read by the environment reader from the pack's
// files, with the level's octrees and routing written to a private folder.
class LevelStartDemoTest : public LevelStartTest
{
protected:
    void SetUp() override
    {
        LevelStartTest::SetUp();
        g_LevelFileCalls = saved;
        const std::filesystem::path folder = data.Path();
        const std::string pack = room_level::kData;
        // The level start writes the level's measured pool sizes and octrees
        // beside its environment: a copy of the level's folder takes them.
        const std::filesystem::path level = folder / "Levels" / "Demo";
        std::filesystem::create_directories(level);
        std::filesystem::copy(pack + "Levels/Demo", level, std::filesystem::copy_options::recursive);
        std::ofstream(folder / "PathList.ini")
            << "\"" << folder.string() << "\"\n\"" << pack << "data/Images\"\n\"" << pack
            << "data/Objects\"\n\"" << level.string() << "\"\nEND\n";
        LoadPathList((folder / "PathList.ini").c_str());
        // The level by its bare name, found through the path list.
        demo = "Demo.env";
    }

    // The presented frame seen from a point in room A towards its crates.
    std::vector<uint32_t> DrawFrame(const FVEC3& eye, const FVEC3& angles)
    {
        const int32_t camera = g_pCameraManager->GetViewportCamera(0);
        g_pCameraManager->SetPosition(camera, eye);
        g_pCameraManager->SetViewAngles(camera, angles);
        return DrawFrame();
    }
    // The presented frame from where the viewport's camera stands.
    std::vector<uint32_t> DrawFrame()
    {
        LevelFrame();
        const uint32_t width = g_pRenderDevice->GetWidth();
        const uint32_t height = g_pRenderDevice->GetHeight();
        std::vector<uint32_t> pixels(size_t(width) * height);
        EXPECT_EQ(g_pRenderDevice->GetD3DDevice()->ReadRenderTarget(pixels.data(), width, height), D3D_OK);
        for (uint32_t& pixel : pixels)
            pixel &= 0xFFFFFFu;
        return pixels;
    }

    std::string demo;
};

int32_t Brightness(uint32_t pixel)
{
    return int32_t((pixel >> 16) & 0xFF) + int32_t((pixel >> 8) & 0xFF) + int32_t(pixel & 0xFF);
}
} // namespace

// The demo level's mission script information makes its objectives: the
// crate stack's, shown with its marker, the yard's and the guards', not yet
// active, and the squad's, whose loss fails the mission.
TEST_F(LevelStartDemoTest, TheDemoLevelsObjectivesComeFromItsScriptInformation)
{
    g_pMission->Reset();
    ASSERT_EQ(levelInitialise(demo.c_str()), 1) << GetLevelStartFailure();
    ASSERT_EQ(g_pLevelInformation->GetObjectiveCount(), 4u);
    ObjectiveDescription* crates = g_pLevelInformation->GetObjective(0);
    EXPECT_EQ(crates->condition, ALL_HLOS_DESTROYED);
    CMissionObjective* shown = g_pMission->FindObjective(crates->objectiveId);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->flags & CMissionObjective::FLAG_LISTED, 0);
    EXPECT_EQ(shown->markerPositions[0].x, 1500.0f);
    EXPECT_EQ(g_pLevelInformation->GetObjective(1)->status, OBJECTIVE_STATUS_INACTIVE);
    const ObjectiveDescription* squad = g_pLevelInformation->GetObjective(2);
    EXPECT_EQ(squad->action, MISSION_FAILED);
    EXPECT_EQ(squad->condition, ALL_HLOS_DESTROYED);
    EXPECT_EQ(squad->hloIdCount, 4u);
    EXPECT_EQ(g_pLevelInformation->GetObjective(3)->status, OBJECTIVE_STATUS_INACTIVE);

    g_pMission->Reset();
}

// From the room's far corner, looking back at the crates by the west lamp:
// the sky's cloud layer above the walls, the wall lit more brightly near the lamp
// than far from it, and the crates' shadow darkening the floor.
TEST_F(LevelStartDemoTest, TheDemoLevelsFirstFrameShowsTheSkyALitWallAndAShadow)
{
    ASSERT_EQ(levelInitialise(demo.c_str()), 1) << GetLevelStartFailure();
    // Watched rather than unattended: an unattended level's mission completes
    // after a second of game time, which a slow build's frames can pass.
    ClearOption('u');
    goToScreen(SCREEN_IN_GAME);
    const FVEC3 eye(900.0f, 200.0f, 900.0f);
    FVEC3 angles(0.0f, -135.0f, 0.0f);
    CCamera probe;
    probe.SetView(eye, angles);
    if (probe.GetForward().x > 0.0f)
        angles.y = 135.0f;

    // The crates sample their lights over the level's first frames; a shadow
    // is cast from the strongest light found.
    for (int32_t frame = 0; frame < 10; frame++)
    {
        g_pGameClock->m_Time += 20;
        DrawFrame(eye, angles);
    }
    const std::vector<uint32_t> shadowed = DrawFrame(eye, angles);
    const int32_t keep = g_pRenderDevice->m_ShadowLevel;
    g_pRenderDevice->m_ShadowLevel = 0;
    const std::vector<uint32_t> plain = DrawFrame(eye, angles);
    g_pRenderDevice->m_ShadowLevel = keep;

    const uint32_t width = g_pRenderDevice->GetWidth();
    const uint32_t height = g_pRenderDevice->GetHeight();
    // Above the walls the cloud layer: blue sky, not the fog colour the frame
    // clears to.
    const uint32_t fog = g_pSky->GetFogColour() & 0xFFFFFFu;
    const uint32_t sky = plain[size_t(2) * width + width / 2];
    EXPECT_NE(sky, fog);
    EXPECT_GT(sky & 0xFF, (sky >> 16) & 0xFF) << std::hex << sky;

    // The west wall (the left of the view) faces the lamp's side of the
    // room least and its far end most: its brightness rises towards the lamp.
    const uint32_t wallRow = height * 9 / 20;
    const int32_t nearLamp = Brightness(plain[size_t(wallRow) * width + width * 21 / 50]);
    const int32_t farFromLamp = Brightness(plain[size_t(wallRow) * width + width / 20]);
    EXPECT_NE(plain[size_t(wallRow) * width + width / 20], fog);
    EXPECT_GT(nearLamp, farFromLamp + 6);

    // The shadow: floor pixels (below the walls) the shadow pass darkened,
    // none it brightened; the clouds above drift between the two frames.
    int32_t darker = 0, brighter = 0;
    for (size_t i = size_t(height) * 3 / 5 * width; i < plain.size(); i++)
    {
        const int32_t change = Brightness(shadowed[i]) - Brightness(plain[i]);
        darker += change < -12;
        brighter += change > 3;
    }
    EXPECT_GT(darker, int32_t(width * height / 400)) << "no shadow on the floor";
    EXPECT_EQ(brighter, 0);
    // The in-game screen lays no menu panel (its dark footer band) over the view.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), 0x010101u), 0);
}

// With no soldier for the player, viewport 0 looks from the level's own
// start view (its PLAYERVIEW camera, in a corner of room A), and the first
// frame shows the room rather than fog.
TEST_F(LevelStartDemoTest, WithNoSoldierTheLevelsStartViewShowsTheRoom)
{
    g_pPlayerManager->RemoveAll();
    g_pPlayerManager->AddPlayer();
    ASSERT_EQ(levelInitialise(demo.c_str()), 1) << GetLevelStartFailure();
    goToScreen(SCREEN_IN_GAME);
    const int32_t shown = g_pCameraManager->GetViewportCamera(0);
    ASSERT_GE(shown, 0);
    EXPECT_EQ(shown, g_pCameraManager->FindCamera(HashStringNoCase("PLAYERVIEW")));
    EXPECT_EQ(*g_pCameraManager->GetCamera(shown), FVEC3(60.0f, 180.0f, 60.0f));
    EXPECT_EQ(g_pCameraManager->GetZone(shown), g_pEnvironment->FindInstance("ZoneA"));
    // The player controls no one, and his camera was handed the shown camera.
    ASSERT_NE(GetViewportCamera(0), nullptr);
    EXPECT_EQ(GetViewportCamera(0)->m_CameraId, shown);
    EXPECT_EQ(GetViewportCamera(0)->m_Mode, PLAYER_CAMERA_NONE);
    EXPECT_EQ(g_pPlayerManager->m_Players[0].m_pControlledUnit, nullptr);

    const std::vector<uint32_t> pixels = DrawFrame();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    EXPECT_EQ(g_pEnvironment->m_pCurrentRoot, g_pEnvironment->FindInstance("ZoneA"));
    const uint32_t fog = g_pSky->GetFogColour() & 0xFFFFFFu;
    EXPECT_LT(std::count(pixels.begin(), pixels.end(), fog), std::ptrdiff_t(pixels.size() / 4));
}

// The level stop takes down what the level start made for the level alone:
// the waypoints, the barrages still due, the joint tables kept by model; a
// second start of the level builds them again and a second stop releases
// them again.
TEST_F(LevelStartDemoTest, TheStopReleasesWhatTheLevelMadeAndASecondStartRemakesIt)
{
    int32_t waypoints = 0;
    for (int32_t run = 0; run < 2; run++)
    {
        ASSERT_EQ(levelInitialise(demo.c_str()), 1) << run << ": " << GetLevelStartFailure();
        if (run == 0)
            waypoints = g_pWaypointManager->GetCount();
        EXPECT_GE(waypoints, 9);
        EXPECT_EQ(g_pWaypointManager->GetCount(), waypoints) << run;
        EXPECT_GT(g_JointTableList.m_Count, 0) << run << ": the soldiers' skeletons";
        g_pTimedEventList->Add(FVEC3(0.0f, 0.0f, 0.0f), nullptr, nullptr, 3, 1000, 500, 10.0f);
        int32_t slot = -1;
        ASSERT_EQ(g_pTimedEventList->FindActive(&slot), 1);

        levelShutDown();
        EXPECT_EQ(g_pWaypointManager->GetCount(), 0) << run;
        EXPECT_EQ(g_pWaypointManager->GetCapacity(), 0) << run;
        EXPECT_EQ(g_JointTableList.m_Count, 0) << run;
        EXPECT_EQ(g_JointTableList.m_pHead, nullptr) << run;
        EXPECT_EQ(g_pTimedEventList->FindActive(&slot), 0) << run;
        EndCurrentStage();
    }
}
