// The script functions that work a soldier's hands and eyes: ladders
// mounted, climbed and jumped off, the trigger of the item in hand pulled
// and released, the weapon reloaded, and other soldiers aimed at and tracked
// by a joint of theirs.

#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"

#include "records/StatRecords.h"
#include "units/HLOUnit.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"

namespace
{
// The upper-body rule of a soldier who fires.
constexpr int32_t RULE_FIRE = 4;
// A soldier sees what lies in this cone ahead of him.
constexpr float TRACK_VIEW_CONE = 90.0f;

// A charge or mine in hand is set off by its own trigger, not fired.
int32_t IsFiredWeapon(const CHLOItem* item)
{
    if (item->type != HLOTYPE_WEAPON)
        return 0;
    const int32_t weaponClass = item->WeaponClass();
    return weaponClass != WEAPON_C4_CHARGE && weaponClass != WEAPON_CLAYMORE;
}

// The soldier and the soldier he is to aim at; 0 (logged) when either is
// missing.
int32_t LookUpPair(const char* slot, HLOID id, HLOID targetId, CHLOGrunt** soldier, CHLO** target)
{
    *soldier = ScriptLookUpGrunt(slot, id);
    *target = *soldier ? ScriptLookUpObject(slot, targetId) : nullptr;
    return *target != nullptr;
}

void TrackByJoint(CHLOGrunt* soldier, CHLO* target, int32_t joint)
{
    soldier->TrackThreat(target, 0);
    soldier->SetEngageTarget(target);
    soldier->aimBone = joint;
    soldier->sightBone = joint;
}
} // namespace

// ---- Ladders ----

extern "C" int32_t Script_GruntMountLadder(HLOID id, int32_t any)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntMountLadder", id);
    int32_t ladder = -1, end = 0;
    if (!soldier || !soldier->FindUsableLadder(&ladder, &end, any))
        return 0;
    return soldier->ClimbLadder(ladder, end);
}

extern "C" int32_t Script_GruntJumpOffLadder(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntJumpOffLadder", id);
    return soldier && soldier->IsOnLadder() ? soldier->JumpOffLadder() : 0;
}

extern "C" void Script_GruntClimbUpLadder(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntClimbUpLadder", id);
    if (soldier && soldier->IsOnLadder())
        soldier->SetBehaviour(BEHAVIOUR_CLIMB_UP_LADDER);
}

extern "C" void Script_GruntClimbDownLadder(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntClimbDownLadder", id);
    if (soldier && soldier->IsOnLadder())
        soldier->SetBehaviour(BEHAVIOUR_CLIMB_DOWN_LADDER);
}

extern "C" int32_t Script_GruntIsOnLadder(HLOID id)
{
    CHLOUnit* unit = ScriptLookUpUnit("GruntIsOnLadder", id);
    return unit ? unit->IsOnLadder() : 0;
}

// ---- Triggers and reloads ----

// A fired weapon brings his arms up to fire; whatever he holds then has its
// trigger pressed (the game-wide trigger switch may hold it back).
extern "C" void Script_GruntPullTrigger(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntPullTrigger", id);
    CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
    if (!item)
        return;
    if (IsFiredWeapon(item))
    {
        soldier->lastShotTime = HLOGameTime();
        soldier->ApplyUpperBodyRule(RULE_FIRE);
    }
    item->PressTrigger(0);
}

extern "C" ScriptObject* Script_GruntReleaseWeaponTrigger(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntReleaseWeaponTrigger", id);
    CHLOWeapon* weapon = soldier ? soldier->GetHeldWeapon() : nullptr;
    if (!weapon)
        return nullptr;
    weapon->ReleaseTrigger();
    return AsScriptObject(weapon);
}

extern "C" int32_t Script_GruntReloadWeapon(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntReloadWeapon", id);
    return soldier ? soldier->StartReload() : 0;
}

// ---- Aiming and tracking ----

extern "C" int32_t Script_UnitTrackObjectIfInView(HLOID id, HLOID targetId)
{
    CHLOUnit* unit = ScriptLookUpUnit("UnitTrackObjectIfInView", id);
    CHLO* target = unit ? ScriptLookUpObject("UnitTrackObjectIfInView", targetId) : nullptr;
    if (!target)
        return 0;
    if (unit->type == HLOTYPE_GRUNT)
    {
        FVEC3 angles;
        unit->GetRotation(angles);
        if (!IsInViewCone(unit->GetPosition(), angles.y, target->GetPosition(), TRACK_VIEW_CONE))
            return 0;
    }
    unit->TrackThreat(target, 0);
    return 1;
}

// He forgets every other threat and aims at the joint of the target.
extern "C" void Script_GruntAimAtGrunt(HLOID id, HLOID targetId, int32_t joint)
{
    CHLOGrunt* soldier;
    CHLO* target;
    if (!LookUpPair("GruntAimAtGrunt", id, targetId, &soldier, &target))
        return;
    soldier->ClearThreats();
    TrackByJoint(soldier, target, joint);
    soldier->unitFlags2 |= UNIT2_AIM_AT_FORCED | UNIT2_TRACK_FORCED;
}

extern "C" int32_t Script_GruntTrackGrunt(HLOID id, HLOID targetId, int32_t joint)
{
    CHLOGrunt* soldier;
    CHLO* target;
    if (!LookUpPair("GruntTrackGrunt", id, targetId, &soldier, &target))
        return 0;
    TrackByJoint(soldier, target, joint);
    soldier->unitFlags2 |= UNIT2_TRACK_FORCED;
    return int32_t(soldier->unitFlags2);
}
