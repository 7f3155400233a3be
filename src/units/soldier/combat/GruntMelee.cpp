// The soldier's blow with a knife or his fist: in the strike state the blade
// finds the first enemy soldier within reach in front of him and in sight. A
// man struck from behind, where he cannot see the striker, is grabbed and
// killed at once without a sound; any other takes the blow once the strike
// animation reaches its hitting frame. With no soldier in reach, an animal
// in front of him takes it.

#include "units/soldier/HLOGrunt.h"

#include "Tessaro3/Base/Random.h"
#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <cmath>

namespace
{
// The blow's damage types as hits count them: a blade and a fist.
constexpr int32_t DAMAGE_BLADE = 10;
constexpr int32_t DAMAGE_FIST = 16;
// The strike reaches this far ahead of his head, and a victim's joint must
// lie this near the point it reaches.
constexpr float STRIKE_AHEAD = 80.0f;
constexpr float STRIKE_DROP = 20.0f;
constexpr float STRIKE_RADIUS = 100.0f;
// An animal's body stands this high above its position.
constexpr float ANIMAL_BODY_RAISE = 50.0f;
constexpr int32_t JOINT_CHEST = 17;
constexpr int32_t JOINT_NECK = 20;
constexpr int32_t JOINT_HEAD = 21;
// The upper-body layer and the frame of the strike animation that hits.
constexpr int32_t UPPER_BODY_LAYER = 1;
constexpr float STRIKE_FRAME = 3.5f;
constexpr int32_t SOUND_STRIKE = 8;
constexpr float STRIKE_SOUND_RANGE = 1000.0f;
constexpr uint32_t STRIKE_SOUND_PRIORITY = 7;
// The movement rules of the silent kill: the striker's and his victim's.
constexpr int32_t RULE_KNIFE_KILL_ATTACKER = 54;
constexpr int32_t RULE_KNIFE_KILL_VICTIM = 55;
// The victim turns to face the way the striker faces, less this much.
constexpr float GRAB_TURN_OFFSET = -75.0f;
constexpr int32_t GRAB_SPRAYS = 10;
constexpr int32_t GRAB_SPRAY_SIZE = 1;
// The actions of a fight hand to hand: the strike and the death it deals.
constexpr int32_t ACTION_KNIFE_ATTACK = 48;
constexpr int32_t ACTION_KNIFE_KILL = 49;

float HorizontalYawRadians(float yaw)
{
    return yaw * 3.14159265f / 180.0f;
}

// Scenery between the striker's head and the victim's joint; neither man's
// own body counts.
int32_t StrikeLineBlocked(CHLOGrunt* striker, CHLOGrunt* victim, const FVEC3& from, const FVEC3& to)
{
    if (!g_pEnvironment)
        return 0;
    CEnvInstance* victimBody = victim->instance;
    const int32_t collidable = victimBody ? victimBody->SetCollidable(0, 1) : 0;
    const int32_t blocked = g_pfnGruntBodyLineBlocked(striker, from, to);
    if (victimBody)
        victimBody->SetCollidable(collidable, 1);
    return blocked;
}

int32_t InMelee(const CHLOGrunt& soldier)
{
    return soldier.action == ACTION_KNIFE_ATTACK || soldier.action == ACTION_KNIFE_KILL;
}
} // namespace

FVEC3 CHLOGrunt::GetStrikePoint()
{
    FVEC3 rotation;
    GetRotation(rotation);
    const float yaw = HorizontalYawRadians(rotation.y + aim.y);
    FVEC3 head = GetPosition() + FVEC3(0.0f, 150.0f, 0.0f);
    GetBonePosition(JOINT_HEAD, &head);
    return FVEC3(head.x + std::sin(yaw) * STRIKE_AHEAD, head.y - STRIKE_DROP,
                 head.z + std::cos(yaw) * STRIKE_AHEAD);
}

int32_t CHLOGrunt::StrikeAnimationHits()
{
    const CAnimInstance* body = GetAnimInstance();
    // A strike with no animation, or one that ends short of the frame, hits
    // as it ends.
    return !body || IsLayerFinished(UPPER_BODY_LAYER) || body->GetLayerFrame(UPPER_BODY_LAYER) > STRIKE_FRAME;
}

CHLOGrunt* CHLOGrunt::FindStrikeVictim(const FVEC3& strikePoint)
{
    if (!g_pHLOManager)
        return nullptr;
    FVEC3 eye = GetPosition() + FVEC3(0.0f, 150.0f, 0.0f);
    GetBonePosition(JOINT_HEAD, &eye);
    float yaw, cone;
    GetViewCone(&yaw, &cone);
    for (int32_t other = 0; other < SIDE_COUNT; ++other)
    {
        if (!IsSideHostile(side, other))
            continue;
        for (CHLO* object = g_pHLOManager->GetFirstActive(other, HLOTYPE_GRUNT); object;
             object = object->next)
        {
            auto* victim = static_cast<CHLOGrunt*>(object);
            if (victim == this || victim->health <= 0.0f || victim->zone != zone || InMelee(*victim))
                continue;
            FVEC3 joint = victim->GetPosition();
            if (!victim->GetBonePosition(victim->stance == STANCE_CRAWL ? JOINT_CHEST : JOINT_NECK, &joint))
                continue;
            if (!IsWithinRange(joint, strikePoint, STRIKE_RADIUS) || !IsInViewCone(eye, yaw, joint, cone) ||
                StrikeLineBlocked(this, victim, eye, joint))
                continue;
            return victim;
        }
    }
    return nullptr;
}

int32_t CHLOGrunt::MeleeStrike()
{
    CHLOWeapon* weapon = GetHeldWeapon();
    const int32_t c = weapon ? weapon->WeaponClass() : -1;
    if ((c != WEAPON_COMBAT_KNIFE && c != WEAPON_FIST) || !weapon->IsReady(this))
        return 0;
    const int32_t damageType = c == WEAPON_FIST ? DAMAGE_FIST : DAMAGE_BLADE;
    const float damage = float(weapon->GetWeaponStats()->damage);
    const FVEC3 strikePoint = GetStrikePoint();
    FVEC3 rotation;
    GetRotation(rotation);

    if (CHLOGrunt* victim = FindStrikeVictim(strikePoint))
    {
        float victimYaw, victimCone;
        victim->GetViewCone(&victimYaw, &victimCone);
        const int32_t fromBehind = !IsInViewCone(victim->GetPosition(), victimYaw, GetPosition(), victimCone);
        if (fromBehind && IsRuleAllowed(RULE_KNIFE_KILL_ATTACKER) &&
            victim->IsRuleAllowed(RULE_KNIFE_KILL_VICTIM))
        {
            GrabVictim(victim);
            weapon->lastUseTime = HLOGameTime();
            return 1;
        }
        if (!StrikeAnimationHits())
            return 0;
        weapon->PlayBankEvent(SOUND_STRIKE, &strikePoint, STRIKE_SOUND_RANGE, STRIKE_SOUND_PRIORITY);
        victim->ReactToIncomingFire(rotation.y, JOINT_CHEST, int32_t(damage), damageType, this, nullptr);
        weapon->lastUseTime = HLOGameTime();
        return 1;
    }

    if (!g_pHLOManager || !StrikeAnimationHits())
        return 0;
    float yaw, cone;
    GetViewCone(&yaw, &cone);
    for (int32_t other = 0; other < SIDE_COUNT; ++other)
        for (CHLO* object = g_pHLOManager->GetFirstActive(other, HLOTYPE_VEHICLE); object;
             object = object->next)
        {
            auto* animal = static_cast<CHLOVehicle*>(object);
            if (animal->health <= 0.0f || animal->zone != zone || animal->GetPropulsion() != PROPULSION_GOAT)
                continue;
            const FVEC3 body = animal->GetPosition() + FVEC3(0.0f, ANIMAL_BODY_RAISE, 0.0f);
            if (!IsWithinRange(body, strikePoint, STRIKE_RADIUS) ||
                !IsInViewCone(GetPosition(), yaw, body, cone))
                continue;
            animal->TakeBlow(damage, this);
            weapon->lastUseTime = HLOGameTime();
            return 1;
        }
    return 0;
}

void CHLOGrunt::GrabVictim(CHLOGrunt* victim)
{
    if (!victim || !IsRuleAllowed(RULE_KNIFE_KILL_ATTACKER))
        return;
    ApplyStateRule(RULE_KNIFE_KILL_ATTACKER);
    const int32_t cutScene = g_GruntRuleLinks.cutSceneRunning ? g_GruntRuleLinks.cutSceneRunning() : 0;
    if (!cutScene && victim->RidesFixedMount())
        g_GruntVehicleLinks.leaveVehicle(victim);
    FVEC3 rotation, victimRotation;
    GetRotation(rotation);
    victim->GetRotation(victimRotation);
    victimRotation.y = rotation.y + GRAB_TURN_OFFSET;
    victim->SetRotation(victimRotation);
    if (!victim->CanBeDamaged())
        return;
    victim->ApplyStateRule(RULE_KNIFE_KILL_VICTIM);
    for (int32_t i = 0; i < GRAB_SPRAYS; ++i)
        victim->SprayBlood(JOINT_NECK, rotation.y, GRAB_SPRAY_SIZE);
    victim->ApplyHit(2.0f * victim->health, this);
}

void CHLOGrunt::KnifeStep()
{
    MeleeStrike();
}

void CHLOGrunt::SprayBlood(int32_t joint, float direction, int32_t size)
{
    if (!GoreIsShown() || !g_pParticleSystem || size <= 0)
        return;
    FVEC3 at = GetPosition();
    if (!GetBonePosition(joint, &at))
        return;
    float yaw = direction + RandomFloatRange(-30.0f, 30.0f);
    yaw = std::fmod(yaw + 360.0f, 360.0f);
    const float pitch = RandomFloatRange(-0.1f, 0.0f);
    const float radians = HorizontalYawRadians(yaw);
    const FVEC3 heading = Normalised(FVEC3(std::sin(radians), pitch, std::cos(radians)));
    for (int32_t i = 0; i < 3 * size; ++i)
    {
        const FVEC3 from = at + FVEC3(RandomFloatRange(-10.0f, 10.0f), RandomFloatRange(-10.0f, 10.0f),
                                      RandomFloatRange(-10.0f, 10.0f));
        CParticle* drop = g_pParticleSystem->Spawn(from, PT_BLOOD_CLOUD, nullptr);
        if (!drop)
            return;
        drop->m_Direction = heading;
        drop->m_Speed = 25.0f;
        drop->SetTargetSize(RandomFloatRange(150.0f, 200.0f));
        drop->m_FadeFactor = RandomFloatRange(1.5f, 2.5f);
        drop->SetLifetime(uint32_t(RandomFloatRange(250.0f, 400.0f)));
        drop->m_Flags |= PF_MOVING | PF_FADING;
    }
}
