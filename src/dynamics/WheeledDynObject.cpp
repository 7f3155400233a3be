/*
 * Simulates a wheeled vehicle as a chassis body with one body per wheel, each tied to the chassis
 * by a wheel joint that carries suspension, steering and brake. PreStep turns the stored drive and
 * steering inputs into torques and motor speeds, the kit then steps and calls the contact
 * callbacks, and PostStep copies the resulting poses to the world instances. The callbacks find
 * their vehicle through the body's user data and share the fall time and the touch bits with
 * PreStep. Init has to succeed before the vehicle can move, since the chassis body is what most
 * methods work on.
 */
#include "dynamics/WheeledDynObject.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "dynamics/DustEffects.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "dynamics/KitUnits.h"
#include "render/textures/SurfaceManager.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float DEGREES_TO_RADIANS = float(M_PI) / 180.0f;
constexpr float BODY_DAMPING = 0.2f;
// Replaces the normal angular damping while the vehicle coasts without drive input faster than
// HOLD_SPEED, so that it rolls out instead of running on.
constexpr float ROLLING_DAMPING = 10.0f;
constexpr float HOLD_BRAKE = 10.0f;
constexpr float HOLD_SPEED = 0.5f;
constexpr float STEERING_ERROR_LIMIT = 0.4f;
constexpr float STEERING_GAIN = 15.0f;
constexpr float STEERING_TORQUE = 100.0f;
constexpr float PART_SPEED = 1.5f;
// In metres a second, downwards. PreStep holds the fall time still while the chassis drops faster
// than this.
constexpr float FALL_SPEED = -4.0f;
constexpr float ROUGH = 0.3f;
// Bit 6 of a surface's effect byte: wheels rolling over it raise dust.
constexpr uint32_t SURFACE_DUSTY = 0x40;
// A wreck's chassis mass (kg).
constexpr float WRECK_MASS = 1000.0f;

constexpr float WHEEL_DUST_FIRST_COUNTDOWN = 0.25f;
// One countdown serves the wheels of all wheeled vehicles, so many cars on a dusty road share the
// same rate of swirls.
EffectCountdown s_DustCountdown = {WHEEL_DUST_FIRST_COUNTDOWN, -1.0f};
// The normal that later contacts are compared with. It is kept between calls of
// WheelContactCallback, which relies on a contact with dims 0 coming first.
FVEC3 s_FirstNormal(0.0f, 1.0f, 0.0f);

FVEC3 Vec(const float v[3])
{
    return FVEC3(v[0], v[1], v[2]);
}

// Gives the same rotation as a quaternion for the bodies and as a matrix for the wheel offsets.
// The kit's heading lies 90 degrees from the world's and its third angle runs the other way: a
// world heading of 90 becomes 0 here. GetAngles undoes both, so a change here needs one there.
void OrientationOf(const FVEC3& rotation, float q[4], _MATRIX& m)
{
    MakeThreeAngleRotation(rotation.x * DEGREES_TO_RADIANS, (rotation.y - 90.0f) * DEGREES_TO_RADIANS,
                           -rotation.z * DEGREES_TO_RADIANS, m);
    MeQuaternionFromMatrix(m.m, q);
}

// The tag is tested before the downcast, because a body's user data may be another kind of
// CDynObject. The destructor clears the user data, hence the null test.
CWheeledDynObject* VehicleOfBody(MdtBody* body)
{
    CDynObject* owner = body ? static_cast<CDynObject*>(MdtBodyGetUserData(body)) : nullptr;
    return owner && owner->HasTag("CARD") ? static_cast<CWheeledDynObject*>(owner) : nullptr;
}

void WheelContactEffects(CWheeledDynObject* vehicle, const McdContact* contact, float penetration,
                         const EnvTriangleSourceEntry* source)
{
    // Dust is only worth making for a vehicle drawn within the last two frames.
    if (!vehicle->m_pInstance || vehicle->m_pInstance->GetFramesSinceDrawn() > 2 || !source ||
        !g_pSurfaceManager)
        return;
    // The countdown is asked last, after the surface test, so contacts on surfaces without dust
    // never reach it.
    const _SURFACEPROP* surface = static_cast<const _SURFACEPROP*>(source->surface);
    if (!surface || !(surface->m_Flags & SURFACE_DUSTY) ||
        !s_DustCountdown.RunOut(DynamicsNowSeconds(), 0.1f, 0.5f))
        return;
    // The deeper the wheel presses in, the larger the random value may be: a contact 0.01 m deep
    // gives at most 30.
    SpawnDustSwirl(KitToWorld(contact->position), RandomFloatRange(0.0f, 3000.0f * penetration), 100.0f,
                   2000.0f, 5000, surface->m_Colours[0]);
}
} // namespace

// Makes no bodies yet: the null chassis is how the other methods know that Init has not succeeded.
// The masses start at 1 rather than 0 because MakeWreck divides by the mass.
CWheeledDynObject::CWheeledDynObject()
    : m_FallTime(0.0f), m_Wheelbase(0.0f), m_InertiaBox(0.0f, 0.0f, 0.0f), m_CentreOfMass(0.0f, 0.0f, 0.0f),
      m_NegatedCentreOfMass(0.0f, 0.0f, 0.0f), m_RideHeight(0.0f), m_Mass(1.0f), m_WheelMass(1.0f),
      m_SteeringMaximum(float(M_PI) * 0.25f), m_DriveTorque(5.0f), m_SecondDriveTorque(5.0f),
      m_FirstDriveTorque(5.0f), m_WheelCount(0), m_PartCount(0), m_Parts{}, m_PartThirdAngle{},
      m_pChassis(nullptr), m_ChassisRecord{nullptr, nullptr, nullptr, nullptr}, m_SuspensionTravel(0.0f),
      m_SuspensionFifth(0.0f), m_SuspensionDampingRatio(0.0f), m_SuspensionLowerShare(0.0f),
      m_SuspensionSpringDivisor(0.0f), m_GroundSecondarySlip(0.0f), m_GroundSoftness(0.001f),
      m_LooseGroundSoftness(0.001f), m_SecondCorneringFriction(50.0f), m_CorneringFriction(ME_INFINITY),
      m_SteerInput(0.0f), m_DriveInput(0.0f), m_HoldBrake(0.0f), m_DriveFade(0.0f), m_WakeTimer(0.0f),
      m_WorldTouch(0), m_WorldTouchBefore(0)
{
    // VehicleOfBody knows a wheeled vehicle by this tag; without it the contact callbacks would
    // ignore the vehicle.
    SetTag("CARD");
    m_pInstance = nullptr;
    for (Wheel& w : m_Wheels)
    {
        w.flags = 0;
        w.radius = 0.0f;
        w.steeringFactor = 0.0f;
        w.master = 0;
        w.position = FVEC3(0.0f, 0.0f, 0.0f);
        w.body = nullptr;
        w.model.TakeMatrices();
        w.record = DynModelRecord{nullptr, nullptr, nullptr, nullptr};
        w.joint = nullptr;
        w.instance = nullptr;
    }
    m_ChassisModel.TakeMatrices();
}

// Takes things apart in the reverse order of Init: a joint goes before the bodies it ties, and a
// model before the body that carries it. The user data is cleared before each body is destroyed,
// so that nothing reaches this object through it.
CWheeledDynObject::~CWheeledDynObject()
{
    for (Wheel& w : m_Wheels)
    {
        if (w.joint)
        {
            MdtConstraintDisable(w.joint);
            MdtConstraintDestroy(w.joint);
        }
        w.model.Destroy();
        if (w.body)
        {
            MdtBodyDisable(w.body);
            MdtBodySetUserData(w.body, nullptr);
            MdtBodyDestroy(w.body);
        }
    }
    m_ChassisModel.Destroy();
    if (m_pChassis)
    {
        MdtBodyDisable(m_pChassis);
        MdtBodySetUserData(m_pChassis, nullptr);
        MdtBodyDestroy(m_pChassis);
    }
}

int32_t CWheeledDynObject::Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
                                const WheeledVehicleDynData* record, int32_t enabled)
{
    if (!record || !g_pMdtWorld)
        return 0;
    m_pInstance = instance;
    // A mass of 0 or less becomes 1, as the inertia, the springs and the scale in MakeWreck need a
    // positive one.
    m_Mass = record->mass > 0.0f ? record->mass : 1.0f;
    m_Wheelbase = record->wheelbase * KIT_METRES_PER_UNIT;
    m_InertiaBox = DynTripleToKit(record->inertiaBox);
    m_RideHeight = record->rideHeight * KIT_METRES_PER_UNIT;
    m_CentreOfMass = DynTripleToKit(record->centreOfMass);
    m_NegatedCentreOfMass = -m_CentreOfMass;
    m_SuspensionTravel = record->suspensionTravel * KIT_METRES_PER_UNIT;
    m_SuspensionFifth = record->suspensionFifth;
    m_SuspensionDampingRatio = record->suspensionDampingRatio;
    m_SuspensionLowerShare = record->suspensionLowerShare;
    m_SuspensionSpringDivisor = record->suspensionSpringDivisor;
    m_GroundSecondarySlip = record->groundSecondarySlip;
    m_GroundSoftness = record->groundSoftness;
    m_LooseGroundSoftness = record->looseGroundSoftness;
    // A negative friction in the record stands for no limit at all.
    m_SecondCorneringFriction =
        record->secondCorneringFriction < 0.0f ? ME_INFINITY : record->secondCorneringFriction;
    m_CorneringFriction = record->corneringFriction < 0.0f ? ME_INFINITY : record->corneringFriction;
    m_WheelMass = record->wheelMass > 0.0f ? record->wheelMass : 1.0f;
    // The wheels and parts sit in arrays of fixed size, so the record's counts are cut to fit.
    m_WheelCount = std::clamp(record->wheelCount, 0, DYN_MAX_WHEELS);
    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        const WheelDynData& from = record->wheels[i];
        Wheel& w = m_Wheels[i];
        w.flags = from.flags;
        w.radius = from.radius * KIT_METRES_PER_UNIT;
        w.position = DynTripleToKit(from.position);
        w.steeringFactor = from.steeringFactor;
        // A master index outside the vehicle's wheels is replaced by the wheel's own, so the
        // stored index names an existing wheel.
        w.master = from.masterWheel >= 0 && from.masterWheel < m_WheelCount ? from.masterWheel : i;
        w.instance = from.instance;
        if (w.instance && instance)
            w.instance->CopyStateFlags(*instance);
    }
    m_PartCount = std::clamp(record->partCount, 0, DYN_MAX_PARTS);
    for (int32_t i = 0; i < m_PartCount; ++i)
    {
        const WheeledPartDynData& from = record->parts[i];
        VehiclePart& p = m_Parts[i];
        p.hinge = DynTripleToKit(from.hingePosition);
        p.openAngle = from.openAngle * DEGREES_TO_RADIANS;
        p.closedAngle = from.closedAngle * DEGREES_TO_RADIANS;
        m_PartThirdAngle[i] = from.thirdAngle * DEGREES_TO_RADIANS;
        // Parts start shut. ClosePart at the end of Init marks them as moving, but the first
        // update finds nothing left to turn and stops them.
        p.angle = p.closedAngle;
        p.speed = PART_SPEED;
        p.instance = from.instance;
        p.open = 0;
        p.moving = 0;
        if (p.instance && instance)
            p.instance->CopyStateFlags(*instance);
    }

    // The chassis body stands at the centre of mass, not at the point where the instance is
    // anchored; PostStep goes back from one to the other with m_NegatedCentreOfMass.
    const FVEC3 start = WorldToKit(position) + m_CentreOfMass;
    float q[4];
    _MATRIX orientation;
    OrientationOf(rotation, q, orientation);
    m_DriveInput = m_SteerInput = m_HoldBrake = m_DriveFade = 0.0f;

    m_pChassis = MdtBodyCreate(g_pMdtWorld);
    if (!m_pChassis)
    {
        LogError("CWheeledDynObject::Init", "no room for the chassis of a wheeled vehicle");
        return 0;
    }
    MdtBodySetUserData(m_pChassis, this);
    MdtBodySetQuaternion(m_pChassis, q);
    MdtBodySetLinearVelocityDamping(m_pChassis, BODY_DAMPING);
    MdtBodySetAngularVelocityDamping(m_pChassis, BODY_DAMPING);
    SetBoxInertia(m_pChassis, m_Mass, m_InertiaBox);
    MdtBodySetPosition(m_pChassis, start.x, start.y, start.z);

    // The ids are -1 until the level loader registers them and again after ForgetVehicleMaterials,
    // so the first vehicle takes them itself if need be.
    if (g_WheeledChassisMaterial < 0 || g_WheeledWheelMaterial < 0)
        RegisterWheeledMaterials();
    // These parameters belong to the pair of materials and not to this vehicle, so the latest Init
    // decides them. WheelGroupCallback writes type, slip and softness again for each contact of an
    // attached wheel, from the vehicle's own values.
    if (MdtContactParams* p =
            MstBridgeGetContactParams(g_pMstBridge, g_WorldMaterial, g_WheeledWheelMaterial))
    {
        MdtContactParamsSetType(p, MDT_CONTACT_TYPE_FRICTION_2D);
        MdtContactParamsSetSecondarySlip(p, m_GroundSecondarySlip);
        MdtContactParamsSetSoftness(p, m_GroundSoftness);
    }
    if (MdtContactParams* p =
            MstBridgeGetContactParams(g_pMstBridge, g_WorldMaterial, g_WheeledChassisMaterial))
    {
        MdtContactParamsSetType(p, MDT_CONTACT_TYPE_FRICTION_2D);
        MdtContactParamsSetPrimarySlip(p, 0.5f);
        MdtContactParamsSetSecondarySlip(p, 0.02f);
        MdtContactParamsSetSoftness(p, 0.001f);
    }
    // The world's material is named first, and the callbacks take the vehicle from the pair's
    // model2.
    MstBridgeSetPerContactCB(g_pMstBridge, g_WorldMaterial, g_WheeledWheelMaterial, WheelContactCallback);
    MstBridgeSetPerPairCB(g_pMstBridge, g_WorldMaterial, g_WheeledWheelMaterial, WheelGroupCallback);
    MstBridgeSetPerPairCB(g_pMstBridge, g_WorldMaterial, g_WheeledChassisMaterial, ChassisGroupCallback);
    // Wheels and chassis get the impact callback against the other vehicle kinds and against their
    // own kind. SetVehicleImpactPairs leaves out kinds whose ids are still -1.
    for (const int32_t own : {g_WheeledWheelMaterial, g_WheeledChassisMaterial})
        for (const int32_t other : {g_VehicleMaterialB1, g_VehicleMaterialB3, g_VehicleMaterialA1,
                                    g_VehicleMaterialA2, g_TrackedHullMaterial, g_TrackedRoadWheelMaterial,
                                    g_WheeledWheelMaterial, g_WheeledChassisMaterial, g_VehicleMaterialC1,
                                    g_VehicleMaterialC2, g_VehicleMaterialD1, g_VehicleMaterialD2})
            SetVehicleImpactPairs(own, other);

    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        Wheel& w = m_Wheels[i];
        const WheelDynData& from = record->wheels[i];
        w.body = MdtBodyCreate(g_pMdtWorld);
        if (!w.body)
        {
            LogError("CWheeledDynObject::Init", "no room for wheel %d of a wheeled vehicle", i);
            // The vehicle goes on with the wheels it has: a failure at wheel 2 leaves wheels 0 and
            // 1. Cutting the count keeps later loops off wheels without a body, and PreStep checks
            // master indices against the new count for the same reason.
            m_WheelCount = i;
            break;
        }
        MdtBodySetUserData(w.body, this);
        SetWheelMass(w);
        MdtBodySetQuaternion(w.body, q);
        MdtBodySetLinearVelocityDamping(w.body, BODY_DAMPING);
        MdtBodySetAngularVelocityDamping(w.body, BODY_DAMPING);
        // Wheel positions are measured from the centre of mass, so the turned offset is added to
        // the chassis body's own start. Place uses the same sum.
        FVEC3 offset;
        orientation.TransformNormal(w.position, offset);
        const FVEC3 at = start + offset;
        MdtBodySetPosition(w.body, at.x, at.y, at.z);
        if (w.model.CreateSphere(w.body, g_WheeledWheelMaterial,
                                 std::fabs(from.collisionRadius) * KIT_METRES_PER_UNIT))
        {
            w.model.SetOffset(DynTripleToKit(from.collisionOffset));
            w.record = DynModelRecord{w.instance, nullptr, w.body, nullptr};
            w.model.SetUserData(&w.record);
            w.model.AddToSpace();
        }
        w.joint = MdtWheelCreate(g_pMdtWorld);
        if (!w.joint)
            continue;
        MdtConstraintSetBodies(w.joint, m_pChassis, w.body);
        MdtConstraintSetPosition(w.joint, at.x, at.y, at.z);
        // Rows 1 and 2 of the orientation are the vehicle's own up and sideways axes in the kit:
        // the wheel steers and springs along the first and spins about the second.
        const FVEC3 up(orientation.m[1][0], orientation.m[1][1], orientation.m[1][2]);
        const FVEC3 axle(orientation.m[2][0], orientation.m[2][1], orientation.m[2][2]);
        MdtConstraintSetAxis(w.joint, up.x, up.y, up.z);
        MdtConstraintSetSecondaryAxis(w.joint, axle.x, axle.y, axle.z);
        // Limits of 0 and 0 hold a wheel that does not steer straight ahead.
        if (!(w.flags & WHEEL_STEERED))
            MdtConstraintSetLimits(w.joint, 0.0f, 0.0f);
        SetSuspension(w);
    }

    MdtBodySetPosition(m_pChassis, start.x, start.y, start.z);
    if (m_ChassisModel.CreateBox(m_pChassis, g_WheeledChassisMaterial,
                                 std::fabs(record->collisionBox[2]) * KIT_METRES_PER_UNIT,
                                 std::fabs(record->collisionBox[1]) * KIT_METRES_PER_UNIT,
                                 std::fabs(record->collisionBox[0]) * KIT_METRES_PER_UNIT))
    {
        m_ChassisModel.SetOffset(DynTripleToKit(record->collisionOffset));
        m_ChassisRecord = DynModelRecord{instance, nullptr, m_pChassis, nullptr};
        m_ChassisModel.SetUserData(&m_ChassisRecord);
        m_ChassisModel.AddToSpace();
    }
    // The joints already hold the wheels to the chassis; contacts between their models would work
    // against them.
    for (int32_t i = 0; i < m_WheelCount; ++i)
        DisableModelPair(&m_Wheels[i].model, &m_ChassisModel);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        MdtBodyEnable(m_Wheels[i].body);
    MdtBodyEnable(m_pChassis);
    // The joints are enabled only once both of the bodies they tie are.
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (m_Wheels[i].joint)
            MdtConstraintEnable(m_Wheels[i].joint);
    for (int32_t i = 0; i < m_PartCount; ++i)
        ClosePart(i);

    m_DriveTorque = m_FirstDriveTorque = record->driveTorque;
    m_SecondDriveTorque = record->secondDriveTorque;
    m_SteeringMaximum = record->steeringMaximum;
    // Both flags together park the vehicle: PreStep still swings its parts but stops before the
    // drive, and PostStep moves no instance. Place or SetEnabled(1) clears the second flag and
    // starts it.
    if (enabled)
        m_Flags = (m_Flags | DYNFLAG_ENABLED) & ~DYNFLAG_DISABLED;
    else
        m_Flags |= DYNFLAG_ENABLED | DYNFLAG_DISABLED;
    // Left at 0, the fall time would make a vehicle created 60 seconds into the clock count as
    // fallen for a minute at its first touch of the ground.
    m_FallTime = DynamicsNowSeconds();
    return 1;
}

// Answers 1 for the first mode and 0 for the second, also when the mode was already set. Besides
// the torque, the flag changes the tyre friction that WheelGroupCallback gives a driven vehicle.
int32_t CWheeledDynObject::SetDriveMode(int32_t on)
{
    if (!!on == !!(m_Flags & VEHFLAG_SECOND_MODE))
        return !on;
    if (on)
    {
        m_DriveTorque = m_SecondDriveTorque;
        m_Flags |= VEHFLAG_SECOND_MODE;
    }
    else
    {
        m_DriveTorque = m_FirstDriveTorque;
        m_Flags &= ~VEHFLAG_SECOND_MODE;
    }
    return !on;
}

void CWheeledDynObject::SetLinearDamping(float value)
{
    if (m_pChassis)
        MdtBodySetLinearVelocityDamping(m_pChassis, value);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        MdtBodySetLinearVelocityDamping(m_Wheels[i].body, value);
}

// PreStep sets the angular damping anew while there is drive input or the hold brake is off, so a
// value given from outside lasts only while the vehicle stands held.
void CWheeledDynObject::SetAngularDamping(float value)
{
    if (m_pChassis)
        MdtBodySetAngularVelocityDamping(m_pChassis, value);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        MdtBodySetAngularVelocityDamping(m_Wheels[i].body, value);
}

// Halves the mass but takes the inertia of a quarter of it: a 1200 kg chassis weighs 600 kg and
// turns like a box of 300 kg. m_Mass keeps the full value, so impact damage does not change, and
// turning it off again restores the chassis exactly.
void CWheeledDynObject::SetReducedMass(int32_t on)
{
    if (!m_pChassis)
        return;
    if (on)
    {
        float inertia[3][3];
        MdtMakeInertiaTensorBox(m_Mass * 0.25f, std::fabs(m_InertiaBox.x), std::fabs(m_InertiaBox.y),
                                std::fabs(m_InertiaBox.z), inertia);
        MdtBodySetInertiaTensor(m_pChassis, inertia);
        MdtBodySetMass(m_pChassis, m_Mass * 0.5f);
    }
    else
        SetBoxInertia(m_pChassis, m_Mass, m_InertiaBox);
}

// Only sets the goal; PreStep swings the part over the following steps. An index with bit 7 set or
// outside the part count is ignored, and reversing a part halfway is fine because its angle is
// kept.
void CWheeledDynObject::OpenPart(int32_t index)
{
    if ((index & 0x80) || index < 0 || index >= m_PartCount)
        return;
    m_Parts[index].moving = 1;
    m_Parts[index].open = 1;
}

void CWheeledDynObject::ClosePart(int32_t index)
{
    if ((index & 0x80) || index < 0 || index >= m_PartCount)
        return;
    m_Parts[index].moving = 1;
    m_Parts[index].open = 0;
}

// Compares squared distances in world units, which gives the same order without a square root.
// There is no upper limit, so the caller has to judge whether the nearest part is near enough; of
// two equally near parts the first wins.
int32_t CWheeledDynObject::FindNearestPart(const FVEC3& point) const
{
    if (m_PartCount == 0 || !m_pChassis)
        return VEHICLE_NO_PART;
    const _MATRIX body = BodyTransform(m_pChassis);
    int32_t best = VEHICLE_NO_PART;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < m_PartCount; ++i)
    {
        const FVEC3 local = m_Parts[i].hinge - m_CentreOfMass + FVEC3(0.0f, m_RideHeight, 0.0f);
        FVEC3 turned, world;
        g_QuarterTurnMatrix.TransformPoint(local, turned);
        body.TransformPoint(turned, world);
        const float d = LengthSquared(world * KIT_UNITS_PER_METRE - point);
        if (best == VEHICLE_NO_PART || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Moves the chassis and its wheels together, since a wheel left behind would be dragged in by its
// joint. Velocities are cleared, so RestoreSaveState has to come after this call and not before.
void CWheeledDynObject::Place(const FVEC3& position, const FVEC3& rotation)
{
    if (!m_pChassis)
        return;
    float q[4];
    _MATRIX orientation;
    OrientationOf(rotation, q, orientation);
    const FVEC3 start = WorldToKit(position) + m_CentreOfMass;
    MdtBodySetQuaternion(m_pChassis, q);
    MdtBodySetPosition(m_pChassis, start.x, start.y, start.z);
    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        Wheel& w = m_Wheels[i];
        FVEC3 offset;
        orientation.TransformNormal(w.position, offset);
        const FVEC3 at = start + offset;
        MdtBodySetQuaternion(w.body, q);
        MdtBodySetPosition(w.body, at.x, at.y, at.z);
        MdtBodySetLinearVelocity(w.body, 0.0f, 0.0f, 0.0f);
        MdtBodySetAngularVelocity(w.body, 0.0f, 0.0f, 0.0f);
        if (w.instance)
            w.instance->SetPosition(KitToWorld(at), 1);
    }
    MdtBodySetLinearVelocity(m_pChassis, 0.0f, 0.0f, 0.0f);
    MdtBodySetAngularVelocity(m_pChassis, 0.0f, 0.0f, 0.0f);
    if (m_Flags & DYNFLAG_ENABLED)
    {
        m_Flags &= ~DYNFLAG_DISABLED;
        WakeBody(m_pChassis);
        for (int32_t i = 0; i < m_WheelCount; ++i)
            WakeBody(m_Wheels[i].body);
        // Makes the next PostStep move the instances to the new pose even if the chassis has
        // fallen asleep by then.
        m_Flags |= VEHFLAG_WAS_AWAKE;
    }
}

void CWheeledDynObject::ApplyForce(const FVEC3& direction, float scale, const FVEC3* point)
{
    if (m_Flags & DYNFLAG_ENABLED)
        PushBody(m_pChassis, direction, scale, point);
}

void CWheeledDynObject::SetWheelMass(Wheel& w)
{
    // The same inertia about all three axes, that of a thin ring: a 20 kg wheel of radius 0.4 m
    // gets 3.2 kg m². It depends on m_WheelMass, so MakeWreck calls this again after changing
    // that.
    const float spin = m_WheelMass * w.radius * w.radius;
    const float inertia[3][3] = {{spin, 0.0f, 0.0f}, {0.0f, spin, 0.0f}, {0.0f, 0.0f, spin}};
    MdtBodySetInertiaTensor(w.body, inertia);
    MdtBodySetMass(w.body, m_WheelMass);
}

void CWheeledDynObject::SetSuspension(Wheel& w)
{
    // The sprung mass of a wheel: a share of the mass by where the centre of
    // mass lies along the wheelbase (a quarter with no wheelbase).
    const float share = m_Wheelbase != 0.0f ? m_CentreOfMass.x / m_Wheelbase * 0.5f + 0.25f : 0.25f;
    const float sprung = share * m_Mass;
    const float springLength = m_SuspensionTravel * m_SuspensionSpringDivisor;
    // A spring of no length or no travel stays stiff rather than dividing by 0.
    if (!w.joint || springLength <= 0.0f)
        return;
    // At position 0 the spring then carries exactly the wheel's share of the weight. With 300 kg,
    // a length of 0.2 m and gravity 10, k is 30000; the rest point lies 0.1 m lower, so the force
    // at 0 is 3000 N, the weight of 300 kg.
    const float k = 2.0f * Length(g_Gravity) * sprung / springLength;
    // The damping grows with the square root of mass times stiffness, so one ratio suits light and
    // heavy vehicles alike; a ratio of 2 would be critical damping. The travel is split around 0
    // by the lower share: 0.2 m with a share of 0.4 runs from -0.08 to 0.12.
    MdtWheelSetSuspension(w.joint, k, m_SuspensionDampingRatio * std::sqrt(sprung * k),
                          -(m_SuspensionLowerShare * m_SuspensionTravel),
                          (1.0f - m_SuspensionLowerShare) * m_SuspensionTravel);
    MdtWheelSetSuspensionRest(w.joint, -0.5f * springLength);
}

void CWheeledDynObject::MakeWreck()
{
    m_ChassisRecord = DynModelRecord{m_pInstance, nullptr, nullptr, nullptr};
    // From now on PreStep brakes the spin of the attached wheels without limit.
    m_Flags |= VEHFLAG_LOCKED;
    m_SecondCorneringFriction = m_CorneringFriction = ME_INFINITY;
    if (MdtContactParams* p =
            MstBridgeGetContactParams(g_pMstBridge, g_WorldMaterial, g_WheeledChassisMaterial))
        MdtContactParamsSetFriction(p, ME_INFINITY);
    // The wheels and springs were sized for the vehicle's own mass: under a
    // wreck heavier than the vehicle the springs gave way and the light
    // wheels were pressed through the ground, sinking the wreck to its belly.
    // They take the same share of the wreck's mass, so it stands where the
    // vehicle stood.
    const float scale = WRECK_MASS / m_Mass;
    // The scale is taken before the mass is overwritten: a 2000 kg vehicle gives 0.5, and its 20
    // kg wheels become 10 kg. A second call finds the mass at 1000 and changes nothing more.
    m_Mass = WRECK_MASS;
    m_WheelMass *= scale;
    if (m_pChassis)
        SetBoxInertia(m_pChassis, m_Mass, m_InertiaBox);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (m_Wheels[i].body)
        {
            SetWheelMass(m_Wheels[i]);
            SetSuspension(m_Wheels[i]);
        }
}

void CWheeledDynObject::GetVelocity(FVEC3& out) const
{
    out = m_pChassis ? KitToWorld(BodyVelocity(m_pChassis)) : FVEC3(0.0f, 0.0f, 0.0f);
}

void CWheeledDynObject::GetAngles(FVEC3& out) const
{
    if (!m_pChassis)
    {
        out = FVEC3(0.0f, 0.0f, 0.0f);
        return;
    }
    // The heading is taken last, about the world's up axis: Init's own
    // three angles turn about y in the middle and lose the first and third
    // apart at headings 0 and 180, where a body at rest on a slight slope
    // would read angles near 90 that swing from frame to frame. Heading 90
    // reads exactly what Init and Place take (the second angle less 90 and
    // the third negated on the way in, both undone here).
    const FVEC3 a = HeadingAnglesOf(BodyTransform(m_pChassis));
    // fmod keeps the sign of its input, so a turn of -120 gives -30 first and 330 after the
    // correction; the heading is kept from 0 up to 360.
    float heading = std::fmod(a.y + 90.0f, 360.0f);
    if (heading < 0.0f)
        heading += 360.0f;
    out = FVEC3(a.x, heading, -a.z);
}

void CWheeledDynObject::GetSaveState(FVEC3& velocity, FVEC3& angularVelocity, float& drive) const
{
    velocity = angularVelocity = FVEC3(0.0f, 0.0f, 0.0f);
    if (m_pChassis)
    {
        float w[3];
        MdtBodyGetAngularVelocity(m_pChassis, w);
        velocity = KitToWorld(BodyVelocity(m_pChassis));
        // The angular velocity gets the same conversion as the linear one, and RestoreSaveState
        // takes it off again. The two methods have to change together.
        angularVelocity = KitToWorld(w);
    }
    drive = m_DriveInput;
}

// Only the chassis gets its velocities back. Those of the wheels are not part of the saved state,
// and the joints bring them along.
void CWheeledDynObject::RestoreSaveState(const FVEC3& velocity, const FVEC3& angularVelocity, float drive)
{
    if (m_pChassis)
    {
        const FVEC3 v = WorldToKit(velocity);
        const FVEC3 w = WorldToKit(angularVelocity);
        MdtBodySetLinearVelocity(m_pChassis, v.x, v.y, v.z);
        MdtBodySetAngularVelocity(m_pChassis, w.x, w.y, w.z);
    }
    m_DriveInput = drive;
}

// Answers either 0.3 or 0, nothing between. Travels of 0.02, 0.02, 0.02 and 0.5 have a mean of
// 0.14, the largest lies 0.36 above it, and the ride counts as rough. Sleeping wheels are left
// out, so a parked vehicle is smooth.
float CWheeledDynObject::GetRoughness() const
{
    if (!(m_Flags & DYNFLAG_ENABLED) || m_WheelCount == 0)
        return 0.0f;
    float largest = 0.0f;
    float sum = 0.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        const Wheel& w = m_Wheels[i];
        if (!w.joint || !w.body || !MdtBodyIsEnabled(w.body))
            continue;
        const float travel = std::fabs(MdtConstraintGetAxialPosition(w.joint));
        largest = count == 0 ? travel : std::max(largest, travel);
        sum += travel;
        ++count;
    }
    if (count == 0)
        return 0.0f;
    // The joint reads metres: rough when one wheel stands 30 cm beyond the mean.
    return largest - sum / float(count) > ROUGH ? ROUGH : 0.0f;
}

float CWheeledDynObject::GetSteeringAngle(int32_t wheel) const
{
    if (wheel < 0 || wheel >= m_WheelCount || !m_Wheels[wheel].joint)
        return 0.0f;
    return MdtConstraintGetAngle(m_Wheels[wheel].joint);
}

float CWheeledDynObject::ChassisSpeed() const
{
    return m_pChassis ? Length(BodyVelocity(m_pChassis)) : 0.0f;
}

int32_t CWheeledDynObject::IsChassisAwake() const
{
    return m_pChassis && MdtBodyIsEnabled(m_pChassis) ? 1 : 0;
}

// Answers -1 for the chassis and for a wheel that has come loose; WheelGroupCallback then leaves
// the friction of those contacts alone.
int32_t CWheeledDynObject::WheelOf(const MdtBody* body) const
{
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (m_Wheels[i].body == body && !(m_Wheels[i].flags & WHEEL_LOOSE))
            return i;
    return -1;
}

// Wheel i has bit i and a model that is no wheel counts as the chassis at 0x100, so there is room
// for eight wheels below it. A touch is new only if the model touched in neither this step nor the
// last: wheel 2 landing sets 0x4 and answers 1, then answers 0 for as long as it stays on the
// ground.
int32_t CWheeledDynObject::NoteWorldTouch(const McdModel* model)
{
    uint32_t bit = 0x100;
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (m_Wheels[i].model.m_pModel == model)
            bit = 1u << i;
    const int32_t fresh = !(m_WorldTouchBefore & bit) && !(m_WorldTouch & bit);
    m_WorldTouch |= bit;
    return fresh;
}

void CWheeledDynObject::PreStep(float dt)
{
    if (!m_pChassis)
        return;
    // The bits move on ahead of the returns below, so old touches also age while the vehicle is
    // switched off.
    m_WorldTouchBefore = m_WorldTouch;
    m_WorldTouch = 0;
    // Runs even for a disabled vehicle and keeps the chassis from sleeping until the time is up.
    if (m_WakeTimer > 0.0f)
    {
        m_WakeTimer -= dt;
        WakeBody(m_pChassis);
    }
    const float now = DynamicsNowSeconds();
    if (!(m_Flags & DYNFLAG_ENABLED))
    {
        // Time spent switched off must not count as a fall.
        m_FallTime = now;
        return;
    }
    // The bodies are woken because PostStep moves the parts only while the chassis is awake or has
    // just fallen asleep; a door on a sleeping car would otherwise turn without being seen to.
    if (m_PartCount > 0 && UpdateVehicleParts(m_Parts, m_PartCount, dt))
    {
        for (int32_t i = 0; i < m_WheelCount; ++i)
            WakeBody(m_Wheels[i].body);
        WakeBody(m_pChassis);
    }
    if (m_Flags & DYNFLAG_DISABLED)
        return;
    // The fall time stands still only during a fast drop, so the clock minus the fall time is the
    // length of that drop. Falling from rest takes about 0.4 s to reach 4 m/s, and more than a
    // second beyond that costs the vehicle its fall damage.
    if (BodyVelocity(m_pChassis).y > FALL_SPEED)
        m_FallTime = now;
    if (m_DriveInput != 0.0f)
    {
        WakeBody(m_pChassis);
        m_DriveFade = 1.0f;
    }
    else
        m_DriveFade = std::max(m_DriveFade - 0.01f, 0.0f);

    const float speed = ChassisSpeed();
    if (m_DriveInput != 0.0f)
    {
        SetAngularDamping(BODY_DAMPING);
        m_HoldBrake = 0.0f;
    }
    else if (m_HoldBrake == 0.0f)
    {
        if (speed <= HOLD_SPEED)
        {
            SetAngularDamping(BODY_DAMPING);
            m_HoldBrake = HOLD_BRAKE;
        }
        else
            SetAngularDamping(ROLLING_DAMPING);
    }
    // The lock flags outrank the hold brake and also hold against drive input.
    const float brake = (m_Flags & (VEHFLAG_LOCKED | VEHFLAG_LOCKED_TOO)) ? ME_INFINITY : m_HoldBrake;
    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        Wheel& w = m_Wheels[i];
        if (w.joint && !(w.flags & WHEEL_LOOSE) && MdtBodyIsEnabled(w.body))
            MdtWheelSetSpinBrake(w.joint, 0.0f, brake);
    }

    const float s = std::min(speed, 2.0f);
    // Extra torque for pulling away: twice the torque at a standstill, 1.5 times at 1 m/s, and no
    // extra from 2 m/s on.
    const float boost = (2.0f - s) * 0.5f + 1.0f;
    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        Wheel& w = m_Wheels[i];
        if ((w.flags & WHEEL_LOOSE) || !w.joint)
            continue;
        float axle[3];
        MdtWheelGetSpinAxis(w.joint, axle);
        // The fast-spin axis is kept in the body's own frame.
        const _MATRIX wheelPose = BodyTransform(w.body);
        const FVEC3 a = Vec(axle);
        MdtBodySetFastSpinAxis(w.body, Dot(a, FVEC3(wheelPose.m[0][0], wheelPose.m[0][1], wheelPose.m[0][2])),
                               Dot(a, FVEC3(wheelPose.m[1][0], wheelPose.m[1][1], wheelPose.m[1][2])),
                               Dot(a, FVEC3(wheelPose.m[2][0], wheelPose.m[2][1], wheelPose.m[2][2])));
        const float drive = m_DriveTorque * m_DriveInput * boost;
        float t = 0.0f;
        if (w.flags & WHEEL_STEERED)
        {
            // The motor turns the wheel toward the commanded angle: its speed
            // follows the error, so the wheel settles there.
            const float commanded = m_SteerInput * m_SteeringMaximum * w.steeringFactor * 0.5f;
            // The clamp bounds the motor speed at 0.4 x 15 = 6 radians a second. An error of 0.1
            // turns the wheel at 1.5, slowing as it closes in.
            const float e = std::clamp(commanded - MdtConstraintGetAngle(w.joint), -STEERING_ERROR_LIMIT,
                                       STEERING_ERROR_LIMIT);
            if (MdtBodyIsEnabled(w.body))
                MdtWheelSetSteeringMotor(w.joint, STEERING_GAIN * e, STEERING_TORQUE);
            // Steered wheels pull with 85 percent forwards and fully in reverse, the others the
            // other way round. A drive of 100 gives them 85 and 100, a drive of -100 gives -100
            // and -85.
            t = drive > 0.0f ? drive * 0.85f : drive;
        }
        else
            t = drive > 0.0f ? drive : drive * 0.85f;
        if (w.flags & WHEEL_DRIVEN)
        {
            // The chassis takes the opposite torque, so the drive adds no net spin to the vehicle
            // as a whole.
            MdtBodyAddTorque(w.body, t * a.x, t * a.y, t * a.z);
            MdtBodyAddTorque(m_pChassis, -t * a.x, -t * a.y, -t * a.z);
        }
        else if ((w.flags & WHEEL_FOLLOWS) && !(w.flags & WHEEL_STEERED) && w.radius != 0.0f &&
                 w.master < m_WheelCount && m_Wheels[w.master].body)
        {
            // The follower copies the master's rim speed, not its spin: a master of radius 0.5
            // makes a wheel of radius 0.25 turn twice as fast.
            const Wheel& master = m_Wheels[w.master];
            float mw[3];
            MdtBodyGetAngularVelocity(master.body, mw);
            const float r = master.radius / w.radius;
            MdtBodySetAngularVelocity(w.body, mw[0] * r, mw[1] * r, mw[2] * r);
        }
    }
}

// Runs one more time after the chassis falls asleep, so the instances end up at the final pose;
// after that a vehicle at rest costs almost nothing here.
void CWheeledDynObject::PostStep(float)
{
    if ((m_Flags & DYNFLAG_DISABLED) || !m_pChassis)
        return;
    const bool awake = MdtBodyIsEnabled(m_pChassis);
    const bool wasAwake = (m_Flags & VEHFLAG_WAS_AWAKE) != 0;
    const _MATRIX body = BodyTransform(m_pChassis);
    if (awake || wasAwake)
    {
        if (m_pInstance)
        {
            CEnvInstance* zone = PoseVehicleInstance(m_pInstance, body, m_NegatedCentreOfMass);
            m_ChassisRecord.secondInstance = zone;
            for (int32_t i = 0; i < m_PartCount; ++i)
            {
                const VehiclePart& p = m_Parts[i];
                if (!p.instance)
                    continue;
                MarkBehindPortal(p.instance, zone);
                _MATRIX axes;
                // Row 1 of this rotation is the hinge axis. Integrating from the identity for
                // p.angle at one radian a second about that axis gives the part's swing.
                MakeThreeAngleRotation(m_PartThirdAngle[i], -float(M_PI) * 0.5f, 0.0f, axes);
                const float axis[3] = {axes.m[1][0], axes.m[1][1], axes.m[1][2]};
                const float identity[4] = {1.0f, 0.0f, 0.0f, 0.0f};
                float turned[4];
                MeQuaternionIntegrate(identity, axis, p.angle, turned);
                _MATRIX local;
                MeMatrixFromQuaternion(turned, local.m);
                // The hinge is given from the vehicle's anchor, while the body's frame starts at
                // the centre of mass, hence the difference.
                local.SetTranslation(p.hinge - m_CentreOfMass + FVEC3(0.0f, m_RideHeight, 0.0f));
                PoseInstance(p.instance, local, body);
            }
        }
    }
    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        Wheel& w = m_Wheels[i];
        // A wheel is posed only while its own body is awake. A loose wheel goes on being posed
        // after the chassis has come to rest, because it may still be rolling.
        const bool wheelAwake = w.body && MdtBodyIsEnabled(w.body);
        if (!wheelAwake || !(awake || wasAwake || (w.flags & WHEEL_LOOSE)) || !w.instance)
            continue;
        MarkBehindPortal(w.instance, m_ChassisRecord.secondInstance);
        w.record.secondInstance = m_ChassisRecord.secondInstance;
        _MATRIX identity;
        identity.Identity();
        PoseInstance(w.instance, identity, BodyTransform(w.body));
    }
    if (awake)
        m_Flags |= VEHFLAG_WAS_AWAKE;
    else
        m_Flags &= ~VEHFLAG_WAS_AWAKE;
}

// Switching off stops the bodies and takes the models out of the collision space, so nothing runs
// into an invisible vehicle; the joints stay as they are.
void CWheeledDynObject::SetEnabled(int32_t on)
{
    if (!m_pChassis)
        return;
    if (on)
    {
        m_Flags = (m_Flags | DYNFLAG_ENABLED) & ~DYNFLAG_DISABLED;
        m_ChassisModel.AddToSpace();
        for (int32_t i = 0; i < m_WheelCount; ++i)
        {
            m_Wheels[i].model.AddToSpace();
            // The pairs are turned off again once both models are back in the space, as Init did.
            DisableModelPair(&m_Wheels[i].model, &m_ChassisModel);
            MdtBodyEnable(m_Wheels[i].body);
        }
        MdtBodyEnable(m_pChassis);
    }
    else
    {
        m_Flags = (m_Flags & ~DYNFLAG_ENABLED) | DYNFLAG_DISABLED;
        MdtBodyDisable(m_pChassis);
        for (int32_t i = 0; i < m_WheelCount; ++i)
        {
            MdtBodyDisable(m_Wheels[i].body);
            m_Wheels[i].model.RemoveFromSpace();
        }
        m_ChassisModel.RemoveFromSpace();
    }
}

float CWheeledDynObject::GetImpactDamage(float impactSpeed)
{
    // The cap is reached early: a vehicle of 25 kg or more does the full 50 at 2 m/s, and below
    // that speed it does none.
    return VehicleImpactDamage(m_Mass, impactSpeed, 1.0f, 50.0f);
}

void CWheeledDynObject::DisableCollisionWith(CDynModel* model)
{
    DisableModelPair(&m_ChassisModel, model);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        DisableModelPair(&m_Wheels[i].model, model);
}

void RestartWheelContactEffects()
{
    s_DustCountdown.Restart(WHEEL_DUST_FIRST_COUNTDOWN);
}

// Answering 0 drops the contact, so this thins out the contacts before WheelGroupCallback sees
// them.
int32_t WheelContactCallback(McdModelPair* pair, McdContact* contact, MdtContact*)
{
    // Contacts less than a millimetre deep are not worth solving.
    if (contact->penetration < 0.001f)
        return 0;
    const FVEC3 normal = Vec(contact->normal);
    // Later contacts within about 53 degrees of the first normal (cosine 0.6) are dropped. Two
    // triangles of the same flat road thus give a wheel one contact, while a kerb standing upright
    // beside it keeps its own.
    if (contact->dims == 0)
        s_FirstNormal = normal;
    else if (Dot(normal, s_FirstNormal) > 0.6f)
        return 0;
    CWheeledDynObject* vehicle = VehicleOfBody(McdModelGetBody(pair->model2));
    if (vehicle && vehicle->IsChassisAwake())
        WheelContactEffects(vehicle, contact, contact->penetration,
                            static_cast<const EnvTriangleSourceEntry*>(contact->element));
    return 1;
}

int32_t WheelGroupCallback(McdModelPair* pair, MdtContactGroup* group)
{
    // Has to run before the loop below: it reads the fall time to charge a landing, and the loop
    // sets that time to now.
    if (group->count > 0 && !VehicleEnvironmentImpact(pair, group))
        return 0;
    MdtBody* body = McdModelGetBody(pair->model2);
    CWheeledDynObject* vehicle = VehicleOfBody(body);
    if (!vehicle)
        return 1;
    const int32_t index = vehicle->WheelOf(body);

    const bool steep = g_pEnvironment && (g_pEnvironment->m_EnvFlags & 0x1);
    for (int32_t i = 0; i < group->count; ++i)
    {
        vehicle->m_FallTime = DynamicsNowSeconds();
        if (index < 0)
            continue;
        const CWheeledDynObject::Wheel& w = vehicle->m_Wheels[index];
        MdtContact& d = group->dynamicsContacts[i];
        // With this sign, level ground under the wheel has n.y near 1, which the grip test below
        // relies on.
        const FVEC3 n = -Vec(group->contacts[i].normal);
        float axle[3];
        MdtWheelGetSpinAxis(w.joint, axle);
        // The rolling direction is at right angles to both axle and ground, so primary friction
        // drives and brakes while secondary friction holds the wheel sideways. If the axle points
        // along the normal there is no such direction, and the x axis stands in.
        FVEC3 along = Cross(Vec(axle), n);
        along = LengthSquared(along) > 0.0f ? Normalised(along) : FVEC3(1.0f, 0.0f, 0.0f);
        MdtContactSetDirection(&d, along.x, along.y, along.z);
        // The share of grip along the rolling direction. Ground steeper than 45 degrees gives
        // none, so vehicles cannot climb it. In the reduced case grip fades gently before that:
        // n.y of 0.74 still gives 1, and 0.71 gives about 0.87.
        float f = 1.0f;
        if (n.y <= 0.7071f)
            f = 0.0f;
        else if (vehicle->m_DriveInput != 0.0f && ((vehicle->m_Flags & VEHFLAG_SECOND_MODE) || steep))
            f = 1.0f - (1.0f - std::clamp((std::fabs(n.y) - 0.6363961f) * 10.0f, 0.0f, 1.0f)) * 0.5f;
        float w3[3];
        MdtBodyGetAngularVelocity(w.body, w3);
        MdtContactParamsSetType(&d.params, MDT_CONTACT_TYPE_FRICTION_2D);
        MdtContactParamsSetPrimaryFriction(&d.params, f * ME_INFINITY);
        // The second mode has its own sideways friction, but only while driving; a coasting
        // vehicle goes back to the normal value.
        MdtContactParamsSetSecondaryFriction(&d.params, (vehicle->m_Flags & VEHFLAG_SECOND_MODE) &&
                                                                vehicle->m_DriveInput != 0.0f
                                                            ? vehicle->m_SecondCorneringFriction
                                                            : vehicle->m_CorneringFriction);
        // Lost grip becomes slip: 0 at full grip and 5 with none.
        MdtContactParamsSetPrimarySlip(&d.params, (1.0f - f) * 5.0f);
        // The faster the wheel turns, the more it gives sideways: 30 radians a second allow a slip
        // of 0.03.
        MdtContactParamsSetSecondarySlip(&d.params, Length(Vec(w3)) * 0.001f);
        MdtContactParamsSetSoftness(&d.params, (w.flags & WHEEL_SOFT_GROUND)
                                                   ? vehicle->m_GroundSoftness
                                                   : vehicle->m_LooseGroundSoftness);
    }
    return 1;
}

int32_t ChassisGroupCallback(McdModelPair* pair, MdtContactGroup* group)
{
    // Unlike the wheels' callback, this leaves the contact parameters as Init set them for the
    // pair and does not reset the fall time itself.
    return group->count > 0 ? VehicleEnvironmentImpact(pair, group) : 1;
}

int32_t VehicleEnvironmentImpact(McdModelPair* pair, MdtContactGroup* group)
{
    CWheeledDynObject* vehicle = VehicleOfBody(McdModelGetBody(pair->model2));
    // Only a fresh touch can do damage. A model that stays in contact keeps its contacts and hits
    // nothing again until it has been clear for a whole step.
    if (!vehicle || !vehicle->NoteWorldTouch(pair->model2))
        return 1;
    // The drive input counts as damage of its own, in either direction, so a vehicle pushing
    // slowly with an input of 1 still deals 1. At rest with no input the damage is 0, and just the
    // owner's say on blocking is left.
    const float damage = VehicleImpactDamage(vehicle->m_Mass, vehicle->ChassisSpeed(), 1.0f, 50.0f) +
                         std::fabs(vehicle->m_DriveInput);
    return VehicleStrikesWorld(group, damage, vehicle->m_pInstance, vehicle->m_FallTime, 200.0f);
}
