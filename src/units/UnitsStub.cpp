#include "units/CoverPointManager.h"
#include "units/GameStats.h"
#include "units/HLOManager.h"
#include "units/TimedEventList.h"
#include "units/WaypointManager.h"

CHLOManager::CHLOManager(int32_t, int32_t, int32_t) {}
CHLOManager::~CHLOManager() = default;
void InstallHLOCallbacks() {}

CGameStats::CGameStats() = default;
CGameStats::~CGameStats() = default;

CTimedEventList::CTimedEventList(int32_t) {}
CTimedEventList::~CTimedEventList() = default;

CWaypointManager::CWaypointManager() = default;
CWaypointManager::~CWaypointManager() = default;

CCoverPointManager::CCoverPointManager() = default;
CCoverPointManager::~CCoverPointManager() = default;
