// A soldier the AI controls uses the weapon in his hand on the enemy he
// engages: he turns his aim to the enemy, and his body after it, and, once
// aware of him, aimed and in sight, holds the trigger for a burst, lets go,
// and pulls again. The trigger is worked in one place, the soldier's trigger
// step.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr int32_t JOINT_NECK = 20;
// The aim is on the enemy within this many degrees of yaw and pitch.
constexpr float AIMED_TOLERANCE = 4.0f;
// The skill factor that scales the times between shots.
constexpr int32_t SKILL_REPEAT_TIMES = 3;
// How long (game ms) his body goes on turning after his aim once his weapon
// can take none.
constexpr uint32_t AIM_TURN_HOLD_MS = 1000;
// How far (degrees of yaw) his aim turns from his body.
constexpr float AIM_YAW_REACH = 50.0f;
// Beyond this a weapon that lobs its shot aims up along the arc that reaches
// the enemy.
constexpr float LOB_DISTANCE = 1000.0f;
constexpr float LOB_GRAVITY = 980.0f;
// An enemy soldier with a weapon of this fire mode bit pulls its trigger on
// one frame in three.
constexpr uint32_t FIREMODE_SPARING = FIREMODE_4;
constexpr int32_t SPARING_HOLD_BELOW = 666;
constexpr int32_t EVENT_QUERY_FIRE = 59;

int32_t IsAntiTank(int32_t weaponClass)
{
    return weaponClass == WEAPON_ANTI_TANK || weaponClass == WEAPON_ANTI_TANK_WITH_DELAY ? 1 : 0;
}

// The aim angles (relative to his rotation) that point his weapon at the
// enemy's aim joint.
FVEC3 AimAnglesAt(CHLOGrunt& soldier, CHLO* enemy)
{
    FVEC3 point = enemy->GetPosition() + FVEC3(0.0f, 100.0f, 0.0f);
    if (enemy->IsUnit())
        static_cast<CHLOUnit*>(enemy)->GetBonePosition(soldier.aimBone, &point);
    // From where his rounds leave the weapon, else from his eyes.
    FVEC3 eye = soldier.GetPosition() + FVEC3(0.0f, 150.0f, 0.0f);
    if (CHLOWeapon* weapon = soldier.GetCurrentWeapon())
        weapon->GetAimPointOnTarget(&soldier, &eye);
    else
        soldier.GetBonePosition(JOINT_NECK, &eye);
    FVEC3 wanted;
    GetAnglesBetweenPoints(point, eye, wanted);
    // A lob: the lower of the two arcs at the weapon's launch speed, level
    // when the enemy is out of its reach.
    if (soldier.HasIndirectWeapon() && Length(point - eye) > LOB_DISTANCE)
        if (CHLOWeapon* weapon = soldier.GetCurrentWeapon())
        {
            float low = 0.0f, high = 0.0f;
            const float speed = static_cast<const WeaponStats*>(weapon->stat)->projectileSpeed;
            wanted.x = SolveLaunchAngles(eye, point, &low, &high, LOB_GRAVITY, speed) ? -low : 0.0f;
        }
    FVEC3 rotation;
    soldier.GetRotation(rotation);
    return FVEC3(AngleDifference(WrapAngle360(rotation.x), wanted.x),
                 AngleDifference(WrapAngle360(rotation.y), wanted.y), 0.0f);
}

// The facing from a point toward another, the yaw turned on by an offset and
// the pitch brought into 0..360; 0 when the point stands straight above or
// below (no heading to turn to).
int32_t FacingToward(const FVEC3& from, const FVEC3& point, float yawOffset, FVEC3& facing)
{
    if (point.x == from.x && point.z == from.z)
        return 0;
    GetAnglesBetweenPoints(point, from, facing);
    facing = FVEC3(WrapAngle360(facing.x), WrapAngle360(facing.y + yawOffset), 0.0f);
    return 1;
}

int32_t IsStandingMoveState(int32_t moveState)
{
    return moveState == MOVESTATE_HOLD_POSITION ||
                   moveState == MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION ||
                   moveState == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET ||
                   moveState == MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION
               ? 1
               : 0;
}
} // namespace

namespace
{
// The joints a soldier aims at first: the chest for the local side's
// soldiers, the pelvis for the others; the lowest and highest scanned.
constexpr int32_t AIM_JOINT_OWN_SIDE = 17;
constexpr int32_t AIM_JOINT_OTHER_SIDE = 5;
constexpr int32_t AIM_JOINT_SHOTGUN = 18;
constexpr int32_t SCAN_FIRST = 5;
constexpr int32_t SCAN_LAST = 21;
// The re-aim interval (ms) by his level.
constexpr uint32_t REAIM_MS[] = {1000, 899, 800, 699, 600, 500, 400, 300, 200, 100, 50};

int32_t NextScanJoint(int32_t joint)
{
    return joint >= SCAN_LAST ? SCAN_FIRST : joint + 1;
}
} // namespace

void CHLOGrunt::ResetAimJoints()
{
    jointMask = 0;
    aimBone = scanCursor = AIM_JOINT_OWN_SIDE;
    fightFlags &= ~(FIGHT_SCAN_JOINTS | FIGHT_JOINT_HIDDEN);
}

void CHLOGrunt::SelectAimJoint()
{
    const int32_t joint = IsOwnSide() ? AIM_JOINT_OWN_SIDE : AIM_JOINT_OTHER_SIDE;
    jointMask = 1u << joint;
    aimBone = scanCursor = joint;
    fightFlags = (fightFlags | FIGHT_SCAN_JOINTS) & ~FIGHT_JOINT_HIDDEN;
}

int32_t CHLOGrunt::PickFirstVisibleJoint()
{
    int32_t joint = IsOwnSide() ? AIM_JOINT_OWN_SIDE : SCAN_FIRST;
    for (int32_t tried = 0; tried <= SCAN_LAST - SCAN_FIRST; tried++, joint = NextScanJoint(joint))
        if (jointMask & (1u << joint))
        {
            aimBone = joint;
            return 1;
        }
    return 0;
}

int32_t CHLOGrunt::PickNextAimJoint()
{
    auto seen = [this](int32_t joint) { return (jointMask >> joint) & 1u; };
    CHLOItem* item = GetCurrentItem();
    const int32_t weaponClass = item && item->IsWeapon() ? item->WeaponClass() : -1;
    if (vehicle && vehicle->GetPropulsion() == PROPULSION_TRACKS && IsAntiTank(weaponClass))
    {
        // A rocket from a tank aims at the feet: the hips while seen, else
        // the nearest seen joint below.
        if ((aimBone == 5 || aimBone == 6) && seen(aimBone))
            return 1;
        for (int32_t joint = aimBone - 1; joint >= SCAN_FIRST; joint--)
            if (seen(joint))
            {
                aimBone = joint;
                return 1;
            }
        return 0;
    }
    const int32_t preferred = weaponClass == WEAPON_SHOTGUN || weaponClass == WEAPON_AUTOMATIC_SHOTGUN
                                  ? AIM_JOINT_SHOTGUN
                                  : AIM_JOINT_OWN_SIDE;
    if (seen(preferred))
    {
        aimBone = preferred;
        return 1;
    }
    for (int32_t joint = aimBone + 1; joint <= SCAN_LAST; joint++)
        if (seen(joint))
        {
            aimBone = joint;
            return 1;
        }
    return 0;
}

void CHLOGrunt::ScanAimJoints()
{
    if (!(fightFlags & FIGHT_SCAN_JOINTS) || IsEvading())
        return;
    scanCursor = NextScanJoint(scanCursor < SCAN_FIRST ? SCAN_LAST : scanCursor);
    CHLO* enemy = engageTarget;
    if (!enemy || !enemy->IsGrunt())
        return;
    // A ray of its own: the sight memo is his aim's, and a joint the scan
    // once saw must not keep an enemy who has since slipped away tracked.
    const int32_t visible = CanSee(enemy, scanCursor, 1, 1, 0);
    if (visible)
    {
        fightFlags &= ~FIGHT_JOINT_HIDDEN;
        jointMask |= 1u << scanCursor;
        if (IsSideHostile(side, enemy->side) && IsHunting(enemy))
            SetSearchPoint(enemy->GetPosition());
    }
    else
    {
        fightFlags |= FIGHT_JOINT_HIDDEN;
        jointMask &= ~(1u << scanCursor);
    }
    const uint32_t now = HLOGameTime();
    if (now < nextAimChange)
        return;
    const int32_t found = (jointMask & (1u << aimBone)) ? PickNextAimJoint() : PickFirstVisibleJoint();
    if (found)
    {
        const uint32_t level = uint32_t(std::max(expLevel, 0));
        nextAimChange = now + (level < std::size(REAIM_MS) ? REAIM_MS[level] : 0u);
    }
}

void CHLOGrunt::FaceEnemy()
{
    if (!engageTarget || QueryState(1) ||
        (GetCurrentItem() && GetCurrentItem()->WeaponClass() == WEAPON_COMBAT_KNIFE))
        return;
    SetFacePoint(AimAnglesAt(*this, engageTarget));
}

int32_t CHLOGrunt::IsAimedAtEnemy()
{
    if (!engageTarget)
        return 0;
    // A gunner aims with his gun, which he turns only about its yaw: it lies
    // on the enemy once the enemy has stayed in its arc long enough for it
    // to lock on (his update keeps both).
    if (IsVehicleGunner())
        return (flags3 & GRUNT3_TARGET_IN_ARC) && HLOGameTime() >= targetLockTime ? 1 : 0;
    const FVEC3 wanted = AimAnglesAt(*this, engageTarget);
    return std::fabs(AngleDifference(aim.y, wanted.y)) <= AIMED_TOLERANCE &&
                   std::fabs(AngleDifference(aim.x, wanted.x)) <= AIMED_TOLERANCE
               ? 1
               : 0;
}

int32_t CHLOGrunt::CanTakeAim()
{
    CHLOItem* item = GetCurrentItem();
    return item && item->IsWeapon() && QueryState(16) ? 1 : 0;
}

int32_t CHLOGrunt::TurnToAimPoint()
{
    // A soldier (or prisoner) the AI moves; a player turns his own.
    if (!QueryState(5) || QueryState(1))
        return 0;
    const uint32_t now = HLOGameTime();
    FVEC3 point;
    int32_t hasPoint = 0;
    float yawOffset = 0.0f;
    FVEC3 facing;
    if (engageTarget && IsAwareOf(engageTarget))
    {
        // Busy with his weapon for a while, he stops turning after his aim;
        // a soldier on his way walks on.
        if (!CanTakeAim() && now - aimTurnTime >= AIM_TURN_HOLD_MS)
        {
            if (IsStandingMoveState(moveState))
                ApplyStateRule(27);
            return 0;
        }
        point = engageTarget->GetPosition();
        hasPoint = 1;
    }
    else if (target && IsSideHostile(side, target->side) && !IsCivilian() &&
             !(GetHumanStats() && GetHumanStats()->characterType == CHARACTER_POW))
    {
        // A hostile target he is not aware of yet: his idle look goes with
        // it; when it gives no point to turn to (taken out of the level, or
        // straight above or below him), with the move point he keeps for it.
        yawOffset = lookYawOffset;
        if (target->IsActive() && FacingToward(GetPosition(), target->GetPosition(), yawOffset, facing))
            point = target->GetPosition();
        else if (unitFlags2 & UNIT2_HUNT_POINT)
            point = huntPoint;
        else
            return 0;
        hasPoint = 1;
    }
    if (!hasPoint)
        return 0;
    if (FacingToward(GetPosition(), point, yawOffset, facing) && !(unitFlags2 & UNIT2_BASE_FACING_SET))
    {
        SetBaseFacing(facing, 0);
        // Holding his ground, he turns on the spot once his aim can no longer
        // reach that way: else he would never bring his weapon to bear on an
        // enemy at his side.
        FVEC3 rotation;
        GetRotation(rotation);
        if (moveState == MOVESTATE_HOLD_POSITION &&
            std::fabs(AngleDifference(rotation.y, facing.y)) > AIM_YAW_REACH)
            SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    }
    aimTurnTime = now;
    return 1;
}

int32_t CHLOGrunt::FriendNearTarget(const WeaponStats* weaponStat, CHLO* target)
{
    if (!weaponStat || !target || !g_pHLOManager)
        return 0;
    if (IsSideHostile(0, side) && IsAntiTank(weaponStat->weaponClass))
        return 0;
    const float radius = weaponStat->explosionRadius;
    if (radius <= 0.0f)
        return 0;
    const FVEC3 at = target->GetPosition();
    // His friends are the men of every side his own is not hostile to: his
    // squad and the allies it fights beside.
    for (int32_t friends = 0; friends < HLO_SIDE_COUNT; ++friends)
    {
        if (friends != side && IsSideHostile(side, friends))
            continue;
        for (CHLO* object = g_pHLOManager->GetFirstActive(friends, HLOTYPE_GRUNT); object; object = object->next)
            if (object != this && object != target && object->IsGrunt() &&
                LengthSquared(object->GetPosition() - at) < radius * radius)
                return 1;
    }
    return 0;
}

void CHLOGrunt::UpdateFiring(CHLOWeapon* weapon)
{
    if (!weapon || QueryState(1))
        return;
    const int32_t c = weapon->WeaponClass();
    if (c == WEAPON_C4_CHARGE || c == WEAPON_CLAYMORE)
        return;
    CHLO* enemy = engageTarget;
    const int32_t enemyAlive = enemy && (!enemy->IsUnit() || static_cast<CHLOUnit*>(enemy)->health > 0.0f);
    // He fires only at an enemy he is aware of and sees now (his sight memo
    // spares the ray while neither moves).
    const int32_t aware = enemyAlive && (unitFlags & UNIT_AI_ACTIVE) && IsAwareOf(enemy);
    // Attacking a unit: it counts the attack and the first attacker of a
    // fresh enemy raises the alarm.
    if (aware && enemy->IsUnit() && !static_cast<CHLOUnit*>(enemy)->IsCivilian())
    {
        static_cast<CHLOUnit*>(enemy)->attacksThisFrame++;
        ReportAttack(enemy);
    }
    // A rocket is never fired with a friend in its blast; a soldier of the
    // player's side spends nothing on an enemy his weapon cannot hurt (his
    // update keeps whether it can).
    const int32_t engage =
        aware && weapon->GetCount() > 0 && CanSee(enemy, aimBone, 1, 1, 1) &&
        !(IsOwnSide() && !(flags3 & GRUNT3_CAN_HIT_TARGET)) &&
        !(IsAntiTank(c) && FriendNearTarget(static_cast<const WeaponStats*>(weapon->stat), enemy));
    if (!engage)
    {
        flags3 &= ~GRUNT3_WANTS_FIRE;
        weapon->ReleaseTrigger();
        return;
    }
    const uint32_t now = HLOGameTime();
    flags3 |= GRUNT3_WANTS_FIRE;
    if (weapon->triggerPressed)
    {
        // A burst or a single shot ends: the trigger comes up for a moment
        // before the next.
        // He fires again once the weapon's fire delay has passed, shorter as
        // his experience grows.
        if (weapon->IsBurstDone() || (weapon->fireMode != FIREMODE_BURST && weapon->fired))
        {
            weapon->ReleaseTrigger();
            nextFireTime =
                now + uint32_t(GetSkillFactor(SKILL_REPEAT_TIMES, weapon->GetWeaponStats()->aiFireDelayMs));
        }
        return;
    }
    // An enemy soldier spares the rounds of a weapon of the sparing mode.
    if (IsOtherSide() && (weapon->fireMode & FIREMODE_SPARING) && RandomIntBelow(1000) < SPARING_HOLD_BELOW)
        return;
    if (now < nextFireTime || !IsAimedAtEnemy())
        return;
    // The level script may forbid the shot (the gun's vehicle stands for a
    // gunner's weapon).
    int32_t query[3] = {id, IsVehicleGunner() ? vehicle->GetId() : weapon->GetId(), 1};
    g_pfnHLOLevelEvent(EVENT_QUERY_FIRE, query);
    if (query[2] == 1)
        weapon->PressTrigger(0);
}
