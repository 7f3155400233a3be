// The high-level object factory: every placed or spawned object becomes the
// class of its type, chosen by the kind of the stat record it names.

#include "game/HLOFactory.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "game/DifficultySettings.h"
#include "game/GameCallbacks.h"
#include "game/GameCalls.h"
#include "game/GameOptions.h"
#include "game/mission/Mission.h"
#include "game/stats/StatResources.h"
#include "game/stats/StatTables.h"
#include "records/StatRecords.h"
#include "units/AIHandler.h"
#include "units/objects/HLOBoid.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOTarget.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <cstring>

namespace
{
// The environment's flag of a cut-scene playing.
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;

FVEC3 Vector(const float (&v)[3])
{
    return FVEC3(v[0], v[1], v[2]);
}

// The damage values of a feature or structure record (its object record's);
// none (no health, no blast) for a record of another kind.
template <class Record> ObjectDamageStats DamageStats(const void* statRecord, int32_t ownKind)
{
    // These values stand when the record is missing or of another kind. The kind is compared
    // before the cast to Record below, because the layout behind the common head differs from kind
    // to kind.
    ObjectDamageStats stats{0.0f, 0.0f, 0, -1.0f, 0.0f, ""};
    const auto* head = static_cast<const StatHead*>(statRecord);
    if (!head || head->statType != ownKind)
        return stats;
    stats.armourApplies = 1;
    // The text "-1" in the record means that there is no destroyed model, and the name then stays
    // empty.
    if (std::strcmp(head->DestroyedModelName, "-1") != 0)
        stats.destroyedModelName = head->DestroyedModelName;
    // A record of the right kind may still have no object record; health and blast then keep the
    // values above, though armourApplies is already 1.
    if (const ObjectStats* object = static_cast<const Record*>(statRecord)->objectStats)
    {
        stats.health = float(object->maxHealth);
        stats.armour = float(object->armour);
        stats.blastRadius = object->explosionRadius;
        stats.blastDamage = float(object->explosionDamage);
    }
    return stats;
}

// Makes the object under the memory tracker and gives up the owning pointer, so whoever receives
// the raw pointer has to see to its deletion.
template <class T, class... Args> CHLO* Construct(Args&&... args)
{
    return TrackedNew<T>("NewHLO_callback", MEMCAT_DEFAULT, static_cast<Args&&>(args)...).release();
}
} // namespace

// Overwrites the placement's object type with the one that fits its stat record. The record must
// not be null, since its head is read at once; NewHLO_callback calls this only after a successful
// lookup.
void HLOTypeForStatKind(HLOPlacement& placement, const void* statRecord)
{
    const auto* head = static_cast<const StatHead*>(statRecord);
    switch (head->statType)
    {
    case STAT_HUMAN:
        placement.objectType = HLOTYPE_GRUNT;
        break;
    case STAT_MACHINE:
        placement.objectType = HLOTYPE_VEHICLE;
        break;
    case STAT_BUILDING:
        placement.objectType = HLOTYPE_DESTRUCTIBLE;
        break;
    case STAT_FEATURE:
        // Birds share the feature record with ordinary scenery, so the kind alone does not decide
        // and the feature type has to be read as well.
        placement.objectType = static_cast<const FeatureStats*>(statRecord)->featureType == FEATURE_BIRD
                                   ? HLOTYPE_BOID
                                   : HLOTYPE_FEATURE;
        break;
    case STAT_WEAPON:
        placement.objectType = HLOTYPE_WEAPON;
        break;
    case STAT_DOOR:
        placement.objectType = HLOTYPE_DOOR;
        break;
    case STAT_TARGET:
        placement.objectType = HLOTYPE_TARGET;
        break;
    case STAT_UNNAMED_13:
    case STAT_SWITCH:
    case STAT_UNNAMED_23:
        placement.objectType = HLOTYPE_FEATURE;
        break;
    default:
        // This is a range test on the enum's order: a kind numbered from STAT_UNIFORM to
        // STAT_SPANNER that has no case above becomes an item, and any other becomes a feature.
        // Renumbering the kinds or adding one inside the range changes what gets made.
        placement.objectType =
            head->statType >= STAT_UNIFORM && head->statType <= STAT_SPANNER ? HLOTYPE_ITEM : HLOTYPE_FEATURE;
        break;
    }
}

// Makes the object for a placement in two steps: the stat record, if one is named, settles the
// object type, and then the switch constructs the matching class. The caller's placement is
// changed on the way. Null comes back for a null record, an unknown stat name or a target without
// a stat, so callers must check the result.
CHLO* NewHLO_callback(HLOPlacement* record)
{
    if (!record)
        return nullptr;
    HLOPlacement& placement = *record;
    const void* stat = nullptr;
    uint32_t statNameHash = 0;
    // A placement with an empty stat name keeps the object type it came with, and its object is
    // made with a null stat and hash 0.
    if (placement.statName[0])
    {
        stat = findStatRecord(placement.statName, placement.statType);
        if (!stat)
        {
            ReportError("NewHLO_callback : unable to find Stat %s", placement.statName);
            return nullptr;
        }
        // The record wins over the placement: one marked as a feature but naming a STAT_DOOR
        // record becomes a door.
        HLOTypeForStatKind(placement, stat);
        // The hash is taken from the name in the record found, not from the placement's text.
        const char* name = static_cast<const StatHead*>(stat)->name;
        statNameHash = name ? HashString(name) : 0;
    }
    switch (placement.objectType)
    {
    case HLOTYPE_TARGET:
    {
        // The motion below is read straight from the record, so a target cannot do without one. No
        // check of the kind is needed: with a stat present, HLOTYPE_TARGET can only have come from
        // STAT_TARGET.
        if (!stat)
        {
            ReportError("NewHLO_callback : target \"%s\" names no Stat", placement.name);
            return nullptr;
        }
        const auto* record = static_cast<const TargetStats*>(stat);
        const TargetMotion motion{Vector(record->poseOffset), Vector(record->rotationOffset),
                                  uint32_t(record->initialState), uint32_t(record->moveTimeMs)};
        return Construct<CHLOTarget>(placement, stat, statNameHash, motion);
    }
    case HLOTYPE_DOOR:
    {
        // A door placed without a stat record is still made, with this empty motion.
        DoorMotion motion{};
        if (stat && static_cast<const StatHead*>(stat)->statType == STAT_DOOR)
        {
            const auto* record = static_cast<const DoorStats*>(stat);
            motion = DoorMotion{Vector(record->poseOffset),     Vector(record->rotationOffset),
                                uint32_t(record->initialFlags), uint32_t(record->moveTimeMs),
                                Vector(record->pivotOffset),    record->SoundBankName};
        }
        return Construct<CHLODoor>(placement, stat, statNameHash, motion);
    }
    case HLOTYPE_FEATURE:
        // Switches and other kinds that end up as features do not match STAT_FEATURE, so they get
        // the default damage values rather than having their records misread.
        return Construct<CHLOFeature>(placement, stat, statNameHash,
                                      DamageStats<FeatureStats>(stat, STAT_FEATURE));
    case HLOTYPE_DESTRUCTIBLE:
        return Construct<CHLODestructible>(placement, stat, statNameHash,
                                           DamageStats<StructureStats>(stat, STAT_BUILDING));
    case HLOTYPE_CORPSE:
        return Construct<CHLOCorpse>(placement, stat, statNameHash);
    case HLOTYPE_ITEM:
        return Construct<CHLOItem>(placement, stat, statNameHash);
    case HLOTYPE_WEAPON:
        // The tables are read after the factory is installed.
        g_WeaponLinks.grenadeLauncher = g_pGrenadeLauncherStats;
        // Both launcher records are copied again each time a weapon is made, so the links follow
        // the tables even if these were loaded after InstallHLOCallbacks ran.
        g_WeaponLinks.grenadeLauncherRifle = g_pGrenadeLauncherRifleStats;
        return Construct<CHLOWeapon>(placement, stat, statNameHash);
    case HLOTYPE_GRUNT:
    {
        CHLO* made = Construct<CHLOGrunt>(placement, stat, statNameHash);
        // The last of the soldier's making: his profile (the name and the face
        // his model wears) from the skin tables of the uniform set, by his
        // stat record's skin key and his class; the skin tables sit above the
        // units, so the factory that made him gives it.
        auto* soldier = static_cast<CHLOGrunt*>(made);
        // The profile needs both the soldier and a stat record; without either he is returned with
        // no profile set here.
        if (const HumanStats* human = stat && soldier ? soldier->GetHumanStats() : nullptr)
            soldier->SetProfile(findCharSkin(human->profileKey, g_MissionWorldCalls.uniformSet(),
                                             int32_t(human->soldierClass)));
        return made;
    }
    case HLOTYPE_VEHICLE:
        return Construct<CHLOVehicle>(placement, stat, statNameHash);
    case HLOTYPE_BOID:
        return Construct<CBoid>(placement, stat, statNameHash);
    default:
        return Construct<CHLO>(placement, stat, statNameHash);
    }
}

// Connects lower layers to the objects, stat tables, options and mission state by filling their
// function pointers and link records. Most entries are small lambdas that look at the globals when
// called, so a manager, environment or table that is created or replaced later is still found. The
// factory itself goes into the object manager at the end.
void InstallHLOCallbacks()
{
    g_pfnNotifyAllActiveHLOs = NotifyAllActiveHLOs;
    g_BoidLinks = {[]() -> const FeatureStats* { return findBirdFeature(); }, findStatModel};
    g_pfnIsHLOActive = [](const CHLO* owner) { return owner->IsActive(); };
    g_pfnHLOId = [](const CHLO* owner) { return owner->GetId(); };
    g_pfnHLOFlags = [](const CHLO* owner) { return owner->GetFlags(); };
    // These two point at the tables themselves, so rows filled in later are seen without
    // installing again.
    g_pGruntExperienceRows = g_ExperienceModifiers;
    g_pGruntConnectorObjects = g_ConnectorObjects;
    g_pfnHLOSide = [](const CHLO* owner) { return int32_t(owner->side); };
    g_pfnHLOBlocksVehicles = [](const CHLO* owner) { return const_cast<CHLO*>(owner)->BlocksVehicles(); };
    // Answers which vehicle an object stands for: a vehicle is its own answer, a soldier gives the
    // vehicle he is linked to, which may be null, and other types give null.
    g_pfnHLOVehicle = [](CHLO* owner) -> CHLO*
    {
        if (owner->type == HLOTYPE_VEHICLE)
            return owner;
        return owner->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(owner)->vehicle : nullptr;
    };
    g_pfnHLOPosition = [](const CHLO* owner) { return owner->GetPosition(); };
    g_pfnHLOInstance = [](const CHLO* owner) { return owner->instance; };
    // Without an object manager no id can be resolved, and the answer is null.
    g_pfnGetHLOByID = [](int32_t id) { return g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr; };
    g_ItemLinks.difficultyLevel = getDifficultyLevel;
    InstallGruntItemLinks();
    // Weapons turn a callback code into a function through the same table that the two
    // SetGameCallback calls below add to.
    g_WeaponLinks.gameCallback = getGameCallback;
    // A vehicle's propulsion and whether it flies are its own answers.
    g_WeaponLinks.isFlying = [](CHLO* vehicle) { return static_cast<CHLOVehicle*>(vehicle)->IsFlying(); };
    g_WeaponLinks.propulsion = [](CHLO* vehicle)
    { return static_cast<CHLOVehicle*>(vehicle)->GetPropulsion(); };
    // The vehicles' AI slice: first the step, then the sleep test, and when
    // awake the thinking.
    g_AIHandlerLinks.vehiclePreStep = [](CHLOVehicle* vehicle) { vehicle->AIStep(); };
    g_AIHandlerLinks.vehicleSuspended = [](CHLOVehicle* vehicle) { return vehicle->IsAsleep(); };
    g_AIHandlerLinks.vehicleStep = [](CHLOVehicle* vehicle) { vehicle->Think(); };
    // A restored game's records put the vehicles' crews back, not their placements.
    g_pfnVehicleRidersRestoring = []
    { return g_GameCalls.restoringSavedGame ? g_GameCalls.restoringSavedGame() : 0; };
    // Items and weapons behave otherwise while a cut-scene plays.
    g_ItemLinks.cutSceneRunning = []
    { return g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE) ? 1 : 0; };
    // Copies the pointer set just above, so this line has to stay after it for soldiers and items
    // to share one answer.
    g_GruntRuleLinks.cutSceneRunning = g_ItemLinks.cutSceneRunning;
    // The other sides' fire cones narrow by the difficulty's factors.
    g_WeaponLinks.difficultyFactor = [](int32_t kind)
    { return g_pDifficultySettings ? g_pDifficultySettings->GetFactor(kind) : 1.0f; };
    g_VehicleArmsLinks.isGunWeapon = isGunWeaponClass;
    // The lambda reads the fist record when asked; storing the pointer here would fix whatever
    // value it had at installation.
    g_GruntInventoryLinks.defaultItemStat = []() -> const void* { return g_pFistStats; };
    g_GruntInventoryLinks.isInventoryStatType = isInventoryStatType;
    // Codes 102 and 108 are entries 2 and 8 of the callback table. Saved games hold these codes,
    // so moving a callback to another code would change what an existing save refers to.
    SetGameCallback(102, reinterpret_cast<void*>(&DroppedItemHitCallback));
    SetGameCallback(108, reinterpret_cast<void*>(&DroppedItemLandCallback));
    // Items can ask for option 2 only; any other number is answered with 0, whatever that option
    // is set to.
    g_ItemLinks.cheatOption = [](int32_t option) { return option == 2 ? getCheatOption2() : 0; };
    // The links above are set even without an object manager, but the factory and the hash lookup
    // are stored in the manager itself. If it is created or replaced later, this function must run
    // again before objects can be made through it.
    if (!g_pHLOManager)
        return;
    g_pHLOManager->factory = NewHLO_callback;
    g_pHLOManager->statLookup = findStatRecordByHash;
}
