#pragma once
// Performance counter and millisecond timer in the shapes the game calls.
// Backed by the monotonic clock; tests can take the counter over and drive it.

#include <cstdint>

// Both return 1 on success, 0 when no counter can be read.
int32_t QueryPerformanceCounter(int64_t* count);
int32_t QueryPerformanceFrequency(int64_t* frequency);
// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t timeGetTime();
// The calendar time in seconds, as time(NULL) gives it.
int64_t PlatformCalendarSeconds();

// Test control. While the manual counter is on, the counter only moves when a
// test moves it, timeGetTime follows it, and it can be made unreadable.
void PlatformTimeUseManualCounter(int64_t frequency, int64_t start);
void PlatformTimeSetCounter(int64_t count);
void PlatformTimeAdvanceCounter(int64_t ticks);
void PlatformTimeSetCounterAvailable(int32_t available);
void PlatformTimeUseRealCounter();
// 1 while the manual counter is on: time moves only when a driver moves it.
int32_t PlatformTimeCounterIsManual();
// Test control: the calendar stands still at the seconds (what is seeded from
// it comes out the same in every run) until it is let go.
void PlatformTimeHoldCalendar(int64_t seconds);
void PlatformTimeReleaseCalendar();
