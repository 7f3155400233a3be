#include "units/AIHandler.h"
#include "units/CorpseManager.h"
#include "units/GameStats.h"
#include "units/HLO.h"
#include "units/HLOManager.h"
#include "units/TimedEventList.h"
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
