#pragma once
// A convex volume held both as planes and as the corners that span it: the
// camera's view frustum, a decal's projection box or a transformed bounding
// box. A point is inside a plane when its signed distance is not below -7.6e-6.

#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/geometry/VertexWeld.h"

#include <cstdint>

class CCamera;
struct FBSPPOLY;

constexpr int32_t VIEWVOLUME_MAX_PLANES = 32;
constexpr int32_t VIEWVOLUME_MAX_POINTS = 8;
constexpr int32_t CLIPPOLYGON_MAX_POINTS = 32;
constexpr int32_t DECALPOLYGON_MAX_VERTICES = 16;

// A polygon of bare positions for ClipPolygon.
struct CLIPPOLYGON
{
    // The caller's own leading data; the clipper neither reads nor writes it.
    uint8_t lead[16];
    int32_t count;
    FVEC3 points[CLIPPOLYGON_MAX_POINTS];
};

// A polygon of full decal vertices for ClipDecalPolygon.
struct DECALPOLYGON
{
    int32_t count;
    MESHVERTEX vertices[DECALPOLYGON_MAX_VERTICES];
};

// A triangle list: index count, vertex count, vertices, 16-bit indices.
struct DECALMESH
{
    int32_t indexCount;
    int32_t vertexCount;
    MESHVERTEX* vertices;
    uint16_t* indices;
};

constexpr uint32_t DECALCLIP_LIMIT_ANGLE = 0x1;

struct DECALCLIPRECORD
{
    uint32_t flags;
    FVEC3 direction;
    float angleLimit;
    int32_t maxVertices;
    int32_t maxIndices;
    DECALMESH source;
    DECALMESH output;
};

class CViewVolume
{
public:
    int32_t m_PlaneCount = 0;
    int32_t m_PointCount = 0;
    int32_t m_NearPlane = 4;
    int32_t m_FarPlane = 5;
    FPLANE m_Planes[VIEWVOLUME_MAX_PLANES] = {};
    FVEC3 m_Points[VIEWVOLUME_MAX_POINTS] = {};

    void FromCamera(const CCamera& camera);
    // Box as minimum x, y, z then maximum x, y, z.
    void FromBox(const float box[6], const _MATRIX* matrix);
    // Corners only (no planes): the caller transforms them and builds the planes.
    void FromDecalBox(const FVEC3& centre, const FVEC3& u, const FVEC3& v, const FVEC3& direction,
                      float halfSize, float depth);
    void Transform(const _MATRIX& matrix);
    void BuildBoxPlanes();

    // 1 when inside every plane (planeIndex gets the plane count), else 0 and
    // the first plane the point lies behind. planeIndex may be null.
    int32_t ContainsPoint(const FVEC3& point, int32_t* planeIndex) const;
    int32_t TestSphere(const FVEC3& centre, float radius, int32_t* crossing, int32_t* nearCrossing) const;
    int32_t TestSegment(const FVEC3& point, const FVEC3& direction, float length) const;
    // +1 all corners in front, -1 all behind, 0 otherwise.
    int32_t SideOfPlane(const FPLANE& plane) const;

    // The number of vertices left after every plane, 0 once fewer than 3 remain
    // or when the result would not fit the polygon. Without an output the result
    // goes to a scratch polygon.
    int32_t ClipPolygon(const CLIPPOLYGON* polygon, CLIPPOLYGON* output) const;
    // True when some of the polygon is inside. Polygons too large for the
    // clipper count as visible.
    bool PolygonVisible(const FBSPPOLY& polygon) const;
    int32_t ClipDecalPolygon(const DECALPOLYGON* polygon, DECALPOLYGON* output) const;
    void ClipDecalTriangles(DECALCLIPRECORD* decal) const;
};
