// The pause, result and mission list menus: their entries and what each
// choice leads to, as tables.

#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/CheatMovieMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MessageMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "movie/MoviePause.h"
#include "render/text/MenuItem.h"
#include "support/demo/MenuDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives the pause, result and mission list menus through real screen changes while the mission's
// answers come from statics. A test sets the statics, opens a screen through Open, chooses an
// entry by its id and then checks the current screen, the flow and return values or the pause
// state. SetUp gives each test the same starting answers and TearDown restores the replaced hooks.
// The statics must be set before a screen is opened, because its entries follow from them.
int32_t s_Training, s_StateSize, s_SavesLeft, s_Deadline, s_AnswersTraining;
int32_t s_LevelScriptBound, s_DifficultyLevel, s_LevelIndex, s_MenusInFrontEnd;

class PauseResultMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedCalls = g_MissionCalls;
        savedQuestions = g_QuestionCalls;
        savedFrontEnd = g_pfnMenusInFrontEnd;
        savedEvent = g_pfnSendLevelEvent;
        s_Training = s_Deadline = s_AnswersTraining = 0;
        s_LevelScriptBound = s_DifficultyLevel = s_LevelIndex = 0;
        // With these defaults and a bound script saving is possible, so a test changes just the
        // value it is about.
        s_StateSize = 140;
        s_SavesLeft = 3;
        s_MenusInFrontEnd = 0;
        g_MissionCalls.isTrainingLevel = [] { return s_Training; };
        g_MissionCalls.levelStateSize = [] { return s_StateSize; };
        g_MissionCalls.savesLeft = [] { return s_SavesLeft; };
        g_MissionCalls.failureDeadlineArmed = [] { return s_Deadline; };
        g_MissionCalls.difficultyLevel = [] { return s_DifficultyLevel; };
        g_MissionCalls.levelIndex = [] { return s_LevelIndex; };
        g_QuestionCalls.levelScriptBound = [] { return s_LevelScriptBound; };
        g_QuestionCalls.mission = [] { return &mission; };
        g_pfnMenusInFrontEnd = [] { return s_MenusInFrontEnd; };
        // Only event 72 gets the test's answer; other level events get 0.
        g_pfnSendLevelEvent = [](int32_t code, int32_t*) { return code == 72 ? s_AnswersTraining : 0; };
    }
    void TearDown() override
    {
        g_MissionCalls = savedCalls;
        g_QuestionCalls = savedQuestions;
        g_pfnMenusInFrontEnd = savedFrontEnd;
        g_pfnSendLevelEvent = savedEvent;
        // The flow and the return screen are global as well, and several tests leave values in
        // them.
        setMenuFlow(0);
        setMenuReturnScreen(0);
    }
    // Entering the previous screen first gives the menu a known way in. The ASSERT ends only this
    // helper on failure; the calling test goes on.
    void Open(int32_t previous, int32_t screen)
    {
        goToScreen(previous);
        goToScreen(screen);
        menus.Settle();
        ASSERT_EQ(getCurrentScreen(), screen);
    }
    bool Enabled(int16_t id)
    {
        CMenuItem* item = menus.Widget()->FindItem(id);
        // A missing entry and a disabled one both give false, so a false result does not tell them
        // apart.
        return item && !(item->m_Flags & CMenuItem::FLAG_DISABLED);
    }

    MenuDriver menus;
    // Static, so that the captureless lambda in SetUp can return its address.
    static inline CMission mission;
    MissionCalls savedCalls{};
    QuestionCalls savedQuestions{};
    FrontEndTest savedFrontEnd = nullptr;
    LevelEventSender savedEvent = nullptr;
};
} // namespace

TEST_F(PauseResultMenusTest, ThePauseMenusEntriesFollowTheLevelAndItsScript)
{
    struct Row
    {
        // The six inputs of the pause menu, followed by whether statistics (1047) and saving
        // (1041) must be open.
        int32_t bound, training, stateSize, savesLeft, deadline, difficulty;
        bool statistics, save;
    };
    // The last three rows each change one value of the second row, so each proves that its
    // condition alone closes saving. The first row has no state, no saves left and a running
    // deadline, yet saving stays open because no script is bound.
    const Row rows[] = {
        {0, 0, 0, 0, 1, 3, false, true},   // no script: statistics closed, saving open
        {1, 0, 140, 3, 0, 1, true, true},  // a mission script with saves left
        {1, 1, 0, 3, 0, 1, false, false},  // a training script keeps no state
        {1, 0, 140, 0, 0, 1, true, false}, // no saves left
        {1, 0, 140, 3, 1, 1, true, false}, // the failure deadline runs
        {1, 0, 140, 3, 0, 3, true, false}, // the hardest difficulty
    };
    for (const Row& row : rows)
    {
        s_LevelScriptBound = row.bound;
        s_Training = row.training;
        s_StateSize = row.stateSize;
        s_SavesLeft = row.savesLeft;
        s_Deadline = row.deadline;
        s_DifficultyLevel = row.difficulty;
        Open(SCREEN_IN_GAME, SCREEN_PAUSE);
        // The pointer difference is the row's index, which names the failing row.
        EXPECT_EQ(Enabled(1047), row.statistics) << &row - rows;
        EXPECT_EQ(Enabled(1041), row.save) << &row - rows;
        // These five entries stay open whatever the row sets.
        for (int16_t id : {1042, 1045, 1043, 1044, 1046})
            EXPECT_TRUE(Enabled(id)) << id;
    }
}

TEST_F(PauseResultMenusTest, PauseChoicesLeadWhereTheyShould)
{
    // Without a bound script the statistics entry 1047 is closed and could not be chosen.
    s_LevelScriptBound = 1;
    struct Row
    {
        int16_t id;
        int32_t screen, flow, returnScreen;
    };
    // A -1 means the choice must leave that value alone. Entry 1043, for example, sets flow 9 and
    // return screen 20, while 1042 touches neither.
    const Row rows[] = {
        {1047, 21, 10, -1}, {1042, 14, -1, -1}, {1041, 15, -1, -1}, {1045, 35, 12, -1},
        {1043, 6, 9, 20},   {1044, 33, 11, -1}, {1046, 39, -1, -1},
    };
    for (const Row& row : rows)
    {
        Open(SCREEN_IN_GAME, SCREEN_PAUSE);
        // The marks are set after the menu has opened, so a different value afterwards comes from
        // the choice itself.
        setMenuFlow(-1);
        setMenuReturnScreen(-1);
        // The pause menu's select waits for a fresh press after its Enter.
        menus.Choose(row.id);
        // If the choice has not left the pause menu yet, a new press of the select control is
        // given for one frame.
        if (getCurrentScreen() == SCREEN_PAUSE)
        {
            MenuDriver::s_Controls[0][CONTROL_MENU_FORWARD] = CONTROL_PRESSED | CONTROL_HELD;
            menus.Frame();
        }
        EXPECT_EQ(getCurrentScreen(), row.screen) << row.id;
        EXPECT_EQ(getMenuFlow(), row.flow) << row.id;
        EXPECT_EQ(getMenuReturnScreen(), row.returnScreen) << row.id;
    }
}

TEST_F(PauseResultMenusTest, ThePauseMenuKeepsTheGamePausedUntilPlayResumes)
{
    goToScreen(SCREEN_IN_GAME);
    menus.Settle();
    // MENU_BACK in play opens the pause menu, which stops the game.
    menus.Back();
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_PAUSE);
    // The pause shows as a movie counted as playing: 1 while the game stands, 0 in play.
    EXPECT_EQ(IsMoviePlaying(), 1);
    // Its sub-screens keep the game paused.
    goToScreen(6);
    menus.Settle();
    EXPECT_EQ(IsMoviePlaying(), 1);
    goToScreen(SCREEN_PAUSE);
    menus.Settle();
    menus.Back();
    menus.Settle();
    EXPECT_EQ(getCurrentScreen(), SCREEN_IN_GAME);
    // Only the return to play lifts the pause; moving between the menus above did not.
    EXPECT_EQ(IsMoviePlaying(), 0);
}

TEST_F(PauseResultMenusTest, QuittingFromThePauseMenuReturnsToTheFrontEnd)
{
    Open(SCREEN_IN_GAME, SCREEN_PAUSE);
    menus.Choose(1044);
    // The pause menu wants a fresh press, as in the test of its choices.
    MenuDriver::s_Controls[0][CONTROL_MENU_FORWARD] = CONTROL_PRESSED | CONTROL_HELD;
    menus.Frame();
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), 33);
    menus.Choose(5301);
    int32_t result = 0;
    // The result may take several frames to arrive. The loop stops at the first non-zero one and
    // gives up after 200, which leaves 0 and fails the check.
    for (int32_t i = 0; i < 200 && !result; ++i)
        result = menus.Frame();
    EXPECT_EQ(result, SCREEN_RESULT_FRONT_END);
}

TEST_F(PauseResultMenusTest, TheResultMenusListTheirEntriesByScreenAndLevel)
{
    struct Row
    {
        int32_t screen, level, answersTraining;
        std::vector<int16_t> ids;
    };
    // Level 3 offers 3051 after the statistics and level 9 does not. A script that answers the
    // training event adds 3053 on level 11 but not on level 13.
    const std::vector<Row> rows = {
        {SCREEN_COMPLETED, 3, 0, {3052}},
        {SCREEN_COMPLETED_AFTER_STATS, 3, 0, {3051, 3052, 3054}},
        {SCREEN_COMPLETED_AFTER_STATS, 9, 0, {3052, 3054}},
        {SCREEN_COMPLETED, 11, 1, {3052, 3053}},
        {SCREEN_COMPLETED, 13, 1, {3052}},
    };
    s_LevelScriptBound = 1;
    for (const Row& row : rows)
    {
        s_LevelIndex = row.level;
        s_AnswersTraining = row.answersTraining;
        Open(SCREEN_IN_GAME, row.screen);
        std::vector<int16_t> ids;
        // An entry counts only if it exists and its m_User1 is not -1. The ids are collected in
        // rising order, so the lists in the rows must be rising too.
        for (int16_t id : {3051, 3052, 3053, 3054})
            if (menus.Widget()->FindItem(id) && menus.Widget()->FindItem(id)->m_User1 != -1)
                ids.push_back(id);
        EXPECT_EQ(ids, row.ids) << row.screen << " " << row.level;
    }
    // The failed menu: restart, load, quit.
    Open(SCREEN_IN_GAME, SCREEN_FAILED);
    for (int16_t id : {1091, 1093, 1092})
        EXPECT_TRUE(Enabled(id)) << id;
    // The failed menu holds the game paused, like the pause menu.
    EXPECT_EQ(IsMoviePlaying(), 1);
}

// Continuing from the success screen walks the squad (screen 48, which leads
// on to the soldier review) unless the level script takes the campaign's next
// step itself.
TEST_F(PauseResultMenusTest, ContinuingFromSuccessWalksTheSquadFirst)
{
    s_LevelScriptBound = 1;
    // The fixture does not save this global, so the test keeps the old value and puts it back at
    // the end.
    const int32_t frontEndMenu = g_ShellFrontEndMenu;
    g_ShellFrontEndMenu = 0;
    const struct
    {
        int32_t answersTraining;
        int32_t screen;
    } rows[] = {{0, SCREEN_SHOWCASE_WAIT}, {1, 41}};
    for (const auto& row : rows)
    {
        s_AnswersTraining = row.answersTraining;
        Open(SCREEN_IN_GAME, SCREEN_COMPLETED);
        // A result of 0 means the choice stays within the menus instead of handing a result to the
        // caller.
        EXPECT_EQ(menus.Choose(3052), 0) << row.answersTraining;
        EXPECT_EQ(getCurrentScreen(), row.screen) << row.answersTraining;
    }
    g_ShellFrontEndMenu = frontEndMenu;
}

TEST_F(PauseResultMenusTest, TheMissionListChoosesAMissionForQuestion37)
{
    // The list is opened as from the front end, with its flow value set before the screen is
    // entered.
    s_MenusInFrontEnd = 1;
    setMenuFlow(14);
    Open(SCREEN_CHEAT, SCREEN_MISSION_LIST);
    EXPECT_EQ(menus.Widget()->GetEntryCount(), MISSION_COUNT);
    menus.Choose(4102);
    EXPECT_EQ(getCurrentScreen(), 37);
    // Both ways of asking for the chosen level must agree after the choice.
    EXPECT_STREQ(CMissionListMenu::GetChosenLevelName(), "Tarvel03.dll");
    EXPECT_STREQ(missionListChosenName(), "Tarvel03.dll");
    // The list is opened again because the choice has already moved on to screen 37; Back must
    // then lead to the screen it was opened from.
    Open(SCREEN_CHEAT, SCREEN_MISSION_LIST);
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_CHEAT);

    char text[32];
    // A time of 0 stands for no time yet and gives dashes instead of 00:00:00.
    formatBestTime(0, text, 32);
    EXPECT_STREQ(text, "-- / -- / --");
    // This is 3723 s and 999 ms; the milliseconds are cut off, so the seconds stay at 03.
    formatBestTime((1 * 3600 + 2 * 60 + 3) * 1000 + 999, text, 32);
    EXPECT_STREQ(text, "01:02:03");
    EXPECT_EQ(missionTitleText(0), 0xA90BE3A7u);
    // Index 10 has no title and gives 0 instead of a text id.
    EXPECT_EQ(missionTitleText(10), 0u);
}
