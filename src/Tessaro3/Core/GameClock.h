#pragma once
// Game time in milliseconds, advanced once per frame from the performance
// counter: scaled, capped at 500 ms a step, stopped while paused.

#include <cstdint>

constexpr int32_t GAMECLOCK_HISTORY = 30;
constexpr uint32_t GAMECLOCK_MAX_STEP = 500;

class CGameClock
{
public:
    CGameClock();

    void Reset();
    uint32_t ReadRealTime();
    void Tick();
    void Update(uint32_t now);

    float GetFrameDelta() const { return m_FrameDelta; }
    float GetSmoothedFrameDelta() const { return m_SmoothedFrameDelta; }
    void SetTimeScale(float scale);
    void RampTimeScale(float target, float rate);
    float GetTimeScale() const { return m_TimeScale; }
    void SetRunning(int32_t flag);
    void AddStartOffset(uint32_t milliseconds);
    uint32_t GetCyclePhase(uint32_t period, uint32_t range) const;
    uint32_t CountPeriodsElapsed(uint32_t period) const;

    // Read directly by the rest of the game.
    int32_t m_Running;
    uint32_t m_UnitsPerSecond;
    uint32_t m_Start;
    uint32_t m_LastElapsed;
    uint32_t m_Time;
    uint32_t m_Total;
    uint32_t m_Step;
    uint32_t m_Milliseconds;
    uint32_t m_Seconds;
    uint32_t m_Minutes;
    uint32_t m_Hours;
    float m_TimeScale;
    float m_DeltaHistory[GAMECLOCK_HISTORY];
    int32_t m_HistoryPosition;
    float m_FrameDelta;
    float m_SmoothedFrameDelta;
    uint32_t m_LargestRawStep;
    uint32_t m_SmallestRawStep;
    uint32_t m_WindowEnd;
    int32_t m_WindowSwitch;
    uint32_t m_WindowLength;
    uint32_t m_RawStep;
    uint32_t m_FrameCount;
    float m_SavedFrameDelta;
    uint32_t m_SavedStep;
    uint32_t m_LastRealTime;
    int32_t m_RampSwitch;
    float m_RampTarget;
    float m_RampRate;
    int64_t m_LastCounter;
    int64_t m_AccumulatedTicks;

    // Counts per second, shared by every clock.
    static int64_t s_Frequency;

private:
    int64_t ReadCounter() const;
};

// Each output may be null.
void SplitMilliseconds(uint32_t milliseconds, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                       uint32_t* remainder);
