#pragma once
// Corpses: a pool of objects that take over dead soldiers' bodies, lie for a
// while, fade out and are put away.

#include "units/objects/HLO.h"

class CTexturePage;

constexpr int32_t CORPSE_POOL_SIZE = 16;
constexpr int32_t CORPSE_MODELS = 6;
constexpr uint32_t CORPSE_LIE_MS = 30000;
constexpr uint32_t CORPSE_FADE_MS = 5000;

class CHLOCorpse : public CHLO
{
public:
    CHLOCorpse(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash);

    void SetActive(int32_t flag) override;
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    void SecondaryUpdate() override;
    // The step corpses share with pop-up targets: the live blasts that reach
    // the object hurt it through its damage operation.
    static void TakeLiveBlasts(CHLO* object);

    float alpha;
    uint32_t fadeStart;
    uint32_t deathTime;
    uint32_t secondTimeStamp;
    uint32_t partCount;
    CHLO* killer;
    int32_t deathAction;
    CHLO* soldier;
    // Set by a hit: the corpse is drawn dark grey.
    int32_t darkened;
};

class CCorpseManager
{
public:
    CCorpseManager();
    ~CCorpseManager();
    CCorpseManager(const CCorpseManager&) = delete;
    CCorpseManager& operator=(const CCorpseManager&) = delete;

    // Loads the corpse models and makes the pool of that size.
    void LoadModels(uint32_t size);
    void CreateCorpseHLOs(uint32_t size);
    // Makes the pool again with the stored size (a level reloaded).
    void RecreateCorpses();
    // The fade of every active corpse; once per level frame.
    void Update();
    // A random active corpse of the zone (with onlyKilled, only those with a
    // killer); null when there is none.
    CHLOCorpse* RandomCorpseInZone(CEnvInstance* zone, int32_t onlyKilled);
    void DeactivateAll();
    // The pool entry the next corpse takes, and takes it.
    CHLOCorpse* TakeNext();
    // A dead soldier's body becomes the next corpse of the pool: it lies where
    // he fell, in the pose he fell in, with his killer recorded, until the
    // corpse fades out.
    CHLOCorpse* CorpseFromGrunt(CHLO* killer, CHLO* soldier, int32_t deathAction);
    static int32_t ChooseModel(int32_t deathAction);
    // A blood decal laid on what lies under the point, turned about the
    // vertical by the rotation's yaw; it fades after half a minute. Nothing
    // in the language that shows no gore.
    void BloodPool(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation);
    // The same, larger, for a body that burst into pieces.
    void GibBloodPool(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation);
    // Frees the pool array; the corpses themselves go with every other object.
    void Purge();

    uint32_t poolSize;
    uint32_t next;
    CEnvObject* models[CORPSE_MODELS];
    CHLOCorpse** pool;
    CTexturePage* bloodTexture;

private:
    void PlaceBlood(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation, float minSize,
                    float maxSize, float startSize);
};
