#pragma once
// A test's hold on the counter the clocks read.

#include "platform/time/PlatformTime.h"

#include <gtest/gtest.h>

#include <cstdint>

// The clocks of a started level read a counter that only the test moves: a
// frame lasts the time the test gives it however long the machine takes to
// run it, so a level plays the same on a busy machine as on an idle one. The
// real counter comes back when the holder goes.
class TestFrameClock
{
public:
    TestFrameClock() = default;
    TestFrameClock(const TestFrameClock&) = delete;
    TestFrameClock& operator=(const TestFrameClock&) = delete;
    ~TestFrameClock() { Release(); }

    // Takes the counter over where the real one stands.
    void Take()
    {
        int64_t now = 0;
        ASSERT_EQ(QueryPerformanceFrequency(&s_Frequency), 1);
        ASSERT_EQ(QueryPerformanceCounter(&now), 1);
        PlatformTimeUseManualCounter(s_Frequency, now);
        m_taken = true;
    }
    void Release()
    {
        if (m_taken)
            PlatformTimeUseRealCounter();
        m_taken = false;
    }
    static void Advance(uint32_t milliseconds)
    {
        PlatformTimeAdvanceCounter(s_Frequency * milliseconds / 1000);
    }

private:
    bool m_taken = false;
    static inline int64_t s_Frequency = 1000;
};
