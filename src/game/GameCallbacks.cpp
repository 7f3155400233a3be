/*
 * Keeps a table of callbacks addressed by number, searchable in both directions, and supplies some
 * of the functions stored in it, such as the debris and projectile hits. InstallGameCallbacks
 * fills codes 100 to 112 and sets the g_ImpactLinks hooks, through which impact code reaches the
 * cameras, mission, difficulty and screen effects. LoadImpactBanks loads the two sound banks; the
 * sound functions test at each use that their bank is still loaded. The managers are found through
 * global pointers when a function runs, so the hooks can be installed before those managers exist.
 */
#include "game/GameCallbacks.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/DifficultySettings.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"
#include "render/screen/ScreenEffects.h"
#include "render/textures/SurfaceManager.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOTarget.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/WorldGlobals.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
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
// A drifting flare's lens flare is drawn at this size.
constexpr float FLARE_SCALE = 0.6f;
} // namespace

// A code outside the table is ignored; a null callback empties its slot.
void SetGameCallback(int32_t code, void* callback)
{
    if (code >= GAME_CALLBACK_FIRST && code < GAME_CALLBACK_FIRST + GAME_CALLBACK_COUNT)
        ParticleCallbackTable[code - GAME_CALLBACK_FIRST] = callback;
}

// The first match wins, so a function stored under several codes is reported by its lowest:
// FollowAttachedCallback, stored at 107, 109 and 110, comes back as 107.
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
    // Only the low byte counts, read as signed: 356 (0x164) becomes 100, while 255 becomes -1.
    // Codes above 127 therefore turn negative.
    const int32_t c = int8_t(uint8_t(code));
    if (c < GAME_CALLBACK_FIRST || c >= GAME_CALLBACK_FIRST + GAME_CALLBACK_COUNT)
        return nullptr;
    return ParticleCallbackTable[c - GAME_CALLBACK_FIRST];
}

void LoadImpactBanks()
{
    // Without a sound manager the bank pointers and the explosion hooks stay as they were.
    if (!g_pSoundManager)
        return;
    g_pExplosionBank = g_pSoundManager->LoadSoundBank("Explosion.sbk", 1);
    // The hooks go to the explosion manager that exists now, so it has to be created before this
    // call; one made later has none until this runs again.
    if (g_pExplosionManager)
    {
        g_pExplosionManager->SetSoundHook(playExplosionSound);
        g_pExplosionManager->SetLoopingSoundHook(
            [](const FVEC3& position) { return static_cast<void*>(createEmitterSound(position)); });
    }
    g_pImpactBank = g_pSoundManager->LoadSoundBank("Impact.sbk", 1);
}

CSoundBank* LoadedImpactBank()
{
    // The pointer can outlast the bank it names, so callers get null instead of a stale bank.
    return g_pSoundManager && g_pSoundManager->IsBankLoaded(g_pImpactBank) ? g_pImpactBank : nullptr;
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

// Throws up one short-lived puff of dust at the point of impact; nothing happens when the particle
// system is absent or has no particle to give.
void spawnImpactParticle(const FVEC3& position, uint32_t surface)
{
    if (!g_pParticleSystem)
        return;
    CParticle* p = g_pParticleSystem->Spawn(position, PT_LANDING_DUST, nullptr);
    if (!p)
        return;
    // The upward part is at most 0.1 against up to 1 sideways, so most puffs spread nearly level.
    FVEC3 direction(RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(0.0f, 0.1f),
                    RandomFloatRange(-1.0f, 1.0f));
    // A zero vector has no direction to normalise, so it is left as it is.
    if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
        direction = Normalised(direction);
    p->m_Direction = direction;
    // Gives a speed from 100 to 200; the lifetime below comes to 300 to 500 milliseconds.
    p->m_Speed = RandomFloatRange(1.0f, 2.0f) * 100.0f;
    p->SetTargetSize(RandomFloatRange(100.0f, 300.0f));
    p->StartGrowth();
    p->m_Deceleration = 100.0f;
    p->m_Flags |= PF_DECELERATING | PF_GROWING;
    p->SetLifetime(uint32_t(RandomFloatRange(0.3f, 0.5f) * 1000.0f));
    p->m_Flags |= PF_MOVING;
    // Both bits are required; with only one, or with no surface record, the particle keeps the
    // colour it was spawned with.
    if (g_pSurfaceManager)
        if (const _SURFACEPROP* record = g_pSurfaceManager->Find(surface))
            if ((record->m_Flags & DUST_COLOUR_FLAGS) == DUST_COLOUR_FLAGS)
                p->SetColour(record->m_Colours[0]);
}

// Either bounces the debris or lets it come to rest. A call without a hit object goes straight to
// rest.
void DebrisCollisionCallback(CParticleGroup* group, CollisionResult* hit)
{
    if (!group)
        return;
    if (hit && hit->object)
    {
        hit->GetWorldPoint();
        const bool soldier = hit->owner && hit->owner->type == HLOTYPE_GRUNT;
        // At a speed of 0.5 or less the debris stops bouncing, except off a soldier, where it is
        // restarted at any speed. Without the bounce flag it settles at the first hit.
        if ((group->m_Flags & PGFLAG_BOUNCES) && (group->m_Speed > 0.5f || soldier))
        {
            float yaw = 0.0f, pitch = 0.0f;
            HitNormalToAngles(*hit, group->m_PrevPosition, &yaw, &pitch);
            group->Restart(hit->GetWorldPoint(), 0.8f, yaw, pitch);
            return;
        }
    }
    // At rest the piece stops turning and gets a fresh lifetime of 5000 to 8000 milliseconds. This
    // is done before the group is given a null particle below.
    if (CParticle* piece = group->m_pParticle)
    {
        piece->m_Flags &= ~PF_ROTATING;
        piece->SetLifetime(uint32_t(RandomFloatRange(5.0f, 8.0f) * 1000.0f));
        piece->m_Flags |= 0x8800;
    }
    if (g_pParticleGroupManager)
        g_pParticleGroupManager->AttachParticle(group, nullptr);
}

void ProjectileHitCallback(CParticleGroup* group, CollisionResult* hit)
{
    if (!group || !hit)
        return;
    constexpr float HIT = 5.0f;
    // Read before the damage and impact calls, so the noise event at the end uses the point as it
    // was on entry.
    const FVEC3 point = hit->GetWorldPoint();
    CHLO* object = hit->owner;
    // A hit without an owning object can still be on a world instance, which then takes the damage
    // itself.
    if (!object)
    {
        if (hit->instance)
            hit->instance->Damage(HIT, 0);
    }
    else if (object->type == HLOTYPE_GRUNT)
    {
        auto* soldier = static_cast<CHLOGrunt*>(object);
        // The soldier is told which joint lies nearest the point, so the reaction depends on where
        // the projectile struck.
        soldier->ReactToIncomingFire(0.0f, soldier->NearestJointToPoint(point, 0), int32_t(HIT), 4,
                                     group->m_pOwner, nullptr);
    }
    else if (object->type == HLOTYPE_VEHICLE)
        static_cast<CHLOVehicle*>(object)->ProjectileHit(uint16_t(HIT), nullptr, 0);
    else if (object->type == HLOTYPE_DESTRUCTIBLE)
        static_cast<CHLODestructible*>(object)->TakeDamageAmount(int16_t(HIT), nullptr);
    else if (object->type == HLOTYPE_TARGET)
        static_cast<CHLOTarget*>(object)->NotifyHit(HIT, nullptr);
    // Runs whatever was hit: an object of a type not listed above takes no damage here but still
    // gets the impact and the noise.
    BulletImpactCallback(group, hit);
    if (!g_pWorldEventRing)
        return;
    WorldEventRequest noise{};
    noise.position = point;
    noise.kind = 0;
    noise.duration = 2000;
    noise.radius = 1000.0f;
    const CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    // The noise is credited to the unit player 0 controls, not to the group's owner; it is null
    // when there is no such player.
    noise.owner = player ? player->m_pControlledUnit : nullptr;
    g_pWorldEventRing->Add(noise);
}

// With no environment each entry is set to null, so no pointer from an earlier world is left
// behind.
void loadGibletModels()
{
    for (int32_t i = 0; i < GIBLET_MODEL_COUNT; i++)
        g_GibletModels[i] = g_pEnvironment
                                ? g_pEnvironment->FindOrLoadObject(-1, g_GibletModelNames[i], 1, nullptr)
                                : nullptr;
}

// The table holds untyped pointers, so code that fetches one must cast it back to the exact
// signature stored here. Changing a function's parameters or its number means changing its users
// as well.
void InstallGameCallbacks()
{
    SetGameCallback(100, reinterpret_cast<void*>(DebrisCollisionCallback));
    SetGameCallback(101, reinterpret_cast<void*>(ProjectileHitCallback));
    SetGameCallback(102, reinterpret_cast<void*>(DroppedItemHitCallback));
    SetGameCallback(103, reinterpret_cast<void*>(ProjectileImpactCallback));
    SetGameCallback(104, reinterpret_cast<void*>(ShellBounceCallback));
    SetGameCallback(105, reinterpret_cast<void*>(ReleaseAttachedCallback));
    SetGameCallback(106, reinterpret_cast<void*>(CAttachedEmitters::DebrisHitCallback));
    for (int32_t code : {107, 109, 110})
        SetGameCallback(code, reinterpret_cast<void*>(FollowAttachedCallback));
    SetGameCallback(108, reinterpret_cast<void*>(DroppedItemLandCallback));
    SetGameCallback(111, reinterpret_cast<void*>(CAttachedEmitters::DebrisUpdateCallback));
    SetGameCallback(112, reinterpret_cast<void*>(FlareCallback));

    // A player's camera is his own when he has one, else that of the viewport
    // he looks through; with no player in use, the first viewport's.
    g_ImpactLinks.playerCameras = [](FVEC3* out, int32_t max)
    {
        if (!g_pCameraManager || max <= 0)
            return 0;
        const int32_t players = g_pPlayerManager ? g_pPlayerManager->m_PlayerCount : 0;
        int32_t count = 0;
        // The loop runs at least once: with no players the count of 0 becomes 1, and a null player
        // selects viewport 0.
        for (int32_t i = 0; i < std::max(players, 1) && count < max; i++)
        {
            const CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(i) : nullptr;
            const int32_t camera = player && player->m_pCamera
                                       ? player->m_pCamera->m_CameraId
                                       : g_pCameraManager->GetViewportCamera(player ? player->m_Viewport : 0);
            // Players without a usable camera are skipped and the output stays packed: if only the
            // second of two has one, its position goes to out[0] and the answer is 1.
            if (const FVEC3* position = camera >= 0 ? g_pCameraManager->GetCamera(camera) : nullptr)
                out[count++] = *position;
        }
        return count;
    };
    g_ImpactLinks.impactBank = LoadedImpactBank;
    g_ImpactLinks.difficultyFactor = []
    {
        // Looked up at each call, so a change of level or scale takes effect at once.
        return g_pDifficultySettings ? g_pDifficultySettings->GetFactor(CDifficultySettings::CURRENT_LEVEL)
                                     : 1.0f;
    };
    g_ImpactLinks.checkObjectives = []
    {
        if (g_pMission)
            g_pMission->CheckObjectives();
    };
    g_ImpactLinks.movieEvent = BroadcastMovieEvent;
    // A drifting flare glows on the screen of every player in use.
    g_ImpactLinks.lensFlare = [](const FVEC3& point, uint32_t colour)
    {
        const float step = GameFrameDelta();
        // Without a player manager the count is 0, which keeps the loop from using the null
        // pointer.
        const int32_t players = g_pPlayerManager ? g_pPlayerManager->m_PlayerCount : 0;
        for (int32_t i = 0; i < players; i++)
        {
            const int32_t view = g_pPlayerManager->GetPlayer(i)->m_Viewport;
            if (view >= 0 && view < VIEWPORT_EFFECTS && g_pViewScreenEffects[view])
                g_pViewScreenEffects[view]->UpdateLensFlare(point, colour, FLARE_SCALE, 0, 1, 0, step);
        }
    };
    g_ImpactLinks.damageFlash = [](CLocalPlayer* player, int32_t durationMs, int32_t red)
    {
        // No player gives -1, which the range test below rejects.
        const int32_t view = player ? player->m_Viewport : -1;
        if (view >= 0 && view < VIEWPORT_EFFECTS && g_pViewScreenEffects[view])
            g_pViewScreenEffects[view]->Flash(durationMs, red, 0, 0);
    };
    g_ImpactLinks.hitDirection = [](CLocalPlayer* player, const FVEC3& attacker)
    {
        if (player)
            player->NoteIncomingFire(attacker);
    };
}
