// Route requests and their upkeep: a unit sent somewhere walks straight when
// the quad tree's ground between him and the point is all routable, and asks
// the router for a path over the route markers otherwise; while the router
// has spent this frame's searches he waits, and when either end lies off the
// marker graph he first scans for the markers nearest to it. The end of a
// route (arrival, or the jump to the destination of a soldier held up too
// long) and the stuck meter that measures the hold-up live here too.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "routing/RoutingWorld.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;
constexpr float DEGREES_TO_RADIANS = PI / 180.0f;
// A request this near the destination already walked (or scanned for)
// changes nothing.
constexpr float SAME_DESTINATION = 150.0f;
// The scan's last start point still serves within this distance.
constexpr float SCAN_POINT_NEAR = 50.0f;
// Markers a scan looks at per step.
constexpr int32_t SCAN_MARKERS_PER_STEP = 300;
// How near the route's next marker a moving soldier has reached it (a
// walker's arrival radius).
constexpr float NEAR_MARKER_RANGE = 75.0f;
// A stuck unit is put down this far above its destination.
constexpr float PLACE_HEIGHT = 10.0f;
constexpr float STUCK_METER_MAX = 4.0f;
// A point beside the unit: this near and this far off his facing.
constexpr float BESIDE_RANGE = 750.0f;
// The back-off rule: a destination this near behind him, inside this cone.
constexpr float BACK_OFF_RANGE = 800.0f;
constexpr float BACK_OFF_CONE = 160.0f;
// The level's freeze switch in the environment's flags.
constexpr uint32_t ENVFLAG_FREEZE = 0x1;

float Distance(const FVEC3& a, const FVEC3& b)
{
    return Length(FVEC3(a.x - b.x, a.y - b.y, a.z - b.z));
}

bool IsHunt(int32_t behaviour)
{
    return behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY;
}

bool HasMarkerGraph()
{
    return TheMarkerManager && TheMarkerManager->GetCount() > 0;
}

// The marker of a routable leaf; none for a blocked one.
uint16_t LeafMarker(const CQuadTree* leaf)
{
    return leaf && leaf->Routable() ? leaf->m_Marker : NO_MARKER;
}

// For a point nearer than the range in the ground plane (and not at the
// same place): the cosine of its direction from here with the yaw.
bool CosineOffYaw(const FVEC3& here, const FVEC3& point, float yawDegrees, float range, float& cosine)
{
    const float dx = point.x - here.x, dz = point.z - here.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length >= range || !(length > 0.0f))
        return false;
    const float yaw = yawDegrees * DEGREES_TO_RADIANS;
    cosine = (dx * std::sin(yaw) + dz * std::cos(yaw)) / length;
    return true;
}

// A marker memory's marker: the one in sight of the point, else the nearest.
uint16_t MemoryMarker(const CMoveInfo& info, int32_t memory)
{
    const uint16_t visible = info.GetMemoryMarker(memory, 1);
    return visible != NO_MARKER ? visible : info.GetMemoryMarker(memory, 0);
}
} // namespace

int32_t g_StuckMeterSmoothing = 1;

int32_t CHLOUnit::RequestRoute(const FVEC3& point, int32_t notify)
{
    if (notify)
        unitFlags2 |= UNIT2_NOTIFY_ARRIVAL;
    else
        unitFlags2 &= ~UNIT2_NOTIFY_ARRIVAL;
    if (!MayPursue() || !CQuadTree::IsInBounds(point))
        return 0;
    if (!moveInfo.m_pPath && !moveInfo.AllocMemory())
        return 0;
    if (type == HLOTYPE_GRUNT)
        static_cast<CHLOGrunt*>(this)->ResetCoverWait();
    const FVEC3 here = GetPosition();
    const bool reroute = type == HLOTYPE_GRUNT && (static_cast<CHLOGrunt*>(this)->flags3 & GRUNT3_REROUTE);
    if (moveState == MOVESTATE_FOLLOW_ROUTE && !IsStuck() && !reroute &&
        Distance(moveInfo.m_Destination, point) < SAME_DESTINATION)
        return 1;
    moveInfo.m_UnitBits &= ~ROUTE_UNIT_ORIENT;

    // Open ground all the way: no router.
    if (CQuadTree::HasClearLine(here, point))
    {
        moveInfo.SetDirectDestination(point);
        routeDestination = point;
        BeginRouteMove(point);
        return EnterRoute();
    }
    if (moveState == MOVESTATE_ROUTE_SCANNING && Distance(moveInfo.m_Destination, point) < SAME_DESTINATION)
        return 1;
    if (!TheRouter || !HasMarkerGraph())
        return 0;
    if (!TheRouter->CanSearchThisFrame())
    {
        // Asked again by the behaviour step once the router has time.
        moveInfo.m_Destination = point;
        routeDestination = point;
        if (moveState != MOVESTATE_WAITING_FOR_ROUTER)
            SetMoveState(MOVESTATE_WAITING_FOR_ROUTER);
        return 1;
    }
    const CQuadTree* fromLeaf = CQuadTree::FindLeafAt(here);
    const CQuadTree* toLeaf = CQuadTree::FindLeafAt(point);
    if (!fromLeaf || !toLeaf)
        return 0;
    unitFlags2 &= ~UNIT2_ROUTE_PENDING;

    // The start: the marker of the ground under him, else (off the graph)
    // the marker his last scan found from here, or the one he was heading for.
    uint16_t start = LeafMarker(fromLeaf);
    int32_t fromMarker = 1;
    if (start == NO_MARKER)
    {
        fromMarker = 0;
        const MarkerMemory& scan = moveInfo.m_Memories[0];
        if (scan.complete && Distance(scan.anchor, here) < SCAN_POINT_NEAR)
            start = MemoryMarker(moveInfo, 0);
        else if (moveState == MOVESTATE_FOLLOW_ROUTE && moveInfo.GetCurrentMarker() != PATH_POINT_ENTRY)
        {
            start = moveInfo.GetCurrentMarker();
            unitFlags2 |= UNIT2_ROUTE_PENDING;
            lastStartMarker = start;
        }
    }
    const uint16_t goal = LeafMarker(toLeaf);
    if (start == NO_MARKER || goal == NO_MARKER || start >= TheMarkerManager->GetCount())
    {
        // Off the graph at either end: the markers are found a few at a time
        // before the router is asked.
        moveInfo.SetRouteEnds(point, start, goal);
        routeDestination = point;
        if (moveState != MOVESTATE_ROUTE_SCANNING)
            SetMoveState(MOVESTATE_ROUTE_SCANNING);
        backingDistance = 0.0f;
        ApplyStateRule(27);
        return 1;
    }
    routeRequestResult = TheRouter->Search(start, goal, fromMarker);
    // A squad member sent on his way answers whether he found the way.
    if (type == HLOTYPE_GRUNT)
        static_cast<CHLOGrunt*>(this)->SayRouteAnswer(routeRequestResult == ROUTE_FOUND ? 1 : 0);
    if (routeRequestResult != ROUTE_FOUND)
    {
        if (routeRequestResult == ROUTE_PARTIAL)
            LogInfo("CHLOUnit::RequestRoute", "My routing area is SEALED!!!");
        // A request the router had made him wait for ends his wait.
        if (moveState == MOVESTATE_WAITING_FOR_ROUTER)
            StopAndFace();
        return 0;
    }
    moveInfo.SetRoute(here, point, 0);
    routeDestination = point;
    BeginRouteMove(point);
    return EnterRoute();
}

void CHLOUnit::BeginRouteMove(const FVEC3& point)
{
    if (type != HLOTYPE_GRUNT)
        return;
    auto* soldier = static_cast<CHLOGrunt*>(this);
    if (soldier->ShouldBackOff(point))
        moveInfo.m_UnitBits |= ROUTE_UNIT_ORIENT;
    else if (IsBesidePoint(point))
        soldier->StartEvasiveMove(EVASIVE_ROUTE_STEP, &point);
}

int32_t CHLOUnit::EnterRoute()
{
    // A unit already walking a route takes the new one from its first point.
    if (moveState == MOVESTATE_FOLLOW_ROUTE)
    {
        if (const FVEC3* first = moveInfo.GetCurrentPoint())
            SetMoveDestination(*first);
        moveTargetKind = 2;
    }
    else if (!SetMoveState(MOVESTATE_FOLLOW_ROUTE))
        return 0;
    unitFlags2 &= ~UNIT2_BASE_FACING_SET;
    return 1;
}

int32_t CHLOUnit::RequestRouteToGrunt(CHLOGrunt* soldier)
{
    // No soldier is no destination (not the world's origin).
    if (!soldier)
        return 0;
    const FVEC3 at = soldier->GetPosition();
    return RequestRoute(FVEC3(at.x, at.y + 10.0f, at.z), 0);
}

int32_t CHLOUnit::RequestRouteToHLO(CHLO* object)
{
    if (!object)
        return 0;
    if (object->type == HLOTYPE_GRUNT)
        return RequestRouteToGrunt(static_cast<CHLOGrunt*>(object));
    FVEC3 at = object->GetPosition();
    CQuadTree::SnapToRoutable(at);
    return RequestRoute(at, 0);
}

void CHLOUnit::FollowRouteTo(const FVEC3& point)
{
    if (!moveInfo.m_pPath && !moveInfo.AllocMemory())
        return;
    moveInfo.SetDirectDestination(point);
    routeDestination = point;
    if (moveState == MOVESTATE_FOLLOW_ROUTE)
        EnterRoute();
    else
        SetMoveState(MOVESTATE_FOLLOW_ROUTE);
    ChangeBehaviour(BEHAVIOUR_FOLLOW_ROUTE, 1);
}

void CHLOUnit::PrepareScan()
{
    if (health <= 0.0f || moveState != MOVESTATE_ROUTE_SCANNING)
        return;
    CEnvInstance* from =
        zone ? zone : (g_pRoutingWorld ? g_pRoutingWorld->FindGround(GetPosition()) : nullptr);
    if (moveInfo.m_RequestMode == 1)
    {
        if (moveInfo.UpdateMarkerMemory(from, GetPosition(), SCAN_MARKERS_PER_STEP, 0))
        {
            moveInfo.m_StartMarker = MemoryMarker(moveInfo, 0);
            moveInfo.SetRequestMode(2);
        }
    }
    else if (moveInfo.m_RequestMode == 2)
    {
        if (moveInfo.m_GoalMarker == NO_MARKER)
        {
            if (!moveInfo.UpdateMarkerMemory(from, moveInfo.m_Destination, SCAN_MARKERS_PER_STEP, 1))
                return;
            moveInfo.m_GoalMarker = MemoryMarker(moveInfo, 1);
        }
        moveInfo.SetRequestMode(3);
    }
}

void CHLOUnit::ScanStep()
{
    if (moveState != MOVESTATE_ROUTE_SCANNING || moveInfo.m_RequestMode != 3 || !TheRouter)
        return;
    const uint16_t start = moveInfo.m_StartMarker, goal = moveInfo.m_GoalMarker;
    const int32_t result =
        start == NO_MARKER || goal == NO_MARKER ? ROUTE_NONE : TheRouter->Search(start, goal, 1);
    if (result == ROUTE_BUDGET_SPENT)
        return;
    if (result != ROUTE_FOUND)
    {
        // Nowhere to go: he stops, and a scripted route ends in holding.
        moveInfo.Reset();
        StopAndFace();
        if (previousBehaviour != BEHAVIOUR_LEGGING_IT && behaviour == BEHAVIOUR_FOLLOW_ROUTE)
            ChangeBehaviour(BEHAVIOUR_HOLD_POSITION, 0);
        return;
    }
    const FVEC3 destination = moveInfo.m_Destination;
    moveInfo.SetRoute(GetPosition(), destination, 0);
    moveInfo.SetRequestMode(0);
    unitFlags2 &= ~UNIT2_ROUTE_PENDING;
    EnterRoute();
}

int32_t CHLOUnit::EndRoute()
{
    if (player || !HasMarkerGraph())
        return 0;
    if (moveState == MOVESTATE_FOLLOW_ROUTE)
    {
        if (!moveInfo.IsOnLastLeg())
        {
            // Held up on the way: put down where the route ends.
            PlaceAtDestination(routeDestination, 1);
        }
        ArriveAtRouteEnd();
    }
    else if (moveState == MOVESTATE_FOLLOW_WAYPOINTS)
        PlaceAtDestination(moveDestination, 0);
    backingDistance = 0.0f;
    return 1;
}

void CHLOUnit::PlaceAtDestination(const FVEC3& point, int32_t onMarker)
{
    FVEC3 at = point;
    const CQuadTree* leaf = CQuadTree::FindLeafAt(point);
    if (onMarker && leaf && leaf->Routable() && leaf->m_Marker < TheMarkerManager->GetCount())
        at = TheMarkerManager->GetMarker(leaf->m_Marker).position;
    PlaceOnGround(FVEC3(at.x, at.y + PLACE_HEIGHT, at.z), 1, 0, 1, 0);
}

// ---- The stuck meter ----

void CHLOUnit::UpdateStuckMeter(int32_t code, float f)
{
    f = std::min(f, 1.0f);
    if (g_StuckMeterSmoothing)
        f = 1.0f - std::sin(std::clamp(f, 0.0f, 1.0f) * PI * 0.5f);
    else
        f = 1.0f - f;
    const bool onPath = moveState == MOVESTATE_FOLLOW_WAYPOINTS || moveState == MOVESTATE_FOLLOW_ROUTE;
    const uint32_t now = HLOGameTime();
    if (HasMoved())
        lastMovedTime = now;
    else
        lastStillTime = now;
    CheckRouteUpkeep();
    const float step = GameFrameDelta();
    if (code == STUCK_HELD && onPath)
        backingDistance += step * f;
    else if (backingDistance > 0.0f)
        backingDistance = std::max(0.0f, backingDistance - 2.0f * step);
    backingDistance = std::min(backingDistance, STUCK_METER_MAX);
}

void CHLOUnit::CheckRouteUpkeep()
{
    if (type != HLOTYPE_GRUNT)
        return;
    if (HasMoved())
    {
        StepPastNearMarker();
        return;
    }
    auto* soldier = static_cast<CHLOGrunt*>(this);
    const bool frozen = g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_FREEZE);
    if (frozen || health <= 0.0f || moveState == MOVESTATE_FOLLOW_ROUTE ||
        moveState == MOVESTATE_ROUTE_SCANNING || behaviour == BEHAVIOUR_FOLLOW_ROUTE ||
        (flags & HLOFLAG_RUSH) || player || soldier->vehicle || !MayPursue() ||
        !ActionAllowsSideStep(soldier->action) || (unitFlags & UNIT_NO_FLEE) || !HasMarkerGraph())
        return;
    const FVEC3 here = GetPosition();
    const CQuadTree* leaf = CQuadTree::FindLeafAt(here);
    if (!leaf || leaf->Routable())
        return;
    // Standing off the markers' ground, he looks for the marker nearest him
    // a few markers a frame, so that a route asked of him from here starts
    // from it at once; a scan made elsewhere starts again.
    if (moveInfo.m_Memories[0].complete && !moveInfo.MemoryCovers(0, &here))
        moveInfo.ResetMemory(0);
    CEnvInstance* from = zone ? zone : (g_pRoutingWorld ? g_pRoutingWorld->FindGround(here) : nullptr);
    moveInfo.UpdateMarkerMemory(from, here, SCAN_MARKERS_PER_STEP, 0);
}

void CHLOUnit::StepPastNearMarker()
{
    // Pushed along, or cutting a corner, he may reach the route's next
    // marker before the one he heads for: the route steps on to it rather
    // than turn him back. The route's end is left to the arrival test.
    if (moveState != MOVESTATE_FOLLOW_ROUTE || moveTargetKind != 2 || moveInfo.IsOnLastLeg() ||
        moveInfo.GetNextMarker() == PATH_POINT_ENTRY)
        return;
    FVEC3 next;
    if (!moveInfo.GetNextPoint(next))
        return;
    const FVEC3 here = GetPosition();
    const float dx = next.x - here.x, dz = next.z - here.z;
    if (dx * dx + dz * dz >= NEAR_MARKER_RANGE * NEAR_MARKER_RANGE)
        return;
    moveInfo.Advance(1);
    if (const FVEC3* point = moveInfo.GetCurrentPoint())
        SetMoveDestination(*point);
}

void CHLOUnit::AddTurnToStuckMeter(const FVEC3& movement, const FVEC3& turnedTo, float turnFactor)
{
    if (moveState != MOVESTATE_FOLLOW_WAYPOINTS && moveState != MOVESTATE_FOLLOW_ROUTE)
        return;
    if (!HasMoved())
        return;
    const float lengths =
        Length(FVEC3(movement.x, 0.0f, movement.z)) * Length(FVEC3(turnedTo.x, 0.0f, turnedTo.z));
    if (!(lengths > 0.0f))
        return;
    // Rounding can carry the cosine of unit vectors past 1 (an acos of no
    // number would hold the meter at no number for good).
    const float cosine =
        std::clamp((movement.x * turnedTo.x + movement.z * turnedTo.z) / lengths, -1.0f, 1.0f);
    const float angle = std::fabs(std::acos(cosine));
    if (angle > PI * 0.5f)
        backingDistance =
            std::min(STUCK_METER_MAX, backingDistance + GameFrameDelta() * (angle / PI) * 2.0f * turnFactor);
}

int32_t CHLOUnit::IsStuck()
{
    if (type != HLOTYPE_GRUNT || player || health <= 0.0f)
        return 0;
    const float threshold = behaviour == BEHAVIOUR_LEGGING_IT || IsHuntingVisibleTarget() ? 0.5f : 2.0f;
    return backingDistance > threshold ? 1 : 0;
}

int32_t CHLOUnit::IsHuntingVisibleTarget()
{
    return side != LocalSide && IsHunt(behaviour) && target && !engageTarget ? 1 : 0;
}

int32_t CHLOUnit::IsBesidePoint(const FVEC3& point)
{
    FVEC3 rotation;
    GetRotation(rotation);
    float cosine = 0.0f;
    if (!CosineOffYaw(GetPosition(), point, rotation.y, BESIDE_RANGE, cosine))
        return 0;
    // 45 to 135 degrees off his facing, either side.
    return std::fabs(cosine) <= std::cos(45.0f * DEGREES_TO_RADIANS) ? 1 : 0;
}

int32_t CHLOGrunt::ShouldBackOff(const FVEC3& point)
{
    FVEC3 rotation;
    GetRotation(rotation);
    float cosine = 0.0f;
    if (!CosineOffYaw(GetPosition(), point, rotation.y + 180.0f, BACK_OFF_RANGE, cosine))
        return 0;
    return cosine >= std::cos(BACK_OFF_CONE * 0.5f * DEGREES_TO_RADIANS) ? 1 : 0;
}
