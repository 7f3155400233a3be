#pragma once
// What the bodies share of their contact effects: a countdown, one for each
// kind of body, that lets an effect start only now and then, falling with the
// game clock; and the dust swirl a body raises from a dusty surface.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

struct EffectCountdown
{
    float remaining;
    // The game-clock time it last fell at; below 0 before its first use.
    float time;

    // Falls to now (a clock that started again gives no negative time); 1
    // when it ran out, and it then starts again at a random time from lowest
    // to highest seconds.
    int32_t RunOut(float now, float lowest, float highest);
    // Starts again at the seconds given, from now.
    void Reset(float seconds, float now);
    // Starts again at the seconds given, falling from its next use, as
    // before its first.
    void Restart(float seconds);
};

// One rising dust swirl at the point (world units): up at the speed, growing
// from the size to the target size over its lifetime (ms), moving, in the
// colour.
void SpawnDustSwirl(const FVEC3& point, float speed, float size, float targetSize, uint32_t lifetime,
                    uint32_t colour);
