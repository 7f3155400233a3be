// The game's running statistics: counts of events and distances walked.

#include "units/GameStats.h"

CGameStats* g_pGameStats = nullptr;

CGameStats::CGameStats() = default;
CGameStats::~CGameStats() = default;

void CGameStats::Add(int32_t id, float value)
{
    if (id >= 0 && id < COUNTS)
        counts[id]++;
    else if (id >= FIRST_DISTANCE && id < FIRST_DISTANCE + DISTANCES)
        distances[id - FIRST_DISTANCE] += value;
}
