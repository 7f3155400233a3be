#pragma once
// How many particles of a type are live in a particle system (the game's
// unless another is named).

#include "world/effects/ParticleSystem.h"

inline int32_t LiveParticles(int32_t type, const CParticleSystem& system = *g_pParticleSystem)
{
    int32_t n = 0;
    for (uint32_t i = 0; i < system.GetCapacity(); i++)
    {
        const CParticle* p = system.GetParticle(int32_t(i));
        n += p && p->GetState() == PF_STATE_LIVE && p->m_Type == type ? 1 : 0;
    }
    return n;
}
