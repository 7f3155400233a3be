// The demo pack holds what the demo level asks for: the level started and
// played for a few seconds logs no error and no warning line. The one warning
// allowed is the level's routing file, an optional file the level start
// builds in memory when it is absent.

#include "Screens/ScreenSwitch.h"
#include "support/LogCapture.h"
#include "support/demo/DemoLevelSession.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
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
    EXPECT_EQ(log.Complaints("Couldn't open Demo.qtd"), "");
}
