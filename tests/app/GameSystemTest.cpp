// The start-up makes every whole-run system in its fixed order and the
// shut-down releases them again; a step that fails at any position leaves a
// system that shuts down cleanly; a cancelled launch dialog ends quietly.

#include "app/GameSystem.h"
#include "Screens/FrontEnd.h"
#include "Screens/options/MenuProfile.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/CommandLine.h"
#include "app/DeviceSettings.h"
#include "app/ProfileSettings.h"
#include "app/ProgramEntry.h"
#include "app/StartupTrace.h"
#include "game/GameServices.h"
#include "game/UserFolder.h"
#include "platform/dialog/Dialog.h"
#include "platform/system/PlatformSystem.h"
#include "platform/win/Win.h"
#include "render/screen/Video.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "support/devices/TestWindow.h"
#include "support/files/PrivateFolder.h"
#include "support/files/StartFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The steps of a start-up with options d and u, in the order they must run.
const std::vector<std::string> START_ORDER = {
    "ScreenSaver",
    "GlobalHeap",
    "RandomTables",
    "Input",
    "CLocale",
    "CMission",
    "OrvaneCreate",
    "UserFolder",
    "ControlMapper",
    "CGame",
    "CProfileSettings",
    "CDifficultySettings",
    "CCheat",
    "CLoader",
    "CGameStats",
    "CSoundManager",
    "CSoundManager::Initialise",
    "CRepellerManager",
    "CTimedEventList",
    "CWaypointManager",
    "LadderList",
    "CWorldText",
    "CScreenText",
    "CFadeMessages",
    "CCoverPointManager",
    "CWorldEventRing",
    "CExplosionManager",
    "CAATracerManager",
    "CParticleGroupManager",
    "TrackedValues",
    "CParticleSystem",
    "CAttachedEmitters",
    "DeviceSettings",
    "CScreenEffects",
    "CScreenEffects",
    "CScreenEffects",
    "CScreenEffects",
    "CScreenEffects",
    "CTerminal",
    "LocalPlayers",
    "CHLOManager",
    "CEmitterManager",
    "CAnimManager",
    "CTextTicker",
    "CTextTicker",
    "CMessageTicker",
    "CRuleSet",
    "CRuleSet",
    "CRuleSet",
    "MediumFont",
    "SmallFont",
    "LargeFont",
    "InterfaceSheet",
    "CVideo",
    "ScreenOverlayEffects",
    "MenuFontHeight",
    "EffectsSheet",
    "Backdrop",
    "InterfaceTextures",
    "Menus",
    "HLOCallbacks",
    "Cheats",
    "DataTables",
    "RunClocks",
    "LanguageVariant",
    "SoundThread",
    "ScreenLayout",
};

// The shut-down's releases in their order.
const std::vector<std::string> SHUT_ORDER = {
    "~SoundThread",
    "~DataTables",
    "~CHLOManager",
    "~CSoundManager",
    "~CWaypointManager",
    "~CTerminal",
    "~CWorldText",
    "~CScreenText",
    "~CFadeMessages",
    "~CGameStats",
    "~CParticleGroupManager",
    "~CCoverPointManager",
    "~CScreenEffects",
    "~CScreenEffects",
    "~CScreenEffects",
    "~CScreenEffects",
    "~CScreenEffects",
    "~TrackedValues",
    "~CParticleSystem",
    "~CTimedEventList",
    "~CWorldEventRing",
    "~CExplosionManager",
    "~CAATracerManager",
    "~CRepellerManager",
    "~CRuleSet",
    "~CRuleSet",
    "~CRuleSet",
    "~CDifficultySettings",
    "~CLocale",
    "~CCheat",
    "~CEmitterManager",
    "~CAnimManager",
    "~CAttachedEmitters",
    "~CTextTicker",
    "~CTextTicker",
    "~CMessageTicker",
    "~CVideo",
    "~SmallFont",
    "~MediumFont",
    "~LargeFont",
    "~SmallFont",
    "~MediumFont",
    "~LargeFont",
    "~InterfaceSheet",
    "~EffectsSheet",
    "~ControlMapper",
    "~OrvaneCreate",
    "~Input",
    "~CProfileSettings",
    "~CGame",
    "~CMission",
    "~GlobalHeap",
    "~ScreenSaver",
};

// Serves as the context for both RecordStep and RecordLog, so one object gathers the steps of a
// run, the lines it logs, and the name of the step that is to fail.
struct Recorder
{
    std::vector<std::string> steps;
    // Empty means no step fails, since the step names are not empty.
    std::string failing;
    std::vector<std::string> log;
};

// The return value is the hook's verdict: 1 makes the start-up treat the step as failed, 0 lets it
// go on. The whole name is compared, so "CSoundManager" does not also fail
// "CSoundManager::Initialise", but a repeated name such as "CScreenEffects" fails at each of its
// five places.
int32_t RecordStep(const char* step, void* context)
{
    Recorder* recorder = static_cast<Recorder*>(context);
    recorder->steps.push_back(step);
    return recorder->failing == step;
}

// Source and text are joined into one line, so a search in the log matches either part.
void RecordLog(LogSeverity, const char* where, const char* text, void* context)
{
    static_cast<Recorder*>(context)->log.push_back(std::string(where) + ": " + text);
}

// Every object the start-up hands out through a global pointer.
std::vector<void*> StartupObjects()
{
    // These are 41 single pointers; the per-view screen effects are added below. g_pVideo is left
    // out because its block carries another owner text, which IsStartupBlock would refuse.
    std::vector<void*> objects = {
        g_pLocale,
        g_pMission,
        g_pGame,
        g_pProfileSettings,
        g_pDifficultySettings,
        g_pCheat,
        g_pGameStats,
        g_pRepellerManager,
        g_pTimedEventList,
        g_pWaypointManager,
        g_pWorldText,
        g_pScreenText,
        g_pFadeMessages,
        g_pCoverPointManager,
        g_pWorldEventRing,
        g_pExplosionManager,
        g_pAATracerManager,
        g_pParticleGroupManager,
        g_pParticleSystem,
        g_pAttachedEmitters,
        g_pScreenEffects,
        g_pTerminal,
        g_pHLOManager,
        g_pEmitterManager,
        g_pGameAnimManager,
        g_pTextTicker[0],
        g_pTextTicker[1],
        g_pUpperBodyRules,
        g_pMovementRules,
        g_pVehicleRules,
        g_pSmallFontSheet,
        g_pMediumFontSheet,
        g_pLargeFontSheet,
        g_pSmallFont,
        g_pMediumFont,
        g_pLargeFont,
        g_pInterfaceSheet,
        g_pEffectsSheet,
        g_pGlobalHeap,
        g_pSoundManager,
        g_pMessageTicker,
    };
    for (CScreenEffects* effects : g_pViewScreenEffects)
        objects.push_back(effects);
    // Null pointers are dropped, so the result holds just what exists now: a full start gives
    // every object, a failed one gives a part, and a finished shut-down must give an empty list.
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    return objects;
}

// Tells whether the address is a live tracked block allocated by the start-up. The owner is
// compared too, because a released address may be handed out again to somebody else. The record is
// read only after the lookup has filled it.
int32_t IsStartupBlock(void* address)
{
    AllocUnit record;
    return TrackedFindRecord(address, &record) && std::string(record.owner) == "initGameSystem";
}

// Gives 1 only while screen saver, power-off and low-power are all active; one of them switched
// off is enough for 0. The values start at 0, so a query that writes nothing counts as off.
int32_t ScreenSaverState()
{
    int32_t on[3] = {0, 0, 0};
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &on[0], 0);
    SystemParametersInfoA(SPI_GETPOWEROFFACTIVE, 0, &on[1], 0);
    SystemParametersInfoA(SPI_GETLOWPOWERACTIVE, 0, &on[2], 0);
    return on[0] && on[1] && on[2];
}

// Each test gets a window, options d and u and a fresh recorder, and calls initGameSystem itself.
// The hooks are global and hold the address of the recorder member, so TearDown must unhook them
// before the fixture is destroyed.
class GameSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hInstance = GetModuleHandleA(nullptr);
        ASSERT_NO_FATAL_FAILURE(CreateTestWindow(g_hMainWindow, "GameSystemTest"));
        ParseCommandLine("-d -u");
        // The hooks go in before any start-up, so that even the first step, "ScreenSaver", is
        // recorded.
        SetStartupTraceHook(RecordStep, &recorder);
        LogSetSink(RecordLog, &recorder);
    }
    void TearDown() override
    {
        // Runs while the window and the recorder still exist. Tests that have already shut down
        // may reach this too: a repeated shut-down performs no steps, as the first test checks.
        gameShutDown();
        SetStartupTraceHook(nullptr, nullptr);
        LogSetSink(nullptr, nullptr);
        DestroyWindow(g_hMainWindow);
        g_hMainWindow = nullptr;
    }
    int32_t Logged(const std::string& text) const
    {
        for (const std::string& line : recorder.log)
            if (line.find(text) != std::string::npos)
                return 1;
        return 0;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it outlasts the
    // start-up and the shut-down of the test.
    PrivateFolder data{"gamesystem", "XDG_DATA_HOME"};
    Recorder recorder;
};
} // namespace

TEST_F(GameSystemTest, StartsInTheFixedOrderAndShutsDownEverythingItMade)
{
    // The later checks for 0 after the start and 1 after the shut-down mean something only if the
    // settings were on to begin with.
    ASSERT_EQ(ScreenSaverState(), 1);
    ASSERT_EQ(initGameSystem(), 1);
    EXPECT_EQ(recorder.steps, START_ORDER);
    EXPECT_EQ(ScreenSaverState(), 0);
    EXPECT_NE(g_pGameClock, nullptr);
    EXPECT_NE(g_pVideo, nullptr); // made by CVideo::Create under its own owner text

    // The addresses must be collected now, because the shut-down clears the global pointers and
    // the blocks could not be looked up afterwards.
    std::vector<void*> made = StartupObjects();
    // 41 single pointers plus four per-view screen effects make 45; with g_pScreenEffects those
    // four account for the five "CScreenEffects" steps. A new start-up object changes this number,
    // the list in StartupObjects and both order tables.
    EXPECT_EQ(made.size(), 45u);
    for (void* object : made)
        EXPECT_TRUE(IsStartupBlock(object)) << object;

    // Emptied so that the comparison below sees the shut-down's steps alone.
    recorder.steps.clear();
    gameShutDown();
    EXPECT_EQ(recorder.steps, SHUT_ORDER);
    EXPECT_TRUE(StartupObjects().empty());
    for (void* object : made)
        EXPECT_FALSE(IsStartupBlock(object)) << object;
    EXPECT_EQ(g_pGameClock, nullptr);
    EXPECT_EQ(ScreenSaverState(), 1);

    // Every object made is released once, and the spine of the start-up
    // (screen saver, heap, input, engine) comes down in reverse.
    for (const char* step : {"CGame", "CMission", "CLocale", "CHLOManager", "CMessageTicker"})
        EXPECT_EQ(std::count(SHUT_ORDER.begin(), SHUT_ORDER.end(), "~" + std::string(step)), 1) << step;
    // Gives the position of a release in SHUT_ORDER. The table can stand in for the run here
    // because the recorded steps were found equal to it above.
    auto at = [](const char* step)
    { return std::find(SHUT_ORDER.begin(), SHUT_ORDER.end(), std::string(step)) - SHUT_ORDER.begin(); };
    EXPECT_LT(at("~CMessageTicker"), at("~OrvaneCreate"));
    EXPECT_LT(at("~OrvaneCreate"), at("~Input"));
    EXPECT_LT(at("~Input"), at("~GlobalHeap"));
    EXPECT_LT(at("~GlobalHeap"), at("~ScreenSaver"));

    // A second shut-down finds nothing to release and so reports no step.
    recorder.steps.clear();
    gameShutDown();
    EXPECT_TRUE(recorder.steps.empty());
}

TEST_F(GameSystemTest, TheStartUpMakesTheCurrentProfileAndTheMenusReachIt)
{
    ASSERT_EQ(initGameSystem(), 1);
    ASSERT_NE(g_pProfileSettings, nullptr);
    // The profile menus work on the start-up's record.
    g_pMenuProfile->SetName(u"Eve");
    // The name was set through the menu profile and is read back through the start-up's pointer,
    // which shows that both reach the same record.
    EXPECT_EQ(std::u16string(g_pProfileSettings->m_Name), u"Eve");
    ASSERT_EQ(g_pMenuProfile->SaveProfile(u"Eve"), 1);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(GetUserFolder()) / "Eve.qpf"));
    gameShutDown();
    EXPECT_EQ(g_pProfileSettings, nullptr);
    // Without the record the menus keep their own.
    g_pMenuProfile->SetName(u"Fay");
    EXPECT_EQ(std::u16string(g_pMenuProfile->GetName()), u"Fay");
}

TEST_F(GameSystemTest, OptionPStartsWithTwoLocalPlayersElseOne)
{
    ASSERT_EQ(initGameSystem(), 1);
    EXPECT_EQ(g_pPlayerManager->m_PlayerCount, 1);
    // The first system has to be released before the next start, so that the second one is built
    // from nothing with the new options.
    gameShutDown();
    ParseCommandLine("-d -u -p");
    ASSERT_EQ(initGameSystem(), 1);
    EXPECT_EQ(g_pPlayerManager->m_PlayerCount, 2);
}

TEST_F(GameSystemTest, WithoutOptionDThePathListIsReadTwice)
{
    // Replaces the options from SetUp, so d is no longer set. START_ORDER has no path list steps
    // because it describes a run with d.
    ParseCommandLine("-u");
    ASSERT_EQ(initGameSystem(), 1);
    auto input = std::find(recorder.steps.begin(), recorder.steps.end(), "Input");
    ASSERT_NE(input, recorder.steps.end());
    // With d the step after "Input" is "CLocale"; without it "PathList" comes in between, and
    // "PathListAgain" likewise follows "CMessageTicker" further on.
    EXPECT_EQ(*(input + 1), "PathList");
    auto ticker = std::find(recorder.steps.begin(), recorder.steps.end(), "CMessageTicker");
    ASSERT_NE(ticker, recorder.steps.end());
    EXPECT_EQ(*(ticker + 1), "PathListAgain");
}

TEST_F(GameSystemTest, AFailingStepAtAnyPositionEndsCleanly)
{
    struct Case
    {
        const char* step;
        // The expected result of initGameSystem: 0 where the failure stops the program from
        // starting, 1 where the start-up carries on without the failed part.
        int32_t started;
        // Text that must appear in the log, or null when the failure must not log a line
        // containing "error".
        const char* message;
    };
    const Case cases[] = {
        {"GlobalHeap", 0, "Failed to load the data tables"},
        {"Input", 1, nullptr},
        {"CLocale", 1, nullptr},
        {"CMission", 1, nullptr},
        {"OrvaneCreate", 0, "Failed to initialise Orvane"},
        {"UserFolder", 1, nullptr},
        {"ControlMapper", 1, nullptr},
        {"CGame", 1, nullptr},
        {"CCheat", 1, nullptr},
        {"CSoundManager", 1, nullptr},
        {"CSoundManager::Initialise", 1, "Failed to initialise SoundManager!"},
        {"CScreenText", 1, nullptr},
        {"CAATracerManager", 1, nullptr},
        {"CParticleGroupManager", 1, nullptr},
        {"TrackedValues", 1, nullptr},
        {"CScreenEffects", 1, nullptr},
        {"CTerminal", 1, nullptr},
        {"CMessageTicker", 1, nullptr},
        {"CRuleSet", 1, nullptr},
        {"MediumFont", 1, nullptr},
        {"InterfaceSheet", 1, nullptr},
        {"DataTables", 0, "Failed to load the data tables"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        // Assigning a new value keeps the recorder's address, so the hooks set in SetUp stay valid
        // while the steps and log of the previous case are dropped.
        recorder = Recorder();
        recorder.failing = c.step;
        EXPECT_EQ(initGameSystem(), c.started);
        // Holds whatever this start managed to make, which the shut-down must release even when
        // initGameSystem returned 0.
        std::vector<void*> made = StartupObjects();
        // In the branch without a message, front() is evaluated only if the check fails, and that
        // needs a log line with "error" in it, so the log is not empty then.
        if (c.message)
            EXPECT_TRUE(Logged(c.message));
        else
            EXPECT_TRUE(recorder.log.empty() || !Logged("error")) << recorder.log.front();
        // A failed step must not look like a launch the player cancelled.
        EXPECT_EQ(g_LaunchCancelled, 0);
        gameShutDown();
        EXPECT_TRUE(StartupObjects().empty());
        for (void* object : made)
            EXPECT_FALSE(IsStartupBlock(object));
        EXPECT_EQ(g_pGameClock, nullptr);
        EXPECT_EQ(ScreenSaverState(), 1);
    }
}

TEST_F(GameSystemTest, WithoutSoundTheGameStillStarts)
{
    recorder.failing = "CSoundManager::Initialise";
    ASSERT_EQ(initGameSystem(), 1);
    EXPECT_TRUE(Logged("Failed to initialise SoundManager!"));
    // "ScreenLayout" is the last entry of START_ORDER, so the start-up ran to its end despite the
    // failed sound step.
    EXPECT_EQ(recorder.steps.back(), "ScreenLayout");
}

namespace
{
// Presses Cancel on the launch dialog only; any other dialog gets no answer from here.
void CancelLaunch(HDLG dialog, void*)
{
    if (GetDialogResource(dialog) == LAUNCH_DIALOG)
        DialogPress(dialog, IDCANCEL);
}
} // namespace

// Goes through WinMain instead of the fixture, so the program makes its own window and does its
// own shut-down, and no step hook is set.
TEST(GameSystemLaunchTest, ACancelledLaunchDialogEndsTheProgramQuietlyWithExitCodeZero)
{
    PrivateFolder runtime{"launch", "XDG_RUNTIME_DIR"};
    PrivateFolder data{"launch", "XDG_DATA_HOME"};
    StartFolder start{"launch-start", true};
    Recorder recorder;
    LogSetSink(RecordLog, &recorder);
    // Set beforehand, because the dialog comes up inside WinMain, which returns only when the
    // program has ended.
    SetDialogDriver(CancelLaunch, nullptr);
    int32_t exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, "-fl -d", SW_SHOWNORMAL);
    SetDialogDriver(nullptr, nullptr);
    // The sink points at the local recorder and must be removed before that goes out of scope.
    LogSetSink(nullptr, nullptr);

    // The lines are joined so that a wrong exit code is shown together with all that was logged.
    std::string logged;
    for (const std::string& line : recorder.log)
        logged += line + "\n";
    EXPECT_EQ(exitCode, 0) << logged;
    EXPECT_EQ(g_LaunchCancelled, 1);
    // A failed "OrvaneCreate" step logs "Failed to initialise Orvane"; a cancelled launch must not
    // be reported that way.
    for (const std::string& line : recorder.log)
        EXPECT_EQ(line.find("Orvane"), std::string::npos) << line;
    EXPECT_EQ(g_pGameClock, nullptr);
    EXPECT_EQ(g_pGame, nullptr);
    EXPECT_EQ(ScreenSaverState(), 1);
    EXPECT_EQ(IsWindow(g_hMainWindow), 0);
}
