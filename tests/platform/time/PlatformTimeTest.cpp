/*
 * Checks the performance counter, the millisecond timer derived from it and the calendar clock,
 * both on real time and under test control. The manual counter is state of the whole process, so
 * tests that drive it use a fixture that switches back to the real one. The calendar is held and
 * released separately.
 */
#include "platform/time/PlatformTime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
struct ManualCounter : ::testing::Test
{
    // Done in the destructor so that it also happens when an ASSERT ends the test early.
    ~ManualCounter() override { PlatformTimeUseRealCounter(); }
};
} // namespace

TEST(PlatformTime, RealCounterRunsForwardAtAKnownFrequency)
{
    int64_t frequency = 0, first = 0, second = 0;
    ASSERT_EQ(QueryPerformanceFrequency(&frequency), 1);
    EXPECT_GT(frequency, 0);
    ASSERT_EQ(QueryPerformanceCounter(&first), 1);
    ASSERT_EQ(QueryPerformanceCounter(&second), 1);
    // Two reads may fall within the same tick, so equal counts are accepted.
    EXPECT_GE(second, first);
    EXPECT_EQ(QueryPerformanceCounter(nullptr), 0);
}

TEST_F(ManualCounter, MovesOnlyWhenDrivenAndTheMillisecondTimerFollows)
{
    PlatformTimeUseManualCounter(1000000, 5000000);
    int64_t frequency = 0, count = 0;
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(frequency, 1000000);
    QueryPerformanceCounter(&count);
    EXPECT_EQ(count, 5000000);
    // 5000000 ticks at 1000000 a second are 5 seconds, or 5000 ms.
    EXPECT_EQ(timeGetTime(), 5000u);

    PlatformTimeAdvanceCounter(2500);
    QueryPerformanceCounter(&count);
    EXPECT_EQ(count, 5002500);
    // 5002500 ticks are 5002.5 ms; the fraction is cut off, not rounded.
    EXPECT_EQ(timeGetTime(), 5002u);

    // Unlike the advance above, this sets an absolute count and may go backwards.
    PlatformTimeSetCounter(7);
    QueryPerformanceCounter(&count);
    EXPECT_EQ(count, 7);
}

TEST_F(ManualCounter, MillisecondTimerOfAHugeCountDoesNotOverflow)
{
    // 2^62 ticks at 1 GHz: ticks x 1000 would not fit in 64 bits.
    const int64_t count = int64_t(1) << 62;
    PlatformTimeUseManualCounter(1000000000, count);
    // At 1 GHz a millisecond is 1000000 ticks, giving 4611686018427 ms. The timer keeps the low 32
    // bits, so 3186109819 is expected.
    const uint64_t expected = uint64_t(count / 1000000);
    EXPECT_EQ(timeGetTime(), uint32_t(expected));
}

TEST_F(ManualCounter, UnavailableCounterFailsBothQueries)
{
    PlatformTimeUseManualCounter(1000, 1);
    PlatformTimeSetCounterAvailable(0);
    int64_t value = -1;
    EXPECT_EQ(QueryPerformanceCounter(&value), 0);
    EXPECT_EQ(QueryPerformanceFrequency(&value), 0);
    // Neither failed query may write to its output.
    EXPECT_EQ(value, -1);
}

// The calendar is the system's until a test holds it; held, it stands still
// at the held seconds, and let go it is the system's again.
TEST(PlatformTime, CalendarIsTheSystemsUnlessHeld)
{
    const int64_t before = int64_t(std::time(nullptr));
    const int64_t read = PlatformCalendarSeconds();
    EXPECT_GE(read, before);
    EXPECT_LE(read, int64_t(std::time(nullptr)));
    PlatformTimeHoldCalendar(1234567);
    EXPECT_EQ(PlatformCalendarSeconds(), 1234567);
    EXPECT_EQ(PlatformCalendarSeconds(), 1234567);
    PlatformTimeReleaseCalendar();
    // The held 1234567 lies far before the first reading, so this fails if the calendar is still
    // held.
    EXPECT_GE(PlatformCalendarSeconds(), before);
}
