// The world-free rules of a vehicle's mounts, damage and engine sound.

#include "units/objects/VehicleArms.h"

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"

#include <algorithm>
#include <cmath>

// Works out mount aiming, blast damage and engine pitch from plain numbers and stat records.
// GetMountLimitsFor turns a record into the limits that LimitMountAim clamps to, and MountTurnStep
// gives the size of one frame's turn. BlastHitRegion yields a region number that RegionArmour
// accepts. The functions keep nothing between calls except EngineGearPitch, whose gear memory
// lives in the caller's EngineGearState.
VehicleArmsLinks g_VehicleArmsLinks{};

namespace
{
// Degrees a second a mount turns.
constexpr float TANK_GUN_TURN_RATE = 30.0f;
constexpr float HELICOPTER_TURN_RATE = 180.0f;
constexpr float MOUNT_TURN_RATE = 60.0f;
// A computer gunner's mount slows over its last degrees (a helicopter's
// over its last one).
constexpr float SLOWING_DEGREES = 16.0f;
// Not scaled by the frame time, so one step covers a full turn at any frame rate.
constexpr float INSTANT_TURN = 360.0f;

// Brought once into (-180, 180): 180 or more loses a turn, -180 or less gains one.
float WrapOnce(float angle)
{
    if (angle >= 180.0f)
        return angle - 360.0f;
    if (angle <= -180.0f)
        return angle + 360.0f;
    return angle;
}
} // namespace

MountLimits GetMountLimitsFor(const BaseVehicleStats* base, int32_t mount)
{
    MountLimits limits;
    // The defaults leave the yaw free but hold the pitch at 0, since both pitch limits are 0.
    if (!base)
        return limits;
    const int32_t arc = mount == 0 ? base->mount1YawArc : base->mount2YawArc;
    const int32_t first = mount == 0 ? base->mount1PitchLimit1 : base->mount2PitchLimit1;
    const int32_t second = mount == 0 ? base->mount1PitchLimit2 : base->mount2PitchLimit2;
    // Halved as an integer, so an arc of 45 gives -22 to 22. The arc must not be negative, or
    // yawMin would exceed yawMax, which std::clamp forbids.
    limits.yawMin = float(-(arc / 2));
    limits.yawMax = float(arc / 2);
    // The record's pitch signs are flipped: limits of 10 and -30 become a pitchMin of -10 and a
    // pitchMax of 30.
    limits.pitchMax = float(-second);
    limits.pitchMin = float(-first);
    limits.unlimited = arc == 360 ? 1 : 0;
    return limits;
}

FVEC3 LimitMountAim(const MountLimits& limits, const FVEC3& angles)
{
    // Wrapping comes before the clamp: with limits of -90 and 90, a yaw of 200 becomes -160 and
    // stops at -90. One wrap is enough only for angles between -540 and 540.
    float yaw = WrapOnce(angles.x);
    if (!limits.unlimited)
        yaw = std::clamp(yaw, limits.yawMin, limits.yawMax);
    float pitch = WrapOnce(angles.z);
    if (pitch > limits.pitchMax)
        pitch = limits.pitchMax;
    else if (pitch < limits.pitchMin)
        pitch = limits.pitchMin;
    return FVEC3(yaw, 0.0f, pitch);
}

float MountTurnStep(int32_t kind, float distance, int32_t playerGunner, int32_t instantAim, float frameTime)
{
    if (playerGunner && instantAim)
        return INSTANT_TURN;
    float rate = kind == MOUNT_TURN_TANK_GUN     ? TANK_GUN_TURN_RATE
                 : kind == MOUNT_TURN_HELICOPTER ? HELICOPTER_TURN_RATE
                                                 : MOUNT_TURN_RATE;
    // The sign is dropped, so the result is a size and carries no direction.
    const float d = std::fabs(distance);
    if (!playerGunner)
    {
        // The rate falls in proportion to the distance left: an ordinary mount 8 degrees away
        // turns at 60 * 8 / 16 = 30 degrees a second.
        if (kind == MOUNT_TURN_HELICOPTER && d < 1.0f)
            rate *= d;
        else if (kind != MOUNT_TURN_HELICOPTER && d < SLOWING_DEGREES)
            rate *= d / SLOWING_DEGREES;
    }
    return rate * frameTime;
}

int32_t IsTankGunRecord(const WeaponStats* weapon)
{
    return weapon && weapon->statType == STAT_WEAPON &&
                   (weapon->weaponClass == WEAPON_ANTI_TANK ||
                    weapon->weaponClass == WEAPON_ANTI_TANK_WITH_DELAY)
               ? 1
               : 0;
}

int32_t BlastHitRegion(float yaw, const FVEC3& direction)
{
    // Heading 0 points along +z, and the height of the direction plays no part.
    const float heading = std::atan2(direction.x, direction.z) * 360.0f / (2.0f * float(M_PI));
    const float rel = AngleDifference(yaw, heading);
    if (rel > -45.0f && rel < 45.0f)
        return VEHICLE_REGION_BODY_BACK;
    if (rel > 45.0f && rel < 135.0f)
        return VEHICLE_REGION_BODY_LEFT;
    if (rel > -135.0f && rel < -45.0f)
        return VEHICLE_REGION_BODY_RIGHT;
    // Also takes exact differences of 45 and 135 degrees, which the strict tests above all let
    // through.
    return VEHICLE_REGION_BODY_FRONT;
}

float RegionArmour(const BaseVehicleStats* base, int32_t region)
{
    if (!base)
        return 0.0f;
    switch (region)
    {
    // No region counts as the rear, not as the default front. From 0 to 11 the sides repeat every
    // four numbers, so 5 and 9 match 1.
    case VEHICLE_REGION_NONE:
    case 1:
    case 5:
    case 9:
        return base->rearArmour;
    case 2:
    case 3:
    case 6:
    case 7:
    case 10:
    case 11:
        return base->sideArmour;
    default:
        return base->frontArmour;
    }
}

int32_t RaiseDamageLevel(int32_t level, float damage, float health)
{
    // Even a hit of 0 adds a level while health is positive. Against a health of 100, damage of 50
    // adds 3.
    if (damage < 0.1f * health)
        level += 1;
    else if (damage < 0.4f * health)
        level += 2;
    else if (damage < 0.7f * health)
        level += 3;
    else
        level = 4;
    return level > 3 ? 4 : level;
}

namespace
{
// The record's gear count as far as its table reaches.
int32_t UsableGears(int32_t gearCount)
{
    // A negative count becomes 0, and a large one cannot index past the table.
    return std::clamp(gearCount, 0, VEHICLE_GEARS);
}
} // namespace

float EngineGearPitch(EngineGearState& state, float forwardSpeed, int32_t gearCount, const float* gearValues,
                      uint32_t now)
{
    const int32_t n = gearValues ? UsableGears(gearCount) : 0;
    // The value below the first gear is 0.
    const auto value = [&](int32_t g) { return g < 0 || g >= n ? 0.0f : gearValues[g]; };
    int32_t g = 0;
    float frac = 0.0f;
    if (forwardSpeed > 0.0f)
    {
        // Picks the first gear whose value reaches the speed, or the top gear: with values 10, 20
        // and 30, a speed of 15 gives gear 1.
        if (n > 0 && value(0) < forwardSpeed)
            while (g < n - 1 && value(g) < forwardSpeed)
                ++g;
        if (g != state.gear)
        {
            // Undoing the last one-gear shift is refused until 1000 ticks of now have passed,
            // which stops the sound flickering between two gears. The unsigned subtraction stays
            // right when now wraps.
            const int32_t backAgain = (state.gearShift == -1 && g == state.gear + 1) ||
                                      (state.gearShift == 1 && g == state.gear - 1);
            if (backAgain && now - state.gearShiftTime < 1000)
                g = state.gear;
            else
            {
                state.gearShift = g - state.gear;
                state.gearShiftTime = now;
                state.gear = g;
            }
        }
        // Equal gear values (or none) leave no span to divide: the gear is at
        // its top.
        const float span = value(g) - value(g - 1);
        frac = span > 0.0f ? (forwardSpeed - value(g - 1)) / span : 1.0f;
    }
    else
    {
        // Reverse and standstill use gear 0 and leave the state alone; the pitch tops out at half
        // the top gear's value.
        const float half = value(n - 1) * 0.5f;
        frac = half > 0.0f ? -forwardSpeed / half : 0.0f;
    }
    frac = std::min(frac, 1.0f);
    // Each higher gear lowers the pitch by a twelfth, and frac sweeps it by half: gear 1 at
    // mid-span gives about 1.083.
    return float(2 - g) * 0.083333336f + 1.0f + (frac - 0.5f) * 0.5f;
}

float EngineBrakePitch(float forwardSpeed, float throttle, int32_t gearCount, const float* gearValues)
{
    const int32_t n = gearValues ? UsableGears(gearCount) : 0;
    if (forwardSpeed <= 0.0f || throttle >= 0.0f || n == 0 || gearValues[n - 1] <= 0.0f)
        return 0.0f;
    // The throttle is negative here, so subtracting it adds to the speed: 20 with -1 and a top
    // value of 30 gives 0.7, a pitch of 1.4.
    const float e = (forwardSpeed - throttle) / gearValues[n - 1];
    return e > 0.5f ? 1.0f + (e - 0.5f) * 2.0f : 0.0f;
}
