#pragma once
// Features (scenery with health: furniture, walls, crates, trees...) and
// destructible structures: damaged by hits and explosions, they break and show
// their destroyed model.

#include "units/objects/HLO.h"
#include "world/env/EnvInstance.h"

class CSimpleDynObject;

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
    ~CHLOFeature() override;

    void SetActive(int32_t flag) override;
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    void SecondaryUpdate() override;
    void OnWorldChanged() override;

    // The physics body from the simple-body record of the stat's model name,
    // for an instance placed with dynamics (0x200000); 1 when made.
    int32_t InitDynamics();
    void TakeImpact(float amount, CHLO* attacker, const FVEC3& point);
    // Pushes the body along the force by the magnitude; nothing without one.
    void ApplyForce(const FVEC3& force, float magnitude);
    void ApplyDamage(float amount, CHLO* attacker, int32_t effect);
    void ReduceHealth(float amount, CHLO* attacker, int32_t effect, int32_t quiet);

    float pendingImpact;
    CHLO* pendingImpactSource;
    float health;
    int32_t bodyMade;
    CSimpleDynObject* body;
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
    // An animated model (a radar's turning dish) is stepped each frame.
    void Update() override;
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
