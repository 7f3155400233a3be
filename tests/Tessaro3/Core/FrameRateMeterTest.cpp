/*
 * Checks the frame-rate estimate against a counter of 1000 ticks a second that the tests move by
 * hand. Start seeds the estimate; Update then measures the ticks since the last frame and blends
 * the measured rate in.
 */
#include "Tessaro3/Core/FrameRateMeter.h"

#include "platform/time/PlatformTime.h"

#include <gtest/gtest.h>

namespace
{
class FrameRateMeter : public ::testing::Test
{
protected:
    void SetUp() override { PlatformTimeUseManualCounter(1000, 5000); }
    void TearDown() override { PlatformTimeUseRealCounter(); }
};
} // namespace

TEST_F(FrameRateMeter, SteadyFortyMillisecondFramesPullThirtyTowardsTwentyFive)
{
    CFrameRateMeter meter;
    meter.Start(30.0f);
    EXPECT_EQ(meter.m_Frequency, 1000);
    EXPECT_EQ(meter.m_LastFrameTicks, 33);
    EXPECT_FLOAT_EQ(meter.GetSecondsPerFrame(), 1.0f / 30.0f);

    // Forty ticks are 25 frames a second, and an update goes a quarter of the way there: 30 - 5 /
    // 4 = 28.75, then 28.75 - 3.75 / 4 = 27.8125.
    const float expected[] = {28.75f, 27.8125f};
    for (float fps : expected)
    {
        PlatformTimeAdvanceCounter(40);
        meter.Update();
        EXPECT_FLOAT_EQ(meter.GetFramesPerSecond(), fps);
        EXPECT_FLOAT_EQ(meter.GetSecondsPerFrame(), 1.0f / fps);
        EXPECT_EQ(meter.m_LastFrameTicks, 40);
    }
}

TEST_F(FrameRateMeter, StillCounterKeepsTheEstimate)
{
    CFrameRateMeter meter;
    meter.Start(30.0f);
    meter.Update();
    meter.Update();
    EXPECT_EQ(meter.GetFramesPerSecond(), 30.0f);
}

TEST_F(FrameRateMeter, EstimateNeverDropsBelowOneFramePerSecond)
{
    CFrameRateMeter meter;
    meter.Start(1.0f);
    // A hundred-second frame measures 0.01 frames a second, which would pull the estimate under
    // the floor of 1.
    PlatformTimeAdvanceCounter(100000);
    meter.Update();
    EXPECT_EQ(meter.GetFramesPerSecond(), 1.0f);
    EXPECT_EQ(meter.GetSecondsPerFrame(), 1.0f);
}

TEST_F(FrameRateMeter, MillisecondTimerStandsInForAMissingCounter)
{
    // Switched off before the meter is built, since construction alone settles the frequency.
    PlatformTimeSetCounterAvailable(0);
    CFrameRateMeter meter;
    EXPECT_EQ(meter.m_Frequency, 1000);
    EXPECT_EQ(meter.m_FloatFrequency, 1000.0f);
    EXPECT_EQ(meter.ReadCounter(), 5000); // timeGetTime follows the manual counter
}
