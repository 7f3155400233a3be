#pragma once
// One record of the timed callback ring, as the ring keeps it and as every
// callback receives it: the game's own callbacks and a level script's alike.
// Level-script libraries see it through the level-script interface header, so
// it holds only plain C types.
//
// The user words are pointer-sized: a script may queue a pointer in them and
// read it back in its callback. A saved game keeps each of them as a 32-bit
// word (see CTimedCallbackRing::WriteSave), which is all that the game's own
// saved callbacks put there.

#include <cstdint>

extern "C"
{
    struct ScriptInstance; // an environment instance, opaque to scripts
    struct TimedCallbackRecord;
    typedef void (*ScriptRingCallback)(TimedCallbackRecord* record);

    struct TimedCallbackRecord
    {
        int32_t kind; // 99 pending, 100 free
        uint32_t flags;
        uint32_t startTime;  // ms on the record's clock
        int32_t interval;    // ms
        int32_t lastRunTime; // ms
        uint32_t duration;   // ms
        uint32_t key;
        float position[3];
        intptr_t userWords[7]; // the fifth is `object`, the sixth `value`
        ScriptRingCallback callback;
        ScriptInstance* extra; // an environment instance or none
    };

    // The user words named by their callers.
    enum : int32_t
    {
        TIMED_RECORD_OBJECT_WORD = 4,
        TIMED_RECORD_VALUE_WORD = 5,
        TIMED_RECORD_THIRD_WORD = 6,
    };
}
