/*
 * Checks the engine's small system services: error reports and traces, the debug switches, and the
 * floating-point control word. Text is checked by capturing what is printed, the control word
 * through the C rounding mode, which it is expected to follow.
 */
#include "Tessaro3/Core/SystemFunctions.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

namespace
{
TEST(SystemFunctions, ReportErrorShowsNothingButKeepsTheText)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReportError("Unable to load bmp file\n\"%s\"\n", "menu.bmp"), 1);
    // This overload takes a number before the format, and that number does not show up in the
    // text.
    EXPECT_EQ(ReportError(0x30, "Too many %s!\n", "sounds"), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "error: Unable to load bmp file\n\"menu.bmp\"\nerror: Too many sounds!\n");
}

TEST(SystemFunctions, DebugTraceIsSilentInRelease)
{
    LogCapture log;
    DebugTrace("Updating Pos%d\n", 3);
    if (EngineNDEBUG())
        EXPECT_EQ(log.Text(), "");
    else
        EXPECT_EQ(log.Text(), "info: DebugTrace: Updating Pos3\n");
}

TEST(SystemFunctions, NoDebugChannelIsOnAndNoDeveloperMachine)
{
    EXPECT_EQ(IsDebugChannelOn(DEBUG_CHANNEL_VEHICLE), 0u);
    // All bits set, so no channel of the mask may be on.
    EXPECT_EQ(IsDebugChannelOn(0xFFFFFFFFu), 0u);
    EXPECT_EQ(IsDeveloperMachine(), 0);
}

// Puts the environment back whatever a failing expectation left behind.
struct FloatingPointGuard
{
    fenv_t saved;
    FloatingPointGuard() { std::fegetenv(&saved); }
    ~FloatingPointGuard() { std::fesetenv(&saved); }
};

TEST(SystemFunctions, ControlWordRoundTrips)
{
    FloatingPointGuard guard;
    const uint32_t before = GetFPUControlWord();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);

    SetFPUControlWord(uint32_t(FE_UPWARD));
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_EQ(GetFPUControlWord(), uint32_t(FE_UPWARD));
    // volatile makes the division happen at run time, under the mode just set, and not while
    // compiling.
    volatile float third = 1.0f;
    third = third / 3.0f;
    EXPECT_GT(double(third), 1.0 / 3.0);

    SetFPUControlWord(before);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(GetFPUControlWord(), before);
}

TEST(SystemFunctions, SaveAndRestoreAroundACallThatChangesTheWord)
{
    FloatingPointGuard guard;
    // The word is kept outside the test, so the save must come before the mode changes.
    SaveFPUControlWord();
    std::fesetround(FE_TOWARDZERO); // as a plug-in's start-up code might
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    RestoreFPUControlWord();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}
} // namespace
