// The script functions that queue camera and script events on the timed
// callback ring, and the one that cancels such an event.

#include "game/RingScriptEvents.h"
#include "movie/CameraManager.h"
#include "movie/TimedCallbackRing.h"
#include "script/ScriptFunctionTable.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <cstdint>

namespace
{
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;

// The flag sets the slots queue with.
constexpr uint32_t CAMERA_EVENT_ONCE = TCB_PROTECTED | TCB_ONCE | TCB_CUT_SCENE;       // 14
constexpr uint32_t CAMERA_EVENT_LASTING = TCB_EXPIRES | TCB_PROTECTED | TCB_CUT_SCENE; // 11
constexpr uint32_t EVENT_ONCE = TCB_PROTECTED | TCB_ONCE;                              // 6
constexpr uint32_t EVENT_LASTING = TCB_EXPIRES | TCB_PROTECTED;                        // 3

// A script's delay in whole milliseconds, truncated; a negative or unreadable
// delay is no delay, and one beyond the clock's range waits as long as it can.
uint32_t DelayMs(double delay)
{
    if (!(delay > 0.0))
        return 0;
    return delay >= double(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(delay);
}

// The words a ring slot queues beside its callback, flags and delay.
struct EventWords
{
    intptr_t object = 0;
    intptr_t value = 0;
    intptr_t third = 0;
    int32_t interval = 0;
    int32_t duration = 0;
};

TimedCallbackRecord* Queue(ScriptRingCallback callback, uint32_t flags, uint32_t delay,
                           const EventWords& words)
{
    if (!g_pTimedCallbackRing)
        return nullptr;
    TimedCallbackRequest request{};
    request.callback = callback;
    request.flags = flags;
    request.delay = delay;
    request.interval = words.interval;
    request.duration = uint32_t(words.duration);
    request.userWords[TIMED_RECORD_OBJECT_WORD] = words.object;
    request.userWords[TIMED_RECORD_VALUE_WORD] = words.value;
    request.userWords[TIMED_RECORD_THIRD_WORD] = words.third;
    return g_pTimedCallbackRing->Add(request);
}
} // namespace

extern "C" TimedCallbackRecord* Script_QueueCameraEventObject(int32_t camera, float delay)
{
    return Queue(ActivateCameraCallback, CAMERA_EVENT_ONCE, DelayMs(delay), {.object = camera});
}

extern "C" TimedCallbackRecord* Script_QueueCameraEventCallback(ScriptRingCallback callback, float delay)
{
    return Queue(callback, CAMERA_EVENT_ONCE, DelayMs(delay), {});
}

// During a cut-scene the event belongs to it and runs on the real clock, so
// it comes while the game clock stands.
extern "C" TimedCallbackRecord* Script_QueueCameraEvent(ScriptRingCallback callback, intptr_t object,
                                                        intptr_t value, float delay)
{
    uint32_t flags = EVENT_ONCE;
    if (g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE))
        flags |= TCB_CUT_SCENE | TCB_REAL_CLOCK;
    return Queue(callback, flags, DelayMs(delay), {.object = object, .value = value});
}

extern "C" TimedCallbackRecord* Script_QueueCameraEventTimed(intptr_t object, float delay, int32_t interval,
                                                             int32_t duration)
{
    return Queue(ForwardRingEventToScript, duration != 0 ? CAMERA_EVENT_LASTING : CAMERA_EVENT_ONCE,
                 DelayMs(delay), {.object = object, .interval = interval, .duration = duration});
}

extern "C" void Script_CancelCameraEvent(intptr_t object)
{
    if (!g_pTimedCallbackRing)
        return;
    for (int32_t i = 0; i < g_pTimedCallbackRing->GetCapacity(); ++i)
    {
        TimedCallbackRecord* record = g_pTimedCallbackRing->GetRecord(i);
        if (record && record->kind == TIMED_CALLBACK_PENDING &&
            record->userWords[TIMED_RECORD_OBJECT_WORD] == object)
        {
            CTimedCallbackRing::FreeRecord(record);
            return;
        }
    }
}

extern "C" TimedCallbackRecord* Script_QueueCameraEventFull(intptr_t object, intptr_t value, intptr_t third,
                                                            int32_t delay, int32_t interval, int32_t duration)
{
    return Queue(
        EmptyRingCallback, duration != 0 ? EVENT_LASTING : EVENT_ONCE, DelayMs(delay),
        {.object = object, .value = value, .third = third, .interval = interval, .duration = duration});
}
