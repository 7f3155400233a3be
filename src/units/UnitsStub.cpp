#include "units/CoverPointManager.h"
#include "units/GameStats.h"
#include "units/WaypointManager.h"

CGameStats::CGameStats() = default;
CGameStats::~CGameStats() = default;

CWaypointManager::CWaypointManager() = default;
CWaypointManager::~CWaypointManager() = default;

CCoverPointManager::CCoverPointManager() = default;
CCoverPointManager::~CCoverPointManager() = default;
