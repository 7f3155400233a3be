#pragma once
// The guard-area questions the units ask: the area an object stands in and
// the write-back of a unit's on flag when its damage, death or a script
// switches it. The level's areas belong to the game rules, which answer
// through the links below (no areas: -1 and nothing).

#include <cstdint>

class CHLO;
class CHLOUnit;

struct GuardAreaLinks
{
    // The index of the first area whose zone list holds the hash; -1 none.
    int32_t (*areaOfZoneHash)(uint32_t zoneHash);
    // Sets the on flag of every member entry with the id (unless the area
    // update holds its override).
    void (*setValue)(int32_t hloId, int32_t value);
};
extern GuardAreaLinks g_GuardAreaLinks;

// The zone name hash of an object (the hash of its zone instance's object
// name); 0 without a zone.
uint32_t GetZoneNameHash(const CHLO* object);
// The same for an object by id; 0 when it does not exist or has no zone.
uint32_t GetHLOArea(int32_t hloId);
// The area of a unit; a unit without a zone answers as hash 0 does.
int32_t GetUnitGuardAreaIndex(const CHLOUnit* unit);
void SetUnitGuardAreaValue(const CHLOUnit* unit, int32_t value);
