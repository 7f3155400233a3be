#pragma once
// The manager of every high-level object of the game (soldiers, vehicles, structures...), kept per side and
// type.

#include <cstdint>

class CHLOManager
{
public:
    CHLOManager(int32_t sides, int32_t types, int32_t value);
    virtual ~CHLOManager();
};

// The object factory through which the environment reader makes the game's objects.
void InstallHLOCallbacks();
