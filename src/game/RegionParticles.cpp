/*
 * Turns a request for particles over a time into one or more records on the timed callback ring.
 * The records carry only a region index and a particle type, and RegionParticleCallback looks the
 * region up afresh at each call, doing nothing if the region or the particle system is gone by
 * then.
 */
#include "game/RegionParticles.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "movie/TimedCallbackRing.h"
#include "world/WorldGlobals.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/RegionManager.h"

namespace
{
// Faster than a particle a frame (at 30 frames a second), several records
// share the particles so that each frame throws more than one.
constexpr float FRAME_MS = 33.333332f;
// The records one request may take: the ring is shared with the cameras,
// the sky and the scripts' own events.
constexpr int32_t MOST_RECORDS = 30;
} // namespace

int32_t ScheduleRegionParticles(int32_t region, uint32_t duration, int32_t count, int32_t type,
                                int32_t repeat, uint32_t startOffset)
{
    if (duration < REGION_PARTICLES_MIN_DURATION)
        return 0;
    // Rejecting zero here also keeps the division for the interval valid.
    if (count <= 0)
    {
        LogWarning("RegionParticles", "no particles asked for (count %d)", int(count));
        return 0;
    }
    if (!g_pRegionManager || !g_pRegionManager->GetRegion(region))
    {
        LogWarning("RegionParticles", "the level has no region %d", int(region));
        return 0;
    }
    if (!g_pTimedCallbackRing)
        return 0;
    const float interval = float(duration) / float(count);
    int32_t records = 1;
    // 100 particles in 1000 ms are 10 ms apart, which gives 3 records. 2000 in the same time are
    // 0.5 ms apart and would take 66, so the cap of 30 applies.
    if (interval < FRAME_MS)
        records = int32_t(FRAME_MS / interval);
    if (records > MOST_RECORDS)
    {
        LogWarning("RegionParticles", "%d particles in %u ms take %d records; %d are used", int(count),
                   unsigned(duration), int(records), int(MOST_RECORDS));
        records = MOST_RECORDS;
    }
    // Whole milliseconds, rounded down but at least 1, so the interval is never zero.
    const int32_t intervalMs = interval >= 1.0f ? int32_t(interval) : 1;
    TimedCallbackRequest request{};
    request.callback = RegionParticleCallback;
    request.interval = intervalMs;
    request.duration = duration;
    request.flags = repeat ? TCB_EXPIRES | TCB_PROTECTED : TCB_EXPIRES;
    request.userWords[TIMED_RECORD_OBJECT_WORD] = region;
    request.userWords[TIMED_RECORD_VALUE_WORD] = type;
    int32_t made = 0;
    for (int32_t i = 0; i < records; ++i)
    {
        // Several records start at random offsets below one interval so that they need not fire
        // together; a single record starts exactly at the offset.
        request.delay = records == 1 ? startOffset : startOffset + uint32_t(RandomIntBelow(intervalMs));
        // Records the ring does not accept are left out of the result, so it can be lower than the
        // number tried.
        made += g_pTimedCallbackRing->Add(request) != nullptr;
    }
    return made;
}

void RegionParticleCallback(TimedCallbackRecord* record)
{
    const _REGION* region =
        g_pRegionManager ? g_pRegionManager->GetRegion(int32_t(record->userWords[TIMED_RECORD_OBJECT_WORD]))
                         : nullptr;
    if (!region || !g_pParticleSystem)
        return;
    FVEC3 point;
    CRegionManager::RandomPointInRegion(region, point);
    g_pParticleSystem->Spawn(point, int32_t(record->userWords[TIMED_RECORD_VALUE_WORD]), nullptr);
}
