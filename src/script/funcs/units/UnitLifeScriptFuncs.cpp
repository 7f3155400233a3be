// The script functions that switch placed objects on and off, kill and revive
// them, move them between sides, read their position and health, hand units
// waypoints, behaviours, leaders and targets, route soldiers, and answer the
// distance, view-cone and region questions of a level script.

#include "script/funcs/units/UnitLifeScriptFuncs.h"
#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"

#include "Tessaro3/Base/Log.h"
#include "game/mission/GuardAreas.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/MissionUnitQueries.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/GuardAreaQueries.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOTarget.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/RegionManager.h"

#include <cmath>

namespace
{
// A soldier counts as dead once his death pose has ended.
int32_t GruntIsDead(CHLOGrunt* soldier)
{
    // Health plays no part here: a soldier at zero health for whom QueryState(3) is still 0 is not
    // yet dead to the functions below. Vehicles, destructibles and features are judged by their
    // health instead.
    return soldier->QueryState(3);
}

void ActivateObject(CHLO* object)
{
    // SetActive is called only on a change, so an object that is already on is not switched on a
    // second time.
    if (!object->IsActive())
        object->SetActive(1);
    // The guard area value is written even if the soldier was already active, because UnitIsActive
    // reads it beside the object's own flag.
    if (object->type == HLOTYPE_GRUNT)
        SetUnitGuardAreaValue(static_cast<CHLOUnit*>(object), 1);
}

// Doors keep their own active state: the level's routes run through them.
void DeactivateObject(CHLO* object)
{
    if (object->type == HLOTYPE_DOOR)
        return;
    object->SetActive(0);
    // Sounds are stopped for units alone; any other object that is playing one keeps it until
    // UnitStopSound is called.
    if (object->IsUnit() && g_pSoundManager)
        g_pSoundManager->StopKey(object->soundKey);
    // The counterpart of the 1 written by ActivateObject. Left at 1, it would make UnitIsActive go
    // on reporting a living soldier as active after he was switched off.
    if (object->type == HLOTYPE_GRUNT)
        SetUnitGuardAreaValue(static_cast<CHLOUnit*>(object), 0);
}

// The soldiers of a side whose position lies in the region (every one for a
// null region), active ones only.
template <class F> void ForEachActiveSoldierIn(int32_t side, const _REGION* region, F function)
{
    if (!g_pHLOManager)
        return;
    g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     // The null test must come first: it is what makes a null
                                     // region mean "everywhere", and it keeps null away from
                                     // IsPointInRegion.
                                     if (!region ||
                                         CRegionManager::IsPointInRegion(region, object->GetPosition()))
                                         function(object);
                                 });
}

int32_t ViewConeHolds(CHLO* object, const FVEC3& point, float coneAngle)
{
    FVEC3 angles;
    object->GetRotation(angles);
    // Only the y angle is passed on, so turning the object about its other axes does not change
    // the answer.
    return IsInViewCone(object->GetPosition(), angles.y, point, coneAngle);
}

int32_t RouteSoldierTo(const char* slot, CHLOGrunt* soldier, const FVEC3& point)
{
    // The 1 passed here is the difference from GruntMoveToWaypoint, which passes 0. The behaviour
    // is left to the callers, who set it once a route has been granted.
    if (!soldier->RequestRoute(point, 1))
    {
        LogInfo(slot, "no route for soldier %d", int(soldier->id));
        return 0;
    }
    return 1;
}
} // namespace

// Lifts whatever would stop the hit, applies it and puts back exactly what was lifted. With
// throughShield at 0 only the immunity is lifted, and HLOFLAG_NO_DAMAGE stays in force during the
// hit.
void HitThroughImmunity(CHLOUnit* unit, float amount, CHLO* attacker, int32_t throughShield)
{
    // The state is remembered before anything is changed. Without that, the restore would make a
    // unit immune that was not so before.
    const uint32_t immune = unit->unitFlags & UNIT_DAMAGE_IMMUNE;
    // A mask of 0, from a missing flag or from throughShield being 0, turns both later flag
    // operations into no-ops.
    const uint32_t shielded = throughShield ? unit->flags & HLOFLAG_NO_DAMAGE : 0;
    if (immune)
        unit->SetDamageImmune(0);
    unit->flags &= ~shielded;
    unit->ApplyHit(amount, attacker);
    if (immune)
        unit->SetDamageImmune(1);
    // The flags are put back after the hit and not before, since ApplyHit has to run while they
    // are down.
    unit->flags |= shielded;
}

// Each kind keeps its health in its own class, so the type decides which cast is valid. A soldier
// is the exception and goes by his state.
int32_t ScriptUnitIsDead(CHLO* object)
{
    switch (object->type)
    {
    case HLOTYPE_VEHICLE:
        return static_cast<CHLOUnit*>(object)->health <= 0.0f;
    case HLOTYPE_DESTRUCTIBLE:
        return static_cast<CHLODestructible*>(object)->health <= 0.0f;
    case HLOTYPE_GRUNT:
        return GruntIsDead(static_cast<CHLOGrunt*>(object));
    case HLOTYPE_FEATURE:
        return static_cast<CHLOFeature*>(object)->health <= 0.0f;
    // A weapon has no health to judge, so it is not dead at any time. ScriptObjectHealth agrees by
    // giving it a fixed 1.0.
    case HLOTYPE_WEAPON:
        return 0;
    // Kinds not listed, such as doors and pop-up targets, count as dead. UnitActivateLivingList
    // therefore skips them, and ScriptKillObject returns before doing anything to them.
    default:
        return 1;
    }
}

// Returns 1 if the object already counted as dead and 0 when a kill was carried out in this call,
// so a 0 does not mean failure.
int32_t ScriptKillObject(CHLO* object, HLOID killerId)
{
    if (ScriptUnitIsDead(object))
        return 1;
    // A killer id of -1 means nobody; any other id is looked up and the result is credited as the
    // attacker.
    CHLO* killer = killerId == -1 ? nullptr : ScriptFindObject(killerId);
    switch (object->type)
    {
    case HLOTYPE_VEHICLE:
    {
        auto* vehicle = static_cast<CHLOUnit*>(object);
        // With 250 health the hit is 251, so a vehicle that takes it in full ends at -1. That is
        // why the tests for a dead vehicle use "at or below zero".
        HitThroughImmunity(vehicle, vehicle->health + 1.0f, killer, 1);
        break;
    }
    case HLOTYPE_GRUNT:
    {
        // An immune soldier is killed all the same: a hit he shrugs off
        // would leave him standing at no health.
        auto* soldier = static_cast<CHLOGrunt*>(object);
        // Twice his health is dealt, 160 for a soldier with 80, which leaves a margin if part of
        // the hit is lost on the way.
        HitThroughImmunity(soldier, 2.0f * soldier->health, killer, 1);
        // His health ends at exactly 0, whether the hit took less than all of it or went below.
        soldier->health = 0.0f;
        break;
    }
    // A kill takes the object's whole health past its armour: through the
    // armour a hit of its health and one more left an armoured feature or
    // building standing.
    case HLOTYPE_FEATURE:
    {
        auto* feature = static_cast<CHLOFeature*>(object);
        feature->ReduceHealth(feature->health + 1.0f, killer, 1, 0);
        break;
    }
    case HLOTYPE_DESTRUCTIBLE:
    {
        auto* destructible = static_cast<CHLODestructible*>(object);
        destructible->ReduceHealth(destructible->health + 1.0f, killer, 0);
        break;
    }
    case HLOTYPE_WEAPON:
        // A weapon is triggered by a hit of fixed size instead of one based on health. As it does
        // not count as dead, each further call reaches this line again.
        static_cast<CHLOWeapon*>(object)->TriggerByHit(100.0f, killer);
        break;
    default:
        break;
    }
    return 0;
}

int32_t ScriptIsInRegion(CHLO* object, const _REGION* region)
{
    return MissionObjectInRegion(object, region);
}

extern "C" ScriptObject* Script_GruntSetScriptInt(HLOID id, int32_t value)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSetScriptInt", id);
    if (!soldier)
        return nullptr;
    soldier->cutsceneValue = value;
    return AsScriptObject(soldier);
}

extern "C" int32_t Script_HLOIsUnit(HLOID id)
{
    CHLO* object = ScriptLookUpObject("HLOIsUnit", id);
    return object ? object->IsUnit() : 0;
}

extern "C" int32_t Script_UnitIsActive(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitIsActive", id);
    if (!object)
        return 0;
    if (object->type == HLOTYPE_GRUNT)
    {
        auto* soldier = static_cast<CHLOGrunt*>(object);
        // The entry is looked for only while he has health left, so a dead soldier is judged by
        // his own flag alone.
        const AreaMember* entry = soldier->health > 0.0f ? FindGuardAreaEntry(soldier) : nullptr;
        // A living soldier whose guard area entry holds 1 counts as active even while his object
        // is switched off. UnitGetActiveFlag gives the bare flag without this.
        if (entry && entry->value == 1)
            return 1;
    }
    return object->IsActive();
}

extern "C" int32_t Script_UnitGetActiveFlag(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitGetActiveFlag", id);
    return object ? object->IsActive() : 0;
}

extern "C" void Script_UnitActivate(HLOID id)
{
    if (CHLO* object = ScriptLookUpObject("UnitActivate", id))
        ActivateObject(object);
}

extern "C" void Script_UnitDeactivate(HLOID id)
{
    if (CHLO* object = ScriptLookUpObject("UnitDeactivate", id))
        DeactivateObject(object);
}

extern "C" void Script_UnitActivateList(const HLOID* ids, int32_t count)
{
    if (!ids)
        return;
    // The list is walked from its end, so the last id is activated first. A count of zero or less
    // does nothing, and an id that is not found is passed over.
    for (int32_t n = count - 1; n >= 0; --n)
        if (CHLO* object = ScriptLookUpObject("UnitActivateList", ids[n]))
            ActivateObject(object);
}

extern "C" void Script_UnitActivateLivingList(const HLOID* ids, int32_t count)
{
    if (!ids)
        return;
    // The test is ScriptUnitIsDead, which answers 1 for kinds it does not list, so a door in the
    // list is not activated here although UnitActivateList would do it.
    for (int32_t n = count - 1; n >= 0; --n)
        if (CHLO* object = ScriptLookUpObject("UnitActivateLivingList", ids[n]);
            object && !ScriptUnitIsDead(object))
            ActivateObject(object);
}

extern "C" void Script_UnitDeactivateList(const HLOID* ids, int32_t count)
{
    if (!ids)
        return;
    // Doors may stand in the list; DeactivateObject leaves them as they are.
    for (int32_t n = count - 1; n >= 0; --n)
        if (CHLO* object = ScriptLookUpObject("UnitDeactivateList", ids[n]))
            DeactivateObject(object);
}

extern "C" int32_t Script_UnitSetStayFlag(HLOID id, int32_t on)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitSetStayFlag", id);
    if (!unit)
        return 0;
    unit->SetStay(on);
    // The whole flag word is returned as it stands after the change, not just the stay bit. A
    // missing unit gives 0.
    return int32_t(unit->unitFlags);
}

extern "C" void Script_UnitRespawn(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitRespawn", id);
    if (!unit)
        return;
    unit->ResetToStart();
    // Written after the reset, this is the same value ActivateObject gives, so UnitIsActive counts
    // the unit's entry again.
    SetUnitGuardAreaValue(unit, 1);
}

extern "C" int32_t Script_UnitSetSide(HLOID id, int32_t side)
{
    CHLO* object = ScriptLookUpObject("UnitSetSide", id);
    if (!object)
        return 0;
    // The side is narrowed to a byte below, so the range must be checked first: 256 would
    // otherwise become side 0.
    if (side < 0 || side >= HLO_SIDE_COUNT)
    {
        LogWarning("UnitSetSide", "side %d of object %d is not 0, 1 or 2", int(side), int(id));
        return 0;
    }
    object->SetSide(uint8_t(side));
    // The side flags are refreshed after SetSide because they have to follow the new side; in the
    // other order they would be worked out from the old one.
    if (object->IsUnit())
        static_cast<CHLOUnit*>(object)->RefreshSideFlags();
    // A soldier who joins side 0 also needs a friendly slot. Soldiers going to sides 1 or 2 skip
    // this step.
    if (object->type == HLOTYPE_GRUNT && side == 0)
    {
        auto* soldier = static_cast<CHLOGrunt*>(object);
        soldier->unitFlags |= UNIT_NO_CONTACT;
        soldier->AssignFriendlySlot();
    }
    return 0;
}

extern "C" int32_t Script_UnitGetSide(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitGetSide", id);
    // 255 lies outside the sides 0 to 2, so a script can tell a missing object from one on side 0.
    return object ? object->side : 255;
}

extern "C" ScriptObject* Script_GetUnitPointer(HLOID id)
{
    return AsScriptObject(ScriptLookUpObject("GetUnitPointer", id));
}

extern "C" ScriptVector3 Script_UnitGetPosition(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitGetPosition", id);
    // A missing object reads as the origin, which a script cannot tell from an object that really
    // stands there.
    const FVEC3 p = object ? object->GetPosition() : FVEC3(0.0f, 0.0f, 0.0f);
    return {p.x, p.y, p.z};
}

extern "C" ScriptVector3 Script_UnitGetStartPosition(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitGetStartPosition", id);
    const FVEC3 p = unit ? unit->startPosition : FVEC3(0.0f, 0.0f, 0.0f);
    return {p.x, p.y, p.z};
}

extern "C" int32_t Script_UnitHasNoWaypointPath(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitHasNoWaypointPath", id);
    // A missing unit gives 0 here, though UnitGetWaypointPath answers -1 for it. The two therefore
    // differ for a bad id and agree for units that exist.
    return unit && unit->waypoint == -1 ? 1 : 0;
}

extern "C" int32_t Script_UnitKill(HLOID id, HLOID killer)
{
    CHLO* object = ScriptLookUpObject("UnitKill", id);
    // A missing object gives 1, the same answer as for one that was already dead.
    return object ? ScriptKillObject(object, killer) : 1;
}

extern "C" void Script_UnitStopSound(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitStopSound", id);
    if (object && g_pSoundManager)
        g_pSoundManager->StopKey(object->soundKey);
}

extern "C" int32_t Script_UnitIsDead(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitIsDead", id);
    // An id that no longer names an object counts as dead, so a script waiting for a death also
    // goes on once the object is gone.
    return object ? ScriptUnitIsDead(object) : 1;
}

// A vehicle killed by slot 77 ends below zero health (the kill's hit is its
// health and one more), so any health at or below zero counts as dead.
extern "C" int32_t Script_UnitIsInactiveAndDead(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitIsInactiveAndDead", id);
    if (!object)
        return 1;
    // An object that is still active gives 0 even when its health is gone; both conditions have to
    // hold.
    if (object->IsActive())
        return 0;
    if (object->type == HLOTYPE_VEHICLE)
        return static_cast<CHLOUnit*>(object)->health <= 0.0f ? 1 : 0;
    if (object->type == HLOTYPE_GRUNT)
        return GruntIsDead(static_cast<CHLOGrunt*>(object));
    // Inactive objects of other kinds give 0, unlike in UnitIsDead, where a feature without health
    // counts as dead.
    return 0;
}

extern "C" int32_t Script_UnitIsCivilian(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitIsCivilian", id);
    if (!object)
        return 0;
    if (object->IsUnit())
        return static_cast<CHLOUnit*>(object)->IsCivilian();
    // A pop-up target tells it by its state word, which its stat row starts.
    if (object->type == HLOTYPE_TARGET)
        return (static_cast<CHLOTarget*>(object)->targetState & TARGET_CIVILIAN) ? 1 : 0;
    return 0;
}

extern "C" int32_t Script_UnitGetWaypointPath(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitGetWaypointPath", id);
    return unit ? unit->waypoint : -1;
}

extern "C" void Script_UnitSetWaypointPath(HLOID id, int32_t path)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitSetWaypointPath", id))
        unit->SetWaypoint(path);
}

extern "C" int32_t Script_UnitSetBehaviour(HLOID id, int32_t behaviour)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitSetBehaviour", id);
    if (!unit)
        return 0;
    // Soldiers accept any behaviour. A vehicle reacts to two of them, following waypoints as run
    // flag 1 and holding position as 0, and ignores the rest. The result is 0 in every case.
    if (unit->type == HLOTYPE_GRUNT)
    {
        unit->SetBehaviour(behaviour);
        // These two behaviours have a move state of their own, which must be set along with them.
        // Any other behaviour leaves the move state as it was.
        if (behaviour == BEHAVIOUR_FOLLOW_WAYPOINTS)
            unit->SetMoveState(MOVESTATE_FOLLOW_WAYPOINTS);
        else if (behaviour == BEHAVIOUR_HOLD_POSITION)
            unit->SetMoveState(MOVESTATE_HOLD_POSITION);
    }
    else if (unit->type == HLOTYPE_VEHICLE &&
             (behaviour == BEHAVIOUR_FOLLOW_WAYPOINTS || behaviour == BEHAVIOUR_HOLD_POSITION))
        static_cast<CHLOVehicle*>(unit)->SetRunFlag(behaviour == BEHAVIOUR_FOLLOW_WAYPOINTS ? 1 : 0);
    return 0;
}

extern "C" int32_t Script_UnitGetBehaviour(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitGetBehaviour", id);
    return unit ? unit->behaviour : 0;
}

extern "C" int32_t Script_UnitSetTarget(HLOID id, HLOID targetId)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitSetTarget", id);
    CHLO* target = ScriptLookUpObject("UnitSetTarget", targetId);
    // If either id fails, the unit keeps the target it has; a bad target id does not clear it.
    if (unit && target)
        unit->SetTarget(target);
    return 0;
}

extern "C" int32_t Script_UnitSetLeader(HLOID id, HLOID leaderId)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitSetLeader", id);
    if (!unit)
        return 0;
    // An id that names no soldier clears the leader, as scripts expect.
    CHLO* leader = ScriptFindObject(leaderId);
    // An object of any other kind is treated as no leader, which also keeps the cast valid.
    unit->SetLeader(leader && leader->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(leader) : nullptr);
    return 0;
}

extern "C" int32_t Script_UnitClearLeader(HLOID id)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitClearLeader", id))
        unit->SetLeader(nullptr);
    return 0;
}

extern "C" void Script_SetAIHandlerValue(int32_t value)
{
    if (g_pAIHandler)
        g_pAIHandler->m_ScriptTargetPath = value;
}

extern "C" int32_t Script_GruntRouteToPoint(HLOID id, float x, float y, float z)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntRouteToPoint", id);
    // The tests run from left to right, so no route is requested for a missing or dead soldier.
    if (!soldier || soldier->health <= 0.0f || !RouteSoldierTo("GruntRouteToPoint", soldier, FVEC3(x, y, z)))
        return 0;
    // The behaviour changes only once there is a route to follow; after a failed request he goes
    // on with what he was doing.
    soldier->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE);
    return 1;
}

extern "C" int32_t Script_GruntRouteToWaypoint(HLOID id, int32_t waypoint)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntRouteToWaypoint", id);
    FVEC3 point;
    if (!soldier || !ScriptLookUpWaypoint("GruntRouteToWaypoint", waypoint, &point) ||
        !RouteSoldierTo("GruntRouteToWaypoint", soldier, point))
        return 0;
    // The goal and the time are stored only after the route was granted, so a failed request
    // leaves those of an earlier order in place. GruntRouteToPoint stores neither.
    soldier->scriptRouteGoal = point;
    soldier->scriptRouteTime = HLOGameTime();
    soldier->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE);
    return 1;
}

// The soldier walks to the waypoint without telling the script he arrived.
extern "C" int32_t Script_GruntMoveToWaypoint(HLOID id, int32_t waypoint)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntMoveToWaypoint", id);
    FVEC3 point;
    if (!soldier || !ScriptLookUpWaypoint("GruntMoveToWaypoint", waypoint, &point))
        return 0;
    // The goal is stored before the route is asked for, so it changes even when no route is found.
    soldier->scriptRouteGoal = point;
    if (soldier->RequestRoute(point, 0))
        soldier->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE);
    // The 1 says that the soldier and the waypoint were found. It does not say that a route was
    // granted, which GruntRouteToWaypoint does report.
    return 1;
}

extern "C" int32_t Script_UnitIsNearWaypoint(HLOID id, int32_t waypoint, float range)
{
    CHLO* object = ScriptLookUpObject("UnitIsNearWaypoint", id);
    FVEC3 point;
    if (!object || !ScriptLookUpWaypoint("UnitIsNearWaypoint", waypoint, &point))
        return 0;
    return IsWithinRange(object->GetPosition(), point, range);
}

extern "C" float Script_UnitDistanceToWaypoint(HLOID id, int32_t waypoint)
{
    constexpr float FAR_AWAY = 100000.0f;
    CHLO* object = ScriptLookUpObject("UnitDistanceToWaypoint", id);
    FVEC3 point;
    // A missing or inactive object and a bad waypoint all read as 100000 away, so a script's
    // "closer than" test fails for them instead of passing on a distance of 0.
    if (!object || !object->IsActive() || !ScriptLookUpWaypoint("UnitDistanceToWaypoint", waypoint, &point))
        return FAR_AWAY;
    return Length(object->GetPosition() - point);
}

extern "C" ScriptObject* Script_UnitClearScriptField(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitClearScriptField", id);
    if (!unit)
        return nullptr;
    unit->dueTime = 0;
    return AsScriptObject(unit);
}

extern "C" int32_t Script_UnitIsWaypointInViewCone(HLOID id, int32_t waypoint, float coneAngle)
{
    CHLO* object = ScriptLookUpObject("UnitIsWaypointInViewCone", id);
    FVEC3 point;
    if (!object || !ScriptLookUpWaypoint("UnitIsWaypointInViewCone", waypoint, &point))
        return 0;
    return ViewConeHolds(object, point, coneAngle);
}

extern "C" int32_t Script_UnitIsNearUnit(HLOID id, HLOID otherId, float range)
{
    CHLO* object = ScriptLookUpObject("UnitIsNearUnit", id);
    CHLO* other = ScriptLookUpObject("UnitIsNearUnit", otherId);
    // If either object is missing the answer is 0, which a script cannot tell from the two being
    // out of range.
    return object && other ? IsWithinRange(object->GetPosition(), other->GetPosition(), range) : 0;
}

extern "C" int32_t Script_UnitIsDeadOrNearUnit(HLOID id, HLOID otherId, float range)
{
    // Death is tested first, so a dead soldier gives 1 wherever he lies. Other kinds and missing
    // ids go on to the plain range test.
    CHLO* object = ScriptFindObject(id);
    if (object && object->type == HLOTYPE_GRUNT && static_cast<CHLOGrunt*>(object)->IsReallyDead())
        return 1;
    return Script_UnitIsNearUnit(id, otherId, range);
}

extern "C" int32_t Script_UnitIsNearPoint(HLOID id, const float* point, float range)
{
    CHLO* object = ScriptLookUpObject("UnitIsNearPoint", id);
    FVEC3 p;
    if (!object || !ScriptReadPoint("UnitIsNearPoint", point, &p))
        return 0;
    return IsWithinRange(object->GetPosition(), p, range);
}

extern "C" int32_t Script_PointsWithinRange(const float* a, const float* b, float range)
{
    FVEC3 pa, pb;
    if (!ScriptReadPoint("PointsWithinRange", a, &pa) || !ScriptReadPoint("PointsWithinRange", b, &pb))
        return 0;
    return IsWithinRange(pa, pb, range);
}

extern "C" int32_t Script_UnitIsUnitInViewCone(HLOID id, HLOID otherId, float coneAngle)
{
    CHLO* object = ScriptLookUpObject("UnitIsUnitInViewCone", id);
    CHLO* other = ScriptLookUpObject("UnitIsUnitInViewCone", otherId);
    // The cone belongs to the first object, so swapping the two ids can change the answer.
    return object && other ? ViewConeHolds(object, other->GetPosition(), coneAngle) : 0;
}

extern "C" void Script_UnitForgetTargets(HLOID id)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitForgetTargets", id))
        unit->ForgetTargets();
}

extern "C" void Script_UnitMakeNoise(HLOID id, int32_t soundEvent, float loudness)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitMakeNoise", id);
    if (!unit)
        return;
    constexpr uint32_t NOISE_MS = 2000;
    constexpr uint32_t NOISE_PRIORITY = 7;
    const FVEC3 position = unit->GetPosition();
    // The noise is broadcast before the sound and without regard to it, so it still goes out when
    // the unit has no bank or there is no sound manager.
    unit->BroadcastNoise(WorldEventRequest{position, 0, NOISE_MS, loudness, unit, 0, 0});
    // The audible sound is played with a quarter of the loudness as its range: a loudness of 400
    // is played with 100.
    if (g_pSoundManager && unit->soundBank)
        g_pSoundManager->PlayEvent(unit->soundBank, SoundEventId(soundEvent), &position, loudness * 0.25f,
                                   unit->soundKey, NOISE_PRIORITY);
}

extern "C" int32_t Script_HLOIsGrunt(HLOID id)
{
    CHLO* object = ScriptLookUpObject("HLOIsGrunt", id);
    return object && object->type == HLOTYPE_GRUNT ? 1 : 0;
}

extern "C" int32_t Script_UnitIsInRegion(HLOID id, int32_t regionIndex)
{
    CHLO* object = ScriptLookUpObject("UnitIsInRegion", id);
    const _REGION* region = ScriptLookUpRegion("UnitIsInRegion", regionIndex);
    return object && region ? ScriptIsInRegion(object, region) : 0;
}

extern "C" void Script_DeactivateAll(void)
{
    if (!g_pHLOManager)
        return;
    for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
        g_pHLOManager->ForEachHLO(
            side,
            [](CHLO* object, void*)
            {
                // Doors are handed over too and come back unchanged, since DeactivateObject turns
                // them away itself.
                DeactivateObject(object);
                return 0;
            },
            nullptr, 1);
}

extern "C" void Script_DeactivateUnitsInRegion(int32_t regionIndex, int32_t)
{
    const _REGION* region = nullptr;
    // An index of -1 leaves the region null, which means everywhere. A bad index must return here,
    // because its null would otherwise switch off every active soldier on both sides.
    if (regionIndex != -1 && !(region = ScriptLookUpRegion("DeactivateUnitsInRegion", regionIndex)))
        return;
    // The walk covers sides 1 and 2; soldiers of side 0 are left alone even if they stand in the
    // region.
    for (int32_t side = 1; side <= 2; ++side)
        ForEachActiveSoldierIn(side, region, DeactivateObject);
}

extern "C" int32_t Script_IsGroupInRegion(int32_t regionIndex, int32_t side)
{
    const _REGION* region = ScriptLookUpRegion("IsGroupInRegion", regionIndex);
    // Unlike in DeactivateUnitsInRegion, no index stands for everywhere. A null region has to stop
    // here, or soldiers outside it would be counted.
    if (!region || side < 0 || side >= HLO_SIDE_COUNT)
        return 0;
    int32_t found = 0;
    // One soldier with health left is enough to turn the result to 1. Those without health add 0,
    // so a region holding just the fallen gives 0.
    ForEachActiveSoldierIn(side, region,
                           [&](CHLO* object)
                           { found |= static_cast<CHLOUnit*>(object)->GetHealthFraction() > 0.0f; });
    return found;
}

float ScriptObjectHealth(CHLO* object)
{
    if (!object)
        return 0.0f;
    // Units are dealt with first because vehicles and soldiers share the health field of CHLOUnit;
    // the switch is left with the kinds that keep their own.
    if (object->IsUnit())
        return static_cast<CHLOUnit*>(object)->health;
    switch (object->type)
    {
    case HLOTYPE_DESTRUCTIBLE:
        return static_cast<CHLODestructible*>(object)->health;
    case HLOTYPE_FEATURE:
        return static_cast<CHLOFeature*>(object)->health;
    case HLOTYPE_WEAPON:
        return 1.0f;
    // Kinds without a known health read 0.0, in line with ScriptUnitIsDead, which counts them as
    // dead.
    default:
        return 0.0f;
    }
}

extern "C" float Script_UnitGetHealth(HLOID id)
{
    return ScriptObjectHealth(ScriptLookUpObject("UnitGetHealth", id));
}

extern "C" float Script_UnitGetMaxHealth(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitGetMaxHealth", id);
    // The maximum is known for units alone. A feature or destructible can report a health above 0
    // through UnitGetHealth and still give 0.0 here.
    return unit ? unit->GetMaxHealth() : 0.0f;
}

// The damage gets through UNIT_DAMAGE_IMMUNE, but the final 0 leaves HLOFLAG_NO_DAMAGE in force.
// ScriptKillObject passes 1 and lifts both.
extern "C" void Script_UnitApplyDamage(HLOID id, float damage)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitApplyDamage", id))
        HitThroughImmunity(unit, damage, nullptr, 0);
}

extern "C" void Script_UnitHeal(HLOID id, float amount)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitHeal", id))
        unit->Heal(amount);
}
