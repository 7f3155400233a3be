/*
 * Gives the explosion, particle group, attached emitter and emitter managers empty bodies, so they
 * can be built, called and destroyed like working ones while nothing is stored or started.
 */
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"

// The sizes passed to these constructors are ignored; no pool is set aside for them.
CExplosionManager::CExplosionManager(int32_t) {}
CExplosionManager::~CExplosionManager() = default;

CParticleGroupManager::CParticleGroupManager(int32_t, float) {}
CParticleGroupManager::~CParticleGroupManager() = default;
// The clock and the look-ups below are not kept, so they need not outlive the call.
void CParticleGroupManager::SetClock(CGameClock*) {}
void CParticleGroupManager::SetGameCallbacks(GameCallbackLookup, GameCallbackKeyLookup) {}

CAttachedEmitters::CAttachedEmitters(int32_t, int32_t) {}
CAttachedEmitters::~CAttachedEmitters() = default;

CEmitterManager::CEmitterManager(int32_t) {}
CEmitterManager::~CEmitterManager() = default;

// Destruction starts no effect.
void CExplosionManager::SpawnFlameRing(const FVEC3&, float, float) {}
void CExplosionManager::AddExplosion(const FVEC3&, CEnvInstance*, float, float, uint32_t) {}
void CAttachedEmitters::Start(CEnvInstance*, CEnvObject*, int32_t, uint32_t, float, int32_t) {}
void CEmitterManager::TriggerEmitter(int32_t) {}
void CEmitterManager::StopEmitter(int32_t) {}
