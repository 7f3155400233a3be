#include "units/GameStats.h"

CGameStats::CGameStats() = default;
CGameStats::~CGameStats() = default;
