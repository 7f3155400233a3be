#pragma once
// Aircraft without the physics kit: a helicopter and a plane, each a dynamic
// object whose pre-step integrates a simple flight model toward the inputs
// the vehicle sets every frame (yaw, speed, climb) and whose post-step turns
// the rotors or the propeller and writes the pose to the instance.

#include "Tessaro3/Core/geometry/Maths.h"
#include "anim/JointOverrideList.h"
#include "dynamics/DynObject.h"
#include "dynamics/DynamicData.h"

// Helicopter modes: 1 flies, 2 hovers (no wobble, pitch levels), 3 levels.
constexpr int32_t HELI_MODE_FLY = 1;
constexpr int32_t HELI_MODE_HOVER = 2;
constexpr int32_t HELI_MODE_LEVEL = 3;
constexpr uint32_t PLANEFLAG_PROPELLER = 0x8;

class CHeliDynamics : public CDynObject
{
public:
    CHeliDynamics();

    // Position in world units, rotation in degrees; the table's entries at
    // the two indices turn the rotors (out of the table are none).
    void Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance, const HeliDynData* record,
              JointOverrideList* table, int32_t firstRotor, int32_t secondRotor);
    void SetRotors(const char* first, const char* second, JointOverrideList* table, int32_t firstIndex,
                   int32_t secondIndex);
    void SetYawInput(float v) { m_YawInput = v * m_YawScale; }
    void SetSpeedInput(float v, int32_t now);
    void SetClimbInput(float v, int32_t now);
    void SetMaxSpeeds(float forward, float vertical);
    void ResetMaxSpeeds();
    void SetAccelerations(float forward, float vertical);
    void ResetAccelerations();
    void SetPosition(const FVEC3& position) { m_Position = position; }
    void SetRotation(const FVEC3& rotation) { m_Rotation = rotation; }
    void FacePoint(const FVEC3& point);
    void ClearHeadingOffset() { m_TargetHeadingOffset = 0.0f; }

    void PreStep(float step) override;
    void PostStep(float step) override;
    void SetEnabled(int32_t on) override;
    void DisableCollisionWith(CDynModel*) override {}

    int32_t m_Mode;
    float m_YawInput;
    float m_TargetForwardSpeed;
    float m_TargetVerticalSpeed;
    float m_YawScale;
    float m_ForwardLimit;
    float m_ForwardRate;
    float m_VerticalLimit;
    float m_VerticalRate;
    float m_PitchLimit;
    float m_RollLimit;
    float m_YawRate;
    float m_ForwardSpeed;
    float m_VerticalSpeed;
    float m_PitchState;
    float m_RollState;
    FVEC3 m_Velocity;
    float m_PitchRate;
    float m_RollRate;
    FVEC3 m_Position;
    FVEC3 m_Rotation;
    int32_t m_RotorAxis[2];
    float m_RotorAngle;
    JointOverrideList* m_pTable;
    int32_t m_Rotor[2];
    float m_DownwashTimer;
    float m_TargetHeadingOffset;
    float m_HeadingOffset;
    FVEC3 m_Wobble;
    FVEC3 m_WobbleVelocity;
    float m_WobbleLevel;
};

class CPlaneDynamics : public CDynObject
{
public:
    CPlaneDynamics();

    void Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
              const PlaneDynData* record, JointOverrideList* table, int32_t propeller);
    void SetPropeller(const char* name, JointOverrideList* table, int32_t index);
    void SetYawInput(float v, int32_t now);
    void SetSpeedInput(float v, int32_t now);
    void SetClimbInput(float v, int32_t now);
    void SetPosition(const FVEC3& position) { m_Position = position; }
    void SetRotation(const FVEC3& rotation) { m_Rotation = rotation; }

    void PreStep(float step) override;
    void PostStep(float step) override;
    void SetEnabled(int32_t on) override;
    void DisableCollisionWith(CDynModel*) override {}

    int32_t m_Mode;
    float m_TargetYawRate;
    float m_TargetSpeed;
    float m_TargetClimb;
    float m_YawScale;
    float m_SpeedLimit;
    float m_SpeedRate;
    float m_ClimbLimit;
    float m_ClimbRate;
    float m_PitchLimit;
    float m_BankLimit;
    float m_YawRate;
    float m_Speed;
    float m_Climb;
    float m_PitchState;
    float m_PitchRate;
    float m_RollRate;
    FVEC3 m_Position;
    FVEC3 m_Rotation;
    int32_t m_PropellerAxis;
    JointOverrideList* m_pTable;
    int32_t m_Propeller;
    float m_PropellerAngle;
};
