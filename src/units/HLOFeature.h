#pragma once
// Features (scenery with health: furniture, walls, crates, trees...) and
// destructible structures: damaged by hits and explosions, they break and show
// their destroyed model.

#include "units/HLO.h"
#include "world/EnvInstance.h"

// What the damageable objects take from their stat record.
struct ObjectDamageStats
{
    float health;
    float armour;
    // The stat is of the object's own kind (FEATURE, BUILDING): armour counts.
    int32_t armourApplies;
    float blastRadius;
    float blastDamage;
    // "%s.pi2" of it is the destroyed model; empty for none.
    const char* destroyedModelName;
};

class CHLOFeature : public CHLO
{
public:
    CHLOFeature(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash,
                const ObjectDamageStats& damage);

    void SetActive(int32_t flag) override { SetActiveTellingAI(flag); }
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    void SecondaryUpdate() override;

    void TakeImpact(float amount, CHLO* attacker, const FVEC3& point);
    // A round pushes a feature that has a dynamic body away from the point.
    void PushFrom(float amount, CHLO* attacker, const FVEC3& point);
    void ApplyDamage(float amount, CHLO* attacker, int32_t effect);
    void ReduceHealth(float amount, CHLO* attacker, int32_t effect, int32_t quiet);

    float pendingImpact;
    CHLO* pendingImpactSource;
    float health;
    ObjectDamageStats damageStats;
    EnvObjectSwap destroyedSwap;
};

enum : uint32_t
{
    DESTRUCTIBLE_FUSE_BURNING = 0x400,
    DESTRUCTIBLE_PROTECTED = 0x8000,
};

class CHLODestructible : public CHLO
{
public:
    CHLODestructible(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash,
                     const ObjectDamageStats& damage);

    void SetActive(int32_t flag) override { SetActiveTellingAI(flag); }
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    void SecondaryUpdate() override;

    void TakeDamageAmount(int16_t amount, CHLO* attacker);
    void ApplyDamage(float amount, CHLO* attacker);
    void ReduceHealth(float amount, CHLO* attacker, int32_t finish);
    void Reset();

    float health;
    EnvObjectSwap destroyedSwap;
    float burnTimer;
    ObjectDamageStats damageStats;

private:
    // Asks the level script whether it takes over an explosion; 1 when it does.
    int32_t ScriptTakesExplosion();
    void Explode(uint32_t flags);
};
