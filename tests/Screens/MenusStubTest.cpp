#include "Screens/FrontEnd.h"
#include "app/ProgramEntry.h"
#include "game/GameServices.h"
#include "platform/win/Win.h"

#include <gtest/gtest.h>

namespace
{
void DrainMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
}
} // namespace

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

    CMissionSequence& sequence = *g_pMissionSequence;
    sequence.SelectFirstEntry();
    EXPECT_EQ(sequence.GetCurrentEntryKind(), ENTRY_KIND_FRONT_END);
    EXPECT_EQ(sequence.SelectByName("Tarvel01"), 0);
    EXPECT_EQ(sequence.IsAttractMode(), 0);
    sequence.Advance();
    EXPECT_EQ(sequence.m_Request, 2);
    sequence.m_Request = 0;
}

TEST(Stubs, TheSplashScreensWithNoImagesAskForTheQuitAtOnce)
{
    DrainMessages();
    // The program entry installs the quit request; a test installs it alike.
    const FrontEndQuitRequest previous = g_pfnFrontEndQuit;
    g_pfnFrontEndQuit = RequestQuit;
    SplashScreensUpdate();
    g_pfnFrontEndQuit = previous;
    MSG message;
    ASSERT_EQ(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE), 1);
    EXPECT_EQ(message.message, WM_CLOSE);
    DrainMessages();
}
