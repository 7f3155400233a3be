#pragma once
// The look-ups of the script functions that test the id they are given: the
// object, unit or soldier of an HLO id, or none with a warning naming the
// slot that was asked.

#include "Tessaro3/Base/Log.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

inline CHLO* ScriptObjectById(HLOID id, const char* caller)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object)
        LogWarning(caller, "no object has id %d", int(id));
    return object;
}

inline CHLOUnit* ScriptUnitById(HLOID id, const char* caller)
{
    CHLO* object = ScriptObjectById(id, caller);
    if (object && !object->IsUnit())
    {
        LogWarning(caller, "object %d is not a unit", int(id));
        return nullptr;
    }
    return static_cast<CHLOUnit*>(object);
}

inline CHLOGrunt* ScriptSoldierById(HLOID id, const char* caller)
{
    CHLO* object = ScriptObjectById(id, caller);
    if (object && object->type != HLOTYPE_GRUNT)
    {
        LogWarning(caller, "object %d is not a soldier", int(id));
        return nullptr;
    }
    return static_cast<CHLOGrunt*>(object);
}
