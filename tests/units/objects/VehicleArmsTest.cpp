#include "units/objects/VehicleArms.h"

#include "records/StatRecords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
BaseVehicleStats Base(int16_t arc1, int16_t pitch1a, int16_t pitch1b, int16_t arc2, int16_t pitch2a,
                      int16_t pitch2b)
{
    BaseVehicleStats base{};
    base.mount1YawArc = arc1;
    base.mount1PitchLimit1 = pitch1a;
    base.mount1PitchLimit2 = pitch1b;
    base.mount2YawArc = arc2;
    base.mount2PitchLimit1 = pitch2a;
    base.mount2PitchLimit2 = pitch2b;
    base.frontArmour = 20;
    base.sideArmour = 15;
    base.rearArmour = 10;
    return base;
}
} // namespace

// Mount 0 reads the first mount's arc and pitch limits, every other mount
// the second's; the yaw is clamped only when the arc is not all round, after
// being brought once into (-180, 180).
TEST(VehicleMountLimits, AimIsBroughtRoundOnceThenClampedByTheMountsOwnLimits)
{
    const BaseVehicleStats base = Base(120, 30, -10, 360, 45, -5);
    struct Case
    {
        const char* what;
        int32_t mount;
        FVEC3 wanted;
        FVEC3 aimed;
    } cases[] = {
        {"inside the arc", 0, {40.0f, 0.0f, 5.0f}, {40.0f, 0.0f, 5.0f}},
        {"past the arc's right half", 0, {75.0f, 0.0f, 0.0f}, {60.0f, 0.0f, 0.0f}},
        {"190 comes round to -170, then clamped", 0, {190.0f, 0.0f, 0.0f}, {-60.0f, 0.0f, 0.0f}},
        {"pitch over its top", 0, {0.0f, 0.0f, 40.0f}, {0.0f, 0.0f, 10.0f}},
        {"pitch under its bottom", 0, {0.0f, 0.0f, -50.0f}, {0.0f, 0.0f, -30.0f}},
        {"all round keeps any yaw", 1, {170.0f, 0.0f, 0.0f}, {170.0f, 0.0f, 0.0f}},
        {"540 comes down once only", 1, {540.0f, 0.0f, 0.0f}, {180.0f, 0.0f, 0.0f}},
        {"all round still clamps its pitch", 1, {10.0f, 0.0f, -60.0f}, {10.0f, 0.0f, -45.0f}},
    };
    for (const Case& c : cases)
    {
        const MountLimits limits = GetMountLimitsFor(&base, c.mount);
        const FVEC3 aimed = LimitMountAim(limits, c.wanted);
        EXPECT_FLOAT_EQ(aimed.x, c.aimed.x) << c.what;
        EXPECT_FLOAT_EQ(aimed.z, c.aimed.z) << c.what;
    }
    EXPECT_EQ(GetMountLimitsFor(&base, 0).unlimited, 0);
    EXPECT_EQ(GetMountLimitsFor(&base, 3).unlimited, 1);
}

// A computer gunner's mount turns at its kind's rate and slows over the last
// 16 degrees (a helicopter's over the last one); a player's gunner turns at
// the full rate up to the target, and snaps there with instant aim.
TEST(VehicleMountTurning, RatesByKindAndTheSlowingNearTheTarget)
{
    struct Case
    {
        const char* what;
        int32_t kind;
        float distance;
        int32_t player;
        int32_t instant;
        float degreesPerSecond;
    } cases[] = {
        {"a jeep's gun far off", MOUNT_TURN_ORDINARY, 90.0f, 0, 0, 60.0f},
        {"a jeep's gun 8 degrees off", MOUNT_TURN_ORDINARY, 8.0f, 0, 0, 30.0f},
        {"a tank's cannon far off", MOUNT_TURN_TANK_GUN, 90.0f, 0, 0, 30.0f},
        {"a tank's cannon 4 degrees off", MOUNT_TURN_TANK_GUN, 4.0f, 0, 0, 7.5f},
        {"a helicopter's gun", MOUNT_TURN_HELICOPTER, 8.0f, 0, 0, 180.0f},
        {"a helicopter's gun half a degree off", MOUNT_TURN_HELICOPTER, 0.5f, 0, 0, 90.0f},
        {"a player's gun does not slow", MOUNT_TURN_ORDINARY, 8.0f, 1, 0, 60.0f},
        {"a player's instant aim", MOUNT_TURN_ORDINARY, 8.0f, 1, 1, 360.0f / 0.02f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MountTurnStep(c.kind, c.distance, c.player, c.instant, 0.02f),
                        c.degreesPerSecond * 0.02f)
            << c.what;
}

// A blast travelling the way the vehicle faces strikes its back; exactly 45
// degrees off counts as the front; each region takes its armour.
TEST(VehicleDamageRegions, BlastDirectionGivesTheRegionAndItsArmour)
{
    const BaseVehicleStats base = Base(360, 0, 0, 360, 0, 0);
    const float s = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        float yaw;
        FVEC3 direction;
        int32_t region;
        float armour;
    } cases[] = {
        {"from behind", 0.0f, {0.0f, 0.0f, 1.0f}, VEHICLE_REGION_BODY_BACK, 10.0f},
        {"head on", 0.0f, {0.0f, 0.0f, -1.0f}, VEHICLE_REGION_BODY_FRONT, 20.0f},
        {"exactly 45 degrees", 0.0f, {s, 0.0f, s}, VEHICLE_REGION_BODY_FRONT, 20.0f},
        {"from behind a vehicle facing east", 90.0f, {1.0f, 0.0f, 0.0f}, VEHICLE_REGION_BODY_BACK, 10.0f},
    };
    for (const Case& c : cases)
    {
        const int32_t region = BlastHitRegion(c.yaw, c.direction);
        EXPECT_EQ(region, c.region) << c.what;
        EXPECT_FLOAT_EQ(RegionArmour(&base, region), c.armour) << c.what;
    }
    // The two sides take the side armour whichever one the convention names.
    const int32_t left = BlastHitRegion(0.0f, FVEC3(1.0f, 0.0f, 0.0f));
    const int32_t right = BlastHitRegion(0.0f, FVEC3(-1.0f, 0.0f, 0.0f));
    EXPECT_NE(left, right);
    EXPECT_TRUE(left == VEHICLE_REGION_BODY_LEFT || left == VEHICLE_REGION_BODY_RIGHT);
    EXPECT_TRUE(right == VEHICLE_REGION_BODY_LEFT || right == VEHICLE_REGION_BODY_RIGHT);
    struct Armour
    {
        int32_t region;
        float armour;
    } armours[] = {{-1, 10.0f}, {4, 20.0f},  {5, 10.0f},  {7, 15.0f},
                   {9, 10.0f},  {11, 15.0f}, {12, 20.0f}, {40, 20.0f}};
    for (const Armour& a : armours)
        EXPECT_FLOAT_EQ(RegionArmour(&base, a.region), a.armour) << "region " << a.region;
}

// A damage level rises by the size of the hit against the health left, and
// stops at 4.
TEST(VehicleDamageLevels, RiseByTheHitsShareOfTheHealth)
{
    struct Case
    {
        int32_t level;
        float damage;
        float health;
        int32_t raised;
    } cases[] = {
        {0, 5.0f, 100.0f, 1},  {0, 20.0f, 100.0f, 2}, {0, 50.0f, 100.0f, 3},
        {0, 70.0f, 100.0f, 4}, {3, 5.0f, 100.0f, 4},  {2, 20.0f, 100.0f, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaiseDamageLevel(c.level, c.damage, c.health), c.raised)
            << c.level << " + " << c.damage << " of " << c.health;
}

// The engine's pitch climbs through a gear and drops at the next; a shift
// back within a second is refused.
TEST(VehicleEngineGears, PitchRisesWithinAGearAndTheGearHoldsForASecond)
{
    const float values[VEHICLE_GEARS] = {300.0f, 600.0f, 900.0f, 1300.0f, 0.0f};
    EngineGearState state;
    const float low = EngineGearPitch(state, 100.0f, 4, values, 0);
    const float high = EngineGearPitch(state, 280.0f, 4, values, 20);
    EXPECT_EQ(state.gear, 0);
    EXPECT_GT(high, low);
    const float second = EngineGearPitch(state, 320.0f, 4, values, 40);
    EXPECT_EQ(state.gear, 1);
    EXPECT_LT(second, high);
    // Into gear 2, then back down within 600 ms: refused; after 1000 ms: made.
    EngineGearPitch(state, 700.0f, 4, values, 1000);
    ASSERT_EQ(state.gear, 2);
    EngineGearPitch(state, 550.0f, 4, values, 1600);
    EXPECT_EQ(state.gear, 2);
    EngineGearPitch(state, 550.0f, 4, values, 2000);
    EXPECT_EQ(state.gear, 1);
    // The top gear is the last even past its speed.
    EngineGearPitch(state, 5000.0f, 4, values, 4000);
    EXPECT_EQ(state.gear, 3);
}

// A record without gears, or with equal gear values, still gives a finite
// pitch at rest and in motion.
TEST(VehicleEngineGears, NoGearsOrEqualValuesKeepThePitchFinite)
{
    const float equal[VEHICLE_GEARS] = {500.0f, 500.0f, 500.0f, 0.0f, 0.0f};
    const float none[VEHICLE_GEARS] = {};
    struct Case
    {
        const char* what;
        int32_t count;
        const float* values;
        float speed;
    } cases[] = {
        {"no gears at rest", 0, none, 0.0f},           {"no gears reversing", 0, none, -200.0f},
        {"no gears moving", 0, none, 300.0f},          {"equal values past them", 3, equal, 800.0f},
        {"equal values below them", 3, equal, 200.0f}, {"all zero values at rest", 4, none, 0.0f},
        {"all zero values moving", 4, none, 300.0f},
    };
    for (const Case& c : cases)
    {
        EngineGearState state;
        for (uint32_t t = 0; t < 3000; t += 500)
        {
            const float pitch = EngineGearPitch(state, c.speed, c.count, c.values, t);
            EXPECT_TRUE(std::isfinite(pitch)) << c.what;
            EXPECT_GT(pitch, 0.0f) << c.what;
        }
        EXPECT_TRUE(std::isfinite(EngineBrakePitch(c.speed, -1.0f, c.count, c.values))) << c.what;
    }
}

// Braking hard while rolling forward plays the brake loop, its pitch rising
// from 1 toward 2 as (speed - throttle) grows from half the top gear to all of it.
TEST(VehicleEngineGears, BrakePitchFollowsTheSpeedAgainstTheTopGear)
{
    const float values[VEHICLE_GEARS] = {300.0f, 600.0f, 900.0f, 1000.0f, 0.0f};
    EXPECT_FLOAT_EQ(EngineBrakePitch(400.0f, -1.0f, 4, values), 0.0f);
    EXPECT_FLOAT_EQ(EngineBrakePitch(750.0f, 0.5f, 4, values), 0.0f);
    EXPECT_NEAR(EngineBrakePitch(749.0f, -1.0f, 4, values), 1.5f, 1e-4f);
    EXPECT_NEAR(EngineBrakePitch(999.0f, -1.0f, 4, values), 2.0f, 1e-4f);
}
