#include "app/links/ReviewLink.h"

#include "Screens/ingame/MissionMenu.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr int32_t COUNTER_ROWS = 8;

// The shown soldier's counters for this mission (the ninth, his time, is the
// game clock's) and the squad's tallies: with the mission still running the
// tallies take this mission's counters in; after its end they hold them.
int32_t ShownFigures(SoldierFigures* out)
{
    CHLOGrunt* soldier = CStatsPanelScreen::ShownSoldier();
    if (!soldier || !out)
        return 0;
    *out = SoldierFigures{};
    for (int32_t row = 0; row < COUNTER_ROWS; ++row)
        out->mission[row] = soldier->counters[row];
    out->mission[COUNTER_ROWS] = g_pGameClock ? g_pGameClock->m_Time : 0;
    if (!g_pMission)
    {
        std::copy(std::begin(out->mission), std::end(out->mission), out->total);
        return 1;
    }
    const bool running = g_pMission->m_State == MISSION_RUNNING;
    const bool carried = g_pMission->FindSquadIndex(soldier) >= 0;
    const int32_t withCurrent = running || !carried ? 1 : 0;
    for (int32_t row = 0; row < COUNTER_ROWS; ++row)
        out->total[row] = g_pMission->GetSquadTally(soldier, row, withCurrent);
    out->total[COUNTER_ROWS] =
        g_pMission->GetSquadTime(soldier) + (withCurrent ? out->mission[COUNTER_ROWS] : 0);
    return 1;
}

int32_t AnySkillDiffers(CHLOGrunt* soldier)
{
    for (int32_t index = 0; index < GRUNT_SKILLS; ++index)
        if (soldier->SkillDiffersFromClassDefault(index))
            return 1;
    return 0;
}
} // namespace

void installReviewLink()
{
    g_ReviewCalls.figures = ShownFigures;
    // What changed is read against the squad display's records of the
    // mission's start.
    g_ReviewCalls.promoted = [](CHLOGrunt* soldier) { return soldier->GetRankAboveClassDefault(); };
    g_ReviewCalls.expLevelChanged = [](CHLOGrunt* soldier)
    { return soldier->ExpLevelDiffersFromClassDefault(); };
    g_ReviewCalls.awardGained = [](CHLOGrunt* soldier) { return soldier->GetExtraSkills() ? 1 : 0; };
    g_ReviewCalls.skillsChanged = AnySkillDiffers;
}
