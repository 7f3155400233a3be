// The object records of a saved game, field by field in little-endian order.

#include "game/save/ObjectRecords.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "anim/AnimInstance.h"
#include "dynamics/SimpleDynObject.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "game/Game.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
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
#include "world/effects/MarkerPairList.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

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

// Reads a record; the first value that is no number, too large or outside its
// field's range is noted (the record is then refused before any of it is
// applied).
struct In
{
    const uint8_t* p;
    char* why = nullptr;
    size_t whySize = 0;
    bool bad = false;

    void Refuse(const char* field, const char* value, const char* range)
    {
        if (!bad && why && whySize)
            std::snprintf(why, whySize, "%s %s %s", field, value, range);
        bad = true;
    }
    uint32_t U32()
    {
        const uint32_t v = LoadLE32(p);
        p += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    // A value that must lie between the bounds given (both included).
    int32_t I32In(int32_t lowest, int32_t highest, const char* field)
    {
        const int32_t v = I32();
        if (v < lowest || v > highest)
        {
            char value[16], range[48];
            std::snprintf(value, sizeof value, "%d", v);
            std::snprintf(range, sizeof range, "is outside %d to %d", lowest, highest);
            Refuse(field, value, range);
        }
        return v;
    }
    float F32()
    {
        const float v = LoadLEFloat(p);
        p += 4;
        if (!(std::fabs(v) <= LARGEST_SAVED_NUMBER))
        {
            char value[32];
            std::snprintf(value, sizeof value, "%g at byte %u", double(v), unsigned(fieldOffset()));
            Refuse("the number", value, "is no number or too large");
        }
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

    const uint8_t* start = nullptr;
    ptrdiff_t fieldOffset() const { return start ? p - 4 - start : 0; }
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

// The physics body of a feature that has one (a crate), else null.
CSimpleDynObject* FeatureBody(CHLO* object)
{
    return object && object->type == HLOTYPE_FEATURE ? static_cast<CHLOFeature*>(object)->body : nullptr;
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
    // So does a feature's: a crate knocked over lies as its body lies.
    const auto* vehicle = object->type == HLOTYPE_VEHICLE ? static_cast<const CHLOVehicle*>(object) : nullptr;
    const CSimpleDynObject* body = FeatureBody(object);
    if (body)
        angles = body->GetAngles();
    else if (!vehicle || !vehicle->GetBodyAngles(angles))
    {
        object->GetRotation(angles);
        // The restore turns an object that is not reversed by the plain
        // rotation: its instance turned by the flipped one (an animated model
        // as it was set up) is written as the plain turn that stands it the
        // same way.
        if (instance && (instance->m_State & EISTATE_Y_FLIPPED) && !(object->flags & HLOFLAG_REVERSED) &&
            instance->m_TransformMode == TRANSFORMMODE_WORLD)
            angles.y = angles.y >= 180.0f ? angles.y - 180.0f : angles.y + 180.0f;
    }
    out.Vec(position);
    out.Vec(angles);
    out.Vec(instance ? instance->m_Scale : FVEC3(1.0f, 1.0f, 1.0f));
    const auto* animated = dynamic_cast<const CAnimInstance*>(instance);
    out.U32(animated ? animated->m_AnimFlags : 0);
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

void WriteItem(CHLOItem* item, Out& out)
{
    out.U32(item->count);
    out.U32(item->fireMode);
    out.U32(item->lastUseTime);
    out.U32((item->flags & HLOFLAG_ACTIVE) ? 0u : 1u);
    out.Id(item->owner);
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

void WriteDoor(CHLODoor* door, Out& out)
{
    out.U32(door->doorFlags);
    out.Vec(door->usePoint);
    out.U32(door->motionStart);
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

// Each reader below reads the whole of its part first and applies it only
// when told to: the record is read once to check every value, and applied
// only when all of them are in range.
void RestoreCommon(CHLO* object, In& in, bool apply)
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
    if (!apply)
        return;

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

void RestoreUnit(CHLOUnit* unit, In& in, bool apply)
{
    const float health = in.F32();
    in.Skip(4); // the last health fraction
    const int32_t waypoint = in.I32();
    // No waypoint, one the level's waypoints hold, or the one the level
    // placed the unit on.
    if (waypoint != -1 && waypoint != unit->startWaypoint &&
        !(g_pWaypointManager && g_pWaypointManager->GetWaypoint(waypoint)))
    {
        char value[16];
        std::snprintf(value, sizeof value, "%d", waypoint);
        in.Refuse("its waypoint", value, "is not one of the level's");
    }
    const FVEC3 destination = in.Vec();
    const int32_t moveTargetKind = in.I32In(0, 2, "its move target kind");
    const uint32_t waypointWaitUntil = in.U32();
    const uint32_t unitFlags = in.U32();
    const float visualRange = in.F32();
    in.Skip(12); // the route state's point
    const float currentSpeed = in.F32();
    CHLO* engageTarget = in.Id();
    CHLO* target = in.Id();
    CHLO* threats[std::size(unit->threats)];
    for (CHLO*& threat : threats)
        threat = in.Id();
    float awareness[std::size(unit->threats)];
    for (float& value : awareness)
        value = in.F32();
    const int32_t alertness = in.I32In(ALERTNESS_UNSET, ALERTNESS_ALARMED, "its alertness");
    const int32_t requestedAlertness =
        in.I32In(ALERTNESS_UNSET, ALERTNESS_ALARMED, "its requested alertness");
    // The aim values are not read back, but are numbers all the same.
    for (int32_t k = 0; k < 6; ++k)
        in.F32();
    const int32_t stance = in.I32In(-1, STANCE_RUN, "its stance");
    const FVEC3 basePosition = in.Vec();
    const FVEC3 baseRotation = in.Vec();
    const int32_t baseStance = in.I32In(-1, STANCE_RUN, "its base stance");
    const FVEC3 followPoint = in.Vec();
    const int32_t behaviour = in.I32In(0, UNIT_BEHAVIOUR_COUNT - 1, "its behaviour");
    const int32_t moveState = in.I32In(0, UNIT_MOVE_STATE_COUNT - 1, "its move state");
    const uint32_t behaviourTime = in.U32();
    const uint32_t nextWaypointLookTime = in.U32();
    if (!apply)
        return;

    unit->health = health;
    unit->waypoint = waypoint;
    unit->moveTargetKind = moveTargetKind;
    unit->waypointWaitUntil = waypointWaitUntil;
    unit->unitFlags = unitFlags;
    unit->visualRange = visualRange;
    // A unit's speed goes on as it was: an animal or aircraft moved by its
    // state keeps the speed its state reached.
    unit->currentSpeed = currentSpeed;
    unit->SetEngageTarget(engageTarget);
    unit->SetTarget(target);
    for (size_t k = 0; k < std::size(unit->threats); ++k)
    {
        unit->threats[k].object = threats[k];
        unit->threats[k].awareness = awareness[k];
    }
    unit->alertness = alertness;
    unit->requestedAlertness = requestedAlertness;
    unit->stance = stance;
    unit->basePosition = basePosition;
    unit->SetBaseFacing(baseRotation, 0);
    unit->baseStance = baseStance;
    unit->followPoint = followPoint;
    unit->behaviour = behaviour;
    unit->moveState = moveState;
    unit->behaviourTime = behaviourTime;
    unit->nextWaypointLookTime = nextWaypointLookTime;
    // The leg starts again where the unit stands: its length is measured
    // from there too, or the passed-the-destination test would compare the
    // way from here with the length of the leg the level start set.
    unit->SetMoveDestination(destination);
}

CHLOItem* AsItem(CHLO* object)
{
    return object && (object->type == HLOTYPE_ITEM || object->type == HLOTYPE_WEAPON)
               ? static_cast<CHLOItem*>(object)
               : nullptr;
}

CHLOGrunt* AsGrunt(CHLO* object)
{
    return object && object->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(object) : nullptr;
}

void RestoreSoldier(CHLOGrunt* soldier, In& in, bool apply)
{
    // The fields in the order the record keeps them.
    struct
    {
        int32_t action, upperBodyState;
        CHLO* vehicle;
        float speedFactor;
        int32_t moverStamp;
        float fallSpeed, heightAboveGround;
        CHLOGrunt* leader;
        CHLOItem *heldItem, *previousItem, *inventory[GRUNT_INVENTORY_SLOTS];
        uint32_t reloadStartTime, deathTime;
        int32_t expLevel, expPoints, expTotal;
        uint32_t kills, awards;
        int32_t ladder;
        decltype(CHLOGrunt::followers) followers;
        uint32_t lookPatternTime;
        int32_t lookPatternIndex;
        CHLO *useTarget, *killer;
        int32_t startAlertness, startRequestedAlertness;
        decltype(CHLOGrunt::counters) counters;
        uint32_t lastUpdateTime;
        float exertionBase, exertion;
        uint32_t healTime, healedByOtherTime;
        float pendingHeal;
        uint32_t flags2;
        float lensFlareLevel, lensFlareTime, burnLevel, burnRate;
        uint32_t burnEndTime;
        uint8_t charLevel;
    } s;
    s.action = in.I32In(0, GRUNT_ACTION_COUNT - 1, "his action");
    s.upperBodyState = in.I32In(0, GRUNT_UPPER_BODY_STATE_COUNT - 1, "his upper-body state");
    s.vehicle = in.Id();
    s.speedFactor = in.F32();
    s.moverStamp = in.I32();
    s.fallSpeed = in.F32();
    s.heightAboveGround = in.F32();
    s.leader = AsGrunt(in.Id());
    s.heldItem = AsItem(in.Id());
    s.previousItem = AsItem(in.Id());
    for (CHLOItem*& item : s.inventory)
        item = AsItem(in.Id());
    s.reloadStartTime = in.U32();
    s.deathTime = in.U32();
    s.expLevel = in.I32In(0, GRUNT_EXPERIENCE_LEVELS - 1, "his experience level");
    s.expPoints = in.I32();
    s.expTotal = in.I32();
    s.kills = in.U32();
    s.awards = in.U32();
    s.ladder = in.I32In(-1, g_LadderList.count - 1, "his ladder");
    for (CHLOGrunt*& follower : s.followers)
        follower = AsGrunt(in.Id());
    s.lookPatternTime = in.U32();
    s.lookPatternIndex = in.I32In(0, int32_t(std::size(soldier->lookPattern)) - 1, "his look pattern's step");
    s.useTarget = in.Id();
    s.killer = in.Id();
    s.startAlertness = in.I32In(ALERTNESS_UNSET, ALERTNESS_ALARMED, "his start alertness");
    s.startRequestedAlertness = in.I32In(ALERTNESS_UNSET, ALERTNESS_ALARMED, "his start requested alertness");
    for (uint32_t& counter : s.counters)
        counter = in.U32();
    s.lastUpdateTime = in.U32();
    s.exertionBase = in.F32();
    s.exertion = in.F32();
    s.healTime = in.U32();
    s.healedByOtherTime = in.U32();
    s.pendingHeal = in.F32();
    s.flags2 = in.U32();
    s.lensFlareLevel = in.F32();
    s.lensFlareTime = in.F32();
    s.burnLevel = in.F32();
    s.burnRate = in.F32();
    s.burnEndTime = in.U32();
    s.charLevel = in.U8();
    in.Skip(3);
    if (!apply)
        return;

    soldier->action = s.action;
    soldier->upperBodyState = s.upperBodyState;
    soldier->vehicle =
        s.vehicle && s.vehicle->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(s.vehicle) : nullptr;
    soldier->speedFactor = s.speedFactor;
    soldier->moverStamp = s.moverStamp;
    soldier->fallSpeed = s.fallSpeed;
    soldier->heightAboveGround = s.heightAboveGround;
    soldier->leader = s.leader;
    soldier->heldItem = s.heldItem;
    soldier->previousItem = s.previousItem;
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        soldier->inventory[i] = s.inventory[i];
    // His medical kits' uses are counted again as their records (after the
    // soldiers') come back.
    soldier->mediKitCount = 0;
    soldier->reloadStartTime = s.reloadStartTime;
    soldier->deathTime = s.deathTime;
    soldier->expLevel = s.expLevel;
    soldier->expPoints = s.expPoints;
    soldier->expTotal = s.expTotal;
    soldier->kills = s.kills;
    soldier->awards = s.awards;
    soldier->ladder = s.ladder;
    std::copy(std::begin(s.followers), std::end(s.followers), soldier->followers);
    soldier->lookPatternTime = s.lookPatternTime;
    soldier->lookPatternIndex = s.lookPatternIndex;
    soldier->useTarget = s.useTarget;
    soldier->killer = s.killer;
    soldier->startAlertness = s.startAlertness;
    soldier->startRequestedAlertness = s.startRequestedAlertness;
    std::copy(std::begin(s.counters), std::end(s.counters), soldier->counters);
    soldier->lastUpdateTime = s.lastUpdateTime;
    soldier->exertionBase = s.exertionBase;
    soldier->exertion = s.exertion;
    soldier->healTime = s.healTime;
    soldier->healedByOtherTime = s.healedByOtherTime;
    soldier->pendingHeal = s.pendingHeal;
    soldier->flags2 = s.flags2;
    soldier->lensFlareLevel = s.lensFlareLevel;
    soldier->lensFlareTime = s.lensFlareTime;
    soldier->burnLevel = s.burnLevel;
    soldier->burnRate = s.burnRate;
    soldier->burnEndTime = s.burnEndTime;
    soldier->charLevel = s.charLevel;
}

void RestoreBodyState(CHLOVehicle* vehicle, In& in, bool apply)
{
    float words[BODY_STATE_WORDS];
    for (float& word : words)
        word = in.F32();
    if (!apply)
        return;
    const FVEC3 velocity(words[0], words[1], words[2]);
    const FVEC3 spin(words[3], words[4], words[5]);
    if (vehicle->HasBody() && vehicle->wheeledDynamics)
        vehicle->wheeledDynamics->RestoreSaveState(velocity, spin, words[6]);
    else if (vehicle->HasBody() && vehicle->trackedDynamics)
        vehicle->trackedDynamics->RestoreSaveState(velocity, spin, words[6], words[7]);
}

void RestoreVehicle(CHLOVehicle* vehicle, In& in, bool apply)
{
    CHLO* riders[VEHICLE_SEATS];
    for (CHLO*& rider : riders)
        rider = in.Id();
    const int32_t driveMode = in.I32In(DRIVE_IDLE, DRIVE_GUNNER_PAUSE, "its drive mode");
    const int32_t state = in.I32In(0, VEHICLE_STATE_COUNT - 1, "its state");
    const uint32_t stateStart = in.U32();
    const int32_t propulsionDamage = std::min<int32_t>(in.U8(), 4);
    const int32_t weaponDamage = std::min<int32_t>(in.U8(), 4);
    in.Skip(2);
    CHLO* fireTarget = in.Id();
    const int32_t fireWeapon = in.U8();
    in.Skip(3);
    FVEC3 aims[VEHICLE_AIM_RECORDS];
    for (FVEC3& aim : aims)
        aim = in.Vec();
    CHLOVehicle* chainFront = VehicleById(in);
    CHLOVehicle* chainRear = VehicleById(in);
    const float throttle = in.F32();
    const float throttleLimit = in.F32();
    const int32_t pivoting = in.I32();
    const float heliClearance = in.F32();
    const float chainGap = in.F32();
    const float stateSpeed = in.F32();
    in.Skip(4);
    // The body's words are read (and checked) with the rest before any of it
    // is applied; the body takes them once the vehicle is placed.
    In body = in;
    RestoreBodyState(vehicle, in, false);
    if (!apply)
        return;

    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
        if (vehicle->crew && seat < vehicle->crewCount)
            vehicle->crew[seat] = AsGrunt(riders[seat]);
    vehicle->driveMode = driveMode;
    if (vehicle->states)
    {
        vehicle->states->m_State = state;
        vehicle->states->m_StateStartTime = stateStart;
        vehicle->states->m_StateStartSpeed = stateSpeed;
    }
    vehicle->propulsionDamage = propulsionDamage;
    vehicle->weaponDamage = weaponDamage;
    vehicle->fireTarget = fireTarget;
    vehicle->fireWeapon = fireWeapon;
    for (int32_t k = 0; k < VEHICLE_AIM_RECORDS; ++k)
        vehicle->aimCurrent[k] = vehicle->aimTarget[k] = aims[k];
    vehicle->chainFront = chainFront;
    vehicle->chainRear = chainRear;
    vehicle->throttle = throttle;
    vehicle->throttleLimit = throttleLimit;
    vehicle->pivoting = pivoting;
    vehicle->heliClearance = heliClearance;
    vehicle->chainGap = chainGap;
    FVEC3 rotation;
    vehicle->GetRotation(rotation);
    vehicle->SetPositionAndRotation(vehicle->GetPosition(), rotation);
    // The body, placed where the vehicle stands, moves on as it moved.
    RestoreBodyState(vehicle, body, true);
    // A wreck is made again without its blast, and burns on for what was
    // left of its time.
    if (vehicle->health == 0.0f && !(vehicle->flags & HLOFLAG_DESTROYED))
        vehicle->RestoreWreck(stateStart);
    else
        vehicle->UpdateEngineSound();
}

void RestoreItem(CHLOItem* item, In& in, bool apply)
{
    const uint32_t count = in.U32();
    const uint32_t fireMode = in.U32();
    // No mode, or one mode's bit.
    if (fireMode > FIREMODE_MINE_PLAYER_SIDE || (fireMode & (fireMode - 1)) != 0)
    {
        char value[16];
        std::snprintf(value, sizeof value, "0x%X", fireMode);
        in.Refuse("its fire mode", value, "is no fire mode");
    }
    const uint32_t lastUseTime = in.U32();
    in.Skip(4); // whether it was out of the world: the common part's flags say so
    CHLOGrunt* owner = AsGrunt(in.Id());
    if (!apply)
        return;
    item->count = count;
    item->fireMode = fireMode;
    item->lastUseTime = lastUseTime;
    item->owner = owner;
    if (owner && item->StatType() == STAT_MEDI_KIT)
        owner->mediKitCount += int32_t(count);
}

void RestoreWeapon(CHLOWeapon* weapon, In& in, bool apply)
{
    RestoreItem(weapon, in, apply);
    uint32_t rounds[6];
    for (uint32_t& value : rounds)
        value = in.U32();
    in.Skip(4); // the holder, linked by the soldier's own record
    if (!apply)
        return;
    weapon->altRounds = rounds[0];
    weapon->spentRounds = rounds[1];
    weapon->burstRemaining = rounds[2];
    weapon->looseRounds = rounds[3];
    weapon->altSpentRounds = rounds[4];
    weapon->altLooseRounds = rounds[5];
}

void RestoreDoor(CHLODoor* door, In& in, bool apply)
{
    const uint32_t flags = in.U32();
    const FVEC3 usePoint = in.Vec();
    const uint32_t start = in.U32();
    if (!apply)
        return;
    door->usePoint = usePoint;
    door->RestoreState(flags, start);
}

void RestoreCorpse(CHLOCorpse* corpse, In& in, bool apply)
{
    CHLOGrunt* soldier = AsGrunt(in.Id());
    const int32_t deathAction = in.I32In(0, GRUNT_ACTION_COUNT - 1, "its death action");
    CHLO* killer = in.Id();
    const float alpha = in.F32();
    const uint32_t fadeStart = in.U32();
    const uint32_t deathTime = in.U32();
    if (!apply)
        return;
    corpse->soldier = soldier;
    corpse->deathAction = deathAction;
    corpse->killer = killer;
    corpse->alpha = alpha;
    corpse->fadeStart = fadeStart;
    corpse->deathTime = deathTime;
}

// A feature's or structure's health; at 0 or below it is broken again.
template <class T> void RestoreHealth(T* object, In& in, bool apply)
{
    const float health = in.F32();
    if (!apply)
        return;
    object->health = health;
    if (health <= 0.0f)
        object->TakeDamage(nullptr, 1.0f, 1.0f, nullptr, 0);
}

void RestoreRecord(CHLO* object, In& in, bool apply)
{
    RestoreCommon(object, in, apply);
    switch (object->type)
    {
    case HLOTYPE_GRUNT:
        RestoreUnit(static_cast<CHLOUnit*>(object), in, apply);
        RestoreSoldier(static_cast<CHLOGrunt*>(object), in, apply);
        break;
    case HLOTYPE_VEHICLE:
        RestoreUnit(static_cast<CHLOUnit*>(object), in, apply);
        RestoreVehicle(static_cast<CHLOVehicle*>(object), in, apply);
        break;
    case HLOTYPE_FEATURE:
        // The body lies again where the feature was saved, as it lay.
        if (CSimpleDynObject* body = FeatureBody(object); body && apply)
        {
            FVEC3 angles;
            object->GetRotation(angles);
            body->Place(object->GetPosition(), angles);
        }
        RestoreHealth(static_cast<CHLOFeature*>(object), in, apply);
        break;
    case HLOTYPE_DESTRUCTIBLE:
        RestoreHealth(static_cast<CHLODestructible*>(object), in, apply);
        break;
    case HLOTYPE_ITEM:
        RestoreItem(static_cast<CHLOItem*>(object), in, apply);
        break;
    case HLOTYPE_WEAPON:
        RestoreWeapon(static_cast<CHLOWeapon*>(object), in, apply);
        break;
    case HLOTYPE_DOOR:
        RestoreDoor(static_cast<CHLODoor*>(object), in, apply);
        break;
    case HLOTYPE_CORPSE:
        RestoreCorpse(static_cast<CHLOCorpse*>(object), in, apply);
        break;
    default:
        break;
    }
}

} // namespace

const SavedObjectType SAVED_OBJECT_TYPES[8] = {
    {HLOTYPE_CORPSE, 8, "corpse"},
    {HLOTYPE_VEHICLE, 1, "vehicle"},
    {HLOTYPE_GRUNT, 0, "soldier"},
    {HLOTYPE_FEATURE, 2, "feature"},
    {HLOTYPE_DESTRUCTIBLE, 3, "destructible"},
    {HLOTYPE_ITEM, 4, "item"},
    {HLOTYPE_WEAPON, 5, "weapon"},
    {HLOTYPE_DOOR, 6, "door"},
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

namespace
{
// The record's object when the record fits and names an object of its type
// that the level has.
CHLO* RecordObject(const uint8_t* cursor, const uint8_t* end, uint32_t type, uint32_t size)
{
    if (!size || uint32_t(end - cursor) < size)
        return nullptr;
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(LoadLES32(cursor)) : nullptr;
    return object && object->type == type && LoadLE32(cursor + 4) == type ? object : nullptr;
}
} // namespace

const uint8_t* CheckObjectRecord(const uint8_t* cursor, const uint8_t* end, uint32_t type, char* why,
                                 size_t whySize)
{
    if (why && whySize)
        why[0] = 0;
    const uint32_t size = ObjectRecordSize(type);
    if (!size || uint32_t(end - cursor) < size)
        return nullptr;
    // The records are read in the order they were written: one of another
    // type here means they were written for another level (or another level
    // script), and none of them would find its object.
    if (const uint32_t written = LoadLE32(cursor + 4); written != type)
    {
        if (why && whySize)
            std::snprintf(why, whySize,
                          "a record of type %u stands where one of type %u should: the game was saved on "
                          "another level, or with another level script",
                          written, type);
        return nullptr;
    }
    // Every record was written for an object of the level: one that names
    // none of its type here was written for another level.
    CHLO* object = RecordObject(cursor, end, type, size);
    if (!object)
    {
        if (why && whySize)
            std::snprintf(why, whySize,
                          "the record of object %d (type %u) names no object of that type in this level: the "
                          "game was saved on another level",
                          LoadLES32(cursor), type);
        return nullptr;
    }
    In in{cursor, why, whySize};
    in.start = cursor;
    RestoreRecord(object, in, false);
    if (!in.bad)
        return cursor + size;
    if (why && whySize)
    {
        char reason[160];
        std::snprintf(reason, sizeof reason, "%s", why);
        std::snprintf(why, whySize, "the record of object %d (type %u): %s", object->id, type, reason);
    }
    return nullptr;
}

const uint8_t* RestoreObjectRecord(const uint8_t* cursor, const uint8_t* end, uint32_t type)
{
    const uint32_t size = ObjectRecordSize(type);
    if (!size || uint32_t(end - cursor) < size)
        return nullptr;
    CHLO* object = RecordObject(cursor, end, type, size);
    if (!object)
        return cursor + size;
    In check{cursor};
    RestoreRecord(object, check, false);
    if (check.bad)
        return cursor + size;
    In in{cursor};
    RestoreRecord(object, in, true);
    return cursor + size;
}
