// The demo pack holds what the front end asks for: the program started as a
// player starts it, on its catalogs, through the opening logo movies into the
// front end's main menu, logs no error and no warning line.

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "app/DeviceSettings.h"
#include "support/LogCapture.h"
#include "support/demo/FrontEndProgramRun.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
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

class FrontEndPackLog : public FrontEndProgramTest
{
protected:
    FrontEndPackLog() : FrontEndProgramTest("packlog") {}
};

} // namespace

TEST_F(FrontEndPackLog, TheLogoMoviesAndTheMainMenuLogNoErrorOrWarning)
{
    MainMenuVisit visit(g_pFrontEndScreens);
    LogCapture log;
    EXPECT_EQ(RunProgram(visit, "-fl -d"), 0);
    EXPECT_TRUE(visit.reached) << "the main menu never stood still";
    EXPECT_EQ(log.Complaints(), "");
}
