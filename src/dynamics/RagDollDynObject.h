#pragma once
// A pooled rag doll: eleven bodies joined by ten joints on the physics kit,
// which take over a fallen character's skeleton, tumble and come to rest
// while the skeleton follows them, and hand the pose back when he gets up.

#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/BitArray.h"
#include "dynamics/DynModel.h"
#include "dynamics/DynObject.h"
#include "platform/physics/PhysicsKit.h"

#include <cstdint>

class CHLO;
class CAnimInstance;
class CEnvObject;

constexpr int32_t RAGDOLL_BODY_COUNT = 11;
constexpr int32_t RAGDOLL_JOINT_COUNT = 10;
constexpr int32_t RAGDOLL_BONE_ENTRIES = 16;
constexpr int32_t RAGDOLL_SKELETON_JOINTS = 40;
// A bone-table entry whose bone only ends the body before it.
constexpr int32_t RAGDOLL_NO_BODY = 11;

// Flags of the rag doll's flag word.
constexpr uint32_t RAGDOLL_ACTIVE = 0x8;
constexpr uint32_t RAGDOLL_SET_UP = 0x10;
constexpr uint32_t RAGDOLL_STEP_SHORTENED = 0x20;
constexpr uint32_t RAGDOLL_ON_OBJECT = 0x40;
constexpr uint32_t RAGDOLL_HEAVY = 0x80;

// Flags of the character's instance while it is a rag doll.
constexpr uint32_t RAGDOLL_INSTANCE_FLAG = 0x100;
constexpr uint32_t RAGDOLL_DRIVEN_FLAG = 0x8000;

// The per-model map from the skeleton to the bodies, shared by every
// instance of one model.
struct CRagdollLookupList
{
    struct Follower
    {
        uint8_t joint;
        uint32_t body;
    };
    struct BodyJoint
    {
        uint8_t joint;
        uint8_t parent;
    };
    uint8_t jointOfEntry[RAGDOLL_BONE_ENTRIES];
    uint8_t followerCount;
    Follower followers[RAGDOLL_SKELETON_JOINTS];
    FVEC3 referenceOffset[RAGDOLL_SKELETON_JOINTS];
    QUATERNION referenceRotation[RAGDOLL_SKELETON_JOINTS];
    BodyJoint bodyJoint[RAGDOLL_BODY_COUNT];
    const CEnvObject* modelKey;
    CRagdollLookupList* next;
};

class CRagDollDynObject : public CDynObject
{
public:
    struct Limb
    {
        MdtBody* body;
        CDynModel model;
        DynModelRecord modelRecord;
        FVEC3 lastPosition;
    };

    CRagDollDynObject();
    ~CRagDollDynObject() override;

    // Builds the doll's bodies and joints, disabled and out of the space.
    int32_t CreateBodies();
    // Fits the doll to the character's skeleton: pose, shapes, materials,
    // damping, joint limits and contact handling. Nothing when the skeleton
    // does not fit.
    void SetUp(CAnimInstance* character);

    void PreStep(float step) override;
    // Puts back on the floor a body whose centre went through one on its way
    // from the point (world units) to where it is.
    void LiftOutOfFloor(int32_t body, const FVEC3& from);
    // Every body followed from where it was at the last step (at the start,
    // from above his feet and the pelvis) and lifted out of a floor it went
    // through.
    void KeepAboveFloors();
    float AdjustStep(float step) override;
    void DisableCollisionWith(CDynModel* model) override;
    // Turns off collision between this doll's limbs and the other doll's.
    void DisableCollisionWithDoll(CRagDollDynObject* other);
    void DisableCollisionsWith(CRagDollDynObject* other) { DisableCollisionWithDoll(other); }

    // Pose exchange with the skeleton.
    static void GenerateLookups(CAnimInstance* instance);
    static void FreeLookupMemory();
    static const CRagdollLookupList* FindLookup(const CEnvObject* model);
    int32_t Pose(CAnimInstance* instance);
    void Start(CAnimInstance* instance);
    // The facing angle in degrees (0 without giveBack).
    float End(FVEC3& position, int32_t giveBack, int32_t reparent);

    // Forces (kit units; points in world units).
    void ApplyForce(const FVEC3& point, const FVEC3& force);
    void ApplyForceToAll(const FVEC3& force);
    void ApplyForceToPelvis(const FVEC3& force);
    void SetVelocity(const FVEC3& velocity);
    void SetVelocityScaled(const FVEC3& velocity, float scale);

    int32_t IsAtRest() const;
    // The physics has stepped it more than 3 times since it started.
    int32_t HasRunLongEnough() const { return m_StepsRun > 3; }
    int32_t IsSlow() const;
    int32_t IsFaceDown() const;
    int32_t HasManyContacts() const { return m_ContactCount > 3; }
    void GetPelvisPosition(FVEC3& out) const;
    int32_t NearestBody(const FVEC3& point) const;

    // The main body's position in world units; 0 when the doll is not in use.
    int32_t GetMainPosition(FVEC3& out) const;
    // Where the character it carries stands (world units): below the pelvis
    // as far as the pelvis stood above his feet at the start, but never
    // below the ground under him. 0 when the doll is not in use.
    int32_t GetCharacterPosition(FVEC3& out) const;
    // An impulse (kit units) on the main body.
    void AddMainImpulse(const FVEC3& impulse);

    MdtBody* GetBody(int32_t i) const { return i >= 0 && i < RAGDOLL_BODY_COUNT ? m_Limbs[i].body : nullptr; }
    MdtConstraint* GetJoint(int32_t i) const
    {
        return i >= 0 && i < RAGDOLL_JOINT_COUNT ? m_pJoints[i] : nullptr;
    }
    CDynModel* GetLimbModel(int32_t i) { return m_pModels[i]; }
    CAnimInstance* GetCharacter() const { return m_pCharacter; }

    // The shared rag-doll material id; -1 until the first set-up.
    static int32_t s_Material;

    Limb m_Limbs[RAGDOLL_BODY_COUNT];
    DynModelRecord* m_pModelRecords[RAGDOLL_BODY_COUNT];
    CDynModel* m_pModels[RAGDOLL_BODY_COUNT];
    MdtConstraint* m_pJoints[RAGDOLL_JOINT_COUNT];
    POSROTKEY m_SavedKeys[RAGDOLL_SKELETON_JOINTS];
    CBitArray m_JointSet;
    float m_BoneLengths[4];
    float m_SpineLength;
    float m_GroundOffset;
    uint32_t m_SweepMask;
    uint32_t m_LastPushTime;
    uint32_t m_StartTime;
    uint32_t m_ContactCount;
    // Physics steps since the last start.
    uint32_t m_StepsRun = 0;
    uint32_t m_SavedInstanceFlags;

    // Pose-exchange state of the current start.
    CAnimInstance* m_pCharacter;
    const CRagdollLookupList* m_pLookup;
    FVEC3 m_PelvisOffset;
    // Each body's bone joint in the body's own frame (world units).
    FVEC3 m_BoneOffset[RAGDOLL_BODY_COUNT];
    FVEC3 m_StartOffset[RAGDOLL_SKELETON_JOINTS];
    QUATERNION m_StartRotation[RAGDOLL_SKELETON_JOINTS];

private:
    static uint32_t GameNow();
    // A doll in use that came to rest moves again when pushed.
    void Wake();
    int32_t ForcesBlocked() const;
    void BuildShapes();
    void SetJointFrames(const FVEC3 bonePoints[RAGDOLL_BONE_ENTRIES], const _MATRIX bodyFrames[]);
    void Drive();
    // The height of the ground at the point's x and z, sought from above the
    // pelvis to below it as the hand-back seeks it; 0 when nothing is there.
    int32_t GroundUnder(const FVEC3& point, float pelvisHeight, float& ground) const;
};
