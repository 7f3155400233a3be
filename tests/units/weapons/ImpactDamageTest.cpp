// What a round that hits a vehicle does to it: the vehicle takes a projectile
// hit of the round's damage, except that a soldier's pistol does nothing to a
// wheeled vehicle and his sniper rifle a fifth; a vehicle's own gun does full
// damage; a tracer does a tenth. A round that hits a vehicle's mounted weapon
// hits the vehicle.

#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class ImpactDamage : public GruntWorld
{
protected:
    // A round of the weapon from the shooter that strikes the object.
    void Strike(CHLOWeapon* weapon, CHLO* shooter, CHLO& struck, uint32_t flags = 0x10)
    {
        CParticleGroup group;
        std::memset(static_cast<void*>(&group), 0, sizeof group);
        group.m_Flags = flags;
        group.m_Speed = 9000.0f;
        group.m_State = PGSTATE_LIVE;
        group.m_Light = 255;
        group.m_pOwner = weapon;
        group.m_pShooter = shooter;
        group.m_Position = FVEC3(0.0f, 50.0f, 0.0f);
        group.m_PrevPosition = FVEC3(0.0f, 50.0f, -100.0f);
        CollisionResult hit{};
        hit.Clear();
        hit.flags = CRFLAG_POINT;
        hit.owner = &struck;
        hit.hitPoint = FVEC3(0.0f, 50.0f, 0.0f);
        hit.plane.FromNormalAndPoint(FVEC3(0.0f, 0.0f, -1.0f), hit.hitPoint);
        ProjectileImpactCallback(&group, &hit);
    }
};

TEST_F(ImpactDamage, AVehicleTakesTheRoundsDamageButASoldiersPistolAndSniperRifleSpareWheels)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 1, 3);
    ASSERT_NE(soldier, nullptr);
    RecordingVehicle gun(PROPULSION_NONE, 1, 901);
    struct Case
    {
        const char* what;
        int32_t weaponClass;
        int32_t propulsion;
        bool bySoldier;
        uint32_t flags;
        int32_t amount; // -1: no hit
    } cases[] = {
        // The pack's pistol does 20, its M16 25.
        {"pistol on wheels", WEAPON_PISTOL, PROPULSION_WHEELS, true, 0x10, -1},
        {"sniper rifle on wheels", WEAPON_SNIPER_RIFLE, PROPULSION_WHEELS, true, 0x10, 5},
        {"pistol on tracks", WEAPON_PISTOL, PROPULSION_TRACKS, true, 0x10, 20},
        {"rifle on wheels", WEAPON_ASSAULT_RIFLE, PROPULSION_WHEELS, true, 0x10, 25},
        {"a vehicle gun's pistol round on wheels", WEAPON_PISTOL, PROPULSION_WHEELS, false, 0x10, 20},
        {"a tracer on tracks", WEAPON_ASSAULT_RIFLE, PROPULSION_TRACKS, true, 0x16, 2},
    };
    for (const Case& c : cases)
    {
        RecordingVehicle target(c.propulsion, 0, 902);
        auto* weapon = static_cast<CHLOWeapon*>(
            WeaponOfClass(c.weaponClass == WEAPON_PISTOL ? "Pistol" : "M16", c.weaponClass));
        ASSERT_NE(weapon, nullptr);
        CHLO* shooter = c.bySoldier ? static_cast<CHLO*>(soldier) : &gun;
        Strike(weapon, shooter, target, c.flags);
        int32_t hits = 0;
        for (const std::string& call : target.calls)
            hits += call.rfind("ProjectileHit", 0) == 0;
        EXPECT_EQ(hits, c.amount < 0 ? 0 : 1) << c.what;
        if (c.amount >= 0)
        {
            EXPECT_TRUE(target.Called("ProjectileHit " + std::to_string(c.amount) + " attacker -1"))
                << c.what << ": a hit on no instance";
        }
    }
}
TEST_F(ImpactDamage, ARoundThatHitsAMountedWeaponHitsItsVehicle)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 1, 3);
    ASSERT_NE(soldier, nullptr);
    RecordingVehicle halftrack(PROPULSION_HALFTRACKS, 0, 903);
    auto* mounted = static_cast<CHLOWeapon*>(Item("M16", STAT_WEAPON));
    ASSERT_NE(mounted, nullptr);
    mounted->mountVehicle = &halftrack;
    auto* rifle = static_cast<CHLOWeapon*>(Item("M16", STAT_WEAPON));
    ASSERT_NE(rifle, nullptr);
    Strike(rifle, soldier, *mounted);
    EXPECT_TRUE(halftrack.Called("ProjectileHit 25 attacker -1"));
    mounted->mountVehicle = nullptr;
}
} // namespace
