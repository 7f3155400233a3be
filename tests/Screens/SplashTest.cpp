/*
 * Drives the splash sequence frame by frame on a fake clock and checks when each picture gives way
 * to the next. The fixture swaps in its own clock, key test and quit request, so a test fills
 * s_Keys, calls FrameAt with a time and reads g_Splash and s_Quits. The sequence's state is
 * global, so it is reset both before and after each test.
 */
#include "Screens/Splash.h"
#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
std::set<int32_t> s_Keys;
int32_t s_Quits = 0;
int32_t KeyTest(int32_t key)
{
    return s_Keys.count(key) ? 1 : 0;
}
void Quit()
{
    ++s_Quits;
}

class SplashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedClock = g_pGameClock;
        savedQuit = g_pfnFrontEndQuit;
        g_pGameClock = &clock;
        clock.m_Time = 500;
        g_pfnSplashKeyPressed = KeyTest;
        g_pfnFrontEndQuit = Quit;
        s_Keys.clear();
        s_Quits = 0;
        resetSplashScreens();
    }
    void TearDown() override
    {
        resetSplashScreens();
        g_pGameClock = savedClock;
        g_pfnFrontEndQuit = savedQuit;
        g_pfnSplashKeyPressed = KeyPressed;
    }
    // One frame at game time t.
    void FrameAt(uint32_t t)
    {
        clock.m_Time = t;
        SplashScreensUpdate();
    }
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    FrontEndQuitRequest savedQuit = nullptr;
};
} // namespace

TEST_F(SplashTest, ThreePicturesTwoTimedThenTheLastWaitsForAKey)
{
    // A picture that cannot be read still runs its steps and time-outs.
    FrameAt(500);
    EXPECT_EQ(g_Splash.started, 1);
    EXPECT_EQ(g_Splash.index, 0);
    EXPECT_NE(g_Splash.image, nullptr);
    EXPECT_EQ(g_Splash.fade, 1.0f);
    // The time-out is 500 + 4000 and must be passed, not just reached: 4500 still shows picture 0,
    // while 4501 moves on and sets 4501 + 4000 = 8501.
    EXPECT_EQ(g_Splash.autoAdvance, 4500u);

    FrameAt(4500);
    EXPECT_EQ(g_Splash.index, 0);
    FrameAt(4501);
    EXPECT_EQ(g_Splash.index, 1);
    // Only the first picture starts at full fade; the later ones start from 0.
    EXPECT_EQ(g_Splash.fade, 0.0f);
    EXPECT_EQ(g_Splash.autoAdvance, 8501u);

    FrameAt(8502);
    EXPECT_EQ(g_Splash.index, 2);
    // The third stays however long it shows.
    FrameAt(60000);
    EXPECT_EQ(g_Splash.index, 2);
    EXPECT_EQ(s_Quits, 0);
    s_Keys = {0x1C};
    FrameAt(60020);
    EXPECT_EQ(s_Quits, 1);
}

TEST_F(SplashTest, SpaceSkipsAtOnceAndEscapeQuits)
{
    FrameAt(500);
    s_Keys = {0x39};
    FrameAt(520);
    EXPECT_EQ(g_Splash.index, 1);
    EXPECT_EQ(g_Splash.fade, 0.0f);
    s_Keys = {0x01};
    FrameAt(540);
    EXPECT_EQ(s_Quits, 1);
    EXPECT_EQ(g_Splash.image, nullptr);
}
