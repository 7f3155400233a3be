/*
 * Keeps a box as a centre and three half-axis vectors, and tests it against planes, polygons and
 * spheres. The plane and polygon tests turn the box into an interval along a direction through
 * ProjectedRadius, while the sphere test clamps to the box's nearest point. The query counters
 * defined at the end are not touched by these tests.
 */
#include "world/BoxVolume.h"

#include "Tessaro3/Core/geometry/BoundingVolumes.h"

#include <cmath>

namespace
{
// Directions shorter than this (squared) give no separating axis: the box
// axis and the polygon edge run side by side.
constexpr float kTinyAxis = 1e-10f;

// 1 when the polygon's points and the box lie apart along the axis.
bool Separated(const CBoxVolume& box, const FBSPPOLY& polygon, const FVEC3& axis)
{
    if (LengthSquared(axis) < kTinyAxis)
        return false;
    float low = Dot(axis, polygon.points[0]);
    float high = low;
    for (uint32_t i = 1; i < polygon.count; i++)
    {
        const float p = Dot(axis, polygon.points[i]);
        low = std::fmin(low, p);
        high = std::fmax(high, p);
    }
    const float centre = Dot(axis, box.m_Centre);
    const float radius = box.ProjectedRadius(axis);
    // Strict comparisons make touching intervals overlap: centre 0 and radius 2 against a polygon
    // starting at 2 is not separated.
    return low > centre + radius || high < centre - radius;
}
} // namespace

void CBoxVolume::SetAxisAligned(const FVEC3& minimum, const FVEC3& maximum)
{
    m_Centre = (minimum + maximum) * 0.5f;
    const FVEC3 half = (maximum - minimum) * 0.5f;
    m_HalfAxes[0] = FVEC3(std::fabs(half.x), 0.0f, 0.0f);
    m_HalfAxes[1] = FVEC3(0.0f, std::fabs(half.y), 0.0f);
    m_HalfAxes[2] = FVEC3(0.0f, 0.0f, std::fabs(half.z));
}

void CBoxVolume::Transform(const _MATRIX& matrix, CBoxVolume& out) const
{
    // Results stay in locals until all inputs are read, so out may be this same box.
    FVEC3 centre;
    matrix.TransformPoint(m_Centre, centre);
    FVEC3 axes[3];
    for (int32_t i = 0; i < 3; i++)
        matrix.TransformNormal(m_HalfAxes[i], axes[i]);
    out.m_Centre = centre;
    for (int32_t i = 0; i < 3; i++)
        out.m_HalfAxes[i] = axes[i];
}

float CBoxVolume::ProjectedRadius(const FVEC3& direction) const
{
    // Neither the direction nor the half axes need unit length; the result scales with the
    // direction, as the dot products compared with it do.
    return std::fabs(Dot(direction, m_HalfAxes[0])) + std::fabs(Dot(direction, m_HalfAxes[1])) +
           std::fabs(Dot(direction, m_HalfAxes[2]));
}

int32_t CBoxVolume::ClassifyPlane(const FPLANE& plane) const
{
    const float distance = plane.Distance(m_Centre);
    const float radius = ProjectedRadius(plane.Normal());
    if (distance > radius)
        return 1;
    if (distance < -radius)
        return -1;
    // The box straddles or just touches the plane: radius 2 gives 0 at distance -2, but -1 at -3.
    return 0;
}

int32_t CBoxVolume::TestPolygon(const FBSPPOLY& polygon, const FPLANE& plane) const
{
    if (polygon.count < 3 || !polygon.points)
        return 0;
    if (Separated(*this, polygon, plane.Normal()))
        return 0;
    for (const FVEC3& axis : m_HalfAxes)
        if (Separated(*this, polygon, axis))
            return 0;
    // Edge-to-edge gaps show only along these cross products; the modulo closes the polygon from
    // last point to first.
    for (uint32_t i = 0; i < polygon.count; i++)
    {
        const FVEC3 edge = polygon.points[(i + 1) % polygon.count] - polygon.points[i];
        for (const FVEC3& axis : m_HalfAxes)
            if (Separated(*this, polygon, Cross(axis, edge)))
                return 0;
    }
    return 1;
}

int32_t CBoxVolume::OverlapsSphere(const FVEC3& centre, float radius) const
{
    // The point of the box nearest the centre, walked out along each half axis.
    const FVEC3 offset = centre - m_Centre;
    FVEC3 nearest = m_Centre;
    for (const FVEC3& axis : m_HalfAxes)
    {
        const float lengthSquared = LengthSquared(axis);
        // A flat box has a zero half axis, which would divide by zero below and adds no extent
        // anyway.
        if (lengthSquared <= 0.0f)
            continue;
        float t = Dot(offset, axis) / lengthSquared;
        // t is in half-axis lengths, so 1 is the face: half axis 2 and offset 5 give 2.5, clamped
        // to 1.
        t = t > 1.0f ? 1.0f : (t < -1.0f ? -1.0f : t);
        nearest = nearest + axis * t;
    }
    return LengthSquared(centre - nearest) <= radius * radius;
}

BoxQueryCounters g_BoxQueryCounters = {0, 0, 0, 999999.0f};

void ResetBoxQueryCounters()
{
    g_BoxQueryCounters = BoxQueryCounters{0, 0, 0, 999999.0f};
}
