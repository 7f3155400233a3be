#pragma once
// Particle emitters placed in the world.

#include <cstdint>

class CEmitterManager
{
public:
    explicit CEmitterManager(int32_t emitters);
    virtual ~CEmitterManager();
};
