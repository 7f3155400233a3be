#pragma once
// The waypoints of a level.

#include <cstdint>

class CWaypointManager
{
public:
    CWaypointManager();
    virtual ~CWaypointManager();
};
