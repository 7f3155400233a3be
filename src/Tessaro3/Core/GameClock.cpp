/*
 * Turns counter readings into real milliseconds and those into scaled game time. Tick reads the
 * counter and passes a changed reading to Update, which derives the step, the time split into
 * hours to milliseconds, the frame deltas and the time-scale ramp. The accumulated ticks and the
 * last elapsed time link one call to the next, so a reading is always measured against the one
 * before it.
 */
#include "Tessaro3/Core/GameClock.h"

#include "platform/time/PlatformTime.h"

namespace
{
// Set when the counter cannot be read: the millisecond timer stands in with
// a frequency of 1000 and the same arithmetic.
bool s_UseMillisecondTimer = false;
} // namespace

int64_t CGameClock::s_Frequency = 1000;

CGameClock::CGameClock()
{
    int64_t frequency = 0;
    s_UseMillisecondTimer = !QueryPerformanceFrequency(&frequency) || frequency <= 0;
    s_Frequency = s_UseMillisecondTimer ? 1000 : frequency;

    m_Running = 1;
    m_Milliseconds = 0;
    m_Seconds = 0;
    m_Minutes = 0;
    m_Hours = 0;
    // Reset already takes a reading, so the frequency has to be set before it.
    Reset();
    m_RampSwitch = 0;
    m_RampTarget = 1.0f;
    m_RampRate = 1.0f;
    m_Total = 0;
    // The first reading after this counts one sixtieth of a second again.
    m_LastCounter = 0;
    m_AccumulatedTicks = 0;
}

int64_t CGameClock::ReadCounter() const
{
    if (!s_UseMillisecondTimer)
    {
        int64_t count = 0;
        if (QueryPerformanceCounter(&count))
            return count;
    }
    return int64_t(timeGetTime());
}

uint32_t CGameClock::ReadRealTime()
{
    const int64_t reading = ReadCounter();
    // Ticks are summed and the whole sum is converted each time, so fractions of a millisecond are
    // not lost from call to call.
    if (m_LastCounter != 0)
        m_AccumulatedTicks += reading - m_LastCounter;
    else
        m_AccumulatedTicks += s_Frequency / 60;
    m_LastCounter = reading;
    // ticks x 1000 would overflow 64 bits after about a hundred days at 1 GHz.
    const __int128 ms = __int128(m_AccumulatedTicks) * 1000 / s_Frequency;
    return uint32_t(uint64_t(ms));
}

void CGameClock::Reset()
{
    m_LastCounter = 0;
    m_AccumulatedTicks = 0;
    m_Start = ReadRealTime();
    m_Step = 16;
    m_RawStep = 16;
    m_FrameDelta = 1.0f / 60.0f;
    m_SmoothedFrameDelta = 1.0f / 60.0f;
    m_SavedFrameDelta = 1.0f / 60.0f;
    for (float& delta : m_DeltaHistory)
        delta = 1.0f / 60.0f;
    m_SavedStep = 16;
    m_LastElapsed = 0;
    m_Time = 0;
    m_HistoryPosition = 0;
    m_UnitsPerSecond = 1000;
    m_TimeScale = 1.0f;
    m_LargestRawStep = 0;
    m_SmallestRawStep = 0xFFFFFFFFu;
    m_WindowSwitch = 0;
    m_WindowEnd = 5000;
    m_WindowLength = 5000;
    m_FrameCount = 0;
    m_LastRealTime = 0;
}

void CGameClock::Tick()
{
    const uint32_t now = ReadRealTime();
    // Within the same millisecond there is nothing to advance, and only the frame count moves.
    if (now == m_LastRealTime)
    {
        ++m_FrameCount;
        return;
    }
    Update(now);
}

void CGameClock::Update(uint32_t now)
{
    m_LastRealTime = now;
    const uint32_t elapsed = now - m_Start;
    m_RawStep = elapsed - m_LastElapsed;

    if (m_Running)
    {
        if (m_RawStep > m_LargestRawStep)
            m_LargestRawStep = m_RawStep;
        if (m_RawStep < m_SmallestRawStep)
            m_SmallestRawStep = m_RawStep;
        const float scaled = float(m_RawStep) * m_TimeScale;
        // The cap is tested before the cast, so an oversized value is not converted. The cast
        // drops the fraction: 16 ms at scale 0.3 is 4.8 and steps 4.
        if (scaled > float(GAMECLOCK_MAX_STEP))
            m_Step = GAMECLOCK_MAX_STEP;
        else if (scaled > 0.0f)
            m_Step = uint32_t(scaled);
        else
            m_Step = 0;
        m_Time += m_Step;
        m_Total += m_Step;
    }
    else
    {
        m_Step = 0;
    }
    // Kept up to date while paused too; otherwise the whole pause would arrive as one step on
    // resuming.
    m_LastElapsed = elapsed;

    const uint32_t u = m_UnitsPerSecond;
    // At 1000 units a second, 3723004 splits into 1 hour, 2 minutes, 3 seconds and 4 milliseconds.
    m_Hours = m_Time / (u * 3600u);
    uint32_t rest = m_Time % (u * 3600u);
    m_Minutes = rest / (u * 60u);
    rest %= u * 60u;
    m_Seconds = rest / u;
    m_Milliseconds = rest % u;

    m_FrameDelta = float(m_Step) / float(u);
    // The history is a ring, so the newest delta replaces the oldest before the average is taken.
    m_HistoryPosition = (m_HistoryPosition + 1) % GAMECLOCK_HISTORY;
    m_DeltaHistory[m_HistoryPosition] = m_FrameDelta;
    float sum = 0.0f;
    for (float delta : m_DeltaHistory)
        sum += delta;
    m_SmoothedFrameDelta = sum * (1.0f / float(GAMECLOCK_HISTORY));

    // The raw step extremes start afresh once the window has passed, so they describe recent
    // frames and not the whole run.
    if (m_WindowSwitch && m_Time > m_WindowEnd)
    {
        m_WindowEnd = m_Time + m_WindowLength;
        m_LargestRawStep = 0;
        m_SmallestRawStep = 0xFFFFFFFFu;
    }

    ++m_FrameCount;

    if (m_RampSwitch)
    {
        // The rate is scale change per second of game time, since the delta is already scaled. The
        // new scale first counts in the next Update.
        const float change = m_RampRate * m_FrameDelta;
        if (m_TimeScale < m_RampTarget)
        {
            m_TimeScale += change;
            // Stopping exactly on the target keeps the scale from swinging around it.
            if (m_TimeScale >= m_RampTarget)
            {
                m_TimeScale = m_RampTarget;
                m_RampSwitch = 0;
            }
        }
        else if (m_TimeScale > m_RampTarget)
        {
            m_TimeScale -= change;
            if (m_TimeScale <= m_RampTarget)
            {
                m_TimeScale = m_RampTarget;
                m_RampSwitch = 0;
            }
        }
    }
}

void CGameClock::SetTimeScale(float scale)
{
    m_TimeScale = scale;
    m_RampSwitch = 0;
}

void CGameClock::RampTimeScale(float target, float rate)
{
    m_RampTarget = target;
    m_RampRate = rate;
    m_RampSwitch = 1;
}

// Any flag other than 1 pauses. The step and delta from before the pause are put back on resuming,
// because Update sets them to 0 while paused.
void CGameClock::SetRunning(int32_t flag)
{
    if (flag == 1)
    {
        m_Step = m_SavedStep;
        m_FrameDelta = m_SavedFrameDelta;
        m_Running = 1;
    }
    else
    {
        m_Running = 0;
        m_SavedStep = m_Step;
        m_SavedFrameDelta = m_FrameDelta;
    }
}

void CGameClock::AddStartOffset(uint32_t milliseconds)
{
    // A later origin makes the next raw step shorter by this amount, so the amount must not exceed
    // the real time passed since the last Update: the subtraction is unsigned.
    m_Start += milliseconds;
}

uint32_t CGameClock::GetCyclePhase(uint32_t period, uint32_t range) const
{
    if (period == 0)
        return 0;
    // The 64-bit product cannot overflow. At time 1250, a period of 1000 and a range of 360 give
    // 250 * 360 / 1000 = 90.
    return uint32_t(uint64_t(m_Time % period) * range / period);
}

uint32_t CGameClock::CountPeriodsElapsed(uint32_t period) const
{
    if (period == 0)
        return 0;
    // Counts the period boundaries crossed by the last step: time 1010 with step 20 and period 500
    // gives 2 - 1 = 1.
    return m_Time / period - (m_Time - m_Step) / period;
}

void SplitMilliseconds(uint32_t milliseconds, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                       uint32_t* remainder)
{
    const uint32_t h = milliseconds / 3600000u;
    uint32_t rest = milliseconds % 3600000u;
    const uint32_t m = rest / 60000u;
    rest %= 60000u;
    if (hours)
        *hours = h;
    if (minutes)
        *minutes = m;
    if (seconds)
        *seconds = rest / 1000u;
    if (remainder)
        *remainder = rest % 1000u;
}
