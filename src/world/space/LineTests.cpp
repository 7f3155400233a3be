// The world's segment questions: line tests through zones and portals, the
// whole-list tests, ground finding and zone tracing.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "render/textures/SurfaceManager.h"
#include "world/WorldGlobals.h"
#include "world/WorldParts.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/CollisionResult.h"
#include "world/space/OcTree.h"
#include "world/space/Portal.h"
#include "world/space/QueryState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Gathers the instances a segment may meet, sorts them by where it enters their boxes and tests
// their collision trees. Zone tests search one zone's tree and movables, then recurse through
// crossed portals; whole-list tests walk the world's instance list. Both fill the one candidate
// table in the shared query state, so they copy it before testing. Whoever starts a zone test must
// first clear the result, raise portalStamp and set segmentStart, as LineTest does. Ray casts and
// ground finding build on these tests, while zone tracing only looks at portals.
WorldQueryState& GetWorldQueryState()
{
    static WorldQueryState s_State;
    return s_State;
}

// This leaves distance at 0, which would turn away nearly every hit. A test that keeps the nearest
// hit must therefore set distance to COLLISION_NO_HIT before it compares.
void CollisionResult::Clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

const FVEC3& CollisionResult::GetWorldPoint()
{
    // The flag marks worldPoint as valid. Code that changes hitPoint to another local point must
    // clear the flag, as TakeHit does, or the old world point is returned.
    if (!(flags & CRFLAG_WORLD_POINT))
    {
        // For an animated object the hit point is in the space of the level that was hit, so the
        // instance's own matrix would put it in the wrong place.
        if (instance && object && instance->m_pObject && instance->m_pObject->m_Type == OTYPE_TRANSFORMANIM)
        {
            _MATRIX toWorld;
            _MATRIX toLocal;
            GetLevelMatrices(*instance, object, toWorld, toLocal);
            toWorld.TransformPoint(hitPoint, worldPoint);
        }
        else if (instance)
            instance->TransformPoint(hitPoint, worldPoint);
        else
            worldPoint = hitPoint;
        flags |= CRFLAG_WORLD_POINT;
    }
    return worldPoint;
}

namespace
{
WorldQueryState& Q()
{
    return GetWorldQueryState();
}

const FBSPTree* LevelTree(const CEnvObject* level)
{
    return level->m_pTreeInUse ? level->m_pTreeInUse : level->m_pTree;
}

// The parameter at which the segment enters the box grown by 1 (0 when it
// starts inside), or a negative value when it misses.
float SegmentEntersBox(const FVEC3& a, const FVEC3& b, const AABBOX& box)
{
    // The margin gives flat boxes some thickness: a box with min and max x both 5 becomes 4 to 6,
    // and a segment from x 0 to 10 enters it at 0.4.
    const FVEC3 lo = box.min - FVEC3(1, 1, 1);
    const FVEC3 hi = box.max + FVEC3(1, 1, 1);
    if (a.x >= lo.x && a.x <= hi.x && a.y >= lo.y && a.y <= hi.y && a.z >= lo.z && a.z <= hi.z)
        return 0.0f;
    const float s[3] = {a.x, a.y, a.z};
    const float v[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float l[3] = {lo.x, lo.y, lo.z};
    const float h[3] = {hi.x, hi.y, hi.z};
    // t0 is the latest entry and t1 the earliest exit over the axes so far; once t0 passes t1 the
    // segment misses. Starting at 0 and 1 limits this to the segment itself: a box entered at 1.2
    // gives t0 1.2 against t1 1, a miss.
    float t0 = 0.0f;
    float t1 = 1.0f;
    for (int32_t axis = 0; axis < 3; axis++)
    {
        // A segment almost parallel to this pair of faces would divide by nearly zero. It either
        // lies between them for its whole length or misses the box.
        if (std::fabs(v[axis]) < 0.0000076f)
        {
            if (s[axis] < l[axis] || s[axis] > h[axis])
                return -1.0f;
            continue;
        }
        float e = (l[axis] - s[axis]) / v[axis];
        float f = (h[axis] - s[axis]) / v[axis];
        // Travelling towards lower values meets the high face first, so the two parameters change
        // places.
        if (e > f)
            std::swap(e, f);
        t0 = std::fmax(t0, e);
        t1 = std::fmin(t1, f);
        if (t0 > t1)
            return -1.0f;
    }
    return t0;
}

// A hidden instance is passed over unless it is marked as still tested, and EIFLAG_NO_LINE_TESTS
// excludes an instance whatever the caller asks. The last two rules apply only when the query
// flags request them.
bool SkippedByFlags(const CEnvInstance* instance, uint32_t flags)
{
    if ((instance->m_Flags & EIFLAG_HIDDEN) && !(instance->m_Flags & EIFLAG_HIDDEN_LINE_TESTED))
        return true;
    if (instance->m_Flags & EIFLAG_NO_LINE_TESTS)
        return true;
    if ((flags & QFLAG_SKIP_NOT_IN_BOUNDS) && (instance->m_Flags & EIFLAG_NOT_IN_ZONE_BOUNDS))
        return true;
    if ((flags & QFLAG_SKIP_20000000) && (instance->m_Flags & 0x20000000u))
        return true;
    return false;
}

// An instance can be met more than once in a walk, in several leaves or in both the tree and the
// movables. The stamp lets it be collected once, so it does not fill the table with copies.
void Offer(CEnvInstance* instance, const FVEC3& from, const FVEC3& to, uint32_t flags)
{
    WorldQueryState& q = Q();
    if (instance->m_QueryStamp == q.walkStamp)
        return;
    instance->m_QueryStamp = q.walkStamp;
    CollectSegmentCandidates(instance, from, to, flags);
}

// Carries the segment and flags through the octree visit's untyped user pointer.
struct SegmentWalk
{
    FVEC3 from;
    FVEC3 to;
    uint32_t flags;
};

void OfferLeaf(COcTree* leaf, void* user)
{
    const SegmentWalk& walk = *static_cast<const SegmentWalk*>(user);
    const OcLeaf* contents = leaf->GetLeafContents();
    if (!contents || !contents->entries)
        return;
    for (uint32_t i = 0; i < contents->count; i++)
        Offer(contents->entries[i], walk.from, walk.to, walk.flags);
}

// Expects a zone that is not null. Earlier candidates are discarded, so a nested call overwrites
// the table its caller filled.
void Collect(CZone* zone, const FVEC3& from, const FVEC3& to, uint32_t flags)
{
    WorldQueryState& q = Q();
    q.candidateCount = 0;
    // A new stamp value makes every instance count as unvisited without touching the instances.
    q.walkStamp++;
    SegmentWalk walk{from, to, flags};
    if (zone->GetOcTree())
        zone->GetOcTree()->VisitSegment(from, to, OfferLeaf, &walk);
    for (CEnvInstance* instance = zone->GetMovables(); instance; instance = instance->m_pNextMovable)
        Offer(instance, from, to, flags);
    // Sorting puts the instances entered first at the front, so an early hit can spare later
    // candidates their tree test.
    std::sort(q.candidates, q.candidates + q.candidateCount,
              [](const CollisionCandidate& a, const CollisionCandidate& b)
              { return a.distance < b.distance; });
}

void TakeHit(CollisionResult& result, const CollisionCandidate& candidate, const CollisionResult& hit,
             uint32_t addFlags)
{
    result.hitPoint = hit.hitPoint;
    result.polygon = hit.polygon;
    result.plane = hit.plane;
    // The object kept is the level that was hit, which GetWorldPoint needs to find the right
    // matrix.
    result.object = candidate.node;
    result.instance = candidate.instance;
    result.hit = 1;
    result.distance = hit.distance;
    // hitPoint has just changed, so the cached world point is no longer valid. Other flags from
    // before are kept.
    result.flags = (result.flags & ~CRFLAG_WORLD_POINT) | addFlags;
    if (candidate.instance->m_Flags & EIFLAG_WORLD_POSE)
    {
        result.owner = candidate.instance->m_pOwner;
        result.flags |= CRFLAG_OWNER;
    }
}

// A hit of a triangle test (flag 0x2), not one taken from a candidate's bounds.
int32_t HasTriangleHit(const CollisionResult& result)
{
    return result.hit && (result.flags & CRFLAG_TRIANGLE_B) ? 1 : 0;
}

bool SameZone(const CEnvInstance* a, const CEnvInstance* b)
{
    return a == b;
}

// How a test keeps a candidate's hit in its result.
using TakeHitFn = void (*)(CollisionResult& result, const CollisionCandidate& candidate,
                           const CollisionResult& hit, uint32_t flags);

// The query flags go unused; the parameter is there so that this and TakeWholeListHit fit the same
// function type.
void TakeZoneHit(CollisionResult& result, const CollisionCandidate& candidate, const CollisionResult& hit,
                 uint32_t)
{
    TakeHit(result, candidate, hit, CRFLAG_ZONE_TEST | CRFLAG_POINT | CRFLAG_POLYGON | 0x3);
}

// Tests candidates repeatedly along the segment, keeping the hit nearest the target parameter.
void TestNearest(const CollisionCandidate& candidate, float target, uint32_t flags, CollisionResult& result,
                 float& best, TakeHitFn take = TakeZoneHit)
{
    // Only the start of this copy moves forward. The original stays whole so that parameters refer
    // to the full segment.
    CollisionCandidate moving = candidate;
    float accumulated = 0.0f;
    // Hits come in order along the segment, so their distance from the target first shrinks and
    // then grows. The first one farther off than its predecessor ends the search.
    float previous = 1e30f;
    const FVEC3 direction = candidate.end - candidate.start;
    const float length = Length(direction);
    // Bounds the work for a segment that passes through a great many polygons.
    for (int32_t repeat = 0; repeat < 64; repeat++)
    {
        CollisionResult hit;
        hit.Clear();
        if (!TestCandidateSegment(moving, flags, hit))
            return;
        // The test measured along the remaining part, which runs from accumulated to 1. With 0.2
        // already passed, a hit at 0.5 of the rest lies at 0.2 + 0.8 * 0.5 = 0.6 of the whole.
        const float h = accumulated + (1.0f - accumulated) * hit.distance;
        const float off = std::fabs(h - target);
        if (off > previous)
            return;
        previous = off;
        // best is shared by all candidates of a query, so a hit must be at least as near the
        // target as those of earlier instances.
        if (off <= best)
        {
            best = off;
            hit.distance = h;
            take(result, candidate, hit, flags);
        }
        if (length <= 0.0f)
            return;
        // Steps 0.1 units past the hit so that the next test does not find the same polygon again.
        // On a segment 100 units long this adds 0.001 to the parameter.
        const FVEC3 past = candidate.start + direction * h + direction * (0.1f / length);
        accumulated = h + 0.1f / length;
        if (accumulated >= 1.0f)
            return;
        moving.start = past;
    }
}
} // namespace

// Answers 0 only when the table is full, which tells CollectWholeList to stop; an instance that is
// passed over still gives 1. One instance can add several candidates, one for each level with a
// tree.
int32_t CollectSegmentCandidates(CEnvInstance* instance, const FVEC3& from, const FVEC3& to, uint32_t flags)
{
    WorldQueryState& q = Q();
    if (q.candidateCount >= MAX_COLLISION_CANDIDATES)
        return 0;
    CEnvObject* object = instance->m_pObject;
    if (!object || SkippedByFlags(instance, flags))
        return 1;
    instance->UpdateBounds();
    // A segment that starts inside the sphere is kept whatever IntersectSegment answers.
    if (!instance->m_Sphere.IntersectSegment(from, to) &&
        LengthSquared(from - instance->m_Sphere.centre) >
            instance->m_Sphere.radius * instance->m_Sphere.radius)
        return 1;
    // A transform-animated object's colliding levels each in its pose, the
    // segment taken into the level's node space; any other in the instance's.
    const bool posed = object->m_Type == OTYPE_TRANSFORMANIM;
    FVEC3 a;
    FVEC3 b;
    instance->InverseTransformPoint(from, a);
    instance->InverseTransformPoint(to, b);
    for (CEnvObject* level = object; level; level = level->m_pNextLevel)
    {
        // Levels without a tree have nothing to test. The posed rule applies to animated objects
        // only; other objects offer every level that has a tree.
        if (!LevelTree(level) || (posed && !IsPosedCollisionLevel(level)))
            continue;
        if (posed)
        {
            _MATRIX toWorld;
            _MATRIX toLocal;
            GetLevelMatrices(*instance, level, toWorld, toLocal);
            // Each posed level has its own space, so a and b are worked out again from the world
            // points for every level.
            toLocal.TransformPoint(from, a);
            toLocal.TransformPoint(to, b);
        }
        const float t = SegmentEntersBox(a, b, level->m_BoxA);
        if (t < 0.0f)
            continue;
        if (q.candidateCount >= MAX_COLLISION_CANDIDATES)
            return 0;
        // The segment is stored in the level's space, so the tree test needs no matrix and its hit
        // point comes out in that space too. The entry value is a fraction of the segment, so it
        // compares across candidates of different spaces.
        q.candidates[q.candidateCount++] = CollisionCandidate{instance, level, a, b, t};
    }
    return 1;
}

// Takes the segment in the level's space and gives the point and plane in that space. The output
// pointers may be null, and on a miss none is written.
int32_t CEnvInstance::SegmentTestLevel(const CEnvObject* level, const FVEC3& from, const FVEC3& to,
                                       FVEC3* outPoint, const FBSPPOLY** outPolygon, FPLANE* outPlane,
                                       uint32_t mode)
{
    const FBSPTree* tree = level ? LevelTree(level) : nullptr;
    // Only the low 16 bits reach the tree query; higher query flags such as QFLAG_NO_SURFACE are
    // for the code around it.
    if (!tree || !QueryFBSPTreeSegment(tree, from, to, mode & 0xffffu))
        return 0;
    const FBSPSEGMENTHIT& found = GetFBSPTreeSegmentHit();
    if (outPoint)
        *outPoint = found.point;
    if (outPolygon)
        *outPolygon = found.polygon;
    if (outPlane)
        *outPlane = found.plane;
    return 1;
}

int32_t TestCandidateSegment(const CollisionCandidate& candidate, uint32_t flags, CollisionResult& hit)
{
    if (!candidate.instance->SegmentTestLevel(candidate.node, candidate.start, candidate.end, &hit.hitPoint,
                                              &hit.polygon, &hit.plane, flags))
        return 0;
    // Read straight after the test, before another tree query can run: the tree's hit record is
    // reached without naming a query.
    hit.distance = GetFBSPTreeSegmentHit().t;
    hit.hit = 1;
    return 1;
}

namespace
{
// Distances in the result are fractions of this call's own from and to. The answer is 1 for a
// triangle hit in this zone or beyond a portal, including one already in the record that nothing
// nearer replaced.
int32_t LineTestZoneDepth(CEnvironment& world, CEnvInstance* zoneInstance, const FVEC3& from, const FVEC3& to,
                          CollisionResult* result, uint32_t flags, CEnvInstance** outZone, int32_t depth)
{
    if (from == to)
        return 0;
    WorldQueryState& q = Q();
    q.queryCounter++;
    // A record without flags holds nothing yet, so its cleared distance of 0 gives way to a value
    // that any hit beats. A record with flags keeps its distance, and new hits must be at least as
    // near.
    if (!result->flags)
        result->distance = COLLISION_NO_HIT;
    if (!zoneInstance)
        zoneInstance = world.m_pCurrentRoot ? world.m_pCurrentRoot->GetRoot() : nullptr;
    if (!zoneInstance)
        return 0;
    // Reports the zone the test starts in, after the fallback for null. Nested calls pass null, so
    // zones reached through portals do not overwrite it.
    if (outZone)
        *outZone = zoneInstance;
    CZone* zone = zoneInstance->m_pZone;
    if (!zone)
        return 0;
    Collect(zone, from, to, flags);
    const int32_t count = q.candidateCount;
    // The walk below may run nested tests that refill the table: work on a copy.
    CollisionCandidate candidates[MAX_COLLISION_CANDIDATES];
    std::copy(q.candidates, q.candidates + count, candidates);
    for (int32_t i = 0; i < count; i++)
    {
        const CollisionCandidate& candidate = candidates[i];
        // Skips an instance whose whole sphere lies beyond the hit: with the hit at 20 units, a
        // sphere centred at 30 with radius 5 begins at 25. Candidates are sorted by box entry and
        // not by sphere, so the loop goes on instead of stopping.
        if (result->hit)
        {
            candidate.instance->UpdateBounds();
            const BSPHERE& sphere = candidate.instance->m_Sphere;
            const float hitDistance = Length(result->GetWorldPoint() - q.segmentStart);
            const float candidateDistance = Length(sphere.centre - q.segmentStart) - sphere.radius;
            if (hitDistance < candidateDistance)
                continue;
        }
        CollisionResult hit;
        hit.Clear();
        // hit.distance and result->distance both run along this call's segment, so they compare
        // directly although each tree was tested in its own space.
        if (TestCandidateSegment(candidate, flags, hit) && hit.distance <= result->distance)
            TakeHit(*result, candidate, hit, 0x0A83);
    }
    // Limits the recursion, and with it the candidate arrays that stand on the stack at once.
    if (depth >= MAX_PORTAL_DEPTH)
        return HasTriangleHit(*result);
    for (CPortal* portal = zone->GetPortals(); portal; portal = portal->m_pNext)
    {
        if (portal->m_Closed)
            continue;
        FVEC3 crossing;
        float c = 0.0f;
        if (!portal->m_Polygon.plane.IntersectSegment(from, to, crossing, c))
            continue;
        // A hit in front of the portal hides whatever lies behind it.
        if (result->hit && result->distance < c)
            continue;
        // The stamp lets each portal be entered once per outer query, which keeps portals that
        // form a loop from being followed round again.
        if (!CPortal::PolygonContains(portal->m_Expanded, crossing) || portal->m_QueryStamp == q.portalStamp)
            continue;
        // Starts the nested test 0.1 units beyond the portal plane. The zone is left against the
        // normal, hence the minus.
        crossing -= portal->m_Polygon.plane.Normal() * 0.1f;
        if (SameZone(portal->m_pNeighbour, zoneInstance) || !portal->m_pNeighbour)
            return 0;
        portal->m_QueryStamp = q.portalStamp;
        // The nested test measures along its own part of the segment.
        const float kept = result->distance;
        // Converts the kept hit to the nested segment, which starts at c: with c 0.4 and a hit at
        // 0.7 it becomes 0.3 / 0.6 = 0.5, and the way back gives 0.4 + 0.6 * 0.5 = 0.7.
        const int32_t had = result->hit;
        if (had && c < 1.0f)
            result->distance = (kept - c) / (1.0f - c);
        // A hit kept from before maps back onto itself.
        if (LineTestZoneDepth(world, portal->m_pNeighbour, crossing, to, result, flags, nullptr, depth + 1))
        {
            result->distance = c + (1.0f - c) * result->distance;
            return 1;
        }
        // The nested test may have changed the distance without a hit, so the value for this
        // segment is put back before the next portal.
        result->distance = kept;
    }
    return HasTriangleHit(*result);
}
} // namespace

// Neither clears the result nor raises portalStamp, so several zones can be tested into one record
// with the nearest hit kept.
int32_t CEnvironment::LineTestZone(CEnvInstance* zone, const FVEC3& from, const FVEC3& to,
                                   CollisionResult* result, uint32_t flags, CEnvInstance** outZone)
{
    return LineTestZoneDepth(*this, zone, from, to, result, flags, outZone, 0);
}

// Both zone tests write into the same record, so the second replaces the first one's hit only with
// one at least as near. Only the second reports outZone, so the caller learns the starting zone
// and not the global one.
int32_t CEnvironment::LineTest(CEnvInstance* start, const FVEC3& from, const FVEC3& to,
                               CollisionResult* result, uint32_t flags, CEnvInstance** outZone)
{
    // start may be an instance inside a zone; the zone itself hangs on its root.
    if (start)
        start = start->GetRoot();
    result->Clear();
    WorldQueryState& q = Q();
    q.portalStamp++;
    q.segmentStart = from;
    const int32_t a = LineTestZone(m_pGlobalZoneInstance, from, to, result, flags, nullptr);
    const int32_t b = LineTestZone(start ? start : m_pCurrentRoot, from, to, result, flags, outZone);
    if (!a && !b)
        result->distance = COLLISION_ZONE_MISS;
    // The panes are tested after the zones, so a pane in front of a wall is
    // what the line meets first.
    const int32_t glass = GlassLineTest(from, to, result, flags);
    return (a || b || glass) ? 1 : 0;
}

// Works like LineTestZone but keeps the hit whose parameter is closest to target instead of the
// first along the line. The portal stamps bound its recursion, as there is no depth count.
int32_t CEnvironment::LineTestZoneNearest(CEnvInstance* zoneInstance, const FVEC3& from, const FVEC3& to,
                                          float target, CollisionResult* result, uint32_t flags,
                                          CEnvInstance** outZone)
{
    if (from == to)
        return 0;
    WorldQueryState& q = Q();
    q.queryCounter++;
    if (!result->flags)
        result->distance = COLLISION_NO_HIT;
    if (!zoneInstance)
        zoneInstance = m_pCurrentRoot ? m_pCurrentRoot->GetRoot() : nullptr;
    if (!zoneInstance || !zoneInstance->m_pZone)
        return 0;
    // Serves the debug trace only and has no effect on the answer.
    static CEnvInstance* s_LastZone = nullptr;
    if (outZone)
        *outZone = zoneInstance;
    if (zoneInstance != s_LastZone)
    {
        DebugTrace("crr : crossed portal\n");
        s_LastZone = zoneInstance;
    }
    CZone* zone = zoneInstance->m_pZone;
    Collect(zone, from, to, flags);
    const int32_t count = q.candidateCount;
    CollisionCandidate candidates[MAX_COLLISION_CANDIDATES];
    std::copy(q.candidates, q.candidates + count, candidates);
    // A hit from an earlier zone sets the mark to beat: one at 0.3 with target 0.5 leaves 0.2.
    // This lets LineTestNearZones run many zones into one record.
    float best = result->hit ? std::fabs(result->distance - target) : 1e30f;
    for (int32_t i = 0; i < count; i++)
        TestNearest(candidates[i], target, flags, *result, best);
    for (CPortal* portal = zone->GetPortals(); portal; portal = portal->m_pNext)
    {
        if (portal->m_Closed)
            continue;
        FVEC3 crossing;
        float c = 0.0f;
        if (!portal->m_Polygon.plane.IntersectSegment(from, to, crossing, c))
            continue;
        if (!CPortal::PolygonContains(portal->m_Expanded, crossing) || portal->m_QueryStamp == q.portalStamp)
            continue;
        if (portal->m_pNeighbour == zoneInstance || !portal->m_pNeighbour)
            return 0;
        portal->m_QueryStamp = q.portalStamp;
        crossing -= portal->m_Polygon.plane.Normal() * 0.1f;
        if (LineTestZoneNearest(portal->m_pNeighbour, crossing, to, target, result, flags, nullptr))
            return 1;
    }
    return HasTriangleHit(*result);
}

namespace
{
// A zone whose ground square, grown to its circumscribed circle, holds the
// point across x and z.
bool ZoneReachesPoint(const CZone& zone, const FVEC3& point)
{
    const FVEC3 centre = zone.GetCentre();
    const float dx = point.x - centre.x;
    const float dz = point.z - centre.z;
    // With a half width of 100 the reach is 141.22. A point 120 off along x is outside the square
    // but still passes, so neighbouring zones can both accept one point.
    return std::sqrt(dx * dx + dz * dz) <= 1.4122f * zone.GetHalfWidth();
}
} // namespace

// Zones can overlap in reach, so every zone near the start is tested and the record gathers the
// nearest hit. The stamp is raised once for the whole loop, so a portal passed from one zone is
// not passed again from another.
int32_t CEnvironment::LineTestAllZones(const FVEC3& from, const FVEC3& to, CollisionResult* result,
                                       uint32_t flags)
{
    result->Clear();
    Q().portalStamp++;
    Q().segmentStart = from;
    for (uint32_t i = 0; i < m_ZoneCount; i++)
    {
        CZone* zone = m_ppZones[i]->m_pZone;
        if (!zone)
            continue;
        if (ZoneReachesPoint(*zone, from))
            LineTestZone(m_ppZones[i], from, to, result, flags, nullptr);
    }
    // The record is asked rather than the single tests' answers, since a later zone may miss after
    // an earlier one has hit.
    return result->hit;
}

// Same walk as LineTestAllZones, with nearness to target deciding between the zones' hits.
int32_t CEnvironment::LineTestNearZones(const FVEC3& from, const FVEC3& to, float target,
                                        CollisionResult* result, uint32_t flags)
{
    result->Clear();
    Q().portalStamp++;
    Q().segmentStart = from;
    for (uint32_t i = 0; i < m_ZoneCount; i++)
    {
        CZone* zone = m_ppZones[i]->m_pZone;
        if (!zone)
            continue;
        if (ZoneReachesPoint(*zone, from))
            LineTestZoneNearest(m_ppZones[i], from, to, target, result, flags, nullptr);
    }
    return result->hit;
}

namespace
{
// Instances without a collision tree and the crawl instance are left out. Collection ends when the
// table is full, so instances later in the list are then not considered.
int32_t CollectWholeList(CEnvironment& world, const FVEC3& from, const FVEC3& to, uint32_t flags)
{
    WorldQueryState& q = Q();
    q.candidateCount = 0;
    for (CEnvInstance* instance = world.m_pInstances; instance; instance = instance->m_pNext)
    {
        if (!instance->m_pObject || !instance->m_pObject->HasCollisionTree() ||
            instance == world.m_pCrawlInstance)
            continue;
        if (!CollectSegmentCandidates(instance, from, to, flags))
            break;
    }
    // The callers take candidate 0 as the first box the segment enters, so the order matters for
    // the result as well as for speed.
    std::sort(q.candidates, q.candidates + q.candidateCount,
              [](const CollisionCandidate& a, const CollisionCandidate& b)
              { return a.distance < b.distance; });
    return q.candidateCount;
}

FVEC3 EntryPoint(const CollisionCandidate& candidate)
{
    // The point is in the candidate's own space. From x 0 to 10 with an entry value of 0.4 it lies
    // at x 4; for a start inside the grown box it is the start itself.
    return candidate.start + (candidate.end - candidate.start) * candidate.distance;
}

// The surface values at the hit: the hit polygon's surface id, that
// surface's collision flags and its material value; none where no polygon
// is known (a hit taken from a candidate's bounds).
void FillSurfaceData(CollisionResult& result, uint32_t flags)
{
    // With this flag the surface words and CRFLAG_SURFACE stay as they were.
    if (flags & QFLAG_NO_SURFACE)
        return;
    result.surface = FVEC3(0.0f, 0.0f, 0.0f);
    if (result.polygon)
    {
        const uint32_t id = result.polygon->surface & CSurfaceManager::SURFACE_ID_MASK;
        const _SURFACEPROP* record = g_pSurfaceManager ? g_pSurfaceManager->Find(id) : nullptr;
        result.surface = FVEC3(float(id), record ? float(record->m_CollisionFlags) : 0.0f,
                               record ? record->m_MaterialValue : 0.0f);
    }
    // Set even when there was no polygon or no record, so the flag means the values were filled
    // in, possibly with zeros.
    result.flags |= CRFLAG_SURFACE;
}

void TakeWholeListHit(CollisionResult& result, const CollisionCandidate& candidate,
                      const CollisionResult& hit, uint32_t flags)
{
    // Has to come before FillSurfaceData, which reads the polygon that TakeHit stores.
    TakeHit(result, candidate, hit, CRFLAG_POINT | CRFLAG_POLYGON | CRFLAG_FROM_CANDIDATE | 0x3);
    result.entryPoint = EntryPoint(candidate);
    FillSurfaceData(result, flags);
}

// Whole-list tests start from candidate 0 as a provisional hit: its
// instance, node and entry point, without a triangle test (flags 0x1 and
// 0x4, no 0x2). A triangle hit replaces it; the tests answer 1 only for a
// hit with flag 0x2.
void TakeProvisionalHit(CollisionResult& result, const CollisionCandidate& first)
{
    // The distance is left at COLLISION_NO_HIT, so the first triangle hit replaces this one even
    // though hit is already 1.
    result.flags |= CRFLAG_TRIANGLE_A | CRFLAG_FROM_CANDIDATE;
    result.hit = 1;
    result.instance = first.instance;
    result.object = first.node;
    result.entryPoint = EntryPoint(first);
}
} // namespace

// Tests the world's instance list directly, without zones or portals, and clears the result
// itself, so it needs no preparation by the caller.
int32_t CEnvironment::LineTestSimple(const FVEC3& from, const FVEC3& to, CollisionResult* result,
                                     uint32_t flags)
{
    WorldQueryState& q = Q();
    q.queryCounter++;
    result->Clear();
    result->distance = COLLISION_NO_HIT;
    const int32_t count = CollectWholeList(*this, from, to, flags);
    CollisionCandidate candidates[MAX_COLLISION_CANDIDATES];
    std::copy(q.candidates, q.candidates + count, candidates);
    if (count > 0)
    {
        const CollisionCandidate& first = candidates[0];
        TakeProvisionalHit(*result, first);
        // The caller settles for the box entry: it is reported as a full hit, with no tree or
        // glass test. The second triangle bit is set so that it passes for a real hit.
        if (flags & QFLAG_FIRST_CANDIDATE)
        {
            result->flags |= CRFLAG_TRIANGLE_B;
            result->hitPoint = result->entryPoint;
            result->distance = first.distance;
            return 1;
        }
        FillSurfaceData(*result, flags);
    }
    for (int32_t i = 0; i < count; i++)
    {
        CollisionResult hit;
        hit.Clear();
        if (TestCandidateSegment(candidates[i], flags, hit) && hit.distance <= result->distance)
            TakeWholeListHit(*result, candidates[i], hit, flags);
    }
    CollisionResult glass;
    glass.Clear();
    // Larger than COLLISION_NO_HIT, so this starting value cannot pass for a nearer hit. A
    // separate record is used because GlassLineTest answers with the record's own hit word, which
    // the provisional hit has already set.
    glass.distance = 1e14f;
    if (GlassLineTest(from, to, &glass, flags) && glass.distance < result->distance)
    {
        // A pane nearer than any triangle is what the line meets.
        *result = glass;
        return 1;
    }
    return HasTriangleHit(*result);
}

// Unlike LineTestSimple, this does not test glass and has no shortcut for the first candidate.
int32_t CEnvironment::LineTestSimpleNearest(const FVEC3& from, const FVEC3& to, float target,
                                            CollisionResult* result, uint32_t flags)
{
    WorldQueryState& q = Q();
    q.queryCounter++;
    result->Clear();
    result->distance = COLLISION_NO_HIT;
    const int32_t count = CollectWholeList(*this, from, to, flags);
    CollisionCandidate candidates[MAX_COLLISION_CANDIDATES];
    std::copy(q.candidates, q.candidates + count, candidates);
    if (count > 0)
    {
        TakeProvisionalHit(*result, candidates[0]);
        FillSurfaceData(*result, flags);
    }
    // Starts over from 1e30 because the provisional hit has no measured distance; any triangle hit
    // may replace it.
    float best = 1e30f;
    for (int32_t i = 0; i < count; i++)
        TestNearest(candidates[i], target, flags, *result, best, TakeWholeListHit);
    return HasTriangleHit(*result);
}

// Answers with the record's hit word, so it is also 1 for a hit that was there before. Any one bit
// of QFLAG_NO_GLASS turns the pane test off, and QFLAG_FIRST_CANDIDATE is one of those bits.
int32_t CEnvironment::GlassLineTest(const FVEC3& from, const FVEC3& to, CollisionResult* result,
                                    uint32_t flags)
{
    if ((flags & QFLAG_NO_GLASS) || !m_pGlazier)
        return result->hit;
    m_pGlazier->LineTest(from, to, result);
    return result->hit;
}

// The answer is the reverse of the line tests': 1 when the way is free, 0 when something is hit.
// outPoint and outRecord are written only on a hit, and outZone only when zone queries are on.
int32_t CEnvironment::RayCast(CEnvInstance* start, const FVEC3& from, const FVEC3& to, uint32_t flags,
                              FVEC3* outPoint, CollisionResult** outRecord, CEnvInstance** outZone)
{
    static CollisionResult s_Record;
    s_Record.hit = 0;
    const int32_t hit = m_ZoneQueries
                            ? LineTest(start, from, to, &s_Record, flags | QFLAG_ZONE_CALLER, outZone)
                            : LineTestSimple(from, to, &s_Record, flags);
    if (!hit)
        return 1;
    // Points at the one static record, which the next ray cast overwrites; copy what must last
    // longer.
    if (outRecord)
        *outRecord = &s_Record;
    if (outPoint && (s_Record.flags & CRFLAG_POINT))
        *outPoint = s_Record.GetWorldPoint();
    return 0;
}

namespace
{
// Tests the world's full height through p and keeps the hit nearest p's own height, so the ground
// found may lie above the point as well as below.
CEnvInstance* GroundAt(CEnvironment& world, const FVEC3& p, FVEC3* outPoint, bool top)
{
    const float upper = world.m_BoundsMax.y;
    const float lower = world.m_BoundsMin.y;
    if (!(upper > lower))
        return nullptr;
    // The segment runs downwards, so the parameter grows as y falls: with bounds 100 and -100, a
    // point at y 40 gives 60 / 200 = 0.3. A point above or below the bounds gets no ground.
    const float target = (upper - p.y) / (upper - lower);
    if (target < 0.0f || target > 1.0f)
        return nullptr;
    CollisionResult result;
    if (!world.LineTestNearZones(FVEC3(p.x, upper, p.z), FVEC3(p.x, lower, p.z), target, &result, 0) ||
        !result.instance)
        return nullptr;
    if (outPoint)
        *outPoint = result.GetWorldPoint();
    return top ? result.instance->GetRoot() : result.instance;
}
} // namespace

CEnvInstance* CEnvironment::FindGround(const FVEC3& point, FVEC3* outPoint)
{
    return GroundAt(*this, point, outPoint, true);
}

CEnvInstance* CEnvironment::FindGroundInstance(const FVEC3& point, FVEC3* outPoint)
{
    return GroundAt(*this, point, outPoint, false);
}

// The line runs from the top of the world down and keeps the first hit, so this gives the highest
// surface at x and z.
int32_t CEnvironment::FindGroundXZ(float x, float z, CollisionResult* result)
{
    const FVEC3 from(x, m_BoundsMax.y, z);
    const FVEC3 to(x, m_BoundsMin.y, z);
    // 0x9000000 joins QFLAG_SKIP_NOT_IN_BOUNDS and QFLAG_ZONE_CALLER. Until the level is ready the
    // whole instance list is searched in place of the zones.
    const int32_t hit = g_LevelReady ? LineTestAllZones(from, to, result, 0x9000000)
                                     : LineTestSimple(from, to, result, 0x9000000);
    // Hands hitPoint back in world space. The cached flag stays set, so a later GetWorldPoint does
    // not transform it a second time.
    if (hit)
        result->hitPoint = result->GetWorldPoint();
    return hit;
}

// Looks reach units above and below p: y 10 with reach 4 runs from 14 down to 6. With nearest set,
// target 0.5 is p's own height; without it the topmost hit is taken.
int32_t CEnvironment::ProbeVertical(const FVEC3& p, float reach, CollisionResult* result, int32_t nearest)
{
    const FVEC3 from(p.x, p.y + reach, p.z);
    const FVEC3 to(p.x, p.y - reach, p.z);
    int32_t hit;
    if (nearest)
        hit = g_LevelReady ? LineTestNearZones(from, to, 0.5f, result, 0x9000000)
                           : LineTestSimpleNearest(from, to, 0.5f, result, 0x9000000);
    else
        hit = g_LevelReady ? LineTestAllZones(from, to, result, 0x9000000)
                           : LineTestSimple(from, to, result, 0x9000000);
    if (hit)
        result->hitPoint = result->GetWorldPoint();
    return hit;
}

CPortal* CEnvironment::FindCrossedPortal(CEnvInstance* zone, const FVEC3& from, const FVEC3& to)
{
    if (!zone || !zone->m_pZone)
        return nullptr;
    // Only a portal the segment leaves the zone through counts: one crossed the
    // other way would turn a trace back at every doorway it has passed.
    for (CPortal* portal = zone->m_pZone->GetPortals(); portal; portal = portal->m_pNext)
    {
        const FPLANE& plane = portal->m_Polygon.plane;
        FVEC3 point;
        float t = 0.0f;
        // A start on the plane counts as a crossing and an end on it does not. A move that stops
        // on the plane therefore stays in the zone, and the next one that goes behind it crosses,
        // so a split move crosses just once.
        if (plane.Distance(from) >= 0.0f && plane.Distance(to) < 0.0f &&
            plane.IntersectSegment(from, to, point, t) && CPortal::PolygonContains(portal->m_Polygon, point))
            return portal;
    }
    return nullptr;
}

// Gives back the starting zone when no portal with a neighbour is crossed, so the answer is null
// only if zone was.
CEnvInstance* CEnvironment::TraceZone(CEnvInstance* zone, const FVEC3& from, const FVEC3& to)
{
    CPortal* portal = FindCrossedPortal(zone, from, to);
    if (!portal || !portal->m_pNeighbour)
        return zone;
    CEnvInstance* reached = portal->m_pNeighbour;
    // Follows at most four more portals, five in all. Each step tests the whole segment again
    // against the portals of the zone just reached.
    for (int32_t i = 0; i < 4; i++)
    {
        CPortal* next = FindCrossedPortal(reached, from, to);
        if (!next || !next->m_pNeighbour)
            break;
        reached = next->m_pNeighbour;
    }
    return reached;
}

// Moves the caller's point in place and follows one portal at most, so it suits short moves;
// TraceZone is the one that goes on through further zones.
CEnvInstance* CEnvironment::TraceZoneAfterMove(CEnvInstance* zone, FVEC3& point, const FVEC3& offset)
{
    const FVEC3 old = point;
    point += offset;
    CPortal* portal = FindCrossedPortal(zone, old, point);
    return portal && portal->m_pNeighbour ? portal->m_pNeighbour : zone;
}

// The points are groups of four floats, of which the fourth is left alone, and count is the number
// of points. All are moved, but only the first one's path decides the zone.
CEnvInstance* CEnvironment::TraceZoneAfterMoves(CEnvInstance* zone, float* points, int32_t count,
                                                const FVEC3& offset)
{
    if (!points || count < 1)
        return zone;
    // Saved before the loop, which overwrites the first point.
    const FVEC3 old(points[0], points[1], points[2]);
    for (int32_t i = 0; i < count; i++)
    {
        points[4 * i] += offset.x;
        points[4 * i + 1] += offset.y;
        points[4 * i + 2] += offset.z;
    }
    CPortal* portal = FindCrossedPortal(zone, old, old + offset);
    return portal && portal->m_pNeighbour ? portal->m_pNeighbour : zone;
}

// Unlike TraceZone it accepts a crossing in either direction, and it gives null when no portal is
// crossed as well as when the first one crossed has no neighbour.
CEnvInstance* CEnvironment::FindPortalZone(CEnvInstance* zone, const FVEC3& from, const FVEC3& to)
{
    if (!zone || !zone->m_pZone)
        return nullptr;
    for (CPortal* portal = zone->m_pZone->GetPortals(); portal; portal = portal->m_pNext)
    {
        FVEC3 point;
        float t = 0.0f;
        if (portal->m_Polygon.plane.IntersectSegment(from, to, point, t) &&
            CPortal::PolygonContains(portal->m_Polygon, point))
            return portal->m_pNeighbour;
    }
    return nullptr;
}
