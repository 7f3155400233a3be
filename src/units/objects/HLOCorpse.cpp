// The corpse pool: corpses handed out round-robin, their fade, and the
// searches and removals the scripts and soldiers ask for.

#include "units/objects/HLOCorpse.h"

#include "Tessaro3/Core/MemoryTracker.h"
#include "Tessaro3/Core/Random.h"
#include "render/textures/TextureManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/objects/HLOManager.h"
#include "world/EngineRoot.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/effects/ExplosionManager.h"

#include <cstdio>

namespace
{
constexpr const char* CORPSE_OBJECT_NAME = "CORPSEHOLDER";
constexpr float CORPSE_FADE_RATE = 0.0002f;
constexpr const char* BLOOD_TEXTURE_NAME = "BloodPool";
// The decal looks straight down from above the point.
constexpr float BLOOD_RAISE = 50.0f;
constexpr float BLOOD_DEPTH = 100.0f;
constexpr uint32_t BLOOD_COLOUR = 0xCC4C4C4C;
constexpr float BLOOD_GROWTH_RATE = 0.9f;
constexpr float BLOOD_FADE_DELAY = 30.0f;
constexpr float BLOOD_FADE_DURATION = 5.0f;

CTexturePage* AddBloodTexture()
{
    return g_pTextureManager ? g_pTextureManager->AddTexture(BLOOD_TEXTURE_NAME, 0) : nullptr;
}
} // namespace

CHLOCorpse::CHLOCorpse(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash)
    : CHLO(placement, statRecord, statNameHash), alpha(1.0f), fadeStart(0), deathTime(0), secondTimeStamp(0),
      partCount(0), killer(nullptr), deathAction(0), soldier(nullptr), darkened(0)
{
}

void CHLOCorpse::SetActive(int32_t flag)
{
    SetActiveTellingAI(flag);
    // The body of the soldier it came from goes with it.
    if (!flag && soldier && soldier->instance && !soldier->IsActive())
        soldier->instance->HideTree();
    if (!flag)
        soldier = nullptr;
}

void CHLOCorpse::TakeDamage(const FVEC3*, float, float, CHLO*, int32_t)
{
    darkened = 1;
}

void CHLOCorpse::SecondaryUpdate()
{
    TakeLiveBlasts(this);
}

void CHLOCorpse::TakeLiveBlasts(CHLO* object)
{
    if (g_pExplosionManager)
        g_pExplosionManager->ApplyToUnit(object, nullptr);
}

CCorpseManager::CCorpseManager()
    : poolSize(0), next(0), models{}, pool(nullptr), bloodTexture(AddBloodTexture())
{
}

CCorpseManager::~CCorpseManager()
{
    Purge();
}

void CCorpseManager::LoadModels(uint32_t size)
{
    for (CEnvObject*& model : models)
        model =
            g_pEnvironment ? g_pEnvironment->FindOrLoadObject(-1, CORPSE_OBJECT_NAME, 1, nullptr) : nullptr;
    poolSize = size;
    CreateCorpseHLOs(size);
    next = 0;
}

void CCorpseManager::RecreateCorpses()
{
    // The level's textures were made again with the level.
    bloodTexture = AddBloodTexture();
    CreateCorpseHLOs(poolSize);
    next = 0;
}

void CCorpseManager::CreateCorpseHLOs(uint32_t size)
{
    Purge();
    pool = TrackedNewArray<CHLOCorpse*>("CCorpseManager::CreateCorpseHLOs", MEMCAT_DEFAULT, size).release();
    if (!pool)
        return;
    for (uint32_t i = 0; i < size; ++i)
    {
        HLOPlacement placement{};
        placement.id = HLOID_UNASSIGNED;
        placement.objectType = HLOTYPE_CORPSE;
        if (models[0])
        {
            std::snprintf(placement.objectName, sizeof placement.objectName, "%s", CORPSE_OBJECT_NAME);
            placement.object = models[0];
        }
        CHLO* corpse = g_pHLOManager ? g_pHLOManager->CreateHLO(&placement) : nullptr;
        pool[i] = corpse && corpse->type == HLOTYPE_CORPSE ? static_cast<CHLOCorpse*>(corpse) : nullptr;
    }
}

CHLOCorpse* CCorpseManager::TakeNext()
{
    if (!pool || !poolSize)
        return nullptr;
    CHLOCorpse* corpse = pool[next];
    next = (next + 1) % poolSize;
    return corpse;
}

CHLOCorpse* CCorpseManager::CorpseFromGrunt(CHLO* killer, CHLO* soldier, int32_t deathAction)
{
    CHLOCorpse* corpse = soldier ? TakeNext() : nullptr;
    if (!corpse)
        return nullptr;
    corpse->SetActive(0);
    corpse->soldier = soldier;
    corpse->killer = killer;
    corpse->deathAction = deathAction;
    corpse->deathTime = HLOGameTime();
    corpse->secondTimeStamp = 0;
    corpse->fadeStart = 0;
    corpse->alpha = 1.0f;
    corpse->darkened = 0;
    if (corpse->instance && soldier->instance)
        corpse->instance->SetPosition(soldier->GetPosition(), 1);
    corpse->SetActive(1);
    return corpse;
}

int32_t CCorpseManager::ChooseModel(int32_t action)
{
    switch (action)
    {
    case 22:
    case 38:
    case 39:
    case 41:
    case 88:
    case 99:
    case 103:
        return 1;
    case 24:
    case 37:
    case 42:
    case 43:
    case 89:
    case 90:
    case 91:
    case 100:
    case 104:
        return 2;
    case 23:
    case 49:
    case 101:
    case 105:
        return 3;
    case 25:
    case 26:
    case 27:
    case 28:
        return 4;
    case 83:
    case 134:
        return 5;
    default:
        return 0;
    }
}

void CCorpseManager::Update()
{
    const uint32_t now = HLOGameTime();
    for (uint32_t i = 0; pool && i < poolSize; ++i)
    {
        CHLOCorpse* corpse = pool[i];
        if (!corpse || !(corpse->flags & HLOFLAG_ACTIVE))
            continue;
        const uint32_t since = corpse->secondTimeStamp ? corpse->secondTimeStamp : corpse->deathTime;
        if (!corpse->fadeStart && now - since > CORPSE_LIE_MS)
            corpse->fadeStart = now;
        if (!corpse->fadeStart)
            continue;
        const uint32_t elapsed = now - corpse->fadeStart;
        if (elapsed > CORPSE_FADE_MS)
        {
            corpse->fadeStart = 0;
            corpse->SetActive(0);
        }
        else
            corpse->alpha = 1.0f - float(elapsed) * CORPSE_FADE_RATE;
    }
}

void CCorpseManager::BloodPool(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation)
{
    PlaceBlood(instance, point, rotation, 50.0f, 75.0f, 10.0f);
}

void CCorpseManager::GibBloodPool(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation)
{
    PlaceBlood(instance, point, rotation, 100.0f, 150.0f, 20.0f);
}

void CCorpseManager::PlaceBlood(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation,
                                float minSize, float maxSize, float startSize)
{
    if (!GoreIsShown() || !g_pEnvironment)
        return;
    DecalRequest request{};
    request.texture = bloodTexture;
    request.instance = instance;
    request.position = point + FVEC3(0.0f, BLOOD_RAISE, 0.0f);
    request.turn = rotation.y;
    request.direction = FVEC3(0.0f, -1.0f, 0.0f);
    request.size = RandomFloatRange(minSize, maxSize);
    request.depth = BLOOD_DEPTH;
    request.colour = BLOOD_COLOUR;
    request.startSize = startSize;
    request.growthRate = BLOOD_GROWTH_RATE;
    request.timed = 1;
    request.delay = BLOOD_FADE_DELAY;
    request.fadeDuration = BLOOD_FADE_DURATION;
    request.facingTest = 1;
    request.markedToo = 0;
    g_pEnvironment->PlaceDecal(request);
}

CHLOCorpse* CCorpseManager::RandomCorpseInZone(CEnvInstance* zone, int32_t onlyKilled)
{
    auto matches = [&](const CHLOCorpse* corpse)
    {
        return corpse && (corpse->flags & HLOFLAG_ACTIVE) && corpse->zone == zone &&
               (!onlyKilled || corpse->killer);
    };
    uint32_t count = 0;
    for (uint32_t i = 0; pool && i < poolSize; ++i)
        count += matches(pool[i]);
    if (!count)
        return nullptr;
    uint32_t k = uint32_t(RandomInt()) % count;
    for (uint32_t i = 0; i < poolSize; ++i)
        if (matches(pool[i]) && k-- == 0)
            return pool[i];
    return nullptr;
}

void CCorpseManager::DeactivateAll()
{
    for (uint32_t i = 0; pool && i < poolSize; ++i)
        if (pool[i])
            pool[i]->SetActive(0);
}

void CCorpseManager::Purge()
{
    TrackedDeleteArray("CCorpseManager::Purge", pool);
}
