#pragma once
// The rigid-body model of a wheeled vehicle: a chassis body with a box model,
// up to eight sprung, steered and driven wheels on wheel joints, and up to
// four hinged parts.

#include "Tessaro3/Core/geometry/Maths.h"
#include "dynamics/DynModel.h"
#include "dynamics/DynObject.h"
#include "dynamics/DynamicData.h"
#include "dynamics/VehicleDynamics.h"
#include "platform/physics/PhysicsKit.h"

// Flags of a wheeled or tracked body beside the base's enabled (1) and
// inert (2).
constexpr uint32_t VEHFLAG_WAS_AWAKE = 0x4;
constexpr uint32_t VEHFLAG_SECOND_MODE = 0x8;
constexpr uint32_t VEHFLAG_LOCKED = 0x10;
constexpr uint32_t VEHFLAG_LOCKED_TOO = 0x20;

// Wheel flags of the record.
constexpr int32_t WHEEL_DRIVEN = 0x1;
constexpr int32_t WHEEL_STEERED = 0x2;
constexpr int32_t WHEEL_FOLLOWS = 0x10;
constexpr int32_t WHEEL_SOFT_GROUND = 0x20;
constexpr int32_t WHEEL_LOOSE = 0x80;

constexpr int32_t VEHICLE_NO_PART = 255;

class CWheeledDynObject : public CDynObject
{
public:
    struct Wheel
    {
        int32_t flags;
        float radius;
        float steeringFactor;
        int32_t master;
        FVEC3 position;
        MdtBody* body;
        CDynModel model;
        DynModelRecord record;
        MdtConstraint* joint;
        CEnvInstance* instance;
    };

    CWheeledDynObject();
    ~CWheeledDynObject() override;

    // Position in world units, rotation in degrees. 0 when the kit has no room.
    int32_t Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
                 const WheeledVehicleDynData* record, int32_t enabled);
    void SetDriveInput(float value) { m_DriveInput = -value; }
    void SetSteerInput(float value) { m_SteerInput = value; }
    int32_t SetDriveMode(int32_t on);
    void SetLinearDamping(float value);
    void SetAngularDamping(float value);
    void SetReducedMass(int32_t on);
    // The player's tuning is the second drive mode, the AI's the first.
    void SetPlayerDriven(int32_t on) { SetDriveMode(on); }
    void OpenPart(int32_t index);
    void ClosePart(int32_t index);
    int32_t FindNearestPart(const FVEC3& point) const;
    void Place(const FVEC3& position, const FVEC3& rotation);
    void MakeWreck();
    // An impulse on the chassis (PushBody), only while the body is enabled.
    void ApplyForce(const FVEC3& direction, float scale, const FVEC3* point);
    // World units per second.
    void GetVelocity(FVEC3& out) const;
    // The chassis's roll, heading (0..360) and pitch in degrees, continuous
    // at every heading; at heading 90 exactly the rotation Init and Place
    // take.
    void GetAngles(FVEC3& out) const;
    void GetSaveState(FVEC3& velocity, FVEC3& angularVelocity, float& drive) const;
    void RestoreSaveState(const FVEC3& velocity, const FVEC3& angularVelocity, float drive);
    float GetRoughness() const;
    float GetSteeringAngle(int32_t wheel) const;

    void PreStep(float step) override;
    void PostStep(float step) override;
    void SetEnabled(int32_t on) override;
    float GetImpactDamage(float impactSpeed) override;
    float GetDamageFactor() override { return m_Mass; }
    void DisableCollisionWith(CDynModel* model) override;

    float ChassisSpeed() const;
    int32_t IsChassisAwake() const;
    int32_t WheelOf(const MdtBody* body) const;
    // Notes the model's touch of the world; 1 when it is new.
    int32_t NoteWorldTouch(const McdModel* model);

    float m_FallTime;
    float m_Wheelbase;
    FVEC3 m_InertiaBox;
    FVEC3 m_CentreOfMass;
    FVEC3 m_NegatedCentreOfMass;
    float m_RideHeight;
    float m_Mass;
    float m_WheelMass;
    float m_SteeringMaximum;
    float m_DriveTorque;
    float m_SecondDriveTorque;
    float m_FirstDriveTorque;
    int32_t m_WheelCount;
    Wheel m_Wheels[DYN_MAX_WHEELS];
    int32_t m_PartCount;
    VehiclePart m_Parts[DYN_MAX_PARTS];
    float m_PartThirdAngle[DYN_MAX_PARTS];
    MdtBody* m_pChassis;
    CDynModel m_ChassisModel;
    DynModelRecord m_ChassisRecord;
    float m_SuspensionTravel;
    float m_SuspensionFifth;
    float m_SuspensionDampingRatio;
    float m_SuspensionLowerShare;
    float m_SuspensionSpringDivisor;
    float m_GroundSecondarySlip;
    float m_GroundSoftness;
    float m_LooseGroundSoftness;
    float m_SecondCorneringFriction;
    float m_CorneringFriction;
    float m_SteerInput;
    float m_DriveInput;
    float m_HoldBrake;
    float m_DriveFade;
    float m_WakeTimer;
    // The models (bit i wheel i, bit 8 the chassis) that touched the world in
    // this step and in the step before: a touch is new when it is missing
    // from the step before.
    uint32_t m_WorldTouch;
    uint32_t m_WorldTouchBefore;

private:
    // The wheel body's mass and inertia from the wheel mass.
    void SetWheelMass(Wheel& w);
    // The wheel's spring, carrying its share of the mass at rest.
    void SetSuspension(Wheel& w);
};

int32_t WheelContactCallback(McdModelPair* pair, McdContact* contact, MdtContact* dynamicsContact);
// The countdown the wheels' dust shares starts again at 0.25 s, falling from
// the next dusty contact: as each level's dynamics start.
void RestartWheelContactEffects();
int32_t WheelGroupCallback(McdModelPair* pair, MdtContactGroup* group);
int32_t ChassisGroupCallback(McdModelPair* pair, MdtContactGroup* group);
// The damage of a vehicle driving or falling into the world; 0 drops the contacts.
int32_t VehicleEnvironmentImpact(McdModelPair* pair, MdtContactGroup* group);
