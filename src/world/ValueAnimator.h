#pragma once
// The front end's value animator: one table of 128 animations, each letting a
// caller's float wait a delay at 0, rise linearly to a target over a duration
// and hold it (or start again when it repeats). The menus start, restart and
// clear the slots; the front-end frame updates them once on the interface
// clock. The float belongs to the caller, which reads it when it draws.

#include <cstdint>

class CGameClock;

constexpr int32_t VALUE_ANIMATOR_SLOTS = 128;

class CValueAnimator
{
public:
    enum SlotState : int32_t
    {
        FREE = 0,
        STARTING = 1,
        WAITING = 2,
        RAMP_STARTING = 3,
        RAMPING = 4,
        FINISHED = 5,
    };

    struct Slot
    {
        float delay = 0.0f;     // seconds before the ramp
        int32_t delayStart = 0; // ms of the clock
        float duration = 0.0f;  // seconds of the ramp
        int32_t rampStart = 0;  // ms of the clock
        int32_t state = FREE;
        int32_t repeat = 0;
        float* output = nullptr;
        float target = 0.0f;
    };

    // Every slot free with no output.
    void Clear();
    // The first free slot animates output (set to 0 now) to target; the slot
    // index, or 0 (nothing started) when every slot is busy.
    int32_t Start(float* output, float target, float delay, float duration, int32_t repeat);
    // The slot starts again from its delay with its output at 0.
    void Restart(int32_t slot);
    // Advances every slot once, at the clock's current milliseconds.
    void Update();

    // The clock the slots run on (the interface clock unless set); none
    // stands still at 0.
    void SetClock(const CGameClock* clock)
    {
        m_pClock = clock;
        m_ClockSet = true;
    }
    const Slot& GetSlot(int32_t index) const { return m_Slots[index]; }
    int32_t CountBusy() const;

private:
    int32_t Now() const;

    Slot m_Slots[VALUE_ANIMATOR_SLOTS];
    const CGameClock* m_pClock = nullptr;
    bool m_ClockSet = false;
};

// The one table the front end uses.
extern CValueAnimator g_ValueAnimator;
