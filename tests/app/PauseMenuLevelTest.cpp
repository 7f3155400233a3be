// A level left through its own menus, as a player does it: MENU_BACK in play
// opens the pause menu, which stops the game; its quit entry asks question
// 33, and "yes" leaves the level for the front end's main menu. Keys pressed
// while the pause menu's entries still unroll count.

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "app/FrameDispatcher.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelStart.h"
#include "app/level/LevelStop.h"
#include "game/GameServices.h"
#include "movie/MoviePause.h"
#include "render/text/OrvaneMenu.h"
#include "support/files/PrivateFolder.h"
#include "support/world/LevelMenuFrames.h"
#include "support/world/RoomLevel.h"

#include <gtest/gtest.h>

namespace
{
using namespace level_menu_frames;

class PauseMenuLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_LevelFileCalls;
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        level = room_level::PrepareLevelFolder(data.Path());
        g_pfnMenuControlState = ScriptedControls;
    }
    void TearDown() override
    {
        g_pfnMenuControlState = ReadMenuControl;
        room_level::StopGameSystem();
        g_LevelFileCalls = saved;
        AppState = APPSTATE_FRONT_END;
    }
    PrivateFolder settings{"pausemenu-settings", "XDG_DATA_HOME"};
    PrivateFolder data{"pausemenu", "Q2_LEVEL_TEST_FOLDER"};
    LevelFileCalls saved = {};
    std::string level;
};
} // namespace

TEST_F(PauseMenuLevelTest, BackOpensThePauseMenuWhoseQuitEntryLeavesForTheFrontEnd)
{
    SetCustomLevelName(level.c_str());
    g_pMissionSequence->m_Current = -1;
    AppState = APPSTATE_SHELL;
    ASSERT_TRUE(
        RunUntil([] { return AppState == APPSTATE_IN_LEVEL && getCurrentScreen() == SCREEN_IN_GAME; }))
        << GetLevelStartFailure();
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));

    Press(CONTROL_MENU_BACK);
    ASSERT_TRUE(RunUntil([&] { return getCurrentScreen() == SCREEN_PAUSE && Settled(); }));
    EXPECT_EQ(IsMoviePlaying(), 1);
    COrvaneMenu* menu = getMenuScreen(SCREEN_PAUSE)->GetWidget();
    ASSERT_TRUE(RunUntil([&] { return menu->GetState() != COrvaneMenu::STATE_UNROLLING; }));
    for (int32_t i = 0; i < 10 && menu->GetSelectedId() != 1044; ++i)
        Press(CONTROL_MENU_DOWN);
    ASSERT_EQ(menu->GetSelectedId(), 1044);
    Press(CONTROL_MENU_FORWARD);
    ASSERT_TRUE(RunUntil([&] { return getCurrentScreen() == 33 && Settled(); }));
    COrvaneMenu* question = getMenuScreen(33)->GetWidget();
    ASSERT_TRUE(RunUntil([&] { return question->GetState() != COrvaneMenu::STATE_UNROLLING; }));
    ASSERT_EQ(question->GetSelectedId(), 5301);
    Press(CONTROL_MENU_FORWARD);
    ASSERT_TRUE(RunUntil([] { return AppState == APPSTATE_FRONT_END; }));
    EXPECT_EQ(getCurrentScreen(), SCREEN_MAIN_MENU);
    EXPECT_EQ(IsLevelStarted(), 0);
    g_pMissionSequence->m_Custom = 0;
}

// Down, Down as the pause menu comes up: from Load Game (the first entry
// open without a level script) past Save Game to Restart Mission, whose
// question follows Enter; nothing opens the load screen.
TEST_F(PauseMenuLevelTest, DownDownPressedAsThePauseMenuUnrollsReachRestart)
{
    SetCustomLevelName(level.c_str());
    g_pMissionSequence->m_Current = -1;
    AppState = APPSTATE_SHELL;
    ASSERT_TRUE(
        RunUntil([] { return AppState == APPSTATE_IN_LEVEL && getCurrentScreen() == SCREEN_IN_GAME; }))
        << GetLevelStartFailure();
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));

    Press(CONTROL_MENU_BACK);
    ASSERT_TRUE(RunUntil([&] { return getCurrentScreen() == SCREEN_PAUSE && Settled(); }));
    COrvaneMenu* menu = getMenuScreen(SCREEN_PAUSE)->GetWidget();
    ASSERT_EQ(menu->GetState(), COrvaneMenu::STATE_UNROLLING);
    ASSERT_EQ(menu->GetSelectedId(), 1042);
    Press(CONTROL_MENU_DOWN);
    Press(CONTROL_MENU_DOWN);
    EXPECT_EQ(menu->GetSelectedId(), 1045);
    Press(CONTROL_MENU_FORWARD);
    ASSERT_TRUE(RunUntil([&] { return getCurrentScreen() != SCREEN_PAUSE; }));
    EXPECT_EQ(getCurrentScreen(), 35);
    g_pMissionSequence->m_Custom = 0;
}
