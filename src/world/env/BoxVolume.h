#pragma once
// The box volume a collision tree is searched with: a query box taken into a
// level's space, as a centre and three half-axis vectors (not necessarily at
// right angles once a scaled matrix has taken it there), tested against the
// planes and polygons of the tree.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

struct FBSPPOLY;
struct OBBOX;

class CBoxVolume
{
public:
    // An oriented box taken through a matrix (points as points, half axes as
    // vectors); none takes it as it stands.
    void FromOBBOX(const OBBOX& box, const _MATRIX* matrix);
    // Half the box's extent along a direction, in units of the direction's length.
    float ProjectedRadius(const FVEC3& direction) const;
    // 1 wholly in front of the plane, -1 wholly behind, 0 straddling it.
    int32_t ClassifyPlane(const FPLANE& plane) const;
    // 1 when the box meets a convex polygon lying in the plane (separating axes:
    // the plane's normal, the box's axes and their crossings with the edges).
    int32_t TestPolygon(const FBSPPOLY& polygon, const FPLANE& plane) const;
    // 1 when the plane faces within 45 degrees of straight up or down along
    // the box's own second axis (its world y before a matrix took it here).
    int32_t FacesAlongHeight(const FPLANE& plane) const;

    FVEC3 m_Centre;
    FVEC3 m_HalfAxes[3];
};

// Box query modes.
constexpr int32_t BOXQUERY_FIRST_HIT = 1;
// The route builder's probe of a square's whole column (kind 8): it asks
// whether anything stands in the way of a walk across the square, so the
// faces a unit stands on or passes under (floors, ground, roofs and
// ceilings, facing within 45 degrees of up or down) are no obstacle; walls,
// steep slopes and the sides of crates are.
constexpr int32_t BOXQUERY_ROUTE_PROBE = 8;

// What the box queries since the last reset have done (the route builder's
// scenery test resets them): trees searched, polygons tested and met, and the
// nearest distance, 999999 after a reset.
struct BoxQueryCounters
{
    int32_t treesSearched;
    int32_t polygonsTested;
    int32_t polygonsHit;
    float nearestDistance;
};
extern BoxQueryCounters g_BoxQueryCounters;
void ResetBoxQueryCounters();
