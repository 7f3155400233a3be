/*
 * Flies helicopters and planes by moving speeds and angles toward targets instead of simulating
 * forces. The input methods set the targets; PreStep moves the current speeds toward them, works
 * out the tilt and advances position and heading; PostStep turns the rotor or propeller joints and
 * writes the pose to the environment instance. Both steps do nothing while the body is disabled.
 * The helicopter's wobble and facing offset are added only to the pose written out, so they do not
 * feed back into its flight. Init comes before the steps, as it supplies the instance, the start
 * pose and the limits.
 */
#include "dynamics/AircraftDynamics.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "anim/AnimInstance.h"
#include "dynamics/DustEffects.h"
#include "dynamics/DynamicsManager.h"
#include "render/textures/SurfaceManager.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float HELI_FORWARD_LIMIT = 2000.0f;
constexpr float HELI_VERTICAL_LIMIT = 500.0f;
constexpr float HELI_RATE = 1000.0f;
constexpr float PLANE_RATE = 800.0f;
// Degrees per unit of dt, a little over two turns (800 / 360 is about 2.2).
constexpr float ROTOR_SPEED = 800.0f;
constexpr uint32_t DOWNWASH_LINE_FLAGS = 0x5000001;
constexpr uint32_t SURFACE_DUSTY = 0x40;

// value / limit, 0 for a limit of 0.
float Share(float value, float limit)
{
    return limit != 0.0f ? value / limit : 0.0f;
}

float Wrap360(float angle)
{
    // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330,
    // while 750 gives 30 directly.
    angle = std::fmod(angle, 360.0f);
    return angle < 0.0f ? angle + 360.0f : angle;
}

float Unwrap180(float angle)
{
    // Takes an angle of 0 to 360 to its signed form: 350 becomes -10. Only the upper side is
    // folded, so an angle below -180 passes unchanged.
    return angle > 180.0f ? angle - 360.0f : angle;
}

int32_t EnvironmentFlagSet()
{
    return g_pEnvironment && (g_pEnvironment->m_EnvFlags & 0x1) ? 1 : 0;
}

// Switches the table's entry on with the name's key and the identity matrix.
void TakeJoint(JointOverrideList* table, int32_t index, const char* name)
{
    // An index of -1 is how SetRotors and SetPropeller say there is no joint, so it has to drop
    // out here.
    if (!table || !name || !name[0] || index < 0 || index >= JOINT_OVERRIDE_CAPACITY)
        return;
    JointOverride& entry = table->entries[index];
    entry.active = 1;
    entry.matrix.Identity();
    entry.hash = HashName(name);
}

void GiveTable(CEnvInstance* instance, JointOverrideList* table)
{
    // The animated state bit is what makes the cast to CAnimInstance valid; other instances get no
    // table.
    if (instance && table && (instance->m_State & EISTATE_ANIMATED))
        static_cast<CAnimInstance*>(instance)->SetJointOverrides(table);
}

// The entry, when it is in the table and on, turned about the axis.
void TurnJoint(JointOverrideList* table, int32_t index, int32_t axis, float degrees)
{
    if (!table || index < 0 || index >= JOINT_OVERRIDE_CAPACITY || !table->entries[index].active)
        return;
    _MATRIX& m = table->entries[index].matrix;
    // The matrix is rebuilt from identity with the whole angle each time, so rounding errors do
    // not pile up over the frames.
    m.Identity();
    if (axis == 0)
        m.RotateX(degrees);
    else if (axis == 1)
        m.RotateY(degrees);
    else
        m.RotateZ(degrees);
}

void MoveInstance(CEnvInstance* instance, const FVEC3& position, const FVEC3& rotation)
{
    if (!instance)
        return;
    FVEC3 old;
    // The environment needs both the old and the new position, so the old one is read before
    // SetPosition replaces it.
    instance->GetPosition(old);
    if (g_pEnvironment)
        g_pEnvironment->RehomeMovedInstance(instance, old, position);
    instance->SetRotation(rotation);
    instance->SetPosition(position, 1);
}

FVEC3 Horizontal(float yaw)
{
    // Only the heading goes in, so a tilted nose does not shorten the forward movement. Both
    // PreStep methods set y from their vertical speed afterwards.
    FVEC3 d;
    DirectionFromAngles(FVEC3(0.0f, yaw, 0.0f), d);
    return d;
}
// An input sets the value the body turns toward; given now, it is there at once.
void SetInput(float& target, float& current, float value, int32_t now)
{
    target = value;
    if (now)
        current = value;
}
} // namespace

// The rotor indices start at -1, which TurnJoint skips, so a helicopter without named rotors can
// still be stepped.
CHeliDynamics::CHeliDynamics()
    : m_Mode(0), m_YawInput(0.0f), m_TargetForwardSpeed(0.0f), m_TargetVerticalSpeed(0.0f), m_YawScale(90.0f),
      m_ForwardLimit(HELI_FORWARD_LIMIT), m_ForwardRate(HELI_RATE), m_VerticalLimit(HELI_VERTICAL_LIMIT),
      m_VerticalRate(HELI_RATE), m_PitchLimit(45.0f), m_RollLimit(45.0f), m_YawRate(0.0f),
      m_ForwardSpeed(0.0f), m_VerticalSpeed(0.0f), m_PitchState(0.0f), m_RollState(0.0f),
      m_Velocity(0.0f, 0.0f, 0.0f), m_PitchRate(0.0f), m_RollRate(0.0f), m_Position(0.0f, 0.0f, 0.0f),
      m_Rotation(0.0f, 0.0f, 0.0f), m_RotorAxis{1, 1}, m_RotorAngle(0.0f), m_pTable(nullptr), m_Rotor{-1, -1},
      m_DownwashTimer(0.0f), m_TargetHeadingOffset(0.0f), m_HeadingOffset(0.0f), m_Wobble(0.0f, 0.0f, 0.0f),
      m_WobbleVelocity(0.0f, 0.0f, 0.0f), m_WobbleLevel(1.0f)
{
    m_pInstance = nullptr;
}

void CHeliDynamics::Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
                         const HeliDynData* record, JointOverrideList* table, int32_t firstRotor,
                         int32_t secondRotor)
{
    m_Mode = HELI_MODE_FLY;
    m_Position = position;
    m_Rotation = rotation;
    // Has to be set before SetRotors below, which hands the joint table to this instance.
    m_pInstance = instance;
    // The defaults go in first so that a null record still leaves working limits. The record
    // replaces the speed and tilt limits, but not the accelerations.
    ResetMaxSpeeds();
    ResetAccelerations();
    m_PitchLimit = m_RollLimit = 45.0f;
    m_YawInput = m_TargetForwardSpeed = m_TargetVerticalSpeed = 0.0f;
    m_YawRate = m_ForwardSpeed = m_VerticalSpeed = m_PitchState = m_RollState = 0.0f;
    m_DownwashTimer = 0.0f;
    if (record)
    {
        m_RotorAxis[0] = record->firstRotorAxis;
        m_RotorAxis[1] = record->secondRotorAxis;
        SetRotors(record->firstRotorName, record->secondRotorName, table, firstRotor, secondRotor);
        m_ForwardLimit = record->forwardSpeedLimit;
        m_VerticalLimit = record->verticalSpeedLimit;
        m_PitchLimit = record->pitchLimit;
        m_RollLimit = record->rollLimit;
    }
    m_Flags |= DYNFLAG_ENABLED;
}

void CHeliDynamics::SetRotors(const char* first, const char* second, JointOverrideList* table,
                              int32_t firstIndex, int32_t secondIndex)
{
    m_pTable = table;
    GiveTable(m_pInstance, table);
    // An index past the table's ten records names no rotor.
    const bool firstFits = firstIndex >= 0 && firstIndex < JOINT_OVERRIDE_CAPACITY;
    const bool secondFits = secondIndex >= 0 && secondIndex < JOINT_OVERRIDE_CAPACITY;
    m_Rotor[0] = firstFits ? firstIndex : -1;
    m_Rotor[1] = secondFits ? secondIndex : -1;
    TakeJoint(table, m_Rotor[0], first);
    TakeJoint(table, m_Rotor[1], second);
}

void CHeliDynamics::SetSpeedInput(float v, int32_t now)
{
    // The input is a share of the limit: 0.5 with a limit of 2000 aims at 1000. The product is
    // taken now, so a later SetMaxSpeeds does not rescale a target already set.
    SetInput(m_TargetForwardSpeed, m_ForwardSpeed, v * m_ForwardLimit, now);
}

void CHeliDynamics::SetClimbInput(float v, int32_t now)
{
    SetInput(m_TargetVerticalSpeed, m_VerticalSpeed, v * m_VerticalLimit, now);
}

void CHeliDynamics::SetMaxSpeeds(float forward, float vertical)
{
    m_ForwardLimit = forward;
    m_VerticalLimit = vertical;
}

void CHeliDynamics::ResetMaxSpeeds()
{
    SetMaxSpeeds(HELI_FORWARD_LIMIT, HELI_VERTICAL_LIMIT);
}

void CHeliDynamics::SetAccelerations(float forward, float vertical)
{
    m_ForwardRate = forward;
    m_VerticalRate = vertical;
}

void CHeliDynamics::ResetAccelerations()
{
    SetAccelerations(HELI_RATE, HELI_RATE);
}

void CHeliDynamics::FacePoint(const FVEC3& point)
{
    FVEC3 angles;
    GetAnglesBetweenPoints(m_Position, point, angles);
    // Only the shown body turns; the flight heading in m_Rotation stays. With the point at 10
    // degrees and a heading of 350, the difference of -340 wraps to 20. The offset is worked out
    // once, so it does not follow the point as the helicopter moves or turns.
    m_TargetHeadingOffset = Wrap360(angles.y - m_Rotation.y);
}

void CHeliDynamics::SetEnabled(int32_t on)
{
    // Turning the body off freezes its speeds, timers and rotor angle where they are, and turning
    // it on goes on from there.
    if (on)
        m_Flags |= DYNFLAG_ENABLED;
    else
        m_Flags &= ~DYNFLAG_ENABLED;
}

void CHeliDynamics::PreStep(float dt)
{
    if (!(m_Flags & DYNFLAG_ENABLED))
        return;
    m_DownwashTimer -= dt;
    if (m_DownwashTimer <= 0.0f)
    {
        // The wait used when the line below finds no ground; a hit replaces it with a shorter one.
        m_DownwashTimer = 1.0f;
        if (m_pInstance && g_pEnvironment)
        {
            const float angle = RandomFloatRange(0.0f, 2.0f * float(M_PI));
            const float u = RandomFloatRange(0.0f, 1.0f);
            // Squaring u gathers the points near the centre: u = 0.5 lands at a quarter of the
            // radius.
            const float distance = m_pInstance->m_Sphere.radius * u * u;
            const AABBOX* box = m_pInstance->GetObjectData();
            const FVEC3 from = m_Position + FVEC3(std::cos(angle) * distance, box ? -box->min.y : 0.0f,
                                                  std::sin(angle) * distance);
            const FVEC3 to = from - FVEC3(0.0f, 4000.0f, 0.0f);
            CollisionResult hit;
            if (g_pEnvironment->LineTest(m_pInstance->GetRoot(), from, to, &hit, DOWNWASH_LINE_FLAGS,
                                         nullptr) &&
                hit.polygon && hit.distance > 0.0f)
            {
                // The distance is a fraction of the 4000-unit line and doubles as the next wait.
                // Ground 1000 below gives 0.25, so the test repeats four times as often as with no
                // hit, and dust thickens as the helicopter descends.
                m_DownwashTimer = hit.distance;
                const _SURFACEPROP* surface =
                    g_pSurfaceManager ? g_pSurfaceManager->Find(hit.polygon->surface) : nullptr;
                if (surface && (surface->m_Flags & SURFACE_DUSTY))
                    for (int i = 0; i < 2; ++i)
                    {
                        // The sideways scatter is not tested against the ground again; the swirls
                        // take the height of the single hit, even on a slope.
                        const FVEC3 at(from.x + RandomFloatRange(-200.0f, 200.0f),
                                       from.y - 4000.0f * hit.distance,
                                       from.z + RandomFloatRange(-200.0f, 200.0f));
                        SpawnDustSwirl(at, RandomFloatRange(0.0f, (1.0f - hit.distance) * 100.0f), 50.0f,
                                       RandomFloatRange(500.0f, 1500.0f),
                                       uint32_t(RandomFloatRange(3.0f, 8.0f) * 1000.0f),
                                       surface->m_Colours[0]);
                    }
            }
        }
    }
    // Yaw follows its input at once, unlike the two speeds, which approach their targets.
    m_YawRate = m_YawInput;
    m_ForwardSpeed = ApproachValue(m_ForwardSpeed, m_TargetForwardSpeed, dt * m_ForwardRate);
    m_VerticalSpeed = ApproachValue(m_VerticalSpeed, m_TargetVerticalSpeed, dt * m_VerticalRate);
    m_Rotation.x += dt * m_PitchRate;
    m_Rotation.y += dt * m_YawRate;
    m_Rotation.z += dt * m_RollRate;
    if (m_Mode == HELI_MODE_FLY)
    {
        // The nose tilts in proportion to forward speed: 1000 of 2000 with a limit of 45 aims at
        // 22.5. The fabs calls keep the clamp's bounds in order even for a negative limit. Outside
        // fly mode the tilt returns to level at a third of this rate.
        const float target = Share(m_ForwardSpeed, m_ForwardLimit) * m_PitchLimit;
        m_PitchState = std::clamp(ApproachValue(m_PitchState, target, dt * 24.0f), -std::fabs(m_PitchLimit),
                                  std::fabs(m_PitchLimit));
    }
    else
        m_PitchState = ApproachValue(m_PitchState, 0.0f, dt * 8.0f);
    m_Rotation.x = m_PitchState;
    m_Rotation.x = Unwrap180(m_Rotation.x);
    m_Rotation.z = Unwrap180(m_Rotation.z);
    m_Velocity = Horizontal(m_Rotation.y) * m_ForwardSpeed;
    m_Velocity.y = m_VerticalSpeed;
    m_Position += m_Velocity * dt;
    const float r = Share(m_PitchState, m_PitchLimit);
    float target = 0.0f;
    // Dividing by the pitch share makes the roll stronger when the nose is nearly level. A yaw
    // rate of 45 with a roll limit of 45 gives -22.5 at full pitch and -45 at half pitch. At zero
    // pitch the target stays 0, which avoids the division.
    if (r != 0.0f)
        target = std::clamp(-((m_YawRate / 90.0f) / r) * m_RollLimit, -std::fabs(m_RollLimit),
                            std::fabs(m_RollLimit));
    m_RollState = ApproachValue(m_RollState, target, dt * 32.0f);
    // The roll fades out with speed, so a helicopter that is not moving forward stays level.
    // Flying backwards makes the share negative, which undoes the sign change the negative pitch
    // brought into the target.
    m_Rotation.z = m_RollState * std::min(1.0f, Share(m_ForwardSpeed, m_ForwardLimit));
}

void CHeliDynamics::PostStep(float dt)
{
    if (!(m_Flags & DYNFLAG_ENABLED))
        return;
    for (int i = 0; i < 2; ++i)
        TurnJoint(m_pTable, m_Rotor[i], m_RotorAxis[i], m_RotorAngle);
    // Both rotors share this angle. Keeping it within one turn stops the float from losing
    // precision in a long flight.
    m_RotorAngle = std::fmod(m_RotorAngle + dt * ROTOR_SPEED, 360.0f);
    // The manager steps once a frame by the frame's delta.
    const float frame = dt;
    m_HeadingOffset = TurnAngleTowards(m_HeadingOffset, m_TargetHeadingOffset, 40.0f * frame, 0.0f, 1);
    // The level moves by 0.5 per unit of dt, so wobble takes 2 units to fade out in hover mode or
    // to come back in the others.
    if (m_Mode == HELI_MODE_HOVER)
        m_WobbleLevel = std::max(m_WobbleLevel - frame * 0.5f, 0.0f);
    else
        m_WobbleLevel = std::min(m_WobbleLevel + frame * 0.5f, 1.0f);
    // This overrides the level on each step while the flag is set; once it clears, the wobble
    // fades in again from 0.
    if (EnvironmentFlagSet())
        m_WobbleLevel = 0.0f;
    const FVEC3 most(4.5f, 3.0f, 4.5f);
    m_WobbleVelocity +=
        FVEC3(RandomFloatRange(-4.5f, 4.5f), RandomFloatRange(-3.0f, 3.0f), RandomFloatRange(-4.5f, 4.5f)) *
        frame;
    // The loop walks the vectors as arrays, which relies on x, y and z lying next to each other in
    // that order.
    float* v = &m_WobbleVelocity.x;
    float* p = &m_Wobble.x;
    const float* limit = &most.x;
    for (int k = 0; k < 3; ++k)
    {
        v[k] = std::clamp(v[k], -limit[k], limit[k]);
        p[k] += v[k] * frame;
        // At the edge the speed is dropped as well, so the next random push can move the body back
        // at once instead of first working off the old speed.
        if (p[k] > 1.0f || p[k] < -1.0f)
        {
            p[k] = std::clamp(p[k], -1.0f, 1.0f);
            v[k] = 0.0f;
        }
    }
    const float level = m_WobbleLevel;
    // The wobble runs from -1 to 1, so at full level it adds up to 7 degrees of pitch, 5 of
    // heading and 10 of roll.
    const FVEC3 rotation(Wrap360(m_Rotation.x + m_Wobble.x * 7.0f * level),
                         Wrap360(m_Rotation.y + m_Wobble.y * 5.0f * level + m_HeadingOffset),
                         Wrap360(m_Rotation.z + m_Wobble.z * 10.0f * level));
    // The roll wobble also shifts x, and the pitch wobble shifts z, so tilt and drift go together.
    const FVEC3 position(m_Position.x + m_Wobble.z * 50.0f * level, m_Position.y + m_Wobble.y * 90.0f * level,
                         m_Position.z + m_Wobble.x * 50.0f * level);
    MoveInstance(m_pInstance, position, rotation);
}

// The speed and climb limits start at 0, so those two inputs give a target of 0 until Init
// receives a record.
CPlaneDynamics::CPlaneDynamics()
    : m_Mode(1), m_TargetYawRate(0.0f), m_TargetSpeed(0.0f), m_TargetClimb(0.0f), m_YawScale(90.0f),
      m_SpeedLimit(0.0f), m_SpeedRate(PLANE_RATE), m_ClimbLimit(0.0f), m_ClimbRate(PLANE_RATE),
      m_PitchLimit(70.0f), m_BankLimit(45.0f), m_YawRate(0.0f), m_Speed(0.0f), m_Climb(0.0f),
      m_PitchState(0.0f), m_PitchRate(0.0f), m_RollRate(0.0f), m_Position(0.0f, 0.0f, 0.0f),
      m_Rotation(0.0f, 0.0f, 0.0f), m_PropellerAxis(2), m_pTable(nullptr), m_Propeller(-1),
      m_PropellerAngle(0.0f)
{
    m_pInstance = nullptr;
}

void CPlaneDynamics::Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
                          const PlaneDynData* record, JointOverrideList* table, int32_t propeller)
{
    m_Position = position;
    m_Rotation = rotation;
    m_pInstance = instance;
    m_YawScale = 90.0f;
    m_SpeedRate = m_ClimbRate = PLANE_RATE;
    m_YawRate = m_Speed = m_Climb = m_PitchState = 0.0f;
    if (record)
    {
        m_SpeedLimit = record->speedLimit;
        m_ClimbLimit = record->climbLimit;
        m_PitchLimit = record->pitchLimit;
        m_BankLimit = record->bankLimit;
        if (record->hasPropeller)
        {
            m_Flags |= PLANEFLAG_PROPELLER;
            m_PropellerAxis = record->propellerAxis;
            SetPropeller(record->propellerName, table, propeller);
        }
    }
    m_PropellerAngle = 0.0f;
    m_Flags |= DYNFLAG_ENABLED;
}

// This names the joint but does not set PLANEFLAG_PROPELLER. PostStep turns the propeller only
// with that flag, which Init sets when the record has one.
void CPlaneDynamics::SetPropeller(const char* name, JointOverrideList* table, int32_t index)
{
    m_pTable = table;
    GiveTable(m_pInstance, table);
    m_Propeller = index >= 0 && index < JOINT_OVERRIDE_CAPACITY ? index : -1;
    TakeJoint(table, m_Propeller, name);
}

void CPlaneDynamics::SetYawInput(float v, int32_t now)
{
    // With the scale of 90 an input of 0.5 asks for 45 degrees per unit of dt.
    SetInput(m_TargetYawRate, m_YawRate, v * m_YawScale, now);
}

void CPlaneDynamics::SetSpeedInput(float v, int32_t now)
{
    SetInput(m_TargetSpeed, m_Speed, v * m_SpeedLimit, now);
}

void CPlaneDynamics::SetClimbInput(float v, int32_t now)
{
    SetInput(m_TargetClimb, m_Climb, v * m_ClimbLimit, now);
}

void CPlaneDynamics::SetEnabled(int32_t on)
{
    if (on)
        m_Flags |= DYNFLAG_ENABLED;
    else
        m_Flags &= ~DYNFLAG_ENABLED;
}

void CPlaneDynamics::PreStep(float dt)
{
    if (!(m_Flags & DYNFLAG_ENABLED))
        return;
    m_YawRate = ApproachValue(m_YawRate, m_TargetYawRate, dt * 32.0f);
    m_Speed = ApproachValue(m_Speed, m_TargetSpeed, dt * m_SpeedRate);
    m_Climb = ApproachValue(m_Climb, m_TargetClimb, dt * m_ClimbRate);
    // Mode 1 is the one in which the step steers the body. In other modes heading, pitch and bank
    // are kept, and the plane still moves along its heading.
    if (m_Mode == 1)
        m_Rotation += FVEC3(m_PitchRate, m_YawRate, m_RollRate) * dt;
    const float limit = std::fabs(m_PitchLimit);
    // A plane standing still keeps its pitch. Otherwise half the climb limit with a pitch limit of
    // 70 aims the state at 35; a state of 10 puts the nose at -40, and one of 20 is held at -70.
    if (m_Speed != 0.0f)
    {
        const float target =
            Unwrap180(std::clamp(Share(m_Climb, m_ClimbLimit) * m_PitchLimit, -limit, limit));
        m_PitchState = ApproachValue(m_PitchState, target, 5.0f * dt);
        // The nose follows the pitch state four times over, but never past
        // the pitch limit.
        if (m_Mode == 1)
            m_Rotation.x = std::clamp(-4.0f * m_PitchState, -limit, limit);
    }
    m_Rotation.x = Unwrap180(m_Rotation.x);
    m_Rotation.z = Unwrap180(m_Rotation.z);
    FVEC3 velocity = Horizontal(m_Rotation.y) * m_Speed;
    velocity.y = m_Climb;
    m_Position += velocity * dt;
    // The bank needs no easing of its own, because the yaw rate is already eased: 45 with a limit
    // of 45 banks to -22.5.
    const float bank =
        std::clamp(-(m_YawRate / 90.0f) * m_BankLimit, -std::fabs(m_BankLimit), std::fabs(m_BankLimit));
    if (m_Mode == 1)
        m_Rotation.z = bank;
}

void CPlaneDynamics::PostStep(float dt)
{
    if (!(m_Flags & DYNFLAG_ENABLED))
        return;
    if (m_Flags & PLANEFLAG_PROPELLER)
    {
        TurnJoint(m_pTable, m_Propeller, m_PropellerAxis, m_PropellerAngle);
        m_PropellerAngle = std::fmod(m_PropellerAngle + dt * ROTOR_SPEED, 360.0f);
    }
    MoveInstance(m_pInstance, m_Position, m_Rotation);
}
