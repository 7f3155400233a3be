#pragma once
// How the unit, equipment and player script functions resolve what a level
// script hands them: an object id, a region index, a waypoint index. A miss
// (no such object, an object of another kind, an index that names nothing)
// is logged under the slot's name, and the slot then gives its neutral answer.

#include "Tessaro3/Core/geometry/Maths.h"
#include "script/LevelScriptInterface.h"
#include "units/objects/HLO.h"
#include "units/objects/HLOManager.h"

#include <cstdint>

class CHLOFeature;
class CHLOGrunt;
class CHLOItem;
class CHLOUnit;
class CHLOVehicle;
class CHLOWeapon;
struct _REGION;

// The object with the id; null (logged) when none has it.
CHLO* ScriptLookUpObject(const char* slot, HLOID id);
// The same without a note: for ids a script may pass as "none" (-1).
CHLO* ScriptFindObject(HLOID id);
// The object when it is of the kind (a unit: soldier or vehicle); null
// (logged) when it is missing or of another kind.
CHLOUnit* ScriptLookUpUnit(const char* slot, HLOID id);
CHLOGrunt* ScriptLookUpGrunt(const char* slot, HLOID id);
CHLOVehicle* ScriptLookUpVehicle(const char* slot, HLOID id);
CHLOWeapon* ScriptLookUpWeapon(const char* slot, HLOID id);
// An item or a weapon: anything a soldier can carry.
CHLOItem* ScriptLookUpItem(const char* slot, HLOID id);
CHLOFeature* ScriptLookUpFeature(const char* slot, HLOID id);
// The region of the index; null (logged) for an index the level lacks.
const _REGION* ScriptLookUpRegion(const char* slot, int32_t index);
// The waypoint's position; 0 (logged) for an index the level lacks.
int32_t ScriptLookUpWaypoint(const char* slot, int32_t index, FVEC3* position);
// A position a script passes by pointer; 0 (logged) for a null pointer.
int32_t ScriptReadPoint(const char* slot, const float* point, FVEC3* out);
// The centre of a region: a box's or a sphere's.
FVEC3 ScriptRegionCentre(const _REGION& region);

// An object as the slots hand it back to a script.
inline ScriptObject* AsScriptObject(CHLO* object)
{
    return reinterpret_cast<ScriptObject*>(object);
}
void SetScriptBits(uint32_t& word, uint32_t bits, int32_t on);
// A bit of a unit's flag word set or cleared; the unit, null (logged) when
// the id names none.
ScriptObject* ScriptSetUnitFlag(const char* slot, HLOID id, uint32_t bit, int32_t on);

// Every object of the type on every side, each side's active ones first.
template <class F> void ForEachHLOOfType(uint32_t type, F function)
{
    if (!g_pHLOManager)
        return;
    for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
    {
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, type); object; object = object->next)
            function(object);
        for (CHLO* object = g_pHLOManager->GetFirstInactive(side, type); object; object = object->next)
            function(object);
    }
}
