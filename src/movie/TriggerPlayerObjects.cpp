/*
 * Holds plain pointers to player objects in file-level state, without owning them. The current
 * object and the list are independent, so clearing the list leaves the current object set.
 */
#include "movie/TriggerPlayerObjects.h"

namespace
{
CHLO* s_PlayerObject = nullptr;
CHLO* s_PlayerObjects[TRIGGER_PLAYER_OBJECTS] = {};
int32_t s_PlayerObjectCount = 0;
} // namespace

void SetTriggerPlayerObject(CHLO* object)
{
    s_PlayerObject = object;
}

int32_t AddTriggerPlayerObject(CHLO* object)
{
    if (s_PlayerObjectCount >= TRIGGER_PLAYER_OBJECTS)
        return 0;
    // Neither null nor an object already listed is turned away.
    s_PlayerObjects[s_PlayerObjectCount++] = object;
    return 1;
}

void ClearTriggerPlayerObjects()
{
    for (CHLO*& entry : s_PlayerObjects)
        entry = nullptr;
    s_PlayerObjectCount = 0;
}

CHLO* GetTriggerPlayerObject()
{
    return s_PlayerObject;
}

int32_t GetTriggerPlayerObjectCount()
{
    return s_PlayerObjectCount;
}

CHLO* GetTriggerPlayerObjectAt(int32_t index)
{
    return index >= 0 && index < s_PlayerObjectCount ? s_PlayerObjects[index] : nullptr;
}
