#pragma once
// Emitters attached to instances.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;

class CAttachedEmitters
{
public:
    CAttachedEmitters(int32_t count, int32_t perInstance);
    virtual ~CAttachedEmitters();

    // The debris and emitters an instance starts when it is destroyed.
    static void Start(CEnvInstance* instance, CEnvObject* debrisObject, int32_t debrisCount, uint32_t mask,
                      float scale, int32_t withExplosion);
};
