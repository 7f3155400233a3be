#pragma once
// The cover points of a level.

#include <cstdint>

class CCoverPointManager
{
public:
    CCoverPointManager();
    virtual ~CCoverPointManager();

    // The cover points find their places in the loaded world (level start).
    void LinkToWorld();
    void Update();
};
