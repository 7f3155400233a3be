#pragma once
// Particle emitters placed in the world.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEmitterManager
{
public:
    explicit CEmitterManager(int32_t emitters);
    virtual ~CEmitterManager();

    static void TriggerEmitter(int32_t emitter);
    static void StopEmitter(int32_t emitter);
};
