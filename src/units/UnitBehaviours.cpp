// The unit's two state machines: the behaviour (what it has been told or has
// decided to do) and the movement state (what its legs are doing now), the
// behaviour steps (hunting, returning to the waypoints, wandering, fleeing),
// route requests through the quad tree, the route markers and the router,
// the arrival test that walks the waypoints and routes, leaders and their
// followers, and the push that keeps soldiers apart.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "routing/WaypointManager.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/GeometricTests.h"
#include "world/env/EnvInstance.h"

#include <algorithm>
#include <cmath>

// The array takes its size from UNIT_BEHAVIOUR_COUNT, so raising that count without adding a name
// here compiles and leaves a null pointer at the end.
const char* const UnitBehaviourNames[UNIT_BEHAVIOUR_COUNT] = {
    "FOLLOW_WAYPOINTS", "HOLD_POSITION",           "FOLLOW_LEADER",       "FOLLOW_ROUTE",
    "HUNT_ENEMY",       "HUNT_ENEMY_PERSISTENTLY", "RETURN_TO_WAYPOINTS", "TURN_ON_SPOT_TO_BASE_ROTATION",
    "CLIMB_UP_LADDER",  "CLIMB_DOWN_LADDER",       "LEGGING_IT",          "FIRE_GUN_INTO_AIR",
    "WANDER_RANDOMLY",
};
const char* const UnitMoveStateNames[UNIT_MOVE_STATE_COUNT] = {
    "FOLLOW_WAYPOINTS",
    "HOLD_POSITION",
    "FOLLOW_ROUTE",
    "ROUTE_SCANNING",
    "WAITING_FOR_ROUTER",
    "TURN_ON_SPOT_TO_LEADERS_ORIENTATION",
    "TURN_ON_SPOT_TO_FACE_TARGET",
    "TURN_ON_SPOT_TO_BASE_ROTATION",
    "CLIMB_UP_LADDER",
    "CLIMB_DOWN_LADDER",
    "FIRE_GUN_INTO_AIR",
};

int32_t g_NoRepulsion = 0;
// While this hook is null, IsThreatenedByAntiTank answers 0 and falling health alone can start a
// flight in CheckFlee.
UnitThreatQuery g_pfnUnitThreatenedByAntiTank = nullptr;

namespace
{
constexpr float PI = 3.14159265f;
// A hunter's route that ends this near his target's last known point, and a
// return route this near his base point, is kept.
constexpr float HUNT_ROUTE_RANGE = 150.0f;
constexpr float RETURN_ROUTE_RANGE = 100.0f;

// The turning states are grouped because SetMoveState treats them alike: entering one of them
// breaks off a flight.
bool IsTurnState(int32_t state)
{
    return state == MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION ||
           state == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET || state == MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION;
}

bool IsHunt(int32_t behaviour)
{
    return behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY;
}

// No root is taken, so a caller compares with a squared range: the 100.0f in TurnTowardDestination
// means 10 units. Height is left out; FindFleePointToComrade adds it by hand.
float HorizontalDistanceSquared(const FVEC3& a, const FVEC3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// A soldier counts as gone from a hunt when dead or no longer in play.
bool IsGoneSoldier(const CHLO* object)
{
    // Null and anything other than a soldier answer false. HuntStep therefore tests for a null
    // target separately, and a hunted vehicle does not end a hunt through this test.
    if (!object || object->type != HLOTYPE_GRUNT)
        return false;
    const auto* soldier = static_cast<const CHLOGrunt*>(object);
    return soldier->health <= 0.0f || !(soldier->flags & HLOFLAG_ACTIVE);
}

// A soldier riding a vehicle hunts from his seat: he never routes after his
// target, and when the hunt ends he keeps to his waypoints (the vehicle's way).
bool RidesVehicle(const CHLOUnit* unit)
{
    return unit->type == HLOTYPE_GRUNT && static_cast<const CHLOGrunt*>(unit)->vehicle;
}

// A random living soldier of a side hostile to the given one, null for none.
CHLO* RandomHostileSoldier(int32_t side)
{
    if (!g_pHLOManager)
        return nullptr;
    // At most 64 candidates are kept. Further soldiers are passed over, so the draw is among the
    // first 64 hostile ones the manager hands out.
    CHLO* candidates[64];
    int32_t count = 0;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                       [&](CHLO* object)
                                       {
                                           if (count < 64 && IsSideHostile(side, object->side) &&
                                               !IsGoneSoldier(object))
                                               candidates[count++] = object;
                                       });
    // The count is tested first, so no random index is drawn for an empty list.
    return count ? candidates[RandomIntBelow(count)] : nullptr;
}
} // namespace

// ---- The machines ----

void CHLOUnit::ChangeBehaviour(int32_t newBehaviour, int32_t storeBasePose)
{
    // Setting the behaviour he already has changes nothing, which keeps previousBehaviour from
    // being overwritten with the current one and behaviourTime from restarting.
    if ((flags & HLOFLAG_BEHAVIOUR_LOCKED) || newBehaviour == behaviour)
        return;
    // The pose is taken only on leaving the waypoints. A unit that goes from waypoints to a hunt
    // and then to returning keeps the pose from the moment it left, whatever the second call
    // passes.
    if (storeBasePose && behaviour == BEHAVIOUR_FOLLOW_WAYPOINTS)
        StoreBasePose();
    previousBehaviour = behaviour;
    behaviourTime = HLOGameTime();
    behaviour = newBehaviour;
}

// The checked way into ChangeBehaviour. A 0 means that nothing was switched, either because the
// change was refused or because the unit already behaves that way.
int32_t CHLOUnit::SetBehaviour(int32_t newBehaviour)
{
    // Tested before anything is written, so a refused hunt leaves the current target alone.
    if (IsHunt(newBehaviour) && (!IsSideHostile(0, side) || !CanFight()))
        return 0;
    // The target is dropped before the lock is looked at, so a locked unit or one already on its
    // waypoints loses it too, although the answer is 0.
    if (newBehaviour == BEHAVIOUR_FOLLOW_WAYPOINTS)
        target = nullptr;
    if (flags & HLOFLAG_BEHAVIOUR_LOCKED)
        return 0;
    // A persistent hunt is not weakened to a plain one, which could be given up.
    if (newBehaviour == behaviour ||
        (behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY && newBehaviour == BEHAVIOUR_HUNT_ENEMY))
        return 0;
    ChangeBehaviour(newBehaviour, 1);
    return 1;
}

// Returns 1 only when the state has changed. Asking for the current state is a no-op, so behaviour
// steps may call this repeatedly without restarting moveStateTime.
int32_t CHLOUnit::SetMoveState(int32_t newState)
{
    if (newState == moveState)
        return 0;
    if (newState == MOVESTATE_FOLLOW_ROUTE)
    {
        // A route without a current point cannot be followed: the unit holds instead and the
        // caller gets 0. This path leaves moveStateTime and previousMoveState as they were.
        if (!moveInfo.GetCurrentPoint())
        {
            moveState = MOVESTATE_HOLD_POSITION;
            return 0;
        }
        unitFlags2 &= ~UNIT2_BASE_FACING_SET;
    }
    if (newState == MOVESTATE_FOLLOW_WAYPOINTS)
        followOffset = FVEC3(0, 0, 0);
    else if (newState == MOVESTATE_FOLLOW_ROUTE)
    {
        ApplyStateRule(32);
        SetMoveDestination(*moveInfo.GetCurrentPoint());
        // moveTargetKind tells CheckArrival what the destination is: 2 for a route point, 1 for a
        // waypoint, 0 for none.
        moveTargetKind = 2;
    }
    else if (newState == MOVESTATE_ROUTE_SCANNING || newState == MOVESTATE_WAITING_FOR_ROUTER)
        ApplyStateRule(32);
    else if (IsTurnState(newState))
    {
        // A fleeing unit made to turn on the spot is no longer fleeing, so it drops to holding
        // with the flight as its previous behaviour. Code that wants the behaviour from before the
        // flight must restore it before it asks for a turn, as ArriveAtRouteEnd does.
        if (behaviour == BEHAVIOUR_LEGGING_IT && !(flags & HLOFLAG_BEHAVIOUR_LOCKED))
        {
            previousBehaviour = BEHAVIOUR_LEGGING_IT;
            behaviourTime = HLOGameTime();
            behaviour = BEHAVIOUR_HOLD_POSITION;
        }
        ApplyStateRule(32);
    }
    moveStateTime = HLOGameTime();
    previousMoveState = moveState;
    moveState = newState;
    return 1;
}

void CHLOUnit::StopAndFace()
{
    if (moveState == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET)
        return;
    SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
}

// The behaviour first chooses or corrects the movement state, through a step method where it needs
// more than one line. The movement state that results then decides whether a waiting route request
// or a scan is carried on.
void CHLOUnit::UpdateBehaviour()
{
    switch (behaviour)
    {
    case BEHAVIOUR_FOLLOW_WAYPOINTS:
        if (waypoint == -1)
        {
            // Without a waypoint he stands facing his target, but a turn back to the base rotation
            // that is already under way is left to finish.
            if (moveState != MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION &&
                moveState != MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET)
                SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
        }
        else if (moveState != MOVESTATE_FOLLOW_WAYPOINTS || moveTargetKind == 0)
        {
            // Also when his waypoint had no position yet: a placement names
            // it before the level's waypoints are read.
            SetMoveState(MOVESTATE_FOLLOW_WAYPOINTS);
            SetWaypoint(waypoint);
        }
        break;
    case BEHAVIOUR_HOLD_POSITION:
        SetMoveState(MOVESTATE_HOLD_POSITION);
        break;
    case BEHAVIOUR_FOLLOW_LEADER:
        FollowLeaderStep();
        break;
    case BEHAVIOUR_FOLLOW_ROUTE:
        FollowRouteStep();
        break;
    case BEHAVIOUR_HUNT_ENEMY:
    case BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY:
        HuntStep();
        break;
    case BEHAVIOUR_RETURN_TO_WAYPOINTS:
        ReturnToWaypointsStep();
        break;
    case BEHAVIOUR_WANDER_RANDOMLY:
        WanderStep();
        break;
    case BEHAVIOUR_TURN_ON_SPOT_TO_BASE_ROTATION:
    {
        FVEC3 rotation;
        GetRotation(rotation);
        const float diff = AngleDifference(rotation.y, baseRotation.y);
        // A unit of the own side that already holds is left at whatever angle it has; others are
        // turned back while the difference is above 2 degrees.
        if (moveState == MOVESTATE_HOLD_POSITION && (diff <= 2.0f || IsOwnSide()))
            break;
        if (moveState != MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION)
            SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION);
        break;
    }
    case BEHAVIOUR_CLIMB_UP_LADDER:
        SetMoveState(MOVESTATE_CLIMB_UP_LADDER);
        break;
    case BEHAVIOUR_CLIMB_DOWN_LADDER:
        SetMoveState(MOVESTATE_CLIMB_DOWN_LADDER);
        break;
    case BEHAVIOUR_FIRE_GUN_INTO_AIR:
        SetMoveState(MOVESTATE_FIRE_GUN_INTO_AIR);
        break;
    default:
        break;
    }
    // A route the router had no time for is asked again once it has; an
    // end off the marker graph is scanned for, then searched.
    if (moveState == MOVESTATE_WAITING_FOR_ROUTER && TheRouter && TheRouter->CanSearchThisFrame())
        RequestRoute(moveInfo.m_Destination, (unitFlags2 & UNIT2_NOTIFY_ARRIVAL) ? 1 : 0);
    else if (moveState == MOVESTATE_ROUTE_SCANNING)
    {
        // The movement state is read after the switch, so a scan that a behaviour step has only
        // just asked for gets its first step in this same call.
        PrepareScan();
        ScanStep();
    }
}

// ---- Hunting, returning, wandering and fleeing ----

void CHLOUnit::ClearHuntPoint()
{
    // The flag says whether the point counts; the zero vector is only a cleared value. With the
    // flag off, IsHuntRouteNearTarget measures against the target itself.
    unitFlags2 &= ~UNIT2_HUNT_POINT;
    huntPoint = FVEC3(0, 0, 0);
}

void CHLOUnit::ClearSearchPoint()
{
    unitFlags2 &= ~UNIT2_SEARCH_POINT;
    searchPoint = FVEC3(0, 0, 0);
}

// One step of a hunt: replace or give up a lost target, prefer the enemy he is engaged with, leave
// riders in their seats, test whether a plain hunt has gone stale, take a nearer threat, and only
// then decide between moving and standing.
void CHLOUnit::HuntStep()
{
    const uint32_t now = HLOGameTime();
    const bool persistent = behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY;
    // A plain hunt ends with its target. A persistent one draws another hostile soldier at random
    // and merely stands when there is none, trying again at the next step.
    if (!target || health <= 0.0f || IsGoneSoldier(target))
    {
        if (!persistent)
        {
            GiveUpHunt();
            return;
        }
        SetTarget(RandomHostileSoldier(side));
        if (!target)
        {
            StopAndFace();
            return;
        }
    }
    // A living soldier he is engaged with takes the place of the one he was hunting. An engaged
    // vehicle does not.
    if (engageTarget && engageTarget != target && engageTarget->type == HLOTYPE_GRUNT &&
        !IsGoneSoldier(engageTarget))
        SetTarget(engageTarget);

    // This comes before the give-up tests, so a rider's hunt does not run out by time here; a
    // plain one ends through the lost-target test above.
    if (RidesVehicle(this))
    {
        StopAndFace();
        return;
    }
    const bool engaged = engageTarget != nullptr;
    const bool recent = now - targetTime < 3000;
    const bool rush = (flags & HLOFLAG_RUSH) != 0;
    // With a target last seen at 100000 ms, an ordinary hunter counts the sighting as fresh until
    // 190000 and a rushing one until 125000.
    const uint32_t giveUpAfter = rush ? 25000u : 90000u;
    const bool fresh = now < targetSeenTime + giveUpAfter;
    const bool gone = IsGoneSoldier(target);
    if (!persistent)
    {
        // The guard areas are the AI's: every unit stands in the same one
        // while none are set.
        const bool sameArea = GetHLOGuardAreaIndex(target->GetId()) == GetHLOGuardAreaIndex(id);
        if (!gone && sameArea)
        {
            // Both clocks must have run out: the sighting is stale and the hunt itself is older
            // than the limit. A hunt newly begun after a long unseen target thus still gets its
            // full time.
            if (!fresh && now - behaviourTime > giveUpAfter)
            {
                GiveUpHunt();
                return;
            }
        }
        else
        {
            // A target in another guard area is not pursued: he stands facing it while the
            // sighting is fresh and gives up afterwards.
            if (fresh)
                StopAndFace();
            else
                GiveUpHunt();
            return;
        }
    }

    // A threat nearer than the one he hunts becomes his quarry.
    if (CHLO* closer = FindCloserThreat())
        SwitchTarget(closer);

    // Positions are read only now because the target may just have been switched, and the distance
    // must be to the present one.
    const FVEC3 here = GetPosition();
    const FVEC3 there = target->GetPosition();
    const float range = engageTarget ? GetEngageRange() : 600.0f;
    const float d = Length(FVEC3(there.x - here.x, there.y - here.y, there.z - here.z));
    const bool headsForCover = type == HLOTYPE_GRUNT && static_cast<CHLOGrunt*>(this)->coverPoint;
    // Once he engages the very target he hunts, the remembered point is out of date. On the way to
    // cover it is kept; ArriveAtRouteEnd clears it there.
    if (engageTarget == target && !headsForCover)
        ClearHuntPoint();
    const bool inRange = engageTarget == target && !headsForCover && d < range;
    const bool holdingCover = type == HLOTYPE_GRUNT && side != LocalSide &&
                              now < static_cast<CHLOGrunt*>(this)->coverTime &&
                              static_cast<CHLOGrunt*>(this)->coverPoint;
    // He goes after the target only when nothing keeps him in place: no target time within the
    // last 3000 ms, no engagement, no rush, no quarry within range and no cover still being held.
    if (!recent && !engaged && !rush && MayPursue() && !inRange && !holdingCover)
    {
        // Returning without StopAndFace matters: a turning state would replace the scan, the wait
        // or the route that is still good.
        if (IsRoutingBusy())
            return;
        if (HuntMove())
            return;
    }
    StopAndFace();
}

void CHLOUnit::GiveUpHunt()
{
    // A persistent hunt cannot be given up, so its target and points stay too.
    if (behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY)
        return;
    if (unitFlags2 & UNIT2_WANDER_WHEN_LOST)
        ChangeBehaviour(BEHAVIOUR_WANDER_RANDOMLY, 1);
    else
        StopHunting();
    // The points and the target are cleared even if a behaviour lock made the change above do
    // nothing.
    ClearHuntPoint();
    ClearSearchPoint();
    target = nullptr;
}

void CHLOUnit::StopHunting()
{
    if (behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY)
    {
        StopAndFace();
        return;
    }
    // Rushing units and riders skip the walk back to the base point and take up their waypoints
    // directly.
    if ((flags & HLOFLAG_RUSH) || RidesVehicle(this))
    {
        target = nullptr;
        ChangeBehaviour(BEHAVIOUR_FOLLOW_WAYPOINTS, 0);
        return;
    }
    if (behaviour != BEHAVIOUR_RETURN_TO_WAYPOINTS)
        ChangeBehaviour(BEHAVIOUR_RETURN_TO_WAYPOINTS, 1);
}

// Used when a flight ends. Waypoints are regained by way of StopHunting, so that he walks back
// first, and a plain hunt is not resumed. Everything else goes through the checks in SetBehaviour.
void CHLOUnit::RestorePreviousBehaviour()
{
    if (previousBehaviour == BEHAVIOUR_FOLLOW_WAYPOINTS)
        StopHunting();
    else if (previousBehaviour == BEHAVIOUR_HUNT_ENEMY)
    {
        if (!target)
            StopHunting();
        else
        {
            // This value lasts only if SetBehaviour refuses, because he is locked or already
            // holding. Otherwise ChangeBehaviour overwrites it with the behaviour being left.
            previousBehaviour = BEHAVIOUR_HOLD_POSITION;
            SetBehaviour(BEHAVIOUR_HOLD_POSITION);
        }
    }
    else
        SetBehaviour(previousBehaviour);
}

void CHLOUnit::ReturnToWaypointsStep()
{
    // The legs are already on the waypoints, so only the behaviour has to catch up.
    if (moveState == MOVESTATE_FOLLOW_WAYPOINTS)
    {
        target = nullptr;
        ChangeBehaviour(BEHAVIOUR_FOLLOW_WAYPOINTS, 0);
        return;
    }
    const FVEC3 here = GetPosition();
    const FVEC3 v(here.x - basePosition.x, here.y - basePosition.y, here.z - basePosition.z);
    // Within 150 of the base point, height included, no route is worth asking for. A rushing unit
    // resumes from wherever it is.
    if (Length(v) < 150.0f || (flags & HLOFLAG_RUSH))
    {
        ResumeWaypoints();
        return;
    }
    // The order counts: a new route is requested only when none is pending or good enough to keep.
    if (IsRoutingBusy() || RequestRoute(basePosition, 0))
        return;
    // The behaviour stays as it is, so a failed request is repeated at the next step.
    StopAndFace();
}

void CHLOUnit::ResumeWaypoints()
{
    if (waypoint != -1)
    {
        if (moveState != MOVESTATE_FOLLOW_WAYPOINTS)
            SetMoveState(MOVESTATE_FOLLOW_WAYPOINTS);
        // Called even when the state was already right, so that he is aimed at his waypoint again
        // after being led away from it.
        SetWaypoint(waypoint);
    }
    else
    {
        StopAndFace();
        // With no waypoint there is no destination, and 0 makes CheckArrival stop before its
        // arrival tests.
        moveTargetKind = 0;
        ApplyStateRule(27);
    }
    target = nullptr;
    ChangeBehaviour(BEHAVIOUR_FOLLOW_WAYPOINTS, 0);
}

void CHLOUnit::WanderStep()
{
    if (engageTarget)
    {
        // A wanderer who meets an enemy turns hunter if his side and his ability to fight allow
        // it. He takes the enemy as his target in either case.
        if (IsSideHostile(0, side) && CanFight() && !IsHunt(behaviour))
            ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY, 1);
        SetTarget(engageTarget);
        return;
    }
    // A route in progress or waiting for the router is left alone; a new goal is drawn only once
    // it is over.
    if (moveState == MOVESTATE_FOLLOW_ROUTE || moveState == MOVESTATE_WAITING_FOR_ROUTER)
        return;
    if (TheMarkerManager && TheMarkerManager->GetCount() > 0)
    {
        const RouteMarkerRecord& marker =
            TheMarkerManager->GetMarker(uint32_t(RandomIntBelow(int32_t(TheMarkerManager->GetCount()))));
        // Somewhere in the square of the marker's leaf (a marker off the
        // quad tree is a goal of its own).
        FVEC3 goal = marker.position;
        if (const CQuadTree* leaf = CQuadTree::FindLeafAt(marker.position))
        {
            // A leaf centred on x 1000 with a half size of 200 gives a goal between 800 and 1200.
            // The height is still the marker's, not that of the ground at the drawn point.
            const float h = leaf->m_HalfSize;
            goal = FVEC3(leaf->m_CentreX + RandomFloatRange(-h, h), marker.position.y,
                         leaf->m_CentreZ + RandomFloatRange(-h, h));
        }
        if (RequestRoute(goal, 0))
            return;
    }
    StopAndFace();
}

void CHLOUnit::CheckFlee()
{
    const float fraction = GetHealthFraction();
    // At zero health nothing more is recorded, and a unit already fleeing does not start a second
    // flight.
    if (fraction == 0.0f || behaviour == BEHAVIOUR_LEGGING_IT)
        return;
    // Low health alone is not enough; it must also have fallen since the last check. With a
    // threshold of 0.4, going from 0.5 to 0.35 can start a flight, while staying at 0.35 cannot. A
    // threat from an anti-tank weapon needs neither.
    if (IsHunt(behaviour) && !(flags & HLOFLAG_RUSH) && !(unitFlags & UNIT_NO_FLEE) &&
        (IsThreatenedByAntiTank() || (fraction < fleeThreshold && fraction < lastHealthFraction)))
    {
        FVEC3 point;
        // The point and the route are secured before anything is changed, so a failure leaves the
        // hunt intact. The search also needs engageTarget, so it has to run before the targets are
        // forgotten.
        if (FindFleePointToComrade(&point) && RequestRoute(point, 0))
        {
            // He must not pick up new targets while running. For units not of the local side,
            // ArriveAtRouteEnd sets the flag again.
            unitFlags &= ~UNIT_ACQUIRES_TARGETS;
            ForgetTargets();
            ChangeBehaviour(BEHAVIOUR_LEGGING_IT, 1);
            ForgetTargets();
        }
    }
    lastHealthFraction = fraction;
}

int32_t CHLOUnit::IsThreatenedByAntiTank()
{
    // Only a player's soldier holding an anti-tank weapon threatens this way;
    // the players answer through their own hook.
    return g_pfnUnitThreatenedByAntiTank ? g_pfnUnitThreatenedByAntiTank(this) : 0;
}

// Picks the farthest comrade of the same side, type and zone, then checks that running to him
// makes sense. Only that one is tried: if he fails the checks, no nearer comrade is considered.
int32_t CHLOUnit::FindFleePointToComrade(FVEC3* out)
{
    if (!g_pHLOManager)
        return 0;
    const FVEC3 here = GetPosition();
    CHLO* candidate = nullptr;
    // Starting below zero lets a comrade at distance 0 count as a candidate.
    float farthest = -1.0f;
    g_pHLOManager->ForEachActive(side, int32_t(type),
                                 [&](CHLO* object)
                                 {
                                     if (object == this || object->zone != zone)
                                         return;
                                     if (object->IsUnit() && static_cast<CHLOUnit*>(object)->QueryState(10))
                                         return;
                                     const FVEC3 at = object->GetPosition();
                                     const float d =
                                         Length(FVEC3(at.x - here.x, at.y - here.y, at.z - here.z));
                                     if (d > farthest)
                                     {
                                         farthest = d;
                                         candidate = object;
                                     }
                                 });
    // The flight is from a soldier; with no engaged enemy, or an engaged vehicle, there is no
    // point to give.
    if (!candidate || !engageTarget || engageTarget->type != HLOTYPE_GRUNT)
        return 0;
    FVEC3 enemyRotation;
    engageTarget->GetRotation(enemyRotation);
    const FVEC3 enemy = engageTarget->GetPosition();
    // He runs only if he stands within the 180 degree cone about the enemy's heading.
    if (!IsInViewCone(enemy, enemyRotation.y, here, 180.0f))
        return 0;
    const FVEC3 refuge = candidate->GetPosition();
    // The refuge must be strictly farther from the enemy than he is now. At 300 from the enemy, a
    // comrade at 250 is refused, since 62500 is not above 90000.
    if (HorizontalDistanceSquared(refuge, enemy) + (refuge.y - enemy.y) * (refuge.y - enemy.y) <=
        HorizontalDistanceSquared(here, enemy) + (here.y - enemy.y) * (here.y - enemy.y))
        return 0;
    *out = refuge;
    return 1;
}

// ---- Routes ----

int32_t CHLOUnit::IsRoutingBusy()
{
    // Callers return at once on 1 and leave the movement state alone, so this must cover both a
    // route still being sought and one being followed that still leads to the right place.
    if (moveState == MOVESTATE_ROUTE_SCANNING || moveState == MOVESTATE_WAITING_FOR_ROUTER)
        return 1;
    // A follower's route ending near his place, a hunter's near his target
    // and a return near the base are kept.
    return IsRouteNearLeader() || IsHuntRouteNearTarget() || IsReturnNearBase() ? 1 : 0;
}

int32_t CHLOUnit::IsHuntRouteNearTarget()
{
    if (!IsHunt(behaviour) || moveState != MOVESTATE_FOLLOW_ROUTE)
        return 0;
    const FVEC3& end = moveInfo.m_Destination;
    // A set hunt point takes precedence over the target's position, since the route was meant to
    // end there.
    if (unitFlags2 & UNIT2_HUNT_POINT)
        return Length(end - huntPoint) < HUNT_ROUTE_RANGE ? 1 : 0;
    if (!target)
        return 0;
    // The farther the target, the farther from it his route may end.
    const FVEC3 there = target->GetPosition();
    // For a target 1000 away the route may end up to 250 from it. At 400 a quarter would be 100,
    // so the floor of 150 applies.
    const float range = std::max(HUNT_ROUTE_RANGE, 0.25f * Length(there - GetPosition()));
    return Length(end - there) < range ? 1 : 0;
}

int32_t CHLOUnit::IsReturnNearBase()
{
    return behaviour == BEHAVIOUR_RETURN_TO_WAYPOINTS && moveState == MOVESTATE_FOLLOW_ROUTE &&
                   Length(moveInfo.m_Destination - basePosition) < RETURN_ROUTE_RANGE
               ? 1
               : 0;
}

// ---- The arrival test and turning ----

void CHLOUnit::ArriveAtWaypoint(uint32_t now)
{
    // Kept because waypoint moves on below, while the level event must name the one reached.
    const int32_t reached = waypoint;
    if (!g_pWaypointManager || reached == -1)
        return;
    // A negative wait counts as none.
    waypointWaitUntil = now + uint32_t(std::max(g_pWaypointManager->GetWait(reached), 0));
    waypoint = g_pWaypointManager->GetNext(reached);
    // The next look around falls 10 to 15 seconds from now.
    if (waypoint != -1)
        nextWaypointLookTime = now + 5000 + uint32_t(RandomFloatRange(5000.0f, 10000.0f));
    // Refreshing the pose at each waypoint lets a later return lead to the last one reached
    // instead of the start of the path.
    StoreBasePose();
    int32_t args[2] = {id, reached};
    // Raised last, so a handler finds waypoint already advanced. CheckArrival then calls
    // NextDestination, which reads the field afresh and so follows a waypoint set by the handler.
    g_pfnHLOLevelEvent(HLOEVENT_UNIT_REACHED_WAYPOINT, args);
}

// Winds up a finished route, then lets the behaviour decide what comes next. CheckArrival returns
// straight after it, so the choice made here stands.
void CHLOUnit::ArriveAtRouteEnd()
{
    routeEndTime = HLOGameTime();
    moveInfo.m_UnitBits &= ~ROUTE_UNIT_ORIENT;
    StampHeldItem();
    ClearHuntPoint();
    // Cleared before the switch, so that a branch that starts a new movement can set it again.
    moveTargetKind = 0;
    switch (behaviour)
    {
    case BEHAVIOUR_FOLLOW_LEADER:
        SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION);
        if (type == HLOTYPE_GRUNT)
            static_cast<CHLOGrunt*>(this)->SettleHere();
        break;
    case BEHAVIOUR_FOLLOW_ROUTE:
        // If scriptRouteTime is this very moment, the behaviour and movement state are left as
        // they are instead of being ended by this arrival.
        if (scriptRouteTime != HLOGameTime())
        {
            ChangeBehaviour(BEHAVIOUR_HOLD_POSITION, 1);
            StopAndFace();
        }
        if (unitFlags2 & UNIT2_NOTIFY_ARRIVAL)
        {
            // The pose is stored before the event, so the level is told once the unit's place of
            // arrival is on record.
            StoreBasePose();
            int32_t args[1] = {id};
            g_pfnHLOLevelEvent(HLOEVENT_UNIT_ARRIVED, args);
        }
        break;
    case BEHAVIOUR_HUNT_ENEMY:
    case BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY:
        StopAndFace();
        // At the cover he headed for he takes it.
        if (type == HLOTYPE_GRUNT && static_cast<CHLOGrunt*>(this)->coverTarget)
            static_cast<CHLOGrunt*>(this)->MoveToNextCover();
        break;
    case BEHAVIOUR_RETURN_TO_WAYPOINTS:
        ResumeWaypoints();
        break;
    case BEHAVIOUR_LEGGING_IT:
        if (side != LocalSide)
        {
            // The behaviour is changed before StopAndFace. The other way round, SetMoveState would
            // turn the flight into holding and overwrite previousBehaviour, losing what he did
            // before.
            if (unitFlags2 & UNIT2_WANDER_WHEN_LOST)
                ChangeBehaviour(BEHAVIOUR_WANDER_RANDOMLY, 1);
            else
                RestorePreviousBehaviour();
            StopAndFace();
            unitFlags |= UNIT_ACQUIRES_TARGETS;
        }
        else
        {
            // If SetBehaviour refuses, StopAndFace still ends the flight of an unlocked unit,
            // because SetMoveState turns it into holding.
            SetBehaviour(previousBehaviour);
            StopAndFace();
        }
        break;
    default:
        if (moveState != MOVESTATE_HOLD_POSITION)
            SetMoveState(MOVESTATE_HOLD_POSITION);
        break;
    }
    ApplyStateRule(27);
}

// Run with the unit's present position: shortens the route where it can, measures the distance to
// the destination, chooses an arrival radius for the situation, and on arrival moves on to the
// next waypoint or route point.
void CHLOUnit::CheckArrival(const FVEC3& p)
{
    const uint32_t now = HLOGameTime();
    // A straight line to the route's next point skips the current one.
    FVEC3 next;
    if (moveTargetKind == 2 && moveInfo.GetNextPoint(next) && CQuadTree::HasClearLine(p, next))
    {
        // A nonzero answer from Advance means that the route has ended, so only a zero leaves a
        // current point to head for.
        if (!moveInfo.Advance(0))
            SetMoveDestination(*moveInfo.GetCurrentPoint());
    }
    // A fleeing unit is judged on the ground plane alone, so a difference in height cannot keep it
    // from arriving.
    const FVEC3 v(p.x - moveDestination.x, behaviour == BEHAVIOUR_LEGGING_IT ? 0.0f : p.y - moveDestination.y,
                  p.z - moveDestination.z);
    const float d = Length(v);
    const float change = lastDestinationDistance - d;
    const bool increasing = d > lastDestinationDistance;
    // Stalled means still closing in, but by less than 5 since the last call: from 80 to 78
    // counts, from 80 to 80 does not.
    const bool stalled = change > 0.0f && change < 5.0f;
    // Updated before the early return, so the next call compares with a current distance even if
    // there was no destination now.
    lastDestinationDistance = d;
    if (moveTargetKind == 0)
        return;

    // A runner covers more ground per step and gets twice the radius.
    float r = stance != STANCE_RUN ? 75.0f : 150.0f;
    bool fromBehind = false;
    bool arrived = false;
    const bool headsForCover = type == HLOTYPE_GRUNT && static_cast<CHLOGrunt*>(this)->coverPoint;
    bool straightToOrient = false;
    if (headsForCover)
    {
        r = 200.0f;
        // Near cover and off a route, the last-leg test is skipped.
        if (d < 200.0f && moveState != MOVESTATE_FOLLOW_ROUTE)
            straightToOrient = true;
        else if (d < 200.0f && moveInfo.GetRemaining() < 3)
        {
            const FVEC3& end = moveInfo.m_Destination;
            // Negative when the route's end lies on the same side of him as the current point.
            // With him at 0, the point at 100 and the end at 300, the product is 300 times -100,
            // so he may go on without waiting for the distance to grow.
            fromBehind = (end.x - p.x) * v.x + (end.y - p.y) * v.y + (end.z - p.z) * v.z < 0.0f;
        }
    }
    else if ((behaviour == BEHAVIOUR_FOLLOW_LEADER && moveState != MOVESTATE_FOLLOW_WAYPOINTS &&
              moveInfo.IsOnLastLeg()) ||
             behaviour == BEHAVIOUR_LEGGING_IT)
        r = 200.0f;

    bool nearTest = false;
    if (!straightToOrient && moveState == MOVESTATE_FOLLOW_ROUTE && moveInfo.IsOnLastLeg())
    {
        // On the last leg, being inside the radius is enough. Outside it, the marker test is
        // skipped and only the looser test for moving units remains.
        if (d < r)
            arrived = true;
        else
            nearTest = true;
    }
    if (!arrived && !nearTest)
    {
        // At a flagged marker the radius is normally halved, so that he does not cut the corner:
        // 75 becomes 37.5. The test for d above 0 also protects the division below.
        if (moveInfo.CurrentMarkerFlag() && d > 0.0f)
        {
            if (moveInfo.GetNextPoint(next))
            {
                const FVEC3 u = v * (1.0f / d);
                const FVEC3 w = Normalised(next - moveDestination);
                FVEC3 rotation;
                GetRotation(rotation);
                const float yaw = rotation.y * PI / 180.0f;
                const float facing = std::sin(yaw) * u.x + std::cos(yaw) * u.z;
                // Here u points from the marker to him and w along the next leg. The full radius
                // stays only if he is already off in the direction of that leg, within about 37
                // degrees, and is either heading along u or stalled.
                if (Dot(u, w) <= 0.8f || (facing <= 0.5f && !stalled))
                    r *= 0.5f;
            }
            else
                r *= 0.5f;
        }
        arrived = d < r && (increasing || fromBehind);
    }
    if (!arrived)
    {
        const bool moving = (mover.m_Flags & MOVER_NOT_RESTING) || mover.GetSpeed() > 0.0f;
        const float vertical = std::fabs(v.y);
        // For a moving unit d < r suffices, so the growing distance above decides only for one at
        // rest. The second half accepts a point almost straight above or below: with r 75, 200 of
        // height and 60 across, d is about 209, d less the height is 9, and the ratio is 0.96.
        arrived = moving && (d < r || (r > d - vertical && d > 0.0f && vertical / d > 0.8f));
        if (!arrived)
            return;
    }

    if (moveTargetKind == 1)
        ArriveAtWaypoint(now);
    else if (moveTargetKind == 2 && moveInfo.Advance(1))
    {
        ArriveAtRouteEnd();
        // ArriveAtRouteEnd has already chosen the next state, so NextDestination must not run on
        // top of it.
        return;
    }
    NextDestination();
}

// Aims at whatever the movement state says comes next. It expects waypoint or the route to have
// been advanced already.
void CHLOUnit::NextDestination()
{
    if (moveState == MOVESTATE_FOLLOW_WAYPOINTS)
    {
        if (waypoint != -1 && g_pWaypointManager && g_pWaypointManager->GetWaypoint(waypoint))
        {
            SetMoveDestination(g_pWaypointManager->GetPosition(waypoint));
            moveTargetKind = 1;
            return;
        }
        // The waypoints have run out. Holding is entered before the event, so a handler finds the
        // unit stopped.
        moveStateTime = HLOGameTime();
        previousMoveState = moveState;
        moveState = MOVESTATE_HOLD_POSITION;
        int32_t args[1] = {id};
        g_pfnHLOLevelEvent(HLOEVENT_UNIT_WAYPOINTS_ENDED, args);
        moveTargetKind = 0;
    }
    else if (moveState == MOVESTATE_FOLLOW_ROUTE && moveInfo.GetCurrentPoint())
    {
        SetMoveDestination(*moveInfo.GetCurrentPoint());
        moveTargetKind = 2;
        return;
    }
    ApplyStateRule(27);
}

// Turns the yaw one frame's worth toward the wanted heading and returns the difference measured
// before that turn. A 0 also comes back when turning is blocked or the destination is too close to
// give a heading.
float CHLOUnit::TurnTowardDestination(const FVEC3& p, FVEC3& rotation)
{
    float rate = 2.0f * GetTurnRate();
    FVEC3 wanted;
    if (moveInfo.m_UnitBits & ROUTE_UNIT_ORIENT)
    {
        // Backing toward the destination, facing away from it (or facing
        // the enemy a fleeing unit runs from).
        if (side != LocalSide && behaviour == BEHAVIOUR_LEGGING_IT && engageTarget)
            GetAnglesBetweenPoints(engageTarget->GetPosition(), p, wanted);
        else
            GetAnglesBetweenPoints(p, moveDestination, wanted);
        ApplyStateRule(RULE_ROUTE_BACKING);
    }
    else
    {
        if (IsTurningBlocked())
            return 0.0f;
        // (The angles of the direction from the second point to the first.)
        GetAnglesBetweenPoints(moveDestination, p, wanted);
        ApplyStateRule(RULE_ROUTE_FORWARD);
    }
    // Within 10 units on the ground, the direction to the destination swings wildly with each
    // small step, so he keeps his heading.
    if (HorizontalDistanceSquared(p, moveDestination) < 100.0f)
        return 0.0f;
    const float diff = AngleDifference(rotation.y, wanted.y);
    // On a leaf that is not routable, the rate depends on how far he has to turn: 180 degrees
    // doubles it, 90 gives about 1.41, and 18 would give 0.31 and is raised to 0.33. Without a
    // leaf the rate is unchanged.
    if (groundLeaf && !groundLeaf->Routable())
        rate *= std::max(0.33f, 2.0f * std::sin(std::min(1.0f, std::fabs(diff) / 180.0f) * PI * 0.5f));
    if (rate > 0.0f)
        rotation.y = TurnAngleTowards(rotation.y, wanted.y, rate * GameFrameDelta(), 2.0f, 1);
    return diff;
}

// ---- Leaders ----

void CHLOUnit::SetLeader(CHLOGrunt* newLeader)
{
    if (type != HLOTYPE_GRUNT)
        return;
    auto* self = static_cast<CHLOGrunt*>(this);
    // A leader with three followers takes no fourth: the link is refused
    // before anything changes, so nobody follows a leader who does not list him.
    if (newLeader && newLeader != self->leader && newLeader->CountFollowers() == 3)
        return;
    // Losing the leader ends both behaviours that depend on him. The pose is stored explicitly
    // because ChangeBehaviour stores it only when leaving the waypoints.
    if (!newLeader && (behaviour == BEHAVIOUR_FOLLOW_LEADER || behaviour == BEHAVIOUR_FOLLOW_ROUTE))
    {
        SetBehaviour(BEHAVIOUR_HOLD_POSITION);
        SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
        StoreBasePose();
    }
    // The old link is undone first, even if the same leader is given again, so that AddFollower
    // below does not list the follower twice.
    if (CHLOGrunt* old = self->leader)
        old->RemoveFollower(self);
    // Stamped on every real change of leader, gaining one included.
    if (newLeader != self->leader)
        self->leaderLostTime = HLOGameTime();
    self->leader = newLeader;
    if (!newLeader)
        return;
    LookAround(1);
    newLeader->AddFollower(self);
}

// ---- Keeping apart ----

void CHLOUnit::ComputeSeparation(FVEC3* direction, float* strength)
{
    *direction = FVEC3(0, 0, 0);
    *strength = 0.0f;
    // A unit that does not mean to move is not pushed, so standing soldiers are not shoved about
    // by those who pass.
    if (mover.m_WantedSpeed == 0.0f && mover.m_MinimumSpeed == 0.0f)
        return;
    if (!g_pHLOManager)
        return;
    const FVEC3 here = GetPosition();
    FVEC3 push(0, 0, 0);
    const bool controlled = player != nullptr;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                       [&](CHLO* object)
                                       {
                                           if (object == this)
                                               return;
                                           auto* other = static_cast<CHLOUnit*>(object);
                                           const FVEC3 there = other->GetPosition();
                                           const FVEC3 away(here.x - there.x, here.y - there.y,
                                                            here.z - there.z);
                                           const float s2 = LengthSquared(away);
                                           // Only living soldiers closer than 100 units push;
                                           // 10000 is that distance squared.
                                           if (s2 >= 10000.0f || other->health <= 0.0f)
                                               return;
                                           // The weight falls with the squared distance: 1 at no
                                           // distance, 0.75 at 50 units, 0 at 100. The sine below
                                           // turns 0.75 into a push of about 0.92.
                                           float w = 1.0f - s2 * 0.0001f;
                                           // A player's soldier is pushed harder by a standing
                                           // comrade of the local side: 0.75 becomes 1.06, which
                                           // the next line caps.
                                           if (other->mover.GetSpeed() == 0.0f && other->side == LocalSide &&
                                               side == LocalSide && controlled)
                                               w *= 1.414f;
                                           // Above 1 the sine would fall again and weaken the
                                           // push, so the weight is capped first.
                                           w = std::min(w, 1.0f);
                                           // Two soldiers on the same spot have no direction
                                           // between them, so a fixed axis stands in for
                                           // normalising a zero vector.
                                           const FVEC3 unit = s2 > 0.0f ? Normalised(away) : FVEC3(1, 0, 0);
                                           push += unit * std::sin(w * PI * 0.5f);
                                       });
    // The pushes are summed, not averaged: several neighbours on one side can bring the strength
    // above 1, while neighbours on opposite sides cancel out. With no push left, the direction
    // stays zero.
    const float length = Length(push);
    *strength = length;
    if (length > 0.0f)
        *direction = push * (1.0f / length);
}
