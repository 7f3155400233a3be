/*
 * Keeps the floor polygon from an earlier collision hit and tests later points or rays against
 * that polygon alone, with no new search of the world. SetFromHit supplies the instance, polygon
 * and plane; the updates then work in the instance's space and give results in world space. A miss
 * drops the polygon, and from then on the updates return 0 until SetFromHit supplies another.
 */
#include "world/env/FloorContact.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

int32_t CFloorContact::s_Count = 0;

int32_t ProjectPointOntoFloor(const CEnvInstance& instance, const FBSPPOLY& polygon, const FPLANE& plane,
                              const FVEC3& point, FVEC3& out)
{
    FVEC3 local;
    instance.InverseTransformPoint(point, local);
    if (!PointInPolygon(local, polygon))
        return 0;
    FVEC3 down;
    // World down is carried into the instance's space, where the plane and polygon are held; for
    // an instance turned upside down it becomes (0, 1, 0).
    instance.m_Inverse.TransformNormal(FVEC3(0.0f, -1.0f, 0.0f), down);
    FVEC3 hit;
    float t = 0.0f;
    if (!plane.IntersectRay(local, down, hit, t))
        return 0;
    instance.TransformPoint(hit, out);
    return 1;
}

CFloorContact::CFloorContact()
    : m_Id(s_Count++), m_Plane{0, 1, 0, 0}, m_pInstance(), m_pObject(), m_pPolygon()
{
}

// The id and the last plane stay as they were; the null pointers are enough to make both updates
// return 0.
void CFloorContact::Clear()
{
    m_pInstance = nullptr;
    m_pObject = nullptr;
    m_pPolygon = nullptr;
}

void CFloorContact::SetFromHit(const CollisionResult& hit)
{
    m_pInstance = hit.instance;
    m_pObject = hit.object;
    m_pPolygon = hit.polygon;
    m_Plane = hit.plane;
}

int32_t CFloorContact::SkipsThisFrame() const
{
    // The contacts take turns to skip a frame, spread over the frame count. A
    // lone contact would skip every frame and never find its floor: it skips none.
    const CGameClock* clock =
        (g_pEnvironment && g_pEnvironment->m_pClock2) ? g_pEnvironment->m_pClock2 : g_pInterfaceClock;
    if (!clock || s_Count <= 1)
        return 0;
    return int64_t(clock->m_FrameCount % uint32_t(s_Count)) == 2 * int64_t(m_Id) ? 1 : 0;
}

int32_t CFloorContact::Update(const FVEC3& point, float* heightOut)
{
    // A skipped frame returns 0 but keeps the polygon, so only m_pPolygon tells it from a lost
    // floor.
    if (SkipsThisFrame() || !m_pPolygon || !m_pObject || !m_pInstance)
        return 0;
    FVEC3 world;
    if (!ProjectPointOntoFloor(*m_pInstance, *m_pPolygon, m_Plane, point, world))
    {
        m_pPolygon = nullptr;
        return 0;
    }
    if (heightOut)
        *heightOut = world.y;
    return 1;
}

int32_t CFloorContact::UpdateSegment(const FVEC3& from, const FVEC3& to, FVEC3* pointOut)
{
    if (SkipsThisFrame() || !m_pPolygon || !m_pObject || !m_pInstance)
        return 0;
    FVEC3 a;
    FVEC3 b;
    m_pInstance->InverseTransformPoint(from, a);
    m_pInstance->InverseTransformPoint(to, b);
    FVEC3 hit;
    float t = 0.0f;
    // The direction has unit length and t is not compared with the distance between the points, so
    // the floor may lie beyond the second point.
    if (!m_Plane.IntersectRay(a, Normalised(b - a), hit, t) ||
        !PointInPolygonProjected(m_Plane, hit, *m_pPolygon))
    {
        m_pPolygon = nullptr;
        return 0;
    }
    if (pointOut)
        m_pInstance->TransformPoint(hit, *pointOut);
    return 1;
}
