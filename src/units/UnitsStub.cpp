#include "units/AIHandler.h"
#include "units/CorpseManager.h"
#include "units/CoverPointManager.h"
#include "units/GameStats.h"
#include "units/HLO.h"
#include "units/HLOManager.h"
#include "units/Routing.h"
#include "units/TimedEventList.h"
#include "units/WaypointManager.h"
#include "world/EnvInstance.h"

CHLOManager::CHLOManager(int32_t, int32_t, int32_t) {}
CHLOManager::~CHLOManager() = default;
void InstallHLOCallbacks()
{
    g_pfnNotifyAllActiveHLOs = NotifyAllActiveHLOs;
    g_pfnIsHLOActive = [](const CHLO* owner) { return owner->IsActive(); };
    g_pfnHLOId = [](const CHLO* owner) { return owner->GetId(); };
    g_pfnHLOFlags = [](const CHLO* owner) { return owner->GetFlags(); };
}

CGameStats::CGameStats() = default;
CGameStats::~CGameStats() = default;

CTimedEventList::CTimedEventList(int32_t) {}
CTimedEventList::~CTimedEventList() = default;
void CTimedEventList::Clear() {}

CWaypointManager::CWaypointManager() = default;
CWaypointManager::~CWaypointManager() = default;

CCoverPointManager::CCoverPointManager() = default;
CCoverPointManager::~CCoverPointManager() = default;
void CCoverPointManager::LinkToWorld() {}
void CCoverPointManager::Update() {}

void CHLOManager::AssignIDs() {}
void CHLOManager::BuildIDLookupArray() {}
void CHLOManager::UpdateAll() {}
void CHLOManager::PurgeHLOs() {}

CCorpseManager::CCorpseManager() = default;
CCorpseManager::~CCorpseManager() = default;
void CCorpseManager::LoadModels(int32_t) {}
void CCorpseManager::RecreateCorpses() {}
void CCorpseManager::Update() {}
void CCorpseManager::Purge() {}

CAIHandler::CAIHandler() = default;
CAIHandler::~CAIHandler() = default;
void CAIHandler::ResetFlockCursor() {}
void CAIHandler::Update() {}

// No routing: a level has neither quad tree nor route markers to read or build.
void constructNoRoutingData() {}
int32_t loadInRoutingData(const char*, int32_t)
{
    return 1;
}
void constructRoutingData() {}
void freeRoutingData() {}
void decayRouteMarkerWeights() {}
