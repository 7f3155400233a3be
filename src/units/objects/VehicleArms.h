#pragma once
// The rules of a vehicle's mounted weapons, its damage and its engine sound
// that need no world: the mount limits and the aim they allow, the turning
// rate of a mount, the hit region of a blast's direction and the armour of a
// region, the damage levels a projectile raises, and the gear and pitch of a
// wheeled vehicle's engine. CHLOVehicle applies them; tests read them.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

struct BaseVehicleStats;
struct WeaponStats;

// The most mounts a vehicle turns, and the joint records they use (a yaw and
// a pitch record each).
constexpr int32_t VEHICLE_MAX_MOUNTS = 5;
constexpr int32_t VEHICLE_AIM_RECORDS = 2 * VEHICLE_MAX_MOUNTS;
// `fireWeapon` without a scripted burst.
constexpr int32_t VEHICLE_NO_WEAPON = 255;

struct MountLimits
{
    float yawMin = 0.0f;
    float yawMax = 0.0f;
    float pitchMin = 0.0f;
    float pitchMax = 0.0f;
    // The arc is 360 degrees: the yaw is not limited.
    int32_t unlimited = 1;
};

// Mount 0 reads the first mount's arc and pitch limits, every other mount the
// second's; the yaw limits are integer halves of the arc. No record: all round.
MountLimits GetMountLimitsFor(const BaseVehicleStats* base, int32_t mount);
// The aim a mount may take of the wanted angles (yaw in x, pitch in z): each
// brought once into (-180, 180), then clamped by the limits.
FVEC3 LimitMountAim(const MountLimits& limits, const FVEC3& angles);

// The kinds of vehicle the turning rate tells apart.
enum MountTurnKind : int32_t
{
    MOUNT_TURN_ORDINARY = 0,
    MOUNT_TURN_TANK_GUN = 1,
    MOUNT_TURN_HELICOPTER = 2,
};
// The degrees a mount's joint turns this frame toward a target `distance`
// degrees away: at once for a player's instant aim, else at 30 (a tank's
// anti-tank gun), 180 (a helicopter) or 60 degrees a second, slowing near the
// target unless a player gunner turns it.
float MountTurnStep(int32_t kind, float distance, int32_t playerGunner, int32_t instantAim, float frameTime);
// A weapon whose record makes it a tank's main gun (an anti-tank weapon).
int32_t IsTankGunRecord(const WeaponStats* weapon);

// Hit regions of a vehicle's model as its "#HR_" connectors number them.
enum VehicleHitRegion : int32_t
{
    VEHICLE_REGION_NONE = -1,
    VEHICLE_REGION_BODY_FRONT = 0,
    VEHICLE_REGION_BODY_BACK = 1,
    VEHICLE_REGION_BODY_LEFT = 2,
    VEHICLE_REGION_BODY_RIGHT = 3,
    VEHICLE_REGION_PROPULSION_FIRST = 4,
    VEHICLE_REGION_PROPULSION_LAST = 7,
    VEHICLE_REGION_WEAPON_FIRST = 8,
    VEHICLE_REGION_WEAPON_LAST = 11,
    VEHICLE_REGION_HOTSPOT = 12,
};
// The body region a blast from `direction` strikes on a vehicle facing `yaw`
// (degrees): the back while the blast travels the way the vehicle faces.
int32_t BlastHitRegion(float yaw, const FVEC3& direction);
// The armour of a region (front, side or rear); unknown regions take the front's.
float RegionArmour(const BaseVehicleStats* base, int32_t region);
// A damage level (0..4) raised by a hit of `damage` against `health`; 4 is
// the most.
int32_t RaiseDamageLevel(int32_t level, float damage, float health);

// A wheeled vehicle's gear box as its engine sound hears it.
struct EngineGearState
{
    int32_t gear = 0;
    int32_t gearShift = 0;
    uint32_t gearShiftTime = 0;
};
// One frame of the gear choice at a forward speed (world units a second)
// with the record's gear values; the engine's pitch. A record without gears
// or with equal gear values keeps the pitch finite.
float EngineGearPitch(EngineGearState& state, float forwardSpeed, int32_t gearCount, const float* gearValues,
                      uint32_t now);
// The brake loop's pitch while braking hard, 0 when the brake loop is off.
float EngineBrakePitch(float forwardSpeed, float throttle, int32_t gearCount, const float* gearValues);

// What the vehicles ask of the game rules above them; an entry left null
// answers as noted.
struct VehicleArmsLinks
{
    // A weapon record whose class is a gun's (null: every weapon).
    int32_t (*isGunWeapon)(const WeaponStats* weapon);
};
extern VehicleArmsLinks g_VehicleArmsLinks;
