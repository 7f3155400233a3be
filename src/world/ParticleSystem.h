#pragma once
// The particle system over the game's particle type table.

#include <cstdint>

class CGameClock;

class CParticleSystem
{
public:
    CParticleSystem(const void* typeTable, int32_t particles, CGameClock* clock);
    virtual ~CParticleSystem();
};
