#pragma once
// Particles spread over a region for a time: the timed callback ring calls
// back at the interval that spreads the particles over the time, and each
// call throws one particle of the kind at a random point of the region.

#include "movie/TimedCallbackRecord.h"

#include <cstdint>

// Below this a request of region particles does nothing (ms).
constexpr uint32_t REGION_PARTICLES_MIN_DURATION = 200;

// Schedules count particles of the type over the duration (ms) in the
// region, the first after the start offset (ms); repeat keeps the records
// to the end of the duration (otherwise they go after it). The number of
// records made: 0 for a short duration, no particles or a region the level
// lacks.
int32_t ScheduleRegionParticles(int32_t region, uint32_t duration, int32_t count, int32_t type,
                                int32_t repeat, uint32_t startOffset);
// The ring's callback: the record's `object` word is the region's index,
// its `value` word the particle type.
void RegionParticleCallback(TimedCallbackRecord* record);
