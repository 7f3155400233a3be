#pragma once
// Objects carried through the air by a particle group of the level's group
// manager (thrown, dropped or tossed items).

#include "units/objects/HLO.h"
#include "world/effects/ParticleGroupManager.h"

// The live particle group that carries the object, or none.
inline CParticleGroup* ParticleFlightOf(const CHLO* object)
{
    for (int32_t i = 0; i < g_pParticleGroupManager->GetCapacity(); i++)
    {
        CParticleGroup* g = g_pParticleGroupManager->GetGroup(i);
        if (g && g->m_State == PGSTATE_LIVE && g->m_pOwner == object)
            return g;
    }
    return nullptr;
}
