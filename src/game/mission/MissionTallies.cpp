// The squad's tallies: what each squad member carried over from earlier
// missions, with his counts of this mission when asked.

#include "game/mission/Mission.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>

namespace
{
constexpr int32_t COUNTER_SHOTS = 0;
constexpr int32_t COUNTER_HITS = 1;
constexpr int32_t COUNTER_HEAD_HITS = 2;
constexpr int32_t COUNTER_BODY_HITS = 3;
constexpr int32_t COUNTER_KILLS = 4;
constexpr int32_t COUNTER_VEHICLES = 5;
// GetSquadTally takes rows 0 to 7. Row 8, ROW_TIME, lies just past this limit, so asking
// GetSquadTally for it gives 0 and GetSquadTime reads it straight from the squad entry.
constexpr int32_t COUNTER_ROWS = 8;
constexpr int32_t ROW_TIME = 8;
} // namespace

uint32_t CMission::GetSquadTally(CHLOGrunt* soldier, int32_t counter, int32_t withCurrent) const
{
    if (!soldier || counter < 0 || counter >= COUNTER_ROWS)
        return 0;
    const uint32_t current = withCurrent ? soldier->counters[counter] : 0;
    const int32_t n = FindSquadIndex(soldier);
    // A soldier without a squad entry has nothing carried over, but his count of this mission
    // still shows when it was asked for.
    return n < 0 ? current : m_Squad[n].tallies[counter] + current;
}

uint32_t CMission::GetSquadTallyDifference(CHLOGrunt* soldier, int32_t withCurrent) const
{
    // Hits that were neither to the body nor to the head: 10 hits with 6 body and 1 head give 3.
    // The subtraction is unsigned, so it relies on the two parts not exceeding the hits.
    return GetSquadTally(soldier, COUNTER_HITS, withCurrent) -
           GetSquadTally(soldier, COUNTER_BODY_HITS, withCurrent) -
           GetSquadTally(soldier, COUNTER_HEAD_HITS, withCurrent);
}

float CMission::GetSquadTallyRatio(CHLOGrunt* soldier, int32_t withCurrent) const
{
    const uint32_t shots = GetSquadTally(soldier, COUNTER_SHOTS, withCurrent);
    if (shots == 0)
        return 0.0f;
    // Capped at 1: 12 hits from 10 shots give 1.0, not 1.2.
    return std::min(float(GetSquadTally(soldier, COUNTER_HITS, withCurrent)) / float(shots), 1.0f);
}

uint32_t CMission::GetSquadTallySum(CHLOGrunt* soldier, int32_t withCurrent) const
{
    return GetSquadTally(soldier, COUNTER_KILLS, withCurrent) +
           GetSquadTally(soldier, COUNTER_VEHICLES, withCurrent);
}

uint8_t CMission::GetSquadMissionCount(CHLOGrunt* soldier) const
{
    const int32_t n = FindSquadIndex(soldier);
    return n < 0 ? 0 : m_Squad[n].missionCount;
}

uint32_t CMission::GetSquadTime(CHLOGrunt* soldier) const
{
    const int32_t n = FindSquadIndex(soldier);
    return n < 0 ? 0 : m_Squad[n].tallies[ROW_TIME];
}
