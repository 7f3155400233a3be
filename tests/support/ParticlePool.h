#pragma once
// A particle pool of 250 on a clock the test drives (at 10 s, not moving),
// with the random and trigonometry tables the particles use set up.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Random.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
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
