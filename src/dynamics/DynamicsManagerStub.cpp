// Stand-in for the dynamics manager: it simulates nothing.

#include "dynamics/DynamicsManager.h"

CDynamicsManager* g_pDynamicsManager = nullptr;

CDynamicsManager::CDynamicsManager() = default;
CDynamicsManager::~CDynamicsManager() = default;
