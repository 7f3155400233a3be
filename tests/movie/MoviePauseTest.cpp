/*
 * Checks that pausing the game for a movie stops the game and interface clocks, except one that a
 * flag keeps running, and that resuming starts them again. The fixture puts its own two running
 * clocks behind the global pointers and restores the old ones afterwards. The tests read the
 * outcome from the clocks' m_Running and from IsMoviePlaying.
 */
#include "movie/MoviePause.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"

#include <gtest/gtest.h>

namespace
{
class MoviePauseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedGame = g_pGameClock;
        savedReal = g_pInterfaceClock;
        g_pGameClock = &game;
        g_pInterfaceClock = &real;
        game.SetRunning(1);
        real.SetRunning(1);
    }
    void TearDown() override
    {
        // Resume comes first, while the globals still name the fixture's clocks, so a pause left
        // by a test ends on them.
        PauseGameForMovie(0, 0);
        g_pGameClock = savedGame;
        g_pInterfaceClock = savedReal;
    }
    CGameClock game, real;
    CGameClock* savedGame = nullptr;
    CGameClock* savedReal = nullptr;
};
} // namespace

TEST_F(MoviePauseTest, ThePauseStopsTheClocksItDoesNotKeepAndTheResumeStartsThem)
{
    struct Case
    {
        int32_t flags;
        int32_t gameRuns, realRuns;
    };
    const Case cases[] = {
        {0, 0, 0},
        {PAUSE_KEEP_GAME_CLOCK, 1, 0},
        {PAUSE_KEEP_REAL_CLOCK, 0, 1},
        {PAUSE_KEEP_REAL_CLOCK | PAUSE_BLACKOUT, 0, 1},
    };
    // Each row must end resumed, since a pause on top of a pause is ignored.
    for (const Case& c : cases)
    {
        PauseGameForMovie(1, c.flags);
        EXPECT_EQ(IsMoviePlaying(), 1) << c.flags;
        EXPECT_EQ(game.m_Running != 0, c.gameRuns != 0) << c.flags;
        EXPECT_EQ(real.m_Running != 0, c.realRuns != 0) << c.flags;
        PauseGameForMovie(0, c.flags);
        EXPECT_EQ(IsMoviePlaying(), 0) << c.flags;
        EXPECT_NE(game.m_Running, 0) << c.flags;
        EXPECT_NE(real.m_Running, 0) << c.flags;
    }
}

TEST_F(MoviePauseTest, ASecondPauseChangesNothingAndWithoutAGameClockNothingHappens)
{
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK);
    // The second request would stop the real clock too: it is ignored.
    PauseGameForMovie(1, 0);
    EXPECT_EQ(game.m_Running, 0);
    EXPECT_NE(real.m_Running, 0);
    PauseGameForMovie(0, PAUSE_KEEP_REAL_CLOCK);
    EXPECT_NE(game.m_Running, 0);

    g_pGameClock = nullptr;
    PauseGameForMovie(1, 0);
    EXPECT_EQ(IsMoviePlaying(), 0);
    EXPECT_NE(real.m_Running, 0);
    // TearDown's resume needs the game clock back.
    g_pGameClock = &game;
}
