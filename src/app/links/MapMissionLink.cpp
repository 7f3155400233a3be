#include "app/links/MapMissionLink.h"

#include "Screens/ingame/MapViewScreens.h"
#include "game/mission/Mission.h"

namespace
{
const char16_t* MissionText(int32_t kind, int32_t index)
{
    return g_pMission ? g_pMission->GetText(kind, index) : nullptr;
}

// The mission's title: the text its level script gives as the title (kind
// 0), the same while it runs and after it ended; none while it gives none.
// (The running and end titles name saved games, and no script sets them.)
uint32_t MissionTitle()
{
    if (!g_pMission)
        return 0;
    const uint32_t title = g_pMission->m_TextIds[0];
    return title == 0xFFFFFFFFu ? 0 : title;
}

CMissionObjective* NthObjective(int32_t n)
{
    CMissionObjective* objective = g_pMission && n >= 0 ? g_pMission->m_Objectives : nullptr;
    for (; objective && n > 0; --n)
        objective = objective->next;
    return objective;
}

int32_t MissionObjective(int32_t n, MapObjective* out)
{
    CMissionObjective* objective = NthObjective(n);
    if (!objective || !out)
        return 0;
    for (int32_t t = 0; t < 4; ++t)
        out->textIds[t] = objective->GetTextId(t);
    out->flags = objective->flags;
    objective->GetCurrentMarkerPos(&out->marker);
    out->hasMarker = out->marker.x != 0.0f || out->marker.y != 0.0f || out->marker.z != 0.0f ? 1 : 0;
    return 1;
}

int32_t StepObjectiveMarker(int32_t n, int32_t backwards)
{
    CMissionObjective* objective = NthObjective(n);
    if (!objective)
        return 0;
    return backwards ? objective->PrevMarker() : objective->NextMarker();
}
} // namespace

void installMapMissionLink()
{
    g_MapMissionCalls.text = MissionText;
    g_MapMissionCalls.titleTextId = MissionTitle;
    g_MapMissionCalls.objective = MissionObjective;
    g_MapMissionCalls.stepMarker = StepObjectiveMarker;
}
