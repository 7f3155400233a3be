// Zones of the world: their records, portals and octrees, and the frame's draw
// walk from the camera's zone through the portals it sees.

#include "Tessaro3/Core/Log.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "render/Camera.h"
#include "render/ViewVolume.h"
#include "world/EnvInstance.h"
#include "world/EnvObject.h"
#include "world/Environment.h"
#include "world/Zone.h"
#include "world/space/OcTree.h"
#include "world/space/Portal.h"
#include "world/space/QueryState.h"

#include <cmath>
#include <cstdio>

namespace
{
EnvInstanceDrawFn s_DrawHook = nullptr;
const CCamera* s_pDrawCamera = nullptr;
int32_t s_DrawDepth = 0;

struct OctDraw
{
    uint16_t counter;
    const CViewVolume* volume;
};

void DrawLeaf(COcTree* leaf, void* user)
{
    const OctDraw& draw = *static_cast<const OctDraw*>(user);
    const OcLeaf* contents = leaf->GetLeafContents();
    if (!contents || !contents->entries)
        return;
    const uint32_t flags = COcTree::GetStraddle() ? 1u : 0u;
    for (uint32_t i = 0; i < contents->count; i++)
    {
        CEnvInstance* instance = contents->entries[i];
        if (instance->m_VisitStamp == draw.counter)
            continue;
        instance->m_VisitStamp = draw.counter;
        instance->Render(*draw.volume, flags);
    }
}
} // namespace

void SetEnvInstanceDrawHook(EnvInstanceDrawFn hook)
{
    s_DrawHook = hook;
}

void CEnvInstance::UpdateProjectedRadius()
{
    UpdateBounds();
    const CCamera* camera = s_pDrawCamera ? s_pDrawCamera : CCamera::GetCurrent();
    if (!camera || camera->GetFov() <= 0.0f)
    {
        m_ProjectedRadius = m_Sphere.radius;
        return;
    }
    m_ProjectedRadius =
        m_Sphere.radius * camera->GetPointScale(m_Sphere.centre) * camera->GetDefaultFov() / camera->GetFov();
}

void CEnvInstance::Render(const CViewVolume& volume, uint32_t renderFlags)
{
    if ((m_Flags & EIFLAG_HIDDEN) || m_LastDrawnFrame == g_RenderFrame)
        return;
    if (!(m_Flags & EIFLAG_WORLD_POSE) && m_TransformMode != TRANSFORMMODE_WORLD)
        UpdateMatrix();
    UpdateBounds();
    if (renderFlags & 1)
    {
        const BSPHERE* sphere = &m_Sphere;
        if ((m_State & EISTATE_PARENT_BOUNDS) && m_pParent)
        {
            m_pParent->UpdateBounds();
            sphere = &m_pParent->m_Sphere;
        }
        if (!volume.TestSphere(sphere->centre, sphere->radius, nullptr, nullptr))
            return;
    }
    UpdateProjectedRadius();
    if (m_ProjectedRadius < 0.005f && !(m_Flags & EIFLAG_ALWAYS_DRAWN))
        return;
    if (s_DrawHook)
        s_DrawHook(this, renderFlags);
    m_LastDrawnFrame = g_RenderFrame;
}

CPortal* CEnvInstance::AddPortal(CEnvInstance* target, const FPOLYGON& polygon, const BSPHERE* sphere,
                                 int32_t value, int32_t secondValue, int32_t thirdValue)
{
    CZone* zone = CreateZone();
    if (!zone)
        return nullptr;
    TrackedPtr<CPortal> portal = TrackedNew<CPortal>("CEnvInstance::AddPortal", MEMCAT_DEFAULT);
    if (!portal)
    {
        LogError("CEnvInstance::AddPortal", "no memory for a portal of zone %s", GetName());
        return nullptr;
    }
    char name[PORTAL_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s:%d", GetName(), zone->GetPortalCount());
    portal->Init(polygon, this, target, 0, 0, name, value, 1);
    if (sphere)
        portal->m_Visibility = *sphere;
    portal->m_SecondValue = secondValue;
    portal->m_ThirdValue = thirdValue;
    CPortal* added = portal.release();
    zone->LinkPortal(added);
    m_MemoryCount += int32_t(sizeof(CPortal));
    return added;
}

CPortal* CEnvInstance::FindPortalTouching(const BSPHERE& sphere) const
{
    return m_pZone ? m_pZone->FindPortalTouching(sphere) : nullptr;
}

int32_t CEnvInstance::BuildZoneOcTree()
{
    CZone* zone = CreateZone();
    return zone ? ::BuildZoneOcTree(*zone, this) : 0;
}

void CEnvInstance::RemoveZoneOcTree()
{
    if (m_pZone)
        m_pZone->RemoveOcTree();
}

void RenderZoneOct(CEnvInstance* zoneInstance, const CViewVolume& volume)
{
    if (!zoneInstance || !zoneInstance->m_pZone)
    {
        DebugTrace("RenderZoneOct : We have a NULL zone!\n");
        return;
    }
    CZone* zone = zoneInstance->m_pZone;
    if (zone->GetOcTree() && g_pEnvironment && s_pDrawCamera)
    {
        OctDraw draw{++g_pEnvironment->m_WalkCounter, &volume};
        zone->GetOcTree()->VisitViewVolume(volume, s_pDrawCamera->GetPosition(), DrawLeaf, &draw);
    }
    zone->RenderMovables(volume);
}

void CEnvInstance::RenderZone(const CViewVolume& volume, uint32_t flags)
{
    if (!m_pZone || !s_pDrawCamera || !g_pEnvironment)
        return;
    const int32_t frame = g_pEnvironment->m_ZoneFrame;
    // The eight-visit rule bounds the walk; the depth limit keeps its stack small as well.
    if (s_DrawDepth < MAX_PORTAL_DEPTH)
        for (CPortal* portal = m_pZone->GetPortals(); portal; portal = portal->m_pNext)
        {
            CViewVolume narrowed;
            if (!portal->m_pNeighbour || !portal->ClipView(*s_pDrawCamera, volume, &narrowed, nullptr))
                continue;
            portal->UpdateLights();
            if (portal->m_LastVisitFrame == frame)
            {
                if (++portal->m_VisitCount > PORTAL_MAX_VISITS)
                    continue;
            }
            else
            {
                portal->m_LastVisitFrame = frame;
                portal->m_VisitCount = 1;
            }
            s_DrawDepth++;
            portal->m_pNeighbour->RenderZone(narrowed, flags);
            s_DrawDepth--;
        }
    RenderZoneOct(this, volume);
}

void CEnvironment::CreateZones()
{
    for (uint32_t i = 0; i < m_ZoneCount; i++)
        if (!m_ppZones[i]->CreateZone())
            LogError("CEnvironment::CreateZones", "no memory for the zone of %s", m_ppZones[i]->GetName());
}

CEnvInstance* CEnvironment::FindZoneAt(const FVEC3& point) const
{
    for (uint32_t i = 0; i < m_ZoneCount; i++)
    {
        const CZone* zone = m_ppZones[i]->m_pZone;
        if (zone && zone->GetOcTree() && zone->GetOcTree()->ContainsPoint(point))
            return m_ppZones[i];
    }
    return nullptr;
}

void CEnvironment::DrawZones(const CCamera& camera, CEnvInstance* cameraZone)
{
    m_ZoneFrame++;
    s_pDrawCamera = &camera;
    s_DrawDepth = 0;
    if (cameraZone && cameraZone->m_pZone)
        cameraZone->RenderZone(camera.GetViewVolume(), 1);
    if (g_pGlobalZone)
    {
        g_pGlobalZone->RenderMovables(camera.GetViewVolume());
        g_pGlobalZone->RehomeMovables();
    }
    s_pDrawCamera = nullptr;
}
