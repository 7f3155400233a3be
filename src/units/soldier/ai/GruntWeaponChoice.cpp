// Which weapon a soldier the AI controls holds: the item in hand while it
// serves, else the best armed weapon of his inventory by the rank of its
// class; and whether a grenade lobbed from his hand can reach his enemy.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"

#include <cmath>

namespace
{
constexpr int32_t JOINT_HAND = 6;
constexpr uint32_t FIREMODE_LAUNCHER = 2;
// A soldier of the local side throws only at an enemy soldier this much
// beyond the minimum distance.
constexpr float OWN_SIDE_THROW_MARGIN = 250.0f;
constexpr float DEGREES = 57.29578f;
// The lob aims this far above the enemy's feet.
constexpr float THROW_AIM_LIFT = 50.0f;

// How much a soldier likes a weapon of each class: rifles and machine guns
// first, the close-quarter guns next, sidearms and launchers last.
int32_t ClassRank(int32_t weaponClass)
{
    switch (weaponClass)
    {
    case WEAPON_ASSAULT_RIFLE:
    case WEAPON_MACHINE_GUN:
    case WEAPON_GRENADE_LAUNCH_RIFLE:
        return 6;
    case WEAPON_SUB_MACHINE_GUN:
    case WEAPON_AUTOMATIC_SHOTGUN:
        return 5;
    case WEAPON_SNIPER_RIFLE:
    case WEAPON_SHOTGUN:
        return 4;
    case WEAPON_GRENADE_LAUNCHER:
        return 3;
    case WEAPON_PISTOL:
        return 2;
    case WEAPON_ANTI_TANK:
    case WEAPON_ANTI_TANK_WITH_DELAY:
        return 1;
    default:
        return 0;
    }
}

int32_t IsPrimed(const CHLOItem* item)
{
    return item->IsWeapon() && static_cast<const CHLOWeapon*>(item)->grenadeReadyTime != 0 ? 1 : 0;
}

// A weapon he may take up: armed, no hand grenade, no fist, flare gun or
// knife, nothing primed.
int32_t IsCandidate(const CHLOItem* item)
{
    if (!item || !item->IsWeapon() || item->IsHandGrenade() || IsPrimed(item) || item->GetCount() == 0)
        return 0;
    const int32_t c = item->WeaponClass();
    return c != WEAPON_FIST && c != WEAPON_FLARE_GUN && c != WEAPON_COMBAT_KNIFE ? 1 : 0;
}
} // namespace

ThrowSettings g_ThrowSettings;

int32_t SolveLaunchAngles(const FVEC3& from, const FVEC3& to, float* low, float* high, float gravity,
                          float speed)
{
    const float dx = to.x - from.x;
    const float dz = to.z - from.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    const float y = to.y - from.y;
    const float v2 = speed * speed;
    *low = *high = 0.0f;
    if (gravity <= 0.0f || speed <= 0.0f)
        return 0;
    if (h < 1e-3f)
    {
        // Straight up reaches as high as v^2 / 2g; straight down always.
        if (y > 0.0f && y > v2 / (2.0f * gravity))
            return 0;
        *low = *high = y >= 0.0f ? 90.0f : -90.0f;
        return 1;
    }
    // tan(elevation) solves g h^2 t^2 - 2 h v^2 t + (g h^2 + 2 y v^2) = 0;
    // no real root means the point lies out of reach.
    const float a = gravity * h * h;
    const float b = -2.0f * h * v2;
    const float c = gravity * h * h + 2.0f * y * v2;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    const float t1 = (-b - root) / (2.0f * a);
    const float t2 = (-b + root) / (2.0f * a);
    *low = std::atan(t1) * DEGREES;
    *high = std::atan(t2) * DEGREES;
    return 1;
}

int32_t CHLOGrunt::PrefersWeapon(CHLOItem* best, CHLOItem* candidate)
{
    if (!best || !candidate)
        return candidate ? 1 : 0;
    const int32_t a = ClassRank(best->WeaponClass());
    const int32_t b = ClassRank(candidate->WeaponClass());
    return a < b || (a == b && candidate == preferredWeapon && candidate != best) ? 1 : 0;
}

int32_t CHLOGrunt::ChooseWeapon(int32_t equip)
{
    CHLOItem* held = heldItem;
    if (held && held->IsWeapon())
    {
        auto* weapon = static_cast<CHLOWeapon*>(held);
        // A grenade launcher serves only while it has a round.
        if (held->WeaponClass() == WEAPON_GRENADE_LAUNCHER && held->GetCount() > 0)
        {
            weapon->SetFireMode(FIREMODE_LAUNCHER, 0);
            return 1;
        }
        const int32_t c = held->WeaponClass();
        if (!held->IsExplosiveGrenade() && !IsPrimed(held) && c != WEAPON_FIST && !held->IsSmokeGrenade() &&
            c != WEAPON_FLARE_GUN && held->GetCount() > 0)
            return 1;
    }
    CHLOItem* best = nullptr;
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
    {
        CHLOItem* item = inventory[i];
        if (!IsCandidate(item))
            continue;
        if (!equip)
            return 1;
        if (PrefersWeapon(best, item))
            best = item;
    }
    if (!best)
        return 0;
    if (best != heldItem)
        EquipItem(best);
    fightFlags &= ~FIGHT_THROWING;
    return 1;
}

int32_t CHLOGrunt::CanThrowAt(CHLO* enemy)
{
    if (!enemy)
        return 0;
    // The arc ends above his feet: a line that ends on the floor he stands on,
    // or inside his own body, would always count as blocked.
    const FVEC3 at = enemy->GetPosition() + FVEC3(0.0f, THROW_AIM_LIFT, 0.0f);
    FVEC3 hand = GetPosition();
    GetBonePosition(JOINT_HAND, &hand);
    if (IsOwnSide() && enemy->IsGrunt() &&
        Length(enemy->GetPosition() - GetPosition()) <
            g_ThrowSettings.minimumDistance + OWN_SIDE_THROW_MARGIN)
        return 0;
    float low = 0.0f, high = 0.0f;
    if (!SolveLaunchAngles(hand, at, &low, &high, g_ThrowSettings.gravity, g_ThrowSettings.speed))
        return 0;
    // The apex of the lower arc; both legs must pass clear of the world.
    const float dx = at.x - hand.x;
    const float dz = at.z - hand.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    const float pitch = low / DEGREES;
    const float v = g_ThrowSettings.speed;
    const float vx = v * std::cos(pitch);
    const float vy = v * std::sin(pitch);
    FVEC3 apex = at;
    if (vy > 0.0f && h > 1e-3f)
    {
        const float t = vy / g_ThrowSettings.gravity;
        const float reach = std::fmin(vx * t / h, 1.0f);
        apex = FVEC3(hand.x + dx * reach, hand.y + vy * t * 0.5f, hand.z + dz * reach);
    }
    if (g_pfnGruntBodyLineBlocked(this, hand, apex))
        return 0;
    // The enemy's own body is where the grenade should land, not in its way.
    CEnvInstance* body = enemy->instance;
    const int32_t collidable = body ? body->SetCollidable(0, 1) : 0;
    const int32_t blocked = g_pfnGruntBodyLineBlocked(this, apex, at);
    if (body)
        body->SetCollidable(collidable, 1);
    return blocked ? 0 : 1;
}

int32_t CHLOGrunt::ThreatsNear(float radius)
{
    if (!engageTarget)
        return 0;
    const FVEC3 at = engageTarget->GetPosition();
    for (const UnitThreat& threat : threats)
    {
        CHLO* other = threat.object;
        if (!other || other == engageTarget || other == this)
            continue;
        if (other->IsUnit() && static_cast<CHLOUnit*>(other)->health <= 0.0f)
            continue;
        if (Length(other->GetPosition() - at) <= radius)
            return 1;
    }
    return 0;
}

int32_t CHLOGrunt::IsVehicleTarget()
{
    CHLO* enemy = engageTarget;
    if (!enemy)
        return 0;
    if (enemy->type == HLOTYPE_VEHICLE)
    {
        auto* vehicle = static_cast<CHLOVehicle*>(enemy);
        return vehicle->GetPropulsion() == PROPULSION_NONE && vehicle->health > 0.0f ? 1 : 0;
    }
    if (!enemy->IsGrunt())
        return 0;
    CHLOVehicle* ridden = static_cast<CHLOGrunt*>(enemy)->vehicle;
    if (!ridden)
        return 0;
    const int32_t propulsion = ridden->GetPropulsion();
    return propulsion == PROPULSION_WHEELS || propulsion == PROPULSION_NONE ? 1 : 0;
}

int32_t CHLOGrunt::IsWeakEnemy()
{
    CHLO* enemy = engageTarget;
    if (!enemy || !enemy->IsUnit() || enemy->IsOwnSide())
        return 0;
    return static_cast<CHLOUnit*>(enemy)->GetHealthFraction() < 0.5f ? 1 : 0;
}

int32_t CHLOGrunt::ShouldThrowGrenade()
{
    CHLO* enemy = engageTarget;
    if (!enemy || !enemy->IsUnit() || static_cast<CHLOUnit*>(enemy)->health <= 0.0f)
        return 0;
    if (enemy->IsGrunt())
    {
        auto* soldier = static_cast<CHLOGrunt*>(enemy);
        if (soldier->IsCivilian() || soldier->QueryState(10))
            return 0;
    }
    if (Length(enemy->GetPosition() - GetPosition()) > g_ThrowSettings.range + g_ThrowSettings.rangeMargin)
        return 0;
    return ThreatsNear(g_ThrowSettings.clusterRadius) || IsVehicleTarget() || IsWeakEnemy() ? 1 : 0;
}

namespace
{
int32_t IsThrowableGrenade(const CHLOItem* item)
{
    return item && item->IsWeapon() && item->IsExplosiveGrenade() && item->GetCount() > 0 ? 1 : 0;
}
} // namespace

CHLOItem* CHLOGrunt::FindGrenade()
{
    if (IsThrowableGrenade(heldItem))
        return heldItem;
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (IsThrowableGrenade(inventory[i]))
            return inventory[i];
    return nullptr;
}

int32_t CHLOGrunt::EquipGrenade()
{
    CHLOItem* item = FindGrenade();
    if (!item)
        return 0;
    if (item != heldItem)
        EquipItem(item);
    return heldItem == item ? 1 : 0;
}

void CHLOGrunt::UpdateWeaponChoice()
{
    if (player || (unitFlags & UNIT_TARGETS_IGNORED) || QueryState(10))
        return;
    if (vehicle)
        return;
    CHLOItem* held = heldItem;
    CHLO* enemy = engageTarget;
    int32_t fighting = enemy && !(unitFlags & UNIT_NO_CONTACT);
    if (fighting && enemy->IsGrunt())
    {
        auto* soldier = static_cast<CHLOGrunt*>(enemy);
        fighting = !soldier->IsCivilian() && !soldier->QueryState(10);
    }
    if (fighting)
    {
        // A grenade in hand is kept while its arc stays clear (and always once
        // its pin is out); a new throw needs the shared time to have passed, a
        // grenade, an enemy worth it with none of his friends within the
        // grenade's blast of him, and a clear arc (a lob with a solution).
        // The cheap tests go before the arc's line tests.
        const uint32_t now = HLOGameTime();
        if (held && IsPrimed(held))
        {
            if (held->triggerPressed || CanThrowAt(enemy))
                return;
        }
        else if (CHLOItem* grenade = FindGrenade();
                 now >= g_ThrowSettings.nextGrenadeTime && grenade && ShouldThrowGrenade() &&
                 !FriendNearTarget(static_cast<const WeaponStats*>(grenade->stat), enemy) &&
                 CanThrowAt(enemy) && EquipGrenade())
        {
            fightFlags |= FIGHT_THROWING;
            g_ThrowSettings.nextGrenadeTime = now + uint32_t(RandomFloatRange(10.0f, 20.0f) * 1000.0f);
            return;
        }
    }
    else
    {
        // A primed grenade stays in hand.
        if (held && IsPrimed(held))
            return;
        if (fightFlags & FIGHT_THROWING)
            return;
    }
    // An empty weapon with rounds to load is reloaded by its trigger step.
    if (held && held->IsWeapon() && held->GetCount() == 0 && held->WeaponClass() != WEAPON_GRENADE_LAUNCHER &&
        static_cast<CHLOWeapon*>(held)->CanReload())
        return;
    ChooseWeapon(1);
}
