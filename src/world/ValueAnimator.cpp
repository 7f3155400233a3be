/*
 * Moves each slot through its states, from STARTING to WAITING, RAMP_STARTING, RAMPING and
 * FINISHED, then back to FREE, or to STARTING when it repeats. Start and Restart only mark a slot
 * and zero its float; the timing begins in the next Update. Update reads the clock once, so all
 * slots share the same moment. Times are kept as clock milliseconds, not as summed frames, so a
 * skipped frame makes no animation late.
 */
#include "world/ValueAnimator.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"

#include <algorithm>
#include <iterator>

CValueAnimator g_ValueAnimator;

namespace
{
// The share of a span of seconds that has passed since start: 0 to 1 (a clock
// set back reads as 0). A span shorter than a millisecond has passed at once.
float Progress(int32_t now, int32_t start, float seconds)
{
    const int32_t span = int32_t(seconds * 1000.0f);
    // Also keeps the division below from a zero span: 0.0005 seconds becomes 0 ms and reads as 1.
    if (span <= 0)
        return 1.0f;
    return std::clamp(float(now - start) / float(span), 0.0f, 1.0f);
}
} // namespace

void CValueAnimator::Clear()
{
    // The floats themselves are not written; they keep their last values.
    for (Slot& slot : m_Slots)
        slot = Slot{};
}

int32_t CValueAnimator::Start(float* output, float target, float delay, float duration, int32_t repeat)
{
    for (int32_t i = 0; i < VALUE_ANIMATOR_SLOTS; ++i)
    {
        Slot& slot = m_Slots[i];
        if (slot.state != FREE)
            continue;
        slot.delay = delay;
        slot.duration = duration;
        slot.repeat = repeat;
        slot.output = output;
        slot.target = target;
        slot.state = STARTING;
        if (output)
            *output = 0.0f;
        return i;
    }
    return 0;
}

void CValueAnimator::Restart(int32_t index)
{
    if (index < 0 || index >= VALUE_ANIMATOR_SLOTS)
        return;
    Slot& slot = m_Slots[index];
    slot.state = STARTING;
    if (slot.output)
        *slot.output = 0.0f;
}

int32_t CValueAnimator::Now() const
{
    // m_ClockSet separates a null clock set on purpose, which reads 0, from none set.
    const CGameClock* clock = m_ClockSet ? m_pClock : g_pInterfaceClock;
    return clock ? int32_t(clock->m_Time) : 0;
}

void CValueAnimator::Update()
{
    const int32_t now = Now();
    for (Slot& slot : m_Slots)
    {
        // The states are tested in order without else, so a slot with no delay starts its ramp
        // within this same pass.
        if (slot.state == STARTING)
        {
            if (slot.delay == 0.0f)
                slot.state = RAMP_STARTING;
            else
            {
                slot.delayStart = now;
                slot.state = WAITING;
            }
        }
        if (slot.state == WAITING && Progress(now, slot.delayStart, slot.delay) >= 1.0f)
            slot.state = RAMP_STARTING;
        if (slot.state == RAMP_STARTING)
        {
            slot.rampStart = now;
            slot.state = RAMPING;
        }
        if (slot.state == RAMPING)
        {
            // With a target of 50 and a duration of 2 seconds, 500 ms into the ramp t is 0.25 and
            // the output 12.5.
            const float t = Progress(now, slot.rampStart, slot.duration);
            const float value = t * slot.target;
            if (slot.output)
                *slot.output = value;
            // A target of 0 is met at once. A repeating slot shows its target until the next
            // Update.
            if (t >= 1.0f || value == slot.target)
                slot.state = slot.repeat ? STARTING : FINISHED;
        }
        if (slot.state == FINISHED)
            slot.state = FREE;
    }
}

int32_t CValueAnimator::CountBusy() const
{
    return int32_t(std::count_if(std::begin(m_Slots), std::end(m_Slots),
                                 [](const Slot& slot) { return slot.state != FREE; }));
}
