#pragma once
// The cache of skeletal animations.

#include <cstdint>

class CAnimManager
{
public:
    CAnimManager();
    virtual ~CAnimManager();
};
