// Stand-in for the decal manager: it holds no decals.

#include "render/DecalManager.h"

CDecalManager::CDecalManager(int32_t enabled) : m_Enabled(enabled) {}
CDecalManager::~CDecalManager() = default;
void CDecalManager::Clear() {}
void CDecalManager::RemoveForInstance(CEnvInstance*) {}
