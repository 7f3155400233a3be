// The unit's target questions that the senses and the AI steps ask: the
// target switch, the nearer threat, the hunt and sight tests, the weapon in
// hand, the held order and the narrowing of the engage range.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <algorithm>

namespace
{
// The engage range never narrows below this.
constexpr float SHORTEST_ENGAGE_RANGE = 600.0f;
constexpr float SMALLEST_NARROWING_STEP = 300.0f;

// The upper-body states of a soldier who fires or aims at his enemy: the
// only states in which his engage range narrows.
bool IsFiringState(int32_t state)
{
    return state == 9 || state == 10 || state == 34 || state == 35;
}
} // namespace

int32_t CHLOUnit::HasIndirectWeapon()
{
    CHLOItem* item = GetCurrentItem();
    if (!item || !item->IsWeapon())
        return 0;
    if (item->IsHandGrenade())
        return 1;
    switch (item->WeaponClass())
    {
    case WEAPON_GRENADE_LAUNCHER:
    case WEAPON_FLARE_GUN:
    case WEAPON_VEHICLE_GRENADE_LAUNCHER:
        return 1;
    case WEAPON_GRENADE_LAUNCH_RIFLE:
        return (item->fireMode & FIREMODE_GRENADE) ? 1 : 0;
    default:
        return 0;
    }
}

int32_t CHLOUnit::IsInsideGunMinRange(CHLO* target)
{
    if (!target || !IsGrunt())
        return 0;
    auto* gunner = static_cast<CHLOGrunt*>(this);
    CHLOVehicle* ride = gunner->vehicle;
    if (!ride || ride->GetPropulsion() != PROPULSION_TRACKS || !gunner->IsVehicleGunner())
        return 0;
    CHLOItem* gun = GetCurrentItem();
    if (!gun || !gun->IsWeapon())
        return 0;
    const float range = static_cast<const WeaponStats*>(gun->stat)->column73Range;
    return LengthSquared(target->GetPosition() - ride->GetPosition()) < range * range ? 1 : 0;
}

void CHLOUnit::SetLocked(int32_t on)
{
    if (!on)
    {
        unitFlags &= ~UNIT_HELD;
        return;
    }
    unitFlags |= UNIT_HELD;
    if (!GetCurrentItem() && g_ItemLinks.takeDefaultItem)
        g_ItemLinks.takeDefaultItem(this);
}

void CHLOUnit::SwitchTarget(CHLO* object)
{
    if (engageTarget == target)
        SetEngageTarget(object);
    SetTarget(object);
}

CHLO* CHLOUnit::FindCloserThreat()
{
    if (!target)
        return nullptr;
    const FVEC3 position = GetPosition();
    float best = Length(position - target->GetPosition());
    CHLO* closer = nullptr;
    for (const UnitThreat& threat : threats)
    {
        if (!threat.object || threat.object == target)
            continue;
        const float d = Length(position - threat.object->GetPosition());
        if (d < best)
        {
            best = d;
            closer = threat.object;
        }
    }
    return closer;
}

int32_t CHLOUnit::IsHunting(CHLO* object) const
{
    return object == target &&
                   (behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY)
               ? 1
               : 0;
}

int32_t CHLOUnit::HasTrackedThreat() const
{
    for (const UnitThreat& threat : threats)
        if (threat.object)
            return 1;
    return 0;
}

int32_t CHLOUnit::SawTargetWithin(uint32_t milliseconds) const
{
    if (!milliseconds)
        return HasTrackedThreat();
    return HLOGameTime() - targetSeenTime < milliseconds ? 1 : 0;
}

int32_t CHLOUnit::HasNewPendingTarget() const
{
    return pendingTarget && !previousPendingTarget ? 1 : 0;
}

CHLOWeapon* CHLOUnit::GetCurrentWeapon()
{
    CHLOItem* item = GetCurrentItem();
    return item && item->IsWeapon() ? static_cast<CHLOWeapon*>(item) : nullptr;
}

void CHLOUnit::NarrowEngageRange()
{
    const uint32_t now = HLOGameTime();
    if (!engageTarget || now - lastHitTime < 1000 || !rangeNarrowing || type != HLOTYPE_GRUNT ||
        !IsFiringState(static_cast<CHLOGrunt*>(this)->upperBodyState) || now <= engageTimer)
        return;
    engageTimer = now + uint32_t(RandomFloatRange(5.0f, 15.0f) * 1000.0f);
    engageRange -= std::max(engageRangeStep, SMALLEST_NARROWING_STEP);
    if (engageRange >= SHORTEST_ENGAGE_RANGE)
        return;
    // Narrowed to the shortest: the range starts again from half the full one.
    engageRange = SHORTEST_ENGAGE_RANGE;
    ResetEngageTimer();
    engageRange *= 0.5f;
}
