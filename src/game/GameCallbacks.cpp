#include "game/GameCallbacks.h"

#include "Tessaro3/Core/Random.h"
#include "render/textures/SurfaceManager.h"
#include "sound/SoundManager.h"
#include "world/EngineRoot.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleSystem.h"

#include <cmath>

void* ParticleCallbackTable[GAME_CALLBACK_COUNT] = {};
CSoundBank* g_pExplosionBank = nullptr;
CSoundBank* g_pImpactBank = nullptr;

namespace
{
constexpr uint32_t EXPLOSION_SOUND_EVENT = 2030;
constexpr uint32_t EMITTER_SOUND_EVENT = 3318;
constexpr float EXPLOSION_SOUND_RANGE = 3000.0f;
constexpr uint32_t EXPLOSION_SOUND_PRIORITY = 7;
// Surfaces whose colour the landing dust takes have both bits.
constexpr uint32_t DUST_COLOUR_FLAGS = 0x10 | 0x40;
} // namespace

void SetGameCallback(int32_t code, void* callback)
{
    if (code >= GAME_CALLBACK_FIRST && code < GAME_CALLBACK_FIRST + GAME_CALLBACK_COUNT)
        ParticleCallbackTable[code - GAME_CALLBACK_FIRST] = callback;
}

int32_t getGameCallbackCode(void* callback)
{
    if (!callback)
        return GAME_CALLBACK_NONE;
    for (int32_t i = 0; i < GAME_CALLBACK_COUNT; ++i)
        if (ParticleCallbackTable[i] == callback)
            return GAME_CALLBACK_FIRST + i;
    return GAME_CALLBACK_NONE;
}

void* getGameCallback(int32_t code)
{
    const int32_t c = int8_t(uint8_t(code));
    if (c < GAME_CALLBACK_FIRST || c >= GAME_CALLBACK_FIRST + GAME_CALLBACK_COUNT)
        return nullptr;
    return ParticleCallbackTable[c - GAME_CALLBACK_FIRST];
}

void LoadImpactBanks()
{
    if (!g_pSoundManager)
        return;
    g_pExplosionBank = g_pSoundManager->LoadSoundBank("Explosion.sbk", 1);
    if (g_pExplosionManager)
    {
        g_pExplosionManager->SetSoundHook(playExplosionSound);
        g_pExplosionManager->SetLoopingSoundHook(
            [](const FVEC3& position) { return static_cast<void*>(createEmitterSound(position)); });
    }
    g_pImpactBank = g_pSoundManager->LoadSoundBank("Impact.sbk", 1);
}

void playExplosionSound(const FVEC3& position)
{
    // The banks go with the sound cache they were loaded under.
    if (g_pSoundManager && g_pSoundManager->IsBankLoaded(g_pExplosionBank))
        g_pSoundManager->PlayEvent(g_pExplosionBank, EXPLOSION_SOUND_EVENT, &position, EXPLOSION_SOUND_RANGE,
                                   0, EXPLOSION_SOUND_PRIORITY);
}

SoundObject* createEmitterSound(const FVEC3& position)
{
    if (!g_pSoundManager || !g_pSoundManager->IsBankLoaded(g_pExplosionBank))
        return nullptr;
    return g_pSoundManager->CreateSoundObjectForEvent(g_pExplosionBank, EMITTER_SOUND_EVENT, &position);
}

void spawnImpactParticle(const FVEC3& position, uint32_t surface)
{
    if (!g_pParticleSystem)
        return;
    CParticle* p = g_pParticleSystem->Spawn(position, PT_LANDING_DUST, nullptr);
    if (!p)
        return;
    FVEC3 direction(RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(0.0f, 0.1f),
                    RandomFloatRange(-1.0f, 1.0f));
    if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
        direction = Normalised(direction);
    p->m_Direction = direction;
    p->m_Speed = RandomFloatRange(1.0f, 2.0f) * 100.0f;
    p->SetTargetSize(RandomFloatRange(100.0f, 300.0f));
    p->StartGrowth();
    p->m_Deceleration = 100.0f;
    p->m_Flags |= PF_DECELERATING | PF_GROWING;
    p->SetLifetime(uint32_t(RandomFloatRange(0.3f, 0.5f) * 1000.0f));
    p->m_Flags |= PF_MOVING;
    if (g_pSurfaceManager)
        if (const _SURFACEPROP* record = g_pSurfaceManager->Find(surface))
            if ((record->m_Flags & DUST_COLOUR_FLAGS) == DUST_COLOUR_FLAGS)
                p->SetColour(record->m_Colours[0]);
}
