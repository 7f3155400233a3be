// A guard in the level's area bookkeeping: brought into play when a player
// enters his area, taken away (out of sight, or after a while) when the area
// is left.

#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

namespace
{
// How long a flagged soldier stays once he is out of sight or was flagged.
constexpr uint32_t REMOVAL_DELAY_MS = 6000;
} // namespace

void CHLOGrunt::Spawn()
{
    // A soldier already in play keeps where he is: the refresh guard is
    // spawned again every frame he is kept.
    if (!IsActive())
        ResetToStart();
    CancelRemoval();
}

void CHLOGrunt::MarkForRemoval()
{
    flags3 |= GRUNT3_REMOVAL | GRUNT3_REMOVAL_START;
    removalTime = HLOGameTime();
}

void CHLOGrunt::CancelRemoval()
{
    if (!IsActive())
        SetActive(1);
    flags3 = (flags3 & ~GRUNT3_REMOVAL) | GRUNT3_REMOVAL_START;
    SetCanAcquireTargets(1, 0);
}

void CHLOGrunt::RemovalStep()
{
    if (!(flags3 & GRUNT3_REMOVAL))
        return;
    if (flags3 & GRUNT3_REMOVAL_START)
    {
        SetCanAcquireTargets(0, 1);
        stimulus = nullptr;
        StopHunting();
        flags3 &= ~GRUNT3_REMOVAL_START;
    }
    const uint32_t now = HLOGameTime();
    const uint32_t drawn = instance ? uint32_t(instance->m_DrawTime) : 0u;
    if (now - drawn > REMOVAL_DELAY_MS || now - removalTime > REMOVAL_DELAY_MS)
        SetActive(0);
}
