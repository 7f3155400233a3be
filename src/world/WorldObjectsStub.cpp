#include "world/AATracerManager.h"
#include "world/AttachedEmitters.h"
#include "world/EmitterManager.h"
#include "world/ExplosionManager.h"
#include "world/ParticleGroupManager.h"
#include "world/ParticleSystem.h"
#include "world/RepellerManager.h"
#include "world/SwitchStats.h"
#include "world/WorldEventRing.h"

CRepellerManager::CRepellerManager(int32_t) {}
CRepellerManager::~CRepellerManager() = default;

CWorldEventRing::CWorldEventRing(int32_t) {}
CWorldEventRing::~CWorldEventRing() = default;

CExplosionManager::CExplosionManager(int32_t) {}
CExplosionManager::~CExplosionManager() = default;

CAATracerManager::CAATracerManager(int32_t) {}
CAATracerManager::~CAATracerManager() = default;
void CAATracerManager::SetClock(CGameClock*) {}

CParticleGroupManager::CParticleGroupManager(int32_t, float) {}
CParticleGroupManager::~CParticleGroupManager() = default;
void CParticleGroupManager::SetClock(CGameClock*) {}
void CParticleGroupManager::SetGameCallbacks(GameCallbackLookup, GameCallbackKeyLookup) {}

CParticleSystem::CParticleSystem(const void*, int32_t, CGameClock*) {}
CParticleSystem::~CParticleSystem() = default;

CAttachedEmitters::CAttachedEmitters(int32_t, int32_t) {}
CAttachedEmitters::~CAttachedEmitters() = default;

CEmitterManager::CEmitterManager(int32_t) {}
CEmitterManager::~CEmitterManager() = default;

int32_t loadSwitchStats(char*, int32_t, int32_t)
{
    return 1;
}

SwitchStats* FindSwitchStats(const char*)
{
    return nullptr;
}

void releaseSwitchStats() {}
