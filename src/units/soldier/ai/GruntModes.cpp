// The AI's choice of a soldier's stance: the player's side follows its
// leader (after a hold of its own once the leader changed) or runs its
// route; the other sides take theirs from their behaviour, and a hunter
// kneels near the enemy he engages.

#include "units/objects/HLOEvents.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/Environment.h"

namespace
{
constexpr float LEADER_NEAR_SQ = 500.0f * 500.0f;
// Backing off along a route, he walks the last of it.
constexpr float BACK_OFF_WALK = 350.0f;
// A hunter this near the enemy he engages kneels.
constexpr float HUNT_KNEEL = 800.0f;
// A hunter's stance holds this long before he takes his own choice again.
constexpr uint32_t HUNT_STANCE_HOLD_MS = 5000;
constexpr int32_t EVENT_QUERY_TRAINING = 72;
// The level's freeze while a cut-scene plays.
constexpr uint32_t ENVFLAG_CUT_SCENE = 0x1;

bool OnRoute(int32_t moveState)
{
    return moveState == MOVESTATE_FOLLOW_ROUTE || moveState == MOVESTATE_ROUTE_SCANNING ||
           moveState == MOVESTATE_WAITING_FOR_ROUTER;
}

float DistanceSq(const FVEC3& a, const FVEC3& b)
{
    const FVEC3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

void CHLOGrunt::UpdateMode()
{
    if (!(unitFlags2 & UNIT2_MODE_CONTROL) || player ||
        (g_pEnvironment && (g_pEnvironment->m_EnvFlags & ENVFLAG_CUT_SCENE)))
        return;
    if (IsOwnSide())
        FollowerMode();
    else
        BehaviourMode();
}

bool CHLOGrunt::IsNearRouteEnd() const
{
    return DistanceSq(GetPosition(), routeDestination) < BACK_OFF_WALK * BACK_OFF_WALK;
}

void CHLOGrunt::FollowerMode()
{
    const bool backOff = (moveInfo.m_UnitBits & ROUTE_UNIT_ORIENT) != 0;
    const bool fleeing = behaviour == BEHAVIOUR_LEGGING_IT;
    if (behaviour == BEHAVIOUR_FOLLOW_LEADER && leader)
    {
        if (DistanceSq(GetPosition(), leader->GetPosition()) >= LEADER_NEAR_SQ)
        {
            if (OnRoute(moveState))
                SetStanceWithDelay(backOff && !fleeing && IsNearRouteEnd() ? STANCE_WALK : STANCE_RUN, 1);
            return;
        }
        // He answers the leader's change once his own hold has passed.
        if (HLOGameTime() - leader->stanceChangeTime < StanceHold())
            return;
        if (!backOff || leader->stance != STANCE_RUN)
            SetStanceWithDelay(leader->vehicle ? STANCE_RUN : leader->stance, 1);
        else
            SetStanceWithDelay(fleeing || !IsNearRouteEnd() ? STANCE_RUN : STANCE_WALK, 1);
        return;
    }
    if (OnRoute(moveState))
    {
        SetStanceWithDelay(backOff && !fleeing && IsNearRouteEnd() ? STANCE_WALK : STANCE_RUN, 1);
        return;
    }
    SetStanceWithDelay(baseStance == STANCE_RUN && IsInCoverState() ? STANCE_KNEEL : baseStance, 1);
}

void CHLOGrunt::BehaviourMode()
{
    const bool routing = moveState == MOVESTATE_FOLLOW_ROUTE;
    const bool backOff = (moveInfo.m_UnitBits & ROUTE_UNIT_ORIENT) != 0;
    switch (behaviour)
    {
    case BEHAVIOUR_FOLLOW_WAYPOINTS:
    case BEHAVIOUR_HOLD_POSITION:
    case BEHAVIOUR_TURN_ON_SPOT_TO_BASE_ROTATION:
        SetStanceWithDelay(baseStance, 1);
        break;
    case BEHAVIOUR_FOLLOW_ROUTE:
    case BEHAVIOUR_RETURN_TO_WAYPOINTS:
        if (!routing)
            SetStanceWithDelay(behaviour == BEHAVIOUR_RETURN_TO_WAYPOINTS ? baseStance : CombatStance(), 1);
        else if (!backOff)
            SetStanceWithDelay(baseStance, 1);
        else
            SetStanceWithDelay(IsNearRouteEnd() ? STANCE_WALK : STANCE_RUN, 1);
        break;
    case BEHAVIOUR_WANDER_RANDOMLY:
        SetStanceWithDelay(STANCE_WALK, 1);
        break;
    case BEHAVIOUR_HUNT_ENEMY:
    case BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY:
        // At a cover his posture there is the cover step's.
        if (coverPoint)
            break;
        if (routing)
        {
            SetStanceWithDelay(STANCE_RUN, 1);
            break;
        }
        if (engageTarget)
        {
            int32_t args[1] = {int32_t(id)};
            if (g_pfnHLOLevelEvent(EVENT_QUERY_TRAINING, args) == 1 || (unitFlags & UNIT_PLACING_CHARGE))
                break;
            if (DistanceSq(GetPosition(), engageTarget->GetPosition()) < HUNT_KNEEL * HUNT_KNEEL ||
                IsInCoverState())
                SetStanceWithDelay(STANCE_KNEEL, 1);
            else if (HLOGameTime() - stanceChangeTime >= HUNT_STANCE_HOLD_MS)
                SetStanceWithDelay(CombatStance(), 1);
            break;
        }
        SetStanceWithDelay(CombatStance(), 1);
        break;
    case BEHAVIOUR_LEGGING_IT:
        SetStanceWithDelay(routing ? STANCE_RUN : CombatStance(), 1);
        break;
    default:
        break;
    }
}

int32_t CHLOGrunt::CombatStance() const
{
    // Away from the enemy and off a route he takes the stance he was
    // placed in (a crawler stays down, the rest stand).
    return baseStance;
}
