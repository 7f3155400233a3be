/*
 * Tests a box, held as a centre and three half-axis vectors, against planes and convex polygons.
 * FromOBBOX must fill the volume first. The tests then compare the box's projected radius along
 * some direction with the distance of a plane or the spread of a polygon's points.
 */
#include "world/env/BoxVolume.h"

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
    // Points, centre and radius all scale with the axis's length, so the axis need not be
    // normalised.
    const float centre = Dot(axis, box.m_Centre);
    const float radius = box.ProjectedRadius(axis);
    return low > centre + radius || high < centre - radius;
}
} // namespace

void CBoxVolume::FromOBBOX(const OBBOX& box, const _MATRIX* matrix)
{
    m_Centre = box.centre;
    m_HalfAxes[0] = box.axisX * box.halfExtents.x;
    m_HalfAxes[1] = box.axisY * box.halfExtents.y;
    m_HalfAxes[2] = box.axisZ * box.halfExtents.z;
    if (!matrix)
        return;
    matrix->TransformPoint(box.centre, m_Centre);
    for (FVEC3& axis : m_HalfAxes)
    {
        // A copy, so that input and output of the transform are not the same vector.
        const FVEC3 in = axis;
        matrix->TransformNormal(in, axis);
    }
}

// Adding absolute values picks the corner that reaches furthest: axis projections of 3, -2 and 1
// give 6.
float CBoxVolume::ProjectedRadius(const FVEC3& direction) const
{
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
    // A quad adds 4 * 3 = 12 edge axes to the 4 tested above, so the cheaper axes get the first
    // chance to end the test. The modulo closes the loop from the last point to the first.
    for (uint32_t i = 0; i < polygon.count; i++)
    {
        const FVEC3 edge = polygon.points[(i + 1) % polygon.count] - polygon.points[i];
        for (const FVEC3& axis : m_HalfAxes)
            if (Separated(*this, polygon, Cross(axis, edge)))
                return 0;
    }
    return 1;
}

int32_t CBoxVolume::FacesAlongHeight(const FPLANE& plane) const
{
    const FVEC3 normal = plane.Normal();
    // Squaring drops the sign, so planes facing up and down both pass.
    const float along = Dot(normal, m_HalfAxes[1]);
    // cos 45 squared: compared squared so that neither length needs a root.
    return along * along >= 0.5f * LengthSquared(normal) * LengthSquared(m_HalfAxes[1]);
}

BoxQueryCounters g_BoxQueryCounters = {0, 0, 0, 999999.0f};

void ResetBoxQueryCounters()
{
    g_BoxQueryCounters = BoxQueryCounters{0, 0, 0, 999999.0f};
}
