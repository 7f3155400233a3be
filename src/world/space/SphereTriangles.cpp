// The triangles near a sphere: which instances' triangle sets a sphere
// reaches through the zones and portals, the walk over their polygons, the
// count of polygons a moving sphere meets, and the camera's sphere kept off
// walls and above characters.

#include "world/space/SphereTriangles.h"

#include "Tessaro3/Core/geometry/BSPTree.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/CollisionResult.h"
#include "world/space/OcTree.h"
#include "world/space/Portal.h"
#include "world/space/QueryState.h"

#include <cmath>

namespace
{
// Collection mask bits.
enum : uint32_t
{
    CMASK_BY_STATE = 0x1,
    CMASK_SPHERE_HIDDEN = 0x2,
    CMASK_PORTALS = 0x4,
    CMASK_NO_CHARACTERS = 0x8,
    CMASK_CHARACTERS_UNPOSED = 0x10,
    CMASK_ANIMATED_UNPOSED = 0x20,
    CMASK_MOVABLE = 0x40,
    CMASK_STATE_8000 = 0x80,
    CMASK_STATE_4000000 = 0x100,
};

constexpr uint32_t STATE_MOVING_BODY = 0x1;
constexpr uint32_t STATE_8000 = 0x8000;
constexpr uint32_t STATE_4000000 = 0x4000000;
constexpr int32_t CAMERA_TRIANGLE_LIMIT = 30;

// One instance level whose triangles the walk visits. The pose switch says
// whether an animated instance's levels are taken in their current pose (1)
// or left to their bounds (0).
struct TriangleSet
{
    CEnvInstance* instance;
    CEnvObject* node;
    int32_t poseSwitch;
};

struct TriangleCollection
{
    TriangleSet sets[MAX_COLLISION_CANDIDATES];
    int32_t count = 0;
    uint32_t mask = 0;
    BSPHERE sphere{};
    // The radius within which an instance's bounds must come (the second
    // collection narrows it).
    float reach = 0.0f;
};
TriangleCollection s_Collection;

// The walk in progress, for the collision trees' polygon callback.
struct TriangleWalk
{
    SphereTriangleFn function = nullptr;
    SphereTriangleRequest* request = nullptr;
    // Polygons of the set the function answered non-zero for.
    int32_t visited = 0;
};
TriangleWalk s_Walk;

int32_t s_SweptPolygonCount = 0;

const FBSPTree* LevelTree(const CEnvObject* level)
{
    return level->m_pTreeInUse ? level->m_pTreeInUse : level->m_pTree;
}

float InstanceScale(const CEnvInstance* instance)
{
    const float scale = std::fmax(instance->m_Scale.x, std::fmax(instance->m_Scale.y, instance->m_Scale.z));
    return scale > 0.0f ? scale : 1.0f;
}

void AddSet(CEnvInstance* instance, CEnvObject* node, int32_t poseSwitch)
{
    if (s_Collection.count < MAX_COLLISION_CANDIDATES)
        s_Collection.sets[s_Collection.count++] = TriangleSet{instance, node, poseSwitch};
}

// The instance's levels with collision trees whose boxes the sphere reaches.
void OfferInstance(CEnvInstance* instance, int32_t poseSwitch)
{
    CEnvObject* object = instance->m_pObject;
    if (!object)
        return;
    instance->UpdateBounds();
    const float reach = instance->m_Sphere.radius + s_Collection.reach;
    if (LengthSquared(instance->m_Sphere.centre - s_Collection.sphere.centre) > reach * reach)
        return;
    if (object->m_Type == OTYPE_TRANSFORMANIM)
    {
        // Its levels move with the animation: the set stands for the whole
        // instance, for the callers that look at its place (the camera's lift).
        AddSet(instance, object, poseSwitch);
        return;
    }
    BSPHERE local;
    instance->InverseTransformPoint(s_Collection.sphere.centre, local.centre);
    local.radius = s_Collection.sphere.radius / InstanceScale(instance);
    for (CEnvObject* level = object; level; level = level->m_pNextLevel)
        if (LevelTree(level) && level->m_BoxA.OverlapsSphere(local))
            AddSet(instance, level, poseSwitch);
}

void OfferStatic(CEnvInstance* instance)
{
    WorldQueryState& q = GetWorldQueryState();
    if (instance->m_QueryStamp == q.walkStamp)
        return;
    instance->m_QueryStamp = q.walkStamp;
    if (instance->m_Flags & (EIFLAG_HIDDEN | EIFLAG_NO_SPHERE_TESTS))
        return;
    if (instance->m_pOwner && !(instance->m_State & EISTATE_STILL))
        return;
    OfferInstance(instance, 1);
}

void OfferLeaf(COcTree* leaf, void*)
{
    const OcLeaf* contents = leaf->GetLeafContents();
    if (!contents || !contents->entries)
        return;
    for (uint32_t i = 0; i < contents->count; i++)
        OfferStatic(contents->entries[i]);
}

void OfferMovable(CEnvInstance* instance)
{
    WorldQueryState& q = GetWorldQueryState();
    if (instance->m_QueryStamp == q.walkStamp)
        return;
    instance->m_QueryStamp = q.walkStamp;
    const uint32_t mask = s_Collection.mask;
    const uint32_t state = instance->m_State;
    if (mask & CMASK_BY_STATE)
    {
        if (instance->m_Flags & EIFLAG_HIDDEN)
            return;
        if ((state & STATE_MOVING_BODY) || ((state & EISTATE_MOVABLE) && (mask & CMASK_MOVABLE)) ||
            ((state & STATE_8000) && (mask & CMASK_STATE_8000)) ||
            ((state & STATE_4000000) && (mask & CMASK_STATE_4000000)))
            OfferInstance(instance, 1);
        return;
    }
    if ((instance->m_Flags & EIFLAG_HIDDEN) ||
        ((instance->m_Flags & EIFLAG_NO_SPHERE_TESTS) && !(mask & CMASK_SPHERE_HIDDEN)))
        return;
    const CEnvObject* object = instance->m_pObject;
    if (object && object->m_Type == OTYPE_TRANSFORMANIM)
    {
        const bool character = (object->m_Flags & EOFLAG_ANIMATED) != 0;
        if (character && (mask & CMASK_NO_CHARACTERS))
            return;
        const bool unposed =
            (mask & CMASK_ANIMATED_UNPOSED) || (character && (mask & CMASK_CHARACTERS_UNPOSED));
        OfferInstance(instance, unposed ? 0 : 1);
        return;
    }
    OfferInstance(instance, 1);
}

void CollectZone(CEnvironment& world, CEnvInstance* zoneInstance, int32_t depth)
{
    if (!zoneInstance)
        zoneInstance = world.m_pCurrentRoot;
    if (!zoneInstance || !zoneInstance->m_pZone || zoneInstance->IsMovable())
        return;
    CZone* zone = zoneInstance->m_pZone;
    WorldQueryState& q = GetWorldQueryState();
    if (zone->m_SweepStamp == q.sphereStamp)
        return;
    zone->m_SweepStamp = q.sphereStamp;
    const BSPHERE& sphere = s_Collection.sphere;
    if (zone->GetOcTree())
        zone->GetOcTree()->VisitSphere(sphere.centre, sphere.radius, OfferLeaf, nullptr);
    for (CEnvInstance* instance = zone->GetMovables(); instance; instance = instance->m_pNextMovable)
        OfferMovable(instance);
    if (!(s_Collection.mask & CMASK_PORTALS) || depth >= MAX_PORTAL_DEPTH)
        return;
    for (CPortal* portal = zone->GetPortals(); portal; portal = portal->m_pNext)
    {
        if (portal->m_Closed || !portal->m_pNeighbour || portal->m_Polygon.count == 0)
            continue;
        if (portal->TouchesSphere(sphere) &&
            Dot(portal->m_Polygon.vertices[0] - sphere.centre, portal->m_Polygon.plane.Normal()) <= 0.0f)
            CollectZone(world, portal->m_pNeighbour, depth + 1);
    }
}

// Gathers the triangle sets around the sphere from the global zone and the zone.
void Collect(CEnvironment& world, CEnvInstance* zone, const BSPHERE& sphere, float reach, uint32_t mask)
{
    WorldQueryState& q = GetWorldQueryState();
    s_Collection.count = 0;
    s_Collection.mask = mask;
    s_Collection.sphere = sphere;
    s_Collection.reach = reach;
    q.sphereStamp++;
    q.walkStamp++;
    CollectZone(world, world.m_pGlobalZoneInstance, 0);
    CollectZone(world, zone, 0);
}

void ForwardPolygon(const FBSPPOLY* polygon, float nx, float ny, float nz, float d, const BSPHERE*)
{
    SphereTriangleRequest& request = *s_Walk.request;
    if (!polygon || request.stop || (request.limit > 0 && s_Walk.visited >= request.limit))
        return;
    if (s_Walk.function(request, *polygon, FPLANE{nx, ny, nz, d}))
        s_Walk.visited++;
}

// The polygons of one set near the request's sphere (already in the set's space).
// A posed level of a transform-animated object is walked as it stands.
void WalkSet(const TriangleSet& set, SphereTriangleFn function, SphereTriangleRequest& request, int32_t posed)
{
    request.instance = set.instance;
    request.node = set.node;
    if ((set.node->m_Type == OTYPE_TRANSFORMANIM && !posed) || !LevelTree(set.node))
        return;
    const TriangleWalk saved = s_Walk;
    const FBSPPolygonCallback previous = GetSweepCallback();
    s_Walk = TriangleWalk{function, &request, 0};
    SetSweepCallback(ForwardPolygon);
    int32_t called = 0;
    QueryFBSPTreeSphere(LevelTree(set.node), request.sphere, &called, 0);
    SetSweepCallback(previous);
    s_Walk = saved;
}

// A set standing for a whole transform-animated instance.
bool IsPosedSet(const TriangleSet& set)
{
    return set.node->m_Type == OTYPE_TRANSFORMANIM && set.node == set.instance->m_pObject;
}

// Taken in its pose (switch 1): each colliding level of the instance with the
// matrix into its node's space; left to its bounds (switch 0): none.
template <class F> void ForEachPosedLevel(const TriangleSet& set, F visit)
{
    if (!set.poseSwitch)
        return;
    for (CEnvObject* level = set.node; level; level = level->m_pNextLevel)
    {
        if (!IsPosedCollisionLevel(level) || !LevelTree(level))
            continue;
        _MATRIX toWorld;
        _MATRIX toLocal;
        GetLevelMatrices(*set.instance, level, toWorld, toLocal);
        visit(TriangleSet{set.instance, level, 1}, toLocal);
    }
}

// The camera sphere's own sweep: the nearest contact along its direction.
struct CameraSweep
{
    BSPHERE sphere;  // in the set's space
    FVEC3 direction; // in the set's space, unit length
    float scale;     // world length of one unit of the set's space
    float length;    // world units
};

int32_t CameraContact(SphereTriangleRequest& request, const FBSPPOLY& polygon, const FPLANE& plane)
{
    CameraSweep& sweep = *static_cast<CameraSweep*>(request.user);
    SWEEPQUERY query;
    query.Set(sweep.sphere, sweep.direction * (sweep.length / sweep.scale));
    if (!SweepSphereAgainstPolygon(query, plane, polygon, 0))
        return 0;
    const float distance = std::fmax(query.hitDistance, 0.0f) * sweep.scale;
    if (distance < sweep.length)
        sweep.length = distance;
    return 1;
}
} // namespace

void CEnvironment::VisitSphereTriangles(CEnvInstance* zone, const FVEC3& centre, float radius,
                                        SphereTriangleFn function, SphereTriangleRequest& request,
                                        float fraction)
{
    if (!function || !(radius >= 0.0f))
        return;
    uint32_t mask = CMASK_PORTALS;
    if (request.flags & 0x1)
        mask |= CMASK_BY_STATE;
    if (request.flags & 0x2)
        mask |= CMASK_MOVABLE;
    if (request.flags & 0x4)
        mask |= CMASK_STATE_8000;
    if (request.flags & 0x8)
        mask |= CMASK_STATE_4000000;
    BSPHERE sphere;
    sphere.Set(centre, radius);
    const float reach = fraction == 1.0f ? radius : (1.0f - fraction) * radius;
    Collect(*this, zone, sphere, reach, mask);
    request.stop = 0;
    // The table is copied: the function may run queries of its own.
    const int32_t count = s_Collection.count;
    TriangleSet sets[MAX_COLLISION_CANDIDATES];
    for (int32_t i = 0; i < count; i++)
        sets[i] = s_Collection.sets[i];
    for (int32_t i = 0; i < count && !request.stop; i++)
    {
        CEnvInstance* instance = sets[i].instance;
        request.sphere.radius = radius / InstanceScale(instance);
        if (IsPosedSet(sets[i]))
        {
            ForEachPosedLevel(sets[i],
                              [&](const TriangleSet& level, const _MATRIX& toLocal)
                              {
                                  if (request.stop)
                                      return;
                                  toLocal.TransformPoint(centre, request.sphere.centre);
                                  WalkSet(level, function, request, 1);
                              });
            continue;
        }
        instance->InverseTransformPoint(centre, request.sphere.centre);
        WalkSet(sets[i], function, request, 0);
    }
}

int32_t CEnvironment::CountSweptPolygons(SphereTriangleRequest& request, const FBSPPOLY& polygon,
                                         const FPLANE& plane)
{
    int32_t answer = 0;
    FVEC3 velocity(0, 0, 0);
    if (request.instance && request.node)
    {
        _MATRIX toWorld;
        _MATRIX toLocal;
        GetLevelMatrices(*request.instance, request.node, toWorld, toLocal);
        toLocal.TransformNormal(request.velocity, velocity);
    }
    else if (request.instance)
        request.instance->m_Inverse.TransformNormal(request.velocity, velocity);
    if (LengthSquared(velocity) == 0.0f)
        answer = SpherePolygonOverlap(request.sphere, plane, polygon);
    else
    {
        SWEEPQUERY query;
        query.Set(request.sphere, velocity);
        answer = SweepSphereAgainstPolygon(query, plane, polygon, 0);
    }
    if (answer)
        s_SweptPolygonCount++;
    return answer;
}

int32_t CEnvironment::GetSweptPolygonCount()
{
    return s_SweptPolygonCount;
}

void CEnvironment::ResetSweptPolygonCount()
{
    s_SweptPolygonCount = 0;
}

void CEnvironment::MoveCameraSphere(CEnvInstance* zone, const BSPHERE& sphere, FVEC3& velocity,
                                    CEnvInstance* ignore)
{
    const float length = Length(velocity);
    if (!(length > 0.0f))
        return;
    const FVEC3 direction = velocity / length;
    float sweepLength = length;
    // The sets the sphere can reach on its way: its radius beyond the move.
    BSPHERE query;
    query.Set(sphere.centre, length + sphere.radius);
    Collect(*this, zone, query, query.radius, CMASK_CHARACTERS_UNPOSED | CMASK_PORTALS | CMASK_SPHERE_HIDDEN);
    const int32_t count = s_Collection.count;
    TriangleSet sets[MAX_COLLISION_CANDIDATES];
    for (int32_t i = 0; i < count; i++)
        sets[i] = s_Collection.sets[i];

    // One set in the space the matrix takes the world to.
    const auto sweepSet = [&](const TriangleSet& set, const _MATRIX& toLocal, int32_t posed)
    {
        CameraSweep sweep;
        sweep.scale = InstanceScale(set.instance);
        sweep.length = sweepLength;
        FVEC3 localDirection;
        toLocal.TransformNormal(direction, localDirection);
        if (LengthSquared(localDirection) == 0.0f)
            return;
        sweep.direction = Normalised(localDirection);
        SphereTriangleRequest request;
        request.limit = CAMERA_TRIANGLE_LIMIT;
        request.user = &sweep;
        toLocal.TransformPoint(sphere.centre, sweep.sphere.centre);
        sweep.sphere.radius = sphere.radius / sweep.scale;
        request.sphere.Set(sweep.sphere.centre, query.radius / sweep.scale);
        WalkSet(set, CameraContact, request, posed);
        sweepLength = sweep.length;
    };
    for (int32_t i = 0; i < count; i++)
    {
        CEnvInstance* instance = sets[i].instance;
        if ((instance->m_pObject->m_Flags & EOFLAG_ANIMATED) || (instance->m_Flags & EIFLAG_NO_SPHERE_TESTS))
            continue;
        if (IsPosedSet(sets[i]))
        {
            ForEachPosedLevel(sets[i], [&](const TriangleSet& level, const _MATRIX& toLocal)
                              { sweepSet(level, toLocal, 1); });
            continue;
        }
        sweepSet(sets[i], instance->m_Inverse, 0);
    }
    velocity = direction * (0.9f * sweepLength);

    // Lifted over the characters it passes close to.
    float lift = 0.0f;
    const FVEC3 end = sphere.centre + velocity;
    for (int32_t i = 0; i < count; i++)
    {
        CEnvInstance* instance = sets[i].instance;
        if (instance == ignore || !(instance->m_pObject->m_Flags & EOFLAG_ANIMATED))
            continue;
        FVEC3 position;
        instance->GetPosition(position);
        const FVEC3 d = end - position;
        const float across = d.x * d.x + d.z * d.z;
        if (LengthSquared(d) < 12100.0f && across < 8100.0f)
            lift = std::fmax(lift, (120.00001f - d.y) * (8100.0f - across) * 0.00012345679f);
    }
    if (lift > 0.0f)
    {
        CollisionResult result;
        if (LineTest(zone, end, end + FVEC3(0, lift, 0), &result, QFLAG_ZONE_CALLER, nullptr))
            lift = std::fmax(result.distance * lift - 5.0f, 0.0f);
        velocity.y += lift;
    }
}
