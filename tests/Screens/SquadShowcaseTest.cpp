// The squad showcase as the wait screen 48 runs it: a member with nothing
// new passes through the steps at once and leaves when his countdown (0.5 a
// second) has run out; a forward press ends the wait early; the results
// screen follows.

#include "Screens/SquadShowcase.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/ScreenSwitch.h"
#include "support/MenuDriver.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
constexpr int32_t SCREEN_SHOWCASE_WAIT = 48;

class SquadShowcaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        menus.gameClock.m_FrameDelta = 0.1f;
        menus.gameClock.m_Time = 5000;
        goToScreen(SCREEN_SHOWCASE_WAIT);
    }
    void TearDown() override { g_pSquadShowcase->End(); }

    // Game frames of 100 ms on screen 48 until it is left (at most limit).
    int32_t FramesUntilLeft(int32_t limit)
    {
        int32_t frames = 0;
        while (g_CurrentScreenId == SCREEN_SHOWCASE_WAIT && frames < limit)
        {
            menus.gameClock.m_Time += 100;
            processCurrentScreen();
            ++frames;
        }
        return frames;
    }

    MenuDriver menus;
};

TEST_F(SquadShowcaseTest, AMemberWithNothingNewLeavesWhenHisCountdownRunsOut)
{
    CSquadShowcase& showcase = *g_pSquadShowcase;
    EXPECT_EQ(processCurrentScreen(), SCREEN_RESULT_NONE);
    EXPECT_EQ(showcase.HasSoldier(), 1);
    EXPECT_EQ(g_pFeEffects->GetCurrentSceneFade(), 1.0f) << "the squad scene is shown";
    // One frame per step up to the last, the countdown falling 0.05 a frame.
    for (int32_t frame = 1; frame < 5; ++frame)
        processCurrentScreen();
    EXPECT_EQ(showcase.GetStep(), CSquadShowcase::STEP_LAST);
    EXPECT_NEAR(showcase.GetCountdown(), 1.0f - 5 * 0.05f, 1e-5f);

    // 20 frames in all run the countdown out; the results follow.
    const int32_t more = FramesUntilLeft(100);
    EXPECT_EQ(5 + more, 20) << "the frame the countdown reaches 0 ends the member";
    EXPECT_EQ(g_CurrentScreenId, SCREEN_LEVEL_RESULTS);
    EXPECT_EQ(showcase.GetStep(), CSquadShowcase::STEP_FINISHED);
    EXPECT_EQ(showcase.HasSoldier(), 0);
    EXPECT_EQ(g_pFeEffects->GetCurrentSceneFade(), 0.0f);
}

TEST_F(SquadShowcaseTest, AForwardPressEndsTheWaitAndTheNextVisitStartsAgain)
{
    processCurrentScreen();
    MenuDriver::s_Controls[0][CONTROL_MENU_FORWARD] = CONTROL_PRESSED | CONTROL_HELD;
    menus.gameClock.m_Time += 100;
    processCurrentScreen();
    EXPECT_EQ(g_CurrentScreenId, SCREEN_LEVEL_RESULTS);

    goToScreen(SCREEN_SHOWCASE_WAIT);
    menuInputConsumed(); // no fade of the results screen holds the frame up
    std::memset(MenuDriver::s_Controls, 0, sizeof(MenuDriver::s_Controls));
    processCurrentScreen();
    EXPECT_EQ(g_CurrentScreenId, SCREEN_SHOWCASE_WAIT);
    EXPECT_EQ(g_pSquadShowcase->HasSoldier(), 1);
    EXPECT_NEAR(g_pSquadShowcase->GetCountdown(), 0.95f, 1e-5f);
}
} // namespace
