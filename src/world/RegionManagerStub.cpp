// Stand-in for the region manager: the level has no regions.

#include "world/RegionManager.h"

CRegionManager::CRegionManager() = default;
CRegionManager::~CRegionManager() = default;
