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

    // Every object without an id takes the next free one (level start).
    void AssignIDs();
    // The id look-up array over all objects (level start).
    void BuildIDLookupArray();
    // Every object's update (level frame).
    void UpdateAll();
    // Frees every object (level stop).
    void PurgeHLOs();
};

// The object factory through which the environment reader makes the game's objects.
void InstallHLOCallbacks();
// The object factory the environment reader is given: makes the object a
// placement describes, or none.
CHLO* CreateHLO_callback(HLOPlacement* placement);
