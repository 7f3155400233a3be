#pragma once
// A portal: a convex polygon through which one zone sees, and segments and
// spheres pass, into a neighbouring zone. Its plane's normal points into the
// zone that owns it.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CCamera;
class CEnvInstance;
class CViewVolume;

constexpr uint32_t FPOLYGON_MAX_VERTICES = 32;
constexpr int32_t PORTAL_NAME_SIZE = 64;
// A portal is followed by the draw walk at most this often in one frame.
constexpr int32_t PORTAL_MAX_VISITS = 8;
// How far the expanded polygon's vertices are moved out from the centroid.
constexpr float PORTAL_EXPAND = 100.0f;

struct FPOLYGON
{
    FPLANE plane;
    uint32_t count;
    FVEC3 vertices[FPOLYGON_MAX_VERTICES];
};

class CPortal
{
public:
    CPortal();

    // The polygon's count is cut to FPOLYGON_MAX_VERTICES; a negative id takes NextFreeId.
    void Init(const FPOLYGON& polygon, CEnvInstance* owner, CEnvInstance* neighbour, int32_t valueA,
              int32_t valueB, const char* name, int32_t id, int32_t expand);
    static int32_t NextFreeId();
    int32_t AddLightPair(uint8_t source, uint8_t target);
    void UpdateLights();
    int32_t TouchesSphere(const BSPHERE& sphere) const;
    // The camera's distance in front of the plane, or -1 when the portal cannot be seen.
    float GetViewDistance(const CCamera& camera) const;
    int32_t ClipView(const CCamera& camera, const CViewVolume& in, CViewVolume* out,
                     FPOLYGON* polygonOut) const;
    static void BuildViewVolume(CViewVolume& out, const CCamera& camera, const FPOLYGON& clipped, float far);
    // 1 when the point, on the plane, lies inside the (expanded) polygon.
    static int32_t PolygonContains(const FPOLYGON& polygon, const FVEC3& point);

    // Fields, in the order the design lists them.
    int32_t m_Id;
    char m_Name[PORTAL_NAME_SIZE];
    int32_t m_LastVisitFrame;
    int32_t m_VisitCount;
    int32_t m_Values[2];
    int32_t m_RangeLimited;
    int32_t m_DuplicatePoints;
    BSPHERE m_Bounds;
    BSPHERE m_Visibility;
    FPOLYGON m_Polygon;
    FPOLYGON m_Expanded;
    CPortal* m_pNext;
    CEnvInstance* m_pOwner;
    CEnvInstance* m_pNeighbour;
    uint8_t m_LightSources[2];
    uint8_t m_LightTargets[2];
    int32_t m_Closed;
    // The creator's second and third values, and the stamp of the last query that crossed it.
    int32_t m_SecondValue;
    int32_t m_ThirdValue;
    uint32_t m_QueryStamp;
};

// The draw-distance scale the sky settings set (values below 1 count as 1).
extern float g_PortalDrawDistanceScale;
