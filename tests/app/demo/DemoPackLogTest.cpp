// The demo pack holds what the demo level asks for: the level started and
// played for a few seconds logs no error and no warning line. The one warning
// allowed is the level's routing file, an optional file the level start
// builds in memory when it is absent.

#include "Screens/ScreenSwitch.h"
#include "support/DemoLevelSession.h"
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

class DemoPackLevel : public ::testing::Test
{
protected:
    DemoLevelSession session{"packlog-level"};
};
} // namespace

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
