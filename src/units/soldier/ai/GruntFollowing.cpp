// The soldier's share of moving about: following a route he was sent along,
// following his leader, keeping apart from the soldiers around him, being
// pushed up a step, the hold-and-face reaction when he is pushed back off
// his route, and climbing ladders.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "units/soldier/HLOGrunt.h"
#include "world/effects/MarkerPairList.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;

float HorizontalLength(const FVEC3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}
} // namespace

// ---- Routes and leaders ----

void CHLOGrunt::FollowRouteStep()
{
    if (side != LocalSide)
        return;
    const FVEC3 here = GetPosition();
    const FVEC3& destination = moveInfo.m_Destination;
    const float d = Length(FVEC3(destination.x - here.x, destination.y - here.y, destination.z - here.z));
    if (engageTarget && d < 1000.0f && HLOGameTime() - behaviourTime >= 10000)
    {
        SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
        return;
    }
    if (moveState == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET)
        RequestRoute(destination, 0);
}

void CHLOGrunt::FollowLeaderStep()
{
    if (!leader)
    {
        if (behaviour == BEHAVIOUR_FOLLOW_LEADER)
            SetBehaviour(BEHAVIOUR_HOLD_POSITION);
        return;
    }
    if (LeaderVehicleStep())
        return;
    const FVEC3 here = GetPosition();
    const FVEC3 leaderAt = leader->GetPosition();
    leaderDistance = Length(FVEC3(leaderAt.x - here.x, leaderAt.y - here.y, leaderAt.z - here.z));
    if (FacesTargetInsteadOfFollowing())
        return;
    // At his place behind the leader (within the 200 at which a follower's
    // route to it arrives; on a route, once its next point lies at his place)
    // he turns to the leader's facing. A new goal not yet his place keeps him
    // going.
    const bool atPlace = !goalSet && IsNearSettledPoint() &&
                         (moveState != MOVESTATE_FOLLOW_ROUTE || IsNearRouteDestination());
    if (atPlace)
    {
        if (moveState != MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION)
        {
            SettleHere();
            ApplyStateRule(27);
            SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION);
        }
        return;
    }
    // A route under way goes on while its end stays near his place.
    if (IsRoutingBusy())
        return;
    if (!RequestRoute(followPoint, 0))
        StopAndFace();
}

// ---- Keeping apart ----

void CHLOGrunt::RepulsionStep()
{
    mover.m_SteeringVector = FVEC3(0, 0, 0);
    mover.m_SteeringWeight = 0.0f;
    pushLength = 0.0f;
    if ((mover.m_WantedSpeed == 0.0f && coverMode == 2) || g_NoRepulsion)
        return;
    FVEC3 direction;
    float strength = 0.0f;
    ComputeSeparation(&direction, &strength);
    mover.m_SteeringVector = direction;
    mover.m_SteeringWeight = strength;
    pushLength = strength;
}

void CHLOGrunt::StallReaction(int32_t stepResult)
{
    if (player || health <= 0.0f)
        return;
    const bool searching =
        side != LocalSide &&
        (behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY) && target &&
        !engageTarget;
    const float threshold = (behaviour == BEHAVIOUR_LEGGING_IT || searching) ? 0.5f : 2.0f;
    bool stalled = backingDistance > threshold;
    if (!stalled && stepResult == 0 && pushLength > 0.5f && moveState == MOVESTATE_FOLLOW_ROUTE &&
        moveInfo.GetCurrentPoint())
    {
        const FVEC3 velocity = mover.m_WantedDirection;
        const float a = HorizontalLength(velocity), b = HorizontalLength(mover.m_SteeringVector);
        const FVEC3 here = GetPosition();
        const FVEC3& end = moveInfo.m_Destination;
        if (a > 0.0f && b > 0.0f && HorizontalLength(FVEC3(end.x - here.x, 0.0f, end.z - here.z)) < 250.0f)
        {
            const float cosine =
                (velocity.x * mover.m_SteeringVector.x + velocity.z * mover.m_SteeringVector.z) / (a * b);
            stalled = std::acos(std::clamp(cosine, -1.0f, 1.0f)) > PI * 0.75f;
        }
    }
    if (!stalled)
        return;
    // Held up too long on a route: its end puts him down at its destination.
    if (backingDistance > threshold && !g_GruntRuleLinks.cutSceneRunning() && EndRoute())
        return;
    // A follower held up on the way to his place (his squad mates stand in
    // it) takes the spot where he stands as his place and stays his leader's
    // follower: he goes on with him once the leader moves off.
    if (behaviour == BEHAVIOUR_FOLLOW_LEADER && leader)
        SettleHere();
    else
        SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    ApplyStateRule(27);
    backingDistance = 0.0f;
}

// ---- Step-up ----

void CHLOGrunt::StepUp(const FVEC3& direction)
{
    if ((flags3 & GRUNT3_STEPPING_UP) || !mover.IsSettled() || !g_pEnvironment)
        return;
    // The space above the step must be free: a sphere at knee-to-chest
    // height goes ahead clear of what stopped his hips.
    BSPHERE sphere;
    sphere.Set(mover.m_Position + FVEC3(0.0f, 85.0f, 0.0f), 35.0f);
    const FVEC3 start = sphere.centre;
    const FVEC3 ahead = Normalised(FVEC3(direction.x, 0.0f, direction.z)) * 50.0f;
    const int32_t wasCollidable = instance ? instance->SetCollidable(0, 0) : 1;
    g_pEnvironment->MoveSphere(mover.m_pZone, sphere, ahead, 0, 4, nullptr);
    if (instance)
        instance->SetCollidable(wasCollidable, 0);
    const FVEC3 made = sphere.centre - start;
    if (Length(made) < 0.9f * Length(ahead))
        return;
    mover.SetPushVelocity(FVEC3(0.0f, 400.0f, 0.0f));
    flags3 |= GRUNT3_STEPPING_UP;
}

// ---- Ladders ----

int32_t CHLOGrunt::FindUsableLadder(int32_t* ladderOut, int32_t* endOut, int32_t ignoreLimits)
{
    int32_t index = -1, end = 0;
    const FVEC3 here = GetPosition();
    const float distance = g_LadderList.FindNearestEnd(here, &index, &end);
    if (index < 0 || (end != 0 && end != 1))
        return 0;
    if (!ignoreLimits)
    {
        if (distance > 100.0f)
            return 0;
        FVEC3 rotation;
        GetRotation(rotation);
        if (end == 0 && std::fabs(AngleDifference(rotation.y, g_LadderList.entries[index].yaw)) > 45.0f)
            return 0;
    }
    *ladderOut = index;
    *endOut = end;
    return IsRuleAllowed(end == 0 ? 56 : 57);
}

int32_t CHLOGrunt::ClimbLadder(int32_t ladderIndex, int32_t end)
{
    if (ladderIndex < 0 || ladderIndex >= g_LadderList.count || (end != 0 && end != 1))
        return 0;
    const MarkerPair& entry = g_LadderList.entries[ladderIndex];
    const FVEC3 point = end == 0 ? entry.bottom : FVEC3(entry.bottom.x, entry.top.y, entry.bottom.z);
    if (!ApplyStateRule(end == 0 ? 56 : 57))
        return 0;
    flags2 &= ~GRUNT2_ITEM_MODEL_SHOWN;
    ladder = ladderIndex;
    if (instance)
        instance->SetPosition(point, 1);
    FVEC3 rotation;
    GetRotation(rotation);
    SetRotation(FVEC3(rotation.x, entry.yaw, rotation.z));
    return 1;
}

void CHLOGrunt::LadderClimbStep(FVEC3& position)
{
    if (ladder < 0 || ladder >= g_LadderList.count)
        return;
    const MarkerPair& entry = g_LadderList.entries[ladder];
    int32_t applied = 0;
    if (position.y > entry.top.y)
    {
        position.y = entry.top.y;
        if (behaviour == BEHAVIOUR_CLIMB_UP_LADDER)
            SetBehaviour(BEHAVIOUR_HOLD_POSITION);
        applied = ApplyStateRule(62);
    }
    else if (position.y < entry.bottom.y)
    {
        position.y = entry.bottom.y;
        if (behaviour == BEHAVIOUR_CLIMB_DOWN_LADDER)
            SetBehaviour(BEHAVIOUR_HOLD_POSITION);
        applied = ApplyStateRule(61);
    }
    if (applied)
        LeaveLadder();
}

void CHLOGrunt::LeaveLadder()
{
    ladder = -1;
    if (heldItem)
        flags2 |= GRUNT2_ITEM_MODEL_SHOWN;
}

int32_t CHLOGrunt::JumpOffLadder()
{
    if (!ApplyStateRule(60))
        return 0;
    LeaveLadder();
    return 1;
}
