#pragma once
// The manager of every high-level object of the game (soldiers, vehicles, structures...), kept per side and
// type.

#include <cstdint>

class CHLO;
struct HLOPlacement;

class CHLOManager
{
public:
    CHLOManager(int32_t sides, int32_t types, int32_t value);
    virtual ~CHLOManager();
};

// The object factory through which the environment reader makes the game's objects.
void InstallHLOCallbacks();
// The object factory the environment reader is given: makes the object a
// placement describes, or none.
CHLO* CreateHLO_callback(HLOPlacement* placement);
