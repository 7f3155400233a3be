#pragma once
// The mission's questions to the units: the health of what the objectives
// list, whether a soldier counts as dead, and whether a unit lies in a region;
// and what the units ask of the mission.

#include <cstdint>

class CHLO;
struct _REGION;

// Unit or destructible: its health; feature: the feature's; anything else 1.
float MissionObjectHealth(CHLO* object);
// A soldier out of the fight for good: his cached mark, or no health and
// inactive, of another side, of a side hostile to side 0 or down for more
// than 180 s.
int32_t MissionSoldierReallyDead(CHLO* soldier);
// The region test of a unit: a soldier meets the region with any of his
// contact spheres, any other object with its position.
int32_t MissionObjectInRegion(CHLO* object, const _REGION* region);
// Installs the three into the mission's world calls, and gives the units the
// mission's state, its level index and its pick-up objectives.
void InstallMissionUnitQueries();
