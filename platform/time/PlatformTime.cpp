/*
 * Answers time queries from the monotonic and calendar clocks, or from values a test has set. The
 * counter and the calendar are switched separately, each by its own flag, and every read looks at
 * the flag first. The setters store the values before they raise the flag, so a thread that sees
 * the flag also finds values to go with it.
 */
#include "platform/time/PlatformTime.h"

#include <atomic>
#include <ctime>
#include <time.h>

namespace
{
constexpr int64_t kNanosecondsPerSecond = 1000000000;

// The sound thread reads the clock too, so the test state is atomic.
std::atomic<int32_t> s_Manual{0};
// Consulted only by ReadClock while the clock is manual; timeGetTime goes on counting when this is
// 0.
std::atomic<int32_t> s_Available{1};
std::atomic<int64_t> s_ManualFrequency{1000};
std::atomic<int64_t> s_ManualCount{0};
std::atomic<int32_t> s_CalendarHeld{0};
std::atomic<int64_t> s_HeldCalendar{0};

int64_t ReadMonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

int64_t ReadMonotonicFrequency()
{
    return kNanosecondsPerSecond;
}

// Counter and frequency answer alike: the test value while the clock is
// manual (nothing when a test made the counter unavailable), else the live one.
int32_t ReadClock(int64_t* out, const std::atomic<int64_t>& manualValue, int64_t (*live)())
{
    if (!out)
        return 0;
    if (s_Manual.load())
    {
        if (!s_Available.load())
            return 0;
        *out = manualValue.load();
        return 1;
    }
    *out = live();
    return 1;
}
} // namespace

int32_t QueryPerformanceCounter(int64_t* count)
{
    return ReadClock(count, s_ManualCount, ReadMonotonicNanoseconds);
}

int32_t QueryPerformanceFrequency(int64_t* frequency)
{
    return ReadClock(frequency, s_ManualFrequency, ReadMonotonicFrequency);
}

uint32_t timeGetTime()
{
    if (s_Manual.load())
    {
        // Split before multiplying so a large count cannot overflow.
        const int64_t frequency = s_ManualFrequency.load();
        const int64_t count = s_ManualCount.load();
        // At frequency 3 and count 10 this is 3 * 1000 + 1 * 1000 / 3 = 3333 ms. The cast below
        // keeps the low 32 bits, which gives the wrap.
        const int64_t ms = (count / frequency) * 1000 + (count % frequency) * 1000 / frequency;
        return uint32_t(uint64_t(ms));
    }
    return uint32_t(uint64_t(ReadMonotonicNanoseconds() / 1000000));
}

int64_t PlatformCalendarSeconds()
{
    return s_CalendarHeld.load() ? s_HeldCalendar.load() : int64_t(std::time(nullptr));
}

void PlatformTimeUseManualCounter(int64_t frequency, int64_t start)
{
    // timeGetTime divides by the frequency, so zero and negative values become 1.
    s_ManualFrequency.store(frequency > 0 ? frequency : 1);
    s_ManualCount.store(start);
    s_Available.store(1);
    s_Manual.store(1);
}

void PlatformTimeSetCounter(int64_t count)
{
    s_ManualCount.store(count);
}

void PlatformTimeAdvanceCounter(int64_t ticks)
{
    s_ManualCount.fetch_add(ticks);
}

void PlatformTimeSetCounterAvailable(int32_t available)
{
    s_Available.store(available ? 1 : 0);
}

void PlatformTimeUseRealCounter()
{
    // The manual count and frequency stay stored but are no longer read.
    s_Manual.store(0);
    s_Available.store(1);
}

int32_t PlatformTimeCounterIsManual()
{
    return s_Manual.load();
}

void PlatformTimeHoldCalendar(int64_t seconds)
{
    // The seconds go in before the flag, or a reader could get the previously held time.
    s_HeldCalendar.store(seconds);
    s_CalendarHeld.store(1);
}

void PlatformTimeReleaseCalendar()
{
    s_CalendarHeld.store(0);
}
