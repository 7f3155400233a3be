#include "game/stats/StatResources.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "records/StatRecords.h"
#include "game/stats/StatTables.h"
#include "render/textures/TextureManager.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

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

void ResolveSlot(char* name, CEnvObject*& slot)
{
    if (name[0] && !slot)
        slot = findStatModel(name);
}
} // namespace

CEnvObject* findStatModel(const char* name)
{
    CEnvObject* object =
        name && g_pEnvironment ? g_pEnvironment->FindOrLoadObject(-1, name, 1, nullptr) : nullptr;
    if (!object)
        LogError("findStatModel", "Unable to find model %s", name ? name : "(null)");
    return object;
}

void resolveStatRecordModels(WeaponStats* record)
{
    if (!record)
        return;
    for (WeaponModelSlot& slot : record->modelSlots)
        ResolveSlot(slot.modelSlotName, slot.modelSlot);
    // The texture that marks a weapon as one that leaves impact decals.
    if (record->extraTextureName[0] && !record->extraTexture && g_pTextureManager)
    {
        record->extraTexture = g_pTextureManager->AddTexture(record->extraTextureName, 1);
        if (!record->extraTexture)
            LogError("findStatTexture", "Unable to find texture %s", record->extraTextureName);
    }
}

void resolveStatModels()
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
