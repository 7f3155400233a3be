// The script functions that set what a unit sees and reacts to, raise and
// clear the flag bits that steer the unit layer, ask what a soldier is doing,
// change his stance and turn units.

#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"

#include "Tessaro3/Base/Log.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOFeature.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <cmath>
#include <initializer_list>

namespace
{
// The soldier's current action is one of the group's.
int32_t InActionGroup(const char* slot, HLOID id, std::initializer_list<int32_t> group)
{
    // An unknown id answers 0, the same as a soldier whose action lies outside the group, so a
    // script cannot tell the two apart from the result.
    CHLOGrunt* soldier = ScriptLookUpGrunt(slot, id);
    if (!soldier)
        return 0;
    for (int32_t action : group)
        if (soldier->action == action)
            return 1;
    return 0;
}

// Both ends of the range count, so passing the same stance as low and high asks for exactly that
// one. The null test comes first in the chain, so the stance is read only from a soldier that was
// found; an unknown id answers 0.
int32_t StanceIs(const char* slot, HLOID id, int32_t low, int32_t high)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt(slot, id);
    return soldier && soldier->stance >= low && soldier->stance <= high ? 1 : 0;
}

// The soldier's AI stance change (with its headroom test and random hold);
// the requested stance follows whatever it answered.
int32_t ChangeStance(const char* slot, HLOID id, int32_t stance)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt(slot, id);
    // A dead soldier takes no stance: he lies as he fell.
    if (!soldier || soldier->health <= 0.0f)
        return 0;
    // Only a crawl request made while QueryState(1) answers nonzero goes through TrySetStance;
    // every other stance, and a crawl otherwise, goes through SetStanceWithDelay. The answer is
    // kept so that it can be returned after baseStance is written, whichever branch gave it.
    const int32_t result = stance == STANCE_CRAWL && soldier->QueryState(1)
                               ? soldier->TrySetStance(stance, 1)
                               : soldier->SetStanceWithDelay(stance, 1);
    soldier->baseStance = stance;
    return result;
}

// Works on the state word that every CHLO has, so the id may name any object and not just a unit.
// The unit-only bits live in unitFlags, a separate word that the ScriptSetUnitFlag slots and
// UnitFlagsAre deal with; the same bit value means something different in each.
ScriptObject* SetStateFlag(const char* slot, HLOID id, uint32_t bit, int32_t on)
{
    CHLO* object = ScriptLookUpObject(slot, id);
    if (!object)
        return nullptr;
    SetScriptBits(object->flags, bit, on);
    return AsScriptObject(object);
}

// The mask picks the bits that are looked at and the value says how they must stand: a mask bit
// missing from the value has to be clear. With mask 0x6 and value 0x2, flags 0xA match (0xA & 0x6
// is 0x2) but flags 0xE do not (0x6). The value must stay within the mask, or no unit can match.
int32_t UnitFlagsAre(const char* slot, HLOID id, uint32_t mask, uint32_t value)
{
    CHLOUnit* unit = ScriptLookUpUnit(slot, id);
    return unit && (unit->unitFlags & mask) == value ? 1 : 0;
}

constexpr uint32_t STATE_HUNTING = 0x8;
constexpr uint32_t UNIT_DROPS_INVENTORY = UNIT_DROP_INVENTORY;

// Only the value 1 lets him acquire targets.
void AcquireTargets(CHLOUnit* unit, int32_t value, int32_t reset)
{
    // A script value of 2 or -1 is passed on as 0, not as true. The reset argument goes through
    // unchanged.
    unit->SetCanAcquireTargets(value == 1 ? 1 : 0, reset);
}
} // namespace

extern "C" float Script_UnitSetVisualRange(HLOID id, float range)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitSetVisualRange", id);
    if (!unit)
        return 0.0f;
    unit->SetVisualRange(range);
    // Hands back the range that was asked for, not one read back from the unit.
    return range;
}

extern "C" void Script_UnitSetDefaultVisualRange(HLOID id)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitSetDefaultVisualRange", id))
        unit->RestoreVisualRange();
}

extern "C" ScriptObject* Script_GruntSetFlag8(HLOID id, int32_t on)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSetFlag8", id);
    if (!soldier)
        return nullptr;
    // Only the lowest bit of the argument counts here: 1 and 3 set the flag, 0 and 2 clear it.
    // SetStateFlag hands its argument on whole instead.
    SetScriptBits(soldier->flags3, GRUNT3_INIT_8, on & 1);
    return AsScriptObject(soldier);
}

extern "C" int32_t Script_UnitCanSee(HLOID id, HLOID otherId)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitCanSee", id);
    CHLO* other = ScriptLookUpObject("UnitCanSee", otherId);
    // Both ids are looked up before either is tested, and the answer is 0 if one of them is
    // unknown, just as when the unit does not see the object.
    return unit && other ? unit->CanSee(other, 16, 1, 0, 0) : 0;
}

extern "C" int32_t Script_UnitHasTrackedThreat(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitHasTrackedThreat", id);
    return unit ? unit->HasTrackedThreat() : 0;
}

extern "C" ScriptObject* Script_UnitSetFlag20000(HLOID id, int32_t on)
{
    return ScriptSetUnitFlag("UnitSetFlag20000", id, UNIT_ON_FOOT, on);
}

extern "C" ScriptObject* Script_UnitEnableStateFlag8000(HLOID id, int32_t enable)
{
    // The sense is turned round: the slot enables damage while the bit forbids it, so a nonzero
    // argument clears the bit and 0 sets it.
    return SetStateFlag("UnitEnableStateFlag8000", id, HLOFLAG_NO_DAMAGE, !enable);
}

extern "C" ScriptObject* Script_UnitSetLocked(HLOID id, int32_t on)
{
    // Changes just the bit in the state word, and on any kind of object. UnitSetLockedWithItem
    // goes through the unit's SetLocked method instead, so the two are not interchangeable.
    return SetStateFlag("UnitSetLocked", id, HLOFLAG_BEHAVIOUR_LOCKED, on);
}

extern "C" ScriptObject* Script_UnitSetStateFlag8(HLOID id)
{
    return SetStateFlag("UnitSetStateFlag8", id, STATE_HUNTING, 1);
}

extern "C" ScriptObject* Script_UnitClearStateFlag8(HLOID id)
{
    return SetStateFlag("UnitClearStateFlag8", id, STATE_HUNTING, 0);
}

extern "C" int32_t Script_UnitIsTrackingThreat(HLOID id, HLOID otherId)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitIsTrackingThreat", id);
    CHLO* other = ScriptLookUpObject("UnitIsTrackingThreat", otherId);
    return unit && other ? unit->IsTrackedThreat(other) : 0;
}

extern "C" int32_t Script_UnitSetCanAcquireTargets(HLOID id, int32_t value, int32_t reset)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitSetCanAcquireTargets", id);
    if (!unit)
        return 0;
    // The slot answers 0 whether or not the unit was found, so its result tells a script nothing.
    AcquireTargets(unit, value, reset);
    return 0;
}

extern "C" int32_t Script_UnitIgnoreDistractions(HLOID id, int32_t on)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitIgnoreDistractions", id);
    if (!unit)
        return 0;
    unit->SetTargetsIgnored(on);
    return 0;
}

extern "C" int32_t Script_UnitHasMoved(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitHasMoved", id);
    // Any object can be asked, not only a unit; an unknown id counts as not having moved.
    return object ? object->HasMoved() : 0;
}

// Only a destructible goes through its destruction; another kind's health
// word means something else.
extern "C" void Script_DestroyObject(HLOID id)
{
    CHLO* object = ScriptLookUpObject("DestroyObject", id);
    if (!object)
        return;
    if (object->type != HLOTYPE_DESTRUCTIBLE)
    {
        LogWarning("DestroyObject", "object %d is not a destructible", int(id));
        return;
    }
    // The cast holds only because the type was checked above; keep that test in front of it.
    auto* destructible = static_cast<CHLODestructible*>(object);
    // The damage is taken from the current health plus one, so it exceeds what is left however
    // much that is: a destructible at 50 is dealt 51.
    destructible->ApplyDamage(destructible->health + 1.0f, nullptr);
}

extern "C" void Script_UnitSetCanAcquireTargetsIfUnit(HLOID id, int32_t value, int32_t reset)
{
    CHLO* object = ScriptLookUpObject("UnitSetCanAcquireTargetsIfUnit", id);
    // The id is looked up as a plain object and asked whether it is a unit before the cast. A
    // script can therefore pass an id of any kind, and one that is not a unit is left as it was.
    if (object && object->IsUnit())
        AcquireTargets(static_cast<CHLOUnit*>(object), value, reset);
}

extern "C" void Script_UnitSetHealthFraction(HLOID id, float fraction)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitSetHealthFraction", id))
        unit->SetHealthFraction(fraction);
}

// The four action groups A to D have no number in common, so a soldier's current action puts him
// in at most one of them. Keep that in mind when adding an action to a list, since a script may
// ask several groups in turn.
extern "C" int32_t Script_GruntIsInActionGroupA(HLOID id)
{
    return InActionGroup("GruntIsInActionGroupA", id, {7, 8, 9, 15, 79, 138});
}

extern "C" int32_t Script_GruntIsInActionGroupB(HLOID id)
{
    return InActionGroup("GruntIsInActionGroupB", id, {10, 16, 80, 85});
}

extern "C" int32_t Script_UnitHasFlags2000And4000(HLOID id)
{
    // Mask and value are the same pair, so both bits must be up.
    return UnitFlagsAre("UnitHasFlags2000And4000", id, UNIT_SIDESTEP_ANIM | UNIT_SIDESTEP_LEFT,
                        UNIT_SIDESTEP_ANIM | UNIT_SIDESTEP_LEFT);
}

extern "C" int32_t Script_UnitHasFlag2000Only(HLOID id)
{
    // Here the second bit is in the mask but not in the value, so it must be clear. For the same
    // flags this slot and UnitHasFlags2000And4000 can never both answer 1. Bits outside the pair
    // are not looked at.
    return UnitFlagsAre("UnitHasFlag2000Only", id, UNIT_SIDESTEP_ANIM | UNIT_SIDESTEP_LEFT,
                        UNIT_SIDESTEP_ANIM);
}

extern "C" int32_t Script_GruntIsInActionGroupC(HLOID id)
{
    return InActionGroup("GruntIsInActionGroupC", id, {5, 13, 77});
}

extern "C" int32_t Script_GruntIsInActionGroupD(HLOID id)
{
    return InActionGroup("GruntIsInActionGroupD", id, {6, 14, 78});
}

extern "C" int32_t Script_GruntIsKneeling(HLOID id)
{
    return StanceIs("GruntIsKneeling", id, STANCE_KNEEL, STANCE_KNEEL);
}

extern "C" int32_t Script_GruntIsStanding(HLOID id)
{
    // The one stance question that spans two stances. It relies on walk and run being neighbours
    // in the numbering, so a stance placed between them would count as standing too.
    return StanceIs("GruntIsStanding", id, STANCE_WALK, STANCE_RUN);
}

extern "C" int32_t Script_GruntIsCrawling(HLOID id)
{
    return StanceIs("GruntIsCrawling", id, STANCE_CRAWL, STANCE_CRAWL);
}

extern "C" int32_t Script_UnitIsReallyDead(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("UnitIsReallyDead", id);
    // An unknown id answers 0, so a soldier who can no longer be looked up does not count as dead
    // here.
    return soldier ? soldier->IsReallyDead() : 0;
}

extern "C" ScriptObject* Script_UnitSetFlag800(HLOID id, int32_t on)
{
    return ScriptSetUnitFlag("UnitSetFlag800", id, UNIT_IDLE_FIDGETS, on);
}

// Any firearm he carries holds rounds, loaded or spare. An unknown id
// answers 1, so a script waiting for a soldier to run dry never fires on one
// that is gone.
extern "C" int32_t Script_GruntHasAmmo(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntHasAmmo", id);
    if (!soldier)
        return 1;
    // An empty slot holds null and must be passed over before the item is asked anything. The
    // search stops at the first firearm with rounds, and items of other kinds are skipped whatever
    // their count.
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (CHLOItem* item = soldier->inventory[i]; item && item->IsFirearm() && item->GetCount() > 0)
            return 1;
    return 0;
}

extern "C" ScriptObject* Script_UnitEnableFlag200(HLOID id, int32_t enable)
{
    // Turned round like UnitEnableStateFlag8000: enabling clears the silent bit, and 0 sets it.
    return ScriptSetUnitFlag("UnitEnableFlag200", id, UNIT_SILENT, !enable);
}

extern "C" int32_t Script_UnitGetStateFlag10(HLOID id)
{
    CHLO* object = ScriptLookUpObject("UnitGetStateFlag10", id);
    return object && (object->flags & HLOFLAG_RUSH) ? 1 : 0;
}

extern "C" ScriptObject* Script_UnitSetStateFlag10(HLOID id, int32_t on)
{
    return SetStateFlag("UnitSetStateFlag10", id, HLOFLAG_RUSH, on);
}

extern "C" ScriptObject* Script_UnitSetFlag10000(HLOID id)
{
    return ScriptSetUnitFlag("UnitSetFlag10000", id, UNIT_DROPS_INVENTORY, 1);
}

extern "C" float Script_UnitGetSkillFactor(HLOID id, float value)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitGetSkillFactor", id);
    // An unknown id answers 0.0, not the value that was passed in.
    return unit ? unit->GetSkillFactor(3, value) : 0.0f;
}

extern "C" void Script_GruntSetAlertnessLevel(HLOID id, int32_t level)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("GruntSetAlertnessLevel", id))
        unit->SetAlertnessLevel(level);
}

extern "C" void Script_UnitSetCurrentAlertness(HLOID id, int32_t level)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitSetCurrentAlertness", id))
        unit->UpdateAlertness(level);
}

extern "C" int32_t Script_GruntGetAlertnessLevel(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("GruntGetAlertnessLevel", id);
    // An unknown id reads as sleeping, so a script cannot tell a missing unit from one that
    // sleeps.
    return unit ? unit->alertness : ALERTNESS_SLEEPING;
}

extern "C" void Script_GruntAddAlertCount(HLOID id)
{
    constexpr int32_t MOST_ALERTS = 4;
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntAddAlertCount", id);
    // Testing before the increment keeps the count from being raised past four. At the limit the
    // slot returns before the time is written, so further calls do not refresh alertCountTime
    // either.
    if (!soldier || soldier->alertCount >= MOST_ALERTS)
        return;
    ++soldier->alertCount;
    soldier->alertCountTime = HLOGameTime();
}

extern "C" void Script_GruntLowerAlertnessLevel(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("GruntLowerAlertnessLevel", id);
    if (!unit)
        return;
    // One step per call and never below the requested level: from 3 with 1 requested, three calls
    // leave 2, 1 and 1.
    if (unit->alertness > unit->requestedAlertness)
        --unit->alertness;
    // Stamped even when the level was already at its floor and did not change.
    unit->alertnessFallTime = HLOGameTime();
}

extern "C" ScriptObject* Script_UnitSetFlag20(HLOID id)
{
    return ScriptSetUnitFlag("UnitSetFlag20", id, UNIT_NO_FLEE, 1);
}

extern "C" ScriptObject* Script_GruntSetTriggerTime(HLOID id, int32_t time)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSetTriggerTime", id);
    if (!soldier)
        return nullptr;
    // Stored unsigned, so a negative script time becomes a very large one: -1 is kept as
    // 4294967295. GruntGetLastShotTime reads the same field and casts it back, giving the script
    // its -1 again.
    soldier->lastShotTime = uint32_t(time);
    return AsScriptObject(soldier);
}

extern "C" ScriptObject* Script_UnitSetFlag4000000(HLOID id, int32_t on)
{
    return ScriptSetUnitFlag("UnitSetFlag4000000", id, UNIT_MOVE_BLOCKED, on);
}

extern "C" int32_t Script_GruntResetAndApplyRule27(HLOID id)
{
    constexpr int32_t RULE_CHARGE_TRIGGER = 27;
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntResetAndApplyRule27", id);
    return soldier ? soldier->ApplyStateRule(RULE_CHARGE_TRIGGER) : 0;
}

extern "C" void Script_GruntGib(HLOID id)
{
    if (CHLOGrunt* soldier = ScriptLookUpGrunt("GruntGib", id))
        soldier->TryGib(99999.9f, 0, nullptr, 1);
}

extern "C" int32_t Script_GruntModeWalk(HLOID id)
{
    return ChangeStance("GruntModeWalk", id, STANCE_WALK);
}

extern "C" int32_t Script_GruntModeRun(HLOID id)
{
    return ChangeStance("GruntModeRun", id, STANCE_RUN);
}

extern "C" int32_t Script_GruntModeKneel(HLOID id)
{
    return ChangeStance("GruntModeKneel", id, STANCE_KNEEL);
}

// The only one of the four mode slots whose request can take the TrySetStance branch in
// ChangeStance.
extern "C" int32_t Script_GruntModeCrawl(HLOID id)
{
    return ChangeStance("GruntModeCrawl", id, STANCE_CRAWL);
}

extern "C" void Script_UnitSetFlag100(HLOID id, int32_t on)
{
    if (CHLOUnit* unit = ScriptLookUpUnit("UnitSetFlag100", id))
        unit->SetMayPursue(on);
}

extern "C" void Script_UnitFaceWaypoint(HLOID id, int32_t waypoint)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitFaceWaypoint", id);
    // Filled in by the waypoint lookup, so it may be read only after that lookup has succeeded.
    FVEC3 point;
    if (!unit || !ScriptLookUpWaypoint("UnitFaceWaypoint", waypoint, &point))
        return;
    // Toward the waypoint: the angles of the way from the unit to it.
    FVEC3 angles;
    GetAnglesBetweenPoints(point, unit->GetPosition(), angles);
    // Only the first two angles are kept for the facing; the third is always zero.
    angles.z = 0.0f;
    unit->SetBaseFacing(angles, 0);
}

// Measured from the start rotation, not the current facing. The yaw is
// brought into [0, 360) in one step, so no angle (however large) keeps the
// script waiting; an angle that is not a number leaves the facing alone.
extern "C" void Script_UnitTurnBy(HLOID id, float degrees)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitTurnBy", id);
    if (!unit)
        return;
    float yaw = unit->startRotation.y + degrees;
    // This must come before the fmod: the remainder of an infinite yaw is not a number, every
    // comparison below would then be false, and the bad value would reach SetBaseFacing.
    if (!std::isfinite(yaw))
    {
        LogWarning("UnitTurnBy", "unit %d cannot turn by %f degrees", int(id), double(degrees));
        return;
    }
    // The remainder keeps the sign of the yaw, hence the correction below. From 90, a turn by -200
    // gives -110, which becomes 250; a turn by 700 gives 790, which becomes 70.
    yaw = std::fmod(yaw, 360.0f);
    if (yaw < 0.0f)
        yaw += 360.0f;
    // A tiny negative yaw such as -0.000001 rounds to exactly 360 when 360 is added in float,
    // which lies outside the range, so it is taken as 0.
    if (yaw >= 360.0f)
        yaw = 0.0f;
    // Only the yaw is new; the other two angles come unchanged from the start rotation.
    unit->SetBaseFacing(FVEC3(unit->startRotation.x, yaw, unit->startRotation.z), 0);
}
