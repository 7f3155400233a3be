/*
 * Spaces out effects over the game clock and spawns dust swirl particles, skipping the swirl when
 * there is no particle system or it yields no particle.
 */
#include "dynamics/DustEffects.h"

#include "Tessaro3/Base/Random.h"
#include "world/effects/ParticleSystem.h"

int32_t EffectCountdown::RunOut(float now, float lowest, float highest)
{
    if (time < 0.0f || now < time)
        time = now;
    // With 0.5 s remaining, last seen at 10.0 and now at 10.6, this leaves -0.1 and the call
    // returns 1; exactly 0 still returns 0.
    remaining -= now - time;
    time = now;
    if (remaining >= 0.0f)
        return 0;
    remaining = RandomFloatRange(lowest, highest);
    return 1;
}

void EffectCountdown::Reset(float seconds, float now)
{
    remaining = seconds;
    time = now;
}

void EffectCountdown::Restart(float seconds)
{
    remaining = seconds;
    // The negative time makes the next RunOut count from its own now, so the gap before it costs
    // nothing.
    time = -1.0f;
}

void SpawnDustSwirl(const FVEC3& point, float speed, float size, float targetSize, uint32_t lifetime,
                    uint32_t colour)
{
    if (!g_pParticleSystem)
        return;
    CParticle* dust = g_pParticleSystem->Spawn(point, PT_DUST_SWIRL, nullptr);
    if (!dust)
        return;
    dust->m_Direction = FVEC3(0.0f, 1.0f, 0.0f);
    dust->m_Speed = speed;
    dust->SetSize(size);
    dust->SetTargetSize(targetSize);
    dust->SetLifetime(lifetime);
    dust->StartGrowth();
    dust->m_Flags |= PF_MOVING;
    dust->SetColour(colour);
}
