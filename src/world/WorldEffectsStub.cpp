// Stand-in for the explosion, debris and emitter managers: destruction starts
// no effect.

#include "world/WorldEffects.h"

void CExplosionManager::SpawnFlameRing(const FVEC3&, float, float) {}
void CExplosionManager::AddExplosion(const FVEC3&, CEnvInstance*, float, float, uint32_t) {}
void CAttachedEmitters::Start(CEnvInstance*, CEnvObject*, int32_t, uint32_t, float, int32_t) {}
void CEmitterManager::TriggerEmitter(int32_t) {}
void CEmitterManager::StopEmitter(int32_t) {}
