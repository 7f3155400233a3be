// The soldier's own steps in his AI slice: before the behaviour step a hit
// left pending by a contact lands, an enemy measures how near the players'
// soldiers are, the AI chooses his stance, an old stimulus is dropped and
// dead targets are let go; after the threat update he hears the world's
// noises, keeps a usable weapon in hand and turns his body toward his enemy.

#include "Tessaro3/Base/Random.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/effects/WorldEventRing.h"

#include <cmath>

namespace
{
// How far (degrees) his aim turns from his body before his body must follow.
constexpr float AIM_REACH = 45.0f;

int32_t IsDeadUnit(CHLO* object)
{
    return object && (object->type == HLOTYPE_GRUNT || object->type == HLOTYPE_VEHICLE) &&
                   static_cast<CHLOUnit*>(object)->health <= 0.0f
               ? 1
               : 0;
}

// An enemy soldier turns his base facing toward the enemy he is aware of, or
// else toward a hostile current target: his aim alone turns only so far from
// his body. A facing given by an order is held; the squads of the players'
// side face as their leaders and orders have them. 1 when he turned toward
// something.
int32_t TurnToAimPoint(CHLOGrunt& soldier)
{
    if (!soldier.IsOtherSide() || !soldier.QueryState(5) || soldier.QueryState(1) ||
        (soldier.unitFlags2 & UNIT2_BASE_FACING_SET))
        return 0;
    CHLO* toward = nullptr;
    float offset = 0.0f;
    if (soldier.engageTarget && soldier.IsAwareOf(soldier.engageTarget))
        toward = soldier.engageTarget;
    else if (soldier.target && IsSideHostile(soldier.side, soldier.target->side) && !soldier.IsCivilian())
    {
        toward = soldier.target;
        offset = soldier.lookYawOffset;
    }
    if (!toward)
        return 0;
    FVEC3 angles;
    GetAnglesBetweenPoints(toward->GetPosition(), soldier.GetPosition(), angles);
    FVEC3 facing;
    soldier.GetRotation(facing);
    const float body = facing.y;
    facing.y = WrapAngle360(angles.y + offset);
    soldier.SetBaseFacing(facing, 0);
    // Holding his ground, he turns on the spot once his aim can no longer
    // reach past his shoulder.
    if (soldier.moveState == MOVESTATE_HOLD_POSITION &&
        std::fabs(AngleDifference(body, facing.y)) > AIM_REACH)
        soldier.SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    return 1;
}
} // namespace

void CHLOGrunt::AIPreStep()
{
    if (pendingHitAmount != 0.0f)
    {
        const float amount = pendingHitAmount;
        CHLO* source = pendingHitSource;
        pendingHitAmount = 0.0f;
        pendingHitSource = nullptr;
        ApplyHit(amount, source);
    }
    // An enemy measures his distance to the players' soldiers (which they
    // hear by) and to their eyes, and leaves when he is taken away.
    if (IsOtherSide())
    {
        UpdateNearestPlayerUnit();
        UpdateViewerDistance();
        RemovalStep();
    }
    UpdateMode();
    ExpireStimulus();
    if (IsOtherSide())
        return;
    if (target && target->type == HLOTYPE_GRUNT && IsDeadUnit(target))
        SetTarget(nullptr);
    if (engageTarget && engageTarget->type == HLOTYPE_GRUNT && IsDeadUnit(engageTarget))
        SetEngageTarget(nullptr);
    if (stimulus && IsDeadUnit(static_cast<const WorldEvent*>(stimulus)->owner))
    {
        stimulus = nullptr;
        stimulusTime = 0;
    }
}

void CHLOGrunt::AIStep()
{
    HearWorldEvents();
    if (!player)
        UpdateWeaponChoice();
    TurnToAimPoint(*this);
}
