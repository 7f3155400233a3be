// Features and destructible structures: damage, destruction and the fuse of a
// structure's two-stage destruction.

#include "units/objects/HLOFeature.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "dynamics/DynamicData.h"
#include "dynamics/DynamicDataManager.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/SimpleDynObject.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOEvents.h"
#include "world/effects/ExplosionManager.h"
#include "world/env/Environment.h"

namespace
{
// Gives two kinds of level object health, armour and a destroyed state. Hits go through
// ApplyDamage, which takes off the armour, into ReduceHealth, which subtracts them and runs the
// destruction. A feature breaks at once and may own a physics body that hits push around. A
// structure first burns until dueTime, with small blasts from SecondaryUpdate, and then passes
// through ReduceHealth again for the final one. Both change their look through ShowDestroyed.
constexpr uint32_t FEATURE_EXPLOSION_FLAGS = 0x25B1A;
// Explode compares with FEATURE_EXPLOSION_FLAGS to tell the final blast from the earlier ones, so
// this value and the next must stay different from it.
constexpr uint32_t FIRST_EXPLOSION_FLAGS = 0x27B1A;
constexpr uint32_t SMALL_EXPLOSION_FLAGS = 0x42;
constexpr float FEATURE_EXPLOSION_RISE = 75.0f;
// The placement's instance flag that lets a feature's body move.
constexpr uint32_t FEATURE_DYNAMICS = 0x200000;

// Health loss shared by both kinds: subtracts and answers 1 when it ran out,
// then stops the object's sounds.
int32_t LoseHealth(CHLO& object, float& health, float amount)
{
    // At zero health the answer is 1 again, so callers must test health first if destruction is to
    // run once.
    if (health > 0.0f)
        health -= amount;
    if (health > 0.0f)
        return 0;
    health = 0.0f;
    if (g_pSoundManager && object.soundKey)
        g_pSoundManager->StopKey(object.soundKey);
    return 1;
}

// Shows the destroyed model; an object with nothing to show is put away.
// Then every active object hears that the world changed.
void ShowDestroyed(CHLO& object, EnvObjectSwap& swap)
{
    if (object.instance && (swap.object || swap.texture))
        SwapEnvInstanceObject(object.instance, &swap);
    else
        object.SetActive(0);
    NotifyAllActiveHLOs();
}

// The debris model of the object's destruction burst (resolved at level
// start), null for none.
CEnvObject* DebrisModel(const CHLO& object)
{
    const auto* head = static_cast<const StatHead*>(object.stat);
    if (head && head->statType == STAT_FEATURE)
        return static_cast<const FeatureStats*>(object.stat)->destructionEffect;
    if (head && head->statType == STAT_BUILDING)
        return static_cast<const StructureStats*>(object.stat)->destructionEffect;
    return nullptr;
}

// Armour is a flat deduction that stops at zero: with armour 10, a hit of 30 costs 20 health and a
// hit of 5 costs none.
float ArmouredAmount(const ObjectDamageStats& stats, float amount)
{
    if (!stats.armourApplies)
        return amount;
    amount -= stats.armour;
    return amount < 0.0f ? 0.0f : amount;
}

EnvObjectSwap MakeSwap(const ObjectDamageStats& stats)
{
    EnvObjectSwap swap{nullptr, nullptr, 0};
    if (stats.destroyedModelName && stats.destroyedModelName[0])
        InitEnvObjectSwap(&swap, stats.destroyedModelName, 0);
    return swap;
}
} // namespace

CHLOFeature::CHLOFeature(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash,
                         const ObjectDamageStats& damage)
    : CHLO(placement, statRecord, statNameHash), pendingImpact(0.0f), pendingImpactSource(nullptr),
      health(damage.health), bodyMade(0), body(nullptr), damageStats(damage), destroyedSwap(MakeSwap(damage))
{
    InitDynamics();
    // A feature without a body that hangs under a parent moves with it.
    if (!body && instance && instance->m_pParent)
    {
        CEnvInstance* parent = instance->m_pParent;
        instance->Detach();
        instance->m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
        parent->AttachChild(instance);
    }
}

// The feature owns its body even after breaking, since ReduceHealth only disables and unregisters
// it. The manager must let go of it before the memory is freed.
CHLOFeature::~CHLOFeature()
{
    if (body && g_pDynamicsManager)
        g_pDynamicsManager->RemoveObject(body);
    TrackedDelete("CHLOFeature::~CHLOFeature", body);
}

int32_t CHLOFeature::InitDynamics()
{
    const auto* head = static_cast<const StatHead*>(stat);
    if (!instance || !head || head->statType != STAT_FEATURE || !g_pDynamicsManager)
        return 0;
    const SimpleDynData* record =
        g_pDynamicDataManager ? g_pDynamicDataManager->GetSimpleData(head->ModelName) : nullptr;
    if (!record || !(instance->m_Flags & FEATURE_DYNAMICS))
    {
        LogInfo("CHLOFeature::InitDynamics", "%s for feature \"%s\"",
                record ? "Dynamics disabled" : "No DynData", instance->GetName());
        return 0;
    }
    FVEC3 rotation;
    GetRotation(rotation);
    TrackedPtr<CSimpleDynObject> made =
        TrackedNew<CSimpleDynObject>("CHLOFeature::InitDynamics", MEMCAT_DEFAULT);
    if (!made || !made->Init(GetPosition(), rotation, instance, record))
        return 0;
    if (!g_pDynamicsManager->AddObject(made.get()))
        return 0;
    // Handed over only after Init and AddObject succeeded; a null body means a feature without
    // physics to the other methods.
    body = made.release();
    bodyMade = 1;
    return 1;
}

void CHLOFeature::SetActive(int32_t flag)
{
    if (IsActive() == (flag ? 1 : 0))
        return;
    SetActiveTellingAI(flag);
    if (!body)
        return;
    const int32_t enabled = (body->m_Flags & DYNFLAG_ENABLED) != 0;
    if (flag && !enabled)
        body->SetEnabled(1);
    else if (!flag && enabled)
        body->SetEnabled(0);
}

// Reached through NotifyAllActiveHLOs after a destruction. Enabling the body again lets one at
// rest react when its support is gone.
void CHLOFeature::OnWorldChanged()
{
    if (body && (body->m_Flags & DYNFLAG_ENABLED) && body->GetBody())
        MdtBodyEnable(body->GetBody());
}

void CHLOFeature::ApplyForce(const FVEC3& force, float magnitude)
{
    if (body)
        body->ApplyForce(force, magnitude, nullptr);
}

void CHLOFeature::TakeDamage(const FVEC3* direction, float amount, float, CHLO* attacker, int32_t)
{
    // Pushed before the damage, because a fatal hit disables the body. A hit of 30 pushes with 10.
    if (body && direction)
        ApplyForce(*direction, amount * (1.0f / 3.0f));
    ApplyDamage(amount, attacker, 1);
}

void CHLOFeature::TakeImpact(float amount, CHLO* attacker, const FVEC3& point)
{
    if (body)
    {
        FVEC3 away = GetPosition() - point;
        const float length = Length(away);
        away = length > 0.0f ? away * (1.0f / length) : FVEC3(0.0f, 0.0f, 0.0f);
        ApplyForce(away, amount * 0.1f);
    }
    ApplyDamage(amount, attacker, 0);
}

void CHLOFeature::SecondaryUpdate()
{
    if (pendingImpact != 0.0f)
    {
        ApplyDamage(pendingImpact, pendingImpactSource, 0);
        pendingImpact = 0.0f;
        pendingImpactSource = nullptr;
    }
    if (IsOutsideWorld())
        SetActive(0);
}

void CHLOFeature::ApplyDamage(float amount, CHLO* attacker, int32_t effect)
{
    // LoseHealth clamps to exactly 0, so equality catches a destroyed feature. Without this, each
    // further hit would repeat the blast, the model swap and the script event.
    if (health == 0.0f)
        return;
    ReduceHealth(ArmouredAmount(damageStats, amount), attacker, effect, 0);
}

// Until the health runs out only the health changes. quiet drops the blast and the debris, but the
// model swap and the script event still happen.
void CHLOFeature::ReduceHealth(float amount, CHLO* attacker, int32_t effect, int32_t quiet)
{
    if (!LoseHealth(*this, health, amount))
        return;
    if (body && (body->m_Flags & DYNFLAG_ENABLED))
    {
        body->SetEnabled(0);
        if (g_pDynamicsManager)
            g_pDynamicsManager->RemoveObject(body);
    }
    // health is already 0 here, so the feature's own blast coming back through ApplyDamage is
    // ignored. A blastRadius of 500 gives a flame ring of 200.
    if (!quiet && damageStats.blastRadius >= 0.0f && damageStats.blastDamage > 0.0f)
    {
        const FVEC3 position = GetPosition();
        if (g_pExplosionManager)
        {
            g_pExplosionManager->SpawnFlameRing(position, 0.4f * damageStats.blastRadius, 0.5f);
            g_pExplosionManager->AddExplosion(position + FVEC3(0.0f, FEATURE_EXPLOSION_RISE, 0.0f), zone,
                                              damageStats.blastRadius, damageStats.blastDamage, nullptr, 0,
                                              FEATURE_EXPLOSION_FLAGS, this, 0.0f, 0.0f);
        }
        effect = 1;
    }
    if (!quiet)
        StartEmitter(DebrisModel(*this), 6, effect, 1.0f, 0);
    ShowDestroyed(*this, destroyedSwap);
    int32_t args[2] = {id, attacker ? attacker->id : -1};
    g_pfnHLOLevelEvent(HLOEVENT_FEATURE_DESTROYED, args);
}

CHLODestructible::CHLODestructible(const HLOPlacement& placement, const void* statRecord,
                                   uint32_t statNameHash, const ObjectDamageStats& damage)
    : CHLO(placement, statRecord, statNameHash), health(damage.health), destroyedSwap(MakeSwap(damage)),
      burnTimer(0.0f), damageStats(damage)
{
    flags |= HLOFLAG_WIDE_EFFECT_MASK;
    if (instance)
        instance->m_Flags2 |= 0x1;
}

void CHLODestructible::TakeDamage(const FVEC3*, float amount, float, CHLO* attacker, int32_t)
{
    ApplyDamage(amount, attacker);
}

void CHLODestructible::TakeDamageAmount(int16_t amount, CHLO* attacker)
{
    ApplyDamage(float(amount), attacker);
}

void CHLODestructible::ApplyDamage(float amount, CHLO* attacker)
{
    // The first stage leaves health at 0, so hits on a burning structure are dropped and do not
    // shorten the fuse.
    if (health == 0.0f)
        return;
    ReduceHealth(ArmouredAmount(damageStats, amount), attacker, 0);
}

int32_t CHLODestructible::ScriptTakesExplosion()
{
    int32_t args[1] = {id};
    // Only an answer of exactly 1 holds the explosion back.
    return g_pfnHLOLevelEvent(HLOEVENT_QUERY_DESTRUCTION, args) == 1;
}

void CHLODestructible::Explode(uint32_t explosionFlags)
{
    if (!instance)
        return;
    instance->UpdateBounds();
    // The final blast tells nobody; the first and the small ones are heard.
    if (g_pExplosionManager)
        g_pExplosionManager->AddExplosion(instance->m_Sphere.centre, zone, instance->m_Sphere.radius, 0.0f,
                                          nullptr, explosionFlags != FEATURE_EXPLOSION_FLAGS ? 1 : 0,
                                          explosionFlags, this, 0.0f, 0.0f);
}

// Runs both stages. The call that uses up the health lights the fuse and returns; a call once
// dueTime is reached finds health at 0, skips the subtraction and finishes the destruction. finish
// ignores the fuse and DESTRUCTIBLE_PROTECTED and goes to the destroyed model without blasts or
// script events, but still needs an amount that uses up the remaining health.
void CHLODestructible::ReduceHealth(float amount, CHLO* attacker, int32_t finish)
{
    const uint32_t now = HLOGameTime();
    const int32_t burning = (flags & DESTRUCTIBLE_FUSE_BURNING) != 0;
    if (!finish &&
        ((burning && now < dueTime) || (!burning && health <= 0.0f) || (flags & DESTRUCTIBLE_PROTECTED)))
        return;
    if (health > 0.0f && !LoseHealth(*this, health, amount))
        return;
    health = 0.0f;
    if (!finish && !burning)
    {
        // The third word is read back after the call: a script that changes it from 1 suppresses
        // the first explosion, but the fuse still burns.
        int32_t args[3] = {id, attacker ? attacker->id : -1, 1};
        g_pfnHLOLevelEvent(HLOEVENT_OBJECT_DESTROYED, args);
        flags |= DESTRUCTIBLE_FUSE_BURNING;
        // A draw of 0.8 at time 5000 makes the second stage due at 5800.
        dueTime = now + uint32_t(RandomFloatRange(0.6f, 1.0f) * 1000.0f);
        if (args[2] == 1)
            Explode(FIRST_EXPLOSION_FLAGS);
        burnTimer = RandomFloatRange(0.1f, 0.3f);
        return;
    }
    flags &= ~DESTRUCTIBLE_FUSE_BURNING;
    if (!finish && !ScriptTakesExplosion())
    {
        Explode(FEATURE_EXPLOSION_FLAGS);
        StartEmitter(DebrisModel(*this), 8, 1, 1.0f, 0);
    }
    ShowDestroyed(*this, destroyedSwap);
}

void CHLODestructible::Update()
{
    if (instance && (instance->m_State & EISTATE_ANIMATED) && g_AnimatedInstanceCalls.updateAnimation)
        g_AnimatedInstanceCalls.updateAnimation(instance);
}

void CHLODestructible::SecondaryUpdate()
{
    if (!(flags & DESTRUCTIBLE_FUSE_BURNING))
        return;
    // ReduceHealth turns a burning structure away before dueTime, so it is called only once that
    // has passed. health is 0 by then, as the first stage left it.
    if (HLOGameTime() > dueTime)
    {
        ReduceHealth(health, nullptr, 0);
        return;
    }
    burnTimer -= GameFrameDelta();
    if (burnTimer > 0.0f)
        return;
    if (!ScriptTakesExplosion())
        Explode(SMALL_EXPLOSION_FLAGS);
    // Drawn anew even when the script took the blast over, so it is asked again at the next gap.
    burnTimer = RandomFloatRange(0.1f, 0.3f);
}

void CHLODestructible::Reset()
{
    if (health <= 0.0f && instance && (destroyedSwap.object || destroyedSwap.texture))
        SwapEnvInstanceObject(instance, &destroyedSwap);
    // Without this a fuse still burning would go on to destroy the reset structure.
    flags &= ~DESTRUCTIBLE_FUSE_BURNING;
    burnTimer = 0.0f;
    health = damageStats.health;
}
