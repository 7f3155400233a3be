/*
 * Connects the barrage list to the timed callback ring through two installed function pointers:
 * one turns a schedule into a ring request, the other fires a weapon at a point.
 */
#include "game/TimedEventShots.h"

#include "game/Game.h"
#include "movie/TimedCallbackRing.h"
#include "units/objects/TimedEventList.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"

void TimedEventShotCallback(TimedCallbackRecord* record)
{
    CTimedEventList* list = g_GameSaveCalls.timedEvents ? g_GameSaveCalls.timedEvents() : nullptr;
    // The record is freed when there is no list or when FireShot returns nonzero; on zero it stays
    // for the next interval.
    if (!list || list->FireShot(int32_t(record->userWords[0]), uint32_t(record->userWords[1])))
        CTimedCallbackRing::FreeRecord(record);
}

void InstallTimedEventShots()
{
    g_pfnScheduleTimedEvent = [](const TimedEventSchedule& schedule)
    {
        // Without a ring the schedule is dropped and no record is made.
        if (!g_pTimedCallbackRing)
            return;
        TimedCallbackRequest request{};
        request.callback = TimedEventShotCallback;
        request.position = schedule.point;
        request.delay = schedule.delayMs;
        request.interval = int32_t(schedule.intervalMs);
        request.userWords[0] = schedule.slot;
        request.userWords[1] = intptr_t(schedule.shots);
        g_pTimedCallbackRing->Add(request);
    };
    // A weapon object is its own shooter.
    g_pfnTimedEventFire = [](CHLO* weapon, const FVEC3& target)
    {
        // Tested before the static_cast, which checks nothing itself.
        if (weapon->type != HLOTYPE_WEAPON)
            return 0;
        return static_cast<CHLOWeapon*>(weapon)->FireAt(weapon, &target, 1, nullptr);
    };
}
