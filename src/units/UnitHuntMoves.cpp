// Where a hunting unit goes next: a cover point near the line to its enemy
// while the level allows cover, the target itself when it is tracked, the
// point where it was last seen or heard, or a random point round it, searched the
// nearer the line and the farther out the more experienced the soldier.

#include "Tessaro3/Base/Random.h"
#include "routing/CoverPointManager.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 2.0f * PI;

// By experience level: the farthest search as a share of the target's
// distance, and the widest turn off the line to it (a share of half a turn).
struct SearchRow
{
    float distance;
    float angle;
};
constexpr SearchRow SEARCH_TABLE[10] = {{1.0f, 0.5f},  {1.0f, 0.5f}, {1.0f, 0.5f},  {1.0f, 0.5f},
                                        {1.5f, 0.4f},  {1.6f, 0.3f}, {1.7f, 0.25f}, {1.8f, 0.25f},
                                        {1.9f, 0.25f}, {2.0f, 0.0f}};

int32_t HuntCoverSwitch()
{
    return g_pAIHandler ? g_pAIHandler->m_HuntCoverSwitch : 1;
}
} // namespace

void CHLOUnit::SetMovePoint(const FVEC3& point)
{
    huntPoint = point;
    unitFlags2 |= UNIT2_HUNT_POINT;
}

void CHLOUnit::SetSearchPoint(const FVEC3& point)
{
    searchPoint = FVEC3(point.x, point.y + 100.0f, point.z);
    unitFlags2 |= UNIT2_SEARCH_POINT;
}

FVEC3 CHLOUnit::RandomSearchPoint(int32_t level)
{
    const SearchRow& row = SEARCH_TABLE[std::clamp(level, 0, 9)];
    const FVEC3 here = GetPosition();
    const FVEC3 there = target->GetPosition();
    const float dx = there.x - here.x, dz = there.z - here.z;
    const float d = Length(FVEC3(dx, there.y - here.y, dz));
    float yaw = dx == 0.0f && dz == 0.0f ? 0.0f : std::atan2(dx, dz);
    yaw += RandomFloatRange(-row.angle * PI, row.angle * PI);
    yaw = std::fmod(yaw, TWO_PI);
    if (yaw < 0.0f)
        yaw += TWO_PI;
    const float r = RandomFloatRange(d * 0.5f, row.distance * d);
    return FVEC3(here.x + r * std::sin(yaw), there.y, here.z + r * std::cos(yaw));
}

int32_t CHLOUnit::IsWalkingToHuntPoint() const
{
    if (!(unitFlags2 & UNIT2_HUNT_POINT) || moveState != MOVESTATE_FOLLOW_ROUTE)
        return 0;
    // A granted route ends where it was asked for.
    const float dx = routeDestination.x - huntPoint.x, dz = routeDestination.z - huntPoint.z;
    return dx * dx + dz * dz < 1.0f ? 1 : 0;
}

int32_t CHLOUnit::HuntMove()
{
    if (!target)
        return 0;
    // Cover and the random search are a soldier's; a vehicle goes for its
    // target or the points it was given.
    auto* soldier = type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(this) : nullptr;
    const int32_t coverSwitch = HuntCoverSwitch();
    if (coverSwitch == 1 && soldier)
        if (CCoverPoint* cover = soldier->FindHuntCover())
            if (RequestRoute(cover->m_Position, 0))
            {
                SetMovePoint(cover->m_Position);
                soldier->HeadForCover(cover);
                return 1;
            }
    if (IsTrackedThreat(target))
        return RequestRouteToHLO(target);
    // A point he chose to search (where the target was last seen or heard,
    // or one round it) is walked to its end: the next turn does not trade
    // it for the target's own place, which he does not know.
    if (IsWalkingToHuntPoint())
        return 1;
    if (unitFlags2 & UNIT2_SEARCH_POINT)
    {
        const FVEC3 point = searchPoint;
        ClearSearchPoint();
        if (!RequestRoute(point, 0))
            return 0;
        SetMovePoint(point);
        return 1;
    }
    // Heard: the noise of the target he reacted to last is followed up
    // where it was made, once.
    if (const auto* noise = soldier ? static_cast<const WorldEvent*>(soldier->stimulus) : nullptr;
        noise && noise->owner == target)
    {
        const FVEC3 point = noise->position;
        soldier->stimulus = nullptr;
        soldier->stimulusTime = 0;
        if (!RequestRoute(point, 0))
            return 0;
        SetMovePoint(point);
        return 1;
    }
    if (coverSwitch != 0 && soldier && g_pEnvironment)
    {
        FVEC3 ground;
        if (g_pEnvironment->FindGround(RandomSearchPoint(soldier->expLevel), &ground))
        {
            if (!RequestRoute(ground, 0))
                return 0;
            SetMovePoint(ground);
            return 1;
        }
    }
    return RequestRouteToHLO(target);
}
