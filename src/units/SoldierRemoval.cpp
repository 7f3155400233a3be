// Making room when the pool of soldiers is full: every enemy of the local
// side gets a threat score (his health, how near he is to the player's
// units, whether he is on screen, engages the local side or is tracked by
// it, rides a vehicle), and the one that matters least is killed outright.

#include "units/HLOEvents.h"
#include "units/HLOGrunt.h"
#include "units/HLOManager.h"
#include "units/PlayerUnitLink.h"
#include "world/EngineRoot.h"
#include "world/EnvInstance.h"
#include "world/Sky.h"

#include <algorithm>
#include <cfloat>

namespace
{
constexpr int32_t REMOVAL_CANDIDATES = 16;
constexpr int32_t EVENT_QUERY_CULL_UNIT = 96;

struct RemovalCandidate
{
    CHLOGrunt* soldier;
    float score;
};
RemovalCandidate s_Candidates[REMOVAL_CANDIDATES];

// The level script may keep a soldier (answer 0); without one every soldier
// may go.
int32_t ScriptLetsGo(CHLOGrunt* soldier)
{
    int32_t args[2] = {soldier->GetId(), 1};
    g_pfnHLOLevelEvent(EVENT_QUERY_CULL_UNIT, args);
    return args[1] != 0 ? 1 : 0;
}
} // namespace

int32_t CHLOGrunt::KillOutright()
{
    return TryGib(FLT_MAX, 0, nullptr, 1);
}

float CHLOGrunt::ThreatScore()
{
    float score = GetHealthFraction();
    const float fogEnd = g_pSky ? g_pSky->GetFogEnd() : 0.0f;
    const float r = fogEnd > 0.0f ? std::min(nearestPlayerUnitDistance / fogEnd, 1.0f) : 1.0f;
    score += 2.0f * (1.0f - r);
    if (instance && instance->GetFramesSinceDrawn() <= g_PlayerUnitNotices.localPlayerCount())
        score += 5.0f;
    if (engageTarget && engageTarget->IsOwnSide())
        score += 1.0f;
    if (g_pHLOManager && int8_t(LocalSide) >= 0)
        for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); object;
             object = object->next)
            if (static_cast<CHLOUnit*>(object)->IsTrackedThreat(this))
                score += 1.0f;
    if (vehicle)
        score += 1.0f;
    return score;
}

CHLOGrunt* ChooseSoldierToRemove()
{
    for (RemovalCandidate& candidate : s_Candidates)
        candidate = RemovalCandidate{nullptr, 0.0f};
    int32_t count = 0;
    const int32_t local = int8_t(LocalSide);
    for (int32_t side = 0; side < HLO_SIDE_COUNT && g_pHLOManager; ++side)
    {
        if (side == local || local < 0 || SideRelation[side][local] != 1)
            continue;
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT);
             object && count < REMOVAL_CANDIDATES; object = object->next)
        {
            CHLOGrunt* soldier = static_cast<CHLOGrunt*>(object);
            if (ScriptLetsGo(soldier))
                s_Candidates[count++] = RemovalCandidate{soldier, soldier->ThreatScore()};
        }
    }
    // The first of equal lowest scores wins.
    CHLOGrunt* chosen = nullptr;
    float lowest = FLT_MAX;
    for (int32_t i = 0; i < count; ++i)
        if (s_Candidates[i].score < lowest)
        {
            lowest = s_Candidates[i].score;
            chosen = s_Candidates[i].soldier;
        }
    return chosen;
}
