#pragma once
// Bounding volumes, polygon tests and swept-sphere tests. Everything is single
// precision on FVEC3 and FPLANE; planes hold n·p + d = 0 with n of unit length
// wherever a distance is compared against a radius.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cmath>
#include <cstdint>

struct OBBOX;
struct FBSPPOLY;

struct BSPHERE
{
    FVEC3 centre;
    float radius;

    void Set(const FVEC3& c, float r)
    {
        centre = c;
        radius = r;
    }
    void FromTriangle(const FVEC3& a, const FVEC3& b, const FVEC3& c);
    void Enclose(const BSPHERE& other);
    void RandomPoint(FVEC3& out) const;
    int32_t Overlaps(const FBSPPOLY& polygon) const;
    // The same for a polygon's bound given as its centre and the root of its
    // bound value (0 where the value is not above 0).
    int32_t OverlapsBound(const FVEC3& boundCentre, float boundRadius) const
    {
        const float reach = radius + boundRadius;
        return LengthSquared(centre - boundCentre) <= reach * reach + 0.0001f ? 1 : 0;
    }
    // 1 wholly in front, -1 wholly behind, 0 touching (tolerance 0.0001).
    int32_t ClassifyPlane(const FPLANE& plane) const;
    int32_t IntersectSegment(const FVEC3& a, const FVEC3& b) const;
    // direction must be of unit length; distance may be null.
    int32_t IntersectRay(const FVEC3& origin, const FVEC3& direction, float* distance) const;
};
static_assert(sizeof(BSPHERE) == 16);

// Face planes point into the box: +z through min, -z through max, +x, -x, +y, -y.
struct AABBOX
{
    FVEC3 min;
    FVEC3 max;
    FVEC3 halfExtents;
    FVEC3 centre;
    FPLANE planes[6];

    void Set(const FVEC3& minIn, const FVEC3& maxIn);
    void FromPoints(const FVEC3& a, const FVEC3& b) { Set(a, b); }
    void FromOBBOX(const OBBOX& box);
    int32_t Overlaps(const AABBOX& other) const;
    int32_t ContainsPoint(const FVEC3& point, float margin) const;
    int32_t OverlapsSphere(const BSPHERE& sphere) const;
    // Cuts a and b to the part of the segment in front of each face in turn.
    int32_t ClassifySegment(FVEC3& a, FVEC3& b) const;
};
static_assert(sizeof(AABBOX) == 144);

// A box of min and max as the object files store it.
struct BOXRECORD
{
    FVEC3 min;
    FVEC3 max;
};

struct OBBOX
{
    FVEC3 halfExtents;
    FVEC3 centre;
    FVEC3 axisX;
    FVEC3 axisY;
    FVEC3 axisZ;

    void FromMinMax(const FVEC3& min, const FVEC3& max, const _MATRIX* matrix);
    void FromAABB(const BOXRECORD& box, const _MATRIX* matrix) { FromMinMax(box.min, box.max, matrix); }
    int32_t ContainsPoint(const FVEC3& point) const;
    int32_t OverlapsSphere(const BSPHERE& sphere) const;
    void RandomPoint(FVEC3& out) const;
    void PushMatrix(const FVEC3& min, const FVEC3& max, const FVEC3& position, const FVEC3& angles);
    // The eight corners: centre ± hx·X ± hy·Y ± hz·Z.
    void GetCorners(FVEC3 corners[8]) const;
};
static_assert(sizeof(OBBOX) == 60);

// A polygon of a collision tree. On file it is packed as count (u16), surface
// id (u16), bound centre, bound value, then the points, 20 + 12 × count bytes;
// in memory the points live elsewhere. A list is a run of records ended by a
// record whose count is 0.
struct FBSPPOLY
{
    uint16_t count;
    uint16_t surface;
    FVEC3 boundCentre;
    // The squared radius about the bound centre that holds every point.
    float boundValue;
    const FVEC3* points;
};

constexpr uint32_t FBSPPOLY_HEADER_BYTES = 20;
constexpr uint32_t FBSPPOLY_POINT_BYTES = 12;

// A polygon with its plane, for PointInPlanarPolygon.
struct PLANARPOLY
{
    FPLANE plane;
    uint32_t count;
    const FVEC3* points;
};

enum SweepHitKind : int32_t
{
    SWEEPHIT_NOTHING = 0,
    SWEEPHIT_FPLANE = 1,
    SWEEPHIT_OBBOX = 2,
    SWEEPHIT_AABBOX = 3,
    SWEEPHIT_BSPHERE = 4,
    SWEEPHIT_FBSPPOLY = 5,
    SWEEPHIT_GLASS = 6,
};

// A sphere moving along a straight path, and the first thing it touched.
struct SWEEPQUERY
{
    BSPHERE start;
    // Encloses the whole motion; only used to reject things quickly.
    BSPHERE pathBound;
    FVEC3 displacement;
    FVEC3 direction;
    float length;
    int32_t hit;
    int32_t startedInside;
    int32_t hitKind;
    float hitDistance;
    const FBSPPOLY* hitPolygon;
    const FPLANE* hitPlane;
    FVEC3 contact;
    // The point of the start sphere that makes the contact.
    FVEC3 contactAtStart;

    // Starts a query for the sphere moved by displacement, with no hit.
    void Set(const BSPHERE& sphere, const FVEC3& displacement);
};

// What a sweep can reach: its start sphere moved along the whole displacement
// (a capsule), widened by a margin for rounding. Every point a sweep records
// as its contact lies inside it, so anything wholly outside it can be passed
// over without changing a sweep's result; it is much tighter than the path
// bound for long motions.
struct SWEEPREACH
{
    FVEC3 start;
    FVEC3 end;
    FVEC3 direction;
    float length;
    float radius; // the sphere's radius and the margin

    void Set(const SWEEPQUERY& query);
    // 1 when the capsule lies wholly in front of the plane, -1 wholly behind, else 0.
    int32_t ClassifyPlane(const FPLANE& plane) const
    {
        const float a = plane.Distance(start);
        const float b = plane.Distance(end);
        if (a > radius && b > radius)
            return 1;
        if (a < -radius && b < -radius)
            return -1;
        return 0;
    }
    // 1 when the capsule may touch the sphere.
    int32_t ReachesSphere(const FVEC3& centre, float sphereRadius) const
    {
        float t = Dot(centre - start, direction);
        t = t < 0.0f ? 0.0f : (t > length ? length : t);
        const float reach = radius + sphereRadius;
        return LengthSquared(centre - (start + direction * t)) <= reach * reach ? 1 : 0;
    }
    // 1 when the capsule may touch the polygon's bound.
    int32_t Reaches(const FBSPPOLY& polygon) const;
    // 1 when the capsule may touch the axis-aligned box.
    int32_t ReachesBox(const FVEC3& minimum, const FVEC3& maximum) const;
};

inline int32_t SWEEPREACH::Reaches(const FBSPPOLY& polygon) const
{
    return ReachesSphere(polygon.boundCentre,
                         polygon.boundValue > 0.0f ? std::sqrt(polygon.boundValue) : 0.0f);
}

// Result of IntersectSegmentPlane.
struct SEGMENTPLANEHIT
{
    int32_t hit;
    float t;
    FVEC3 point;
};

int32_t SolveQuadratic2(float a, float b, float c, float* r1, float* r2);

// Even-odd tests. PointInPolygon works in the x-z plane; the others drop the
// dominant axis of the plane normal.
int32_t PointInPolygon(const FVEC3& point, const FBSPPOLY& polygon);
int32_t PointInPolygonProjected(const FPLANE& plane, const FVEC3& point, const FBSPPOLY& polygon);
int32_t PointInPlanarPolygon(const FVEC3& point, const PLANARPOLY& polygon);
int32_t PointInTriangle(const FPLANE& plane, const FVEC3& point, const FVEC3* vertices);
int32_t PointInTriangleByPointers(const FPLANE& plane, const FVEC3& point, const FVEC3* const vertices[3]);
const FBSPPOLY* FindPolygonContainingPoint(const FPLANE& plane, const FBSPPOLY* list, const FVEC3& point);
const FBSPPOLY* NextPolygon(const FBSPPOLY* polygon);

void ClosestPointOnSegment(FVEC3& out, const FVEC3& a, const FVEC3& b, const FVEC3& point);
void ClosestPointOnPolygonEdges(FVEC3& out, const FBSPPOLY& polygon, const FVEC3& point);

// A segment from a to b as the closest-point search takes it: its direction
// of unit length (0 for no length) and its length. Worked out once, the
// searches below give what those above give.
struct SEGMENTEDGE
{
    FVEC3 unit;
    float length;
};
inline void GetSegmentEdge(const FVEC3& a, const FVEC3& b, SEGMENTEDGE& edge)
{
    const FVEC3 ab = b - a;
    edge.length = std::sqrt(Dot(ab, ab));
    edge.unit = edge.length != 0.0f ? ab / edge.length : FVEC3(0.0f, 0.0f, 0.0f);
}
inline void ClosestPointOnEdge(FVEC3& out, const FVEC3& a, const FVEC3& b, const SEGMENTEDGE& edge,
                               const FVEC3& point)
{
    const float t = Dot(edge.unit, point - a);
    if (t < 0.0f)
        out = a;
    else if (t > edge.length)
        out = b;
    else
        out = a + edge.unit * t;
}
// edges[i] runs from the polygon's point i to the next.
void ClosestPointOnPolygonEdges(FVEC3& out, const FBSPPOLY& polygon, const SEGMENTEDGE* edges,
                                const FVEC3& point);

// 1 in front, -1 behind, 0 for no crossing or a start on the plane (hit set).
int32_t IntersectSegmentPlane(const FVEC3& a, const FVEC3& b, const FPLANE& plane, SEGMENTPLANEHIT& hit);

int32_t SphereTriangleOverlap(const BSPHERE& sphere, const FVEC3* vertices, const FPLANE& plane);
int32_t SphereTriangleOverlapByPointers(const BSPHERE& sphere, const FVEC3* const vertices[3],
                                        const FPLANE& plane);
int32_t SpherePolygonOverlap(const BSPHERE& sphere, const FPLANE& plane, const FBSPPOLY& polygon);

// Where the sphere moving along direction (of unit length) first touches the
// plane from its front: 1 with the contact and the distance moved (negative
// while the sphere overlaps the plane), or 0 when it moves along or away from
// the face or has passed it.
int32_t SweepSphereMeetsPlane(const BSPHERE& sphere, const FVEC3& direction, const FPLANE& plane,
                              FVEC3& contact, float& distance);
// Where the sphere moving along direction (of unit length) first touches the
// polygon lying in the plane, within length: 1 with the contact, the distance
// moved and whether the contact lay inside the start sphere, else 0. The
// polygon sweep records what this finds; it changes nothing itself.
struct SWEEPFACEHIT
{
    FVEC3 contact;
    float distance;
    int32_t inside;
};
int32_t SweepSphereFaceHit(const BSPHERE& sphere, const FVEC3& direction, float length, const FPLANE& plane,
                           const FBSPPOLY& polygon, SWEEPFACEHIT& hit);
// The same from the plane contact SweepSphereMeetsPlane found, with the
// polygon's edges worked out (or null).
int32_t SweepSphereFaceHitFrom(const BSPHERE& sphere, const FVEC3& direction, float length,
                               const FPLANE& plane, const FBSPPOLY& polygon, const SEGMENTEDGE* edges,
                               const FVEC3& planeContact, SWEEPFACEHIT& hit);
// Sweeps keep the nearest hit in the query and return 1 when they recorded one.
int32_t SweepSphereAgainstPlane(const BSPHERE& sphere, SWEEPQUERY& query, const FPLANE& plane,
                                int32_t keepNearest);
int32_t SweepSphereAgainstPolygon(SWEEPQUERY& query, const FPLANE& plane, const FBSPPOLY& polygon,
                                  int32_t keepNearest);
int32_t SweepSphereAgainstOBBOX(const BSPHERE& sphere, SWEEPQUERY& query, const OBBOX& box,
                                int32_t keepNearest);
int32_t SweepSphereAgainstBox(SWEEPQUERY& query, const BOXRECORD& box, int32_t keepNearest);
int32_t SweepSphereAgainstSphere(SWEEPQUERY& query, const BSPHERE& other, int32_t keepNearest);

// Called by the collision tree's sphere query for each polygon near the sphere,
// with the plane as the polygon faces.
typedef void (*FBSPPolygonCallback)(const FBSPPOLY* polygon, float nx, float ny, float nz, float d,
                                    const BSPHERE* sphere);
void SetSweepCallback(FBSPPolygonCallback callback);
FBSPPolygonCallback GetSweepCallback();
