// A level left through its own menus, as a player does it: MENU_BACK in play
// opens the pause menu, which stops the game; its quit entry asks question
// 33, and "yes" leaves the level for the front end's main menu.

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
#include "support/world/RoomLevel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
int32_t s_Controls[80] = {};

int32_t ScriptedControls(int32_t player, int32_t control)
{
    return player == 0 && control >= 0 && control < 80 ? s_Controls[control] : 0;
}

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
        g_pfnMenuControlState = ReadKeyboardMenuControl;
        room_level::StopGameSystem();
        g_LevelFileCalls = saved;
        AppState = APPSTATE_FRONT_END;
    }
    // Frames until the test holds (at most 3000; the screens' fades run on the real clock).
    bool RunUntil(const std::function<bool()>& done)
    {
        for (int32_t i = 0; i < 3000; ++i)
        {
            if (done())
                return true;
            AppFrame();
            std::memset(s_Controls, 0, sizeof(s_Controls));
        }
        return done();
    }
    // One frame with the control pressed.
    void Press(int32_t control)
    {
        s_Controls[control] = CONTROL_PRESSED | CONTROL_HELD;
        AppFrame();
        std::memset(s_Controls, 0, sizeof(s_Controls));
        AppFrame();
    }
    bool Settled() { return !g_FadeInPending && !g_FadeOutPending && g_FadeProgress == 0.0f; }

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
