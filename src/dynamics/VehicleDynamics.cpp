/*
 * Carries state between the physics bodies of vehicles and the world instances they move:
 * materials get impact callbacks, body poses become instance matrices, and contacts with the world
 * become damage. The material ids are globals that hold -1 until registered on the bridge, so
 * registration has to come before any pair is set. A vehicle's pose runs from the body's transform
 * through the quarter turn and the re-homing into the instance's matrix and position. The fall
 * time belongs to the vehicle and comes in by reference, which lets one landing be charged once
 * across several calls.
 */
#include "dynamics/VehicleDynamics.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "dynamics/KitUnits.h"
#include "dynamics/SimpleDynObject.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <cmath>
#include <initializer_list>

int32_t g_WheeledWheelMaterial = -1;
int32_t g_WheeledChassisMaterial = -1;
int32_t g_TrackedHullMaterial = -1;
int32_t g_TrackedRoadWheelMaterial = -1;
int32_t g_VehicleMaterialA1 = -1;
int32_t g_VehicleMaterialA2 = -1;
int32_t g_VehicleMaterialB1 = -1;
int32_t g_VehicleMaterialB2 = -1;
int32_t g_VehicleMaterialB3 = -1;
int32_t g_VehicleMaterialC1 = -1;
int32_t g_VehicleMaterialC2 = -1;
int32_t g_VehicleMaterialD1 = -1;
int32_t g_VehicleMaterialD2 = -1;

namespace
{
constexpr float RADIANS_TO_DEGREES = 180.0f / float(M_PI);
// The instance state bit: the instance touches the zone behind a portal.
constexpr uint32_t INSTANCE_BEHIND_PORTAL = 0x400000;

int32_t NewMaterial()
{
    return MstBridgeGetNewMaterial(g_pMstBridge);
}
} // namespace

void RegisterWheeledMaterials()
{
    g_WheeledChassisMaterial = NewMaterial();
    g_WheeledWheelMaterial = NewMaterial();
}

void RegisterTrackedMaterials()
{
    g_TrackedHullMaterial = NewMaterial();
    g_TrackedRoadWheelMaterial = NewMaterial();
}

void RegisterVehicleMaterialsA()
{
    g_VehicleMaterialA1 = NewMaterial();
    g_VehicleMaterialA2 = NewMaterial();
}

void RegisterVehicleMaterialsB()
{
    g_VehicleMaterialB1 = NewMaterial();
    g_VehicleMaterialB2 = NewMaterial();
    g_VehicleMaterialB3 = NewMaterial();
}

void RegisterVehicleMaterialsC()
{
    g_VehicleMaterialC1 = NewMaterial();
    g_VehicleMaterialC2 = NewMaterial();
}

void RegisterVehicleMaterialsD()
{
    g_VehicleMaterialD1 = NewMaterial();
    g_VehicleMaterialD2 = NewMaterial();
}

void RegisterBodyMaterials()
{
    RegisterSimpleBodyMaterial();
    RegisterWheeledMaterials();
    RegisterTrackedMaterials();
    RegisterVehicleMaterialsA();
    RegisterVehicleMaterialsB();
    RegisterVehicleMaterialsC();
    RegisterVehicleMaterialsD();
}

void ForgetVehicleMaterials()
{
    // An id kept past the life of the bridge's table would name an entry of the next one. Back at
    // -1, the wheeled ids are taken afresh by the next CWheeledDynObject::Init.
    for (int32_t* id :
         {&g_WheeledWheelMaterial, &g_WheeledChassisMaterial, &g_TrackedHullMaterial,
          &g_TrackedRoadWheelMaterial, &g_VehicleMaterialA1, &g_VehicleMaterialA2, &g_VehicleMaterialB1,
          &g_VehicleMaterialB2, &g_VehicleMaterialB3, &g_VehicleMaterialC1, &g_VehicleMaterialC2,
          &g_VehicleMaterialD1, &g_VehicleMaterialD2})
        *id = -1;
}

void SetVehicleImpactPairs(int32_t material, int32_t other)
{
    // Callers pass whole lists of ids, and those of a kind not registered yet are still -1; such
    // pairs are left out.
    if (material < 0 || other < 0)
        return;
    MstBridgeSetPerPairCB(g_pMstBridge, material, other, ImpactGroupCallback);
}

int32_t UpdateVehicleParts(VehiclePart* parts, int32_t count, float dt)
{
    int32_t changed = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        VehiclePart& part = parts[i];
        if (!part.moving)
            continue;
        const float target = part.open ? part.openAngle : part.closedAngle;
        const float step = part.speed * dt;
        const float remaining = target - part.angle;
        const float before = part.angle;
        // The last step lands exactly on the target instead of swinging back and forth around it.
        // At speed 1.5 and dt 0.02 a step is 0.03, so a part 0.02 short snaps to its target and
        // stops.
        if (std::fabs(remaining) <= step)
        {
            part.angle = target;
            part.moving = 0;
        }
        else
            part.angle += remaining > 0.0f ? step : -step;
        // A part told to move to where it already stands stops here without counting as a change,
        // so the caller wakes no body for it.
        if (part.angle != before)
            changed = 1;
    }
    return changed;
}

void SetInstancePose(CEnvInstance* instance, const _MATRIX& pose, const FVEC3& position)
{
    if (!instance)
        return;
    // Rows 0 to 2 hold the rotation; the position goes in through SetPosition below.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            instance->m_Matrix.m[row][column] = pose.m[row][column];
    // When SetPosition answers 0 the inverse is rebuilt here, as the rotation may have changed
    // even if the position did not take.
    if (!instance->SetPosition(position, 1))
        instance->m_Matrix.Inverse(instance->m_Inverse);
}

void PoseInstance(CEnvInstance* instance, const _MATRIX& local, const _MATRIX& body)
{
    _MATRIX pose = g_QuarterTurnMatrix;
    pose.Multiply(local);
    pose.Multiply(body);
    SetInstancePose(instance, pose, pose.GetTranslation() * KIT_UNITS_PER_METRE);
}

void MarkBehindPortal(CEnvInstance* instance, const CEnvInstance* zone)
{
    if (!instance)
        return;
    if (zone)
        instance->m_State |= INSTANCE_BEHIND_PORTAL;
    else
        instance->m_State &= ~INSTANCE_BEHIND_PORTAL;
}

FVEC3 ThreeAnglesOf(const _MATRIX& m)
{
    // Rounding can push a matrix entry just past 1, where asin gives NaN; the clamp keeps it in
    // range.
    const float b = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -m.m[0][2])));
    const float c = std::atan2(-m.m[0][1], m.m[0][0]);
    const float a = std::atan2(-m.m[1][2], m.m[2][2]);
    return FVEC3(a, b, c) * RADIANS_TO_DEGREES;
}

FVEC3 HeadingAnglesOf(const _MATRIX& m)
{
    // Row 0 is (cos b cos c, -sin c, -sin b cos c), column 1 (-sin c,
    // cos a cos c, sin a cos c): the tilt c alone from their shared entry.
    const float c = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -m.m[0][1])));
    const float b = std::atan2(-m.m[0][2], m.m[0][0]);
    const float a = std::atan2(m.m[2][1], m.m[1][1]);
    return FVEC3(a, b, c) * RADIANS_TO_DEGREES;
}

float DynamicsNowSeconds()
{
    return g_pGameClock ? float(g_pGameClock->m_Time) * 0.001f : 0.0f;
}

float VehicleImpactDamage(float mass, float speed, float scale, float most)
{
    // With scale 1 and a most of 50, a mass of 20 at 2 m/s gives 40, at 3 m/s the 60 is cut to 50,
    // and at 1.9 m/s the speed counts as 0.
    const float e = scale * mass * (speed < 2.0f ? 0.0f : speed);
    return e < 1.0f ? 0.0f : std::fmin(e, most);
}

FVEC3 BodyVelocity(MdtBody* body)
{
    float v[3];
    MdtBodyGetLinearVelocity(body, v);
    return FVEC3(v[0], v[1], v[2]);
}

_MATRIX BodyTransform(MdtBody* body)
{
    _MATRIX m;
    MdtBodyGetTransform(body, m.m);
    return m;
}

void WakeBody(MdtBody* body)
{
    if (body && !MdtBodyIsEnabled(body))
        MdtBodyEnable(body);
}

void PushBody(MdtBody* body, const FVEC3& direction, float scale, const FVEC3* point)
{
    if (!body || scale == 0.0f)
        return;
    // The body is enabled before it gets the impulse, so a push also sets a sleeping vehicle
    // moving.
    MdtBodyEnable(body);
    const FVEC3 impulse = direction * scale;
    if (point)
    {
        const FVEC3 p = WorldToKit(*point);
        MdtBodyAddImpulseAtPosition(body, impulse.x, impulse.y, impulse.z, p.x, p.y, p.z);
    }
    else
        MdtBodyAddImpulse(body, impulse.x, impulse.y, impulse.z);
}

void SetBoxInertia(MdtBody* body, float mass, const FVEC3& box)
{
    float inertia[3][3];
    // Only the size of each edge matters to the inertia, so a negative edge from the record does
    // no harm.
    MdtMakeInertiaTensorBox(mass, std::fabs(box.x), std::fabs(box.y), std::fabs(box.z), inertia);
    MdtBodySetInertiaTensor(body, inertia);
    MdtBodySetMass(body, mass);
}

CEnvInstance* PoseVehicleInstance(CEnvInstance* instance, const _MATRIX& body, const FVEC3& negatedCentre)
{
    if (!instance)
        return nullptr;
    _MATRIX pose = g_QuarterTurnMatrix;
    pose.Multiply(body);
    FVEC3 anchor;
    body.TransformPoint(negatedCentre, anchor);
    const FVEC3 position = anchor * KIT_UNITS_PER_METRE;
    // The old position has to be read before SetInstancePose moves the instance, because the
    // re-homing needs both where it was and where it goes.
    FVEC3 old;
    instance->GetPosition(old);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            instance->m_Matrix.m[row][column] = pose.m[row][column];
    CEnvInstance* zone = nullptr;
    // Without an environment the triangle source's hook does the re-homing, if it has one; that
    // path gives no zone and the answer stays null.
    if (g_pEnvironment)
        zone = g_pEnvironment->RehomeDynamicInstance(instance, old, position);
    else if (const EnvTriangleSource* source = GetEnvTriangleSource(); source && source->RehomeMovedInstance)
        source->RehomeMovedInstance(instance, old, position);
    SetInstancePose(instance, pose, position);
    return zone;
}

CEnvInstance* ContactInstance(const McdContact& contact)
{
    const auto* source = static_cast<const EnvTriangleSourceEntry*>(contact.element);
    return source ? source->instance : nullptr;
}

int32_t VehicleStrikesWorld(const MdtContactGroup* group, float damage, CEnvInstance* vehicle,
                            float& fallTime, float fallDamage)
{
    // The result is whatever was written last: a later contact's damage callback can replace the 0
    // that a non-blocking owner set.
    int32_t result = 1;
    for (int32_t i = 0; i < group->count; ++i)
    {
        CEnvInstance* struck = ContactInstance(group->contacts[i]);
        if (!struck)
            continue;
        if (struck->m_pOwner && !g_pfnHLOBlocksVehicles(struck->m_pOwner))
            result = 0;
        // Without damage the loop only looks for owners that let vehicles through, and no fall is
        // charged either.
        if (damage <= 0.0f)
            continue;
        if (struck->m_DamageCallback)
            result = struck->m_DamageCallback(struck, damage, vehicle);
        // The fall time is moved up to now before the callback runs, so the next contact of the
        // same landing finds a gap of about 0 and is not charged. The null striker tells the
        // callback that no other instance caused the damage.
        if (DynamicsNowSeconds() - fallTime > 1.0f && vehicle && vehicle->m_DamageCallback)
        {
            // One landing pays once, however many of its models strike.
            fallTime = DynamicsNowSeconds();
            vehicle->m_DamageCallback(vehicle, fallDamage, nullptr);
            result = 1;
        }
    }
    return result;
}
