// How the rag doll's bodies take the pose of a character's skeleton, drive
// the skeleton while they fall, and give the pose back when he gets up.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/KitUnits.h"
#include "dynamics/RagDollDynObject.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The bone that starts a body's segment. The segment ends at the bone of the next entry, so the
// order of the table carries meaning and entries cannot be moved alone.
struct BoneEntry
{
    const char* name;
    // RAGDOLL_NO_BODY for a bone that merely closes the segment before it.
    int32_t body;
};

// Entry 1 (left thigh) to entry 2 (left calf) is body 1, entry 2 to entry 3 (left foot) is body 2,
// and the foot starts no body. kEntryOfBody is the inverse of the body column and must change with
// it.
constexpr BoneEntry kBones[RAGDOLL_BONE_ENTRIES] = {
    {"BIP01", 0},
    {"BIP01 L THIGH", 1},
    {"BIP01 L CALF", 2},
    {"BIP01 L FOOT", RAGDOLL_NO_BODY},
    {"BIP01 R THIGH", 3},
    {"BIP01 R CALF", 4},
    {"BIP01 R FOOT", RAGDOLL_NO_BODY},
    {"BIP01 SPINE3", 5},
    {"BIP01 NECK", 6},
    {"BIP01 HEAD", RAGDOLL_NO_BODY},
    {"BIP01 L UPPERARM", 7},
    {"BIP01 L FOREARM", 8},
    {"BIP01 L HAND", RAGDOLL_NO_BODY},
    {"BIP01 R UPPERARM", 9},
    {"BIP01 R FOREARM", 10},
    {"BIP01 R HAND", RAGDOLL_NO_BODY},
};

// The bone-table entry of each body.
constexpr int32_t kEntryOfBody[RAGDOLL_BODY_COUNT] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14};
// Bodies that sit at a joint rather than on the middle of their segment, and
// the entry of that joint.
constexpr int32_t kBodyAtEntry[RAGDOLL_BODY_COUNT] = {0, -1, -1, -1, -1, 7, 9, -1, -1, -1, -1};

// The joints: parent body, child body, kind (0 limb, 1 knee, 2 elbow).
constexpr int32_t kJointBodies[RAGDOLL_JOINT_COUNT][3] = {{0, 1, 0}, {0, 3, 0}, {0, 5, 0}, {5, 6, 0},
                                                          {1, 2, 1}, {3, 4, 1}, {5, 7, 0}, {5, 9, 0},
                                                          {7, 8, 2}, {9, 10, 2}};

// Head of a singly linked list that owns its maps, one per model, newest first. Started dolls keep
// plain pointers into it.
CRagdollLookupList* s_pLookups = nullptr;

// Matrices here hold an axis in each of rows 0 to 2 and the translation apart from them, so a row
// is a direction in the parent space.
FVEC3 Row(const _MATRIX& m, int32_t r)
{
    return FVEC3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

void SetRow(_MATRIX& m, int32_t r, const FVEC3& v)
{
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

// v in the frame whose rows are the axes.
FVEC3 IntoFrame(const _MATRIX& frame, const FVEC3& v)
{
    // Three dot products undo the rotation only while the rows are orthonormal, which is why body
    // frames go through Orthonormal first. The translation is ignored: callers pass differences or
    // directions.
    return FVEC3(Dot(v, Row(frame, 0)), Dot(v, Row(frame, 1)), Dot(v, Row(frame, 2)));
}

// v given in the frame, in the world.
FVEC3 OutOfFrame(const _MATRIX& frame, const FVEC3& v)
{
    return Row(frame, 0) * v.x + Row(frame, 1) * v.y + Row(frame, 2) * v.z;
}

// Any unit vector at right angles to the unit vector.
FVEC3 AnyPerpendicular(const FVEC3& d)
{
    // Crossing with a nearly parallel vector would give almost nothing to normalise. Below 0.9 the
    // x axis is far enough from d; for d = (1, 0, 0) the y axis is taken instead and the result is
    // (0, 0, 1).
    const FVEC3 side = std::fabs(d.x) < 0.9f ? FVEC3(1.0f, 0.0f, 0.0f) : FVEC3(0.0f, 1.0f, 0.0f);
    return Normalised(Cross(d, side));
}

// The rotation rows of the matrix made orthonormal, no translation.
_MATRIX Orthonormal(const _MATRIX& m)
{
    // The bone matrices may carry scale, or be shrunk to nothing, and neither can go into a rigid
    // body's transform.
    FVEC3 r0 = Normalised(Row(m, 0));
    if (LengthSquared(r0) == 0.0f)
        r0 = FVEC3(1.0f, 0.0f, 0.0f);
    // Takes out the part of row 1 that lies along row 0. What is left is at right angles to it, or
    // too short to use when the two rows were parallel.
    FVEC3 r1 = Row(m, 1) - r0 * Dot(Row(m, 1), r0);
    r1 = LengthSquared(r1) > 1e-12f ? Normalised(r1) : AnyPerpendicular(r0);
    _MATRIX out;
    out.Identity();
    SetRow(out, 0, r0);
    SetRow(out, 1, r1);
    // Row 2 of the input is never read: the cross product makes the frame right-handed whatever
    // the input was.
    SetRow(out, 2, Cross(r0, r1));
    return out;
}

// The kit's quaternions put w first and QUATERNION puts it last, so each crossing between the two
// reorders the four numbers.
void ToQuaternion(const _MATRIX& m, QUATERNION& out)
{
    float q[4];
    MeQuaternionFromMatrix(m.m, q);
    out = QUATERNION{q[1], q[2], q[3], q[0]};
}

void FromPositionRotation(const FVEC3& position, const QUATERNION& rotation, _MATRIX& out)
{
    const float q[4] = {rotation.w, rotation.x, rotation.y, rotation.z};
    MeMatrixFromQuaternion(q, out.m);
    // The last column and the corner are written by hand so that the result is a complete affine
    // matrix, fit for Product and AffineInverse.
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
    out.SetTranslation(position);
    out.m[3][3] = 1.0f;
}

void Slerp(const QUATERNION& a, const QUATERNION& b, float t, QUATERNION& out)
{
    const float qa[4] = {a.w, a.x, a.y, a.z};
    const float qb[4] = {b.w, b.x, b.y, b.z};
    float q[4];
    MeQuaternionSlerp(qa, qb, t, q);
    out = QUATERNION{q[1], q[2], q[3], q[0]};
}

// Applies a first and b second: a joint relative to its parent times the parent's matrix gives the
// joint in the parent's space.
_MATRIX Product(const _MATRIX& a, const _MATRIX& b)
{
    _MATRIX out = a;
    out.Multiply(b);
    return out;
}

// What a pose of the skeleton gives the bodies: the bone joints' points, each
// body's frame (world units) and the bone lengths (metres).
struct BodyFrames
{
    FVEC3 bones[RAGDOLL_BONE_ENTRIES];
    _MATRIX frames[RAGDOLL_BODY_COUNT];
    // From the body's centre to the joint that starts its segment, in the body's own axes.
    FVEC3 boneOffsets[RAGDOLL_BODY_COUNT];
    // Thigh, calf, upper arm and forearm, measured on the left side, then the spine segment.
    float lengths[5];
};

// Shared by the rest pose in GenerateLookups and the live pose in Pose, so that offsets taken from
// either are relative to frames built the same way and can be blended in Drive.
void MeasureFrames(const _MATRIX* world, const CRagdollLookupList& lookup, BodyFrames& out)
{
    for (int32_t e = 0; e < RAGDOLL_BONE_ENTRIES; ++e)
        out.bones[e] = world[lookup.jointOfEntry[e]].GetTranslation();
    for (int32_t b = 0; b < RAGDOLL_BODY_COUNT; ++b)
    {
        const int32_t e = kEntryOfBody[b];
        // A limb's body sits halfway along its segment: a thigh joint at height 90 and a calf
        // joint at 50 put the body at 70. The pelvis and spine bodies sit at their own joints, and
        // body 6 at the head joint that ends its segment.
        const FVEC3 position =
            kBodyAtEntry[b] >= 0 ? out.bones[kBodyAtEntry[b]] : (out.bones[e] + out.bones[e + 1]) * 0.5f;
        out.frames[b] = Orthonormal(world[lookup.jointOfEntry[e]]);
        out.frames[b].SetTranslation(position);
        // Drive adds this back, turned by the body's current rotation, to find the joint again
        // from the simulated body.
        out.boneOffsets[b] = IntoFrame(out.frames[b], out.bones[e] - position);
    }
    const int32_t segments[5][2] = {{1, 2}, {2, 3}, {10, 11}, {11, 12}, {7, 8}};
    for (int32_t i = 0; i < 5; ++i)
        out.lengths[i] = Length(out.bones[segments[i][1]] - out.bones[segments[i][0]]) * KIT_METRES_PER_UNIT;
}

// A follower joint relative to its body's frame: offset and rotation.
void MeasureFollower(const _MATRIX& joint, const _MATRIX& body, FVEC3& offset, QUATERNION& rotation)
{
    // Joint times inverse body is the joint as seen from the body. Drive multiplies the blended
    // result by the body's new frame, which reverses this step.
    _MATRIX inverse;
    AffineInverse(body, inverse);
    const _MATRIX relative = Product(joint, inverse);
    offset = relative.GetTranslation();
    // A quaternion holds rotation alone, so scale has to be removed before the conversion.
    ToQuaternion(Orthonormal(relative), rotation);
}

// The body's transform in world units.
_MATRIX BodyFrame(MdtBody* body)
{
    _MATRIX m;
    MdtBodyGetTransform(body, m.m);
    // The kit keeps positions in its own units; the rotation rows need no conversion.
    m.SetTranslation(KitToWorld(m.GetTranslation()));
    return m;
}
} // namespace

// Looks a map up by the model's address. Null means the model was never mapped or its skeleton did
// not qualify, and Pose then refuses the character.
const CRagdollLookupList* CRagDollDynObject::FindLookup(const CEnvObject* model)
{
    for (const CRagdollLookupList* l = s_pLookups; l; l = l->next)
        if (l->modelKey == model)
            return l;
    return nullptr;
}

// A started doll reads its map through m_pLookup at each drive, so this must not run while a doll
// still carries a character.
void CRagDollDynObject::FreeLookupMemory()
{
    while (s_pLookups)
    {
        // The link is read before the node that holds it is destroyed.
        CRagdollLookupList* next = s_pLookups->next;
        TrackedDelete("CRagDollDynObject::FreeLookupMemory", s_pLookups);
        s_pLookups = next;
    }
}

// Builds the map once per model; later calls for the same model return at once. It is linked into
// the list as the last step, so a skeleton that fails a test leaves nothing behind.
void CRagDollDynObject::GenerateLookups(CAnimInstance* instance)
{
    if (!instance || !instance->m_pObject || FindLookup(instance->m_pObject) ||
        instance->GetJointCount() != RAGDOLL_SKELETON_JOINTS)
        return;
    uint8_t jointOfEntry[RAGDOLL_BONE_ENTRIES];
    for (int32_t e = 0; e < RAGDOLL_BONE_ENTRIES; ++e)
    {
        const uint32_t hash = HashString(kBones[e].name);
        int32_t joint = -1;
        // The first matching node wins, and its index must fit the fixed arrays of 40 joints.
        for (const CEnvObject* node : instance->m_Nodes)
            if (joint < 0 && IsConnectorNode(node) && node->m_MeshKind == NODEKIND_JOINT &&
                node->m_NodeHash == hash && node->m_NodeIndex >= 0 &&
                node->m_NodeIndex < RAGDOLL_SKELETON_JOINTS)
                joint = node->m_NodeIndex;
        // One missing bone rejects the whole skeleton, because each body needs both ends of its
        // segment.
        if (joint < 0)
            return;
        jointOfEntry[e] = uint8_t(joint);
    }
    TrackedPtr<CRagdollLookupList> lookup =
        TrackedNew<CRagdollLookupList>("CRagDollDynObject::GenerateLookups", MEMCAT_DEFAULT);
    if (!lookup)
        return;
    CRagdollLookupList& l = *lookup;
    std::memset(&l, 0, sizeof(l));
    std::memcpy(l.jointOfEntry, jointOfEntry, sizeof(jointOfEntry));
    int32_t bodyOfJoint[RAGDOLL_SKELETON_JOINTS];
    // Three states: -1 for a joint outside the bone table, RAGDOLL_NO_BODY for a bone that ends a
    // segment, otherwise the body that moves the joint.
    std::fill(std::begin(bodyOfJoint), std::end(bodyOfJoint), -1);
    for (int32_t e = 0; e < RAGDOLL_BONE_ENTRIES; ++e)
        bodyOfJoint[jointOfEntry[e]] = kBones[e].body;
    const CEnvObject* nodeOfJoint[RAGDOLL_SKELETON_JOINTS] = {};
    // Several nodes may share a joint index. The first one stands for the joint, and the loop
    // below skips the rest, so a joint is listed as a follower at most once and the count stays
    // within 40.
    for (const CEnvObject* node : instance->m_Nodes)
        if (node->m_MeshKind == NODEKIND_JOINT && node->m_NodeIndex >= 0 &&
            node->m_NodeIndex < RAGDOLL_SKELETON_JOINTS && !nodeOfJoint[node->m_NodeIndex])
            nodeOfJoint[node->m_NodeIndex] = node;
    // Joints without a body of their own are tied to the nearest ancestor that has one. A finger
    // under a hand under the left forearm climbs past the hand, which has no body, and follows
    // body 8. With no such ancestor the joint is left out and Drive does not place it as a
    // follower.
    for (const CEnvObject* node : instance->m_Nodes)
    {
        const int32_t j = node->m_NodeIndex;
        if (node->m_MeshKind != NODEKIND_JOINT || j < 0 || j >= RAGDOLL_SKELETON_JOINTS ||
            nodeOfJoint[j] != node || (bodyOfJoint[j] >= 0 && bodyOfJoint[j] != RAGDOLL_NO_BODY))
            continue;
        for (const CEnvObject* p = node->m_pParentLevel; p; p = p->m_pParentLevel)
        {
            const int32_t pj = p->m_NodeIndex;
            if (pj >= 0 && pj < RAGDOLL_SKELETON_JOINTS && bodyOfJoint[pj] >= 0 &&
                bodyOfJoint[pj] != RAGDOLL_NO_BODY)
            {
                l.followers[l.followerCount++] =
                    CRagdollLookupList::Follower{uint8_t(j), uint32_t(bodyOfJoint[pj])};
                break;
            }
        }
    }
    for (int32_t b = 0; b < RAGDOLL_BODY_COUNT; ++b)
    {
        const uint8_t joint = jointOfEntry[kEntryOfBody[b]];
        const CEnvObject* node = nodeOfJoint[joint];
        const CEnvObject* parent = node ? node->m_pParentLevel : nullptr;
        // A bone joint whose node has no parent is stored with parent 0.
        l.bodyJoint[b] = CRagdollLookupList::BodyJoint{joint, uint8_t(parent ? parent->m_NodeIndex : 0)};
    }
    l.modelKey = instance->m_pObject;

    // The followers' reference places on the skeleton's rest pose, every
    // joint evaluated (the layers are set up before the instance first poses).
    if (const EvoTransformData* rest = GetSkeleton(instance->m_pObject))
    {
        _MATRIX model[RAGDOLL_SKELETON_JOINTS];
        for (_MATRIX& m : model)
            m.Identity();
        // The product takes the parent's matrix as it stands at that moment, so the nodes must be
        // listed parents first.
        for (const CEnvObject* node : instance->m_Nodes)
        {
            const int32_t j = node->m_NodeIndex;
            if (j < 0 || j >= RAGDOLL_SKELETON_JOINTS || j >= rest->count)
                continue;
            const CEnvObject* parent = node->m_pParentLevel;
            model[j] = parent && parent->m_NodeIndex >= 0 && parent->m_NodeIndex < RAGDOLL_SKELETON_JOINTS
                           ? Product(rest->matrices[j], model[parent->m_NodeIndex])
                           : rest->matrices[j];
        }
        BodyFrames frames;
        MeasureFrames(model, l, frames);
        // The reference arrays run parallel to followers: index f is a place in that list, not a
        // joint number.
        for (int32_t f = 0; f < l.followerCount; ++f)
            MeasureFollower(model[l.followers[f].joint], frames.frames[l.followers[f].body],
                            l.referenceOffset[f], l.referenceRotation[f]);
    }
    // The list takes over ownership from the tracked pointer here.
    l.next = s_pLookups;
    s_pLookups = lookup.release();
}

// Moves the bodies onto the character's current pose and records what Drive and End need later.
// Returns 0 before anything in the doll is changed when the model has no map, the joint count
// differs or there are no world matrices.
int32_t CRagDollDynObject::Pose(CAnimInstance* instance)
{
    const CRagdollLookupList* lookup = instance ? FindLookup(instance->m_pObject) : nullptr;
    if (!lookup || instance->GetJointCount() != RAGDOLL_SKELETON_JOINTS || !instance->GetWorldMatrices())
        return 0;
    // The world matrices are read below, so a stale pose has to be evaluated first.
    if (!instance->IsPoseValid())
        instance->UpdatePose(0, 0);
    for (int32_t j = 0; j < RAGDOLL_SKELETON_JOINTS; ++j)
    {
        // End puts these keys back before it keeps the lying pose. A joint without a key is saved
        // as no offset and no rotation.
        const POSROTKEY* key = instance->GetJointKey(j);
        m_SavedKeys[j] = key ? *key : POSROTKEY{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    }
    // How far above the pelvis the search for ground begins; see GroundUnder.
    m_GroundOffset = 85.0f;
    m_pLookup = lookup;
    BodyFrames f;
    MeasureFrames(instance->GetWorldMatrices(), *lookup, f);
    // How the pelvis stands relative to the character's origin at the start. GetCharacterPosition
    // subtracts it to get from the falling pelvis back to the origin.
    m_PelvisOffset = f.bones[0] - instance->m_Matrix.GetTranslation();
    for (int32_t b = 0; b < RAGDOLL_BODY_COUNT; ++b)
    {
        _MATRIX kit = f.frames[b];
        kit.SetTranslation(WorldToKit(f.frames[b].GetTranslation()));
        MdtBodySetTransform(m_Limbs[b].body, kit.m);
        // Kept in world units, unlike the transform just given to the kit.
        m_Limbs[b].lastPosition = f.frames[b].GetTranslation();
        m_BoneOffset[b] = f.boneOffsets[b];
        // A capsule lies along its segment, whichever way the bone's own axes point.
        if (m_Limbs[b].model.m_Kind == DYNMODEL_SPHYL)
        {
            // Turns the capsule inside its body so that its local z axis runs along the segment.
            // The other two rows are free to point anywhere square to it, since a capsule is
            // round. A segment of no length gives no direction, and the shape keeps the transform
            // it had.
            const int32_t e = kEntryOfBody[b];
            const FVEC3 along = Normalised(IntoFrame(f.frames[b], f.bones[e + 1] - f.bones[e]));
            if (LengthSquared(along) > 0.0f)
            {
                _MATRIX relative;
                relative.Identity();
                const FVEC3 x = AnyPerpendicular(along);
                SetRow(relative, 0, x);
                SetRow(relative, 1, Cross(along, x));
                SetRow(relative, 2, along);
                McdModelSetRelativeTransform(m_Limbs[b].model.m_pModel, relative.m);
            }
        }
    }
    for (int32_t i = 0; i < 4; ++i)
        m_BoneLengths[i] = f.lengths[i];
    m_SpineLength = f.lengths[4];
    m_JointSet.Allocate(64);
    for (int32_t e = 0; e < RAGDOLL_BONE_ENTRIES; ++e)
        m_JointSet.Set(lookup->jointOfEntry[e]);
    // Comes after the body frames are measured, since the joint axes are expressed in them.
    SetJointFrames(f.bones, f.frames);
    const _MATRIX* world = instance->GetWorldMatrices();
    // The followers' places at the moment of the fall, from which Drive blends towards the rest
    // pose.
    for (int32_t k = 0; k < lookup->followerCount; ++k)
        MeasureFollower(world[lookup->followers[k].joint], f.frames[lookup->followers[k].body],
                        m_StartOffset[k], m_StartRotation[k]);
    return 1;
}

// Anchors each joint where the child's segment begins and lines its axes up with the current pose.
// It reads the character's facing from m_pCharacter, so that must be set before Pose is called.
void CRagDollDynObject::SetJointFrames(const FVEC3 bones[RAGDOLL_BONE_ENTRIES], const _MATRIX frames[])
{
    const FVEC3 forward = m_pCharacter ? Normalised(Row(m_pCharacter->m_Matrix, 2)) : FVEC3(0.0f, 0.0f, 1.0f);
    for (int32_t k = 0; k < RAGDOLL_JOINT_COUNT; ++k)
    {
        MdtConstraint* joint = m_pJoints[k];
        if (!joint)
            continue;
        const int32_t parent = kJointBodies[k][0], child = kJointBodies[k][1];
        const int32_t e = kEntryOfBody[child];
        const FVEC3 anchor = WorldToKit(bones[e]);
        FVEC3 along = Normalised(bones[e + 1] - bones[e]);
        // A bone of no length is treated as hanging straight down, so the axes below stay defined.
        if (LengthSquared(along) == 0.0f)
            along = FVEC3(0.0f, -1.0f, 0.0f);
        // Kinds 1 and 2 turn about a single axis, square to both the bone and the character's
        // facing. For a leg pointing down (0, -1, 0) and a facing of (0, 0, 1) that is (-1, 0, 0);
        // an elbow in the same position gets (1, 0, 0).
        if (kJointBodies[k][2])
        {
            // Knees bend back and elbows forward as the angle grows.
            FVEC3 axis = Cross(along, forward);
            // A bone pointing straight along the facing has no cross product with it, so some
            // perpendicular has to do.
            if (LengthSquared(axis) < 1e-6f)
                axis = AnyPerpendicular(along);
            axis = Normalised(axis);
            if (kJointBodies[k][2] == 2)
                axis = axis * -1.0f;
            MdtConstraintSetPosition(joint, anchor.x, anchor.y, anchor.z);
            MdtConstraintSetAxis(joint, axis.x, axis.y, axis.z);
            continue;
        }
        // The child's second axis with its part along the bone removed, giving a direction square
        // to the bone from which twist can be measured.
        FVEC3 reference = Row(frames[child], 1) - along * Dot(Row(frames[child], 1), along);
        reference = LengthSquared(reference) > 1e-8f ? Normalised(reference) : AnyPerpendicular(along);
        // The same two world directions are written once in the parent's axes and once in the
        // child's. They coincide in this pose and drift apart as the bodies turn, which is what
        // the joint measures.
        const FVEC3 a1 = IntoFrame(frames[parent], along);
        const FVEC3 a2 = IntoFrame(frames[child], along);
        const FVEC3 r1 = IntoFrame(frames[parent], reference);
        const FVEC3 r2 = IntoFrame(frames[child], reference);
        MdtConstraintSetPosition(joint, anchor.x, anchor.y, anchor.z);
        MdtConstraintSetAxis(joint, a1.x, a1.y, a1.z);
        MdtConstraintSetSecondaryAxis(joint, a2.x, a2.y, a2.z);
        const float first[3] = {r1.x, r1.y, r1.z};
        const float second[3] = {r2.x, r2.y, r2.z};
        MdtConstraintSetReferenceAxes(joint, first, second);
    }
}

// Hands the character over to the physics: pose first, then bodies and joints enabled, then the
// shapes put into the space. The doll counts as active only at the end.
void CRagDollDynObject::Start(CAnimInstance* instance)
{
    m_pCharacter = instance;
    // On failure the character is let go again and the doll stays inactive, with no flag of the
    // character touched.
    if (!Pose(instance))
    {
        m_pCharacter = nullptr;
        return;
    }
    const uint32_t now = GameNow();
    m_StartTime = now;
    m_StepsRun = 0;
    // Taken before the rag-doll flag goes in, so End can put that one bit back as it was.
    m_SavedInstanceFlags = instance->m_Flags;
    instance->m_Flags |= RAGDOLL_INSTANCE_FLAG;
    m_pInstance = instance;
    for (Limb& limb : m_Limbs)
    {
        // A pooled doll may have been used before, and no motion from an earlier fall may carry
        // over.
        MdtBodySetLinearVelocity(limb.body, 0.0f, 0.0f, 0.0f);
        MdtBodySetAngularVelocity(limb.body, 0.0f, 0.0f, 0.0f);
        MdtBodyEnable(limb.body);
    }
    for (MdtConstraint* joint : m_pJoints)
        MdtConstraintEnable(joint);
    instance->SetFlags(instance->GetFlags() | RAGDOLL_DRIVEN_FLAG);
    for (Limb& limb : m_Limbs)
    {
        // Every limb meets the floors around the character.
        limb.modelRecord.instance = instance;
        // Drive fills this in once the character passes into another zone.
        limb.modelRecord.secondInstance = nullptr;
        limb.model.AddToSpace();
    }
    // Limbs overlap where they join, so all 55 pairs among the 11 are kept from colliding; the
    // joint limits hold the doll in shape instead.
    for (int32_t a = 0; a < RAGDOLL_BODY_COUNT; ++a)
        for (int32_t b = a + 1; b < RAGDOLL_BODY_COUNT; ++b)
            DisableModelPair(&m_Limbs[a].model, &m_Limbs[b].model);
    if (g_pDynamicsManager)
        g_pDynamicsManager->DisableRagDollCollisions(this);
    m_LastPushTime = now;
    m_Flags |= RAGDOLL_ACTIVE;
}

// Writes the skeleton from the bodies: the character's own position first, then the joints with
// bodies, their followers, the children of marked joints, and last the model-space and inverse
// matrices. Later passes overwrite earlier ones, so their order matters.
void CRagDollDynObject::Drive()
{
    CAnimInstance* instance = m_pCharacter;
    const CRagdollLookupList* lookup = m_pLookup;
    if (!instance || !lookup || instance->m_WorldMatrices.size() < size_t(RAGDOLL_SKELETON_JOINTS))
        return;
    _MATRIX frames[RAGDOLL_BODY_COUNT];
    for (int32_t b = 0; b < RAGDOLL_BODY_COUNT; ++b)
        frames[b] = BodyFrame(m_Limbs[b].body);

    // The old position is kept because changing zones needs both ends of the move.
    const FVEC3 oldPosition = instance->m_Matrix.GetTranslation();
    FVEC3 newPosition;
    if (!GetCharacterPosition(newPosition))
        newPosition = oldPosition;
    instance->m_Matrix.SetTranslation(newPosition);
    if (g_pEnvironment)
    {
        CEnvInstance* zone = g_pEnvironment->RehomeDynamicInstance(instance, oldPosition, newPosition);
        // A body falling through an opening with no portal in it (a doorway
        // out to the open ground) meets the ground of whichever zone holds
        // the ground under it, not only its own zone's.
        if (!zone)
            if (CEnvInstance* ground = g_pEnvironment->FindGround(newPosition, nullptr);
                ground && ground != instance->GetRoot())
                zone = ground;
        // All limbs share the zone the character is in or over, so none of them loses the floor
        // there. With no zone found, the one set earlier stays.
        if (zone)
            for (Limb& limb : m_Limbs)
                limb.modelRecord.secondInstance = zone;
    }

    std::vector<_MATRIX>& world = instance->m_WorldMatrices;
    // Marks the joints placed in this call; the last loop leaves the others' matrices alone.
    CBitArray written(RAGDOLL_SKELETON_JOINTS);
    for (int32_t b = 0; b < RAGDOLL_BODY_COUNT; ++b)
    {
        const int32_t j = lookup->jointOfEntry[kEntryOfBody[b]];
        _MATRIX m = frames[b];
        // From the body's centre back to the bone joint, reversing the offset measured in Pose.
        m.SetTranslation(frames[b].GetTranslation() + OutOfFrame(frames[b], m_BoneOffset[b]));
        // A marked joint is drawn shrunk to a thousandth. Scaling just the rotation rows leaves it
        // in its place.
        if (instance->IsJointMarked(j))
            for (int32_t r = 0; r < 3; ++r)
                SetRow(m, r, Row(m, r) * 0.001f);
        world[size_t(j)] = m;
        written.Set(uint32_t(j));
    }
    // Goes from 0 to 1 over 2000 ticks of the game clock and then stays: 500 ticks give 0.25.
    // Followers thus ease out of the pose of the fall into their rest places instead of jumping.
    const float a = std::min(float(GameNow() - m_StartTime) * 0.0005f, 1.0f);
    for (int32_t f = 0; f < lookup->followerCount; ++f)
    {
        const FVEC3 offset = m_StartOffset[f] + (lookup->referenceOffset[f] - m_StartOffset[f]) * a;
        QUATERNION rotation;
        Slerp(m_StartRotation[f], lookup->referenceRotation[f], a, rotation);
        _MATRIX relative;
        FromPositionRotation(offset, rotation, relative);
        world[size_t(lookup->followers[f].joint)] = Product(relative, frames[lookup->followers[f].body]);
        written.Set(lookup->followers[f].joint);
    }
    // A child of a marked joint takes its matrix whole, so it collapses onto that joint. This runs
    // after the bodies and followers, whose result it replaces.
    for (const CEnvObject* node : instance->m_Nodes)
    {
        const CEnvObject* parent = node->m_pParentLevel;
        if (node->m_NodeIndex >= 0 && node->m_NodeIndex < RAGDOLL_SKELETON_JOINTS && parent &&
            instance->IsJointMarked(parent->m_NodeIndex))
        {
            world[size_t(node->m_NodeIndex)] = world[size_t(parent->m_NodeIndex)];
            written.Set(uint32_t(node->m_NodeIndex));
        }
    }
    // Taken after the character has been moved, so the model matrices fit his new position.
    _MATRIX toModel;
    AffineInverse(instance->m_Matrix, toModel);
    for (int32_t j = 0; j < RAGDOLL_SKELETON_JOINTS; ++j)
        if (written.Test(uint32_t(j)))
        {
            instance->m_ModelMatrices[size_t(j)] = Product(world[size_t(j)], toModel);
            AffineInverse(world[size_t(j)], instance->m_InverseMatrices[size_t(j)]);
        }
    // The matrices just written stand as the current pose, and Pose would not evaluate it anew.
    instance->SetPoseValid(1);
    instance->SetWorldValid(1);
}

// Tests a vertical line of 200 units. With m_GroundOffset at 85 and the pelvis at 100 it runs from
// 185 down to -15. When nothing is hit, ground keeps the value the caller gave it, which End
// relies on.
int32_t CRagDollDynObject::GroundUnder(const FVEC3& point, float pelvisHeight, float& ground) const
{
    if (!g_pEnvironment)
        return 0;
    CollisionResult hit{};
    const FVEC3 from(point.x, pelvisHeight + m_GroundOffset, point.z);
    const FVEC3 to(point.x, pelvisHeight + m_GroundOffset - 200.0f, point.z);
    if (!g_pEnvironment->LineTestSimple(from, to, &hit, 0))
        return 0;
    ground = hit.worldPoint.y;
    return 1;
}

int32_t CRagDollDynObject::GetCharacterPosition(FVEC3& out) const
{
    FVEC3 pelvis;
    if (!GetMainPosition(pelvis))
        return 0;
    // Lying, his pelvis is far nearer the ground than it stood above his feet
    // when he fell: the ground his body lies on holds him up, where the
    // hand-back will stand him.
    out = pelvis - m_PelvisOffset;
    // With the pelvis lying at 20 and an offset of 90 the character would stand at -70; ground at
    // 0 lifts him to 0. The line starts from the pelvis height, as the lowered point may already
    // be under the floor.
    float ground;
    if (GroundUnder(out, pelvis.y, ground))
        out.y = std::max(out.y, ground);
    return 1;
}

// Ends the fall and parks the doll for reuse. With giveBack the character also takes over the
// lying pose and is stood up at the given x and z; without it he keeps the driven flag and the
// result is 0.
float CRagDollDynObject::End(FVEC3& position, int32_t giveBack, int32_t reparent)
{
    CAnimInstance* instance = m_pCharacter;
    float facing = 0.0f;
    if (instance)
    {
        // Restores this one bit from the saved flags and keeps changes made to the others during
        // the fall.
        instance->m_Flags =
            (instance->m_Flags & ~RAGDOLL_INSTANCE_FLAG) | (m_SavedInstanceFlags & RAGDOLL_INSTANCE_FLAG);
        if (giveBack)
        {
            if (reparent && g_pEnvironment)
            {
                CEnvInstance* ground = g_pEnvironment->FindGround(position, nullptr);
                // Moves him only when the ground belongs to another root, and never under himself.
                if (ground && ground != instance->GetRoot() && ground != instance)
                    ground->AttachChild(instance);
            }
            // The joints take their keys from where the doll left them, so the
            // animation he plays next starts from his body lying as it lies,
            // never from the pose he had when he fell; a joint the skeleton
            // draws shrunk keeps its saved key.
            for (int32_t j = 0; j < RAGDOLL_SKELETON_JOINTS; ++j)
                instance->SetJointKey(j, m_SavedKeys[j]);
            instance->KeepWorldPose();
            // The bodies still hold their last simulated places here. Body 6 sits at the head
            // joint, so the pair gives the direction in which he lies.
            const FVEC3 pelvis = BodyFrame(m_Limbs[0].body).GetTranslation();
            const FVEC3 neck = BodyFrame(m_Limbs[6].body).GetTranslation();
            // Measured from the z axis towards x and negated. A head lying towards +x gives -90,
            // and the rotation set below negates it again to 90.
            facing = -std::atan2(neck.x - pelvis.x, neck.z - pelvis.z) * (180.0f / float(M_PI));
            // Stand where the pelvis lay, facing from the pelvis to the neck.
            position.y = pelvis.y;
            // position.y already holds the pelvis height, which stays when no ground is found.
            GroundUnder(position, pelvis.y, position.y);
            instance->SetPosition(position, 0);
            instance->SetRotation(FVEC3(0.0f, WrapAngle360(-facing), 0.0f));
            // Asks each layer for a blend, so that the next animation starts out of the lying
            // pose.
            for (int32_t i = 0; i < instance->GetLayerCount(); ++i)
                instance->GetLayer(i)->m_Flags |= CAnimLayer::BLEND_REQUESTED;
            instance->SetFlags(instance->GetFlags() & ~RAGDOLL_DRIVEN_FLAG);
            instance->Invalidate();
        }
    }
    // Done with or without a character: the bodies are stopped, disabled and taken out of the
    // space, which is the state Start expects to find.
    for (Limb& limb : m_Limbs)
    {
        MdtBodySetLinearVelocity(limb.body, 0.0f, 0.0f, 0.0f);
        MdtBodySetAngularVelocity(limb.body, 0.0f, 0.0f, 0.0f);
        MdtBodyDisable(limb.body);
        limb.model.RemoveFromSpace();
    }
    for (MdtConstraint* joint : m_pJoints)
        MdtConstraintDisable(joint);
    m_Flags &= ~RAGDOLL_ACTIVE;
    return facing;
}
