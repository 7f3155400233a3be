// Features and destructible structures: damage, destruction and the fuse of a
// structure's two-stage destruction.

#include "units/HLOFeature.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Random.h"
#include "sound/SoundManager.h"
#include "units/HLOEvents.h"
#include "world/effects/ExplosionManager.h"

namespace
{
// Takes damage for two kinds of object and shows their destruction. Both take armour off a hit,
// subtract the rest from health and, once it runs out, swap in the destroyed model or put the
// object away. A feature goes at once, with an optional blast. A destructible goes in two stages:
// the first lights a fuse, and SecondaryUpdate sets off small explosions until the fuse runs out
// and calls ReduceHealth for the second. Health of exactly 0 marks an object that takes no more
// hits, and the level script hears of each destruction.
constexpr uint32_t FEATURE_EXPLOSION_FLAGS = 0x25B1A;
// Differs from the flags above in bit 0x2000. Explode compares with the flags above to know the
// final blast, so the two values must stay different.
constexpr uint32_t FIRST_EXPLOSION_FLAGS = 0x27B1A;
constexpr uint32_t SMALL_EXPLOSION_FLAGS = 0x42;
constexpr float FEATURE_EXPLOSION_RISE = 75.0f;

// Health loss shared by both kinds: subtracts and answers 1 when it ran out,
// then stops the object's sounds.
int32_t LoseHealth(CHLO& object, float& health, float amount)
{
    // Health that is already 0 still gives the answer 1, so callers must keep finished objects
    // away or they would be destroyed twice.
    if (health > 0.0f)
        health -= amount;
    if (health > 0.0f)
        return 0;
    // Set to exactly 0, since the callers compare with 0: health 30 less a hit of 45 becomes 0,
    // not -15.
    health = 0.0f;
    if (g_pSoundManager && object.soundKey)
        g_pSoundManager->StopKey(object.soundKey);
    return 1;
}

// Shows the destroyed model; an object with nothing to show is put away.
// Then every active object hears that the world changed.
void ShowDestroyed(CHLO& object, EnvObjectSwap& swap)
{
    // A swap with neither object nor texture means that there is no destroyed model, which
    // MakeSwap leaves for a null or empty name.
    if (object.instance && (swap.object || swap.texture))
        SwapEnvInstanceObject(object.instance, &swap);
    else
        object.SetActive(0);
    NotifyAllActiveHLOs();
}

float ArmouredAmount(const ObjectDamageStats& stats, float amount)
{
    if (!stats.armourApplies)
        return amount;
    // Armour is a flat deduction: with armour 12 a hit of 30 does 18 and a hit of 8 does 0, never
    // healing the object.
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
      health(damage.health), damageStats(damage), destroyedSwap(MakeSwap(damage))
{
}

void CHLOFeature::TakeDamage(const FVEC3*, float amount, float, CHLO* attacker, int32_t)
{
    ApplyDamage(amount, attacker, 1);
}

void CHLOFeature::TakeImpact(float amount, CHLO* attacker, const FVEC3&)
{
    ApplyDamage(amount, attacker, 0);
}

void CHLOFeature::SecondaryUpdate()
{
    if (pendingImpact != 0.0f)
    {
        // The waiting impact is cleared after use, so it counts once.
        ApplyDamage(pendingImpact, pendingImpactSource, 0);
        pendingImpact = 0.0f;
        pendingImpactSource = nullptr;
    }
    if (IsOutsideWorld())
        SetActive(0);
}

void CHLOFeature::ApplyDamage(float amount, CHLO* attacker, int32_t effect)
{
    // A destroyed feature stops here; otherwise its blast, model change and event would come again
    // with the next hit.
    if (health == 0.0f)
        return;
    ReduceHealth(ArmouredAmount(damageStats, amount), attacker, effect, 0);
}

void CHLOFeature::ReduceHealth(float amount, CHLO* attacker, int32_t effect, int32_t quiet)
{
    if (!LoseHealth(*this, health, amount))
        return;
    // Quiet leaves out the blast alone; the model change and the event still follow. Health is
    // already 0 here, so ApplyDamage turns away damage that the blast does to the feature itself.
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
    }
    (void)effect;
    ShowDestroyed(*this, destroyedSwap);
    // An id of -1 stands for no attacker.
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
    // Health is 0 from the moment the fuse is lit, so further hits can't shorten it.
    // SecondaryUpdate gets past this by calling ReduceHealth directly.
    if (health == 0.0f)
        return;
    ReduceHealth(ArmouredAmount(damageStats, amount), attacker, 0);
}

int32_t CHLODestructible::ScriptTakesExplosion()
{
    int32_t args[1] = {id};
    // Only the answer 1 holds the explosion back; without a level script the answer is 0 and the
    // structure explodes.
    return g_pfnHLOLevelEvent(HLOEVENT_QUERY_DESTRUCTION, args) == 1;
}

void CHLODestructible::Explode(uint32_t explosionFlags)
{
    if (!instance)
        return;
    // The blast takes its centre and radius from the bounds, so they are brought up to date first.
    instance->UpdateBounds();
    // The final blast tells nobody; the first and the small ones are heard.
    if (g_pExplosionManager)
        g_pExplosionManager->AddExplosion(instance->m_Sphere.centre, zone, instance->m_Sphere.radius, 0.0f,
                                          nullptr, explosionFlags != FEATURE_EXPLOSION_FLAGS ? 1 : 0,
                                          explosionFlags, this, 0.0f, 0.0f);
}

void CHLODestructible::ReduceHealth(float amount, CHLO* attacker, int32_t finish)
{
    const uint32_t now = HLOGameTime();
    const int32_t burning = (flags & DESTRUCTIBLE_FUSE_BURNING) != 0;
    // Unless told to finish, this refuses a fuse that has not run out, a structure already
    // destroyed (health 0 and no fuse) and a protected one.
    if (!finish &&
        ((burning && now < dueTime) || (!burning && health <= 0.0f) || (flags & DESTRUCTIBLE_PROTECTED)))
        return;
    // Finish does not destroy by itself: an amount that leaves health over just lowers it.
    if (health > 0.0f && !LoseHealth(*this, health, amount))
        return;
    health = 0.0f;
    if (!finish && !burning)
    {
        // The last word goes out as 1 and is read again after the event, so a script that changes
        // it stops the first explosion.
        int32_t args[3] = {id, attacker ? attacker->id : -1, 1};
        g_pfnHLOLevelEvent(HLOEVENT_OBJECT_DESTROYED, args);
        flags |= DESTRUCTIBLE_FUSE_BURNING;
        // The fuse lasts 600 to 1000: a draw of 0.75 at time 10000 makes it due at 10750.
        dueTime = now + uint32_t(RandomFloatRange(0.6f, 1.0f) * 1000.0f);
        if (args[2] == 1)
            Explode(FIRST_EXPLOSION_FLAGS);
        burnTimer = RandomFloatRange(0.1f, 0.3f);
        return;
    }
    flags &= ~DESTRUCTIBLE_FUSE_BURNING;
    // With finish set there is no final blast and the script is not asked; the destroyed state is
    // shown either way.
    if (!finish && !ScriptTakesExplosion())
        Explode(FEATURE_EXPLOSION_FLAGS);
    ShowDestroyed(*this, destroyedSwap);
}

void CHLODestructible::SecondaryUpdate()
{
    if (!(flags & DESTRUCTIBLE_FUSE_BURNING))
        return;
    if (HLOGameTime() > dueTime)
    {
        // Health is 0 and the due time has passed, so this call goes straight to the second stage.
        ReduceHealth(health, nullptr, 0);
        return;
    }
    burnTimer -= g_pGameClock ? g_pGameClock->GetFrameDelta() : 0.0f;
    if (burnTimer > 0.0f)
        return;
    if (!ScriptTakesExplosion())
        Explode(SMALL_EXPLOSION_FLAGS);
    // Drawn anew even when the script held the explosion back, so it is asked again after the next
    // interval.
    burnTimer = RandomFloatRange(0.1f, 0.3f);
}

void CHLODestructible::Reset()
{
    if (health <= 0.0f && instance && (destroyedSwap.object || destroyedSwap.texture))
        SwapEnvInstanceObject(instance, &destroyedSwap);
    // Without this bit SecondaryUpdate returns at once, so an old dueTime does no harm; the next
    // fuse writes a new one.
    flags &= ~DESTRUCTIBLE_FUSE_BURNING;
    burnTimer = 0.0f;
    health = damageStats.health;
}
