// Stand-in for the object manager: there are no high-level objects to tell.

#include "units/HLO.h"
#include "units/HLOManager.h"

void NotifyAllActiveHLOs() {}

// The level's placements stay listed (GetLevelPlacements) for the object
// factory; no object is made from them here.
CHLO* CreateHLO_callback(HLOPlacement*)
{
    return nullptr;
}
