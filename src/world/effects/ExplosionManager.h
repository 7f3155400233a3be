#pragma once
// Running explosions.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;

class CExplosionManager
{
public:
    explicit CExplosionManager(int32_t explosions);
    virtual ~CExplosionManager();
    void Update();

    // Started when an instance is destroyed.
    static void SpawnFlameRing(const FVEC3& position, float radius, float density);
    static void AddExplosion(const FVEC3& position, CEnvInstance* owner, float radius, float damage,
                             uint32_t flags);
};
