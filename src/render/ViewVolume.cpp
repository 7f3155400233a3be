/*
 * Builds a convex volume from a camera, a box or a decal box, tests points, spheres, segments and
 * planes against it and clips polygons to it. The planes face inwards, so a positive distance
 * means inside. FromCamera and FromBox fill corners and planes, while FromDecalBox fills only
 * corners and needs BuildBoxPlanes before the plane tests and clippers can be used. The clippers
 * share static scratch polygons among all volumes, so two threads must not clip at once.
 */
#include "render/ViewVolume.h"

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "render/Camera.h"

#include <cmath>
#include <cstring>

namespace
{

// A point up to this far behind a plane still counts as inside, so rounding does not throw out
// points that lie on it.
constexpr float kInside = -7.6e-6f;
constexpr float kDegToRad = 0.017453292f;

// Scratch polygons of the two clippers, used alternately between planes.
CLIPPOLYGON s_ClipScratch[2];
DECALPOLYGON s_DecalScratch[2];

// These overloads, with those of Between, let one ClipPass template serve bare points and mesh
// vertices alike.
const FVEC3& PositionOf(const FVEC3& p)
{
    return p;
}
const FVEC3& PositionOf(const MESHVERTEX& v)
{
    return v.position;
}

FVEC3 Between(const FVEC3& a, const FVEC3& b, float k)
{
    return a + (b - a) * k;
}
// Position, normal and texture coordinates are blended; the normal is not rescaled to unit length.
// The packed colour cannot be blended as one number, so it is taken whole from a, the edge's
// start.
MESHVERTEX Between(const MESHVERTEX& a, const MESHVERTEX& b, float k)
{
    MESHVERTEX out;
    out.position = a.position + (b.position - a.position) * k;
    out.normal = a.normal + (b.normal - a.normal) * k;
    out.colour = a.colour;
    out.u = a.u + (b.u - a.u) * k;
    out.v = a.v + (b.v - a.v) * k;
    return out;
}

// One plane's pass: the vertices inside, plus a new vertex where an edge
// crosses. -1 when the result would not fit capacity.
template <class V> int32_t ClipPass(const V* in, int32_t count, V* out, int32_t capacity, const FPLANE& plane)
{
    // Input and output must be different arrays: a crossing adds a vertex, so writing could
    // overtake reading.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const V& cur = in[i];
        // The last vertex is joined to the first, which closes the polygon.
        const V& next = in[i + 1 == count ? 0 : i + 1];
        const float dc = plane.Distance(PositionOf(cur));
        const float dn = plane.Distance(PositionOf(next));
        const bool curIn = dc > kInside;
        const bool nextIn = dn > kInside;
        if (curIn)
        {
            if (n == capacity)
                return -1;
            out[n++] = cur;
        }
        if (curIn != nextIn)
        {
            if (n == capacity)
                return -1;
            // With distances 3 and -1 the factor is 3 / (3 + 1) = 0.75 of the way to next. The
            // divisor is never zero here, as the two distances lie on different sides of kInside.
            out[n++] = Between(cur, next, dc / (dc - dn));
        }
    }
    return n;
}

// Clips through planeCount planes, alternating between the two scratch
// polygons; the result is copied to output (or left in a scratch polygon).
// -1 when a pass would overflow the polygon's capacity.
template <class P, class V>
int32_t ClipThrough(const FPLANE* planes, int32_t planeCount, int32_t inCount, const V* inVertices,
                    P* scratch, P* output, V* (*verticesOf)(P*), int32_t capacity)
{
    if (inCount < 0 || inCount > capacity)
        return -1;
    const V* src = inVertices;
    int32_t count = inCount;
    P* last = nullptr;
    for (int32_t i = 0; i < planeCount; ++i)
    {
        // Even planes write scratch 0 and odd ones scratch 1, so each pass reads what the one
        // before wrote. After six planes the result is in scratch 1.
        P* dst = &scratch[i & 1];
        const int32_t n = ClipPass(src, count, verticesOf(dst), capacity, planes[i]);
        if (n < 0)
            return -1;
        dst->count = n;
        // Fewer than three vertices enclose no area. The output is left untouched, so the caller
        // must go by the returned count.
        if (n < 3)
            return 0;
        src = verticesOf(dst);
        count = n;
        last = dst;
    }
    // The output is written only after the last pass, so it may be the input polygon itself. With
    // no planes the input is copied through unchanged.
    P* target = output ? output : (last ? last : &scratch[0]);
    if (target != last)
    {
        V* dst = verticesOf(target);
        if (dst != src)
            std::memmove(static_cast<void*>(dst), src, sizeof(V) * size_t(count));
        target->count = count;
    }
    return count;
}

FVEC3* PointsOf(CLIPPOLYGON* p)
{
    return p->points;
}
MESHVERTEX* VerticesOf(DECALPOLYGON* p)
{
    return p->vertices;
}

} // namespace

// The field of view is vertical: at 90 degrees and 800 by 600, t is 1, r is 0.75, and the half
// sizes one step ahead of the eye are h = 1.333 and v = 1.
void CViewVolume::FromCamera(const CCamera& camera)
{
    const float r = camera.GetViewportHeight() / camera.GetViewportWidth();
    const float t = std::tan(camera.GetFov() * kDegToRad * 0.5f);
    const float h = t / r;
    const float v = t;
    const FVEC3 eye = camera.GetPosition();
    const FVEC3 forward = camera.GetForward();
    const FVEC3 right = camera.GetRight();
    const FVEC3 up = camera.GetUp();
    const FVEC3 p1 = eye + forward;
    // Bottom left, bottom right, top right, top left. The side planes below rely on this order to
    // face inwards.
    FVEC3 c[4] = {p1 - right * h - up * v, p1 + right * h - up * v, p1 + right * h + up * v,
                  p1 - right * h + up * v};
    m_Planes[0].FromPoints(c[1], eye, c[0]);
    m_Planes[1].FromPoints(c[2], eye, c[1]);
    m_Planes[2].FromPoints(c[3], eye, c[2]);
    m_Planes[3].FromPoints(c[0], eye, c[3]);
    // The near plane passes through the eye itself, not through the first four corners, which lie
    // one forward vector ahead.
    m_Planes[4].FromNormalAndPoint(forward, eye);
    m_Planes[5].FromNormalAndPoint(-forward, eye + forward * camera.GetFarDistance());
    for (int32_t i = 0; i < 4; ++i)
    {
        float param;
        m_Points[i] = c[i];
        // Each far corner is where the ray from the eye through a near corner meets the far plane;
        // without a meeting point the near corner stands in.
        if (!m_Planes[5].IntersectLine(eye, c[i], m_Points[4 + i], param))
            m_Points[4 + i] = c[i];
    }
    m_PlaneCount = 6;
    m_PointCount = 8;
    m_NearPlane = 4;
    m_FarPlane = 5;
}

// The box holds the three minima, then the three maxima; swapping the two on one axis would turn
// the planes outwards. The corners at z1 form the near face, those at z0 the far one.
void CViewVolume::FromBox(const float box[6], const _MATRIX* matrix)
{
    const float x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
    m_Points[0] = FVEC3(x0, y0, z1);
    m_Points[1] = FVEC3(x1, y0, z1);
    m_Points[2] = FVEC3(x1, y1, z1);
    m_Points[3] = FVEC3(x0, y1, z1);
    m_Points[4] = FVEC3(x0, y0, z0);
    m_Points[5] = FVEC3(x1, y0, z0);
    m_Points[6] = FVEC3(x1, y1, z0);
    m_Points[7] = FVEC3(x0, y1, z0);
    m_PointCount = 8;
    // The planes are built from the corners, so the corners must be moved first.
    if (matrix)
        Transform(*matrix);
    BuildBoxPlanes();
}

// Lays a square with half side s around c and repeats it at d * t, in the corner order
// BuildBoxPlanes expects. With s = 2, corner 0 is c - 2u - 2v and corner 4 is that plus d * t.
void CViewVolume::FromDecalBox(const FVEC3& c, const FVEC3& u, const FVEC3& v, const FVEC3& d, float s,
                               float t)
{
    m_Points[0] = c - u * s - v * s;
    m_Points[1] = c + u * s - v * s;
    m_Points[2] = c + u * s + v * s;
    m_Points[3] = c - u * s + v * s;
    for (int32_t i = 0; i < 4; ++i)
        m_Points[4 + i] = m_Points[i] + d * t;
    m_PointCount = 8;
    // Drops planes of an earlier shape. Until BuildBoxPlanes runs, ContainsPoint and TestSphere
    // accept everything.
    m_PlaneCount = 0;
}

// Moves only the corners; the planes keep their old place until BuildBoxPlanes is called. The copy
// keeps the input apart from the array being written.
void CViewVolume::Transform(const _MATRIX& matrix)
{
    FVEC3 in[VIEWVOLUME_MAX_POINTS];
    std::memcpy(in, m_Points, sizeof in);
    matrix.TransformPoints(m_PointCount, in, m_Points);
}

// Needs eight corners: 0 to 3 around the near face and 4 to 7 behind them in the same order. The
// three points of each plane are wound so that its normal points into the box.
void CViewVolume::BuildBoxPlanes()
{
    const FVEC3* p = m_Points;
    m_Planes[0].FromPoints(p[1], p[4], p[0]);
    m_Planes[1].FromPoints(p[2], p[5], p[1]);
    m_Planes[2].FromPoints(p[3], p[6], p[2]);
    m_Planes[3].FromPoints(p[0], p[7], p[3]);
    m_Planes[4].FromPoints(p[0], p[2], p[1]);
    m_Planes[5].FromPoints(p[4], p[5], p[6]);
    m_NearPlane = 4;
    m_FarPlane = 5;
    m_PlaneCount = 6;
}

// On a miss, planeIndex gets the first plane that has the point behind it; on a hit it gets
// m_PlaneCount, which is no valid plane.
int32_t CViewVolume::ContainsPoint(const FVEC3& point, int32_t* planeIndex) const
{
    for (int32_t i = 0; i < m_PlaneCount; ++i)
        if (m_Planes[i].Distance(point) < kInside)
        {
            if (planeIndex)
                *planeIndex = i;
            return 0;
        }
    if (planeIndex)
        *planeIndex = m_PlaneCount;
    return 1;
}

// Returns 0 only when the sphere lies wholly behind one plane. With radius 2, a distance of -3
// rejects, -1 marks a crossing and 5 is clear inside. Read the two flags only after a 1, since
// planes passed before a rejection may have set them.
int32_t CViewVolume::TestSphere(const FVEC3& centre, float radius, int32_t* crossing,
                                int32_t* nearCrossing) const
{
    if (crossing)
        *crossing = 0;
    if (nearCrossing)
        *nearCrossing = 0;
    for (int32_t i = 0; i < m_PlaneCount; ++i)
    {
        const float dist = m_Planes[i].Distance(centre);
        if (radius < std::fabs(dist) && dist < kInside)
            return 0;
        if (radius >= std::fabs(dist))
        {
            if (crossing)
                *crossing = 1;
            if (nearCrossing && i == m_NearPlane)
                *nearCrossing = 1;
        }
    }
    return 1;
}

// Narrows a range of t along point + direction * t, plane by plane, and fails once it is empty.
// The range starts wider than the segment, from -(length + 1) to length + 1, so a 1 means that the
// segment may touch the volume.
int32_t CViewVolume::TestSegment(const FVEC3& point, const FVEC3& direction, float length) const
{
    // When the end rounds to the start there is no direction to follow, so the point alone is
    // tested.
    if (point + direction * length == point)
        return ContainsPoint(point, nullptr);
    float lo = -(length + 1.0f);
    float hi = length + 1.0f;
    for (int32_t i = 0; i < m_PlaneCount; ++i)
    {
        const FPLANE& plane = m_Planes[i];
        const float o = Dot(plane.Normal(), direction);
        const float dist = plane.Distance(point);
        // Nearly parallel to the plane: the division below would blow up, so the side the point is
        // on decides.
        if (std::fabs(o) < 0.001f)
        {
            if (dist < 0.0f)
                return 0;
            continue;
        }
        // With distance 4 and o = -0.5 the line leaves through this plane at t = 8, which caps hi;
        // a positive o means that it enters, which raises lo.
        const float t = -dist / o;
        if (o < 0.0f)
            hi = t < hi ? t : hi;
        else
            lo = t > lo ? t : lo;
        if (lo > hi)
            return 0;
    }
    return 1;
}

// 1 when every corner is in front, -1 when every one is behind, 0 when the plane cuts or touches
// the volume. It uses corners only, so it also works straight after FromDecalBox.
int32_t CViewVolume::SideOfPlane(const FPLANE& plane) const
{
    if (m_PointCount < 2)
        return 0;
    bool allFront = true, allBehind = true;
    for (int32_t i = 0; i < m_PointCount; ++i)
    {
        const float d = plane.Distance(m_Points[i]);
        allFront &= d > 7.6e-6f;
        allBehind &= d < -7.6e-6f;
    }
    return allFront ? 1 : (allBehind ? -1 : 0);
}

// Returns 0 both when nothing is left and when the polygon outgrows its capacity.
int32_t CViewVolume::ClipPolygon(const CLIPPOLYGON* polygon, CLIPPOLYGON* output) const
{
    const int32_t n = ClipThrough(m_Planes, m_PlaneCount, polygon->count, polygon->points, s_ClipScratch,
                                  output, PointsOf, CLIPPOLYGON_MAX_POINTS);
    return n < 0 ? 0 : n;
}

// When in doubt the polygon counts as visible: too many points to copy, or a clip that overflows,
// both give true.
bool CViewVolume::PolygonVisible(const FBSPPOLY& polygon) const
{
    if (polygon.count > CLIPPOLYGON_MAX_POINTS)
        return true;
    CLIPPOLYGON copy;
    copy.count = polygon.count;
    for (int32_t i = 0; i < copy.count; ++i)
        copy.points[i] = polygon.points[i];
    const int32_t n = ClipThrough(m_Planes, m_PlaneCount, copy.count, copy.points, s_ClipScratch,
                                  static_cast<CLIPPOLYGON*>(nullptr), PointsOf, CLIPPOLYGON_MAX_POINTS);
    return n < 0 || n >= 3;
}

// At least one pass is run, so plane 0 must be set even when the plane count is 0.
int32_t CViewVolume::ClipDecalPolygon(const DECALPOLYGON* polygon, DECALPOLYGON* output) const
{
    const int32_t planes = m_PlaneCount < 2 ? 1 : m_PlaneCount;
    const int32_t n = ClipThrough(m_Planes, planes, polygon->count, polygon->vertices, s_DecalScratch, output,
                                  VerticesOf, DECALPOLYGON_MAX_VERTICES);
    return n < 0 ? 0 : n;
}

// Appends to what the output mesh already holds, so the caller sets its counts beforehand. The
// near plane's normal is used too, so the planes must have been built.
void CViewVolume::ClipDecalTriangles(DECALCLIPRECORD* decal) const
{
    const DECALMESH& src = decal->source;
    DECALMESH& out = decal->output;
    const FVEC3 nearNormal = m_Planes[m_NearPlane].Normal();
    DECALPOLYGON tri;
    DECALPOLYGON clipped;
    for (int32_t i = 0; i + 2 < src.indexCount; i += 3)
    {
        const uint16_t* idx = src.indices + i;
        if (idx[0] >= src.vertexCount || idx[1] >= src.vertexCount || idx[2] >= src.vertexCount)
            continue;
        const MESHVERTEX& a = src.vertices[idx[0]];
        const MESHVERTEX& b = src.vertices[idx[1]];
        const MESHVERTEX& c = src.vertices[idx[2]];
        // The top byte is alpha; a triangle with all three corners transparent would not show.
        if ((a.colour >> 24) == 0 && (b.colour >> 24) == 0 && (c.colour >> 24) == 0)
            continue;
        FPLANE plane;
        plane.FromPoints(a.position, b.position, c.position);
        // Keeps triangles whose normal is close enough to the decal's direction, on either side.
        // The negated comparison also skips a triangle when the dot product is not a number.
        if ((decal->flags & DECALCLIP_LIMIT_ANGLE) &&
            !(std::fabs(Dot(plane.Normal(), decal->direction)) > decal->angleLimit))
            continue;
        // The near normal points into the volume, so this keeps triangles that face the near side
        // or stand edge-on to it.
        if (!(Dot(plane.Normal(), nearNormal) <= 0.0f))
            continue;
        tri.count = 3;
        tri.vertices[0] = a;
        tri.vertices[1] = b;
        tri.vertices[2] = c;
        const int32_t n = ClipDecalPolygon(&tri, &clipped);
        if (n <= 2)
            continue;
        // Counts all n vertices as new, though FindVertex may reuse some, so the arrays cannot
        // overrun. Five vertices need room for 5 and for 3 * 3 = 9 indices. At the first triangle
        // without room the rest are dropped as well.
        if (out.vertexCount + n > decal->maxVertices || out.indexCount + 3 * (n - 2) > decal->maxIndices)
            break;
        uint16_t first = 0, prev = 0;
        // Splits the convex polygon into a fan around its first vertex: five vertices give 0 1 2,
        // 0 2 3 and 0 3 4, which keeps the winding.
        for (int32_t k = 0; k < n; ++k)
        {
            const uint16_t index = FindVertex(clipped.vertices[k], out.vertices, &out.vertexCount);
            if (k == 0)
                first = index;
            else if (k >= 2)
            {
                out.indices[out.indexCount++] = first;
                out.indices[out.indexCount++] = prev;
                out.indices[out.indexCount++] = index;
            }
            prev = index;
        }
    }
}
