// A soldier's flight: away from a grenade that came to rest near him (the
// flee point 800 from the danger in the clearest direction away from it, or
// straight on away when no such point is open), the back-off of an enemy
// soldier whose foe comes closer than 5 m, the straight move both make, and
// the small finders of the AI and the scripts: a random comrade, a place at
// a pose on the ground and the defuse progress the level script reports.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "routing/QuadTree.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/Environment.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float PI = 3.14159265f;
constexpr float DEGREES_PER_RADIAN = 180.0f / PI;
constexpr float FLEE_REACH = 800.0f;
constexpr float FLEE_STRAIGHT = 600.0f;
constexpr float KEEP_DISTANCE = 500.0f;
constexpr float BACK_OFF_TO = 750.0f;
constexpr int32_t EVENT_QUERY_DEFUSE_PROGRESS = 84;

// The yaw in degrees [0, 360) of a direction in the ground plane (0 along +z).
float YawOf(float x, float z)
{
    if (x == 0.0f && z == 0.0f)
        return 0.0f;
    const float yaw = std::atan2(x, z) * DEGREES_PER_RADIAN;
    return yaw < 0.0f ? yaw + 360.0f : yaw;
}

bool IsHunt(int32_t behaviour)
{
    return behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY;
}
} // namespace

int32_t CHLOGrunt::FindFleePointFromDanger(FVEC3* out)
{
    const FVEC3 here = GetPosition();
    if (!CQuadTree::FindLeafAt(here))
        return 0;
    const FVEC3 v(here.x - dangerPoint.x, 0.0f, here.z - dangerPoint.z);
    const float length = Length(v);
    // Standing on the danger, he runs the way he faces away from.
    FVEC3 u = length > 0.0f ? v * (1.0f / length) : FVEC3(0.0f, 0.0f, 0.0f);
    if (!(length > 0.0f))
    {
        FVEC3 rotation;
        GetRotation(rotation);
        const float back = (rotation.y + 180.0f) / DEGREES_PER_RADIAN;
        u = FVEC3(std::sin(back), 0.0f, std::cos(back));
    }
    // Every angle here is in degrees: the flight's and the candidates'.
    const float flightYaw = YawOf(u.x, u.z);
    float best = 0.0f;
    bool found = false;
    for (int32_t i = 0; i < 8; ++i)
    {
        const float angle = (flightYaw + 45.0f * float(i)) / DEGREES_PER_RADIAN;
        const FVEC3 candidate(dangerPoint.x + FLEE_REACH * std::sin(angle), dangerPoint.y,
                              dangerPoint.z + FLEE_REACH * std::cos(angle));
        if (!CQuadTree::HasClearLine(candidate, here))
            continue;
        const float difference =
            std::fabs(AngleDifference(YawOf(here.x - candidate.x, here.z - candidate.z), flightYaw));
        if (difference > best)
        {
            best = difference;
            *out = candidate;
            found = true;
        }
    }
    if (found)
        return 1;
    // No open point: straight on away from the danger from where he stands
    // (not back past it).
    *out = FVEC3(here.x + FLEE_STRAIGHT * u.x, here.y, here.z + FLEE_STRAIGHT * u.z);
    return 0;
}

void CHLOGrunt::MoveDirectlyTo(const FVEC3& point)
{
    if (!moveInfo.m_pPath && !moveInfo.AllocMemory())
        return;
    moveInfo.SetDirectDestination(point);
    routeDestination = point;
    moveInfo.m_UnitBits &= ~ROUTE_UNIT_ORIENT;
    if (IsPointBehind(point))
        moveInfo.m_UnitBits |= ROUTE_UNIT_ORIENT;
    else if (IsBesidePoint(point))
        StartEvasiveMove(EVASIVE_ROUTE_STEP, &point);
    EnterRoute();
}

int32_t CHLOGrunt::CheckFleeRequest()
{
    if (behaviour == BEHAVIOUR_LEGGING_IT || player)
        return 1;
    if (!(flags3 & GRUNT3_FLEE_REQUEST))
        return 0;
    flags3 &= ~GRUNT3_FLEE_REQUEST;
    if (health <= 0.0f)
        return 1;
    bool gunner = false;
    if (vehicle)
    {
        if (vehicle->GetPropulsion() != PROPULSION_NONE)
            return 0;
        gunner = true;
    }
    if ((flags & HLOFLAG_RUSH) && !gunner && !IsOwnSide())
        return 1;
    const bool allowed =
        IsOwnSide()
            ? (behaviour == BEHAVIOUR_HOLD_POSITION && (moveState == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET ||
                                                        moveState == MOVESTATE_HOLD_POSITION)) ||
                  (behaviour == BEHAVIOUR_FOLLOW_LEADER &&
                   (moveState == MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION ||
                    moveState == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET)) ||
                  (behaviour == BEHAVIOUR_TURN_ON_SPOT_TO_BASE_ROTATION &&
                   moveState == MOVESTATE_HOLD_POSITION) ||
                  (behaviour == BEHAVIOUR_FOLLOW_ROUTE && moveState == MOVESTATE_HOLD_POSITION)
            : IsHunt(behaviour) && moveState == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET;
    if (!allowed)
        return 1;
    if (gunner)
    {
        ExitVehicle(0, 0, 0);
        flags &= ~HLOFLAG_RUSH;
    }
    FVEC3 point;
    if (!FindFleePointFromDanger(&point))
    {
        MoveDirectlyTo(point);
        ChangeBehaviour(BEHAVIOUR_LEGGING_IT, 0);
    }
    else if (RequestRoute(point, 0))
    {
        ChangeBehaviour(BEHAVIOUR_LEGGING_IT, 0);
        ForgetTargets();
    }
    return 1;
}

void CHLOGrunt::KeepDistance()
{
    if (vehicle || behaviour == BEHAVIOUR_LEGGING_IT || !engageTarget || GetEngageRange() < KEEP_DISTANCE ||
        (flags & HLOFLAG_RUSH) || !IsHunt(behaviour) ||
        (moveState != MOVESTATE_FOLLOW_ROUTE && moveState != MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET))
        return;
    const CHLO* threat = nearestPlayerUnit ? nearestPlayerUnit : engageTarget;
    const FVEC3 here = GetPosition(), there = threat->GetPosition();
    const FVEC3 away(here.x - there.x, 0.0f, here.z - there.z);
    const float distance = Length(away);
    if (distance >= KEEP_DISTANCE)
        return;
    const FVEC3 point = distance > 0.0f ? there + away * (BACK_OFF_TO / distance) : there + away;
    // Already backing off toward it.
    if (moveState == MOVESTATE_FOLLOW_ROUTE &&
        Length(FVEC3(routeDestination.x - point.x, 0.0f, routeDestination.z - point.z)) < 50.0f)
        return;
    MoveDirectlyTo(point);
    ChangeBehaviour(BEHAVIOUR_LEGGING_IT, 0);
}

void CHLOGrunt::FlightStep()
{
    if (!CheckFleeRequest() && IsOtherSide())
        KeepDistance();
}

// ---- Finders ----

CHLOGrunt* CHLOGrunt::FindRandomComrade(int32_t sameZone)
{
    if (!g_pHLOManager)
        return nullptr;
    CHLOGrunt* chosen = nullptr;
    int32_t seen = 0;
    // Each comrade is kept with an equal chance (one pass over the list).
    g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     if (object == this || (sameZone && object->zone != zone))
                                         return;
                                     if (RandomIntBelow(++seen) == 0)
                                         chosen = static_cast<CHLOGrunt*>(object);
                                 });
    return chosen;
}

void CHLOGrunt::PlaceAtPoseOnGround(const FVEC3& point, const FVEC3& angles, float distance)
{
    const float back = (angles.y + 180.0f) / DEGREES_PER_RADIAN;
    FVEC3 position = point + FVEC3(std::sin(back), 0.0f, std::cos(back)) * distance;
    position.y = GetPosition().y;
    FVEC3 ground;
    if (g_pEnvironment && g_pEnvironment->FindGround(position, &ground) && Length(ground - position) <= 20.0f)
        PlaceOnGround(ground, 1, 0, 0, 0);
    FVEC3 rotation;
    GetRotation(rotation);
    SetRotation(FVEC3(rotation.x, angles.y, rotation.z));
}

float CHLOGrunt::GetDefuseProgress()
{
    int32_t args[2] = {id, 0};
    const float none = 0.0f;
    std::memcpy(&args[1], &none, sizeof none);
    g_pfnHLOLevelEvent(EVENT_QUERY_DEFUSE_PROGRESS, args);
    float progress = 0.0f;
    std::memcpy(&progress, &args[1], sizeof progress);
    return progress;
}
