#include "game/TimedCallbackIds.h"

#include "game/RegionParticles.h"
#include "game/RingScriptEvents.h"
#include "game/TimedEventShots.h"
#include "movie/CameraManager.h"

#include <cstdint>
#include <iterator>

namespace
{
// A code is a callback's index here: new callbacks go at the end so that
// older saved games keep their meaning.
const TimedCallback KNOWN_CALLBACKS[] = {
    ActivateCameraCallback, ForwardRingEventToScript, EmptyRingCallback,
    TimedEventShotCallback, RegionParticleCallback,
};
constexpr int32_t NO_ID = INT32_MIN;
} // namespace

int32_t TimedCallbackIdOf(TimedCallback callback)
{
    for (size_t i = 0; callback && i < std::size(KNOWN_CALLBACKS); ++i)
        if (KNOWN_CALLBACKS[i] == callback)
            return int32_t(i);
    return NO_ID;
}

TimedCallback TimedCallbackOfId(int32_t id)
{
    return id >= 0 && size_t(id) < std::size(KNOWN_CALLBACKS) ? KNOWN_CALLBACKS[id] : nullptr;
}

void SetTimedCallbackIds(CTimedCallbackRing* ring)
{
    if (ring)
        ring->SetCallbackConversions(TimedCallbackIdOf, TimedCallbackOfId);
}
