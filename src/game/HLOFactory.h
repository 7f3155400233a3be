#pragma once
// The high-level object factory that the object manager creates every object through.

#include "units/objects/HLO.h"

// The new object of the placement's type, built with the stat record its stat
// name selects; null when the stat is unknown or the object cannot be made.
CHLO* NewHLO_callback(HLOPlacement* placement);
// Writes the object type that the stat record's kind selects into the placement.
void HLOTypeForStatKind(HLOPlacement& placement, const void* statRecord);
