#include "units/AIHandler.h"
#include "units/GameStats.h"

CGameStats::CGameStats() = default;
CGameStats::~CGameStats() = default;

CAIHandler::CAIHandler() = default;
CAIHandler::~CAIHandler() = default;
void CAIHandler::ResetFlockCursor() {}
void CAIHandler::Update() {}
