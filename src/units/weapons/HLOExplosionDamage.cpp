// The blasts that reach a unit. The explosion manager lives with the world,
// below the units; the part of it that hurts units reads the unit's own
// fields and calls its damage operation, so it is built here, above both.

#include "units/objects/HLO.h"
#include "world/GeometricTests.h"
#include "world/effects/ExplosionManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t COVER_RAY_FLAGS = 0x500001e;
constexpr float COVERED_FACTOR = 0.2f;

int32_t Remembers(const CHLO& unit, uint32_t serial)
{
    const uint8_t low = uint8_t(serial);
    return std::find(std::begin(unit.explosionRing), std::end(unit.explosionRing), low) !=
           std::end(unit.explosionRing);
}
} // namespace

void CExplosionManager::ApplyToUnit(CHLO* unit, const FVEC3* eye)
{
    if (!unit || !m_pRecords)
        return;
    const FVEC3 p = unit->GetPosition();
    for (int32_t i = 0; i < m_Capacity; i++)
    {
        Explosion& e = m_pRecords[i];
        const uint32_t needed = EXPFLAG_LIVE | EXPFLAG_HARMFUL | EXPFLAG_HURTS_UNITS;
        if ((e.flags & needed) != needed || e.data == unit || Remembers(*unit, e.serial))
            continue;
        if (!(Length(p - e.centre) < e.radius))
            continue;
        if ((e.flags & EXPFLAG_DIRECTIONAL) && !IsInViewCone(e.centre, e.heading, p, e.coneAngle))
            continue;
        BSPHERE sphere;
        sphere.Set(p, 0.0f);
        if (unit->instance && unit->instance->m_pObject)
        {
            unit->instance->TransformPoint(unit->instance->m_pObject->m_SphereA.centre, sphere.centre);
            sphere.radius = unit->instance->m_pObject->m_SphereA.radius;
        }
        const float reach = sphere.radius + e.radius;
        const float distanceSquared = LengthSquared(sphere.centre - e.centre);
        if (reach * reach + 0.0001f < distanceSquared)
            continue;
        float cover = 1.0f;
        if (eye && g_pEnvironment &&
            !g_pEnvironment->RayCast(e.instance, e.centre, *eye, COVER_RAY_FLAGS, nullptr, nullptr, nullptr))
            cover = COVERED_FACTOR;
        const float falloff = (1.0f - std::sqrt(distanceSquared) / reach) * cover;
        FVEC3 direction = p - e.centre;
        if (LengthSquared(direction) > 0.0f)
            direction = Normalised(direction);
        unit->TakeDamage(&direction, falloff * e.damage, falloff, e.owner, int32_t(e.flags & EXPFLAG_BLAST));
        unit->explosionRing[unit->explosionRingCursor & 3] = uint8_t(e.serial);
        unit->explosionRingCursor = uint8_t((unit->explosionRingCursor + 1) & 3);
    }
}
