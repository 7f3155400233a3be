// A vehicle's mounted weapons: made with the vehicle and hung on connectors
// of its model, up to five of them turned by a yaw and a pitch joint toward
// the aim their gunner, the AI or a script gives, within the base record's
// limits; the muzzle a shot leaves from, and which gunner of a shared turret
// may fire.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <cmath>
#include <cstring>

namespace
{
// Animation flag the model takes when it carries mounted weapons.
constexpr uint32_t ANIMFLAG_MOUNTED_WEAPONS = 0x800;
// Instance flag the mounted weapons' placement gives.
constexpr uint32_t MOUNTED_WEAPON_INSTANCE_FLAGS = 0x40;
// The vehicle's instance flag its weapons share.
constexpr uint32_t INSTANCE_FLAG_SHARED_WITH_WEAPONS = 0x20000;
// The flag of a mount node that is a turret's (shared by its gunners).
constexpr uint32_t TURRET_NODE_FLAG = 0x2;
// vehicleFlags: several weapons and a turret joint.
constexpr uint32_t VEHICLEFLAG_GUNNER_ARBITRATION = 0x1;
// vehicleFlags: the aim was set with hold.
constexpr uint32_t VEHICLEFLAG_AIM_HELD = 0x2;
constexpr SoundEventId TURRET_SOUND = 1733;
constexpr float TURRET_SOUND_RANGE = 400.0f;
// The Apache's second launcher and the missile model both launchers carry.
constexpr const char* HELLFIRE_CONNECTOR = "CONNECTOR_WEAPON03";
// Used both to load the missile when the rack is mounted and to look it up again when rearming, so
// the two places must name the same file.
constexpr const char* HELLFIRE_MODEL = "APACHE_HELLFIRE.PI2";
// The aircraft gun fires at a target within this many degrees either side
// of its connector's yaw.
constexpr float AIRCRAFT_GUN_CONE_HALF_ANGLE = 10.0f;

// The rest pose of a joint. Overrides are active from the moment the weapons are made, so they
// need a neutral matrix until UpdateMounts first turns them.
_MATRIX IdentityMatrix()
{
    _MATRIX m;
    m.Identity();
    return m;
}
} // namespace

// ---- Making the weapons ----

void CHLOVehicle::CreateMountedWeapons()
{
    const VehicleStats* stats = GetVehicleStats();
    if (!stats || !stats->weaponSlotCount)
        return;
    // The clamp also bounds the reads of the record's weapons and weaponCounts arrays in the loops
    // below.
    const int32_t count =
        stats->weaponSlotCount > VEHICLE_WEAPON_SLOTS ? VEHICLE_WEAPON_SLOTS : stats->weaponSlotCount;
    weapons = TrackedNewArray<CHLOItem*>("CHLOVehicle::CHLOVehicle", MEMCAT_DEFAULT, size_t(count));
    // Slots are nulled first because a missing record, a model that fails to load or a failed
    // creation leaves a hole in the array. Code that walks the slots has to expect null entries
    // below weaponCount.
    for (int32_t i = 0; i < count; ++i)
        weapons[i] = nullptr;
    weaponCount = count;
    const char* name = stats->name ? stats->name : "";
    // Without an animated model the weapons are still made and counted, but they get no connector,
    // controller or joint.
    CAnimInstance* model = dynamic_cast<CAnimInstance*>(instance);
    if (!model)
        ReportError("Vehicle should be OTYPE_TRANSFORMANIM (re-export as hierarchical) - vehicle %s", name);
    else
        model->SetFlags(model->GetFlags() | ANIMFLAG_MOUNTED_WEAPONS);
    // Target and current angles start equal, so UpdateMounts finds no distance to cover and leaves
    // the joints alone until something aims a mount.
    for (int32_t k = 0; k < VEHICLE_AIM_RECORDS; ++k)
        aimTarget[k] = aimCurrent[k] = FVEC3(0.0f, 0.0f, 0.0f);
    // This only reports. Weapons past the limit are still created and attached below; they just
    // get no joint entries and no controller.
    if (count > VEHICLE_MAX_MOUNTS)
        ReportError("Maximum of %d weapons can be controlled for vehicle %s", VEHICLE_MAX_MOUNTS, name);
    int32_t anyController = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const WeaponStats* record = stats->weapons[i];
        if (!record || !g_pHLOManager)
            continue;
        // The zeroed placement and the copies of one byte less than each buffer keep both names
        // terminated, even when a name is longer than its field.
        HLOPlacement placement{};
        placement.bytes[0] = side;
        placement.id = HLOID_UNASSIGNED;
        std::strncpy(placement.statName, record->name ? record->name : "", sizeof placement.statName - 1);
        placement.statType = record->statType;
        placement.objectType = HLOTYPE_WEAPON;
        placement.instanceFlags = MOUNTED_WEAPON_INSTANCE_FLAGS;
        std::strncpy(placement.objectName, record->ModelName, sizeof placement.objectName - 1);
        // The loaded object is kept in the placement because the same object is hung on the
        // connector further down. A slot whose object can't be loaded stays null.
        placement.object =
            g_pEnvironment ? g_pEnvironment->FindOrLoadObject(-1, record->ModelName, 1, nullptr) : nullptr;
        CHLO* made = placement.object ? g_pHLOManager->CreateHLO(&placement) : nullptr;
        if (!made || made->type != HLOTYPE_WEAPON)
            continue;
        auto* weapon = static_cast<CHLOItem*>(made);
        weapons[i] = weapon;
        // A nonzero count in the vehicle's record is a number of packs and replaces whatever the
        // new weapon holds: 3 packs of 30 rounds give 90. Zero leaves the weapon's own count as it
        // was made.
        if (stats->weaponCounts[i] != 0)
        {
            weapon->SetCount(0);
            weapon->AddCount(uint32_t(stats->weaponCounts[i]) * record->roundsPerPack);
        }
        if (instance && weapon->instance && (instance->m_Flags & INSTANCE_FLAG_SHARED_WITH_WEAPONS))
            weapon->instance->m_Flags |= INSTANCE_FLAG_SHARED_WITH_WEAPONS;
        if (!model)
            continue;
        // A weapon whose connector is not on the model keeps its slot, but gets neither controller
        // nor joints.
        const int32_t connector = model->FindConnector(record->connectorKey);
        if (connector < 0)
            continue;
        model->AttachToConnector(connector, placement.object);
        const CEnvObject* node = model->GetConnectorNode(connector);
        const CEnvObject* controller = node ? node->m_pParentLevel : nullptr;
        // The model's root carries everything: it is no mount's controller.
        if (controller && !controller->m_pParentLevel)
            controller = nullptr;
        int32_t turreted = 0;
        if (i < VEHICLE_MAX_MOUNTS)
        {
            // MayGunnerFire compares these pointers: two mounts with the same controller node sit
            // on the same turret.
            mountControllers[i] = controller;
            turreted = controller && (controller->m_Flags & TURRET_NODE_FLAG) ? 1 : 0;
            mountTurreted[i] = turreted;
            anyController |= controller ? 1 : 0;
            // Each mount owns two neighbouring entries, yaw at 2 * i and pitch at 2 * i + 1, so
            // mount 3 uses 6 and 7. The aim records use the same numbering, and UpdateMounts
            // relies on the two arrays matching.
            JointOverride& yaw = mountJoints.entries[2 * i];
            yaw.active = 1;
            yaw.matrix = IdentityMatrix();
            // On a turret the yaw goes to the shared controller node, so everything beneath it
            // turns along. Any other mount yaws and pitches at its own connector.
            yaw.hash = turreted ? controller->m_NodeHash : record->connectorKey;
            JointOverride& pitch = mountJoints.entries[2 * i + 1];
            pitch.active = 1;
            pitch.matrix = IdentityMatrix();
            pitch.hash = record->connectorKey;
        }
    }
    if (model)
        model->SetJointOverrides(&mountJoints);
    // One weapon, or none with a controller, has nobody to share with; without this flag
    // MayGunnerFire lets every gunner fire.
    if (count > 1 && anyController)
        vehicleFlags |= VEHICLEFLAG_GUNNER_ARBITRATION;
    // The first tank gun in slot order becomes the main gun, and the loop stops as soon as it is
    // set. A non-null weapon implies a non-null record here, since slots without a record were
    // skipped above.
    if (GetPropulsion() == PROPULSION_TRACKS)
        for (int32_t i = 0; i < count && !mainGun; ++i)
            if (weapons[i] && IsTankGunRecord(stats->weapons[i]))
                mainGun = weapons[i];
}

// ---- Aim and limits ----

int32_t CHLOVehicle::GetMountLimits(int32_t mount, MountLimits* limits)
{
    const VehicleStats* stats = GetVehicleStats();
    const MountLimits made = GetMountLimitsFor(stats ? stats->baseStats : nullptr, mount);
    if (limits)
        *limits = made;
    return made.unlimited;
}

// Reports where the joints stand now, not where they are heading: yaw in x and pitch in z, the
// same layout AimMount takes.
void CHLOVehicle::GetMountAngles(int32_t mount, FVEC3* angles)
{
    if (!angles)
        return;
    // A seat that maps past the mounts has no joints to report.
    if (mount < 0 || mount >= VEHICLE_MAX_MOUNTS)
    {
        *angles = FVEC3(0.0f, 0.0f, 0.0f);
        return;
    }
    *angles = FVEC3(aimCurrent[2 * mount].x, 0.0f, aimCurrent[2 * mount + 1].z);
}

// Only sets the target, clamped to the mount's limits; UpdateMounts moves the joints toward it
// over the following frames.
void CHLOVehicle::AimMount(int32_t mount, const FVEC3& angles, int32_t hold)
{
    // Only five mounts have aim records; a seat mapped to a later weapon aims nothing.
    if (mount < 0 || mount >= VEHICLE_MAX_MOUNTS)
        return;
    // The hold flag belongs to the whole vehicle, so the latest call for any mount decides it.
    // Only a hold of exactly 1 sets it; every other value clears it.
    vehicleFlags = hold == 1 ? vehicleFlags | VEHICLEFLAG_AIM_HELD : vehicleFlags & ~VEHICLEFLAG_AIM_HELD;
    MountLimits limits;
    GetMountLimits(mount, &limits);
    const FVEC3 aim = LimitMountAim(limits, angles);
    FVEC3& yaw = aimTarget[2 * mount];
    FVEC3& pitch = aimTarget[2 * mount + 1];
    // The yaw record uses x alone and the pitch record z alone. The rest must stay zero:
    // UpdateMounts measures the distance over all three components but turns only x and z, so a
    // difference in y would never close and the mount would count as turning forever.
    yaw.y = yaw.z = 0.0f;
    pitch.x = pitch.y = 0.0f;
    yaw.x = aim.x;
    pitch.z = aim.z;
}

// True within one degree of the lower end or beyond it: with yawMin at -45, any yaw below -44
// counts. A mount with unlimited yaw has no end to reach.
int32_t CHLOVehicle::IsMountAtYawMin(int32_t mount)
{
    if (mount < 0 || mount >= VEHICLE_MAX_MOUNTS)
        return 0;
    MountLimits limits;
    if (GetMountLimits(mount, &limits))
        return 0;
    return aimCurrent[2 * mount].x < limits.yawMin + 1.0f ? 1 : 0;
}

// The mirror of IsMountAtYawMin: with yawMax at 45, any yaw above 44 counts.
int32_t CHLOVehicle::IsMountAtYawMax(int32_t mount)
{
    if (mount < 0 || mount >= VEHICLE_MAX_MOUNTS)
        return 0;
    MountLimits limits;
    if (GetMountLimits(mount, &limits))
        return 0;
    return aimCurrent[2 * mount].x > limits.yawMax - 1.0f ? 1 : 0;
}

int32_t CHLOVehicle::IsMountAtLimit(int32_t mount)
{
    if (mount < 0 || mount >= VEHICLE_MAX_MOUNTS)
        return 0;
    MountLimits limits;
    // Unlimited frees only the yaw. The pitch is tested against its limits either way, so a
    // free-turning mount can still be at its limit: with pitchMax at 20, a pitch of 19.5 returns
    // 1.
    const int32_t unlimited = GetMountLimits(mount, &limits);
    const float yaw = aimCurrent[2 * mount].x;
    const float pitch = aimCurrent[2 * mount + 1].z;
    if (!unlimited && (std::fabs(yaw - limits.yawMin) <= 1.0f || std::fabs(yaw - limits.yawMax) <= 1.0f))
        return 1;
    return pitch > limits.pitchMax - 1.0f || pitch < limits.pitchMin + 1.0f ? 1 : 0;
}

// ---- Gunners ----

CHLOGrunt* CHLOVehicle::GetMountGunner(int32_t mount)
{
    // A flying vehicle has no crew; the seat past the crew array is nobody's.
    if (IsFlying() || !crew || mount < 0)
        return nullptr;
    // On a fixed mount the first crew seat is the gunner's. On other vehicles crew[0] is skipped,
    // so mount 0 belongs to crew[1] and mount 1 to crew[2].
    const int32_t seat = IsFixedMount() ? mount : mount + 1;
    return seat < crewCount ? crew[seat] : nullptr;
}

// ---- Turning ----

void CHLOVehicle::UpdateMounts()
{
    const VehicleStats* stats = GetVehicleStats();
    const int32_t propulsion = GetPropulsion();
    const float dt = GameFrameDelta();
    int32_t turned = 0;
    for (int32_t k = 0; k < VEHICLE_AIM_RECORDS; ++k)
    {
        const FVEC3 d = aimTarget[k] - aimCurrent[k];
        const float distance2 = Dot(d, d);
        // The threshold is a squared distance: 0.0001 means a joint within 0.01 degrees of its
        // target counts as arrived.
        if (distance2 <= 0.0001f)
            continue;
        // Two records per mount, so records 6 and 7 both give mount 3 and share its gunner and
        // turning kind.
        const int32_t m = k / 2;
        CHLOGrunt* gunner = GetMountGunner(m);
        const int32_t playerGunner = gunner && gunner->QueryState(1) ? 1 : 0;
        int32_t kind = MOUNT_TURN_ORDINARY;
        if (propulsion == PROPULSION_CHINOOK || propulsion == PROPULSION_APACHE)
            kind = MOUNT_TURN_HELICOPTER;
        else if (propulsion == PROPULSION_TRACKS && m < weaponCount && stats &&
                 IsTankGunRecord(stats->weapons[m]))
            kind = MOUNT_TURN_TANK_GUN;
        // The step depends on the distance still to go and on the frame time, so it is worked out
        // afresh for each joint in each frame.
        const float step = MountTurnStep(kind, std::sqrt(distance2), playerGunner, 0, dt);
        FVEC3& current = aimCurrent[k];
        current.x = TurnAngleTowards(current.x, aimTarget[k].x, step, 0.0f, 0);
        // Keeps the angle within one turn of zero as a mount goes round and round: 359 plus a step
        // of 3 gives 362, stored as 2.
        if (current.x >= 360.0f)
            current.x -= 360.0f;
        else if (current.x <= -360.0f)
            current.x += 360.0f;
        current.z = TurnAngleTowards(current.z, aimTarget[k].z, step, 0.0f, 0);
        if (current.z >= 360.0f)
            current.z -= 360.0f;
        else if (current.z <= -360.0f)
            current.z += 360.0f;
        _MATRIX& joint = mountJoints.entries[k].matrix;
        // The matrix is rebuilt from the angles rather than turned a little further, so rounding
        // errors don't build up. One pair of rotations serves both kinds of joint: a yaw record
        // has z at zero and a pitch record has x at zero, so one of the two turns by nothing.
        joint.Identity();
        joint.RotateX(-current.x);
        joint.RotateY(current.z);
        turned = 1;
    }
    if (turned)
        if (CAnimInstance* model = dynamic_cast<CAnimInstance*>(instance))
        {
            // Handed over once, after all joints are updated. The pose is then marked invalid
            // because it was built with the old joint matrices.
            model->SetJointOverrides(&mountJoints);
            model->SetPoseValid(0);
        }
    if (propulsion != PROPULSION_TRACKS || !g_pSoundManager)
        return;
    // turretSound doubles as the record that the sound is playing: it is created in the first
    // frame a joint turns and released in the first frame none does. The range is set only if the
    // sound could be created.
    if (turned && !turretSound && soundBank)
    {
        const FVEC3 at = GetPosition();
        turretSound = g_pSoundManager->CreateSoundObjectForEvent(soundBank, TURRET_SOUND, &at);
        if (turretSound)
            turretSound->maxDistance = TURRET_SOUND_RANGE;
    }
    else if (!turned && turretSound)
        g_pSoundManager->ReleaseSoundObject(&turretSound);
}

// ---- Weapons and their connectors ----

CHLOItem* CHLOVehicle::GetSeatWeapon(int32_t index)
{
    return weapons && index >= 0 && index < weaponCount ? weapons[index] : nullptr;
}

// Null is refused before the search because empty slots are null too, and a null weapon would
// otherwise match the first hole.
int32_t CHLOVehicle::GetMountIndex(CHLOItem* weapon)
{
    if (!weapon)
        return -1;
    for (int32_t i = 0; i < weaponCount; ++i)
        if (weapons[i] == weapon)
            return i;
    return -1;
}

int32_t CHLOVehicle::FindWeaponConnector(int32_t index)
{
    CHLOItem* weapon = GetSeatWeapon(index);
    auto* model = dynamic_cast<CAnimInstance*>(instance);
    if (!weapon || !model || !weapon->GetStats())
        return -1;
    // Once the rack has fired, the missile launcher shoots from the second launcher.
    const auto* record =
        weapon->type == HLOTYPE_WEAPON ? static_cast<const WeaponStats*>(weapon->stat) : nullptr;
    // Both flags are needed. With the rack mounted but unfired, the weapon's own connector is
    // used, and the second launcher takes over only once FireMount has marked the first missile as
    // gone.
    const uint32_t rack = VEHICLEFLAG_HELLFIRE_RACK | VEHICLEFLAG_HELLFIRES_FIRED;
    if (record && record->movementModel == MOVEMENT_HOMING_DIRECT && (vehicleFlags & rack) == rack)
        return model->FindConnector(HashName(HELLFIRE_CONNECTOR));
    return model->FindConnector(weapon->GetStats()->connectorKey);
}

// Returns the connector's matrix and, if asked, the muzzle point. On a null return the point is
// left unwritten.
const _MATRIX* CHLOVehicle::GetMuzzlePosition(int32_t muzzle, CHLOItem* weapon, FVEC3* out)
{
    auto* model = dynamic_cast<CAnimInstance*>(instance);
    const int32_t connector = FindWeaponConnector(GetMountIndex(weapon));
    if (!model || connector < 0 || !model->GetConnectorNode(connector))
        return nullptr;
    const _MATRIX* matrix = model->GetConnectorMatrix(connector);
    if (!matrix)
        return nullptr;
    if (out)
    {
        FVEC3 point;
        // The weapon's muzzle points are local to its own object, so the connector's matrix
        // carries them over. If the object has no such muzzle, the connector's origin stands in.
        const CEnvObject* object = weapon->instance ? weapon->instance->m_pObject : nullptr;
        if (object && object->GetConnectorPosition(muzzle, point))
            matrix->TransformPoint(point, *out);
        else
            *out = matrix->GetTranslation();
    }
    return matrix;
}

// Gives the connector's angles, not its position, and writes them only when it returns 1. The
// aircraft gun reads y as yaw and x as pitch.
int32_t CHLOVehicle::GetWeaponConnectorPos(FVEC3* angles, int32_t index)
{
    auto* model = dynamic_cast<CAnimInstance*>(instance);
    const int32_t connector = FindWeaponConnector(index);
    if (!model || connector < 0 || !angles)
        return 0;
    const _MATRIX* matrix = model->GetConnectorMatrix(connector);
    if (!matrix)
        return 0;
    matrix->Decompose(nullptr, angles, nullptr, nullptr, nullptr);
    return 1;
}

int32_t CHLOVehicle::IsMountOutOfAmmo()
{
    if (!IsFixedMount() || !weapons || weaponCount == 0 || !weapons[0])
        return 0;
    return weapons[0]->GetCount() == 0 ? 1 : 0;
}

// ---- Firing ----

void CHLOVehicle::FireMount(CHLOItem* item, CHLO* target)
{
    // A weapon fires only while its trigger is pressed, so callers must settle the trigger before
    // coming here.
    if (!item || item->type != HLOTYPE_WEAPON || !item->triggerPressed)
        return;
    auto* weapon = static_cast<CHLOWeapon*>(item);
    const auto* record = static_cast<const WeaponStats*>(weapon->stat);
    if (!record || (g_VehicleArmsLinks.isGunWeapon && !g_VehicleArmsLinks.isGunWeapon(record)))
        return;
    if (record->movementModel == MOVEMENT_HOMING_DIRECT)
    {
        weapon->placedFlag = 1;
        weapon->FireAt(this, nullptr, 0, target);
        if (!(vehicleFlags & VEHICLEFLAG_HELLFIRE_RACK))
            return;
        // The pair: the second missile leaves from the second launcher, and
        // both missiles are gone from the rack.
        auto* model = dynamic_cast<CAnimInstance*>(instance);
        if (model)
            model->Detach(model->FindConnector(record->connectorKey));
        // Must be set between the two shots: FindWeaponConnector reads it, and it is what moves
        // the second missile to the second launcher.
        vehicleFlags |= VEHICLEFLAG_HELLFIRES_FIRED;
        weapon->placedFlag = 1;
        weapon->FireAt(this, nullptr, 0, target);
        if (model)
            model->Detach(model->FindConnector(HashName(HELLFIRE_CONNECTOR)));
        return;
    }
    FVEC3 point;
    if (target)
        point = target->GetPosition();
    weapon->FireAt(this, target ? &point : nullptr, target ? 1 : 0, target);
}

// The order matters for the gun: it is aimed, then the trigger is decided, then FireMount acts on
// that trigger. The gun gets no target there, so no aim point is passed to its shot. A scripted
// shot follows on its own, whether or not there is a gun.
void CHLOVehicle::UpdateWeapons()
{
    if (!IsFlying())
        return;
    const int32_t gun = FirstAircraftGun();
    if (gun != VEHICLE_NO_WEAPON)
    {
        AimAircraftGun(gun);
        UpdateAim();
        UpdateAircraftTrigger(gun);
        FireMount(GetSeatWeapon(gun), nullptr);
    }
    if (fireWeapon != VEHICLE_NO_WEAPON)
        FireAtTarget();
}

// Carries out one order and then clears it, even if nothing was fired, so a refused order is not
// tried again. With no target set the weapon still fires, just without an aim point.
void CHLOVehicle::FireAtTarget()
{
    // The script's weapon index is checked against the weapons there are.
    CHLOItem* weapon = GetSeatWeapon(fireWeapon);
    // A dead unit or a destroyed destructible is not fired at.
    int32_t targetDead = 0;
    if (fireTarget && fireTarget->IsUnit())
        targetDead = static_cast<CHLOUnit*>(fireTarget)->health == 0.0f;
    else if (auto* destructible = dynamic_cast<CHLODestructible*>(fireTarget))
        targetDead = destructible->health == 0.0f;
    if (weapon && weapon->type == HLOTYPE_WEAPON && !targetDead)
    {
        auto* gun = static_cast<CHLOWeapon*>(weapon);
        // Pressed because FireMount ignores a weapon with a released trigger, and released right
        // after so that one order gives one press.
        gun->PressTrigger(1);
        FireMount(gun, fireTarget);
        gun->ReleaseTrigger();
    }
    fireTarget = nullptr;
    fireWeapon = VEHICLE_NO_WEAPON;
}

// ---- The aircraft gun ----

int32_t CHLOVehicle::FirstAircraftGun()
{
    for (int32_t i = 0; i < weaponCount; ++i)
    {
        CHLOItem* weapon = GetSeatWeapon(i);
        if (!weapon || weapon->type != HLOTYPE_WEAPON || !weapon->stat)
            continue;
        // Rounds per pack tell a gun from a launcher: a weapon loaded one round at a time is
        // passed over.
        if (static_cast<const WeaponStats*>(weapon->stat)->roundsPerPack >= 2)
            return i;
    }
    return VEHICLE_NO_WEAPON;
}

// The engaged target comes first unless targets are ignored or it is a dead unit. The forced
// target is returned unchecked and may be null or dead, so callers test for themselves.
CHLO* CHLOVehicle::GetAircraftGunTarget()
{
    CHLO* engaged = engageTarget;
    if (engaged && !(unitFlags & UNIT_TARGETS_IGNORED) &&
        (!engaged->IsUnit() || static_cast<CHLOUnit*>(engaged)->health > 0.0f))
        return engaged;
    return forcedTarget;
}

void CHLOVehicle::AimAircraftGun(int32_t i)
{
    CHLO* target = GetAircraftGunTarget();
    CHLOItem* item = GetSeatWeapon(i);
    if (!target || !item || item->type != HLOTYPE_WEAPON || i >= VEHICLE_MAX_MOUNTS)
        return;
    FVEC3 connector;
    if (!GetWeaponConnectorPos(&connector, i))
        return;
    // From the gun's muzzle to the target, against where its connector points now.
    FVEC3 muzzle;
    static_cast<CHLOWeapon*>(item)->GetAimPointOnTarget(this, &muzzle);
    FVEC3 wanted;
    GetAnglesBetweenPoints(target->GetPosition(), muzzle, wanted);
    // Brings a difference into the range above -180 up to 180, so the gun takes the short way
    // round: wanted 350 against a connector at 10 gives 340, which becomes -20.
    const auto halfTurn = [](float angle)
    {
        while (angle > 180.0f)
            angle -= 360.0f;
        while (angle <= -180.0f)
            angle += 360.0f;
        return angle;
    };
    const float dyaw = halfTurn(wanted.y - connector.y);
    const float dpitch = halfTurn(wanted.x - connector.x);
    if (dyaw == 0.0f && dpitch == 0.0f)
        return;
    // The error is added to the joint's current angles, because the mount's angles are relative
    // while the wanted ones come from positions. A joint at 30 with an error of -20 is aimed at
    // 10.
    AimMount(i, FVEC3(aimCurrent[2 * i].x + dyaw, 0.0f, aimCurrent[2 * i + 1].z + dpitch), 0);
}

void CHLOVehicle::UpdateAircraftTrigger(int32_t i)
{
    CHLOItem* item = GetSeatWeapon(i);
    if (!item || item->type != HLOTYPE_WEAPON)
        return;
    auto* weapon = static_cast<CHLOWeapon*>(item);
    CHLO* target = GetAircraftGunTarget();
    // The engaged unit counts the attack.
    if (target && target == engageTarget && target->IsUnit())
        static_cast<CHLOUnit*>(target)->attacksThisFrame++;
    // Holding fire is the default; a target must pass every test below to lift it.
    int32_t holdFire = 1;
    FVEC3 from;
    FVEC3 connector;
    // The order of the tests matters: the seat position and the connector angles must be filled in
    // before the cone test reads them. The cone takes its full width, hence twice the 10 degrees.
    if (target && GetSeatPosition(&from, WeaponIndexToSeat(i), 0) && GetWeaponConnectorPos(&connector, i) &&
        IsInViewCone(from, connector.y, target->GetPosition(), 2.0f * AIRCRAFT_GUN_CONE_HALF_ANGLE))
    {
        if (!target->IsUnit())
            holdFire = 0;
        else
        {
            auto* unit = static_cast<CHLOUnit*>(target);
            holdFire = unit->health > 0.0f && weapon->CanTarget(unit) && !unit->IsCivilian() ? 0 : 1;
        }
    }
    // For these fire modes a weapon that has already fired takes the release branch instead of
    // being kept pressed.
    const int32_t oncePerPress = weapon->fireMode == FIREMODE_SINGLE || weapon->fireMode == FIREMODE_GRENADE;
    if (!holdFire && (!oncePerPress || !weapon->fired) && weapon->IsReady(nullptr))
        weapon->PressTrigger(1);
    else
        weapon->ReleaseTrigger();
}

// ---- The Hellfire rack ----

void CHLOVehicle::MountHellfireRack()
{
    auto* model = dynamic_cast<CAnimInstance*>(instance);
    if (GetPropulsion() != PROPULSION_APACHE || !model)
        return;
    const int32_t connector = model->FindConnector(HashName(HELLFIRE_CONNECTOR));
    if (connector < 0)
        return;
    // This flag, not the attached model, is what makes FireMount launch a pair. Without the second
    // connector it stays unset and single missiles are fired.
    vehicleFlags |= VEHICLEFLAG_HELLFIRE_RACK;
    if (g_pEnvironment)
        model->AttachToConnector(connector, g_pEnvironment->FindOrLoadObject(-1, HELLFIRE_MODEL, 1, nullptr));
}

// Acts only on a mounted rack that has fired. Clearing the fired flag sends the next first missile
// back to the weapon's own connector.
void CHLOVehicle::RearmHellfires()
{
    const uint32_t rack = VEHICLEFLAG_HELLFIRE_RACK | VEHICLEFLAG_HELLFIRES_FIRED;
    if ((vehicleFlags & rack) != rack)
        return;
    vehicleFlags &= ~VEHICLEFLAG_HELLFIRES_FIRED;
    auto* model = dynamic_cast<CAnimInstance*>(instance);
    CEnvObject* missile = g_pEnvironment ? g_pEnvironment->FindObjectByFileName(HELLFIRE_MODEL) : nullptr;
    if (!model)
        return;
    for (int32_t i = 0; i < weaponCount; ++i)
    {
        CHLOItem* weapon = GetSeatWeapon(i);
        const auto* record = weapon && weapon->type == HLOTYPE_WEAPON
                                 ? static_cast<const WeaponStats*>(weapon->stat)
                                 : nullptr;
        if (record && record->movementModel == MOVEMENT_HOMING_DIRECT)
        {
            model->AttachToConnector(model->FindConnector(record->connectorKey), missile);
            // Only the first homing weapon gets its missile back here; the second launcher is
            // refilled after the loop.
            break;
        }
    }
    model->AttachToConnector(model->FindConnector(HashName(HELLFIRE_CONNECTOR)), missile);
}

// ---- Sharing a turret ----

int32_t CHLOVehicle::GetGunnerPriority(CHLOGrunt* gunner, CHLOItem* gun)
{
    if (!gunner || !gunner->engageTarget)
        return 0;
    CHLOItem* held = gunner->GetRidingItem();
    if (!held)
        return 1;
    if (held != gun)
        return 11;
    if (gunner->engageTarget->type == HLOTYPE_VEHICLE)
        return 101;
    // Only the order of the values counts. At the main gun without a vehicle to shoot at, a gunner
    // of LocalSide scores 2 and yields to one engaging from another gun at 11, while a gunner of
    // another side scores 51 and goes first.
    return gunner->side != LocalSide ? 51 : 2;
}

int32_t CHLOVehicle::MayGunnerFire(CHLOGrunt* gunner)
{
    if (!(vehicleFlags & VEHICLEFLAG_GUNNER_ARBITRATION) || !gunner)
        return 1;
    int32_t index = 0;
    if (GetCrewSeat(gunner, &index) != CREW_SEAT_WEAPON)
        return 1;
    const int32_t mount = SeatToWeaponIndex(index);
    // A mount without a controller shares its joint with nobody, so there is nothing to settle.
    if (mount < 0 || mount >= VEHICLE_MAX_MOUNTS || !mountControllers[mount])
        return 1;
    const int32_t priority = GetGunnerPriority(gunner, mainGun);
    for (int32_t j = 0; j < VEHICLE_MAX_MOUNTS; ++j)
    {
        if (j == mount || mountControllers[j] != mountControllers[mount])
            continue;
        CHLOGrunt* other = GetMountGunner(j);
        if (!other || other == gunner)
            continue;
        // A player at another gun of the same turret stops this gunner whatever the priorities
        // are.
        if (other->player)
            return 0;
        const int32_t otherPriority = GetGunnerPriority(other, mainGun);
        // Equal priorities go to the lower mount, so two gunners never block each other: with
        // mounts 1 and 2 both at 11, mount 1 fires and mount 2 waits.
        if (priority < otherPriority || (priority == otherPriority && mount > j))
            return 0;
    }
    return 1;
}
