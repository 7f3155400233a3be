/*
 * Keeps a smoothed frame rate and its reciprocal, seeded by Start and refined by calling Update
 * once per frame.
 */
#pragma once
// A smoothed frames-per-second estimate from the high-resolution counter.

#include <cstdint>

class CFrameRateMeter
{
public:
    CFrameRateMeter();

    int64_t ReadCounter() const;
    void Start(float expectedRate);
    void Update();
    float GetFramesPerSecond() const { return m_FramesPerSecond; }
    float GetSecondsPerFrame() const { return m_SecondsPerFrame; }

    float m_FloatFrequency;
    float m_FramesPerSecond;
    float m_SecondsPerFrame;
    // In counter ticks; dividing by m_Frequency gives seconds.
    int64_t m_LastReading;
    int64_t m_Frequency;
    int64_t m_LastFrameTicks;
};
