// The noises units make for the others to hear: into the world event ring,
// at most one a second per unit.

#include "units/soldier/HLOGrunt.h"
#include "world/effects/WorldEventRing.h"

namespace
{
constexpr uint32_t NOISE_QUIET_MS = 1000;
} // namespace

void CHLOUnit::BroadcastNoise(const WorldEventRequest& noise, int32_t unlimited)
{
    if (type == HLOTYPE_GRUNT && noise.radius < nearestPlayerUnitDistance)
        return;
    if (unitFlags & UNIT_SILENT)
        return;
    const uint32_t now = HLOGameTime();
    if (!unlimited && now - lastNoiseTime <= NOISE_QUIET_MS)
        return;
    if (g_pWorldEventRing)
        g_pWorldEventRing->Add(noise);
    lastNoiseTime = now;
}

void CHLOGrunt::MakeNoise(uint32_t ms, float radius)
{
    WorldEventRequest noise{};
    noise.position = GetPosition();
    noise.kind = 0;
    noise.duration = ms;
    noise.radius = radius;
    noise.owner = this;
    noise.priority = 0;
    BroadcastNoise(noise);
}
