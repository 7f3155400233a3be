#pragma once
// The rigid-body model of a tracked vehicle: one hull body with a box model,
// road wheels as sphere models fixed to the hull, and tracks that drive it by
// the surface speed of each road-wheel contact.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "dynamics/DynModel.h"
#include "dynamics/DynObject.h"
#include "dynamics/DynamicData.h"
#include "dynamics/VehicleDynamics.h"
#include "platform/physics/PhysicsKit.h"

// Road-wheel flags of the record.
constexpr int32_t ROADWHEEL_LEFT = 0x20;
constexpr int32_t ROADWHEEL_RIGHT = 0x40;
constexpr int32_t ROADWHEEL_MODEL = 0x80;

class CTankDynObject : public CDynObject
{
public:
    struct RoadWheel
    {
        int32_t flags;
        float radius;
        float keptFloat;
        int32_t keptInt;
        FVEC3 position;
        float spin;
        CDynModel model;
        DynModelRecord record;
        CEnvInstance* instance;
        CTankDynObject* vehicle;
    };

    CTankDynObject();
    ~CTankDynObject() override;

    // Position in world units, rotation in degrees. 0 when the kit has no room.
    int32_t Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
                 const TrackedVehicleDynData* record);
    // Positive inputs drive the hull forward, along its own x axis in the kit.
    void SetTrackInputs(float left, float right);
    int32_t SetDriveMode(int32_t on);
    // The player's tuning is the second drive mode, the AI's the first.
    void SetPlayerDriven(int32_t on) { SetDriveMode(on); }
    int32_t SetNumWheels(int32_t count);
    void OpenPart(int32_t index);
    void ClosePart(int32_t index);
    void Place(const FVEC3& position, const FVEC3& rotation);
    void MakeWreck();
    // An impulse on the hull (PushBody), only while the body is enabled.
    void ApplyForce(const FVEC3& direction, float scale, const FVEC3* point);
    // The rotation (degrees) Init and Place take.
    void GetAngles(FVEC3& out) const;
    void GetSaveState(FVEC3& velocity, FVEC3& angularVelocity, float& left, float& right) const;
    void RestoreSaveState(const FVEC3& velocity, const FVEC3& angularVelocity, float left, float right);
    // The scroll value after moving by speed x dt along a track of the
    // instance's frame count; 0 without a track length.
    float ScrollTrack(float scroll, float speed, float dt, const CEnvInstance* instance) const;

    void PreStep(float step) override;
    void PostStep(float step) override;
    void SetEnabled(int32_t on) override;
    float GetImpactDamage(float impactSpeed) override;
    float GetDamageFactor() override { return m_Mass; }
    void DisableCollisionWith(CDynModel* model) override;

    float m_FallTime;
    FVEC3 m_InertiaBox;
    FVEC3 m_CentreOfMass;
    FVEC3 m_NegatedCentreOfMass;
    float m_RideHeight;
    float m_Mass;
    float m_DriveFactor;
    float m_SecondDriveFactor;
    float m_FirstDriveFactor;
    int32_t m_WheelCount;
    TrackedArray<RoadWheel> m_pWheels;
    int32_t m_PartCount;
    VehiclePart m_Parts[DYN_MAX_PARTS];
    FVEC3 m_PartAxis[DYN_MAX_PARTS];
    MdtBody* m_pHull;
    CDynModel m_HullModel;
    DynModelRecord m_HullRecord;
    float m_LeftInput;
    float m_RightInput;
    float m_LeftSpeed;
    float m_RightSpeed;
    CEnvInstance* m_pLeftTrack;
    CEnvInstance* m_pRightTrack;
    float m_TrackLength;
    float m_LeftScroll;
    float m_RightScroll;
    // The models (bit i road wheel i, bit 22 the hull) that touched the world
    // in this step and in the step before.
    uint32_t m_WorldTouch;
    uint32_t m_WorldTouchBefore;

    // Notes the model's touch of the world; 1 when it is new.
    int32_t NoteWorldTouch(const McdModel* model);
};

// 3 x mass x speed, none under 2 m/s, from 1 up to 100.
float TrackedImpactDamage(float mass, float speed);
int32_t RoadWheelContactCallback(McdModelPair* pair, McdContact* contact, MdtContact* dynamicsContact);
// The countdown the tracks' dust shares starts again at 0.5 s, falling from
// the next dusty contact: as each level's dynamics start.
void RestartTrackContactEffects();
int32_t HullContactCallback(McdModelPair* pair, McdContact* contact, MdtContact* dynamicsContact);
int32_t TrackedGroupCallback(McdModelPair* pair, MdtContactGroup* group);
// The damage of a tracked vehicle driving or falling into the world; 0 drops
// the contacts.
int32_t TrackedEnvironmentImpact(McdModelPair* pair, MdtContactGroup* group);
