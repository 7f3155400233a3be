#pragma once
// The level's guard areas: each a set of zones with a list of guards, kept in
// play only while a player's soldier stands in the area. The area data is the
// mission script information's (CLevelInformation); with no areas loaded
// every function answers -1, 0 or nothing.

#include <cstdint>

struct AreaMember;
class CHLOUnit;

// The index of the first area whose zone list holds the hash; -1 none.
int32_t GetGuardAreaIndex(uint32_t zoneHash);
// The member list and count of area i; null and 0 beyond the count.
void GetGuardArea(int32_t i, AreaMember** members, int32_t* count);
// Members of area i whose on flag is set; members of area i that are active.
int32_t CountGuardAreaMembers(int32_t i);
int32_t CountGuardAreaLiveMembers(int32_t i);
// Over all areas: flagged members not dead and (unless includeRiders) not
// riding a vehicle.
int32_t AnyGuardAvailable(int32_t includeRiders);
int32_t CountGuardsAvailable(int32_t includeRiders);
// The unit's entry in the first area that lists it; null when none does.
AreaMember* FindGuardAreaEntry(const CHLOUnit* unit);
// Unless the override is set, every entry with the id takes the value.
void SetGuardAreaValue(int32_t hloId, int32_t value);
void SetGuardAreaOverride(int32_t value);
// The occupied value last acted on for an area index; 0 beyond the count.
int32_t GetZoneValueAt(int32_t area);

void ActivateGuards(AreaMember* members, int32_t count);
void DeactivateGuards(AreaMember* members, int32_t count);
// Keeps one guard of his area active for a squad member no player controls.
void RefreshGuardArea(int32_t unitId, int32_t* slot, const uint8_t* occupied);
// Once a level frame: which areas players stand in, then the guards of the
// areas left go out and those of the areas entered come in.
void UpdateGuardAreas();

// The units' guard-area questions answer from the areas above.
void InstallGuardAreaLinks();

// Prints the area lines each update (the cheat's area-text switch).
extern int32_t g_GuardAreaText;
