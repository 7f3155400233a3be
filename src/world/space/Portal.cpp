/*
 * Decides what a camera can see through a portal, and answers sphere and point tests against its
 * polygon. Init derives the centroid, bounding sphere and expanded polygon that the later tests
 * rely on. For drawing, ClipView first asks GetViewDistance, then clips the polygon to the
 * incoming view volume and passes what is left to BuildViewVolume, which makes the narrower volume
 * for the zone behind. The mirroring of lights runs apart from that path and needs only the
 * bounding sphere.
 */
#include "world/space/Portal.h"

#include "render/Camera.h"
#include "render/ViewVolume.h"
#include "render/lights/Lights.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"

#include <cmath>
#include <cstring>

float g_PortalDrawDistanceScale = 1.0f;

CPortal::CPortal()
{
    m_Id = -1;
    std::memset(m_Name, 0, sizeof m_Name);
    std::strncpy(m_Name, "BlankPortal", sizeof m_Name - 1);
    m_LastVisitFrame = -1;
    m_VisitCount = 0;
    m_Values[0] = m_Values[1] = 0;
    m_RangeLimited = 0;
    m_DuplicatePoints = 0;
    m_Bounds.Set(FVEC3(0, 0, 0), 0.0f);
    m_Visibility = m_Bounds;
    std::memset(&m_Polygon, 0, sizeof m_Polygon);
    std::memset(&m_Expanded, 0, sizeof m_Expanded);
    m_pNext = nullptr;
    m_pOwner = nullptr;
    m_pNeighbour = nullptr;
    // 255 marks a free light slot for AddLightPair and UpdateLights, so it cannot serve as a
    // source index.
    m_LightSources[0] = m_LightSources[1] = 255;
    m_LightTargets[0] = m_LightTargets[1] = 255;
    m_Closed = 0;
    m_SecondValue = 0;
    m_ThirdValue = 0;
    m_QueryStamp = 0;
}

void CPortal::Init(const FPOLYGON& polygon, CEnvInstance* owner, CEnvInstance* neighbour, int32_t valueA,
                   int32_t valueB, const char* name, int32_t id, int32_t expand)
{
    std::memset(m_Name, 0, sizeof m_Name);
    // The cleared buffer and the size less one keep the name terminated even when it is cut.
    std::strncpy(m_Name, name ? name : "", sizeof m_Name - 1);
    m_Polygon = polygon;
    if (m_Polygon.count > FPOLYGON_MAX_VERTICES)
        m_Polygon.count = FPOLYGON_MAX_VERTICES;
    m_pOwner = owner;
    m_pNeighbour = neighbour;
    m_Values[0] = valueA;
    m_Values[1] = valueB;
    m_RangeLimited = 0;
    m_Id = id >= 0 ? id : NextFreeId();

    FVEC3 centroid(0, 0, 0);
    for (uint32_t i = 0; i < m_Polygon.count; i++)
        centroid += m_Polygon.vertices[i];
    if (m_Polygon.count)
        centroid *= 1.0f / float(m_Polygon.count);
    float radius = 0.0f;
    for (uint32_t i = 0; i < m_Polygon.count; i++)
        radius = std::fmax(radius, Length(m_Polygon.vertices[i] - centroid));
    m_Bounds.Set(centroid, radius);

    m_Expanded = m_Polygon;
    if (expand)
        for (uint32_t i = 0; i < m_Expanded.count; i++)
        {
            // Each vertex moves straight away from the centroid: one 300 units out ends 400 units
            // out. A vertex on the centroid has no direction and stays, which also avoids a
            // division by zero.
            const FVEC3 out = m_Expanded.vertices[i] - centroid;
            const float length = Length(out);
            if (length > 0.0f)
                m_Expanded.vertices[i] += out * (PORTAL_EXPAND / length);
        }
    m_Visibility = m_Bounds;
    m_Closed = 0;
}

int32_t CPortal::NextFreeId()
{
    // Starting at 0 makes 1 the lowest id given out and passes over portals still at -1. Only
    // portals linked into the zone of a parentless instance count, so link each one before asking
    // for the next id, or both get the same number.
    int32_t largest = 0;
    if (g_pEnvironment)
        for (CEnvInstance* instance = g_pEnvironment->m_pInstances; instance; instance = instance->m_pNext)
            if (!instance->m_pParent && instance->m_pZone)
                for (CPortal* portal = instance->m_pZone->GetPortals(); portal; portal = portal->m_pNext)
                    if (portal->m_Id > largest)
                        largest = portal->m_Id;
    return largest + 1;
}

// Slots fill from the front, which lets UpdateLights stop at the first free one. A pair that is
// already held succeeds without taking a slot; 0 means both slots hold other pairs.
int32_t CPortal::AddLightPair(uint8_t source, uint8_t target)
{
    for (int32_t slot = 0; slot < 2; slot++)
    {
        if (m_LightSources[slot] == source && m_LightTargets[slot] == target)
            return 1;
        if (m_LightSources[slot] == 255)
        {
            m_LightSources[slot] = source;
            m_LightTargets[slot] = target;
            return 1;
        }
    }
    return 0;
}

void CPortal::UpdateLights()
{
    CLights* lights = g_pEnvironment ? g_pEnvironment->m_pLights : nullptr;
    if (!lights)
        return;
    // A source light mirrors into the neighbour only while it reaches the portal.
    const LightSphere sphere{m_Bounds.centre, m_Bounds.radius};
    for (int32_t slot = 0; slot < 2 && m_LightSources[slot] != 255; slot++)
        lights->SetEnabled(m_LightTargets[slot],
                           lights->IsEnabled(m_LightSources[slot]) &&
                                   lights->LightReachesSphere(m_LightSources[slot], sphere)
                               ? 1
                               : 0);
}

int32_t CPortal::TouchesSphere(const BSPHERE& sphere) const
{
    const float reach = sphere.radius + m_Bounds.radius;
    if (LengthSquared(sphere.centre - m_Bounds.centre) > reach * reach + 0.0001f)
        return 0;
    // The polygon is convex, so a fan from vertex 0 covers it: four vertices give the triangles
    // 0-1-2 and 0-2-3.
    for (uint32_t i = 2; i < m_Polygon.count; i++)
    {
        const FVEC3 triangle[3] = {m_Polygon.vertices[0], m_Polygon.vertices[i - 1], m_Polygon.vertices[i]};
        if (SphereTriangleOverlap(sphere, triangle, m_Polygon.plane))
            return 1;
    }
    return 0;
}

float CPortal::GetViewDistance(const CCamera& camera) const
{
    if (m_Closed)
        return -1.0f;
    const FVEC3& eye = camera.GetPosition();
    if (m_RangeLimited)
    {
        // A visibility radius of 1000 reaches 2000 units at scale 2, and still 1000 at scale 0.5.
        const float scale = g_PortalDrawDistanceScale < 1.0f ? 1.0f : g_PortalDrawDistanceScale;
        const float reach = m_Visibility.radius * scale;
        if (LengthSquared(eye - m_Visibility.centre) > reach * reach)
            return -1.0f;
    }
    const float e = m_Polygon.plane.Distance(eye);
    if (e < 0.0f)
        return -1.0f;
    // The normal points to the viewer's side, so a forward vector close to it looks away from the
    // portal. At a half angle of 45 degrees the limit is about 0.707, and a view direction 45
    // degrees off forward is then at most 90 degrees from the normal. Close to the plane this test
    // is left out.
    if (e > 8.0f * CCamera::GetSharedNear() &&
        Dot(m_Polygon.plane.Normal(), camera.GetForward()) >= std::cos(camera.GetHalfFovRadians()))
        return -1.0f;
    return e;
}

int32_t CPortal::ClipView(const CCamera& camera, const CViewVolume& in, CViewVolume* out,
                          FPOLYGON* polygonOut) const
{
    if (GetViewDistance(camera) < 0.0f)
        return 0;
    // These buffers are shared by all calls, so ClipView must not run on two threads at once; the
    // results are copied out before it returns.
    static CLIPPOLYGON s_Source;
    static CLIPPOLYGON s_Clipped;
    s_Source.count = int32_t(m_Polygon.count);
    for (uint32_t i = 0; i < m_Polygon.count; i++)
        s_Source.points[i] = m_Polygon.vertices[i];
    const int32_t kept = in.ClipPolygon(&s_Source, &s_Clipped);
    if (kept < 3)
        return 0;
    static FPOLYGON s_Buffer;
    s_Buffer.plane = m_Polygon.plane;
    s_Buffer.count = uint32_t(kept) < FPOLYGON_MAX_VERTICES ? uint32_t(kept) : FPOLYGON_MAX_VERTICES;
    for (uint32_t i = 0; i < s_Buffer.count; i++)
        s_Buffer.vertices[i] = s_Clipped.points[i];
    if (polygonOut)
        *polygonOut = s_Buffer;
    if (out)
        BuildViewVolume(*out, camera, s_Buffer, camera.GetFarDistance() - 1.0f);
    return 1;
}

void CPortal::BuildViewVolume(CViewVolume& out, const CCamera& camera, const FPOLYGON& clipped, float far)
{
    const FVEC3& eye = camera.GetPosition();
    const uint32_t n = clipped.count;
    // A volume of more side planes than it holds keeps the camera's own (a wider view draws more, never
    // less).
    if (clipped.plane.Distance(eye) < 4.0f || n < 3 || n + 2 > uint32_t(VIEWVOLUME_MAX_PLANES))
    {
        // An eye within 4 units of the plane would give side planes lying almost flat against the
        // portal, so it takes the camera's volume as well.
        out = camera.GetViewVolume();
        return;
    }
    const FVEC3 forward = camera.GetForward();
    // Side planes face the polygon's middle, whichever way the polygon winds.
    FVEC3 middle(0, 0, 0);
    for (uint32_t i = 0; i < n; i++)
        middle += clipped.vertices[i];
    middle *= 1.0f / float(n);
    for (uint32_t i = 0; i < n; i++)
    {
        FPLANE& side = out.m_Planes[i];
        side.FromPoints(eye, clipped.vertices[i], clipped.vertices[(i + 1) % n]);
        if (side.Distance(middle) < 0.0f)
            side.Flip(side);
    }
    // The portal's normal points back towards the eye and is negated so that the near plane faces
    // into the zone beyond. Four vertices give sides 0 to 3, near plane 4, far plane 5 and a count
    // of 6.
    out.m_Planes[n].FromNormalAndPoint(-clipped.plane.Normal(), clipped.vertices[0]);
    out.m_Planes[n + 1].FromNormalAndPoint(-forward, eye + forward * far);
    out.m_NearPlane = int32_t(n);
    out.m_FarPlane = int32_t(n + 1);
    out.m_PlaneCount = int32_t(n + 2);
    // The corner table holds the near corners and their far images only while they fit.
    out.m_PointCount = 0;
    if (2 * n <= uint32_t(VIEWVOLUME_MAX_POINTS))
    {
        const FPLANE& farPlane = out.m_Planes[n + 1];
        for (uint32_t i = 0; i < n; i++)
        {
            out.m_Points[i] = clipped.vertices[i];
            FVEC3 hit;
            float t = 0.0f;
            // The far image is where the line from the eye through the vertex meets the far plane;
            // without a meeting point the near vertex fills the place, so the table still holds 2n
            // points.
            out.m_Points[n + i] =
                farPlane.IntersectLine(eye, clipped.vertices[i], hit, t) ? hit : clipped.vertices[i];
        }
        out.m_PointCount = int32_t(2 * n);
    }
}

int32_t CPortal::PolygonContains(const FPOLYGON& polygon, const FVEC3& point)
{
    if (polygon.count < 3)
        return 0;
    const PLANARPOLY planar{polygon.plane,
                            polygon.count < FPOLYGON_MAX_VERTICES ? polygon.count : FPOLYGON_MAX_VERTICES,
                            polygon.vertices};
    return PointInPlanarPolygon(point, planar);
}
