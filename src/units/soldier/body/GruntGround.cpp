// The ground under a soldier's body: a kneeling or upright soldier whose head
// meets a surface is laid on it, a lying or dead body follows the slope under
// three points of it, and for the mover step he hangs under the world's
// platform instance, which carries the pose of what he lies on. After the
// step he is taken off it and set on the floor under his feet again.

#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/CollisionResult.h"
#include "world/space/OcTree.h"

#include <cmath>

namespace
{
// The surface classes the ground searches accept.
constexpr uint32_t GROUND_MASK = 0x100011c;
// The ground probe's reach and the depth a body is laid into what it found.
constexpr float PROBE_REACH = 30.000002f;
constexpr float LAY_DEPTH = 15.000001f;
// A body on a steeper slope than this is asked to kneel.
constexpr float SLOPE_LIMIT = 35.0f;
// The floor contacts of the three body points.
constexpr int32_t BODY_CONTACTS = 3;
// Head forward, feet back, in his own frame.
constexpr FVEC3 BODY_POINTS[3] = {{0.0f, 0.0f, 10.0f}, {-40.0f, 0.0f, -110.0f}, {40.0f, 0.0f, -110.0f}};

CEnvInstance* Platform()
{
    return g_pEnvironment ? g_pEnvironment->m_pPlatform : nullptr;
}

// The slopes of a body through its three points: the head against the feet
// (pitch) and one foot against the other (roll).
void ComputeBodySlopes(const FVEC3 (&points)[3], float& pitch, float& roll)
{
    SEGMENTANGLEQUERY query;
    query.point = points[0];
    query.a = points[1];
    query.b = points[2];
    ComputeSegmentAngles(query, pitch, roll);
}

// The lift of a body whose slope lies beyond the limit.
float SlopeLift(float slope)
{
    return 200.0f * std::sin((SLOPE_LIMIT - slope) * -0.008f);
}

bool BeyondSlopeLimit(float slope)
{
    return slope < -SLOPE_LIMIT || slope > SLOPE_LIMIT;
}
} // namespace

int32_t GetGruntGroundPos(CEnvInstance* instance, FVEC3& point, float lowest, CFloorContact* contact)
{
    float height = 0.0f;
    if (contact && contact->Update(point, &height))
    {
        point.y = height;
        return height < lowest ? 0 : 1;
    }
    CEnvInstance* root = instance ? instance->GetRoot() : nullptr;
    const COcTree* octree = root && root->m_pZone ? root->m_pZone->GetOcTree() : nullptr;
    if (!octree || !g_pEnvironment)
        return 0;
    NudgeOffOctreeBoundary(octree, point);
    FVEC3 hitPoint = point;
    CollisionResult* record = nullptr;
    const int32_t clear =
        g_pEnvironment->RayCast(root, FVEC3(point.x, point.y + 50.0f, point.z),
                                FVEC3(point.x, lowest, point.z), GROUND_MASK, &hitPoint, &record, nullptr);
    if (clear || !record)
    {
        if (contact)
            contact->Clear();
        return 0;
    }
    if (contact)
        contact->SetFromHit(*record);
    point = hitPoint;
    return 1;
}

int32_t CHLOGrunt::GroundStep(const FVEC3& position, const FVEC3& startRotation, const FVEC3& rotation)
{
    // A rider goes with his vehicle and a rag doll with its bodies: the
    // ground step is the walking soldier's.
    if (vehicle || (flags3 & GRUNT3_RAG_DOLL))
        return 0;
    CEnvInstance* platform = Platform();
    int32_t onPlatform = 0;
    if (GruntActionTable[action].posture != POSTURE_LYING && health > 0.0f)
    {
        groundSlope = groundSlopeSide = 0.0f;
        const GruntProbe& probe = probes[0];
        if (probe.distance < PROBE_REACH && platform)
        {
            // His body laid on the polygon his head met: the platform faces
            // along the probe's direction, turned upright.
            FVEC3 angles;
            GetDirectionAngles(probe.normal, angles);
            angles.x = 90.0f;
            const CWorldMover::Sphere& sphere = mover.m_Spheres[0];
            platform->SetRotation(angles);
            platform->SetPosition(
                position + sphere.offset - probe.normal * (sphere.radius - (LAY_DEPTH - probe.distance)), 0);
            onPlatform = 1;
        }
    }
    else
    {
        onPlatform = LyingGroundStep();
        if (rotation.x != startRotation.x || rotation.y != startRotation.y || rotation.z != startRotation.z)
            flags |= HLOFLAG_TURNED;
    }
    if (onPlatform && instance && platform)
        instance->AttachToPlatform(platform);
    return onPlatform && instance && platform ? 1 : 0;
}

int32_t CHLOGrunt::LyingGroundStep()
{
    const FVEC3 position = GetPosition();
    FVEC3 rotation;
    GetRotation(rotation);
    _MATRIX turn;
    turn.Identity();
    turn.RotateY(180.0f - rotation.y);
    FVEC3 points[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        turn.TransformNormal(BODY_POINTS[i], points[i]);
        points[i] = points[i] + position;
    }
    // His own body is no ground of his.
    const int32_t collidable = instance ? instance->SetCollidable(0, 0) : 0;
    int32_t found = 0;
    if (GruntActionTable[action].posture != POSTURE_LYING)
    {
        // A body dying on its feet: the ground down to 200 below the head.
        const float floor = points[0].y - 200.0f;
        for (int32_t i = 0; i < 3; ++i)
            found += GetGruntGroundPos(instance, points[i], floor, &floorContacts[BODY_CONTACTS + i]);
        if (found == 3)
            ComputeBodySlopes(points, groundSlope, groundSlopeSide);
        if (instance)
            instance->SetCollidable(collidable, 0);
        return 0;
    }
    const float floor = position.y - 75.0f;
    const FVEC3 above(position.x, position.y + 50.0f, position.z);
    CEnvInstance* root = instance ? instance->GetRoot() : nullptr;
    for (int32_t i = 0; i < 3; ++i)
    {
        CFloorContact& contact = floorContacts[BODY_CONTACTS + i];
        FVEC3 hit = points[i];
        if (contact.UpdateSegment(above, points[i], &hit) ||
            (g_pEnvironment &&
             !g_pEnvironment->RayCast(root, above, points[i], GROUND_MASK, &hit, nullptr, nullptr)))
        {
            points[i] = hit;
            ++found;
        }
        else if (GetGruntGroundPos(instance, hit, floor, &contact))
        {
            points[i] = hit;
            ++found;
        }
        else
            points[i].y = floor;
    }
    if (instance)
        instance->SetCollidable(collidable, 0);
    ComputeBodySlopes(points, groundSlope, groundSlopeSide);
    FVEC3 centre = (points[0] + points[1] + points[2]) * (1.0f / 3.0f);
    const float pitch = -groundSlope;
    const float roll = -groundSlopeSide;
    if (BeyondSlopeLimit(pitch))
    {
        centre.y += SlopeLift(pitch);
        if (TrySetStance(STANCE_KNEEL, 1))
        {
            baseStance = STANCE_KNEEL;
            flags3 &= ~GRUNT3_PROBE_PUSH;
        }
        else
            flags3 |= GRUNT3_PROBE_PUSH;
        mover.m_Flags |= MOVER_MODE_CHANGED;
    }
    if (BeyondSlopeLimit(roll))
    {
        centre.y += SlopeLift(roll);
        if (TrySetStance(STANCE_KNEEL, 1))
            baseStance = STANCE_KNEEL;
        mover.m_Flags |= MOVER_MODE_CHANGED;
    }
    if (CEnvInstance* platform = Platform())
    {
        platform->SetRotation(FVEC3(pitch, rotation.y, roll));
        platform->SetPosition(centre, 0);
    }
    return found == 3 ? 1 : 0;
}

void CHLOGrunt::LeavePlatform(CEnvInstance* zoneBeforeStep, FVEC3& position)
{
    if (!instance || !instance->IsOnPlatform())
        return;
    instance->DetachFromPlatform();
    if (mover.m_pZone != zoneBeforeStep || !g_pEnvironment)
        return;
    CEnvInstance* root = mover.m_pZone ? mover.m_pZone->GetRoot() : zone;
    CollisionResult hit;
    const int32_t collidable = instance->SetCollidable(0, 0);
    const int32_t found = g_pEnvironment->LineTest(root, FVEC3(position.x, position.y + 10.0f, position.z),
                                                   position, &hit, GROUND_MASK, nullptr);
    instance->SetCollidable(collidable, 0);
    if (!found || !hit.instance)
        return;
    mover.RecordFloorHit(hit);
    const FVEC3 point = hit.GetWorldPoint();
    if (point.y > position.y)
    {
        position.y = point.y;
        mover.m_Position.y = point.y;
    }
    mover.m_pZone = hit.instance->GetRoot();
}
