#pragma once
// A particle pool of 250 on a clock the test drives (at 10 s, not moving),
// with the random and trigonometry tables the particles use set up; and its
// installation as the game's particles with a manager of particle groups.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"

struct ParticlePool
{
    explicit ParticlePool(uint32_t seed)
    {
        CoreInitRandomTables(seed);
        CoreInitTrigLookupTable(4096);
        clock.m_Time = 10000;
        clock.m_FrameDelta = 0.0f;
        clock.m_Running = 1;
        allocated = system.Allocate(&buffer);
        system.Clear();
    }

    CGameClock clock;
    CLinearBuffer buffer{1 << 20, "particle pool"};
    CParticleSystem system{nullptr, 250, &clock};
    int32_t allocated = 0;
};

// While it lives, the pool's particles, the groups (on the pool's clock, in
// its buffer) and the pool's clock are the game's; the ones before come back
// when it goes. Installed() is 0 when the pool or the groups found no memory.
class InstalledParticles
{
public:
    InstalledParticles(ParticlePool& pool, CParticleGroupManager& groups)
        : m_Clock(g_pGameClock), m_System(g_pParticleSystem), m_Groups(g_pParticleGroupManager)
    {
        groups.SetClock(&pool.clock);
        m_Installed = pool.allocated == 1 && groups.Allocate(&pool.buffer) == 1 ? 1 : 0;
        g_pGameClock = &pool.clock;
        g_pParticleSystem = &pool.system;
        g_pParticleGroupManager = &groups;
    }
    ~InstalledParticles()
    {
        g_pParticleGroupManager = m_Groups;
        g_pParticleSystem = m_System;
        g_pGameClock = m_Clock;
    }
    InstalledParticles(const InstalledParticles&) = delete;
    InstalledParticles& operator=(const InstalledParticles&) = delete;
    int32_t Installed() const { return m_Installed; }

private:
    CGameClock* m_Clock;
    CParticleSystem* m_System;
    CParticleGroupManager* m_Groups;
    int32_t m_Installed = 0;
};
