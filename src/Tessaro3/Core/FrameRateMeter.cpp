/*
 * Measures the ticks between Update calls and blends each interval into a running rate. Start
 * comes first, because it sets the reading and the rate that the first Update builds on.
 */
#include "Tessaro3/Core/FrameRateMeter.h"

#include "platform/time/PlatformTime.h"

CFrameRateMeter::CFrameRateMeter()
    : m_FloatFrequency(1000.0f), m_FramesPerSecond(0.0f), m_SecondsPerFrame(0.0f), m_LastReading(0),
      m_Frequency(1000), m_LastFrameTicks(0)
{
    int64_t frequency = 0;
    if (QueryPerformanceFrequency(&frequency) && frequency > 0)
        m_Frequency = frequency;
    m_FloatFrequency = float(m_Frequency);
}

int64_t CFrameRateMeter::ReadCounter() const
{
    int64_t reading = 0;
    // Zero is read again, so the result is nonzero.
    while (reading == 0)
    {
        if (!QueryPerformanceCounter(&reading))
            reading = int64_t(timeGetTime());
    }
    return reading;
}

void CFrameRateMeter::Start(float expectedRate)
{
    m_FramesPerSecond = expectedRate;
    m_SecondsPerFrame = 1.0f / expectedRate;
    const int64_t wholeRate = int64_t(expectedRate);
    m_LastFrameTicks = wholeRate > 0 ? m_Frequency / wholeRate : m_Frequency;
    m_LastReading = ReadCounter();
}

void CFrameRateMeter::Update()
{
    const int64_t reading = ReadCounter();
    if (reading == m_LastReading)
        return;
    m_LastFrameTicks = reading - m_LastReading;
    m_LastReading = reading;
    // The new interval weighs a quarter: at 60, a frame measured at 30 gives 7.5 + 45 = 52.5.
    float estimate = 0.25f * (m_FloatFrequency / float(m_LastFrameTicks)) + 0.75f * m_FramesPerSecond;
    // The floor keeps m_SecondsPerFrame at one second or less.
    if (estimate < 1.0f)
        estimate = 1.0f;
    m_FramesPerSecond = estimate;
    m_SecondsPerFrame = 1.0f / estimate;
}
