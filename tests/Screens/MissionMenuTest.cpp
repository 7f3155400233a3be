// The soldier review: the figures as its panel shows them, its pages, and
// where MENU_BACK leads from each way in.

#include "Screens/MissionMenu.h"
#include "Screens/MenuMissionLinks.h"
#include "Screens/MessageMenus.h"
#include "Screens/PauseResultMenus.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "game/Mission.h"
#include "render/text/Locale.h"
#include "support/MenuDriver.h"

#include <gtest/gtest.h>

namespace
{
// Kept at namespace scope because the hook set in SetUp is a lambda without captures; a test picks
// the level by writing here.
int32_t s_Level = 0;
CMission s_Mission;

class MissionMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook tables are globals that outlive the test, so both are copied before being
        // changed and put back in TearDown.
        savedCalls = g_MissionCalls;
        savedQuestions = g_QuestionCalls;
        g_MissionCalls.levelIndex = [] { return s_Level; };
        g_QuestionCalls.mission = [] { return &s_Mission; };
        s_Level = 0;
    }
    void TearDown() override
    {
        g_MissionCalls = savedCalls;
        g_QuestionCalls = savedQuestions;
        // A failed ASSERT leaves the test body early, so the option is cleared here too and cannot
        // reach the next test.
        ClearOption('P');
    }
    MenuDriver menus;
    MissionCalls savedCalls{};
    QuestionCalls savedQuestions{};
};
} // namespace

TEST_F(MissionMenuTest, AccuracyAndTimeReadAsThePanelShowsThem)
{
    struct Row
    {
        uint32_t shots, hits;
        int32_t percent;
    };
    // No shots gives 0 even with 3 hits, so nothing is divided by zero. 1 of 3 is 33.3 and reads
    // 33, 2 of 3 is 66.7 and reads 67, so the figure is rounded, not cut. 12 hits from 10 shots
    // stop at 100.
    for (const Row& row : {Row{0, 0, 0}, Row{0, 3, 0}, Row{3, 1, 33}, Row{3, 2, 67}, Row{10, 12, 100}})
        EXPECT_EQ(statsAccuracy(row.shots, row.hits), row.percent) << row.shots << " " << row.hits;
    char text[32];
    // This is 7384 seconds and a half, in milliseconds; the half second is dropped.
    statsTimeText(((2 * 60 + 3) * 60 + 4) * 1000 + 500, text, 32);
    EXPECT_STREQ(text, "02:03:04");
}

TEST_F(MissionMenuTest, BackLeadsByTheWayInAndTheLevel)
{
    struct Row
    {
        int32_t previous, level, optionP;
        int32_t screen, result;
    };
    // From the pause, level 9 makes no difference. From the completed screen, level 3 goes on to
    // the after-stats screen, while level 9 goes to 38, or into the game when option P is set.
    const Row rows[] = {
        {SCREEN_PAUSE, 9, 0, SCREEN_PAUSE, 0},
        {SCREEN_COMPLETED, 3, 0, SCREEN_COMPLETED_AFTER_STATS, 0},
        {SCREEN_COMPLETED, 9, 0, 38, 0},
        {SCREEN_COMPLETED, 9, 1, SCREEN_IN_GAME, SCREEN_RESULT_SHELL},
    };
    for (const Row& row : rows)
    {
        s_Level = row.level;
        if (row.optionP)
            SetOption('P', 1);
        else
            ClearOption('P');
        // Passing through the row's screen first makes it the one the review was entered from.
        goToScreen(row.previous);
        goToScreen(SCREEN_SOLDIER_REVIEW);
        menus.Settle();
        ASSERT_EQ(getCurrentScreen(), SCREEN_SOLDIER_REVIEW);
        EXPECT_EQ(menus.Back(), row.result) << row.previous << " " << row.level;
        EXPECT_EQ(getCurrentScreen(), row.screen) << row.previous << " " << row.level;
    }
}

TEST_F(MissionMenuTest, ThePanelStartsOnTheServiceRecordAndGermanNeverShowsTheFigures)
{
    CStatsPanelScreen panel;
    EXPECT_EQ(panel.GetPage(), 2);
    // Setting page 0 flips between the two pages: 2 to 1, then 1 to 2.
    panel.SetPage(0);
    EXPECT_EQ(panel.GetPage(), 1);
    panel.SetPage(0);
    EXPECT_EQ(panel.GetPage(), 2);
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    panel.Process();
    EXPECT_EQ(panel.GetPage(), 1);
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = 0;
    MenuDriver::s_Controls[0][CONTROL_MENU_UP] = CONTROL_PRESSED | CONTROL_HELD;
    panel.Process();
    EXPECT_EQ(panel.GetPage(), 2);
    MenuDriver::s_Controls[0][CONTROL_MENU_UP] = 0;

    CLocale* saved = g_pLocale;
    CLocale german;
    german.m_CurrentLanguage = 2;
    g_pLocale = &german;
    // The same press that moved the panel from 2 to 1 above must now leave it on 2.
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    panel.Process();
    EXPECT_EQ(panel.GetPage(), 2);
    // The locale is a local object, so the global must stop pointing at it before the test
    // returns.
    g_pLocale = saved;
}
