// Making room in a full soldier pool: each enemy soldier is scored by how
// much he matters to the player, and the one that matters least is chosen;
// killing a soldier outright.

#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/Sky.h"
#include "world/env/EnvInstance.h"

#include <algorithm>
#include <limits>

namespace
{
// Shared by all enemy sides: once 16 soldiers are gathered, later ones are never scored, even if
// they would score lower.
constexpr int32_t REMOVAL_CANDIDATES = 16;
constexpr int32_t EVENT_QUERY_CULL_UNIT = 96;

struct RemovalCandidate
{
    CHLOGrunt* soldier;
    float score;
};
RemovalCandidate s_Candidates[REMOVAL_CANDIDATES];

bool TracksThreat(const CHLOUnit& unit, const CHLO* object)
{
    for (const UnitThreat& threat : unit.threats)
        if (threat.object == object)
            return true;
    return false;
}
} // namespace

int32_t CHLOGrunt::KillOutright()
{
    return TryGib(std::numeric_limits<float>::max(), 0, nullptr, 1);
}

// A higher score means more reason to keep him. With a health fraction of 0.5 at a quarter of the
// fog distance he gets 0.5 + 2 * 0.75 = 2.0; having been drawn recently lifts that to 7.0, so
// visibility usually outweighs the rest.
float CHLOGrunt::ThreatScore()
{
    float score = GetHealthFraction();
    const float fogEnd = g_pSky ? g_pSky->GetFogEnd() : 0.0f;
    // Beyond the fog end, or with no sky or fog distance, r is 1 and closeness adds nothing.
    const float r = fogEnd > 0.0f ? std::min(nearestPlayerUnitDistance / fogEnd, 1.0f) : 1.0f;
    score += 2.0f * (1.0f - r);
    const int32_t views =
        g_GruntInteractionLinks.playerViewCount ? g_GruntInteractionLinks.playerViewCount() : 1;
    if (instance && instance->GetFramesSinceDrawn() <= views)
        score += 5.0f;
    if (engageTarget && engageTarget->IsOwnSide())
        score += 1.0f;
    // The cast makes a byte such as 0xFF read as -1, so an unset side is never used for the
    // lookup. Each local soldier adds at most one point.
    if (g_pHLOManager && int8_t(LocalSide) >= 0)
        for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); object;
             object = object->next)
            if (TracksThreat(*static_cast<CHLOUnit*>(object), this))
                score += 1.0f;
    if (vehicle)
        score += 1.0f;
    return score;
}

// Only picks the soldier; removing him is left to the caller, who must handle null when nobody
// qualifies.
CHLOGrunt* ChooseSoldierToRemove()
{
    for (RemovalCandidate& candidate : s_Candidates)
        candidate = RemovalCandidate{nullptr, 0.0f};
    int32_t count = 0;
    if (!g_pHLOManager || int8_t(LocalSide) < 0)
        return nullptr;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; ++side)
    {
        if (side == LocalSide || SideRelation[side][LocalSide] != 1)
            continue;
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT);
             object && count < REMOVAL_CANDIDATES; object = object->next)
        {
            // The second argument starts at 1, so a soldier stays eligible unless the event
            // handler sets it to 0.
            int32_t args[2] = {object->id, 1};
            g_pfnHLOLevelEvent(EVENT_QUERY_CULL_UNIT, args);
            if (args[1] == 0)
                continue;
            auto* soldier = static_cast<CHLOGrunt*>(object);
            s_Candidates[count++] = RemovalCandidate{soldier, soldier->ThreatScore()};
        }
    }
    CHLOGrunt* chosen = nullptr;
    float lowest = std::numeric_limits<float>::max();
    // The strict comparison lets the earliest candidate win a tie.
    for (int32_t i = 0; i < count; ++i)
        if (s_Candidates[i].score < lowest)
        {
            lowest = s_Candidates[i].score;
            chosen = s_Candidates[i].soldier;
        }
    return chosen;
}
