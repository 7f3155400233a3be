// The rules of a round's impact that do not need a world: which rounds go
// through a surface, how hard a killed soldier is pushed, how much speed a
// bouncing round keeps, how cartridges come to rest, and the codes under
// which the callbacks sit in the game callback table.

#include "units/weapons/ProjectileImpacts.h"

#include "Tessaro3/Base/Random.h"
#include "game/GameCallbacks.h"
#include "records/StatRecords.h"
#include "support/world/RecordingVehicle.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
WeaponStats Record(int32_t weaponClass, uint16_t damage, float speed)
{
    WeaponStats record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.weaponClass = weaponClass;
    record.damage = damage;
    record.projectileSpeed = speed;
    return record;
}

CParticleGroup Group(uint32_t flags, float speed)
{
    CParticleGroup group;
    std::memset(static_cast<void*>(&group), 0, sizeof group);
    group.m_Flags = flags;
    group.m_Speed = speed;
    group.m_State = PGSTATE_LIVE;
    return group;
}
} // namespace

TEST(ProjectileImpactsRules, ARoundGoesThroughWhenItsDamageTimesItsSpeedReachesThePenetrationValue)
{
    const WeaponStats full = Record(WEAPON_ASSAULT_RIFLE, 255, 90000.0f);
    const WeaponStats half = Record(WEAPON_ASSAULT_RIFLE, 128, 90000.0f);
    const struct
    {
        const WeaponStats* record;
        float speed;
        float penetration;
        int32_t through;
    } cases[] = {
        {&full, 90000.0f, 1.0f, 1},    // damage 255 at full speed: 1.0
        {&full, 54000.0f, 1.0f, 0},    // after one surface (0.6 of the speed)
        {&full, 54000.0f, 0.6f, 1},    // ... a thinner one still
        {&half, 90000.0f, 1.0f, 0},    // 128 / 255 of the damage
        {&half, 90000.0f, 0.5f, 1},    // ... through a surface of 0.5
        {&half, 90000.0f, 0.0f, 1},    // water and the like stop nothing
        {nullptr, 1.0f, 0.5f, 1},      // no record: 1.0 x 0.5
        {nullptr, 99999.0f, 0.51f, 0}, // ... whatever the speed
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundGoesThrough(c.record, c.speed, c.penetration), c.through)
            << c.speed << " against " << c.penetration;
}

TEST(ProjectileImpactsRules, AKilledSoldierIsPushedByTheClassOfTheRoundAndShotgunsWeakenWithDistance)
{
    const struct
    {
        int32_t weaponClass;
        float distance;
        float push;
    } cases[] = {
        {WEAPON_ASSAULT_RIFLE, 300.0f, 800.0f},
        {WEAPON_SNIPER_RIFLE, 5000.0f, 800.0f},
        {WEAPON_PISTOL, 100.0f, 600.0f},
        {WEAPON_ANTI_TANK, 100.0f, 1200.0f},
        {WEAPON_GRENADE_LAUNCHER, 100.0f, 1200.0f},
        {WEAPON_GRENADE, 100.0f, 120.0f},
        {WEAPON_FIST, 10.0f, 120.0f},
        {WEAPON_SHOTGUN, 0.0f, 800.0f},
        {WEAPON_SHOTGUN, 500.0f, 400.0f},
        {WEAPON_AUTOMATIC_SHOTGUN, 999.9f, 1.0f},
        {WEAPON_SHOTGUN, 1000.0f, 1.0f},
        {WEAPON_SHOTGUN, 4000.0f, 1.0f},
        {WEAPON_CLAYMORE, 10.0f, 1.0f},
        {WEAPON_CLASS_INVALID, 10.0f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(DeathPushAmount(c.weaponClass, c.distance), c.push)
            << "class " << c.weaponClass << " at " << c.distance;
}

TEST(ProjectileImpactsRules, TracersKeepATenthOfTheirSpeedFlaresMoreAndOtherRoundsAFifth)
{
    CParticleGroup tracer = Group(0x16, 5000.0f);
    EXPECT_FLOAT_EQ(ReboundFactor(nullptr, &tracer), 0.1f);
    CParticleGroup round = Group(0x910, 90000.0f);
    EXPECT_FLOAT_EQ(ReboundFactor(nullptr, &round), 0.2f);

    // A flare fired through the grenade launcher's record.
    WeaponStats flareGun = Record(WEAPON_FLARE_GUN, 10, 4000.0f);
    const WeaponStats* saved = g_WeaponLinks.grenadeLauncher;
    g_WeaponLinks.grenadeLauncher = &flareGun;
    CParticleGroup flare = Group(0x40000 | 0x10, 4000.0f);
    EXPECT_EQ(ImpactRecord(&flare), &flareGun);
    EXPECT_FLOAT_EQ(ReboundFactor(nullptr, &flare), 0.6f);
    g_WeaponLinks.grenadeLauncher = saved;
    EXPECT_EQ(ImpactRecord(&round), nullptr);
}

TEST(ProjectileImpactsRules, ACartridgeBouncesWhileItIsFastOrHitsASoldierAndOtherwiseComesToRest)
{
    // The rebound's heading uses the sine table.
    CoreInitRandomTables(7);
    CoreInitTrigLookupTable(4096);
    CollisionResult floor{};
    floor.Clear();
    floor.flags = CRFLAG_POINT;
    static const FBSPPOLY polygon{};
    floor.polygon = &polygon;
    floor.plane.FromNormalAndPoint(FVEC3(0.0f, 1.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f));
    floor.hitPoint = FVEC3(0.0f, 0.0f, 0.0f);

    CParticleGroup fast = Group(0x14, 80.0f);
    fast.m_PrevPosition = FVEC3(0.0f, 10.0f, -10.0f);
    fast.m_State = PGSTATE_ENDED;
    ShellBounceCallback(&fast, &floor);
    EXPECT_EQ(fast.m_State, PGSTATE_LIVE); // it flies on
    EXPECT_FLOAT_EQ(fast.m_Speed, 80.0f * 0.7f);
    EXPECT_GT(fast.m_Pitch, 0.0f);

    CParticleGroup slow = Group(0x14, 40.0f);
    slow.m_PrevPosition = FVEC3(0.0f, 10.0f, -10.0f);
    slow.m_State = PGSTATE_ENDED;
    ShellBounceCallback(&slow, &floor);
    EXPECT_EQ(slow.m_State, PGSTATE_ENDED); // it lies where it fell
    EXPECT_FLOAT_EQ(slow.m_Speed, 40.0f);
}

TEST(ProjectileImpactsRules, TheCallbacksSitUnderTheirCodesAndTheSharedStepGivesItsFirstCode)
{
    InstallGameCallbacks();
    EXPECT_EQ(getGameCallback(100), reinterpret_cast<void*>(DebrisCollisionCallback));
    EXPECT_EQ(getGameCallback(101), reinterpret_cast<void*>(ProjectileHitCallback));
    EXPECT_EQ(getGameCallback(103), reinterpret_cast<void*>(ProjectileImpactCallback));
    EXPECT_EQ(getGameCallback(104), reinterpret_cast<void*>(ShellBounceCallback));
    EXPECT_EQ(getGameCallback(105), reinterpret_cast<void*>(ReleaseAttachedCallback));
    EXPECT_EQ(getGameCallback(112), reinterpret_cast<void*>(FlareCallback));
    EXPECT_EQ(getGameCallback(106), reinterpret_cast<void*>(CAttachedEmitters::DebrisHitCallback));
    EXPECT_EQ(getGameCallback(111), reinterpret_cast<void*>(CAttachedEmitters::DebrisUpdateCallback));
    for (int32_t code : {107, 109, 110})
        EXPECT_EQ(getGameCallback(code), reinterpret_cast<void*>(FollowAttachedCallback)) << code;
    EXPECT_EQ(getGameCallbackCode(reinterpret_cast<void*>(FollowAttachedCallback)), 107);
    EXPECT_EQ(getGameCallbackCode(reinterpret_cast<void*>(ProjectileImpactCallback)), 103);
}

// A stray round that strikes a vehicle's model hits it for 5 in region 0,
// with nobody to blame.
TEST(ProjectileImpactsRules, AProjectileHitStrikesAVehicleForFiveInRegionZero)
{
    RecordingVehicle jeep;
    CParticleGroup round = Group(0, 1000.0f);
    CollisionResult hit{};
    hit.owner = &jeep;
    ProjectileHitCallback(&round, &hit);
    EXPECT_TRUE(jeep.Called("ProjectileHit 5 none 0"));
}
