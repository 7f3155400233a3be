// The load and save lists as the pause menu of the demo level opens them:
// the save list's new name writes a saved game and goes back to the pause
// menu; leaving the load list goes back to the pause menu with the viewport
// cameras' dead-target flag cleared; a saved game chosen in the load list
// hands the level to the shell from the program folder, which makes the level
// again as it was saved and play goes on. With the level's script bound, each
// load puts the player's soldier back where he was saved, and the pause key
// works after it; a game saved once the mission was won goes on to what
// follows the mission.

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/options/FileListMenus.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/files/Files.h"
#include "app/FrameDispatcher.h"
#include "app/Loader.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelStop.h"
#include "game/Game.h"
#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/EMovie.h"
#include "movie/EMovieManager.h"
#include "movie/MoviePause.h"
#include "render/text/Locale.h"
#include "render/text/OrvaneMenu.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptMessages.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "world/Sky.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
int32_t s_Controls[80] = {};

int32_t ScriptedControls(int32_t player, int32_t control)
{
    return player == 0 && control >= 0 && control < 80 ? s_Controls[control] : 0;
}

class DemoPauseFileLists : public DemoLevelTestBase
{
protected:
    DemoPauseFileLists() : DemoLevelTestBase("demopausefilelists") {}
    DemoPauseFileLists(const char* tag, const char* level) : DemoLevelTestBase(tag, level) {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        savedReader = g_pfnMenuControlState;
        g_pfnMenuControlState = ScriptedControls;
        // The menus ask the program whether it shows the front end.
        savedFrontEnd = g_pfnMenusInFrontEnd;
        g_pfnMenusInFrontEnd = IsInFrontEnd;
    }
    void TearDown() override
    {
        g_pfnMenusInFrontEnd = savedFrontEnd;
        g_pfnMenuControlState = savedReader;
        DemoLevelTestBase::TearDown();
    }
    // One frame of the screens (100 ms of the interface clock), the control
    // pressed in it when given; the screen's result.
    static int32_t Frame(int32_t control = -1)
    {
        if (control >= 0)
            s_Controls[control] = CONTROL_PRESSED | CONTROL_HELD;
        g_pInterfaceClock->m_Time += 100;
        renderCurrentScreen();
        g_pFeEffects->Update();
        const int32_t result = processCurrentScreen();
        std::memset(s_Controls, 0, sizeof(s_Controls));
        return result;
    }
    // From the pause menu, the save list's new name chosen writes a saved
    // game and goes back to the pause menu.
    static void SaveFromThePauseMenu()
    {
        goToScreen(SCREEN_SAVE_LIST);
        Settle();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_SAVE_LIST);
        ASSERT_EQ(getMenuScreen(SCREEN_SAVE_LIST)->GetWidget()->GetSelectedId(), 5201);
        Frame(CONTROL_MENU_FORWARD);
        Settle();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_PAUSE);
    }
    // Frames until no fade runs and the screen's widget has opened.
    static void Settle()
    {
        for (int32_t frame = 0; frame < 100; ++frame)
        {
            CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
            COrvaneMenu* widget = screen ? screen->GetWidget() : nullptr;
            if (!g_FadeOutPending && !g_FadeInPending &&
                !(widget && widget->GetState() == COrvaneMenu::STATE_UNROLLING))
                break;
            Frame();
        }
        Frame();
    }
    static std::ptrdiff_t FilesInUserFolder()
    {
        namespace fs = std::filesystem;
        return std::distance(fs::directory_iterator(GetUserFolder()), fs::directory_iterator());
    }

    MenuControlReader savedReader = nullptr;
    FrontEndTest savedFrontEnd = nullptr;
};
} // namespace

TEST_F(DemoPauseFileLists, ChoosingTheNewNameSavesTheGameAndLeavingTheLoadListClearsTheCameras)
{
    CLocalPlayer* player = g_pPlayerManager->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->m_pCamera, nullptr);
    goToScreen(SCREEN_PAUSE);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_PAUSE);
    const std::ptrdiff_t files = FilesInUserFolder();

    // The save list's new name, chosen, writes the saved game and goes back
    // to the pause menu.
    SaveFromThePauseMenu();
    EXPECT_EQ(FilesInUserFolder(), files + 1);

    // Leaving the load list clears the cameras' flag on the way back.
    goToScreen(SCREEN_LOAD_GAME);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_LOAD_GAME);
    player->m_pCamera->m_TargetDead = 1;
    Frame(CONTROL_MENU_BACK);
    Settle();
    EXPECT_EQ(g_CurrentScreenId, SCREEN_PAUSE);
    EXPECT_EQ(player->m_pCamera->m_TargetDead, 0);
}

TEST_F(DemoPauseFileLists, ASavedGameChosenInTheLoadListStartsTheLevelAgainAsItWasSaved)
{
    const std::string programFolder = GetWorkDirectory();
    auto door = [] { return static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(201)); };
    ASSERT_NE(door()->doorFlags & DOOR_CLOSED, 0u);
    goToScreen(SCREEN_PAUSE);
    Settle();
    SaveFromThePauseMenu();
    ASSERT_FALSE(HasFatalFailure());
    // After the save the door opens.
    door()->SetClosed(0);
    ASSERT_EQ(door()->doorFlags & DOOR_CLOSED, 0u);

    // The newest saved game heads the load list; chosen, it is loaded and the
    // level goes to the shell with the program folder current again.
    goToScreen(SCREEN_LOAD_GAME);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_LOAD_GAME);
    ASSERT_EQ(getMenuScreen(SCREEN_LOAD_GAME)->GetWidget()->GetSelectedId(), 5101);
    const int32_t result = Frame(CONTROL_MENU_FORWARD);
    ASSERT_EQ(result, SCREEN_RESULT_SHELL);
    EXPECT_EQ(g_pGame->IsRestorePending(), 1);
    EXPECT_EQ(GetWorkDirectory(), programFolder);

    // The shell makes the level again in the same frame, as the program's
    // frame does with the result (unattended: no press-a-key wait).
    ApplyScreenResult(result);
    ASSERT_EQ(AppState, APPSTATE_SHELL);
    SetOption('u', 1);
    ShellAdvance();
    ClearOption('u');
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL) << GetLevelStartFailure();
    ASSERT_EQ(IsLevelStarted(), 1) << GetLevelStartFailure();
    EXPECT_EQ(g_pGame->IsRestorePending(), 0);
    EXPECT_NE(door()->doorFlags & DOOR_CLOSED, 0u) << "the door is shut as it was saved";

    // Play goes on from the save.
    for (int32_t frame = 0; frame < 100 && (g_FadeOutPending || g_FadeInPending); ++frame)
        DemoLevelSession::PlayFrame();
    EXPECT_EQ(getCurrentScreen(), SCREEN_IN_GAME);
    const uint32_t time = g_pGameClock->m_Time;
    DemoLevelSession::PlayFrames(10);
    EXPECT_GT(g_pGameClock->m_Time, time) << "the game runs";
    EXPECT_EQ(GetWorkDirectory(), programFolder);
}

// A saved game refused for its version, and a save whose file cannot be
// written, each say why in the pack's words: no text of the box is missing.
TEST_F(DemoPauseFileLists, ARefusedLoadAndAnUnwrittenSaveSayWhyInThePacksWords)
{
    std::vector<uint8_t> other(CGame::SAVE_BUFFER_SIZE, 0);
    other[8] = 33;
    std::ofstream(std::string(GetUserFolder()) + "/other.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    auto* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
    const uint32_t misses = g_pLocale->GetMissCount();
    goToScreen(SCREEN_LOAD_GAME);
    Settle();
    ASSERT_EQ(getMenuScreen(SCREEN_LOAD_GAME)->GetWidget()->GetSelectedId(), 5101);
    Frame(CONTROL_MENU_FORWARD);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_MESSAGE);
    EXPECT_EQ(std::u16string(box->GetMessageText()), std::u16string(g_pLocale->GetString(0x45B4C354u)));
    EXPECT_NE(std::u16string(box->GetMessageText()), std::u16string(CLocale::GetMissingString()));
    EXPECT_EQ(g_pLocale->GetMissCount(), misses) << "a text of the box is not in the pack";

    // A folder stands where the new save's file would go.
    goToScreen(SCREEN_SAVE_LIST);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SAVE_LIST);
    char path[1024];
    ASSERT_EQ(MakeUserFilePath(static_cast<CSaveGameMenu*>(getMenuScreen(SCREEN_SAVE_LIST))->GetEditName(0),
                               ".sav", path, sizeof path),
              1);
    std::filesystem::create_directory(path);
    Frame(CONTROL_MENU_FORWARD);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_MESSAGE);
    EXPECT_EQ(std::u16string(box->GetMessageText()),
              std::u16string(g_pLocale->GetString(CLocale::GetTextId("MSG_SAVE_NOT_WRITTEN"))));
    EXPECT_EQ(g_pLocale->GetMissCount(), misses) << "a text of the box is not in the pack";
}

namespace
{
using namespace recorded_input;

// The demo level with its script, whose opening cut-scene plays when the
// level starts afresh and not when a saved game is loaded. Watched: an
// unattended mission would end by itself.
constexpr int32_t SCREEN_SUCCESS = 23;

class DemoPauseFileListsScripted : public DemoPauseFileLists
{
protected:
    DemoPauseFileListsScripted() : DemoPauseFileLists("demopausescripted", "Demo.dll") {}
    void SetUp() override
    {
        DemoPauseFileLists::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ClearOption('u');
        ASSERT_NE(GetLevelCallbacks(), nullptr) << "the level script is bound";
    }
    void TearDown() override
    {
        for (int32_t& state : g_KeyStates)
            state = 0;
        DemoPauseFileLists::TearDown();
    }
    static CHLO* Rifleman() { return g_pHLOManager->GetHLOByID(401); }
    // The newest saved game chosen in the pause menu's load list; the shell
    // makes the level again.
    static void LoadTheNewestGame()
    {
        goToScreen(SCREEN_PAUSE);
        Settle();
        goToScreen(SCREEN_LOAD_GAME);
        Settle();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_LOAD_GAME);
        const int32_t result = Frame(CONTROL_MENU_FORWARD);
        ASSERT_EQ(result, SCREEN_RESULT_SHELL);
        ApplyScreenResult(result);
        SetOption('u', 1);
        ShellAdvance();
        ClearOption('u');
        ASSERT_EQ(AppState, APPSTATE_IN_LEVEL) << GetLevelStartFailure();
        ASSERT_EQ(IsLevelStarted(), 1) << GetLevelStartFailure();
    }
    // Play until the game shows again, past the fades and any cut-scene.
    static void PlayUntilInGame()
    {
        Frames(2);
        for (int32_t frame = 0; frame < 500 && (g_CurrentScreenId != SCREEN_IN_GAME || g_FadeOutPending ||
                                                g_FadeInPending || IsMoviePlaying());
             ++frame)
            Frames(1);
        Frames(1);
        ASSERT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);
    }
    static float Distance(const FVEC3& a, const FVEC3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    // The doorway sequence's cut-scene runs.
    static int32_t InCutScene() { return g_pEnvironment->m_EnvFlags & 0x1; }
    static void PutSniperAt(float x, float z)
    {
        g_pHLOManager->GetHLOByID(demo_ids::SNIPER)->instance->SetPosition(FVEC3(x, 0.0f, z), 1);
    }
};
} // namespace

// Saved in the middle of room A and loaded after he walked on, twice over:
// the player's soldier stands where he was saved, under the player's hand,
// and the pause key opens the pause menu after each load.
TEST_F(DemoPauseFileListsScripted, EachLoadPutsThePlayerWhereHeWasSavedAndThePauseKeyWorks)
{
    CLocalPlayer* player = g_pPlayerManager->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const FVEC3 start = Rifleman()->GetPosition();
    Hold(KEY_W, 40);
    Frames(10);
    const FVEC3 saved = Rifleman()->GetPosition();
    ASSERT_GT(Distance(saved, start), 200.0f) << "he walked away from the start";
    goToScreen(SCREEN_PAUSE);
    Settle();
    SaveFromThePauseMenu();
    ASSERT_FALSE(HasFatalFailure());
    goToScreen(SCREEN_IN_GAME);

    for (int32_t load = 1; load <= 2; ++load)
    {
        SCOPED_TRACE(load);
        Hold(KEY_S, 30);
        Frames(10);
        ASSERT_GT(Distance(Rifleman()->GetPosition(), saved), 100.0f) << "he walked back";
        LoadTheNewestGame();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_LT(Distance(Rifleman()->GetPosition(), saved), 1.0f) << "where he was saved";
        PlayUntilInGame();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_LT(Distance(Rifleman()->GetPosition(), saved), 1.0f)
            << "where he was saved, once the game shows";
        EXPECT_EQ(player->m_pControlledUnit, Rifleman());

        Tap(KEY_ESC);
        for (int32_t frame = 0; frame < 100 && (g_FadeOutPending || g_FadeInPending); ++frame)
            Frames(1);
        EXPECT_EQ(g_CurrentScreenId, SCREEN_PAUSE) << "the pause key opens the pause menu";
        Tap(KEY_ESC);
        PlayUntilInGame();
        ASSERT_FALSE(HasFatalFailure());
    }
}

// A game saved once the mission was won holds the squad and the mission and no
// level; chosen in the load list, the campaign goes on to what follows that
// mission, with the mission record reset for it, rather than making the won
// level again. The demo level's save stands here for the campaign's first
// mission, and for a level outside the campaign.
TEST_F(DemoPauseFileListsScripted, AGameSavedAfterTheMissionWasWonGoesOnToWhatFollowsIt)
{
    struct Case
    {
        const char* level;     // the level the saved mission names
        const char* nextEntry; // the campaign entry that follows it
    };
    const int32_t firstMission = g_pMissionSequence->FindStep(10) + 2;
    ASSERT_STREQ(CampaignSequenceTable[firstMission].name, "Tarvel01.dll");
    const Case cases[] = {{"Tarvel01.dll", CampaignSequenceTable[firstMission + 1].name},
                          {"Demo.dll", nullptr}};
    g_ScriptFunctionTable.EndMission(MISSION_STATE_COMPLETED);
    for (int32_t frame = 0; frame < 500 && g_CurrentScreenId != SCREEN_SUCCESS; ++frame)
        Frames(1);
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SUCCESS);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        std::snprintf(g_pMission->m_LevelName, sizeof g_pMission->m_LevelName, "%s", c.level);
        g_pMission->m_State = MISSION_STATE_COMPLETED;
        // The mission's end menu's save entry: the save list goes back to it.
        goToScreen(SCREEN_SAVE_LIST);
        Settle();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_SAVE_LIST);
        Frame(CONTROL_MENU_FORWARD);
        Settle();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_COMPLETED_AFTER_STATS);
        const int32_t experience = g_pMission->m_Squad[0].experience;
        g_pMission->m_Squad[0].experience += 1000;

        goToScreen(SCREEN_LOAD_GAME);
        Settle();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_LOAD_GAME);
        ASSERT_EQ(Frame(CONTROL_MENU_FORWARD), SCREEN_RESULT_SHELL);
        EXPECT_EQ(g_pGame->IsRestorePending(), 0) << "no level state to restore";
        EXPECT_EQ(g_pMission->m_State, MISSION_RUNNING) << "the mission record is reset for what follows";
        EXPECT_EQ(g_pMission->m_LevelName[0], 0);
        EXPECT_EQ(g_pMission->m_Squad[0].experience, experience) << "the squad as it was saved";
        EXPECT_EQ(g_pMissionSequence->m_Custom, 0u) << "the won level is not made again";
        if (c.nextEntry)
        {
            ASSERT_NE(g_pMissionSequence->GetEntry(), nullptr);
            EXPECT_STREQ(g_pMissionSequence->GetEntry()->name, c.nextEntry);
        }
        else
            EXPECT_NE(g_pMissionSequence->GetEntryKind(), ENTRY_KIND_NONE);
        // Back to the level's end menu for the next case.
        g_pMissionSequence->Select(-1, 0);
        goToScreen(SCREEN_COMPLETED_AFTER_STATS);
        Settle();
    }
}

// Saved at dusk, after the doorway sequence and while its hint box shows:
// the loaded game plays no opening and keeps its dusk, the doorway does not
// start the sequence again, the hint box shows on and the fog the sequence
// brought stays closed in.
TEST_F(DemoPauseFileListsScripted, ALoadedGamePlaysNoOpeningAndNotTheDoorwaySequenceAgain)
{
    PutSniperAt(1000.0f, 500.0f);
    Frames(1);
    ASSERT_EQ(InCutScene(), 0x1) << "the doorway starts the sequence";
    for (int32_t frame = 0; frame < 400 && InCutScene(); ++frame)
        Frames(1);
    ASSERT_EQ(InCutScene(), 0) << "the sequence ended by itself";
    PutSniperAt(500.0f, 500.0f);
    Frames(25);
    ASSERT_LT(g_pSky->GetFogStart(), 700.0f) << "the sequence closed the fog in";
    const float dusk = 19.5f;
    g_pSky->SetTimeOfDay(dusk);
    Frames(1);
    goToScreen(SCREEN_PAUSE);
    Settle();
    SaveFromThePauseMenu();
    ASSERT_FALSE(HasFatalFailure());
    goToScreen(SCREEN_IN_GAME);

    LoadTheNewestGame();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(IsLevelStartMoviePending(), 0) << "no opening waits";
    PlayUntilInGame();
    ASSERT_FALSE(HasFatalFailure());
    g_ScriptMessage.drawnFrames = 0;
    // Longer than the opening would last.
    for (int32_t frame = 0; frame < 150; ++frame)
    {
        Frames(1);
        ASSERT_EQ(IsMoviePlaying(), 0) << "frame " << frame;
        ASSERT_EQ(InCutScene(), 0) << "frame " << frame;
    }
    EXPECT_NEAR(g_pSky->GetHour(), dusk, 0.01f) << "the saved time of day";
    EXPECT_GT(g_ScriptMessage.drawnFrames, 0u) << "the hint box shows on";
    EXPECT_LT(g_pSky->GetFogStart(), 700.0f) << "the fog stays closed in";
    if (CEMovie* intro = g_pEMovieManager->FindMovie("DemoIntro"))
    {
        EXPECT_EQ(intro->m_Started, 0) << "the opening did not play";
    }

    PutSniperAt(1000.0f, 500.0f);
    Frames(5);
    EXPECT_EQ(InCutScene(), 0) << "the doorway sequence does not play again";
}
