#pragma once
// A test's hold on the counter the clocks read.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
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
    // The counter in microseconds.
    static uint64_t Microseconds()
    {
        int64_t count = 0, frequency = 1;
        QueryPerformanceCounter(&count);
        QueryPerformanceFrequency(&frequency);
        return uint64_t(count / frequency) * 1000000u +
               uint64_t(count % frequency) * 1000000u / uint64_t(frequency);
    }
    // The game clock goes on from the time it shows: the real time that
    // passed since its last frame (a level's loading, the take) is not
    // counted as the next frame's step.
    static void GameClockFromNow()
    {
        if (!g_pGameClock)
            return;
        const uint32_t now = g_pGameClock->ReadRealTime();
        g_pGameClock->AddStartOffset(now - g_pGameClock->m_Start - g_pGameClock->m_LastElapsed);
    }

private:
    bool m_taken = false;
    static inline int64_t s_Frequency = 1000;
};
