// The front end starting the demo level, as a player does it on a copy of the
// built demo pack: the program starts on its front end, the main menu's
// custom level entry is chosen with the keyboard, the shell's level list of
// the data folder names the pack's "Demo.loa", and choosing it starts the
// demo level, whose squad then stands in the level. A cancelled list brings
// the front end back.

#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/MapViewScreens.h"
#include "Tessaro3/Core/Options.h"
#include "app/DeviceSettings.h"
#include "app/FrameDispatcher.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelStop.h"
#include "game/GameSetupDialog.h"
#include "game/mission/MissionSequence.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/FrontEndProgramRun.h"
#include "units/objects/HLOManager.h"
#include "world/ValueAnimator.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/OcTree.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int32_t CUSTOM_LEVEL_ITEM = 1030;

// What the level list showed, and what the test answers it.
std::vector<std::string> s_LevelsListed;
std::string s_Pick;
const char* const QUIT_PICK = "<quit>";
int32_t s_ListsShown = 0;

void AnswerDialogs(HDLG dialog, void*)
{
    if (GetDialogResource(dialog) == LAUNCH_DIALOG)
    {
        DialogPress(dialog, IDOK);
        return;
    }
    if (GetDialogResource(dialog) != GAME_SETUP_DIALOG)
        return;
    ++s_ListsShown;
    s_LevelsListed.assign(g_LevelNames, g_LevelNames + g_LevelNameCount);
    if (s_Pick == QUIT_PICK)
    {
        // The window is closed (or SIGTERM comes) while the list is up.
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return;
    }
    for (int32_t i = 0; i < g_LevelNameCount; ++i)
        if (s_Pick == g_LevelNames[i])
        {
            DialogSelect(dialog, IDC_GAME_SETUP_LEVELS, i);
            DialogPress(dialog, IDOK);
            // The level's press-a-key screen waits for no one in a test: the
            // level runs unattended from here on.
            SetOption('u', 1);
            return;
        }
    DialogPress(dialog, IDCANCEL);
}

// Whether the room's zone octree, as the level start read it from the
// catalog, lists the room's own instance: the rooms are drawn through their trees.
int32_t RoomInItsOwnTree(const char* room)
{
    CEnvInstance* zone = g_pEnvironment ? g_pEnvironment->FindInstance(room) : nullptr;
    if (!zone || !zone->m_pZone || !zone->m_pZone->GetOcTree())
        return 0;
    struct Search
    {
        CEnvInstance* wanted;
        int32_t found;
    } search{zone, 0};
    zone->VisitZoneOcTree(
        [](COcTree* leaf, void* user)
        {
            auto* s = static_cast<Search*>(user);
            if (const OcLeaf* contents = leaf->GetLeafContents())
                for (uint32_t i = 0; i < contents->count; i++)
                    s->found |= contents->entries[i] == s->wanted;
        },
        &search);
    return search.found;
}

// Plays the front end from outside: once the main menu stands still it moves
// the highlight down to the custom level entry and presses Enter; once the
// level runs (or the main menu is back after a cancelled list) it quits.
struct CustomLevelPlayer : FrontEndScreensRelay
{
    using FrontEndScreensRelay::FrontEndScreensRelay;

    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        const int32_t result = real->ProcessCurrentScreen();
        if (AppState == APPSTATE_IN_LEVEL && IsLevelStarted())
        {
            levelRan = 1;
            squad = g_pHLOManager && g_pHLOManager->GetHLOByID(401) ? 1 : 0;
            for (const char* room : {"ZoneA", "ZoneB", "ZoneC"})
                roomsInTheirTrees += RoomInItsOwnTree(room);
            mapImage = g_MapViewState.imageIndex;
            levelName = g_pMissionSequence->GetEntryName();
            return SCREEN_RESULT_QUIT;
        }
        CMenuScreen* menu = getMenuScreen(SCREEN_MAIN_MENU);
        const int32_t still = AppState == APPSTATE_FRONT_END && g_CurrentScreenId == SCREEN_MAIN_MENU &&
                              !g_FadeInPending && !g_FadeOutPending && g_ValueAnimator.CountBusy() == 0 &&
                              menu && menu->GetWidget();
        if (!still)
            return frames > FRAME_LIMIT ? SCREEN_RESULT_QUIT : result;
        if (s_ListsShown > 0 && chosen)
        {
            backInMenu = 1;
            return SCREEN_RESULT_QUIT;
        }
        if (++quiet % 6 == 0)
        {
            if (menu->GetWidget()->GetSelectedId() == CUSTOM_LEVEL_ITEM)
            {
                TapProgramKey(SDL_SCANCODE_RETURN);
                chosen = 1;
            }
            else
                TapProgramKey(SDL_SCANCODE_DOWN);
        }
        return frames > FRAME_LIMIT ? SCREEN_RESULT_QUIT : result;
    }
    static constexpr int32_t FRAME_LIMIT = 4000;
    int32_t chosen = 0;
    int32_t levelRan = 0;
    int32_t squad = 0;
    int32_t roomsInTheirTrees = 0;
    int32_t mapImage = -1;
    int32_t backInMenu = 0;
    std::string levelName;
};

class FrontEndCustomLevelTest : public FrontEndProgramTest
{
protected:
    FrontEndCustomLevelTest() : FrontEndProgramTest("customlevel") {}
    void SetUp() override
    {
        FrontEndProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        s_LevelsListed.clear();
        s_ListsShown = 0;
        ClearOption('u');
    }
    void TearDown() override
    {
        ClearOption('u');
        FrontEndProgramTest::TearDown();
    }
};
} // namespace

TEST_F(FrontEndCustomLevelTest, TheMainMenusCustomLevelEntryStartsTheDemoLevelFromTheLevelList)
{
    CustomLevelPlayer player(g_pFrontEndScreens);
    s_Pick = "Demo.loa";
    EXPECT_EQ(RunProgram(player, "-fl -d", AnswerDialogs), 0);
    ASSERT_LT(player.frames, CustomLevelPlayer::FRAME_LIMIT) << "the level never started";
    EXPECT_EQ(s_ListsShown, 1);
    EXPECT_NE(std::find(s_LevelsListed.begin(), s_LevelsListed.end(), "Demo.loa"), s_LevelsListed.end());
    EXPECT_EQ(player.levelRan, 1);
    EXPECT_EQ(player.levelName, "Demo.loa");
    EXPECT_EQ(player.squad, 1) << "the demo level's squad stands in the level";
    EXPECT_EQ(player.roomsInTheirTrees, 3) << "the catalog's octrees hold the level's rooms";
    EXPECT_EQ(player.mapImage, 0) << "the objectives screen shows the level's world image";
}

TEST_F(FrontEndCustomLevelTest, ACancelledLevelListBringsTheFrontEndBack)
{
    CustomLevelPlayer player(g_pFrontEndScreens);
    s_Pick = "";
    EXPECT_EQ(RunProgram(player, "-fl -d", AnswerDialogs), 0);
    ASSERT_LT(player.frames, CustomLevelPlayer::FRAME_LIMIT) << "the main menu never came back";
    EXPECT_EQ(s_ListsShown, 1);
    EXPECT_EQ(player.levelRan, 0);
    EXPECT_EQ(player.backInMenu, 1);
}

TEST_F(FrontEndCustomLevelTest, AQuitWhileTheLevelListIsUpEndsTheProgram)
{
    CustomLevelPlayer player(g_pFrontEndScreens);
    s_Pick = QUIT_PICK;
    EXPECT_EQ(RunProgram(player, "-fl -d", AnswerDialogs), 0);
    ASSERT_LT(player.frames, CustomLevelPlayer::FRAME_LIMIT) << "the program never ended";
    EXPECT_EQ(s_ListsShown, 1);
    EXPECT_EQ(player.levelRan, 0);
    EXPECT_EQ(player.backInMenu, 0) << "the front end went on after the quit";
}
