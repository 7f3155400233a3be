#include "Screens/FrontEnd.h"
#include "app/ProgramEntry.h"
#include "game/GameServices.h"
#include "platform/win/Win.h"

#include <gtest/gtest.h>

// Callers never test these pointers: before any menu or game rule exists the
// stand-ins answer "nothing to do" and the shell runs on them.
TEST(Stubs, EveryPointerTheShellCallsHoldsAnObjectThatDoesNothing)
{
    ASSERT_NE(g_pFrontEndScreens, nullptr);
    ASSERT_NE(g_pFeEffects, nullptr);
    ASSERT_NE(g_pMissionSequence, nullptr);
    ASSERT_NE(g_pPlayerManager, nullptr);

    EXPECT_EQ(processCurrentScreen(), SCREEN_RESULT_NONE);
    renderCurrentScreen();
    const int32_t before = g_CurrentScreenId;
    goToScreen(SCREEN_MAIN_MENU);
    EXPECT_EQ(g_PreviousScreenId, before);
    EXPECT_EQ(g_CurrentScreenId, SCREEN_MAIN_MENU);
    EXPECT_EQ(g_pFeEffects->HasCurrentScene(), 0);
    // The ticker is the start-up's; with no menus it never has text.
    EXPECT_EQ(CMessageTicker(0xFF8CB48C, 3).HasText(), 0);
}
