// The demo pack holds what the program asks for: started as a player starts
// it, through the opening logo movies into the front end's main menu, and
// the demo level started and played for a while, the program logs no error
// and no warning line. The one warning allowed is the level's routing file,
// an optional file the level start builds in memory when it is absent.

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "app/DeviceSettings.h"
#include "support/DemoLevelSession.h"
#include "support/FrontEndProgramRun.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
// The error and warning lines of a capture, but for the allowed one.
std::string Complaints(const LogCapture& log)
{
    std::string complaints;
    std::istringstream text(log.Text());
    for (std::string line; std::getline(text, line);)
    {
        const bool complaint = line.rfind("error: ", 0) == 0 || line.rfind("warning: ", 0) == 0;
        if (complaint && line.find("Couldn't open Demo.qtd") == std::string::npos)
            complaints += line + "\n";
    }
    return complaints;
}

// Waits for the main menu to stand still, moves its highlight down and up
// again, and quits.
struct MainMenuVisit : FrontEndScreensRelay
{
    using FrontEndScreensRelay::FrontEndScreensRelay;

    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        const int32_t result = real->ProcessCurrentScreen();
        if (StillWidget(SCREEN_MAIN_MENU))
        {
            ++visits;
            if (visits == 1)
                TapProgramKey(SDL_SCANCODE_DOWN);
            else if (visits == 2)
                TapProgramKey(SDL_SCANCODE_UP);
            else
            {
                reached = true;
                return SCREEN_RESULT_QUIT;
            }
        }
        return frames > FRAME_LIMIT ? SCREEN_RESULT_QUIT : result;
    }
    static constexpr int32_t FRAME_LIMIT = 3000;
    int32_t visits = 0;
    bool reached = false;
};

class DemoPackFrontEnd : public FrontEndProgramTest
{
protected:
    DemoPackFrontEnd() : FrontEndProgramTest("packlog") {}
};

class DemoPackLevel : public ::testing::Test
{
protected:
    DemoLevelSession session{"packlog-level"};
};
} // namespace

TEST_F(DemoPackFrontEnd, TheLogoMoviesAndTheMainMenuLogNoErrorOrWarning)
{
    MainMenuVisit visit(g_pFrontEndScreens);
    LogCapture log;
    EXPECT_EQ(RunProgram(visit, "-fl -d"), 0);
    EXPECT_TRUE(visit.reached) << "the main menu never stood still";
    EXPECT_EQ(Complaints(log), "");
}

TEST_F(DemoPackLevel, TheLevelStartAndItsFirstSecondsLogNoErrorOrWarning)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    LogCapture log;
    session.Start();
    ASSERT_FALSE(HasFatalFailure());
    goToScreen(SCREEN_IN_GAME);
    DemoLevelSession::PlayFrames(100);
    session.Stop();
    EXPECT_EQ(Complaints(log), "");
}
