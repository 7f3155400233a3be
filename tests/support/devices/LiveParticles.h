#pragma once
// How many particles of a type are live in a particle system (the game's
// unless another is named), anywhere or within a radius of a point.

#include "Tessaro3/Core/geometry/Maths.h"
#include "world/effects/ParticleSystem.h"

#include <limits>

inline int32_t LiveParticlesNear(int32_t type, const FVEC3& point, float radius,
                                 const CParticleSystem& system = *g_pParticleSystem)
{
    int32_t n = 0;
    for (uint32_t i = 0; i < system.GetCapacity(); i++)
    {
        const CParticle* p = system.GetParticle(int32_t(i));
        n += p && p->GetState() == PF_STATE_LIVE && p->m_Type == type &&
                     LengthSquared(p->m_Position - point) <= radius * radius
                 ? 1
                 : 0;
    }
    return n;
}

inline int32_t LiveParticles(int32_t type, const CParticleSystem& system = *g_pParticleSystem)
{
    return LiveParticlesNear(type, FVEC3(0.0f, 0.0f, 0.0f), std::numeric_limits<float>::max(), system);
}
