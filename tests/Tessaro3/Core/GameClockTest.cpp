/*
 * Checks how CGameClock turns real time into game time: the raw step in milliseconds is scaled,
 * truncated, capped at 500 and added to m_Time. Tests drive it in two ways, either moving the
 * manual counter and calling Tick, or handing Update a real time in milliseconds. The manual
 * counter has to be in place before a clock is built and Reset, and the real one is put back
 * afterwards because the counter is shared by the whole process.
 */
#include "Tessaro3/Core/GameClock.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/time/PlatformTime.h"

#include <gtest/gtest.h>

namespace
{
constexpr int64_t kFrequency = 1000000; // 1 MHz: one tick a microsecond

// Every clock here reads a counter the test moves by hand.
class GameClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformTimeUseManualCounter(kFrequency, 123456789);
        // The raw pointer is owned by the fixture from here on; TearDown gives it back to the
        // tracker under the same tag.
        clock = TrackedNew<CGameClock>("GameClockTest", MEMCAT_DEFAULT).release();
        clock->Reset();
    }
    void TearDown() override
    {
        TrackedDelete("GameClockTest", clock);
        PlatformTimeUseRealCounter();
    }
    // Lines the last real time up with the start, for tests that call Update directly.
    void Sync() { clock->Update(clock->m_Start); }
    // Real time moves by ms, then the frame ticks.
    void Frame(int64_t ms)
    {
        PlatformTimeAdvanceCounter(ms * kFrequency / 1000);
        clock->Tick();
    }

    CGameClock* clock = nullptr;
};
} // namespace

TEST_F(GameClock, FreshResetRunsAtSixtyFramesASecond)
{
    // 1000 / 60 truncates to 16 whole milliseconds, while the float delta keeps the exact
    // sixtieth.
    EXPECT_EQ(clock->m_Step, 16u);
    EXPECT_EQ(clock->m_RawStep, 16u);
    EXPECT_FLOAT_EQ(clock->GetFrameDelta(), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(clock->GetSmoothedFrameDelta(), 1.0f / 60.0f);
    EXPECT_EQ(clock->m_Time, 0u);
    EXPECT_EQ(clock->m_UnitsPerSecond, 1000u);
    EXPECT_EQ(clock->m_Start, 16u); // the first reading counts a sixtieth of a second
    EXPECT_EQ(clock->m_SmallestRawStep, 0xFFFFFFFFu);
}

TEST_F(GameClock, StepsAreScaledTruncatedAndCappedAt500)
{
    struct Case
    {
        float scale;
        int64_t realMs;
        uint32_t step;
        float delta;
    };
    // The delta follows the truncated step: 33 x 0.5 = 16.5 becomes 16 and 0.016. The cap applies
    // after scaling, so 300 x 2 = 600 gives 500 while 166 x 3 = 498 passes.
    const Case cases[] = {
        {1.0f, 100, 100, 0.1f}, {1.0f, 2000, 500, 0.5f}, {0.5f, 33, 16, 0.016f},   {2.0f, 300, 500, 0.5f},
        {0.0f, 100, 0, 0.0f},   {1.0f, 500, 500, 0.5f},  {3.0f, 166, 498, 0.498f}, {1.0f, 0, 0, 0.0f},
    };
    Sync();
    // Sync may itself have moved game time, so the expected total starts from the current value.
    uint32_t time = clock->m_Time;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        clock->SetTimeScale(cases[i].scale);
        clock->Update(clock->m_LastRealTime + uint32_t(cases[i].realMs));
        EXPECT_EQ(clock->m_Step, cases[i].step) << "case " << i;
        EXPECT_FLOAT_EQ(clock->GetFrameDelta(), cases[i].delta) << "case " << i;
        time += cases[i].step;
        EXPECT_EQ(clock->m_Time, time) << "case " << i;
    }
}

TEST_F(GameClock, TickFollowsTheCounterAndCapsAStall)
{
    Frame(100);
    EXPECT_EQ(clock->m_Step, 100u);
    EXPECT_EQ(clock->m_Time, 100u);
    Frame(2000);
    EXPECT_EQ(clock->m_RawStep, 2000u);
    EXPECT_EQ(clock->m_Step, 500u);
    EXPECT_FLOAT_EQ(clock->GetFrameDelta(), 0.5f);
    EXPECT_EQ(clock->m_Time, 600u);
    EXPECT_EQ(clock->m_Total, 600u);
    // The extremes record raw steps, before the cap: 2000 here, although game time gained only
    // 500.
    EXPECT_EQ(clock->m_LargestRawStep, 2000u);
    EXPECT_EQ(clock->m_SmallestRawStep, 100u);
}

TEST_F(GameClock, TickWithoutCounterMovementOnlyCountsTheFrame)
{
    Frame(20);
    const uint32_t time = clock->m_Time;
    const uint32_t frames = clock->m_FrameCount;
    const float delta = clock->GetFrameDelta();
    // A repeated Tick at the same reading keeps the last delta, unlike Update with no elapsed
    // time, which sets the step to 0.
    clock->Tick();
    clock->Tick();
    EXPECT_EQ(clock->m_FrameCount, frames + 2);
    EXPECT_EQ(clock->m_Time, time);
    EXPECT_EQ(clock->GetFrameDelta(), delta);
}

TEST_F(GameClock, PausedTimeIsNeverCountedAndResumeRestoresTheSavedDelta)
{
    Frame(40);
    clock->SetRunning(0);
    // Ticks go on during the pause and use up its real time, which is why the first frame after it
    // measures only its own 25 ms.
    Frame(100);
    EXPECT_EQ(clock->m_Step, 0u);
    EXPECT_EQ(clock->GetFrameDelta(), 0.0f);
    EXPECT_EQ(clock->m_Time, 40u);
    Frame(300);
    EXPECT_EQ(clock->m_Time, 40u);

    clock->SetRunning(1);
    // The step of the last running frame comes back at once but is not added again: game time goes
    // from 40 to 65, not to 105.
    EXPECT_EQ(clock->m_Step, 40u);
    EXPECT_FLOAT_EQ(clock->GetFrameDelta(), 0.04f);
    Frame(25);
    EXPECT_EQ(clock->m_Step, 25u); // not 425: the pause is gone
    EXPECT_EQ(clock->m_Time, 65u);
}

TEST_F(GameClock, StartOffsetHidesElapsedRealTime)
{
    PlatformTimeAdvanceCounter(300 * kFrequency / 1000);
    clock->AddStartOffset(200);
    clock->Tick();
    EXPECT_EQ(clock->m_Step, 100u);
}

TEST_F(GameClock, SmoothedDeltaIsTheMeanOfThirtyFrames)
{
    for (int i = 0; i < 15; ++i)
        Frame(40);
    // The thirty history slots start out at a sixtieth each, so after fifteen frames half of them
    // still hold that value.
    EXPECT_NEAR(clock->GetSmoothedFrameDelta(), (15 * 0.04f + 15 / 60.0f) / 30.0f, 1e-6f);
    for (int i = 0; i < 15; ++i)
        Frame(40);
    EXPECT_NEAR(clock->GetSmoothedFrameDelta(), 0.04f, 1e-6f);
    EXPECT_EQ(clock->m_HistoryPosition, 0);
}

TEST_F(GameClock, RampReachesItsTargetExactlyAndSwitchesOff)
{
    // The rate is per second of capped time: a 2000 ms frame counts as 0.5 s and moves the scale
    // by 0.5, so seven frames give 4.5 and the eighth 5.
    clock->RampTimeScale(5.0f, 1.0f);
    for (int i = 0; i < 7; ++i)
        Frame(2000);
    EXPECT_FLOAT_EQ(clock->GetTimeScale(), 4.5f);
    EXPECT_EQ(clock->m_RampSwitch, 1);
    Frame(2000);
    EXPECT_EQ(clock->GetTimeScale(), 5.0f);
    EXPECT_EQ(clock->m_RampSwitch, 0);

    // One frame at rate 3 would move 1.5, past the target to 3.5; the scale stops at 4.
    clock->RampTimeScale(4.0f, 3.0f);
    Frame(2000);
    EXPECT_EQ(clock->GetTimeScale(), 4.0f);
    EXPECT_EQ(clock->m_RampSwitch, 0);

    clock->SetTimeScale(2.0f);
    clock->RampTimeScale(2.0f, 1.0f);
    Frame(100);
    EXPECT_EQ(clock->GetTimeScale(), 2.0f);
    EXPECT_EQ(clock->m_RampSwitch, 1); // equal to the target: stays on
    clock->SetTimeScale(1.0f);
    EXPECT_EQ(clock->m_RampSwitch, 0);
}

TEST_F(GameClock, PeriodsAndPhases)
{
    const uint32_t start = clock->m_Start;
    // Two updates are needed to reach 999, as a single step would be cut to 500.
    clock->Update(start + 499);
    clock->Update(start + 999);
    EXPECT_EQ(clock->m_Time, 999u);
    clock->Update(start + 1016);
    // Counts the period boundaries crossed by the last step: 999 to 1016 passes 1000 once. Below,
    // 1016 to 1032 passes two multiples of 8, namely 1024 and 1032.
    EXPECT_EQ(clock->CountPeriodsElapsed(1000), 1u);
    clock->Update(start + 1032);
    EXPECT_EQ(clock->CountPeriodsElapsed(1000), 0u);
    EXPECT_EQ(clock->CountPeriodsElapsed(0), 0u);
    EXPECT_EQ(clock->CountPeriodsElapsed(8), 2u);
    // The phase is the remainder scaled to the second argument and truncated: 32 x 100 / 1000 = 3,
    // and 1032 x 200 / 3000 = 68. A period of 0 answers 0.
    EXPECT_EQ(clock->GetCyclePhase(1000, 100), 3u);
    EXPECT_EQ(clock->GetCyclePhase(3000, 200), 68u);
    EXPECT_EQ(clock->GetCyclePhase(0, 100), 0u);
}

TEST_F(GameClock, GameTimeIsSplitIntoHoursMinutesSeconds)
{
    Sync();
    for (int i = 0; i < 7447; ++i) // 7446 x 500 + 4 = 3,723,004
        clock->Update(clock->m_LastRealTime + (i < 7446 ? 500 : 4));
    EXPECT_EQ(clock->m_Time, 3723004u);
    EXPECT_EQ(clock->m_Hours, 1u);
    EXPECT_EQ(clock->m_Minutes, 2u);
    EXPECT_EQ(clock->m_Seconds, 3u);
    EXPECT_EQ(clock->m_Milliseconds, 4u);
}

TEST(SplitMilliseconds, PartsAndNullOutputs)
{
    uint32_t h = 9, m = 9, s = 9, ms = 9;
    SplitMilliseconds(3723004, &h, &m, &s, &ms);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(s, 3u);
    EXPECT_EQ(ms, 4u);
    SplitMilliseconds(59999, nullptr, &m, nullptr, &ms);
    EXPECT_EQ(m, 0u);
    EXPECT_EQ(ms, 999u);
}

TEST_F(GameClock, WindowForgetsStepExtremesWhenItEnds)
{
    clock->m_WindowSwitch = 1;
    clock->m_WindowLength = 100;
    clock->m_WindowEnd = 100;
    Frame(60);
    Frame(30);
    EXPECT_EQ(clock->m_LargestRawStep, 60u);
    EXPECT_EQ(clock->m_SmallestRawStep, 30u);
    Frame(20); // game time 110 passes the window end
    EXPECT_EQ(clock->m_LargestRawStep, 0u);
    EXPECT_EQ(clock->m_SmallestRawStep, 0xFFFFFFFFu);
    // The next window is measured from the current game time, 110 + 100, not from the old end of
    // 100.
    EXPECT_EQ(clock->m_WindowEnd, 210u);
}

TEST(GameClockCounter, RealTimeOfAHugeTickCountDoesNotOverflow)
{
    // 2 x 10^16 ticks at 1 GHz (about 231 days): ticks x 1000 needs more than 64 bits.
    const int64_t frequency = 1000000000;
    PlatformTimeUseManualCounter(frequency, 1000);
    CGameClock clock;
    clock.Reset();
    PlatformTimeAdvanceCounter(int64_t(20000000000000000));
    // Reset's sixtieth of a second is part of the reading. The sum, 20,000,000,016 ms, exceeds 32
    // bits, so the comparison is on the wrapped value.
    const uint64_t expectedMs = (uint64_t(frequency / 60) + 20000000000000000ull) / 1000000ull;
    EXPECT_EQ(clock.ReadRealTime(), uint32_t(expectedMs));
    PlatformTimeUseRealCounter();
}

TEST(GameClockCounter, MillisecondTimerStandsInWhenThereIsNoCounter)
{
    PlatformTimeUseManualCounter(1000000, 5000000);
    // The counter must be gone before the clock is built, as the constructor picks the frequency.
    PlatformTimeSetCounterAvailable(0);
    CGameClock clock;
    EXPECT_EQ(CGameClock::s_Frequency, 1000);
    clock.Reset();
    PlatformTimeAdvanceCounter(250000); // 250 ms on the millisecond timer
    clock.Tick();
    EXPECT_EQ(clock.m_Step, 250u);
    PlatformTimeUseRealCounter();
}
