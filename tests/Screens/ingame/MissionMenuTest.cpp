// The soldier review: the figures as its panel shows them, its pages, and
// where MENU_BACK leads from each way in.

#include "Screens/ingame/MissionMenu.h"
#include "Screens/FrontEnd.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/ingame/SoldierMenu.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "render/text/Locale.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "support/demo/MenuDriver.h"
#include "support/world/SquadWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Runs the soldier review and its helper functions against replaced global hooks, so each test
// decides what the mission and the soldiers report. The hooks read statics such as s_Level and
// s_Changes when they are called, so a test sets the static first and then drives the menus or the
// panel. The plain fixture covers figures, pages and the way back. The squad fixture adds real
// soldiers, a ticker that records its texts and a game clock moved by hand. Replaced globals have
// to be put back, because later tests in the process share them.
int32_t s_Level = 0;
CMission s_Mission;

class MissionMenuTest : public ::testing::Test
{
protected:
    // Both hook tables are copied before the first replacement, so TearDown can restore them
    // whole, including the entries no test touches.
    void SetUp() override
    {
        savedCalls = g_MissionCalls;
        savedQuestions = g_QuestionCalls;
        // The lambda captures nothing and reads s_Level at call time, so assigning s_Level later
        // in a test is enough to change the level.
        g_MissionCalls.levelIndex = [] { return s_Level; };
        g_QuestionCalls.mission = [] { return &s_Mission; };
        s_Level = 0;
    }
    void TearDown() override
    {
        g_MissionCalls = savedCalls;
        g_QuestionCalls = savedQuestions;
        // The last row of the back test leaves option P set; clearing it here keeps it from
        // reaching the next test.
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
    // No shots gives 0 even with 3 hits, so nothing is divided by zero. The percentage rounds to
    // nearest: 1 of 3 is 33, 2 of 3 is 67. It stops at 100, as 12 hits from 10 shots show.
    for (const Row& row : {Row{0, 0, 0}, Row{0, 3, 0}, Row{3, 1, 33}, Row{3, 2, 67}, Row{10, 12, 100}})
        EXPECT_EQ(statsAccuracy(row.shots, row.hits), row.percent) << row.shots << " " << row.hits;
    char text[32];
    // This is 7384 s and 500 ms; the half second is dropped, not rounded up to 05.
    statsTimeText(((2 * 60 + 3) * 60 + 4) * 1000 + 500, text, 32);
    EXPECT_STREQ(text, "02:03:04");
}

TEST_F(MissionMenuTest, BackLeadsByTheWayInAndTheLevel)
{
    struct Row
    {
        // The first three are what a row sets up; the other two are the screen reached by Back and
        // the value Back returns.
        int32_t previous, level, optionP;
        int32_t screen, result;
    };
    const Row rows[] = {
        {SCREEN_PAUSE, 9, 0, SCREEN_PAUSE, 0},
        {SCREEN_COMPLETED, 3, 0, SCREEN_COMPLETED_AFTER_STATS, 0},
        {SCREEN_COMPLETED, 9, 0, 38, 0},
        {SCREEN_COMPLETED, 9, 1, SCREEN_IN_GAME, SCREEN_RESULT_SHELL},
    };
    for (const Row& row : rows)
    {
        s_Level = row.level;
        // The option outlives a row, so it is cleared explicitly whenever the row does not want
        // it.
        if (row.optionP)
            SetOption('P', 1);
        else
            ClearOption('P');
        // The previous screen is entered first because the review's way back depends on where it
        // was opened from.
        goToScreen(row.previous);
        goToScreen(SCREEN_SOLDIER_REVIEW);
        menus.Settle();
        // The widget checks below read whatever screen is current, so they mean nothing unless the
        // review has really opened.
        ASSERT_EQ(getCurrentScreen(), SCREEN_SOLDIER_REVIEW);
        // Its widget is 160 sheet units wide and takes no mouse.
        const float scale = g_MenuContext.sheet ? g_MenuContext.sheet->GetScaleX() : 1.0f;
        EXPECT_EQ(menus.Widget()->GetCellWidth(), int16_t(160.0f * scale));
        EXPECT_EQ(menus.Widget()->GetUseMouse(), 0);
        // Back leaves the review, so it comes after the checks on the review's own widget.
        EXPECT_EQ(menus.Back(), row.result) << row.previous << " " << row.level;
        EXPECT_EQ(getCurrentScreen(), row.screen) << row.previous << " " << row.level;
    }
}

TEST_F(MissionMenuTest, ThePanelStartsOnTheServiceRecordAndGermanNeverShowsTheFigures)
{
    CStatsPanelScreen panel;
    EXPECT_EQ(panel.GetPage(), 2);
    // SetPage(0) acts as a toggle here: from page 2 it gives 1, and the same call again gives 2.
    panel.SetPage(0);
    EXPECT_EQ(panel.GetPage(), 1);
    panel.SetPage(0);
    EXPECT_EQ(panel.GetPage(), 2);
    // Process is called directly, without a driver frame, so the test sets and clears the control
    // state itself.
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    panel.Process();
    EXPECT_EQ(panel.GetPage(), 1);
    // Down is released before up is pressed, so that the next Process sees one direction only.
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = 0;
    MenuDriver::s_Controls[0][CONTROL_MENU_UP] = CONTROL_PRESSED | CONTROL_HELD;
    panel.Process();
    EXPECT_EQ(panel.GetPage(), 2);
    MenuDriver::s_Controls[0][CONTROL_MENU_UP] = 0;

    CLocale* saved = g_pLocale;
    CLocale german;
    german.m_CurrentLanguage = 2;
    g_pLocale = &german;
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    panel.Process();
    // The same press of down moved the panel to page 1 above; with language 2 it stays on page 2.
    EXPECT_EQ(panel.GetPage(), 2);
    // The global points at a local object, so it must be put back before that object goes out of
    // scope.
    g_pLocale = saved;
}

TEST_F(MissionMenuTest, TheServiceRecordTakesTheThreeBestSkillsAndTheWayToTheNextLevel)
{
    struct SkillCase
    {
        const char* name;
        // A bit mask in which bit n goes with levels[n]; bits and best hold the three picks in
        // order, each with its level.
        uint32_t skills;
        uint8_t levels[11];
        uint32_t bits[3];
        uint8_t best[3];
    };
    // In the first row bits 1, 2, 4 and 8 have levels 2, 3, 1 and 4, so the picks are 8, 2 and 1.
    // In the last row bit 1 has level 4 but is not in the mask, so bit 2 wins with level 1 and the
    // free places fall back to bit 1 with level 0.
    const SkillCase skills[] = {
        {"the highest levels first", 1 | 2 | 4 | 8, {2, 3, 1, 4}, {8, 2, 1}, {4, 3, 2}},
        {"the lowest bit on equal levels", 1 | 4 | 16, {3, 0, 3, 0, 3}, {1, 4, 16}, {3, 3, 3}},
        {"bit 1 when none is above 0", 2, {0, 0}, {1, 1, 1}, {0, 0, 0}},
        {"a skill he lacks never counts", 2, {4, 1}, {2, 1, 1}, {1, 0, 0}},
    };
    for (const SkillCase& c : skills)
    {
        uint32_t bits[3] = {};
        uint8_t best[3] = {};
        reviewBestSkills(c.skills, c.levels, bits, best);
        for (int32_t n = 0; n < 3; ++n)
        {
            EXPECT_EQ(bits[n], c.bits[n]) << c.name << " " << n;
            EXPECT_EQ(best[n], c.best[n]) << c.name << " " << n;
        }
    }
    struct BarCase
    {
        float points, level, next, fraction;
    };
    // The fraction is the way from level to next: (150 - 100) / (200 - 100) is 0.5. It is held
    // between 0 and 1. When both bounds are equal the bar is full, even with 100 points against
    // 300, which avoids a division by zero.
    for (const BarCase& c : {BarCase{150, 100, 200, 0.5f}, BarCase{50, 100, 200, 0.0f},
                             BarCase{500, 100, 200, 1.0f}, BarCase{100, 300, 300, 1.0f}})
        EXPECT_FLOAT_EQ(reviewExperienceFraction(c.points, c.level, c.next), c.fraction) << c.points;
}

TEST_F(MissionMenuTest, TheRecordsNamesFollowTheirTablesAndTheVariant)
{
    struct Case
    {
        uint32_t actual, expected;
    };
    // Values outside a table give 0: ranks 0 and 12, experience level 10, skill 512 and award 128.
    // Skills are looked up by a single bit, so the combined mask 3 gives 0 too. Rank 2 shows that
    // the second argument selects another text.
    const Case cases[] = {
        {reviewRankText(1, 0), 0xAA6D25ABu},
        {reviewRankText(2, 1), 0x166B9745u},
        {reviewRankText(2, 0), 0xB936FD5Cu},
        {reviewRankText(11, 0), 0x59199F26u},
        {reviewRankText(0, 0), 0},
        {reviewRankText(12, 1), 0},
        {reviewExperienceText(0), 0x96F4B5FAu},
        {reviewExperienceText(9), 0x84CE49FEu},
        {reviewExperienceText(10), 0},
        {reviewSkillText(1), 0x60A99A38u},
        {reviewSkillText(256), 0xFAEBD42Du},
        {reviewSkillText(512), 0},
        {reviewSkillText(3), 0},
        {reviewAwardText(1, 1), 0x7B646C8Au},
        {reviewAwardText(64, 0), 0x2009DBA0u},
        {reviewAwardText(128, 0), 0},
    };
    for (size_t n = 0; n < std::size(cases); ++n)
        EXPECT_EQ(cases[n].actual, cases[n].expected) << n;
}

namespace
{
// The message ticker's double: it takes every text it is given.
class RecordingTicker final : public CMessageTicker
{
public:
    int32_t SetText(const char16_t* text, CTextRender*, int32_t, int32_t, int32_t, int32_t) override
    {
        // The string is copied, so a caller may reuse its buffer, and a null text still counts as
        // one message.
        texts.emplace_back(text ? text : u"");
        return 1;
    }
    std::vector<std::u16string> texts;
};
// In order: promoted, experience level changed, award gained, skills changed. The review hooks
// below return these.
int32_t s_Changes[4] = {};

// The review over soldiers of the pack, with the menus driven.
class MissionMenuSquadTest : public SquadPlayerWorld
{
protected:
    MenuDriver menus;
};
} // namespace

TEST_F(MissionMenuSquadTest, AfterTheMissionTheMessagesTellWhatChangedThreeSecondsApart)
{
    CHLOGrunt* soldier = Soldier("SAS_Rifleman", 0, 1);
    // This stops the test before any global is replaced, so an early exit leaves nothing to
    // restore.
    ASSERT_NE(soldier, nullptr);
    player->m_pControlledUnit = soldier;
    RecordingTicker ticker;
    CMessageTicker* savedTicker = g_pMessageTicker;
    g_pMessageTicker = &ticker;
    const ReviewCalls savedReview = g_ReviewCalls;
    g_ReviewCalls.promoted = [](CHLOGrunt*) { return s_Changes[0]; };
    g_ReviewCalls.expLevelChanged = [](CHLOGrunt*) { return s_Changes[1]; };
    g_ReviewCalls.awardGained = [](CHLOGrunt*) { return s_Changes[2]; };
    g_ReviewCalls.skillsChanged = [](CHLOGrunt*) { return s_Changes[3]; };

    struct Case
    {
        const char* name;
        int32_t changes[4];
        size_t messages; // in one round of the sequence
    };
    const Case cases[] = {
        {"nothing changed", {0, 0, 0, 0}, 0},
        {"promoted only", {1, 0, 0, 0}, 1},
        {"an award and the skills", {0, 0, 1, 1}, 2},
        {"everything", {1, 1, 1, 1}, 4},
    };
    // The panel belongs to the registered review screen, so the test works on shared state and
    // restarts the sequence for each case.
    auto* review = static_cast<CMissionMenu*>(getMenuScreen(SCREEN_SOLDIER_REVIEW));
    CStatsPanelScreen& panel = review->Panel();
    for (const Case& c : cases)
    {
        std::copy(std::begin(c.changes), std::end(c.changes), s_Changes);
        ticker.texts.clear();
        // The restart follows the new change values, so no step of the previous case carries over.
        panel.RestartMessages();
        // Each message waits 3 s of the game clock and a step whose change
        // is absent moves on at once: one round of the sequence takes 3 s a
        // message, and then it starts again.
        const int32_t round = 3 * int32_t(std::max<size_t>(c.messages, 1));
        // One update runs per second, before the clock moves. Two messages give 6 updates at 0 to
        // 5 s; without messages there are still 3 updates, which must stay silent.
        for (int32_t second = 0; second < round; ++second)
        {
            panel.UpdateMessages();
            clock.m_Time += 1000;
        }
        EXPECT_EQ(ticker.texts.size(), c.messages) << c.name;
        // The round ends at step 105 in one frame; the next frame starts again.
        panel.UpdateMessages();
        panel.UpdateMessages();
        // The extra message is the first one of the new round; with nothing changed there is none
        // to repeat.
        EXPECT_EQ(ticker.texts.size(), c.messages ? c.messages + 1 : 0) << c.name;
    }
    // Two messages in a row wait their three seconds.
    std::fill(std::begin(s_Changes), std::end(s_Changes), 1);
    ticker.texts.clear();
    panel.RestartMessages();
    panel.UpdateMessages();
    EXPECT_EQ(ticker.texts.size(), 1u);
    // The limit is inclusive: at 2999 ms the second message is still held back, at exactly 3000 ms
    // it appears.
    clock.m_Time += 2999;
    panel.UpdateMessages();
    EXPECT_EQ(ticker.texts.size(), 1u);
    clock.m_Time += 1;
    panel.UpdateMessages();
    EXPECT_EQ(ticker.texts.size(), 2u);

    g_ReviewCalls = savedReview;
    // The ticker is a local of this test, so the global must stop pointing at it before the test
    // returns.
    g_pMessageTicker = savedTicker;
}

TEST_F(MissionMenuSquadTest, LeftAndRightStepThroughTheSquadAndLeavingGivesTheUnitsBack)
{
    const auto [rifleman, sniper, heavy] = Squad({{"SAS_Rifleman", 0}, {"SAS_Sniper", 0}, {"SAS_Heavy", 0}});
    // The player starts with the last soldier, so showing the rifleman first proves that the
    // review changes the controlled unit.
    player->m_pControlledUnit = heavy;
    setupGameScreen();

    goToScreen(SCREEN_PAUSE);
    goToScreen(SCREEN_SOLDIER_REVIEW);
    menus.Settle();
    // The first squad member is shown first.
    EXPECT_EQ(player->m_pControlledUnit, rifleman);
    struct Step
    {
        int32_t control;
        CHLOGrunt* shown;
    };
    // The walk wraps both ways: right from the heavy returns to the rifleman, and left from the
    // rifleman goes to the heavy.
    const Step steps[] = {{CONTROL_MENU_RIGHT, sniper},
                          {CONTROL_MENU_RIGHT, heavy},
                          {CONTROL_MENU_RIGHT, rifleman},
                          {CONTROL_MENU_LEFT, heavy},
                          {CONTROL_MENU_LEFT, sniper}};
    for (const Step& step : steps)
    {
        // Sounds of earlier steps are dropped, so a sound 20 found below belongs to this press.
        MenuDriver::s_Sounds.clear();
        MenuDriver::s_Controls[0][step.control] = CONTROL_PRESSED | CONTROL_HELD;
        // Two frames run for one press, and the shown soldier must still have moved by exactly one
        // place.
        menus.Frame();
        menus.Frame();
        EXPECT_EQ(player->m_pControlledUnit, step.shown) << step.control;
        EXPECT_NE(std::find(MenuDriver::s_Sounds.begin(), MenuDriver::s_Sounds.end(), 20),
                  MenuDriver::s_Sounds.end());
    }
    menus.Back();
    menus.Settle();
    EXPECT_EQ(getCurrentScreen(), SCREEN_PAUSE);
    // The last soldier shown was the sniper, so this holds only if leaving restores the unit
    // controlled before the review.
    EXPECT_EQ(player->m_pControlledUnit, heavy);
}
