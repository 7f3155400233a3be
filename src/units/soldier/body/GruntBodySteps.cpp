// The soldier's body steps: the landing reaction, fire on his body, the
// visible breath of a cold night, his footsteps and footprints, the blood
// marks on his skin and the animation messages that drive them.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "render/RenderModes.h"
#include "render/textures/SurfaceManager.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOEvents.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/WorldGlobals.h"
#include "world/Sky.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <algorithm>

GruntBodyLinks g_GruntBodyLinks = {};

namespace
{
constexpr int32_t MESSAGE_FOOT_DOWN = 1;
constexpr int32_t MESSAGE_EXHALE_OFF = 2;
constexpr int32_t MESSAGE_EXHALE_ON = 3;

constexpr float LANDING_QUIET_STRENGTH = 100.0f;
constexpr int32_t LANDING_SOUND_ALIVE = 11;
constexpr int32_t LANDING_SOUND_DEAD = 760;
constexpr uint32_t BODY_SOUND_PRIORITY = 7;

constexpr int32_t ROLLING_ACTIONS[2] = {81, 82};
constexpr uint32_t SMOKE_COLOUR = 0x33191919u;

constexpr uint32_t REGION_INDOORS = 0x200;
constexpr int32_t JOINT_HEAD_INDEX = 21;
constexpr uint32_t BREATH_COLOUR = 0x197F7F7Fu;

constexpr int32_t JOINT_LEFT_TOE = 1;
constexpr int32_t JOINT_RIGHT_TOE = 2;
constexpr float FOOTSTEP_HEARING_RANGE = 1000.0f;
constexpr float FOOTSTEP_VIEWER_RANGE = 2000.0f;

constexpr uint32_t BLOOD_COLOUR = 0xFF800000u; // r 0.5, g 0, b 0, a 1.0
constexpr float BLOOD_RADIUS = 15.000001f;

// The surface id of the mover's last floor contact, 0 without one.
int32_t LastFloorSurfaceId(const CWorldMover& mover)
{
    return mover.m_FloorCount > 0 ? mover.m_FloorSurfaces[mover.m_FloorCount - 1] : 0;
}

// The surface record of the mover's last floor contact; null without one.
const _SURFACEPROP* LastFloorSurface(const CWorldMover& mover)
{
    if (mover.m_FloorCount <= 0 || !g_pSurfaceManager)
        return nullptr;
    return g_pSurfaceManager->Find(uint32_t(LastFloorSurfaceId(mover)));
}

void PlayBodySound(CSoundBank* bank, int32_t event, const FVEC3& at, float radius)
{
    if (g_pSoundManager && bank && event > 0)
        g_pSoundManager->PlayEvent(bank, SoundEventId(event & 0xFFFF), &at, radius, 0, BODY_SOUND_PRIORITY);
}

// A unit vector along the given row of the joint's world matrix.
FVEC3 MatrixAxis(const _MATRIX& m, int32_t row)
{
    return Normalised(FVEC3(m.m[row][0], m.m[row][1], m.m[row][2]));
}

// A model's flame and smoke rising from a point of the burning body.
void SpawnFlame(const FVEC3& at, float level)
{
    const float speed = RandomFloatRange(1.0f, 2.0f) * 100.0f;
    if (CParticle* flame = g_pParticleSystem->Spawn(at, PT_SCALEABLE_FLAME, nullptr))
    {
        flame->m_Direction = FVEC3(0.0f, 1.0f, 0.0f);
        flame->m_Speed = speed;
        flame->m_Flags |= PF_MOVING;
        flame->SetSize(RandomFloatRange(80.0f, 120.0f) * level);
        // A lifetime of 0 would keep the flame for good: a faint fire's
        // flames live at least a millisecond.
        flame->SetLifetime(
            uint32_t(std::max(RandomIntRange(int32_t(level * 100.0f), int32_t(level * 300.0f)), 1)));
    }
    if (CParticle* smoke = g_pParticleSystem->Spawn(at, PT_ALPHA_SMOKE, nullptr))
    {
        smoke->m_Direction = FVEC3(0.0f, 1.0f, 0.0f);
        smoke->m_Speed = speed;
        smoke->m_Flags |= PF_COLOURED | PF_MOVING;
        smoke->m_GrowthRate = 0.2f;
        smoke->SetColour(SMOKE_COLOUR);
        smoke->SetLifetime(uint32_t(RandomIntRange(1000, 1500)));
    }
}
} // namespace

FootstepSound ChooseFootstepSound(const _SURFACEPROP& surface, int32_t stance, float speed,
                                  float runThreshold, int32_t armed)
{
    constexpr float QUIET = 37.5f;
    constexpr float LOUD = 150.0f;
    constexpr float SILENT_RUN_SPEED = 130.0f;
    switch (stance)
    {
    case STANCE_CRAWL:
        return {surface.m_Values[_SURFACEPROP::VALUE_CRAWL_SOUND] & 0xFFFF, QUIET, 0};
    case STANCE_KNEEL:
    case STANCE_WALK:
        return {surface.m_Values[_SURFACEPROP::VALUE_WALK_SOUND] & 0xFFFF, QUIET, 0};
    case STANCE_RUN:
        if (speed <= SILENT_RUN_SPEED && runThreshold <= SILENT_RUN_SPEED)
            return {0, 0.0f, 0};
        return {surface.m_Values[_SURFACEPROP::VALUE_RUN_SOUND] & 0xFFFF, armed ? LOUD : QUIET, armed};
    default:
        return {0, 0.0f, 0};
    }
}

void CHLOGrunt::OnLanded(float strength)
{
    int32_t args[2] = {id, int32_t(strength)};
    g_pfnHLOLevelEvent(HLOEVENT_UNIT_LANDED, args);
    lastLandingStrength = strength;
    const float s = std::min(strength, 1000.0f);
    const float f = s * 0.001f;
    if (s > LANDING_QUIET_STRENGTH)
    {
        const FVEC3 at = GetPosition();
        if (IsOwnSide())
            MakeNoise(1000, 1000.0f);
        if (QueryState(1))
        {
            RumbleUnitPlayer(this, RUMBLE_LANDED, 1.0f);
            PlayBodySound(g_GruntBodyLinks.commonBank ? g_GruntBodyLinks.commonBank() : nullptr,
                          health > 0.0f ? LANDING_SOUND_ALIVE : LANDING_SOUND_DEAD, at, f * 500.0f);
        }
        if (g_GruntBodyLinks.landingDust)
            g_GruntBodyLinks.landingDust(at, LastFloorSurfaceId(mover), zone, uint32_t(f * 1000.0f));
    }
    if (g_GruntBodyLinks.coverLanding)
        g_GruntBodyLinks.coverLanding(this);
}

void CHLOGrunt::SetBurning(float level, float seconds)
{
    if (level != 0.0f)
        burnEndTime = HLOGameTime() + uint32_t(seconds * 1000.0f + level * 6000.0f);
    if (level == burnLevel || seconds == 0.0f)
    {
        burnLevel = level;
        burnRate = 0.0f;
        burnRampTime = 0.0f;
        return;
    }
    burnRampTime = seconds;
    burnRate = (level - burnLevel) / seconds;
}

void CHLOGrunt::BurnStep()
{
    const uint32_t now = HLOGameTime();
    const float dt = GameFrameDelta();
    const bool rolling = action == ROLLING_ACTIONS[0] || action == ROLLING_ACTIONS[1];
    if (IsOwnSide() && (int32_t(now - burnEndTime) > 0 || rolling))
    {
        burnLevel = 0.0f;
        burnParticleTimer = 0.1f;
        burnRate = burnRampTime = 0.0f;
        burnEndTime = 0;
    }
    if (burnRampTime > 0.0f)
    {
        const float used = std::min(dt, burnRampTime);
        burnRampTime -= dt;
        burnLevel += burnRate * used;
    }
    if (burnLevel > 0.0f && WasDrawnRecently() && g_pParticleSystem)
    {
        burnParticleTimer -= dt * burnLevel;
        if (burnParticleTimer <= 0.0f)
        {
            const float step = burnLevel * 0.02f;
            int32_t n = 0;
            while (burnParticleTimer <= 0.0f)
            {
                burnParticleTimer += step;
                ++n;
            }
            const FVEC3 wind = g_GruntBodyLinks.wind ? g_GruntBodyLinks.wind() : FVEC3(0.0f, 0.0f, 0.0f);
            for (int32_t i = 0; i <= n; ++i)
            {
                FVEC3 at;
                if (!GetBonePosition(RandomIntRange(5, 21), &at))
                    at = GetPosition();
                SpawnFlame(at - wind * 25.0f, burnLevel);
            }
        }
    }
    charLevel = uint8_t(std::min(float(charLevel), (1.0f - burnLevel * 0.75f) * 255.0f));
    if (instance && charLevel < 255)
    {
        instance->m_RenderEffect[0] = RENDERMODE_FACTOR_MODULATE;
        instance->m_RenderEffect[1] =
            int32_t(0xFF000000u | uint32_t(charLevel) << 16 | uint32_t(charLevel) << 8 | uint32_t(charLevel));
    }
    if (burnLevel > 0.0f && CanBeDamaged())
        ApplyHit(dt * burnLevel * 10.0f, nullptr);
}

void CHLOGrunt::SetLensFlare(float seconds)
{
    lensFlareTime = seconds;
    lensFlareLevel = 0.8f;
}

void CHLOGrunt::BreathStep()
{
    const HumanStats* human = GetHumanStats();
    if ((human && human->characterType == CHARACTER_EMIR) ||
        (regionLink && (regionLink->m_Flags & REGION_INDOORS)) || !(flags3 & GRUNT3_EXHALE))
        return;
    const float hour = g_pSky ? g_pSky->GetHour() : 12.0f;
    if (!(hour > 17.0f || (hour < 7.0f && health > 0.0f)))
        return;
    const uint32_t now = HLOGameTime();
    CAnimInstance* body = GetAnimInstance();
    if (!body || now - uint32_t(body->m_DrawTime) > 999 || now - ownSideStepTime < 201)
        return;
    ownSideStepTime = now;
    const _MATRIX* head = body->GetJointMatrix(JOINT_HEAD_INDEX, 1);
    if (!head || !g_pParticleSystem)
        return;
    const FVEC3 axis = MatrixAxis(*head, 2);
    CParticle* breath =
        g_pParticleSystem->Spawn(head->GetTranslation() + axis * 20.0f, PT_DUST_SWIRL, nullptr);
    if (!breath)
        return;
    breath->m_Direction = axis;
    breath->m_Speed = 50.0f;
    breath->SetSize(50.0f);
    breath->SetColour(BREATH_COLOUR);
    breath->SetTargetSize(RandomFloatRange(150.0f, 200.0f));
    breath->SetLifetime(2000);
    breath->m_Deceleration = 25.0f;
    breath->m_Flags = (breath->m_Flags & ~PF_LIT) | PF_DECELERATING | PF_MOVING;
}

void CHLOGrunt::HandleMessage(const int32_t* message)
{
    if (!message)
        return;
    switch (message[0])
    {
    case MESSAGE_FOOT_DOWN:
    {
        // The message is the animation event whose first word is its code.
        const AnimEvent* event = reinterpret_cast<const AnimEvent*>(message);
        LeaveFootprint(event);
        PlayFootstep(event);
        break;
    }
    case MESSAGE_EXHALE_OFF:
        flags3 &= ~GRUNT3_EXHALE;
        break;
    case MESSAGE_EXHALE_ON:
        flags3 |= GRUNT3_EXHALE;
        break;
    default:
        break;
    }
}

float CHLOGrunt::GetRunSpeedThreshold() const
{
    float threshold = stance == STANCE_KNEEL ? 100.0f : 130.0f;
    const float maximum = GetMaxHealth();
    if (maximum > 0.0f && health < 0.3f * maximum)
        threshold *= 0.7f;
    threshold *= speedFactor;
    if (side != LocalSide)
        threshold *= 1.25f + 1.25f * std::min(float(GetExpLevel()) / 9.0f, 1.0f);
    return threshold;
}

void CHLOGrunt::PlayFootstep(const AnimEvent*)
{
    const _SURFACEPROP* surface = LastFloorSurface(mover);
    if (!surface)
        return;
    if (IsOtherSide() && !player && nearestPlayerUnitDistance >= FOOTSTEP_HEARING_RANGE)
        return;
    const int32_t armed = heldItem && heldItem->IsWeapon() && heldItem->WeaponClass() != WEAPON_COMBAT_KNIFE;
    const FootstepSound sound =
        ChooseFootstepSound(*surface, stance, currentSpeed, GetRunSpeedThreshold(), armed);
    if (sound.noise)
        MakeNoise(750, 1000.0f);
    if (nearestViewerDistance < FOOTSTEP_VIEWER_RANGE)
        PlayBodySound(surface->m_pSoundBank, sound.event, GetPosition(), sound.radius);
}

void CHLOGrunt::LeaveFootprint(const AnimEvent* message)
{
    const _SURFACEPROP* surface = LastFloorSurface(mover);
    if (!surface || !message || !IsOwnSide() || !QueryState(1) ||
        !(surface->m_Flags & _SURFACEPROP::FLAG_FOOTPRINTS))
        return;
    CAnimInstance* body = GetAnimInstance();
    const bool left = message->vector.x < 0.0f;
    const _MATRIX* foot = body ? body->GetJointMatrix(left ? JOINT_LEFT_TOE : JOINT_RIGHT_TOE, 1) : nullptr;
    if (!foot)
        return;
    const FVEC3 point = foot->GetTranslation();
    if ((surface->m_Flags & _SURFACEPROP::FLAG_PUFFS) && g_pParticleSystem)
        for (int32_t k = RandomIntRange(2, 4); k >= 1; --k)
        {
            CParticle* puff =
                g_pParticleSystem->Spawn(point + FVEC3(10.0f, 10.0f, 10.0f), PT_SPLASH, nullptr);
            if (!puff)
                break;
            puff->SetColour(surface->m_Colours[0]);
            puff->SetLifetime(uint32_t(k) * 1000u);
            puff->StartGrowth();
            puff->SetLifetime(uint32_t(k) * 800u);
        }
    CEnvInstance* ground = mover.m_FloorCount > 0 ? mover.m_pFloorInstances[mover.m_FloorCount - 1] : nullptr;
    if (!ground)
        ground = zone;
    if (g_pEnvironment && g_pTextureManager && ground)
    {
        FVEC3 rotation;
        GetRotation(rotation);
        DecalRequest request{};
        request.texture =
            g_pTextureManager->FindById(HashStringNoCase(left ? "LeftPrintDecal" : "RightPrintDecal"));
        request.instance = ground;
        request.position = point + FVEC3(0.0f, 30.0f, 0.0f);
        request.turn = rotation.y;
        request.direction = FVEC3(0.0f, -1.0f, 0.0f);
        request.size = 10.0f;
        request.depth = 60.0f;
        request.timed = 1;
        request.delay = 8.0f;
        request.fadeDuration = 4.0f;
        request.colour = 0xFFFFFFFFu;
        g_pEnvironment->PlaceDecal(request);
    }
    if ((surface->m_Flags & _SURFACEPROP::FLAG_DUST) && g_pParticleSystem)
        for (int32_t i = RandomIntRange(1, 4); i > 0; --i)
        {
            CParticle* dust =
                g_pParticleSystem->Spawn(point - FVEC3(0.0f, 10.0f, 0.0f), PT_LANDING_DUST, nullptr);
            if (!dust)
                break;
            dust->m_Direction = Normalised(FVEC3(RandomFloatRange(-0.2f, 0.2f), RandomFloatRange(0.05f, 0.1f),
                                                 RandomFloatRange(-0.2f, 0.2f)));
        }
}

// The mark is recorded like a hit's, so that it outlasts the next skinning.
void CHLOGrunt::AddRandomBloodMark()
{
    CAnimInstance* body = GetAnimInstance();
    FVEC3 point;
    if (body && body->RandomSkinPoint(point))
        body->ColourizeAtPoint(point, BLOOD_COLOUR, BLOOD_RADIUS);
}

void CHLOGrunt::AddBloodMarkAt(const CollisionResult* hit)
{
    CAnimInstance* body = GetAnimInstance();
    if (!hit || !body || !CanBeDamaged())
        return;
    FVEC3 local;
    body->InverseTransformPoint(const_cast<CollisionResult*>(hit)->GetWorldPoint(), local);
    body->ColourizeAtPoint(local, BLOOD_COLOUR, BLOOD_RADIUS);
}

int32_t CHLOGrunt::WasDrawnRecently() const
{
    const int32_t views =
        g_GruntInteractionLinks.playerViewCount ? g_GruntInteractionLinks.playerViewCount() : 1;
    return instance && instance->GetFramesSinceDrawn() <= views ? 1 : 0;
}
