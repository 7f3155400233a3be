#include "game/RingScriptEvents.h"

#include "game/GameCalls.h"

namespace
{
constexpr int32_t EVENT_TIMED_CODE = 22;
} // namespace

void ForwardRingEventToScript(TimedCallbackRecord* record)
{
    if (!record || !g_GameCalls.levelScriptBound())
        return;
    // The event block of the level-script interface: object, value and the
    // third word, each pointer-sized.
    intptr_t block[3] = {record->userWords[TIMED_RECORD_OBJECT_WORD],
                         record->userWords[TIMED_RECORD_VALUE_WORD],
                         record->userWords[TIMED_RECORD_THIRD_WORD]};
    g_GameCalls.levelEvent(EVENT_TIMED_CODE, reinterpret_cast<int32_t*>(block));
}

void EmptyRingCallback(TimedCallbackRecord*) {}
