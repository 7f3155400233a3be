#pragma once
// The level's live explosions, looked up by where they burst.

#include "Tessaro3/Core/geometry/Maths.h"
#include "world/effects/ExplosionManager.h"

#include <cstdint>

// The first live explosion within the reach of the point, or none.
inline const Explosion* ExplosionNear(const FVEC3& point, float reach)
{
    for (int32_t i = 0; i < g_pExplosionManager->GetCapacity(); ++i)
    {
        const Explosion* e = g_pExplosionManager->GetExplosion(i);
        if (e && (e->flags & EXPFLAG_LIVE) && Length(e->centre - point) <= reach)
            return e;
    }
    return nullptr;
}
