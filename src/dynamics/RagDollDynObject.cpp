/*
 * Builds a character's rag doll from physics bodies joined in a tree rooted at the pelvis, and
 * guards it around each physics step. CreateBodies must succeed before SetUp, which attaches the
 * joints, poses the doll, makes its collision shapes and registers the contact callbacks. From
 * then on PreStep does the work of a step: it lifts bodies that sank through a floor, pulls the
 * doll down early in its fall and checks fast limbs against the world. The callbacks find their
 * doll through the body's user data and report back through its contact count and flags. Bodies
 * live in kit metres while points from the game come in world units, so conversions sit where the
 * two meet.
 */
#include "dynamics/RagDollDynObject.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "anim/AnimInstance.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "dynamics/KitUnits.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

// One material serves the dolls together: below zero means none yet, and the first SetUp to find
// it so asks the bridge for one.
int32_t CRagDollDynObject::s_Material = -1;

namespace
{
// The radius is in metres. A nonzero capsule gives a capsule along the bone, zero a sphere, and
// the damping is applied to both linear and angular velocity.
struct BodySpec
{
    float mass;
    int32_t capsule;
    float radius;
    float damping;
};

// Pelvis, left thigh and calf, right thigh and calf, upper spine, neck, left
// upper arm and forearm, right upper arm and forearm.
constexpr BodySpec kBodies[RAGDOLL_BODY_COUNT] = {
    {3.252395f, 0, 0.12f, 0.0f}, {1.735161f, 1, 0.1f, 0.1f},  {1.049644f, 1, 0.07f, 0.1f},
    {1.735161f, 1, 0.1f, 0.1f},  {1.049644f, 1, 0.07f, 0.1f}, {0.352462f, 0, 0.1f, 0.1f},
    {0.903274f, 0, 0.1f, 0.9f},  {0.557927f, 1, 0.07f, 0.1f}, {0.339720f, 1, 0.07f, 0.1f},
    {0.557927f, 1, 0.07f, 0.1f}, {0.339720f, 1, 0.07f, 0.1f},
};

// Which measured bone length each capsule takes: thigh, calf, upper arm, forearm.
constexpr int32_t kCapsuleLength[RAGDOLL_BODY_COUNT] = {-1, 0, 1, 0, 1, -1, -1, 2, 3, 2, 3};

// The parent and child are indices into kBodies and m_Limbs, so reordering the bodies means
// renumbering the joints and kCapsuleLength too.
struct JointSpec
{
    int32_t parent;
    int32_t child;
    // Zero makes a limb joint; any other value makes a hinge, and 1 and 2 are handled alike here.
    int32_t hinge;
    // Limb joints: two groups of three limit angles (degrees). Hinges: the
    // two stops (degrees), lower first.
    float group1[3];
    // Not read for hinges, which take just the first two values of group1.
    float group2[3];
};

// Each body but the pelvis is the child of exactly one joint, so ten joints hold eleven bodies in
// a tree without loops.
constexpr JointSpec kJoints[RAGDOLL_JOINT_COUNT] = {
    {0, 1, 0, {50.0f, 25.0f, 70.0f}, {40.0f, 23.0f, 65.0f}},   // left hip
    {0, 3, 0, {50.0f, 25.0f, 70.0f}, {40.0f, 23.0f, 65.0f}},   // right hip
    {0, 5, 0, {45.0f, 11.29f, 11.29f}, {45.0f, 45.0f, 45.0f}}, // spine
    {5, 6, 0, {45.0f, 45.0f, 45.0f}, {45.0f, 45.0f, 45.0f}},   // neck
    {1, 2, 1, {5.0f, 85.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},        // left knee
    {3, 4, 1, {5.0f, 85.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},        // right knee
    {5, 7, 0, {35.0f, 85.0f, 85.0f}, {20.0f, 82.0f, 82.0f}},   // left shoulder
    {5, 9, 0, {35.0f, 85.0f, 85.0f}, {20.0f, 82.0f, 82.0f}},   // right shoulder
    {7, 8, 2, {0.0f, 120.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},       // left elbow
    {9, 10, 2, {0.0f, 120.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},      // right elbow
};

constexpr float kDegrees = float(M_PI) / 180.0f;
constexpr float kWorldFriction = 20.0f;
constexpr float kDollFriction = 5.0f;
constexpr float kSoftness = 0.001f;
constexpr float kRestitution = 0.3f;
// The limb joints' limits hold as a stiff, damped spring.
constexpr float kLimitStiffness = 1000.0f;
constexpr float kLimitDamping = 1.0f;
// How far above his feet the pelvis is followed from at the start (world units).
constexpr float kStartClearance = 10.0f;

// In kit units and squared, so thresholds compared with it must be squared as well: 1.0 stands for
// 1 metre per second, 8.0 for about 2.8.
float SpeedSquared(MdtBody* body)
{
    float v[3];
    MdtBodyGetLinearVelocity(body, v);
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

FVEC3 BodyPosition(MdtBody* body)
{
    float p[3];
    MdtBodyGetPosition(body, p);
    return FVEC3(p[0], p[1], p[2]);
}

// Null for a model without a body, such as world geometry, and for bodies of other dynamic
// objects. The tag check must come before the downcast, since other kinds of object may own the
// body.
CRagDollDynObject* DollOf(McdModel* model)
{
    MdtBody* body = model ? McdModelGetBody(model) : nullptr;
    CDynObject* owner = body ? static_cast<CDynObject*>(MdtBodyGetUserData(body)) : nullptr;
    return owner && owner->HasTag("RAGD") ? static_cast<CRagDollDynObject*>(owner) : nullptr;
}

int32_t WorldContactCallback(McdModelPair* pair, McdContact* contact, MdtContact*)
{
    CRagDollDynObject* doll = DollOf(pair->model1);
    if (!doll)
        doll = DollOf(pair->model2);
    // PreStep zeroes this count, so it covers the contacts found since the doll's last PreStep.
    if (doll)
        ++doll->m_ContactCount;
    // An overlap of less than a centimetre is passed on as a mere touch, so the kit has no depth
    // to correct. The contact itself is kept by answering 1.
    if (contact->penetration < 0.01f)
        contact->penetration = 0.0f;
    return 1;
}

// Floors (and slopes gentle enough to lie on) face up by at least this much.
constexpr float kFloorUp = 0.7f;

// A body's way from a point above the floors to its centre, and the floor it
// went through on that way: how far below that floor's plane the centre lies
// (the deepest of the floors crossed; 0 for none) and the floor's up.
struct FloorCrossing
{
    FVEC3 from;
    FVEC3 to;
    float depth;
    FVEC3 up;
};

// Keeps the deepest floor crossed in the context. It answers 1 on every path, because a 0 would
// end the query before a deeper floor was seen.
int32_t FloorCrossingCallback(const EnvPolygon& polygon, void* context)
{
    FloorCrossing& c = *static_cast<FloorCrossing*>(context);
    if (polygon.vertexCount < 3 || !polygon.vertices || (polygon.flags & 0x4))
        return 1;
    const FVEC3 normal = EnvPolygonWorldNormal(polygon);
    // A zero normal has no direction and has to be dropped before it is normalised.
    if (LengthSquared(normal) == 0.0f)
        return 1;
    const FVEC3 up = Normalised(normal);
    // With 0.7 as the least upward part, slopes steeper than about 45 degrees count as walls and
    // are ignored.
    if (up.y < kFloorUp)
        return 1;
    const FVEC3 first = EnvPolygonWorldVertex(polygon, 0);
    const float above = Dot(c.from - first, up);
    const float below = Dot(c.to - first, up);
    // The way must start on or above the plane and end below it, and only a floor deeper than the
    // one already held is worth the triangle test.
    if (above < 0.0f || below >= 0.0f || -below <= c.depth)
        return 1;
    // Above is at least zero and below is negative here, so the divisor is positive. From 10 units
    // over the plane to 30 under it the fraction is 10 / 40, and the crossing lies a quarter of
    // the way along.
    const FVEC3 crossing = c.from + (c.to - c.from) * (above / (above - below));
    FPLANE plane;
    plane.FromNormalAndPoint(up, first);
    FVEC3 previous = EnvPolygonWorldVertex(polygon, 1);
    // Walks the polygon as a fan around its first vertex: a quad is tested as (0, 1, 2) and then
    // (0, 2, 3). This covers the polygon exactly only when it is convex.
    for (int32_t i = 2; i < polygon.vertexCount; ++i)
    {
        const FVEC3 current = EnvPolygonWorldVertex(polygon, i);
        const FVEC3 triangle[3] = {first, previous, current};
        if (PointInTriangle(plane, crossing, triangle))
        {
            c.depth = -below;
            c.up = up;
            break;
        }
        previous = current;
    }
    return 1;
}

// Rag dolls never rest their weight on vehicles and loose objects through the
// kit: they sit on a roof or are pushed off a side.
int32_t ObjectContactCallback(McdModelPair* pair, McdContact* contact, MdtContact*)
{
    const float p = contact->penetration;
    // Overlaps under a millimetre neither set the flag nor push.
    if (p < 0.001f)
        return 0;
    McdModel* sides[2] = {pair->model1, pair->model2};
    for (int32_t s = 0; s < 2; ++s)
    {
        CRagDollDynObject* doll = DollOf(sides[s]);
        if (!doll)
            continue;
        const DynModelRecord* other = static_cast<const DynModelRecord*>(McdModelGetUserData(sides[1 - s]));
        // Objects whose instance carries this flag have no effect on the doll, though the contact
        // is still dropped below.
        if (other && other->instance && (other->instance->m_Flags & 0x4000000))
            continue;
        // The normal points from the second model towards the first.
        FVEC3 normal(contact->normal[0], contact->normal[1], contact->normal[2]);
        // After this the normal points towards the doll whichever side of the pair it is on, so
        // the test for lying on top works for both.
        if (s == 1)
            normal = normal * -1.0f;
        // The bound is the cosine of 45 degrees: a normal closer to upright than that means the
        // doll is on top of the object.
        if (normal.y > 0.70710677f)
            doll->m_Flags |= RAGDOLL_ON_OBJECT;
        else
            doll->ApplyForce(KitToWorld(contact->position), normal * (-100.0f * p));
    }
    // Dropping the contact in every case leaves the flag and the force as the only effects of
    // touching an object.
    return 0;
}
} // namespace

// Makes no bodies or joints; CreateBodies does that. The bone lengths start at plausible values in
// metres, as BuildShapes reads them for the capsules.
CRagDollDynObject::CRagDollDynObject()
    : m_Limbs{}, m_pModelRecords{}, m_pModels{}, m_pJoints{}, m_SavedKeys{}, m_BoneLengths{0.4f, 0.4f, 0.3f,
                                                                                           0.25f},
      m_SpineLength(0.0f), m_GroundOffset(85.0f), m_SweepMask(0), m_LastPushTime(0), m_StartTime(0),
      m_ContactCount(0), m_SavedInstanceFlags(0), m_pCharacter(nullptr), m_pLookup(nullptr),
      m_PelvisOffset(0.0f, 0.0f, 0.0f), m_BoneOffset{}, m_StartOffset{}, m_StartRotation{}
{
    SetTag("RAGD");
    m_JointSet.Allocate(64);
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
    {
        m_Limbs[i].model.TakeMatrices();
        m_Limbs[i].modelRecord = DynModelRecord{nullptr, nullptr, nullptr, nullptr};
        // These point into this object's own limbs, so a doll must stay at its address once
        // constructed.
        m_pModelRecords[i] = &m_Limbs[i].modelRecord;
        m_pModels[i] = &m_Limbs[i].model;
    }
    s_Material = -1;
}

// Takes things down in order of dependence: joints before the bodies they tie together, and each
// collision model before its body.
CRagDollDynObject::~CRagDollDynObject()
{
    for (MdtConstraint*& joint : m_pJoints)
    {
        MdtConstraintDestroy(joint);
        joint = nullptr;
    }
    for (Limb& limb : m_Limbs)
    {
        limb.model.Destroy();
        if (limb.body)
        {
            // Cleared first so that nothing can reach the dying doll through the body.
            MdtBodySetUserData(limb.body, nullptr);
            MdtBodyDestroy(limb.body);
            limb.body = nullptr;
        }
    }
}

// Answers 0 at the first failure. What was made by then stays in the members, where the destructor
// finds it.
int32_t CRagDollDynObject::CreateBodies()
{
    if (!g_pMdtWorld)
        return 0;
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
    {
        MdtBody* body = MdtBodyCreate(g_pMdtWorld);
        if (!body)
            return 0;
        // DollOf depends on this pointer to get from a contact to its doll.
        MdtBodySetUserData(body, this);
        MdtBodySetMass(body, kBodies[i].mass);
        m_Limbs[i].body = body;
        m_Limbs[i].modelRecord.body = body;
    }
    for (int32_t k = 0; k < RAGDOLL_JOINT_COUNT; ++k)
    {
        m_pJoints[k] = kJoints[k].hinge ? MdtHingeCreate(g_pMdtWorld) : MdtLimbCreate(g_pMdtWorld);
        if (!m_pJoints[k])
            return 0;
        // The joints have no bodies until SetUp attaches them, so they must not act yet.
        MdtConstraintDisable(m_pJoints[k]);
    }
    return 1;
}

// Returns without RAGDOLL_SET_UP when the bodies are missing or the character cannot be posed; in
// both cases no shapes are built.
void CRagDollDynObject::SetUp(CAnimInstance* character)
{
    if (!m_Limbs[0].body || !m_pJoints[0])
        return;
    for (int32_t k = 0; k < RAGDOLL_JOINT_COUNT; ++k)
        MdtConstraintSetBodies(m_pJoints[k], m_Limbs[kJoints[k].parent].body, m_Limbs[kJoints[k].child].body);
    if (!Pose(character))
        return;
    if (s_Material < 0)
        s_Material = MstBridgeGetNewMaterial(g_pMstBridge);
    // The pairs are set before the shapes that use the material exist, so no doll shape meets the
    // world with friction that was not chosen for it.
    SetMaterialPair(s_Material, g_WorldMaterial, kWorldFriction, kRestitution, kSoftness);
    SetMaterialPair(s_Material, s_Material, kDollFriction, kRestitution, kSoftness);
    BuildShapes();
    MstBridgeSetPerContactCB(g_pMstBridge, s_Material, g_WorldMaterial, WorldContactCallback);
    // Every material but the doll's own and the world's gets the callback that drops contacts.
    // Doll against doll gets none here and keeps the pair settings above.
    for (int32_t m = 1; m < MST_MATERIAL_COUNT; ++m)
        if (m != s_Material && m != g_WorldMaterial)
            MstBridgeSetPerContactCB(g_pMstBridge, s_Material, m, ObjectContactCallback);
    // Pose again so that the joints take their frames with the shapes in place.
    Pose(character);
    m_Flags |= RAGDOLL_SET_UP;
}

void CRagDollDynObject::BuildShapes()
{
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
    {
        Limb& limb = m_Limbs[i];
        float inertia[3][3];
        // Each body gets the inertia of a box with equal sides of 1 rather than that of its slim
        // shape. It turns equally readily about every axis, and more sluggishly than its real size
        // would suggest.
        MdtMakeInertiaTensorBox(kBodies[i].mass, 1.0f, 1.0f, 1.0f, inertia);
        MdtBodySetInertiaTensor(limb.body, inertia);
        // Spheres have -1 in kCapsuleLength, so the table may be read only on the capsule branch.
        // The lower bound of a centimetre keeps a bone measured as zero from giving a capsule
        // without length.
        const int32_t made = kBodies[i].capsule
                                 ? limb.model.CreateSphyl(limb.body, s_Material, kBodies[i].radius,
                                                          std::max(m_BoneLengths[kCapsuleLength[i]], 0.01f))
                                 : limb.model.CreateSphere(limb.body, s_Material, kBodies[i].radius);
        // ObjectContactCallback reads a model's user data as a DynModelRecord, so each shape has
        // to carry its own.
        if (made)
            limb.model.SetUserData(&limb.modelRecord);
        MdtBodySetLinearVelocityDamping(limb.body, kBodies[i].damping);
        MdtBodySetAngularVelocityDamping(limb.body, kBodies[i].damping);
    }
    for (int32_t k = 0; k < RAGDOLL_JOINT_COUNT; ++k)
    {
        const JointSpec& j = kJoints[k];
        if (j.hinge)
        {
            MdtConstraintSetLimits(m_pJoints[k], j.group1[0] * kDegrees, j.group1[1] * kDegrees);
            continue;
        }
        // The twist runs from the second group's first angle below zero to the
        // first group's above it; the cone opens to the mean of the two
        // groups' widest swings.
        MdtConstraintSetLimits(m_pJoints[k], -j.group2[0] * kDegrees, j.group1[0] * kDegrees);
        // For a hip the twist runs from -40 to 50 degrees; the widest swings are 70 and 65, so the
        // cone's half angle is 67.5 degrees.
        const float swing1 = std::max(j.group1[1], j.group1[2]);
        const float swing2 = std::max(j.group2[1], j.group2[2]);
        MdtConstraintSetConeHalfAngle(m_pJoints[k], 0.5f * (swing1 + swing2) * kDegrees);
        MdtConstraintSetLimitStiffness(m_pJoints[k], kLimitStiffness, kLimitDamping);
    }
}

void CRagDollDynObject::DisableCollisionWith(CDynModel* model)
{
    for (Limb& limb : m_Limbs)
        DisableModelPair(&limb.model, model);
}

void CRagDollDynObject::DisableCollisionWithDoll(CRagDollDynObject* other)
{
    if (!other)
        return;
    // Pairs every limb of one doll with every limb of the other, 121 pairs in all.
    for (Limb& a : m_Limbs)
        for (Limb& b : other->m_Limbs)
            DisableModelPair(&a.model, &b.model);
}

uint32_t CRagDollDynObject::GameNow()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0u;
}

// Forces are refused for the first second after the start, except at the very tick of it, so a
// blow that sets the doll going still lands. With a start at 5000, time 5000 passes, 5001 to 5999
// are blocked and 6000 passes. The unsigned difference also holds when the clock wraps.
int32_t CRagDollDynObject::ForcesBlocked() const
{
    const uint32_t now = GameNow();
    return now != m_StartTime && now - m_StartTime < 1000u;
}

// Leaves an inactive doll alone; otherwise enables the pelvis body only.
void CRagDollDynObject::Wake()
{
    if ((m_Flags & RAGDOLL_ACTIVE) && m_Limbs[0].body)
        MdtBodyEnable(m_Limbs[0].body);
}

// The point is in world units but the force is in the kit's. It acts on the single body whose
// centre is nearest, off centre, so it can also spin that limb.
void CRagDollDynObject::ApplyForce(const FVEC3& point, const FVEC3& force)
{
    if (ForcesBlocked())
        return;
    Wake();
    const int32_t i = NearestBody(point);
    const FVEC3 p = WorldToKit(point);
    MdtBodyAddForceAtPosition(m_Limbs[i].body, force.x, force.y, force.z, p.x, p.y, p.z);
}

// Each body gets the same force whatever its mass, so a forearm gains speed nearly ten times as
// fast as the pelvis.
void CRagDollDynObject::ApplyForceToAll(const FVEC3& force)
{
    if (ForcesBlocked())
        return;
    Wake();
    for (Limb& limb : m_Limbs)
        MdtBodyAddForce(limb.body, force.x, force.y, force.z);
}

void CRagDollDynObject::ApplyForceToPelvis(const FVEC3& force)
{
    if (ForcesBlocked())
        return;
    Wake();
    MdtBodyAddForce(m_Limbs[0].body, force.x, force.y, force.z);
}

// Takes metres per second. Unlike the force calls it is not held back during the first second, and
// it does not wake the doll.
void CRagDollDynObject::SetVelocity(const FVEC3& v)
{
    for (Limb& limb : m_Limbs)
        MdtBodySetLinearVelocity(limb.body, v.x, v.y, v.z);
}

// Takes world units per second: 250 at scale 1 becomes 2.5 metres per second.
void CRagDollDynObject::SetVelocityScaled(const FVEC3& v, float scale)
{
    SetVelocity(v * (scale * KIT_METRES_PER_UNIT));
}

// One limb faster than about 3 centimetres per second is enough to answer 0.
int32_t CRagDollDynObject::IsAtRest() const
{
    for (const Limb& limb : m_Limbs)
        if (SpeedSquared(limb.body) > 0.001f)
            return 0;
    return 1;
}

int32_t CRagDollDynObject::IsSlow() const
{
    for (const Limb& limb : m_Limbs)
        if (SpeedSquared(limb.body) > 1.0f)
            return 0;
    return 1;
}

// Looks at the vertical part of the third row of the pelvis transform. A value of exactly zero,
// the pelvis on its side, counts as face down.
int32_t CRagDollDynObject::IsFaceDown() const
{
    float m[4][4];
    MdtBodyGetTransform(m_Limbs[0].body, m);
    return m[2][1] <= 0.0f;
}

// Writes x and z only; out.y keeps whatever the caller had in it.
void CRagDollDynObject::GetPelvisPosition(FVEC3& out) const
{
    const FVEC3 p = BodyPosition(m_Limbs[0].body);
    out.x = p.x * KIT_UNITS_PER_METRE;
    out.z = p.z * KIT_UNITS_PER_METRE;
}

// Takes world units and compares squared distances between centres, ignoring limb sizes. On a tie
// the lower index wins.
int32_t CRagDollDynObject::NearestBody(const FVEC3& point) const
{
    const FVEC3 p = WorldToKit(point);
    int32_t best = 0;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
    {
        const float d = LengthSquared(BodyPosition(m_Limbs[i].body) - p);
        if (i == 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// An inactive doll gives the origin and 0, so callers must check the answer before using the
// position.
int32_t CRagDollDynObject::GetMainPosition(FVEC3& out) const
{
    if (!(m_Flags & RAGDOLL_ACTIVE) || !m_Limbs[0].body)
    {
        out = FVEC3(0.0f, 0.0f, 0.0f);
        return 0;
    }
    out = KitToWorld(BodyPosition(m_Limbs[0].body));
    return 1;
}

// Not subject to ForcesBlocked, so it works during the first second as well.
void CRagDollDynObject::AddMainImpulse(const FVEC3& impulse)
{
    if (!m_Limbs[0].body)
        return;
    Wake();
    MdtBodyAddImpulse(m_Limbs[0].body, impulse.x, impulse.y, impulse.z);
}

void CRagDollDynObject::LiftOutOfFloor(int32_t b, const FVEC3& from)
{
    Limb& limb = m_Limbs[b];
    const EnvTriangleSource* source = GetEnvTriangleSource();
    CEnvInstance* instance = limb.modelRecord.instance;
    if (!source || !source->VisitSphereTriangles || !instance)
        return;
    FloorCrossing c{from, KitToWorld(BodyPosition(limb.body)), 0.0f, FVEC3(0.0f, 1.0f, 0.0f)};
    const FVEC3 centre = (c.from + c.to) * 0.5f;
    // The sphere just encloses the whole way, with one unit to spare. From height 110 to 70 it is
    // centred at 90 with radius 21.
    const float radius = 0.5f * Length(c.to - c.from) + 1.0f;
    source->VisitSphereTriangles(instance->GetRoot(), centre, radius, ENVQUERY_RAGDOLL, FloorCrossingCallback,
                                 &c);
    // Both queries share one context, so the deepest floor of either instance wins.
    if (limb.modelRecord.secondInstance)
        source->VisitSphereTriangles(limb.modelRecord.secondInstance, centre, radius, ENVQUERY_RAGDOLL,
                                     FloorCrossingCallback, &c);
    if (c.depth <= 0.0f)
        return;
    // Back on the floor, resting on it, and no longer moving into it.
    const FVEC3 lifted = WorldToKit(c.to + c.up * (c.depth + kBodies[b].radius * KIT_UNITS_PER_METRE));
    // The centre ends one radius above the plane: a calf with radius 7 units found 5 below a level
    // floor goes up by 12.
    MdtBodySetPosition(limb.body, lifted.x, lifted.y, lifted.z);
    float v[3];
    MdtBodyGetLinearVelocity(limb.body, v);
    const FVEC3 velocity(v[0], v[1], v[2]);
    // Only the part of the velocity going into the floor is removed. On level ground (1, -3, 0)
    // becomes (1, 0, 0), while a body already rising keeps all its speed.
    const FVEC3 kept = velocity - c.up * std::min(Dot(velocity, c.up), 0.0f);
    MdtBodySetLinearVelocity(limb.body, kept.x, kept.y, kept.z);
}

void CRagDollDynObject::KeepAboveFloors()
{
    // The kit's contacts hold a body only from a floor's upper side: one whose
    // centre went through a floor (a fast limb in a long step, or a limb posed
    // under it as he fell) would sink on for good. Each body is followed from
    // where it was last; at the start, the pelvis from just above his feet and
    // the limbs from the pelvis.
    if (m_StepsRun == 0)
    {
        if (m_pCharacter)
            LiftOutOfFloor(0, m_pCharacter->m_Matrix.GetTranslation() + FVEC3(0.0f, kStartClearance, 0.0f));
        // Read after the pelvis may have been lifted, so the limbs are followed from its corrected
        // place.
        const FVEC3 pelvis = KitToWorld(BodyPosition(m_Limbs[0].body));
        for (int32_t b = 1; b < RAGDOLL_BODY_COUNT; ++b)
            LiftOutOfFloor(b, pelvis);
    }
    else
        for (int32_t b = 0; b < RAGDOLL_BODY_COUNT; ++b)
            if (MdtBodyIsEnabled(m_Limbs[b].body))
                LiftOutOfFloor(b, m_Limbs[b].lastPosition);
    // Stored after the lifting and for disabled bodies too, so the next step's path starts from
    // where each body really was left.
    for (Limb& limb : m_Limbs)
        limb.lastPosition = KitToWorld(BodyPosition(limb.body));
}

void CRagDollDynObject::PreStep(float step)
{
    // Reset even for an inactive doll, so no stale count survives.
    m_ContactCount = 0;
    if (!(m_Flags & RAGDOLL_ACTIVE))
        return;
    // Must come before the increment below, since a step count of zero is what selects the start
    // case.
    KeepAboveFloors();
    ++m_StepsRun;
    const uint32_t now = GameNow();
    const uint32_t t = now - m_StartTime;
    if (t < 1500u)
    {
        const float pull = (m_Flags & RAGDOLL_HEAVY) ? -24.525f : -17.1675f;
        // Full strength for the first second, then half a cosine wave down to nothing: at 1250 ms
        // the scale is 0.5 and at 1500 ms it reaches 0, so the pull ends without a jolt.
        const float scale =
            t < 1000u ? 1.0f : (std::cos(float(M_PI) * float(t - 1000u) * 0.002f) + 1.0f) * 0.5f;
        for (int32_t i = 0; i < RAGDOLL_BODY_COUNT; ++i)
            MdtBodyAddForce(m_Limbs[i].body, 0.0f, scale * pull / kBodies[i].mass, 0.0f);
    }
    if (!IsSlow())
    {
        // The returned step is not used here; what counts is the time limit set on each body and
        // the flag.
        AdjustStep(step);
        const uint32_t halfStep = g_pGameClock ? g_pGameClock->m_Step / 2u : 0u;
        // Several steps can run at one game-clock time. The difference is then 0, never more than
        // half a step, so the pushing apart is done once for that time.
        if (now - m_LastPushTime > halfStep)
        {
            m_LastPushTime = now;
            if (g_pDynamicsManager)
                g_pDynamicsManager->PushApartRagDolls(this);
        }
    }
    Drive();
}

// Sweeps the neck and both calves along their coming move and limits the time of those that would
// hit something. Returns the step times the smallest fraction found, or the step unchanged when
// none fell below 0.9.
float CRagDollDynObject::AdjustStep(float step)
{
    if (!(m_Flags & RAGDOLL_ACTIVE))
    {
        m_Flags &= ~RAGDOLL_STEP_SHORTENED;
        return step;
    }
    float r = 0.9f;
    static constexpr struct
    {
        int32_t body;
        // In world units, matching the radii of 0.1 and 0.07 metres these bodies have in kBodies.
        float radius;
    } kSwept[3] = {{6, 10.0f}, {2, 7.0f}, {4, 7.0f}};
    for (const auto& swept : kSwept)
    {
        MdtBody* body = m_Limbs[swept.body].body;
        CEnvInstance* instance = m_Limbs[swept.body].modelRecord.instance;
        if (!instance || !g_pEnvironment || SpeedSquared(body) < 8.0f)
            continue;
        float v[3];
        MdtBodyGetLinearVelocity(body, v);
        // Metres per second become world units per step: 3 over a step of 0.05 gives a move of 15
        // units.
        const FVEC3 move = FVEC3(v[0], v[1], v[2]) * (KIT_UNITS_PER_METRE * step);
        const float asked = Length(move);
        if (asked <= 0.0f)
            continue;
        BSPHERE sphere;
        sphere.Set(KitToWorld(BodyPosition(body)), swept.radius);
        const FVEC3 from = sphere.centre;
        // The doll's own instance is hidden during the sweep so that the sphere does not stop
        // against it; the earlier state is put back straight after.
        const int32_t wasVisible = instance->SetVisible(0, 0);
        int32_t result = 0;
        g_pEnvironment->MoveSphere(instance->GetRoot(), sphere, move, 0, m_SweepMask, &result);
        instance->SetVisible(wasVisible, 0);
        // The share of the move that was free: 6 units out of 15 give 0.4. The floor of 0.1 keeps
        // a blocked limb from reducing the step to nothing.
        const float t = std::max(Length(sphere.centre - from) / asked, 0.1f);
        // The flag still tells of the previous call. After a shortened step, fractions of 0.25 or
        // less are passed over, so a limb pressed against a wall cannot hold the doll almost still
        // step after step.
        if (t < r && (!(m_Flags & RAGDOLL_STEP_SHORTENED) || t > 0.25f))
        {
            MdtBodySetSafeTime(body, step * t);
            r = t;
        }
    }
    if (r < 0.9f)
    {
        m_Flags |= RAGDOLL_STEP_SHORTENED;
        return step * r;
    }
    m_Flags &= ~RAGDOLL_STEP_SHORTENED;
    return step;
}
