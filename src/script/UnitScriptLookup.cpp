/*
 * Turns the ids and indices a level script passes into checked game objects, regions and
 * positions. The object look-ups go through ScriptLookUpObject, which logs an unknown id under the
 * calling slot's name; the typed ones then test the kind before casting. A failure gives null or 0
 * after one warning, so callers need only test the result. ScriptFindObject is the silent variant.
 */
#include "script/UnitScriptLookup.h"

#include "Tessaro3/Base/Log.h"
#include "routing/WaypointManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/RegionManager.h"

namespace
{
// Indexed by an object's type value, so the order must follow the HLO type constants.
const char* const KIND_NAMES[HLO_TYPE_COUNT] = {"vehicle",       "soldier", "feature", "destructible",
                                                "flock member",  "item",    "weapon",  "door",
                                                "pop-up target", "corpse"};

const char* KindName(uint32_t type)
{
    return type < uint32_t(HLO_TYPE_COUNT) ? KIND_NAMES[type] : "object of an unknown kind";
}

// The object when its kind is the one asked for; logged otherwise.
CHLO* LookUpOfKind(const char* slot, HLOID id, uint32_t type)
{
    // An unknown id has already been logged by this call, so null passes on without a second
    // warning.
    CHLO* object = ScriptLookUpObject(slot, id);
    if (object && object->type != type)
    {
        LogWarning(slot, "object %d is a %s, not a %s", int(id), KindName(object->type), KindName(type));
        return nullptr;
    }
    return object;
}
} // namespace

CHLO* ScriptFindObject(HLOID id)
{
    return g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
}

CHLO* ScriptLookUpObject(const char* slot, HLOID id)
{
    CHLO* object = ScriptFindObject(id);
    if (!object)
        LogWarning(slot, "no object has the id %d", int(id));
    return object;
}

CHLOUnit* ScriptLookUpUnit(const char* slot, HLOID id)
{
    CHLO* object = ScriptLookUpObject(slot, id);
    if (object && !object->IsUnit())
    {
        LogWarning(slot, "object %d is a %s, not a unit", int(id), KindName(object->type));
        return nullptr;
    }
    // Null stays null through the cast, so the missing object needs no branch of its own.
    return static_cast<CHLOUnit*>(object);
}

CHLOGrunt* ScriptLookUpGrunt(const char* slot, HLOID id)
{
    return static_cast<CHLOGrunt*>(LookUpOfKind(slot, id, HLOTYPE_GRUNT));
}

CHLOVehicle* ScriptLookUpVehicle(const char* slot, HLOID id)
{
    return static_cast<CHLOVehicle*>(LookUpOfKind(slot, id, HLOTYPE_VEHICLE));
}

CHLOWeapon* ScriptLookUpWeapon(const char* slot, HLOID id)
{
    return static_cast<CHLOWeapon*>(LookUpOfKind(slot, id, HLOTYPE_WEAPON));
}

CHLOItem* ScriptLookUpItem(const char* slot, HLOID id)
{
    CHLO* object = ScriptLookUpObject(slot, id);
    // A weapon also counts as an item here, while ScriptLookUpWeapon refuses a plain item.
    if (object && object->type != HLOTYPE_ITEM && object->type != HLOTYPE_WEAPON)
    {
        LogWarning(slot, "object %d is a %s, not an item", int(id), KindName(object->type));
        return nullptr;
    }
    return static_cast<CHLOItem*>(object);
}

CHLOFeature* ScriptLookUpFeature(const char* slot, HLOID id)
{
    return static_cast<CHLOFeature*>(LookUpOfKind(slot, id, HLOTYPE_FEATURE));
}

const _REGION* ScriptLookUpRegion(const char* slot, int32_t index)
{
    const _REGION* region = g_pRegionManager ? g_pRegionManager->GetRegion(index) : nullptr;
    if (!region)
        LogWarning(slot, "the level has no region %d", int(index));
    return region;
}

// On failure the answer is 0 and the position keeps its old value, so callers must test the answer
// before using it.
int32_t ScriptLookUpWaypoint(const char* slot, int32_t index, FVEC3* position)
{
    if (!g_pWaypointManager || !g_pWaypointManager->GetWaypoint(index))
    {
        LogWarning(slot, "the level has no waypoint %d", int(index));
        return 0;
    }
    *position = g_pWaypointManager->GetPosition(index);
    return 1;
}

// The script's pointer must lead to three floats in x, y, z order; with a null pointer the output
// is left untouched.
int32_t ScriptReadPoint(const char* slot, const float* point, FVEC3* out)
{
    if (!point)
    {
        LogWarning(slot, "no position given");
        return 0;
    }
    *out = FVEC3(point[0], point[1], point[2]);
    return 1;
}

FVEC3 ScriptRegionCentre(const _REGION& region)
{
    // A box region keeps its centre inside the box record; the other kinds use the region's own
    // field.
    return region.kind == REGION_BOX ? region.box.centre : region.centre;
}

// Touches only the given bits: with word 5 and bits 4, off gives 1, and on again gives 5. Any
// non-zero value counts as on.
void SetScriptBits(uint32_t& word, uint32_t bits, int32_t on)
{
    if (on)
        word |= bits;
    else
        word &= ~bits;
}

// Answers the unit itself as the script's object, or null with the flags unchanged when the id is
// not a unit's.
ScriptObject* ScriptSetUnitFlag(const char* slot, HLOID id, uint32_t bit, int32_t on)
{
    CHLOUnit* unit = ScriptLookUpUnit(slot, id);
    if (!unit)
        return nullptr;
    SetScriptBits(unit->unitFlags, bit, on);
    return AsScriptObject(unit);
}
