// The window closed while a movie plays: the game shuts down with the movie's
// sound track still playing through the sound device, and ends (the sound
// goes before the device does; with it still there, shutting the device
// down left the movie's sound to a device already gone).

#include "app/FrameDispatcher.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "game/mission/MissionSequence.h"
#include "support/TestFrameClock.h"
#include "support/demo/DemoLevelSession.h"

#include <gtest/gtest.h>

TEST(MovieShutDown, TheGameShutsDownWhileAMovieAndItsSoundPlay)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    DemoLevelSession session("movie-shutdown");
    session.StartProgram();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const ProgramLinkSet links = BindProgramLinks();
    session.TakeClocks();
    // The campaign's first briefing movie, as the shell enters it.
    ASSERT_EQ(g_pMissionSequence->SelectByName("B01"), 1);
    AppState = APPSTATE_SHELL;
    ShellAdvance();
    ASSERT_EQ(AppState, APPSTATE_MOVIE);
    for (int32_t frame = 0; frame < 5; ++frame)
    {
        TestFrameClock::Advance(40);
        DemoLevelSession::MixSound(40);
        MovieFrame();
    }
    EXPECT_EQ(AppState, APPSTATE_MOVIE) << "the movie plays on";
    // The game system shut down as the closed window does it.
    session.Stop();
    RestoreProgramLinks(links);
    AppState = APPSTATE_FRONT_END;
    *g_pMissionSequence = CMissionSequence();
}
