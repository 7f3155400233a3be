// The comrades a soldier under a player's control may exchange items with (a
// dead one to take kit from, a living one to hand kit to), the dropped
// explosives he may work on with a bomb defusing kit, and the tests of the
// item in his hand those searches need.

#include "records/StatRecords.h"
#include "units/PlayerUnitLink.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

namespace
{
constexpr int32_t FIRST_PERSON_MODE = 1;
constexpr float PARTNER_RANGE = 200.0f;
constexpr float DROPPED_RANGE_SQUARED = 22500.0f;
constexpr int32_t CHARGE_WAIT_START = 19;
constexpr int32_t CHARGE_WAIT_END = 20;
constexpr int32_t RULE_START_WORK = 43;
constexpr int32_t RULE_STOP_WORK = 45;

bool InFirstPersonView(const CHLOGrunt& soldier)
{
    return soldier.player && ReadPlayerUnitView(soldier.player).controlMode == FIRST_PERSON_MODE;
}

// The comrade a give-and-take search looks at: the one in his sight in the
// first-person view (within range), else the one in front of him.
CHLOGrunt* PartnerInView(CHLOGrunt& soldier)
{
    if (!InFirstPersonView(soldier))
        return soldier.FindSoldierInFront(PARTNER_RANGE, 0);
    CHLOGrunt* sighted = soldier.GetSightedSoldier(0);
    if (sighted && Length(sighted->GetPosition() - soldier.GetPosition()) > PARTNER_RANGE)
        return nullptr;
    return sighted;
}

// A held weapon of the class whose trigger is held.
bool HoldsTriggeredWeapon(const CHLOGrunt& soldier, int32_t weaponClass)
{
    const CHLOWeapon* weapon = soldier.GetHeldWeapon();
    return weapon && weapon->WeaponClass() == weaponClass && weapon->IsHeldSinceRelease();
}
} // namespace

int32_t g_ItemTransferSwitch = 1;

int32_t CHLOGrunt::HoldsBombDefusingKit() const
{
    return heldItem && heldItem->StatType() == STAT_BOMB_DEFUSING_KIT ? 1 : 0;
}

int32_t CHLOGrunt::IsArmingDelayedAntiTank() const
{
    return HoldsTriggeredWeapon(*this, WEAPON_ANTI_TANK_WITH_DELAY) ? 1 : 0;
}

int32_t CHLOGrunt::IsCookingGrenade()
{
    if (!player)
        return 0;
    // The throw's pull and hold states count once the upper body's
    // animation has ended.
    const bool pulling =
        upperBodyState == 6 || ((upperBodyState == 5 || upperBodyState == 26) && IsLayerFinished(1));
    const CHLOItem* item = heldItem;
    if (!pulling || !item || !item->IsHandGrenade() || item->IsSmokeGrenade() || item->IsPhosGrenade())
        return 0;
    const CHLOWeapon* weapon = GetHeldWeapon();
    return weapon && weapon->IsHeldSinceRelease() ? 1 : 0;
}

CHLOGrunt* CHLOGrunt::FindDeadSquadMate()
{
    if (IsArmingDelayedAntiTank() || IsCookingGrenade())
        return nullptr;
    CHLOGrunt* dead = PartnerInView(*this);
    if (!dead || dead->health > 0.0f || !dead->HasUsableItem(1) || !dead->QueryState(5))
        return nullptr;
    return dead;
}

CHLOGrunt* CHLOGrunt::FindTransferPartner()
{
    if (!g_ItemTransferSwitch || !player || !HasUsableItem(1) || IsArmingDelayedAntiTank() ||
        IsCookingGrenade())
        return nullptr;
    CHLOGrunt* partner = PartnerInView(*this);
    if (!partner || partner->IsReallyDead() || !partner->QueryState(5))
        return nullptr;
    return partner;
}

CHLOWeapon* CHLOGrunt::FindNearbyDroppedWeapon()
{
    const FVEC3 here = GetPosition();
    CHLOWeapon* nearest = nullptr;
    float nearestSquared = DROPPED_RANGE_SQUARED;
    for (CHLOWeapon* weapon : droppedWeapons)
    {
        // Only one lying in the world: picked up again, it has an owner.
        if (!weapon || weapon->owner || !weapon->IsActive() || weapon->zone != zone)
            continue;
        const FVEC3 offset = weapon->GetPosition() - here;
        const float squared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        if (squared < nearestSquared)
        {
            nearestSquared = squared;
            nearest = weapon;
        }
    }
    return nearest;
}

void CHLOGrunt::ChargeWait(CHLOItem* item, int32_t kind)
{
    if (kind == CHARGE_WAIT_START)
    {
        unitFlags |= UNIT_PLACING_CHARGE;
        placedCharge = item;
        chargeTime = HLOGameTime();
        placedChargeOwn = 0;
        ApplyStateRule(RULE_START_WORK);
    }
    else if (kind == CHARGE_WAIT_END)
    {
        unitFlags &= ~UNIT_PLACING_CHARGE;
        placedCharge = nullptr;
        ApplyStateRule(RULE_STOP_WORK);
    }
}
