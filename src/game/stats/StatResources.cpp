#include "game/stats/StatResources.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "anim/AnimManager.h"
#include "game/stats/StatTables.h"
#include "records/StatRecords.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/TextureManager.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/ObjectFile.h"

#include <cstdio>
#include <vector>

namespace
{
// The catalog of the characters, equipment and weapons.
constexpr int32_t CHARACTER_CATALOG = 2;

void ClearHead(StatHead& head)
{
    head.model = nullptr;
    head.destroyedModel = nullptr;
    head.texture = nullptr;
}

void ClearWeapon(WeaponStats& weapon)
{
    ClearHead(weapon);
    weapon.extraTexture = nullptr;
    for (WeaponModelSlot& slot : weapon.modelSlots)
        slot.modelSlot = nullptr;
    weapon.shadowModel = nullptr;
    weapon.anim0 = nullptr;
    for (auto& anim : weapon.anims)
        anim.anim = nullptr;
}

template <class T> void ClearHeads(T* records, uint32_t count)
{
    for (uint32_t i = 0; records && i < count; i++)
        ClearHead(records[i]);
}

template <class T> void ClearEffects(T* records, uint32_t count)
{
    for (uint32_t i = 0; records && i < count; i++)
        records[i].destructionEffect = nullptr;
}

// The flags of the first face texture of a class read by the build pass.
constexpr uint32_t FACE_TEXTURE_FLAGS = 17;
// The kit sides of the connector objects table (UK, US).
constexpr int32_t KIT_SIDES = 2;
constexpr int32_t KIT_CLASSES = 4;

// Set by the first catalog build pass: the pass runs once a run, and the
// character catalog it opens is reopened from then on.
int32_t s_EnvObjectsPreloaded = 0;
int32_t s_CatalogReopened = 0;

// Reads the object file into the scratch object and lets it go again: the
// build records the file in the current catalog.
void ReadIntoCatalog(const char* objectName, CEnvObject* scratch)
{
    char fileName[64];
    std::snprintf(fileName, sizeof fileName, "%s.evo", objectName);
    if (CatalogFindFile(fileName))
        return;
    CFileCache2* file = FileOpen(fileName, 0);
    if (!file)
        return;
    scratch->SetDefaults(g_pWorldRenderContext);
    ReadEvoObject(scratch, file, objectName, -1, 7, 0);
    scratch->Free();
    FileClose(file);
}

void ResolveSlot(char* name, CEnvObject*& slot)
{
    if (name[0] && !slot)
        slot = findStatModel(name);
}

// An animation of the record from the animation cache (loaded on first use).
void ResolveAnimation(const char* name, StatAnimation*& slot)
{
    if (!name[0] || slot)
        return;
    CAnim* anim = g_pAnimManager ? g_pAnimManager->AddAnimation(name) : nullptr;
    if (!anim)
        LogError("resolveStatRecordModels", "Unable to load animation %s", name);
    slot = reinterpret_cast<StatAnimation*>(anim);
}
// The environment's object of the name, found or loaded; the look-up that
// fails is reported under the caller's name.
CEnvObject* FindOrLoadModel(const char* caller, const char* name)
{
    CEnvObject* object =
        name && g_pEnvironment ? g_pEnvironment->FindOrLoadObject(-1, name, 1, nullptr) : nullptr;
    if (!object)
        LogError(caller, "Unable to find model %s", name ? name : "(null)");
    return object;
}
} // namespace

CEnvObject* findStatModel(const char* name)
{
    return FindOrLoadModel("findStatModel", name);
}

CEnvObject* findStatModelObject(const char* name)
{
    return FindOrLoadModel("findStatModelObject", name);
}

void resolveStatRecordModels(WeaponStats* record)
{
    if (!record)
        return;
    // A weapon model without a shadow object of its own casts the shadow its
    // class is given, whose mesh gets the face records shadow volumes need.
    // A restart that kept the environment finds the class's shadow already
    // hung on the model: that is not a shadow of the model's own.
    CEnvObject* model = record->model;
    const CEnvObject* own = model ? model->m_pShadowLevel : nullptr;
    if (record->shadowName[0] && !record->shadowModel && model &&
        (!own || own->m_NameHash == GetNameKey(record->shadowName)))
    {
        record->shadowModel = findStatModelObject(record->shadowName);
        if (CEnvObject* shadow = record->shadowModel)
        {
            const CVertexBuffer* first = shadow->m_pVBuffer ? shadow->m_pVBuffer->GetFirstBuffer() : nullptr;
            if (first && !first->GetShadowData())
                shadow->m_pVBuffer->GenerateObjectFaceConnectivity(1);
            if (shadow != model)
                model->m_pShadowLevel = shadow;
        }
    }
    for (WeaponModelSlot& slot : record->modelSlots)
        ResolveSlot(slot.modelSlotName, slot.modelSlot);
    // The texture that marks a weapon as one that leaves impact decals.
    if (record->extraTextureName[0] && !record->extraTexture && g_pTextureManager)
    {
        record->extraTexture = g_pTextureManager->AddTexture(record->extraTextureName, 1);
        if (!record->extraTexture)
            LogError("findStatTexture", "Unable to find texture %s", record->extraTextureName);
    }
    ResolveAnimation(record->animName0, record->anim0);
    for (auto& anim : record->anims)
        ResolveAnimation(anim.name, anim.anim);
}

void forgetStatModels()
{
    ClearHeads(g_StructureStats, g_NumStructureStats);
    ClearHeads(g_HumanStats, g_NumHumanStats);
    ClearHeads(g_VehicleStats, g_NumVehicleStats);
    ClearHeads(g_FeatureStats, g_NumFeatureStats);
    ClearHeads(g_DoorStats, g_NumDoorStats);
    ClearHeads(g_TargetStats, g_NumTargetStats);
    ClearHeads(g_InventoryStats, g_NumInventoryStats);
    ClearEffects(g_StructureStats, g_NumStructureStats);
    ClearEffects(g_FeatureStats, g_NumFeatureStats);
    ClearEffects(g_VehicleStats, g_NumVehicleStats);
    for (uint32_t i = 0; g_VehicleStats && i < g_NumVehicleStats; i++)
        for (int32_t seat = 0; seat < VEHICLE_SEATS; seat++)
        {
            g_VehicleStats[i].embarkAnims[seat] = nullptr;
            g_VehicleStats[i].disembarkAnims[seat] = nullptr;
        }
    for (uint32_t i = 0; g_WeaponStats && i < g_NumWeaponStats; i++)
        ClearWeapon(g_WeaponStats[i]);
    for (WeaponStats* unique :
         {g_pGrenadeLauncherStats, g_pGrenadeLauncherRifleStats, g_pFistStats, g_pGrenadeStats})
        if (unique)
            ClearWeapon(*unique);
}

void resolveStatModels()
{
    forgetStatModels();
    // The first vehicle of each type in the level, active or not, loads the
    // type's seat animations: the script is asked, and a missing file
    // reported, once for the type.
    std::vector<uint8_t, OwnedAllocator<uint8_t>> asked(g_VehicleStats ? g_NumVehicleStats : 0, 0,
                                                        OwnedAllocator<uint8_t>("resolveStatModels"));
    for (int32_t side = 0; g_pHLOManager && side < 3; ++side)
        g_pHLOManager->ForEachHLO(
            side,
            [](CHLO* object, void* context) -> int32_t
            {
                if (object->type != HLOTYPE_VEHICLE)
                    return 0;
                auto* vehicle = static_cast<CHLOVehicle*>(object);
                auto& done = *static_cast<std::vector<uint8_t, OwnedAllocator<uint8_t>>*>(context);
                const VehicleStats* record = vehicle->GetVehicleStats();
                const ptrdiff_t type = record && g_VehicleStats ? record - g_VehicleStats : -1;
                if (type >= 0 && size_t(type) < done.size())
                {
                    if (done[size_t(type)])
                        return 0;
                    done[size_t(type)] = 1;
                }
                vehicle->LoadCrewAnimations();
                return 0;
            },
            &asked, 1);
    // Every weapon of the level, placed or carried, resolves its record's
    // models (projectile, muzzle flash, cartridge...); a grenade
    // launcher/rifle the unique grenade launcher's too.
    for (int32_t side = 0; g_pHLOManager && side < 3; ++side)
        g_pHLOManager->ForEachHLO(
            side,
            [](CHLO* object, void*) -> int32_t
            {
                const auto* head = static_cast<const StatHead*>(object->stat);
                if (object->type != HLOTYPE_WEAPON || !head || head->statType != STAT_WEAPON)
                    return 0;
                auto* record = static_cast<WeaponStats*>(const_cast<void*>(object->stat));
                // The record's model is the one the level's weapons were made
                // with, loaded then; a weapon the pack has no model for has none.
                if (!record->model && record->ModelName[0] && g_pEnvironment)
                    record->model = g_pEnvironment->FindObjectByHash(GetNameKey(record->ModelName));
                resolveStatRecordModels(record);
                if (record->weaponClass == WEAPON_GRENADE_LAUNCH_RIFLE)
                    resolveStatRecordModels(g_pGrenadeLauncherStats);
                return 0;
            },
            nullptr, 1);
    resolveStatRecordModels(g_pFistStats);
}

void loadLevelStatResources(int32_t (*loadRenderEffects)(const char* fileName), int32_t variant,
                            int32_t restart)
{
    const int32_t kept = IsCatalogOpen() ? CloseCatalog() : -1;
    OpenCatalog(CHARACTER_CATALOG, nullptr, 1, 1);
    // Every soldier of a class wears his class's kit of this variant.
    if (g_pHLOManager)
        for (int32_t side = 0; side < 3; ++side)
            g_pHLOManager->ForEachHLO(
                side,
                [](CHLO* object, void* context) -> int32_t
                {
                    const auto* human =
                        object->IsGrunt() ? static_cast<const HumanStats*>(object->stat) : nullptr;
                    if (human && human->statType == STAT_HUMAN && human->soldierClass < 128)
                        static_cast<CHLOGrunt*>(object)->AttachKitModels(human->soldierClass,
                                                                         *static_cast<int32_t*>(context));
                    return 0;
                },
                &variant, 1);
    if (!restart && loadRenderEffects && (variant == 0 || variant == 1))
    {
        loadRenderEffects(variant == 0 ? "Characters_UK.rfx" : "Characters_US.rfx");
        loadRenderEffects("Equipment.rfx");
        loadRenderEffects("Weapons.rfx");
    }
    CloseCatalog();
    if (kept >= 0)
        ReopenCatalog(kept);
}

void checkTextureFileExists(const char* baseName)
{
    for (const char* extension : {"dds", "png", "bmp"})
    {
        char fileName[64];
        std::snprintf(fileName, sizeof fileName, "%s.%s", baseName, extension);
        if (CFileCache2* file = FileOpen(fileName, 0))
        {
            FileClose(file);
            return;
        }
    }
}

void loadLevelEnvObjects(int32_t (*loadRenderEffects)(const char* fileName), int32_t variant)
{
    if (!IsCatalogBuildMode() || s_EnvObjectsPreloaded)
        return;
    s_EnvObjectsPreloaded = 1;
    const int32_t kept = IsCatalogOpen() ? CloseCatalog() : -1;
    OpenCatalog(CHARACTER_CATALOG, nullptr, s_CatalogReopened, 1);
    s_CatalogReopened = 1;
    if (CEnvObject* scratch = g_EnvObjectPool.New())
    {
        for (int32_t side = 0; side < KIT_SIDES; ++side)
            for (int32_t soldierClass = 0; soldierClass < KIT_CLASSES; ++soldierClass)
                for (const ConnectorObjectEntry& entry : g_ConnectorObjects[side + 2 * soldierClass])
                    if (entry.objectName[0])
                        ReadIntoCatalog(entry.objectName, scratch);
        g_EnvObjectPool.Delete(&scratch);
    }
    if (variant >= 0 && variant < SKIN_SIDES && g_pTextureManager)
        for (int32_t soldierClass = 0; soldierClass < SKIN_CLASSES; ++soldierClass)
            if (const CharSkinStats* first = g_CharSkinStats[variant][soldierClass];
                first && g_NumCharSkinStats[variant][soldierClass] && first->faceTextureName[0])
                g_pTextureManager->AddTexture(first->faceTextureName, FACE_TEXTURE_FLAGS);
    for (int32_t side = 0; side < SKIN_SIDES; ++side)
        for (int32_t soldierClass = 0; soldierClass < SKIN_CLASSES; ++soldierClass)
            for (uint32_t i = 0;
                 g_CharSkinStats[side][soldierClass] && i < g_NumCharSkinStats[side][soldierClass]; ++i)
            {
                const CharSkinStats& skin = g_CharSkinStats[side][soldierClass][i];
                for (const char* texture : {skin.faceTextureName, skin.profileTextureName})
                    if (texture[0])
                        checkTextureFileExists(texture);
            }
    if (loadRenderEffects)
        for (const char* pack : {"Characters_US.rfx", "Characters_UK.rfx", "Equipment.rfx", "Weapons.rfx"})
            loadRenderEffects(pack);
    CloseCatalog();
    if (kept >= 0)
        ReopenCatalog(kept);
}
