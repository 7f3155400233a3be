// The ten barrage slots and the shot step the timed callback ring calls.

#include "units/objects/TimedEventList.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Random.h"
#include "units/objects/HLO.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

namespace
{
// Runs up to ten barrages at once, each in a slot that holds the weapon, the next aim point and
// the shots counted so far. Add fills a free slot and leaves the timing to
// g_pfnScheduleTimedEvent; FireShot then takes that slot's index for one shot, fires through
// g_pfnTimedEventFire and frees the slot after the last. WriteSave and ReadSave use fixed 24-byte
// records, so a slot's place in the save is its index.
constexpr float WEAPON_SIDE_OFFSET = 100.0f;
constexpr float WEAPON_HEIGHT = 2000.0f;
} // namespace

// Both hooks start as stubs that do nothing, so they can be called without a null check.
TimedEventScheduler g_pfnScheduleTimedEvent = [](const TimedEventSchedule&) {};
TimedEventFire g_pfnTimedEventFire = [](CHLO*, const FVEC3&) { return 0; };

CTimedEventList::CTimedEventList(int32_t)
{
    Clear();
}

CTimedEventList::~CTimedEventList() = default;

void CTimedEventList::Clear()
{
    for (TimedEventSlot& slot : slots)
        slot = TimedEventSlot{0, nullptr, 0, FVEC3(0.0f, 0.0f, 0.0f), 0.0f};
}

uint8_t* CTimedEventList::WriteSave(uint8_t* cursor) const
{
    for (const TimedEventSlot& slot : slots)
    {
        StoreLE32(cursor + 8, slot.inUse ? 1u : 0u);
        if (slot.inUse)
        {
            StoreLE32(cursor, slot.shotsFired);
            StoreLE32(cursor + 4, uint32_t(slot.weapon ? int32_t(slot.weapon->id) : -1));
            StoreLEFloat(cursor + 12, slot.aimPoint.x);
            StoreLEFloat(cursor + 16, slot.aimPoint.y);
            StoreLEFloat(cursor + 20, slot.aimPoint.z);
        }
        cursor += 24;
    }
    return cursor;
}

const uint8_t* CTimedEventList::ReadSave(const uint8_t* cursor, CHLO* (*lookUp)(int32_t id))
{
    Clear();
    for (TimedEventSlot& slot : slots)
    {
        // The in-use word is tested first because WriteSave leaves a free slot's other fields
        // unwritten.
        if (LoadLE32(cursor + 8))
        {
            slot.inUse = 1;
            slot.shotsFired = LoadLE32(cursor);
            const int32_t id = LoadLES32(cursor + 4);
            slot.weapon = id != -1 && lookUp ? lookUp(id) : nullptr;
            slot.aimPoint =
                FVEC3(LoadLEFloat(cursor + 12), LoadLEFloat(cursor + 16), LoadLEFloat(cursor + 20));
        }
        cursor += 24;
    }
    return cursor;
}

void CTimedEventList::Add(const FVEC3& point, CHLO* weapon, CHLO*, uint32_t shots, uint32_t delayMs,
                          uint32_t intervalMs, float spacing)
{
    for (int32_t i = 0; i < TIMED_EVENT_SLOTS; ++i)
    {
        TimedEventSlot& slot = slots[i];
        if (slot.inUse)
            continue;
        slot = TimedEventSlot{0, weapon, 1, point, spacing};
        // Starts half the line's length before the point, less a random part: 4 shots spaced 10
        // apart begin 20 to 25 below its z.
        slot.aimPoint.z -= RandomFloatRange(0.0f, spacing / 2.0f) + float(shots) * spacing / 2.0f;
        g_pfnScheduleTimedEvent(TimedEventSchedule{point, delayMs, intervalMs, i, shots});
        return;
    }
}

int32_t CTimedEventList::FindActive(int32_t* slot) const
{
    for (int32_t i = 0; i < TIMED_EVENT_SLOTS; ++i)
        if (slots[i].inUse)
        {
            if (slot)
                *slot = i;
            return 1;
        }
    return 0;
}

int32_t CTimedEventList::FireShot(int32_t index, uint32_t shotCount)
{
    // A callback that comes after Clear is told the barrage has ended.
    if (index < 0 || index >= TIMED_EVENT_SLOTS || !slots[index].inUse)
        return 1;
    TimedEventSlot& slot = slots[index];
    // Copied before the step below, which already moves the slot on to the next shot.
    const FVEC3 aim = slot.aimPoint;
    slot.aimPoint.z += slot.spacing;
    if (CHLO* weapon = slot.weapon)
    {
        if (weapon->instance)
            weapon->instance->SetPosition(FVEC3(aim.x + WEAPON_SIDE_OFFSET, aim.y + WEAPON_HEIGHT, aim.z), 0);
        if (g_pEnvironment)
            weapon->SetZone(g_pEnvironment->FindGround(slot.aimPoint, nullptr));
        // Shots alternate sides in x: at spacing 10 the first goes 5 to 10 lower, the second 5 to
        // 10 higher.
        const float shift = RandomFloatRange(slot.spacing / 2.0f, slot.spacing);
        const FVEC3 target(aim.x + ((slot.shotsFired & 1) ? shift : -shift), aim.y, aim.z);
        weapon->PlaceAt(target);
        if (weapon->zone)
            g_pfnTimedEventFire(weapon, target);
    }
    // Counted even when no weapon fired, so the barrage still ends: with shotCount 3 the third
    // call frees the slot.
    if (++slot.shotsFired != shotCount)
        return 0;
    slot.inUse = 0;
    return 1;
}
