#pragma once
// What several families of script functions look up from a script's index
// or hand back through a script's pointer.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

struct WaypointRecord;

// The level's waypoint of a script's index; a bad index (the -1 that ends a
// chain among them) is refused with a message naming the slot.
WaypointRecord* ScriptWaypoint(int32_t index, const char* slot);
// Copies the position into the script's three floats; answers them.
float* WriteScriptPosition(float* out, const FVEC3& position);
