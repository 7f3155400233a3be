/*
 * Geometry for collision: builds spheres and boxes, tests points, segments, spheres and polygons
 * against each other, and finds where a moving sphere first touches a plane, polygon, box or other
 * sphere. A sweep starts with SWEEPQUERY::Set, which derives the direction, length and path bound
 * the sweep functions read; each of them then writes a hit into that same query. Polygon and box
 * sweeps share one route: meet the plane, pull the contact onto the polygon, then work out how far
 * the sphere travels to it. Point-in-polygon tests drop one coordinate and count edge crossings in
 * the remaining two. Apart from the query, the state kept between calls is a single callback
 * pointer.
 */
#include "Tessaro3/Core/geometry/BoundingVolumes.h"

#include "Tessaro3/Base/Random.h"

#include <cmath>
#include <utility>

namespace
{

// Height above or below a plane at which a segment's start still counts as lying on it.
constexpr float kPlaneTolerance = 7.6e-6f;
// Slack for sphere tests. IntersectRay compares it with a difference of squared lengths, the other
// uses with plain lengths.
constexpr float kSphereTolerance = 0.0001f;

// One slot for the whole program, null until SetSweepCallback fills it.
FBSPPolygonCallback s_SweepCallback = nullptr;

// Projection onto two coordinates that drops the dominant axis of the normal.
struct Projector
{
    // U and V yield (y, z), (x, z) or (x, y) for 0, 1 and 2. The winding may flip between these
    // cases, which does not matter to an even-odd count.
    int32_t drop; // 0 x, 1 y, 2 z

    // Dropping the largest component keeps the projected polygon from collapsing to a line. A
    // normal of (0, 0.8, 0.6) drops y and leaves x and z. On a tie one of the equal largest axes
    // is dropped, so the projection stays usable.
    explicit Projector(const FVEC3& n)
    {
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        if (az > ax && az > ay)
            drop = 2;
        else if (ay > ax)
            drop = 1;
        else
            drop = 0;
    }
    float U(const FVEC3& p) const { return drop == 0 ? p.y : p.x; }
    float V(const FVEC3& p) const { return drop == 2 ? p.y : p.z; }
};

// Even-odd crossing count on projected coordinates; the last edge closes the polygon.
template <class GetPoint> int32_t EvenOdd(uint32_t count, GetPoint point, float pu, float pv)
{
    if (count == 0)
        return 0;
    // Flips between 0 and 1 for each edge crossed on the side of smaller u. For the square (0,0),
    // (4,0), (4,4), (0,4) and the point (1,1), only the edge at u = 0 flips it, so the result is
    // 1.
    int32_t inside = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t j = (i + 1 == count) ? 0 : i + 1;
        float ui, vi, uj, vj;
        point(i, ui, vi);
        point(j, uj, vj);
        // A vertex level with the point counts as not below it, so a line through a shared vertex
        // is not counted twice. The test also guarantees that vi and vj differ below, where their
        // difference is a divisor.
        if ((vi < pv) == (vj < pv))
            continue;
        // When both ends lie on one side in u the answer is known without interpolating. The
        // crossing is computed just for edges that straddle the point.
        if (ui < pu && uj < pu)
            inside ^= 1;
        else if (ui >= pu && uj >= pu)
            continue;
        else if (ui + (pv - vi) * (uj - ui) / (vj - vi) < pu)
            inside ^= 1;
    }
    return inside;
}

// Vertices come through pointers when it is not null, otherwise from points. Height above the
// plane is ignored, so the caller must pass a point that already lies on it.
int32_t PointInProjected(const FVEC3& normal, const FVEC3& point, uint32_t count,
                         const FVEC3* const* pointers, const FVEC3* points)
{
    const Projector proj(normal);
    return EvenOdd(
        count,
        [&](uint32_t i, float& u, float& v)
        {
            const FVEC3& p = pointers ? *pointers[i] : points[i];
            u = proj.U(p);
            v = proj.V(p);
        },
        proj.U(point), proj.V(point));
}

// Steps 1 to 4 of the sphere-triangle test, on three vertices given any way.
int32_t SphereTriangle(const BSPHERE& sphere, const FVEC3& a, const FVEC3& b, const FVEC3& c,
                       const FPLANE& plane)
{
    const float r = sphere.radius;
    const float r2 = r * r;
    // Needs a plane of unit normal. Exact contact is no overlap: radius 2 at distance 2 returns 0.
    if (std::fabs(plane.Distance(sphere.centre)) >= r)
        return 0;
    const FVEC3* v[3] = {&a, &b, &c};
    for (const FVEC3* p : v)
        if (LengthSquared(*p - sphere.centre) < r2)
            return 1;
    for (int32_t i = 0; i < 3; ++i)
    {
        const FVEC3& e0 = *v[i];
        const FVEC3& e1 = *v[(i + 1) % 3];
        const FVEC3 edge = e1 - e0;
        const float len = Length(edge);
        // Two equal vertices give an edge without direction, and dividing by its length would
        // spoil the test. The vertex loop has already covered that point.
        if (len == 0.0f)
            continue;
        const FVEC3 u = edge / len;
        const float t = Dot(u, sphere.centre - e0);
        // Outside 0 to len the nearest point of the edge is one of its ends, which the vertex loop
        // has tested.
        if (t >= 0.0f && t <= len && LengthSquared(e0 + u * t - sphere.centre) < r2)
            return 1;
    }
    FVEC3 foot;
    float t;
    // A small sphere in the middle of a large triangle reaches no vertex or edge. What is left to
    // ask is whether the centre, dropped onto the plane, falls inside the triangle.
    if (plane.IntersectRay(sphere.centre, -plane.Normal(), foot, t))
    {
        const FVEC3* const pv[3] = {&a, &b, &c};
        return PointInTriangleByPointers(plane, foot, pv);
    }
    return 0;
}

// Sweeps the sphere against one polygon's face and, when it records a hit,
// names the plane as the plane sweep does. The hit is taken when it is the
// first or nearer than the one recorded before. Shared by the polygon sweep
// and the six faces of the box sweep.
int32_t SweepAgainstFace(const BSPHERE& sphere, SWEEPQUERY& query, const FPLANE& plane,
                         const FBSPPOLY& polygon, bool havePrevious, int32_t keepNearest, int32_t kind,
                         const FBSPPOLY* record)
{
    SWEEPFACEHIT face;
    if (!SweepSphereFaceHit(sphere, query.direction, query.length, plane, polygon, face))
        return 0;
    // With keepNearest 0 a hit replaces what was there even if it is farther. The query is not
    // written before this point, so a rejected face leaves it unchanged.
    if (!(face.distance < query.hitDistance || !havePrevious || !keepNearest))
        return 0;
    query.hitDistance = face.distance;
    query.contact = face.contact;
    // Moves the contact back along the path, giving the point of the sphere at its start position
    // that will do the touching.
    query.contactAtStart = face.contact - query.direction * face.distance;
    // Stores the address, not a copy: the plane must outlive the use of the query, or the caller
    // must clear the pointer as the box sweep does.
    query.hitPlane = &plane;
    query.hitKind = kind;
    query.hit = 1;
    if (kind == SWEEPHIT_FBSPPOLY)
    {
        query.startedInside = face.inside;
        query.hitPolygon = record;
    }
    return 1;
}

// Boxes are never thinner than a unit on any axis.
void KeepHalfExtentsAtLeastOne(FVEC3& halfExtents)
{
    // The floor applies to half extents, so a box flat at y = 5 is treated as running from 4 to 6.
    if (halfExtents.x < 1.0f)
        halfExtents.x = 1.0f;
    if (halfExtents.y < 1.0f)
        halfExtents.y = 1.0f;
    if (halfExtents.z < 1.0f)
        halfExtents.z = 1.0f;
}

} // namespace

// ---------------------------------------------------------------- spheres

void BSPHERE::FromTriangle(const FVEC3& a, const FVEC3& b, const FVEC3& c)
{
    // The centroid is cheap but not the centre of the smallest sphere. For (0,0,0), (3,0,0),
    // (0,3,0) it gives centre (1,1,0) and radius 2.24, where 2.12 would do.
    centre = (a + b + c) * 0.33333334f;
    const float da = Length(a - centre), db = Length(b - centre), dc = Length(c - centre);
    radius = da;
    if (db > radius)
        radius = db;
    if (dc > radius)
        radius = dc;
}

// Spans from the far side of this sphere to the far side of the other along the line of centres.
// Radius 1 at x = 0 and radius 1 at x = 4 give the ends -1 and 5, so radius 3 at x = 2.
void BSPHERE::Enclose(const BSPHERE& other)
{
    const FVEC3 diff = other.centre - centre;
    const float len = Length(diff);
    // Coinciding centres have no direction. The zero vector then leaves the centre in place, and
    // two equal spheres give the same sphere back.
    const FVEC3 n = len != 0.0f ? diff / len : diff;
    const FVEC3 lo = centre - n * radius;
    const FVEC3 hi = other.centre + n * other.radius;
    radius = (len + radius + other.radius) * 0.5f;
    centre = (lo + hi) * 0.5f;
}

void BSPHERE::RandomPoint(FVEC3& out) const
{
    FVEC3 dir(RandomFloatRange(0.0f, 2.0f) - 1.0f, RandomFloatRange(0.0f, 2.0f) - 1.0f,
              RandomFloatRange(0.0f, 2.0f) - 1.0f);
    // A draw of exactly zero has no direction to normalise; it stays zero and the result is the
    // centre.
    if (dir.x != 0.0f || dir.y != 0.0f || dir.z != 0.0f)
        dir = Normalised(dir);
    out = centre + dir * (RandomFloatRange(0.0f, 1.0f) * radius);
}

int32_t BSPHERE::Overlaps(const FBSPPOLY& polygon) const
{
    // The stored bound value is the squared radius of the polygon about its
    // bound centre. Comparing against r² + bound alone would reject polygons
    // that the sphere reaches (two unit spheres 1.9 apart touch, though 3.61 > 2),
    // letting swept spheres pass through walls; compare against (r + R)².
    return OverlapsBound(polygon.boundCentre,
                         polygon.boundValue > 0.0f ? std::sqrt(polygon.boundValue) : 0.0f);
}

int32_t BSPHERE::ClassifyPlane(const FPLANE& plane) const
{
    const float dist = plane.Distance(centre);
    if (dist > radius + kSphereTolerance)
        return 1;
    if (dist < -(radius + kSphereTolerance))
        return -1;
    return 0;
}

int32_t BSPHERE::IntersectSegment(const FVEC3& a, const FVEC3& b) const
{
    const float r2 = radius * radius;
    // Testing the ends first lets the code below return 0 as soon as the foot of the perpendicular
    // falls outside the segment.
    if (LengthSquared(a - centre) < r2 || LengthSquared(b - centre) < r2)
        return 1;
    const FVEC3 ab = b - a;
    const float len = Length(ab);
    // A segment without length gets a zero direction, so t is 0 and the last line just tests a
    // again.
    const FVEC3 u = len != 0.0f ? ab / len : FVEC3(0.0f, 0.0f, 0.0f);
    const float t = Dot(u, centre - a);
    if (t < 0.0f || t > len)
        return 0;
    return LengthSquared(a + u * t - centre) < r2 ? 1 : 0;
}

int32_t BSPHERE::IntersectRay(const FVEC3& origin, const FVEC3& direction, float* distance) const
{
    const FVEC3 oc = centre - origin;
    const float c = Dot(oc, direction);
    // The squared radius less the squared distance from the centre to the line, so it is negative
    // when the line misses. For radius 2 and a centre 10 straight ahead, c is 10, k is 4 and the
    // distance is 8.
    const float k = radius * radius - (LengthSquared(oc) - c * c);
    // A line that grazes the sphere may land slightly below 0 through rounding. It still counts as
    // a hit, and the clamp below keeps the square root valid.
    if (k < -kSphereTolerance)
        return 0;
    // The nearer crossing. It is negative when the origin is inside the sphere or the sphere lies
    // behind, so callers that care must check the sign.
    if (distance)
        *distance = c - std::sqrt(k > 0.0f ? k : 0.0f);
    return 1;
}

// a must not be 0. For a above 0, r1 is the larger root: 1, -3, 2 gives r1 = 2 and r2 = 1. Without
// real roots both outputs stay unwritten.
int32_t SolveQuadratic2(float a, float b, float c, float* r1, float* r2)
{
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return 0;
    const float s = std::sqrt(disc);
    *r1 = (s - b) / (2.0f * a);
    *r2 = (-b - s) / (2.0f * a);
    return 1;
}

// ---------------------------------------------------------------- boxes

void AABBOX::Set(const FVEC3& minIn, const FVEC3& maxIn)
{
    min = minIn;
    max = maxIn;
    halfExtents = (max - min) / 2.0f;
    centre = min + halfExtents;
    // Runs after the centre is derived, so widening a flat box does not shift it. min, max and the
    // planes keep the true size: Overlaps sees the widened box, ContainsPoint the exact one.
    KeepHalfExtentsAtLeastOne(halfExtents);
    planes[0].FromNormalAndPoint(FVEC3(0.0f, 0.0f, 1.0f), min);
    planes[1].FromNormalAndPoint(FVEC3(0.0f, 0.0f, -1.0f), max);
    planes[2].FromNormalAndPoint(FVEC3(1.0f, 0.0f, 0.0f), min);
    planes[3].FromNormalAndPoint(FVEC3(-1.0f, 0.0f, 0.0f), max);
    planes[4].FromNormalAndPoint(FVEC3(0.0f, 1.0f, 0.0f), min);
    planes[5].FromNormalAndPoint(FVEC3(0.0f, -1.0f, 0.0f), max);
}

// Takes the extremes of the eight corners, so a turned box gets a larger one around it. A box of
// half extents 1 turned 45 degrees about z gives about 1.41 on x and y.
void AABBOX::FromOBBOX(const OBBOX& box)
{
    FVEC3 corners[8];
    box.GetCorners(corners);
    FVEC3 lo = corners[0], hi = corners[0];
    for (const FVEC3& c : corners)
    {
        lo = FVEC3(std::fmin(lo.x, c.x), std::fmin(lo.y, c.y), std::fmin(lo.z, c.z));
        hi = FVEC3(std::fmax(hi.x, c.x), std::fmax(hi.y, c.y), std::fmax(hi.z, c.z));
    }
    Set(lo, hi);
}

// Boxes that just touch count as overlapping.
int32_t AABBOX::Overlaps(const AABBOX& other) const
{
    const FVEC3 d = other.centre - centre;
    return std::fabs(d.x) <= halfExtents.x + other.halfExtents.x &&
                   std::fabs(d.y) <= halfExtents.y + other.halfExtents.y &&
                   std::fabs(d.z) <= halfExtents.z + other.halfExtents.z
               ? 1
               : 0;
}

int32_t AABBOX::ContainsPoint(const FVEC3& p, float margin) const
{
    return p.x >= min.x - margin && p.x <= max.x + margin && p.y >= min.y - margin && p.y <= max.y + margin &&
                   p.z >= min.z - margin && p.z <= max.z + margin
               ? 1
               : 0;
}

int32_t AABBOX::OverlapsSphere(const BSPHERE& sphere) const
{
    // The sphere is treated as a cube of its radius, which is cheap but also accepts some spheres
    // that pass a corner without touching it.
    const float m = sphere.radius + kSphereTolerance;
    return ContainsPoint(sphere.centre, m);
}

int32_t AABBOX::ClassifySegment(FVEC3& a, FVEC3& b) const
{
    int32_t result = 0;
    // Each face works on the ends as the faces before it left them, and a bit set by one face
    // stays set in the result.
    for (const FPLANE& plane : planes)
        result |= plane.ClassifySegment(a, b);
    return result;
}

void OBBOX::FromMinMax(const FVEC3& min, const FVEC3& max, const _MATRIX* matrix)
{
    halfExtents = (max - min) / 2.0f;
    centre = min + halfExtents;
    axisX = FVEC3(1.0f, 0.0f, 0.0f);
    axisY = FVEC3(0.0f, 1.0f, 0.0f);
    axisZ = FVEC3(0.0f, 0.0f, 1.0f);
    if (matrix)
    {
        // The axes are stored as the matrix returns them, while the box tests project onto them as
        // unit vectors. The matrix should therefore turn and move but not scale.
        matrix->TransformNormal(FVEC3(1.0f, 0.0f, 0.0f), axisX);
        matrix->TransformNormal(FVEC3(0.0f, 1.0f, 0.0f), axisY);
        matrix->TransformNormal(FVEC3(0.0f, 0.0f, 1.0f), axisZ);
        // The centre is both input and output of the transform, so the input is copied first.
        const FVEC3 local = centre;
        matrix->TransformPoint(local, centre);
    }
    KeepHalfExtentsAtLeastOne(halfExtents);
}

// Measures the offset along the box's own axes, with 5 units to spare on each side: a half extent
// of 10 accepts points up to 15 from the centre.
int32_t OBBOX::ContainsPoint(const FVEC3& point) const
{
    const FVEC3 d = point - centre;
    return std::fabs(Dot(d, axisX)) <= halfExtents.x + 5.0f &&
                   std::fabs(Dot(d, axisY)) <= halfExtents.y + 5.0f &&
                   std::fabs(Dot(d, axisZ)) <= halfExtents.z + 5.0f
               ? 1
               : 0;
}

// Grows each half extent by the radius, so near edges and corners it accepts spheres that do not
// quite touch.
int32_t OBBOX::OverlapsSphere(const BSPHERE& sphere) const
{
    const FVEC3 d = sphere.centre - centre;
    const float r = sphere.radius;
    return std::fabs(Dot(d, axisX)) <= r + halfExtents.x && std::fabs(Dot(d, axisY)) <= r + halfExtents.y &&
                   std::fabs(Dot(d, axisZ)) <= r + halfExtents.z
               ? 1
               : 0;
}

void OBBOX::RandomPoint(FVEC3& out) const
{
    out = centre;
    out += axisX * ((RandomFloatRange(0.0f, 2.0f) - 1.0f) * halfExtents.x);
    out += axisY * ((RandomFloatRange(0.0f, 2.0f) - 1.0f) * halfExtents.y);
    out += axisZ * ((RandomFloatRange(0.0f, 2.0f) - 1.0f) * halfExtents.z);
}

void OBBOX::PushMatrix(const FVEC3& min, const FVEC3& max, const FVEC3& position, const FVEC3& angles)
{
    _MATRIX local;
    // The stack serves as scratch space here. If no slot is available the local matrix takes over,
    // and the pop below runs just when a push succeeded, so the depth is the same on return.
    _MATRIX* m = MatrixStackPush();
    const bool pushed = m != nullptr;
    if (!pushed)
        m = &local;
    m->Identity();
    // Rotations do not commute: changing this order would turn a box with more than one non-zero
    // angle differently.
    m->RotateX(-angles.x);
    m->RotateY(-angles.y);
    m->RotateZ(-angles.z);
    m->SetTranslation(position);
    FromMinMax(min, max, m);
    if (pushed)
        MatrixStackPop();
}

void OBBOX::GetCorners(FVEC3 corners[8]) const
{
    const FVEC3 x = axisX * halfExtents.x, y = axisY * halfExtents.y, z = axisZ * halfExtents.z;
    // Bits 0, 1 and 2 of the index choose the sign on X, Y and Z, so corner 5 is +X, -Y, +Z. The
    // face table of the box sweep relies on this numbering.
    for (int32_t i = 0; i < 8; ++i)
        corners[i] = centre + ((i & 1) ? x : -x) + ((i & 2) ? y : -y) + ((i & 4) ? z : -z);
}

// ---------------------------------------------------------------- polygons

int32_t PointInPolygon(const FVEC3& point, const FBSPPOLY& polygon)
{
    // Looks straight along y and ignores height, so a point far above the polygon still counts as
    // inside.
    return EvenOdd(
        polygon.count,
        [&](uint32_t i, float& u, float& v)
        {
            u = polygon.points[i].x;
            v = polygon.points[i].z;
        },
        point.x, point.z);
}

int32_t PointInPolygonProjected(const FPLANE& plane, const FVEC3& point, const FBSPPOLY& polygon)
{
    return PointInProjected(plane.Normal(), point, polygon.count, nullptr, polygon.points);
}

int32_t PointInPlanarPolygon(const FVEC3& point, const PLANARPOLY& polygon)
{
    return PointInProjected(polygon.plane.Normal(), point, polygon.count, nullptr, polygon.points);
}

int32_t PointInTriangle(const FPLANE& plane, const FVEC3& point, const FVEC3* vertices)
{
    return PointInProjected(plane.Normal(), point, 3, nullptr, vertices);
}

int32_t PointInTriangleByPointers(const FPLANE& plane, const FVEC3& point, const FVEC3* const vertices[3])
{
    return PointInProjected(plane.Normal(), point, 3, vertices, nullptr);
}

// Reads the record after the given one, so polygon must be a real entry of a list that has its end
// record, not the end record itself.
const FBSPPOLY* NextPolygon(const FBSPPOLY* polygon)
{
    const FBSPPOLY* next = polygon + 1;
    return next->count ? next : nullptr;
}

const FBSPPOLY* FindPolygonContainingPoint(const FPLANE& plane, const FBSPPOLY* list, const FVEC3& point)
{
    // A null list and a list that starts with its end record are both empty. With overlapping
    // polygons the first in the list is returned.
    for (const FBSPPOLY* p = (list && list->count) ? list : nullptr; p; p = NextPolygon(p))
        if (PointInPolygonProjected(plane, point, *p))
            return p;
    return nullptr;
}

void ClosestPointOnSegment(FVEC3& out, const FVEC3& a, const FVEC3& b, const FVEC3& point)
{
    SEGMENTEDGE edge;
    GetSegmentEdge(a, b, edge);
    ClosestPointOnEdge(out, a, b, edge, point);
}

namespace
{
// The nearest of the points the edge test gives on each edge in turn (the
// first of equal ones).
template <class EdgePoint>
void NearestOnEdges(FVEC3& out, const FBSPPOLY& polygon, const FVEC3& point, EdgePoint edgePoint)
{
    const FVEC3 target = point; // out may alias point
    float best = 0.0f;
    // A polygon without points leaves the loop unused, and out receives the point itself.
    FVEC3 bestPoint = target;
    for (uint32_t i = 0; i < polygon.count; ++i)
    {
        const uint32_t j = (i + 1 == polygon.count) ? 0 : i + 1;
        FVEC3 c;
        edgePoint(c, i, j, target);
        const float d = LengthSquared(c - target);
        if (i == 0 || d < best)
        {
            best = d;
            bestPoint = c;
        }
    }
    out = bestPoint;
}
} // namespace

void ClosestPointOnPolygonEdges(FVEC3& out, const FBSPPOLY& polygon, const FVEC3& point)
{
    NearestOnEdges(out, polygon, point,
                   [&](FVEC3& c, uint32_t i, uint32_t j, const FVEC3& target)
                   { ClosestPointOnSegment(c, polygon.points[i], polygon.points[j], target); });
}

void ClosestPointOnPolygonEdges(FVEC3& out, const FBSPPOLY& polygon, const SEGMENTEDGE* edges,
                                const FVEC3& point)
{
    NearestOnEdges(out, polygon, point,
                   [&](FVEC3& c, uint32_t i, uint32_t j, const FVEC3& target)
                   { ClosestPointOnEdge(c, polygon.points[i], polygon.points[j], edges[i], target); });
}

int32_t IntersectSegmentPlane(const FVEC3& a, const FVEC3& b, const FPLANE& plane, SEGMENTPLANEHIT& hit)
{
    hit.hit = 0;
    hit.t = 0.0f;
    hit.point = FVEC3(0.0f, 0.0f, 0.0f);
    const float s = plane.Distance(a);
    // A start on the plane returns 0 but sets hit, so callers must read hit to tell it from a
    // miss.
    if (std::fabs(s) <= kPlaneTolerance)
    {
        hit.point = a;
        hit.hit = 1;
        return 0;
    }
    const float e = Dot(plane.Normal(), b - a);
    if (e == 0.0f)
        return 0;
    // The fraction of the way from a to b. With a 3 in front and b 1 behind, s is 3, e is -4 and t
    // is 0.75.
    const float t = -s / e;
    if (t < 0.0f || t > 1.0f)
        return 0;
    hit.point = a + (b - a) * t;
    hit.t = t;
    hit.hit = 1;
    return s > 0.0f ? 1 : -1;
}

// ---------------------------------------------------------------- sphere overlaps

int32_t SphereTriangleOverlap(const BSPHERE& sphere, const FVEC3* vertices, const FPLANE& plane)
{
    return SphereTriangle(sphere, vertices[0], vertices[1], vertices[2], plane);
}

int32_t SphereTriangleOverlapByPointers(const BSPHERE& sphere, const FVEC3* const vertices[3],
                                        const FPLANE& plane)
{
    return SphereTriangle(sphere, *vertices[0], *vertices[1], *vertices[2], plane);
}

int32_t SpherePolygonOverlap(const BSPHERE& sphere, const FPLANE& plane, const FBSPPOLY& polygon)
{
    if (std::fabs(plane.Distance(sphere.centre)) >= sphere.radius)
        return 0;
    // IntersectSegment also tests both ends of each edge, so vertices need no loop of their own.
    for (uint32_t i = 0; i < polygon.count; ++i)
    {
        const uint32_t j = (i + 1 == polygon.count) ? 0 : i + 1;
        if (sphere.IntersectSegment(polygon.points[i], polygon.points[j]))
            return 1;
    }
    FVEC3 foot;
    float t;
    if (plane.IntersectRay(sphere.centre, -plane.Normal(), foot, t))
        return PointInPolygonProjected(plane, foot, polygon);
    return 0;
}

// ---------------------------------------------------------------- sweeps

void SWEEPQUERY::Set(const BSPHERE& sphere, const FVEC3& move)
{
    start = sphere;
    displacement = move;
    length = Length(move);
    // A sphere that does not move gets a zero direction. SweepSphereMeetsPlane then finds no
    // motion towards any face, and the sphere sweep returns early on the zero length.
    direction = length != 0.0f ? move / length : FVEC3(0.0f, 0.0f, 0.0f);
    // Start and end have the same radius, so the enclosing sphere covers the whole path. Radius 1
    // moved by 10 gives radius 6, centred 5 along the way.
    pathBound = sphere;
    BSPHERE end;
    end.Set(sphere.centre + move, sphere.radius);
    pathBound.Enclose(end);
    hit = 0;
    startedInside = 0;
    hitKind = SWEEPHIT_NOTHING;
    hitDistance = 0.0f;
    hitPolygon = nullptr;
    hitPlane = nullptr;
    contact = FVEC3(0.0f, 0.0f, 0.0f);
    contactAtStart = contact;
}

// Copies what it needs from the query, so it must be set again when the query gets a new motion.
void SWEEPREACH::Set(const SWEEPQUERY& query)
{
    start = query.start.centre;
    direction = query.direction;
    length = query.length;
    end = start + direction * length;
    // Contacts are computed in floats at the path's own scale: the margin
    // grows with the largest coordinate the path reaches.
    const float scale = std::fmax(std::fmax(std::fabs(start.x), std::fabs(start.y)), std::fabs(start.z)) +
                        length + query.start.radius;
    // With a largest start coordinate of 1000, a length of 99 and a radius of 1, scale is 1100 and
    // the margin is 0.01 + 0.011, giving a radius of 1.021.
    radius = query.start.radius + 0.01f + scale * 1e-5f;
}

int32_t SWEEPREACH::ReachesBox(const FVEC3& minimum, const FVEC3& maximum) const
{
    // The path's segment against the box grown by the radius, axis by axis.
    float enter = 0.0f, leave = length;
    const float from[3] = {start.x, start.y, start.z};
    const float along[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {minimum.x - radius, minimum.y - radius, minimum.z - radius};
    const float hi[3] = {maximum.x + radius, maximum.y + radius, maximum.z + radius};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        // Without motion on this axis the division below has no meaning. Either the start is
        // already outside the slab for good, or the axis sets no limit.
        if (along[axis] == 0.0f)
        {
            if (from[axis] < lo[axis] || from[axis] > hi[axis])
                return 0;
            continue;
        }
        float t0 = (lo[axis] - from[axis]) / along[axis];
        float t1 = (hi[axis] - from[axis]) / along[axis];
        // Moving towards smaller coordinates meets the high side first.
        if (t0 > t1)
            std::swap(t0, t1);
        // Keeps the stretch of the path that is inside the slabs of all axes so far. Moving 10
        // along x from 0 with radius 1, a box from 5 to 7 gives 4 to 8, while one from 12 to 14
        // enters at 11, past the end, and is rejected.
        enter = std::fmax(enter, t0);
        leave = std::fmin(leave, t1);
        if (enter > leave)
            return 0;
    }
    return 1;
}

int32_t SweepSphereMeetsPlane(const BSPHERE& sphere, const FVEC3& direction, const FPLANE& plane,
                              FVEC3& contact, float& distance)
{
    const FVEC3 n = plane.Normal();
    // Faces are one-sided: motion along the plane or out through its front meets nothing.
    if (Dot(n, direction) >= 0.0f)
        return 0;
    const float g = plane.Distance(sphere.centre);
    // A sphere that already overlaps the plane meets it at the foot of the perpendicular from its
    // centre, on whichever side that centre is.
    if (std::fabs(g) <= sphere.radius)
    {
        contact = sphere.centre - n * g;
        distance = g;
        return 1;
    }
    // A crossing behind the leading point is one the sphere moves away from.
    const FVEC3 leading = sphere.centre - n * sphere.radius;
    // The point of the sphere deepest towards the plane arrives first. With radius 1 and the
    // centre 5 above a floor, moving straight down, it starts at 4 and so does the distance.
    if (!plane.IntersectRay(leading, direction, contact, distance) || distance < 0.0f)
        return 0;
    return 1;
}

int32_t SweepSphereFaceHit(const BSPHERE& sphere, const FVEC3& direction, float length, const FPLANE& plane,
                           const FBSPPOLY& polygon, SWEEPFACEHIT& hit)
{
    FVEC3 contact;
    float planeDistance;
    if (!SweepSphereMeetsPlane(sphere, direction, plane, contact, planeDistance))
        return 0;
    // The distance to the plane is not passed on: once the contact has moved to an edge, the
    // sphere travels a different distance to reach it.
    return SweepSphereFaceHitFrom(sphere, direction, length, plane, polygon, nullptr, contact, hit);
}

int32_t SweepSphereFaceHitFrom(const BSPHERE& sphere, const FVEC3& direction, float length,
                               const FPLANE& plane, const FBSPPOLY& polygon, const SEGMENTEDGE* edges,
                               const FVEC3& planeContact, SWEEPFACEHIT& hit)
{
    // A contact outside the polygon moves to the nearest point of its edges.
    FVEC3 contact = planeContact;
    if (!PointInPolygonProjected(plane, contact, polygon))
    {
        if (edges)
            ClosestPointOnPolygonEdges(contact, polygon, edges, contact);
        else
            ClosestPointOnPolygonEdges(contact, polygon, contact);
    }
    float distance = 0.0f;
    // Works backwards: a ray from the contact against the motion meets the sphere after just the
    // distance the sphere must move to touch that point. A miss means the sphere passes beside the
    // polygon.
    if (!sphere.IntersectRay(contact, -direction, &distance))
        return 0;
    const bool inside = LengthSquared(contact - sphere.centre) < sphere.radius * sphere.radius;
    // A contact inside the start sphere has its surface crossing behind it, so the distance is
    // negative. With radius 2 and a contact 0.5 straight ahead of the centre it is -1.5 and
    // accepted; 0.5 behind the centre it is -2.5 and rejected.
    const float lower = inside ? -sphere.radius : 0.0f;
    if (!(lower <= distance && distance <= length))
        return 0;
    hit.contact = contact;
    hit.distance = distance;
    hit.inside = inside ? 1 : 0;
    return 1;
}

int32_t SweepSphereAgainstPlane(const BSPHERE& sphere, SWEEPQUERY& query, const FPLANE& plane,
                                int32_t keepNearest)
{
    FVEC3 contact;
    float distance;
    if (!SweepSphereMeetsPlane(sphere, query.direction, plane, contact, distance))
        return 0;
    // On equal distances the plane recorded first stays.
    if (keepNearest && query.hitPlane && distance >= query.hitDistance)
        return 0;
    query.hitDistance = distance;
    query.contact = contact;
    query.hitPlane = &plane;
    query.hit = 1;
    query.hitKind = SWEEPHIT_FPLANE;
    return 1;
}

int32_t SweepSphereAgainstPolygon(SWEEPQUERY& query, const FPLANE& plane, const FBSPPOLY& polygon,
                                  int32_t keepNearest)
{
    // Clears the old hit before any test, so a polygon rejected by its bound does not leave an
    // earlier result behind.
    if (!keepNearest)
    {
        query.hit = 0;
        query.hitKind = SWEEPHIT_NOTHING;
        query.hitPolygon = nullptr;
    }
    if (!query.pathBound.Overlaps(polygon))
        return 0;
    return SweepAgainstFace(query.start, query, plane, polygon, query.hitPolygon != nullptr, keepNearest,
                            SWEEPHIT_FBSPPOLY, &polygon);
}

int32_t SweepSphereAgainstOBBOX(const BSPHERE& sphere, SWEEPQUERY& query, const OBBOX& box,
                                int32_t keepNearest)
{
    if (!keepNearest)
    {
        query.hit = 0;
        query.hitKind = SWEEPHIT_NOTHING;
    }
    // Corner i of GetCorners has bit 0 for +X, bit 1 for +Y, bit 2 for +Z.
    static const uint8_t kFaces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                         {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    // Must stay in the order of the rows of kFaces: row 0 lists the four corners with +X, row 1
    // those with -X, and so on.
    const FVEC3 normals[6] = {box.axisX, -box.axisX, box.axisY, -box.axisY, box.axisZ, -box.axisZ};
    FVEC3 corners[8];
    box.GetCorners(corners);
    // The faces are swept with keepNearest 1 even when the caller passed 0: the old hit is cleared
    // by then, and the six faces must still compete with one another.
    int32_t recorded = 0;
    for (int32_t f = 0; f < 6; ++f)
    {
        FVEC3 points[4];
        for (int32_t k = 0; k < 4; ++k)
            points[k] = corners[kFaces[f][k]];
        // The bound fields stay zero, which is fine because SweepAgainstFace does not read them.
        FBSPPOLY face{};
        face.count = 4;
        face.points = points;
        FPLANE plane;
        plane.FromNormalAndPoint(Normalised(normals[f]), points[0]);
        // The face's plane and polygon live only for this call: keep no pointer to them.
        if (SweepAgainstFace(sphere, query, plane, face, query.hit != 0, 1, SWEEPHIT_OBBOX, nullptr))
        {
            recorded = 1;
            query.hitPlane = nullptr;
        }
    }
    // A hit kept from an earlier call is not one this box recorded.
    return recorded;
}

int32_t SweepSphereAgainstBox(SWEEPQUERY& query, const BOXRECORD& box, int32_t keepNearest)
{
    OBBOX obb;
    // Without a matrix the box keeps the world axes and the position its min and max give, with
    // the usual floor on its half extents.
    obb.FromAABB(box, nullptr);
    return SweepSphereAgainstOBBOX(query.start, query, obb, keepNearest);
}

int32_t SweepSphereAgainstSphere(SWEEPQUERY& query, const BSPHERE& other, int32_t keepNearest)
{
    if (!keepNearest)
    {
        query.hit = 0;
        query.hitKind = SWEEPHIT_NOTHING;
    }
    const FVEC3 diff = other.centre - query.start.centre;
    const float reach = query.start.radius + other.radius;
    // Spheres that touch at the start are not reported as a hit. The length check also keeps a,
    // the divisor in the quadratic, from being 0.
    if (LengthSquared(diff) <= reach * reach || query.length == 0.0f)
        return 0;
    // |diff - displacement·x|² = reach²
    const float a = LengthSquared(query.displacement);
    // Start at 0, move 10 along x, other centre at 6, both radii 1: a is 100, b is -120 and c is
    // 32. The roots are 0.8 and 0.4, so the spheres touch after 4 units, at x = 5.
    const float b = -2.0f * Dot(diff, query.displacement);
    const float c = LengthSquared(diff) - reach * reach;
    float r1, r2;
    if (!SolveQuadratic2(a, b, c, &r1, &r2))
        return 0;
    // The smaller root is where the spheres first touch, the larger where they part again. Both
    // are fractions of the displacement, hence the range 0 to 1.
    const float x = r1 < r2 ? r1 : r2;
    if (x < 0.0f || x > 1.0f)
        return 0;
    const float distance = x * query.length;
    if (keepNearest && query.hit && distance >= query.hitDistance)
        return 0;
    const FVEC3 moved = query.start.centre + query.direction * distance;
    // The point on the moved sphere that faces the other centre.
    query.contact = moved + Normalised(other.centre - moved) * query.start.radius;
    query.contactAtStart = query.contact - query.direction * distance;
    query.hitDistance = distance;
    query.hit = 1;
    query.hitKind = SWEEPHIT_BSPHERE;
    return 1;
}

// Replaces the previous callback. A caller that wants to restore it must fetch it with
// GetSweepCallback first.
void SetSweepCallback(FBSPPolygonCallback callback)
{
    s_SweepCallback = callback;
}

FBSPPolygonCallback GetSweepCallback()
{
    return s_SweepCallback;
}
