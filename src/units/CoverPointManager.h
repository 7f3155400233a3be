#pragma once
// The cover points of a level.

#include <cstdint>

class CCoverPointManager
{
public:
    CCoverPointManager();
    virtual ~CCoverPointManager();
};
