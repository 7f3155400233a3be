#pragma once
// Scripted barrages: a weapon object fires a number of shots at points stepped
// along a line through an aim point, from high above. Ten slots; the timing of
// the shots is the timed callback ring's, which calls back for every shot.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHLO;

constexpr int32_t TIMED_EVENT_SLOTS = 10;

struct TimedEventSlot
{
    uint32_t shotsFired;
    CHLO* weapon;
    int32_t inUse;
    FVEC3 aimPoint;
    float spacing;
};

// What the list asks of the ring for one barrage: call back every interval
// after the delay, on the game clock, with the slot and the shot count.
struct TimedEventSchedule
{
    FVEC3 point;
    uint32_t delayMs;
    uint32_t intervalMs;
    int32_t slot;
    uint32_t shots;
};
using TimedEventScheduler = void (*)(const TimedEventSchedule& schedule);
extern TimedEventScheduler g_pfnScheduleTimedEvent;
// A weapon fires at a point (the weapon's own operation); 0 when it did not.
using TimedEventFire = int32_t (*)(CHLO* weapon, const FVEC3& target);
extern TimedEventFire g_pfnTimedEventFire;

class CTimedEventList
{
public:
    explicit CTimedEventList(int32_t slots);
    virtual ~CTimedEventList();
    // Forgets every pending event (a stage ends).
    virtual void Clear();
    // Starts a barrage in the first free slot; nothing when all are in use.
    void Add(const FVEC3& point, CHLO* weapon, CHLO* owner, uint32_t shots, uint32_t delayMs,
             uint32_t intervalMs, float spacing);
    // 1 with the first slot in use, else 0.
    int32_t FindActive(int32_t* slot) const;
    // One shot of a slot's barrage; the slot is freed after its last shot.
    // Answers 1 when the barrage has ended.
    int32_t FireShot(int32_t slot, uint32_t shotCount);

    // The saved game's record: 24 bytes a slot (its shot count, its weapon's
    // id, whether it is in use, its aim point); a free slot writes only its
    // in-use word. The cursor after it.
    static constexpr uint32_t SAVE_SIZE = TIMED_EVENT_SLOTS * 24;
    uint8_t* WriteSave(uint8_t* cursor) const;
    // Every slot is cleared, then each used one takes its count, its weapon
    // (looked up by id; none for -1 or an id not found) and its point.
    const uint8_t* ReadSave(const uint8_t* cursor, CHLO* (*lookUp)(int32_t id));

    TimedEventSlot slots[TIMED_EVENT_SLOTS];
};
