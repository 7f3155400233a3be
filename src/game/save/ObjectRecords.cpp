// The object records of a saved game, field by field in little-endian order.

#include "game/save/ObjectRecords.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "anim/AnimInstance.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/objects/VehicleStates.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t COMMON_SIZE = 96;
constexpr uint32_t UNIT_SIZE = 180;
constexpr uint32_t SOLDIER_SIZE = 292;
constexpr uint32_t VEHICLE_SIZE = 244;
// The instance flag the restore re-registers the instance for, and the
// instance's own bits it keeps.
constexpr uint32_t FLAG2_REGISTERED = 0x4000;
constexpr uint32_t FLAG2_KEPT = 0x2 | 0x2000;
constexpr uint32_t FLAG2_NOT_DRAWN = 0x10;

// A little-endian writer and reader over a record.
struct Out
{
    uint8_t* p;
    void U32(uint32_t v)
    {
        StoreLE32(p, v);
        p += 4;
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v)
    {
        StoreLEFloat(p, v);
        p += 4;
    }
    void Vec(const FVEC3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Id(const CHLO* object) { I32(object ? int32_t(object->id) : -1); }
    void U8(uint8_t v) { *p++ = v; }
    void Skip(uint32_t n) { p += n; }
};

struct In
{
    const uint8_t* p;
    uint32_t U32()
    {
        const uint32_t v = LoadLE32(p);
        p += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32()
    {
        const float v = LoadLEFloat(p);
        p += 4;
        return v;
    }
    FVEC3 Vec()
    {
        const float x = F32(), y = F32();
        return FVEC3(x, y, F32());
    }
    // An object by its saved id; none for -1 or an id not found.
    CHLO* Id()
    {
        const int32_t id = I32();
        return id == -1 || !g_pHLOManager ? nullptr : g_pHLOManager->GetHLOByID(id);
    }
    uint8_t U8() { return *p++; }
    void Skip(uint32_t n) { p += n; }
};

// An instance by its number in the environment's instance table (made for
// the save or the restore); 0 stands for none.
uint32_t InstanceNumber(const CEnvInstance* instance)
{
    return instance && g_pEnvironment && g_pEnvironment->m_ppInstanceTable ? instance->m_TableNumber : 0;
}

CEnvInstance* InstanceByNumber(uint32_t number)
{
    return number == 0 || !g_pEnvironment ? nullptr : g_pEnvironment->GetInstanceByNumber(number);
}

void WriteCommon(CHLO* object, Out& out)
{
    out.I32(object->id);
    out.U32(object->type);
    out.U32(object->side);
    out.U32(object->flags);
    out.U32(InstanceNumber(object->zone));
    out.U32(InstanceNumber(object->regionLink));
    out.Vec(object->lastPosition);
    out.U32(object->explosionRing[object->explosionRingCursor & 3]);
    out.U32(object->activationTime);
    out.U32(0);
    CEnvInstance* instance = object->instance;
    out.U32(instance ? instance->m_Flags : 0);
    out.U32(instance ? instance->m_Flags2 : 0);
    FVEC3 position(0.0f, 0.0f, 0.0f), angles(0.0f, 0.0f, 0.0f);
    if (instance)
        instance->GetPosition(position);
    // A vehicle's body turns its instance's matrix, not the HLO's rotation:
    // the body's own angles are the ones the restore places it with.
    const auto* vehicle = object->type == HLOTYPE_VEHICLE ? static_cast<const CHLOVehicle*>(object) : nullptr;
    if (!vehicle || !vehicle->GetBodyAngles(angles))
        object->GetRotation(angles);
    out.Vec(position);
    out.Vec(angles);
    out.Vec(instance ? instance->m_Scale : FVEC3(1.0f, 1.0f, 1.0f));
    const auto* animated = dynamic_cast<const CAnimInstance*>(instance);
    out.U32(animated ? animated->m_AnimFlags : 0);
}

void RestoreCommon(CHLO* object, In& in)
{
    in.Skip(12); // id, type and side
    const uint32_t flags = in.U32();
    const uint32_t zone = in.U32();
    const uint32_t region = in.U32();
    const FVEC3 last = in.Vec();
    in.Skip(12); // the explosion ring's entry, the activation time and a zero
    const uint32_t instanceFlags = in.U32();
    const uint32_t instanceFlags2 = in.U32();
    const FVEC3 position = in.Vec();
    const FVEC3 angles = in.Vec();
    const FVEC3 scale = in.Vec();
    const uint32_t animFlags = in.U32();

    object->SetActive((flags & HLOFLAG_ACTIVE) ? 1 : 0);
    object->flags = flags;
    object->lastPosition = last;
    CEnvInstance* instance = object->instance;
    if (instance)
    {
        instance->SetPosition(position, 1);
        object->SetRotation(angles);
        instance->SetScale(scale);
        instance->m_Flags = instanceFlags;
        if (instance->m_Flags2 & FLAG2_REGISTERED)
            instance->SetTransformMode(instance->m_TransformMode, instance->m_ConnectorIndex);
        instance->m_Flags2 =
            (instanceFlags2 & ~FLAG2_REGISTERED & ~FLAG2_KEPT) | (instance->m_Flags2 & FLAG2_KEPT);
        instance->m_Flags2 &= ~FLAG2_NOT_DRAWN;
        if (auto* animated = dynamic_cast<CAnimInstance*>(instance))
            animated->m_AnimFlags = animFlags;
    }
    // A number the level's own instances do not have leaves the link the
    // level start made.
    if (CEnvInstance* zoneInstance = InstanceByNumber(zone); zoneInstance || zone == 0)
        object->SetZone(zoneInstance);
    if (CEnvInstance* regionInstance = InstanceByNumber(region); regionInstance || region == 0)
        object->SetRegionLink(regionInstance);
    object->MovedSinceLastFrame();
}

void WriteUnit(CHLOUnit* unit, Out& out)
{
    out.F32(unit->health);
    out.F32(unit->lastHealthFraction);
    out.I32(unit->waypoint);
    out.Vec(unit->moveDestination);
    out.I32(unit->moveTargetKind);
    out.U32(unit->waypointWaitUntil);
    out.U32(unit->unitFlags);
    out.F32(unit->visualRange);
    const FVEC3* point = unit->moveInfo.GetCurrentPoint();
    out.Vec(point ? *point : FVEC3(0.0f, 0.0f, 0.0f));
    out.F32(unit->currentSpeed);
    out.Id(unit->engageTarget);
    out.Id(unit->target);
    for (const UnitThreat& threat : unit->threats)
        out.Id(threat.object);
    // A threat's value is how aware of it the unit is.
    for (const UnitThreat& threat : unit->threats)
        out.F32(threat.awareness);
    out.I32(unit->alertness);
    out.I32(unit->requestedAlertness);
    out.Vec(unit->wantedAim);
    out.Vec(unit->aim);
    out.I32(unit->stance);
    out.Vec(unit->basePosition);
    out.Vec(unit->baseRotation);
    out.I32(unit->baseStance);
    out.Vec(unit->followPoint);
    out.I32(unit->behaviour);
    out.I32(unit->moveState);
    out.U32(unit->behaviourTime);
    out.U32(unit->nextWaypointLookTime);
}

void RestoreUnit(CHLOUnit* unit, In& in)
{
    unit->health = in.F32();
    in.Skip(4); // the last health fraction
    unit->waypoint = in.I32();
    const FVEC3 destination = in.Vec();
    unit->moveTargetKind = in.I32();
    unit->waypointWaitUntil = in.U32();
    unit->unitFlags = in.U32();
    unit->visualRange = in.F32();
    in.Skip(12); // the route state's point
    // A unit's speed goes on as it was: an animal or aircraft moved by its
    // state keeps the speed its state reached.
    unit->currentSpeed = in.F32();
    unit->SetEngageTarget(in.Id());
    unit->SetTarget(in.Id());
    for (UnitThreat& threat : unit->threats)
        threat.object = in.Id();
    for (UnitThreat& threat : unit->threats)
        threat.awareness = in.F32();
    unit->alertness = in.I32();
    unit->requestedAlertness = in.I32();
    in.Skip(24); // the aim values
    unit->stance = in.I32();
    unit->basePosition = in.Vec();
    unit->SetBaseFacing(in.Vec(), 0);
    unit->baseStance = in.I32();
    unit->followPoint = in.Vec();
    unit->behaviour = in.I32();
    unit->moveState = in.I32();
    unit->behaviourTime = in.U32();
    unit->nextWaypointLookTime = in.U32();
    // The leg starts again where the unit stands: its length is measured
    // from there too, or the passed-the-destination test would compare the
    // way from here with the length of the leg the level start set.
    unit->SetMoveDestination(destination);
}

void WriteSoldier(CHLOGrunt* soldier, Out& out)
{
    out.I32(soldier->action);
    out.I32(soldier->upperBodyState);
    out.Id(soldier->vehicle);
    out.F32(soldier->speedFactor);
    out.I32(soldier->moverStamp);
    out.F32(soldier->fallSpeed);
    out.F32(soldier->heightAboveGround);
    out.Id(soldier->leader);
    out.Id(soldier->heldItem);
    out.Id(soldier->previousItem);
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        out.Id(soldier->inventory[i]);
    out.U32(soldier->reloadStartTime);
    out.U32(soldier->deathTime);
    out.I32(soldier->expLevel);
    out.I32(soldier->expPoints);
    out.I32(soldier->expTotal);
    out.U32(soldier->kills);
    out.U32(soldier->awards);
    out.I32(soldier->ladder);
    for (const CHLOGrunt* follower : soldier->followers)
        out.Id(follower);
    out.U32(soldier->lookPatternTime);
    out.I32(soldier->lookPatternIndex);
    out.Id(soldier->useTarget);
    out.Id(soldier->killer);
    out.I32(soldier->startAlertness);
    out.I32(soldier->startRequestedAlertness);
    for (uint32_t counter : soldier->counters)
        out.U32(counter);
    out.U32(soldier->lastUpdateTime);
    out.F32(soldier->exertionBase);
    out.F32(soldier->exertion);
    out.U32(soldier->healTime);
    out.U32(soldier->healedByOtherTime);
    out.F32(soldier->pendingHeal);
    out.U32(soldier->flags2);
    out.F32(soldier->lensFlareLevel);
    out.F32(soldier->lensFlareTime);
    out.F32(soldier->burnLevel);
    out.F32(soldier->burnRate);
    out.U32(soldier->burnEndTime);
    out.U8(soldier->charLevel);
    out.Skip(3);
}

void RestoreSoldier(CHLOGrunt* soldier, In& in)
{
    soldier->action = in.I32();
    soldier->upperBodyState = in.I32();
    CHLO* vehicle = in.Id();
    soldier->vehicle =
        vehicle && vehicle->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(vehicle) : nullptr;
    soldier->speedFactor = in.F32();
    soldier->moverStamp = in.I32();
    soldier->fallSpeed = in.F32();
    soldier->heightAboveGround = in.F32();
    CHLO* leader = in.Id();
    soldier->leader = leader && leader->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(leader) : nullptr;
    auto item = [](CHLO* object)
    {
        return object && (object->type == HLOTYPE_ITEM || object->type == HLOTYPE_WEAPON)
                   ? static_cast<CHLOItem*>(object)
                   : nullptr;
    };
    soldier->heldItem = item(in.Id());
    soldier->previousItem = item(in.Id());
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        soldier->inventory[i] = item(in.Id());
    soldier->reloadStartTime = in.U32();
    soldier->deathTime = in.U32();
    soldier->expLevel = in.I32();
    soldier->expPoints = in.I32();
    soldier->expTotal = in.I32();
    soldier->kills = in.U32();
    soldier->awards = in.U32();
    soldier->ladder = in.I32();
    for (CHLOGrunt*& follower : soldier->followers)
    {
        CHLO* object = in.Id();
        follower = object && object->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(object) : nullptr;
    }
    soldier->lookPatternTime = in.U32();
    soldier->lookPatternIndex = in.I32();
    soldier->useTarget = in.Id();
    soldier->killer = in.Id();
    soldier->startAlertness = in.I32();
    soldier->startRequestedAlertness = in.I32();
    for (uint32_t& counter : soldier->counters)
        counter = in.U32();
    soldier->lastUpdateTime = in.U32();
    soldier->exertionBase = in.F32();
    soldier->exertion = in.F32();
    soldier->healTime = in.U32();
    soldier->healedByOtherTime = in.U32();
    soldier->pendingHeal = in.F32();
    soldier->flags2 = in.U32();
    soldier->lensFlareLevel = in.F32();
    soldier->lensFlareTime = in.F32();
    soldier->burnLevel = in.F32();
    soldier->burnRate = in.F32();
    soldier->burnEndTime = in.U32();
    soldier->charLevel = in.U8();
    in.Skip(3);
}

// The eight words of a vehicle's physics body: its velocity and spin in
// world units, then the wheeled body's drive or the tracks' two speeds.
// Words a body does not use, and every word of a vehicle without a body,
// are 0.
constexpr int32_t BODY_STATE_WORDS = 8;

void WriteBodyState(CHLOVehicle* vehicle, Out& out)
{
    float words[BODY_STATE_WORDS] = {};
    FVEC3 velocity(0.0f, 0.0f, 0.0f), spin(0.0f, 0.0f, 0.0f);
    if (vehicle->HasBody() && vehicle->wheeledDynamics)
        vehicle->wheeledDynamics->GetSaveState(velocity, spin, words[6]);
    else if (vehicle->HasBody() && vehicle->trackedDynamics)
        vehicle->trackedDynamics->GetSaveState(velocity, spin, words[6], words[7]);
    const float moving[] = {velocity.x, velocity.y, velocity.z, spin.x, spin.y, spin.z};
    std::copy(std::begin(moving), std::end(moving), words);
    for (float word : words)
        out.F32(word);
}

void RestoreBodyState(CHLOVehicle* vehicle, In& in)
{
    // A word that is no number (a damaged file) reads as 0: the body must
    // not be thrown into the solver with it.
    float words[BODY_STATE_WORDS];
    for (float& word : words)
        if (!std::isfinite(word = in.F32()))
            word = 0.0f;
    const FVEC3 velocity(words[0], words[1], words[2]);
    const FVEC3 spin(words[3], words[4], words[5]);
    if (vehicle->HasBody() && vehicle->wheeledDynamics)
        vehicle->wheeledDynamics->RestoreSaveState(velocity, spin, words[6]);
    else if (vehicle->HasBody() && vehicle->trackedDynamics)
        vehicle->trackedDynamics->RestoreSaveState(velocity, spin, words[6], words[7]);
}

void WriteVehicle(CHLOVehicle* vehicle, Out& out)
{
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
        out.Id(vehicle->crew && seat < vehicle->crewCount ? vehicle->crew[seat] : nullptr);
    out.I32(vehicle->driveMode);
    out.I32(vehicle->states ? vehicle->states->m_State : 0);
    // A wreck's state began when it was made.
    const int32_t wreck = vehicle->health == 0.0f && !(vehicle->flags & HLOFLAG_DESTROYED);
    out.U32(wreck ? vehicle->wreckTime : vehicle->states ? vehicle->states->m_StateStartTime : 0);
    out.U8(uint8_t(vehicle->propulsionDamage));
    out.U8(uint8_t(vehicle->weaponDamage));
    out.Skip(2);
    out.Id(vehicle->fireTarget);
    out.U8(uint8_t(vehicle->fireWeapon));
    out.Skip(3);
    for (const FVEC3& aim : vehicle->aimCurrent)
        out.Vec(aim);
    out.Id(vehicle->chainFront);
    out.Id(vehicle->chainRear);
    out.F32(vehicle->throttle);
    out.F32(vehicle->throttleLimit);
    out.I32(vehicle->pivoting);
    out.F32(vehicle->heliClearance);
    out.F32(vehicle->chainGap);
    out.F32(vehicle->states ? vehicle->states->m_StateStartSpeed : 0.0f);
    out.Skip(4);
    WriteBodyState(vehicle, out);
}

CHLOVehicle* VehicleById(In& in)
{
    CHLO* object = in.Id();
    return object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
}

void RestoreVehicle(CHLOVehicle* vehicle, In& in)
{
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
    {
        CHLO* rider = in.Id();
        if (vehicle->crew && seat < vehicle->crewCount)
            vehicle->crew[seat] =
                rider && rider->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(rider) : nullptr;
    }
    vehicle->driveMode = in.I32();
    const int32_t state = in.I32();
    const uint32_t stateStart = in.U32();
    if (vehicle->states && state >= 0 && state < VEHICLE_STATE_COUNT)
        vehicle->states->m_State = state;
    if (vehicle->states)
        vehicle->states->m_StateStartTime = stateStart;
    vehicle->propulsionDamage = std::min<int32_t>(in.U8(), 4);
    vehicle->weaponDamage = std::min<int32_t>(in.U8(), 4);
    in.Skip(2);
    vehicle->fireTarget = in.Id();
    vehicle->fireWeapon = in.U8();
    in.Skip(3);
    for (int32_t k = 0; k < VEHICLE_AIM_RECORDS; ++k)
        vehicle->aimCurrent[k] = vehicle->aimTarget[k] = in.Vec();
    vehicle->chainFront = VehicleById(in);
    vehicle->chainRear = VehicleById(in);
    vehicle->throttle = in.F32();
    vehicle->throttleLimit = in.F32();
    vehicle->pivoting = in.I32();
    vehicle->heliClearance = in.F32();
    vehicle->chainGap = in.F32();
    const float stateSpeed = in.F32();
    if (vehicle->states)
        vehicle->states->m_StateStartSpeed = stateSpeed;
    in.Skip(4);
    FVEC3 rotation;
    vehicle->GetRotation(rotation);
    vehicle->SetPositionAndRotation(vehicle->GetPosition(), rotation);
    // The body, placed where the vehicle stands, moves on as it moved.
    RestoreBodyState(vehicle, in);
    // A wreck is made again without its blast, and burns on for what was
    // left of its time.
    if (vehicle->health == 0.0f && !(vehicle->flags & HLOFLAG_DESTROYED))
        vehicle->RestoreWreck(stateStart);
    else
        vehicle->UpdateEngineSound();
}

void WriteItem(CHLOItem* item, Out& out)
{
    out.U32(item->count);
    out.U32(item->fireMode);
    out.U32(item->lastUseTime);
    out.U32((item->flags & HLOFLAG_ACTIVE) ? 0u : 1u);
    out.Id(item->owner);
}

void RestoreItem(CHLOItem* item, In& in)
{
    item->count = in.U32();
    item->fireMode = in.U32();
    item->lastUseTime = in.U32();
    in.Skip(4); // whether it was out of the world: the common part's flags say so
    CHLO* owner = in.Id();
    item->owner = owner && owner->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(owner) : nullptr;
}

void WriteWeapon(CHLOWeapon* weapon, Out& out)
{
    WriteItem(weapon, out);
    out.U32(weapon->altRounds);
    out.U32(weapon->spentRounds);
    out.U32(weapon->burstRemaining);
    out.U32(weapon->looseRounds);
    out.U32(weapon->altSpentRounds);
    out.U32(weapon->altLooseRounds);
    out.Id(weapon->owner);
}

void RestoreWeapon(CHLOWeapon* weapon, In& in)
{
    RestoreItem(weapon, in);
    weapon->altRounds = in.U32();
    weapon->spentRounds = in.U32();
    weapon->burstRemaining = in.U32();
    weapon->looseRounds = in.U32();
    weapon->altSpentRounds = in.U32();
    weapon->altLooseRounds = in.U32();
    in.Skip(4); // the holder, linked by the soldier's own record
}

void WriteDoor(CHLODoor* door, Out& out)
{
    out.U32(door->doorFlags);
    out.Vec(door->usePoint);
    out.U32(door->motionStart);
}

void RestoreDoor(CHLODoor* door, In& in)
{
    const uint32_t flags = in.U32();
    door->usePoint = in.Vec();
    door->RestoreState(flags, in.U32());
}

void WriteCorpse(CHLOCorpse* corpse, Out& out)
{
    out.Id(corpse->soldier);
    out.I32(corpse->deathAction);
    out.Id(corpse->killer);
    out.F32(corpse->alpha);
    out.U32(corpse->fadeStart);
    out.U32(corpse->deathTime);
}

void RestoreCorpse(CHLOCorpse* corpse, In& in)
{
    CHLO* soldier = in.Id();
    corpse->soldier = soldier && soldier->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(soldier) : nullptr;
    corpse->deathAction = in.I32();
    corpse->killer = in.Id();
    corpse->alpha = in.F32();
    corpse->fadeStart = in.U32();
    corpse->deathTime = in.U32();
}
} // namespace

const SavedObjectType SAVED_OBJECT_TYPES[8] = {
    {HLOTYPE_CORPSE, 8},       {HLOTYPE_VEHICLE, 1}, {HLOTYPE_GRUNT, 0},  {HLOTYPE_FEATURE, 2},
    {HLOTYPE_DESTRUCTIBLE, 3}, {HLOTYPE_ITEM, 4},    {HLOTYPE_WEAPON, 5}, {HLOTYPE_DOOR, 6},
};

uint32_t ObjectRecordSize(uint32_t type)
{
    switch (type)
    {
    case HLOTYPE_CORPSE:
        return COMMON_SIZE + 24;
    case HLOTYPE_VEHICLE:
        return COMMON_SIZE + UNIT_SIZE + VEHICLE_SIZE;
    case HLOTYPE_GRUNT:
        return COMMON_SIZE + UNIT_SIZE + SOLDIER_SIZE;
    case HLOTYPE_FEATURE:
    case HLOTYPE_DESTRUCTIBLE:
        return COMMON_SIZE + 4;
    case HLOTYPE_ITEM:
    case HLOTYPE_DOOR:
        return COMMON_SIZE + 20;
    case HLOTYPE_WEAPON:
        return COMMON_SIZE + 48;
    default:
        return 0;
    }
}

uint8_t* WriteObjectRecord(CHLO* object, uint8_t* cursor)
{
    const uint32_t size = ObjectRecordSize(object->type);
    if (!size)
        return cursor;
    std::memset(cursor, 0, size);
    Out out{cursor};
    WriteCommon(object, out);
    switch (object->type)
    {
    case HLOTYPE_GRUNT:
        WriteUnit(static_cast<CHLOUnit*>(object), out);
        WriteSoldier(static_cast<CHLOGrunt*>(object), out);
        break;
    case HLOTYPE_VEHICLE:
        WriteUnit(static_cast<CHLOUnit*>(object), out);
        WriteVehicle(static_cast<CHLOVehicle*>(object), out);
        break;
    case HLOTYPE_FEATURE:
        out.F32(static_cast<CHLOFeature*>(object)->health);
        break;
    case HLOTYPE_DESTRUCTIBLE:
        out.F32(static_cast<CHLODestructible*>(object)->health);
        break;
    case HLOTYPE_ITEM:
        WriteItem(static_cast<CHLOItem*>(object), out);
        break;
    case HLOTYPE_WEAPON:
        WriteWeapon(static_cast<CHLOWeapon*>(object), out);
        break;
    case HLOTYPE_DOOR:
        WriteDoor(static_cast<CHLODoor*>(object), out);
        break;
    case HLOTYPE_CORPSE:
        WriteCorpse(static_cast<CHLOCorpse*>(object), out);
        break;
    default:
        break;
    }
    return cursor + size;
}

const uint8_t* RestoreObjectRecord(const uint8_t* cursor, const uint8_t* end, uint32_t type)
{
    const uint32_t size = ObjectRecordSize(type);
    if (!size || uint32_t(end - cursor) < size)
        return nullptr;
    const int32_t id = LoadLES32(cursor);
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object || object->type != type || LoadLE32(cursor + 4) != type)
        return cursor + size;
    In in{cursor};
    RestoreCommon(object, in);
    switch (type)
    {
    case HLOTYPE_GRUNT:
        RestoreUnit(static_cast<CHLOUnit*>(object), in);
        RestoreSoldier(static_cast<CHLOGrunt*>(object), in);
        break;
    case HLOTYPE_VEHICLE:
        RestoreUnit(static_cast<CHLOUnit*>(object), in);
        RestoreVehicle(static_cast<CHLOVehicle*>(object), in);
        break;
    case HLOTYPE_FEATURE:
    {
        auto* feature = static_cast<CHLOFeature*>(object);
        feature->health = in.F32();
        if (feature->health <= 0.0f)
            feature->TakeDamage(nullptr, 1.0f, 1.0f, nullptr, 0);
        break;
    }
    case HLOTYPE_DESTRUCTIBLE:
    {
        auto* structure = static_cast<CHLODestructible*>(object);
        structure->health = in.F32();
        if (structure->health <= 0.0f)
            structure->TakeDamage(nullptr, 1.0f, 1.0f, nullptr, 0);
        break;
    }
    case HLOTYPE_ITEM:
        RestoreItem(static_cast<CHLOItem*>(object), in);
        break;
    case HLOTYPE_WEAPON:
        RestoreWeapon(static_cast<CHLOWeapon*>(object), in);
        break;
    case HLOTYPE_DOOR:
        RestoreDoor(static_cast<CHLODoor*>(object), in);
        break;
    case HLOTYPE_CORPSE:
        RestoreCorpse(static_cast<CHLOCorpse*>(object), in);
        break;
    default:
        break;
    }
    return cursor + size;
}
