// The script functions that switch single units: their soldier flags, damage,
// drawing and AI, activation and health, where they look, aim and track, and
// the game-wide switches of remarks, triggers, item use and standing.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptObjects.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"

#include <algorithm>

namespace
{
constexpr int32_t BEHAVIOUR_TURN_ON_SPOT_TO_BASE_ROTATION = 7;
constexpr int32_t LOOK_JOINT = 21;

// The script's handle is the object's own address under another type. Nothing is copied and no
// ownership passes, so the handle is good only as long as the object lives.
ScriptObject* AsScript(CHLO* object)
{
    return reinterpret_cast<ScriptObject*>(object);
}

// Sets or clears a bit of a soldier's flag word; the soldier, or null.
ScriptObject* SoldierFlag(HLOID id, int32_t on, uint32_t bit, const char* caller)
{
    CHLOGrunt* soldier = ScriptSoldierById(id, caller);
    if (!soldier)
        return nullptr;
    // Any nonzero argument sets the bit, and the other bits of flags2 keep their state either way.
    if (on)
        soldier->flags2 |= bit;
    else
        soldier->flags2 &= ~bit;
    return AsScript(soldier);
}

// The counterpart of SoldierFlag for unitFlags, the word that all units have. A bit constant
// belongs to one word only, so a GRUNT2 bit must not be passed here nor a UNIT bit there.
ScriptObject* UnitFlag(HLOID id, int32_t on, uint32_t bit, const char* caller)
{
    CHLOUnit* unit = ScriptUnitById(id, caller);
    if (!unit)
        return nullptr;
    if (on)
        unit->unitFlags |= bit;
    else
        unit->unitFlags &= ~bit;
    return AsScript(unit);
}

// Brings an angle into -180 to 180, both ends included, by whole turns: 270 becomes -90 and -190
// becomes 170. Each pass takes off one turn, so it suits angles that are only a few turns out.
float Wrap180(float angle)
{
    while (angle > 180.0f)
        angle -= 360.0f;
    while (angle < -180.0f)
        angle += 360.0f;
    return angle;
}

// A soldier looks from his head (joint 21), anything else from its instance.
FVEC3 LookPoint(CHLO* object, int32_t joint)
{
    // The object's position stands as the answer unless it is a soldier, whose joint then replaces
    // it. For any other type the joint number is ignored.
    FVEC3 point = object->GetPosition();
    if (object->type == HLOTYPE_GRUNT)
        static_cast<CHLOUnit*>(object)->GetBonePosition(joint, &point);
    return point;
}

// Shared by the three look-at slots. The angles run from the unit's own look point to the target
// point, and the same wrapped angles serve as base facing and as aim. The base facing is set
// before the behaviour that turns the unit to it.
void TurnUnitToward(CHLOUnit* unit, const FVEC3& point)
{
    FVEC3 angles;
    GetAnglesBetweenPoints(LookPoint(unit, LOOK_JOINT), point, angles);
    angles.x = Wrap180(angles.x);
    angles.y = Wrap180(angles.y);
    unit->SetBaseFacing(angles, 0);
    unit->SetBehaviour(BEHAVIOUR_TURN_ON_SPOT_TO_BASE_ROTATION);
    unit->SetAimPoint(angles);
}
} // namespace

// ---- Soldier flag words ----

extern "C" ScriptObject* Script_GruntSetSilent(HLOID id, int32_t on)
{
    return SoldierFlag(id, on, GRUNT2_SILENT, "GruntSetSilent");
}

extern "C" ScriptObject* Script_GruntSetFlag40000(HLOID id, int32_t on)
{
    return SoldierFlag(id, on, GRUNT2_SCRIPT_PANIC_A, "GruntSetFlag40000");
}

extern "C" ScriptObject* Script_GruntSetFlag2000000(HLOID id, int32_t on)
{
    return SoldierFlag(id, on, GRUNT2_SCRIPT_PANIC_B, "GruntSetFlag2000000");
}

extern "C" ScriptObject* Script_GruntSetFlag20000(HLOID id, int32_t on)
{
    return SoldierFlag(id, on, 0x20000, "GruntSetFlag20000");
}

extern "C" ScriptObject* Script_GruntSetFlag8000000(HLOID id, int32_t on)
{
    return SoldierFlag(id, on, 0x8000000, "GruntSetFlag8000000");
}

extern "C" ScriptObject* Script_GruntSetHoldFire(HLOID id, int32_t on)
{
    return SoldierFlag(id, on, GRUNT2_HOLD_FIRE, "GruntSetHoldFire");
}

extern "C" ScriptObject* Script_UnitSetFlag400000(HLOID id)
{
    // This slot and its clearing twin look the id up as a soldier and change flags2, not
    // unitFlags, although they are named for units.
    return SoldierFlag(id, 1, 0x400000, "UnitSetFlag400000");
}

extern "C" ScriptObject* Script_UnitClearFlag400000(HLOID id)
{
    return SoldierFlag(id, 0, 0x400000, "UnitClearFlag400000");
}

extern "C" void Script_GruntResetAI(HLOID id)
{
    if (CHLOGrunt* soldier = ScriptSoldierById(id, "GruntResetAI"))
        soldier->ResetAI();
}

extern "C" void Script_UnitSetLockedWithItem(HLOID id, int32_t on)
{
    // Goes through the unit's own SetLocked, where UnitSetLocked changes only the state bit.
    if (CHLOUnit* unit = ScriptUnitById(id, "UnitSetLockedWithItem"))
        unit->SetLocked(on);
}

// ---- Damage, drawing and AI of one unit ----

// The names say the opposite of what the slots do; the scripts and the
// sequences call them for what they do: 456 lets the unit be hurt, 457
// makes it immune.
extern "C" ScriptObject* Script_DisableUnitDamage(HLOID id)
{
    return UnitFlag(id, 0, UNIT_DAMAGE_IMMUNE, "DisableUnitDamage");
}

extern "C" ScriptObject* Script_EnableUnitDamage(HLOID id)
{
    return UnitFlag(id, 1, UNIT_DAMAGE_IMMUNE, "EnableUnitDamage");
}

extern "C" ScriptObject* Script_EnableUnitAI(HLOID id)
{
    return UnitFlag(id, 1, UNIT_AI_ACTIVE, "EnableUnitAI");
}

extern "C" ScriptObject* Script_DisableUnitAI(HLOID id)
{
    return UnitFlag(id, 0, UNIT_AI_ACTIVE, "DisableUnitAI");
}

extern "C" ScriptInstance* Script_EnableObjectRender(HLOID id)
{
    CHLO* object = ScriptObjectById(id, "EnableObjectRender");
    // An object may have no instance, and then there is nothing to show. The script gets null, as
    // for an unknown id.
    if (!object || !object->instance)
        return nullptr;
    object->instance->ShowTree();
    // The handle returned is the drawn instance, not the object that the flag slots return.
    return reinterpret_cast<ScriptInstance*>(object->instance);
}

extern "C" void Script_DisableObjectRender(HLOID id)
{
    CHLO* object = ScriptObjectById(id, "DisableObjectRender");
    if (object && object->instance)
        object->instance->HideTree();
}

extern "C" void Script_HLOActivate(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    // An object that is already active is left alone, so repeated calls do not run SetActive(1)
    // again. HLODeactivate makes no such test.
    if (object && !object->IsActive())
        object->SetActive(1);
}

extern "C" void Script_HLODeactivate(HLOID id)
{
    if (CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr)
        object->SetActive(0);
}

extern "C" void Script_UnitSetHealthPercent(HLOID id, float percent)
{
    CHLOUnit* unit = ScriptUnitById(id, "UnitSetHealthPercent");
    // Writes the health directly, without any damage call. The percentage is held to 0 to 100
    // first: with a maximum of 200, 25 gives 50, while 250 gives the full 200 and -5 gives 0.
    if (unit)
        unit->health = unit->GetMaxHealth() * 0.01f * std::clamp(percent, 0.0f, 100.0f);
}

// ---- Looking, aiming and tracking ----

extern "C" void Script_UnitLookAtObject(HLOID id, HLOID target)
{
    CHLOUnit* unit = ScriptUnitById(id, "UnitLookAtObject");
    CHLO* object = ScriptObjectById(target, "UnitLookAtObject");
    // The joint is used at both ends when both are soldiers, so they look head to head.
    if (unit && object)
        TurnUnitToward(unit, LookPoint(object, LOOK_JOINT));
}

extern "C" void Script_UnitLookAtPosition(HLOID id, const float* position)
{
    CHLOUnit* unit = ScriptUnitById(id, "UnitLookAtPosition");
    // The position is three floats in x, y, z order; a null pointer leaves the unit as it is.
    if (unit && position)
        TurnUnitToward(unit, FVEC3(position[0], position[1], position[2]));
}

extern "C" int32_t Script_UnitAimAtObject(HLOID id, HLOID target)
{
    CHLOUnit* unit = ScriptUnitById(id, "UnitAimAtObject");
    CHLO* object = ScriptObjectById(target, "UnitAimAtObject");
    if (!unit || !object)
        return 0;
    unit->TrackThreat(object, 1);
    unit->SetEngageTarget(object);
    // Aiming raises both bits, tracking only the second. The whole word is returned, so success is
    // never 0, which is kept for an id that was not found.
    unit->unitFlags2 |= UNIT2_AIM_AT_FORCED | UNIT2_TRACK_FORCED;
    return int32_t(unit->unitFlags2);
}

extern "C" ScriptObject* Script_UnitStopAiming(HLOID id)
{
    CHLOUnit* unit = ScriptUnitById(id, "UnitStopAiming");
    if (!unit)
        return nullptr;
    // Takes down both bits that UnitAimAtObject raised. The tracked threat and the engage target
    // set there are not reset by this slot.
    unit->unitFlags2 &= ~(UNIT2_AIM_AT_FORCED | UNIT2_TRACK_FORCED);
    return AsScript(unit);
}

extern "C" int32_t Script_UnitTrackObject(HLOID id, HLOID target)
{
    CHLOUnit* unit = ScriptUnitById(id, "UnitTrackObject");
    CHLO* object = ScriptObjectById(target, "UnitTrackObject");
    if (!unit || !object)
        return 0;
    unit->TrackThreat(object, 0);
    unit->SetEngageTarget(object);
    // The aim bit is not touched, so one raised earlier by UnitAimAtObject stays up.
    unit->unitFlags2 |= UNIT2_TRACK_FORCED;
    return int32_t(unit->unitFlags2);
}

extern "C" ScriptObject* Script_UnitStopTracking(HLOID id)
{
    CHLOUnit* unit = ScriptUnitById(id, "UnitStopTracking");
    if (!unit)
        return nullptr;
    // Clears the tracking bit alone; after UnitAimAtObject the aim bit remains until
    // UnitStopAiming.
    unit->unitFlags2 &= ~UNIT2_TRACK_FORCED;
    return AsScript(unit);
}

extern "C" void Script_GruntLookAtGrunt(HLOID id, HLOID target, int32_t joint)
{
    CHLOGrunt* soldier = ScriptSoldierById(id, "GruntLookAtGrunt");
    CHLO* object = ScriptObjectById(target, "GruntLookAtGrunt");
    // The script's joint applies to the target only, and only if that is a soldier; the one who
    // looks still does so from joint 21.
    if (soldier && object)
        TurnUnitToward(soldier, LookPoint(object, joint));
}

extern "C" int32_t Script_GruntGetLastShotTime(HLOID id)
{
    CHLOGrunt* soldier = ScriptSoldierById(id, "GruntGetLastShotTime");
    // Reads the field that GruntSetTriggerTime writes, so a script may get back its own value and
    // not the time of a shot. An unknown id answers 0.
    return soldier ? int32_t(soldier->lastShotTime) : 0;
}

// ---- Game-wide switches ----

extern "C" void Script_SetRemarksEnabled(int32_t value)
{
    // Stored as given, not reduced to 0 or 1; the three switches below do the same.
    g_GruntNoticeRemarks = value;
}

extern "C" void Script_SetTriggersEnabled(int32_t value)
{
    g_ItemFireSwitch = value;
}

// The item screen and the soldier's hand-over test read the one switch.
extern "C" void Script_SetItemUseEnabled(int32_t value)
{
    g_ItemTransferSwitch = value;
}

// Standing is stances 2 and 3 (walk and run) as the soldiers number them.
extern "C" void Script_SetStandingEnabled(int32_t value)
{
    g_UnitStandingSwitch = value;
}

extern "C" int32_t Script_TakeScriptSignal()
{
    // The signal starts raised and reading it lowers it. Being local to this function, it cannot
    // be raised again from elsewhere, so only the first call in a run of the program answers 1.
    static int32_t s_ScriptSignal = 1;
    const int32_t signal = s_ScriptSignal;
    s_ScriptSignal = 0;
    return signal;
}

extern "C" int32_t Script_GetGameFlag()
{
    return 0;
}

extern "C" int32_t Script_IsOptionSet(int32_t letter)
{
    return IsOptionSet(letter) ? 1 : 0;
}

extern "C" int32_t Script_IsOnScreen2()
{
    return g_CurrentScreenId == 2 ? 1 : 0;
}

extern "C" float Script_GetGameTimeSecondsExact()
{
    // Converted to float before the division, so fractions of a second survive: 1500 gives 1.5.
    // Without a clock the answer is 0.
    return g_pGameClock ? float(g_pGameClock->m_Time) / 1000.0f : 0.0f;
}

extern "C" float Script_GetRealTimeSecondsExact()
{
    // The same conversion, but from the interface clock instead of the game clock.
    return g_pInterfaceClock ? float(g_pInterfaceClock->m_Time) / 1000.0f : 0.0f;
}

// ---- Places ----

extern "C" void Script_UnitGetPositionAndArea(HLOID id, float* position, ScriptArea** area)
{
    CHLO* object = ScriptObjectById(id, "UnitGetPositionAndArea");
    // Neither output is written for an unknown id, so the caller should give both a value
    // beforehand.
    if (!object)
        return;
    const FVEC3 at = object->GetPosition();
    // Each output is optional and tested by itself; a position needs room for three floats.
    if (position)
    {
        position[0] = at.x;
        position[1] = at.y;
        position[2] = at.z;
    }
    if (area)
        *area = reinterpret_cast<ScriptArea*>(object->zone);
}

extern "C" int32_t Script_IsValidUnitId(HLOID id)
{
    // The manager is tested first, so the question can be asked before one exists and is answered
    // with 0.
    return g_pHLOManager && g_pHLOManager->IsValidID(id) ? 1 : 0;
}
