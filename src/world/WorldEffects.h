#pragma once
// The effects an instance starts when it is destroyed: flame rings and
// explosions, debris bursts, and the level's emitters.

#include "Tessaro3/Core/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;

class CExplosionManager
{
public:
    static void SpawnFlameRing(const FVEC3& position, float radius, float density);
    static void AddExplosion(const FVEC3& position, CEnvInstance* owner, float radius, float damage,
                             uint32_t flags);
};

class CAttachedEmitters
{
public:
    static void Start(CEnvInstance* instance, CEnvObject* debrisObject, int32_t debrisCount, uint32_t mask,
                      float scale, int32_t withExplosion);
};

class CEmitterManager
{
public:
    static void TriggerEmitter(int32_t emitter);
    static void StopEmitter(int32_t emitter);
};
