// The guard-area questions of the units, answered through the game rules'
// links.

#include "units/GuardAreaQueries.h"

#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

GuardAreaLinks g_GuardAreaLinks = {
    [](uint32_t) { return -1; },
    [](int32_t, int32_t) {},
};

uint32_t GetZoneNameHash(const CHLO* object)
{
    // An object definition keeps its name as that hash.
    return object && object->zone && object->zone->m_pObject ? object->zone->m_pObject->m_NameHash : 0;
}

uint32_t GetHLOArea(int32_t hloId)
{
    return GetZoneNameHash(g_pHLOManager ? g_pHLOManager->GetHLOByID(hloId) : nullptr);
}

int32_t GetHLOGuardAreaIndex(int32_t hloId)
{
    return g_GuardAreaLinks.areaOfZoneHash(GetHLOArea(hloId));
}

int32_t GetUnitGuardAreaIndex(const CHLOUnit* unit)
{
    return g_GuardAreaLinks.areaOfZoneHash(GetZoneNameHash(unit));
}

void SetUnitGuardAreaValue(const CHLOUnit* unit, int32_t value)
{
    if (unit)
        g_GuardAreaLinks.setValue(unit->GetId(), value);
}
