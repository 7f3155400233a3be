// A soldier's body bursting into giblets: each piece is thrown from one of
// his joints as a bouncing particle group that carries the giblet's model,
// with a small puff of blood where it starts.

#include "Tessaro3/Base/Random.h"
#include "render/text/Locale.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"

const char* const g_GibletModelNames[GIBLET_MODEL_COUNT] = {
    "zeb_giblet_meat_01", "zeb_giblet_meat_02", "zeb_giblet_meat_03",
    "zeb_giblet_meat_04", "zeb_giblet_ribs_01", "zeb_giblet_hand_01",
    "zeb_giblet_limb_01", "zeb_giblet_foot_01", "zeb_giblet_foot_02"};
CEnvObject* g_GibletModels[GIBLET_MODEL_COUNT] = {};

namespace
{
// The joint each giblet flies from, in the order of the models: the meat
// from the head, the spine and the pelvis, the ribs from the upper spine,
// then the right hand, the left forearm and the two feet.
constexpr int32_t GIBLET_JOINTS[GIBLET_MODEL_COUNT] = {21, 18, 15, 16, 19, 6, 9, 3, 4};
// Where a piece starts when the joint cannot be placed.
constexpr float PIECE_RAISE = 50.0f;
// Bouncing, colliding, never hitting the body it came from.
constexpr uint32_t PIECE_GROUP_FLAGS = PGFLAG_SKIP_OWNER | PGFLAG_COLLIDES | PGFLAG_BOUNCES;
constexpr uint32_t PIECE_LIFETIME_MS = 2000;
constexpr int32_t DEBRIS_COLLISION_CALLBACK = 100;
constexpr int32_t FOLLOW_ATTACHED_CALLBACK = 107;
// Rotating, lit.
constexpr uint32_t PIECE_PARTICLE_FLAGS = PF_ROTATING | PF_LIT;

void ThrowPiece(CHLO& body, const FVEC3& at, CEnvObject* model)
{
    ParticleGroupRequest request;
    request.Clear();
    request.kind = PGKIND_LAUNCH;
    request.startInstance = body.zone;
    request.start = at;
    request.yaw = RandomFloatRange(0.0f, 360.0f);
    request.pitch = RandomFloatRange(0.0f, 45.0f);
    request.speed = RandomFloatRange(50.0f, 200.0f);
    request.flags = PIECE_GROUP_FLAGS;
    request.owner = &body;
    request.hitCallback = GameCallback<ParticleGroupHitCallback>(DEBRIS_COLLISION_CALLBACK);
    request.updateCallback = GameCallback<ParticleGroupUpdateCallback>(FOLLOW_ATTACHED_CALLBACK);
    CParticleGroup* group = g_pParticleGroupManager->StartGroup(request);
    if (!group)
        return;
    group->SetLifetime(PIECE_LIFETIME_MS);
    if (!g_pParticleSystem)
        return;
    if (CParticle* piece = g_pParticleSystem->Spawn(at, PT_GIB, model))
    {
        piece->m_AngularVelocity = FVEC3(RandomFloatRange(0.0f, 100.0f), RandomFloatRange(0.0f, 100.0f),
                                         RandomFloatRange(0.0f, 100.0f));
        piece->m_Flags |= PIECE_PARTICLE_FLAGS;
        g_pParticleGroupManager->AttachParticle(group, piece);
    }
    if (CParticle* puff = g_pParticleSystem->Spawn(at, PT_BLOOD_CLOUD, nullptr))
    {
        puff->m_Direction = FVEC3(0.0f, 1.0f, 0.0f);
        puff->m_Speed = RandomFloatRange(0.0f, 0.5f);
        puff->SetTargetSize(RandomFloatRange(20.0f, 50.0f));
        puff->SetLifetime(uint32_t(RandomFloatRange(300.0f, 500.0f)));
        puff->m_FadeFactor = RandomFloatRange(1.25f, 2.0f);
        puff->m_Flags |= PF_MOVING | PF_FADING;
    }
}
} // namespace

int32_t GoreIsShown()
{
    return !g_pLocale || g_pLocale->m_CurrentLanguage != LANGUAGE_WITHOUT_GORE ? 1 : 0;
}

void CHLOGrunt::BurstIntoGiblets(int32_t)
{
    if (!GoreIsShown() || !g_pParticleGroupManager)
        return;
    const FVEC3 raised = GetPosition() + FVEC3(0.0f, PIECE_RAISE, 0.0f);
    for (int32_t i = 0; i < GIBLET_MODEL_COUNT; i++)
    {
        FVEC3 at = raised;
        if (!GetBonePosition(GIBLET_JOINTS[i], &at))
            at = raised;
        ThrowPiece(*this, at, g_GibletModels[i]);
    }
}

void SpawnGiblets(CHLO* body)
{
    if (!body || !GoreIsShown() || !g_pParticleGroupManager)
        return;
    const FVEC3 raised = body->GetPosition() + FVEC3(0.0f, PIECE_RAISE, 0.0f);
    for (int32_t i = 0; i < GIBLET_MODEL_COUNT; i++)
        ThrowPiece(*body, raised, g_GibletModels[i]);
}
