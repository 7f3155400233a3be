// The soldier's movement step and the unit's behaviour
// and movement-state machines that the step drives.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Random.h"
#include "anim/AnimInstance.h"
#include "routing/WaypointManager.h"
#include "units/HLOEvents.h"
#include "units/HLOGrunt.h"
#include "world/EnvInstance.h"
#include "world/Environment.h"

#include <algorithm>
#include <cmath>

// Steers a soldier through two linked state machines and carries out his movement for a step. The
// behaviour is his aim, and UpdateBehaviour turns it into a movement state through SetMoveState.
// UpdateMovement reads that state to pick animation rules and turn him, lets the mover carry him
// through the world, then writes position, zone and rotation back. CheckArrival closes the loop
// after the mover's step by picking the next waypoint or ending the walk. They share
// moveDestination and moveTargetKind, which is 0 for no destination, 1 for a waypoint and 2 for a
// route point.
const char* const UnitBehaviourNames[UNIT_BEHAVIOUR_COUNT] = {
    "FOLLOW_WAYPOINTS", "HOLD_POSITION",           "FOLLOW_LEADER",       "FOLLOW_ROUTE",
    "HUNT_ENEMY",       "HUNT_ENEMY_PERSISTENTLY", "RETURN_TO_WAYPOINTS", "TURN_ON_SPOT_TO_BASE_ROTATION",
    "CLIMB_UP_LADDER",  "CLIMB_DOWN_LADDER",       "LEGGING_IT",          "FIRE_GUN_INTO_AIR",
    "WANDER_RANDOMLY",
};
// Some names stand in both tables, yet the machines are separate: behaviour FOLLOW_WAYPOINTS with
// no waypoint left runs in a turn-on-spot state, not in the movement state of the same name.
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

namespace
{
float FrameDelta()
{
    // Without a game clock the delta is 0, so turns get a rate of 0 and exertion stays where it
    // is.
    return g_pGameClock ? g_pGameClock->GetFrameDelta() : 0.0f;
}

bool IsTurnState(int32_t state)
{
    return state == MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION ||
           state == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET || state == MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION;
}
} // namespace

// ---- The behaviour and movement-state machines ----

int32_t CHLOUnit::SetBehaviour(int32_t newBehaviour)
{
    // A hunt is refused unless side 0 counts this unit's side as hostile and the unit can fight.
    // This comes first, so a refused hunt leaves the target and the times untouched.
    if ((newBehaviour == BEHAVIOUR_HUNT_ENEMY || newBehaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY) &&
        (!IsSideHostile(0, side) || !CanFight()))
        return 0;
    // The target is dropped before the lock and the same-behaviour test, so it goes even when the
    // call then answers 0.
    if (newBehaviour == BEHAVIOUR_FOLLOW_WAYPOINTS)
        target = nullptr;
    if (flags & HLOFLAG_BEHAVIOUR_LOCKED)
        return 0;
    // A persistent hunt is not weakened to a plain one; the reverse change is allowed.
    if (newBehaviour == behaviour ||
        (behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY && newBehaviour == BEHAVIOUR_HUNT_ENEMY))
        return 0;
    // The pose is stored while the old behaviour still stands, as the unit leaves its waypoints.
    if (behaviour == BEHAVIOUR_FOLLOW_WAYPOINTS)
        StoreBasePose();
    previousBehaviour = behaviour;
    behaviourTime = HLOGameTime();
    behaviour = newBehaviour;
    return 1;
}

int32_t CHLOUnit::SetMoveState(int32_t newState)
{
    if (newState == moveState)
        return 0;
    if (newState == MOVESTATE_FOLLOW_ROUTE)
    {
        if (!moveInfo.GetCurrentPoint())
        {
            // A route without a current point can't be walked, and the code below dereferences
            // that point. The unit holds instead, and the answer 0 tells the caller that the route
            // was not taken up; previousMoveState and moveStateTime keep their old values.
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
        moveTargetKind = 2;
    }
    else if (newState == MOVESTATE_ROUTE_SCANNING || newState == MOVESTATE_WAITING_FOR_ROUTER)
        ApplyStateRule(32);
    else if (IsTurnState(newState))
    {
        // Turning on the spot ends LEGGING_IT, or the behaviour would go on while the unit stands.
        // A locked behaviour stays, though the turn itself still starts.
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

void CHLOUnit::UpdateBehaviour()
{
    // This may run again and again with the same behaviour: SetMoveState answers 0 for a state
    // already held, so moveStateTime is not restarted.
    switch (behaviour)
    {
    case BEHAVIOUR_FOLLOW_WAYPOINTS:
        if (waypoint == -1)
        {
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
    case BEHAVIOUR_RETURN_TO_WAYPOINTS:
        // The return is over once the movement state is FOLLOW_WAYPOINTS. ResumeWaypoints normally
        // changes the behaviour itself; with the behaviour locked it can't, and then this branch
        // just keeps clearing the target.
        if (moveState == MOVESTATE_FOLLOW_WAYPOINTS)
        {
            target = nullptr;
            if (!(flags & HLOFLAG_BEHAVIOUR_LOCKED))
                SetBehaviour(BEHAVIOUR_FOLLOW_WAYPOINTS);
        }
        else
            ResumeWaypoints();
        break;
    case BEHAVIOUR_CLIMB_UP_LADDER:
        SetMoveState(MOVESTATE_CLIMB_UP_LADDER);
        break;
    case BEHAVIOUR_CLIMB_DOWN_LADDER:
        SetMoveState(MOVESTATE_CLIMB_DOWN_LADDER);
        break;
    case BEHAVIOUR_FIRE_GUN_INTO_AIR:
        SetMoveState(MOVESTATE_FIRE_GUN_INTO_AIR);
        break;
    // Hunting, LEGGING_IT, wandering and the turn to the base rotation have no step here and leave
    // the movement state as it is.
    default:
        break;
    }
}

void CHLOUnit::ResumeWaypoints()
{
    if (waypoint != -1)
    {
        if (moveState != MOVESTATE_FOLLOW_WAYPOINTS)
            SetMoveState(MOVESTATE_FOLLOW_WAYPOINTS);
        SetWaypoint(waypoint);
    }
    else
    {
        StopAndFace();
        // With no destination kind, CheckArrival returns early and can't report an arrival at the
        // old destination.
        moveTargetKind = 0;
        ApplyStateRule(27);
    }
    target = nullptr;
    if (!(flags & HLOFLAG_BEHAVIOUR_LOCKED) && behaviour != BEHAVIOUR_FOLLOW_WAYPOINTS)
    {
        previousBehaviour = behaviour;
        behaviourTime = HLOGameTime();
        behaviour = BEHAVIOUR_FOLLOW_WAYPOINTS;
    }
}

void CHLOUnit::CheckArrival(const FVEC3& p)
{
    // A unit that is LEGGING_IT is measured on the ground plane, so a height difference can't keep
    // it from arriving.
    const FVEC3 v(p.x - moveDestination.x, behaviour == BEHAVIOUR_LEGGING_IT ? 0.0f : p.y - moveDestination.y,
                  p.z - moveDestination.z);
    const float d = Length(v);
    const bool increasing = d > lastDestinationDistance;
    // Kept on each call, before the early return, because the next call needs it to tell whether
    // the unit is drawing away.
    lastDestinationDistance = d;
    float radius = 150.0f;
    if (stance != STANCE_RUN)
        radius *= 0.5f;
    // Arrival means inside the radius and moving away again, so the unit has passed its nearest
    // point. Running, with radius 150, distances of 160, 90 and 110 arrive at 110; in another
    // stance the radius is 75 and 110 does not count.
    if (moveTargetKind == 0 || d >= radius || !increasing)
        return;

    const uint32_t now = HLOGameTime();
    if (moveTargetKind == 1 && g_pWaypointManager)
    {
        const int32_t reached = waypoint;
        // A negative wait counts as none. The field holds a point in time, not a length, and
        // UpdateMovement walks only while it is 0.
        waypointWaitUntil = now + uint32_t(std::max(g_pWaypointManager->GetWait(reached), 0));
        waypoint = g_pWaypointManager->GetNext(reached);
        // The next look falls 10000 to 15000 after now: the fixed 5000 plus a random 5000 to
        // 10000.
        if (waypoint != -1)
            nextWaypointLookTime = now + 5000 + uint32_t(RandomFloatRange(5000.0f, 10000.0f));
        StoreBasePose();
        // The event names the waypoint just reached, while the unit's own field already holds the
        // next one.
        int32_t args[2] = {id, reached};
        g_pfnHLOLevelEvent(HLOEVENT_UNIT_REACHED_WAYPOINT, args);
    }
    if (moveState == MOVESTATE_FOLLOW_WAYPOINTS)
    {
        if (waypoint != -1 && g_pWaypointManager)
        {
            SetMoveDestination(g_pWaypointManager->GetPosition(waypoint));
            moveTargetKind = 1;
            return;
        }
        // The chain has ended. The state is changed before the event goes out, so a level script
        // that reacts finds the unit already holding.
        moveStateTime = now;
        previousMoveState = moveState;
        moveState = MOVESTATE_HOLD_POSITION;
        int32_t args[1] = {id};
        g_pfnHLOLevelEvent(HLOEVENT_UNIT_WAYPOINTS_ENDED, args);
        moveTargetKind = 0;
    }
    // A route point reached ends here too: the unit gets rule 27, but its state and destination
    // kind stay as they were.
    ApplyStateRule(27);
}

float CHLOUnit::TurnTowardDestination(const FVEC3& p, FVEC3& rotation)
{
    // Walking turns use twice the unit's turn rate; the turn to the base rotation in
    // UpdateMovement uses it once.
    const float rate = 2.0f * GetTurnRate();
    if (IsTurningBlocked())
        return 0.0f;
    FVEC3 wanted;
    // The angles of the direction from the first point to the second.
    GetAnglesBetweenPoints(moveDestination, p, wanted);
    // Closer than 10 units on the ground (10 squared is 100) the direction is too unsteady to
    // follow, so the unit keeps its heading.
    const float dx = p.x - moveDestination.x, dz = p.z - moveDestination.z;
    if (dx * dx + dz * dz < 100.0f)
        return 0.0f;
    const float diff = AngleDifference(rotation.y, wanted.y);
    if (rate > 0.0f)
        rotation.y = TurnAngleTowards(rotation.y, wanted.y, rate * FrameDelta(), 2.0f, 1);
    // This is the difference before the turn, not what is left after it.
    return diff;
}

// ---- The movement step ----

int32_t CHLOGrunt::IsMoverResting() const
{
    return (mover.m_Flags & MOVER_NOT_RESTING) ? 0 : 1;
}

// Steps the soldier's own mover and hands the soldier along as the context that
// GruntFallImpactCallback casts back. Being a pointer, it can be replaced without touching
// UpdateMovement.
GruntMoverStep g_pfnGruntMoverStep = [](CHLOGrunt* soldier, uint32_t surfaceMask, float* slide)
{ return soldier->mover.Step(soldier->instance, GruntFallImpactCallback, soldier, surfaceMask, slide); };

void CHLOGrunt::UpdateMovement()
{
    FVEC3 position = GetPosition();
    FVEC3 rotation;
    GetRotation(rotation);
    // The heading is brought into 0 to 360. fmod keeps the sign, so -390 gives -30 and then 330.
    rotation.y = std::fmod(rotation.y, 360.0f);
    if (rotation.y < 0.0f)
        rotation.y += 360.0f;
    // Copied after the wrap, so that bringing the angle into range does not count as a rotation at
    // the end of the step.
    const FVEC3 startRotation = rotation;

    // The rules come first, since the action they leave behind chooses the acceleration, motion
    // and posture used below.
    EvaluateMovementRules(position, rotation);
    EvaluateUpperBodyRules();
    StartUpperBodyAnimation();
    UpdateBody(GruntActionTable[action].acceleration);

    // A player's soldier turns by his player's input on foot.
    if (player && (!vehicle || action == 64))
        ApplyPlayerTurn(rotation);
    // The movement-state step: walk the waypoints, or turn on the spot.
    if (!player && (moveState == MOVESTATE_FOLLOW_WAYPOINTS || moveState == MOVESTATE_FOLLOW_ROUTE))
    {
        if (moveTargetKind != 0 && !waypointWaitUntil)
        {
            // A route step walking or running, as his stance asks.
            ApplyStateRule(stance == STANCE_RUN ? 29 : 28);
            TurnTowardDestination(position, rotation);
        }
        else
            ApplyStateRule(27);
    }
    else if (!player && moveState == MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION)
    {
        // Within 2 degrees the turn is done and the soldier holds; until then he turns a little
        // more each step.
        const float diff = AngleDifference(rotation.y, baseRotation.y);
        if (std::fabs(diff) > 2.0f)
            rotation.y = TurnAngleTowards(rotation.y, baseRotation.y, GetTurnRate() * FrameDelta(), 2.0f, 1);
        else
            SetMoveState(MOVESTATE_HOLD_POSITION);
    }

    // In these two actions the mover does not run: position and rotation are not written back and
    // no arrival is checked, but the zone link is still kept up.
    if (action == 48 || action == 49)
    {
        SyncZoneLink();
        return;
    }

    // The mover takes his position, the velocity his action asks for and the
    // spheres of his posture, then steps through the world.
    FVEC3 direction;
    float speed = 0.0f;
    GetActionMotion(rotation, direction, speed);
    // This sets MOVER_COLLIDES, so it must come before the ladder and GRUNT3_REREAD_GROUND cases,
    // which clear that bit again.
    UpdateCollisionShape();
    mover.m_Position = position;
    mover.m_WantedDirection = direction;
    mover.m_WantedSpeed = speed;
    // The mover steps within a zone: the one his link names once the level's
    // zones exist (a placement is read before they are made).
    if (!mover.m_pZone || !mover.m_pZone->m_pZone)
    {
        CEnvInstance* at = g_pEnvironment ? g_pEnvironment->FindZoneAt(position) : nullptr;
        mover.m_pZone = at ? at : zone;
    }
    const bool underPlayer = player != nullptr;
    mover.SetLineTestFlags(underPlayer ? 0x18u : IsOwnSide() ? 0x8u : 0x4u);
    if (IsOnLadder())
    {
        mover.SetMode(0);
        mover.m_Flags &= ~MOVER_COLLIDES;
    }
    else
    {
        mover.SetMode(1);
        mover.m_Flags |= MOVER_COLLIDES;
    }
    if (flags3 & GRUNT3_REREAD_GROUND)
        mover.m_Flags &= ~MOVER_COLLIDES;
    float slide = 1.0f;
    // The two surface masks differ in bit 0x8 alone, which a player's soldier leaves out.
    g_pfnGruntMoverStep(this, underPlayer ? 0x71u : 0x79u, &slide);
    UpdateExertion(mover.GetSpeed() > 0.0f ? 1 : 0);

    FVEC3 moved = mover.m_Position;
    heightAboveGround = mover.m_HeightAboveFloor;
    if (heightAboveGround < 100.0f)
        unitFlags |= UNIT_LOW_ABOVE_GROUND;
    else
        unitFlags &= ~UNIT_LOW_ABOVE_GROUND;
    fallSpeed = -mover.m_FallSpeed;
    moverStamp = int32_t(mover.m_LastFloorTime);
    KeepZoneLinks(mover.m_pZone);

    // Tested with the position after the step. The dead may still be moved by the mover but reach
    // no waypoints.
    if (health > 0.0f)
        CheckArrival(moved);
    if (instance)
        instance->SetPosition(moved, 1);
    SetRotation(FVEC3(groundSlope, rotation.y, groundSlopeSide));
    if (rotation.y != startRotation.y)
        flags3 |= GRUNT3_ROTATED;
    else
        flags3 &= ~GRUNT3_ROTATED;
}

void CHLOGrunt::KeepZoneLinks(CEnvInstance* moverZone)
{
    // A mover without a zone leaves the soldier's last zone and region in place instead of
    // clearing them.
    if (moverZone)
    {
        SetZone(moverZone);
        SetRegionLink(moverZone);
    }
    // Puts the instance back into the soldier's zone when it is neither in a zone nor global.
    if (instance && zone && !(instance->m_State & (EISTATE_IN_ZONE | EISTATE_GLOBAL_ZONE)))
        SetZoneInstance(zone);
    SyncZoneLink();
}

void CHLOGrunt::UpdateCollisionShape()
{
    // One sphere at the hips for every soldier, a second at the chest for an
    // own-side soldier on his feet or knees.
    mover.m_Flags |= MOVER_COLLIDES;
    // With radius 35 this sphere covers heights 20 to 90 and the upper one 90 to 160, so the two
    // just touch.
    mover.SetPoint(0, FVEC3(0.0f, 55.0f, 0.0f), 35.0f);
    mover.m_SphereCount = 1;
    if (IsOwnSide() && GruntActionTable[action].posture != POSTURE_LYING)
    {
        mover.SetPoint(1, FVEC3(0.0f, 125.0f, 0.0f), 35.0f);
        mover.m_SphereCount = 2;
    }
}

void CHLOGrunt::UpdateExertion(int32_t moving)
{
    // Rises with the frame time while he moves and falls as fast while he stands, kept within 0 to
    // 5: at 4.9 a moving frame of 0.2 gives 5, not 5.1.
    exertion = std::clamp(exertion + (moving ? FrameDelta() : -FrameDelta()), 0.0f, 5.0f);
}

void CHLOGrunt::OnLanded(float strength)
{
    // The event carries whole numbers, so 7.9 is sent as 7; the field below keeps the fraction.
    int32_t args[2] = {id, int32_t(strength)};
    g_pfnHLOLevelEvent(HLOEVENT_UNIT_LANDED, args);
    lastLandingStrength = strength;
}

void GruntFallImpactCallback(void* soldier, float strength)
{
    // The context must be the CHLOGrunt that was passed to the mover's step, as nothing here
    // checks its type.
    static_cast<CHLOGrunt*>(soldier)->FallImpact(strength);
}
