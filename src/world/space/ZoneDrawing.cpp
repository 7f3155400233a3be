// Zones of the world: their records, portals and octrees, and the frame's draw
// walk from the camera's zone through the portals it sees.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "render/Camera.h"
#include "render/LateRenderer.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/ViewVolume.h"
#include "render/lights/Lights.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/VAnimObject.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "world/WorldParts.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/OcTree.h"
#include "world/space/Portal.h"
#include "world/space/QueryState.h"

#include <cmath>
#include <cstdio>

namespace
{
// While set, Render calls this in place of DrawEnvInstanceObject for the final drawing of the
// object.
EnvInstanceDrawFn s_DrawHook = nullptr;
// Set only for the length of DrawZones and null otherwise. RenderZone and the octree walk do
// nothing without it, while Render and the projected radius fall back to the current camera.
const CCamera* s_pDrawCamera = nullptr;
// Portals entered so far on the current path; RenderZone raises it around each recursive call and
// lowers it again.
int32_t s_DrawDepth = 0;

struct OctDraw
{
    // Stamp of this octree walk; an instance whose m_VisitStamp equals it has already been handled
    // in this walk.
    uint16_t counter;
    const CViewVolume* volume;
};

// An instance listed in several leaves is passed to Render once per walk. The stamp is set before
// the call, so one that Render rejects is not retried until a later walk brings a new counter and
// perhaps another view volume.
void DrawLeaf(COcTree* leaf, void* user)
{
    const OctDraw& draw = *static_cast<const OctDraw*>(user);
    const OcLeaf* contents = leaf->GetLeafContents();
    if (!contents || !contents->entries)
        return;
    // Bit 1 makes Render test the instance's own sphere; it is passed only when the octree reports
    // a straddling leaf, otherwise that test is skipped.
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

// Scales the world radius by the camera's point scale and by its zoom. With radius 2, point scale
// 0.1, default field of view 60 and current 30, the result is 2 * 0.1 * 60 / 30 = 0.4.
void CEnvInstance::UpdateProjectedRadius()
{
    UpdateBounds();
    const CCamera* camera = s_pDrawCamera ? s_pDrawCamera : CCamera::GetCurrent();
    if (!camera || camera->GetFov() <= 0.0f)
    {
        // Without a camera or a positive field of view the division is avoided and the plain world
        // radius stands in.
        m_ProjectedRadius = m_Sphere.radius;
        return;
    }
    m_ProjectedRadius =
        m_Sphere.radius * camera->GetPointScale(m_Sphere.centre) * camera->GetDefaultFov() / camera->GetFov();
}

namespace
{
constexpr uint32_t FLAGS2_FAR_LATE = 0x20;
// Tested in m_State; the next constant has the same value but belongs to the object's m_Flags, so
// the two are not interchangeable.
constexpr uint32_t STATE_OWN_LIGHTING = 0x10000;
constexpr uint32_t EOFLAG_RESAMPLE_LIGHTS = 0x10000;
// The render-effect pair's code: the meshes' texture-factor render mode.
constexpr int32_t RENDER_EFFECT_MODE = 25;

const CCamera* DrawCamera()
{
    return s_pDrawCamera ? s_pDrawCamera : CCamera::GetCurrent();
}

// The animated-instance flag that lets projected-texture lights light the
// instance in hardware.
constexpr uint32_t ANIMATED_PROJECTED_LIGHTS = 0x1;
} // namespace

// Sets up lighting only and draws no geometry. Render calls it before the shrubbery, the shadow
// and the object, which use the active lights, m_LightList or the samples left here.
void CEnvInstance::Draw()
{
    CLights* lights = m_pResources ? m_pResources->GetLights() : nullptr;
    if (!lights)
        return;
    lights->DeactivateAll();
    UpdateBounds();
    const CEnvObject* object = m_pObject;
    const bool projectedLit = object && object->m_Type == OTYPE_TRANSFORMANIM &&
                              g_AnimatedInstanceCalls.animationFlags &&
                              (g_AnimatedInstanceCalls.animationFlags(this) & ANIMATED_PROJECTED_LIGHTS);
    lights->SetProjectedMode(projectedLit ? 0 : 1);
    // With the count at zero, such an object takes the default light below instead of lights of
    // its own.
    if (object && (object->m_Flags & EOFLAG_MARK_BUFFERS))
        m_LightCount = 0;
    const LightSphere sphere{m_Sphere.centre, m_Sphere.radius};
    // The fixed light alone is used unless the environment's flag bit 0x1 or the instance's
    // own-lighting state overrides it.
    const bool fixedOnly = (m_Flags & EIFLAG_FIXED_LIGHT) &&
                           !(g_pEnvironment && (g_pEnvironment->m_EnvFlags & 0x1)) &&
                           !(m_State & STATE_OWN_LIGHTING);
    if (fixedOnly)
    {
        const uint8_t fixed = lights->GetFixedLight();
        lights->Activate(fixed);
        m_LightList.m_Count = 0;
        if (fixed != LIGHT_NONE)
            m_LightList.Add(fixed);
    }
    else
    {
        // The default light is a substitute for missing own lights, not an addition to them. The
        // clamp keeps the reads within the instance's light limit.
        const int32_t own = m_LightCount < MAX_INSTANCE_LIGHTS ? m_LightCount : MAX_INSTANCE_LIGHTS;
        if (own == 0)
            lights->Activate(lights->GetDefaultLight());
        for (int32_t i = 0; i < own; i++)
            lights->Activate(m_Lights[i]);
        lights->SelectForSphere(sphere);
        // The lights switched on beyond its own follow them in its indices.
        int32_t slot = own;
        const uint8_t* active = lights->GetActiveList();
        // With own lights 3 and 7 and an active list of 3, 7, 5, light 5 goes into slot 2.
        // m_LightCount stays at 2, so the next draw overwrites the added slots rather than
        // treating them as its own.
        for (int32_t i = 0; i < lights->GetActiveCount() && slot < int32_t(sizeof m_Lights); i++)
        {
            bool listed = false;
            for (int32_t k = 0; k < own; k++)
                listed = listed || m_Lights[k] == active[i];
            if (!listed)
                m_Lights[slot++] = active[i];
        }
        m_LightList.CopyActive(*lights);
    }
    if (CRenderDevice* device = m_pResources->GetDevice())
        device->SetLighting(1);
    // m_LastDrawnFrame changes only at the end of Render, so a call to Draw after that in the same
    // frame keeps the brightness and samples it already has.
    if (m_LastDrawnFrame != g_RenderFrame && ((m_Flags & (EIFLAG_WORLD_POSE | EIFLAG_RESAMPLE_LIGHTS)) ||
                                              (object && (object->m_Flags & EOFLAG_RESAMPLE_LIGHTS))))
        m_Brightness = lights->SampleAtPoint(sphere, m_SampledLights, m_SampledContributions);
    // The pair points into this instance's own arrays; Render clears it once the drawing is done.
    COrderItem::SetPair(m_SampledLights, m_SampledContributions);
}

namespace
{
// The shadow volume of an object with a shadow level, cast from the strongest
// sampled light when that light is strong enough at the instance.
void DrawShadow(CEnvInstance& instance)
{
    // The resample flag is required because it makes Draw refresh m_SampledLights just before this
    // runs.
    const CEnvObject* object = instance.m_pObject;
    if (!object || object->m_Type == OTYPE_VERTEXANIM || !object->FindShadowCaster() ||
        !(instance.m_Flags & EIFLAG_RESAMPLE_LIGHTS) || (instance.m_Flags & EIFLAG_FIXED_LIGHT))
        return;
    // Scans the five sample slots from the last to the first and takes the first filled one: with
    // 3, 7 and three empty slots, light 7 casts the shadow.
    uint8_t strongest = LIGHT_NONE;
    for (int32_t i = 4; i >= 0 && strongest == LIGHT_NONE; i--)
        strongest = instance.m_SampledLights[i];
    FVEC3 light;
    if (strongest == LIGHT_NONE || !prepareObjectShadow(strongest, &light, instance.m_Inverse, 0))
        return;
    setShadowLight(light);
    object->DrawShadow();
}

// Adapts Render to the late renderer's callback type; the volume passes through the untyped
// pointer and is cast back inside Render.
void RenderLate(CEnvInstance* instance, CViewVolume* volume, uint32_t options)
{
    instance->Render(static_cast<const void*>(volume), options);
}
} // namespace

void InstallInstanceLateRenderer()
{
    CLateRenderer::SetInstanceRenderer(RenderLate);
}

// Tests run before anything is drawn, and a rejected instance keeps its old m_LastDrawnFrame. It
// can therefore still be drawn in the same frame when another portal's volume reaches it.
void CEnvInstance::Render(const void* viewVolume, uint32_t renderFlags)
{
    const CViewVolume* volume = static_cast<const CViewVolume*>(viewVolume);
    if ((m_Flags & EIFLAG_HIDDEN) || m_LastDrawnFrame == g_RenderFrame)
        return;
    // The matrix of a locally posed instance must be current before the device takes it as the
    // world matrix below.
    if (!(m_Flags & EIFLAG_WORLD_POSE) && m_TransformMode != TRANSFORMMODE_WORLD)
        UpdateMatrix();
    UpdateBounds();
    const CCamera* camera = DrawCamera();
    // Marked late: the first late renderer. Beyond the camera's far distance:
    // the second, whose pass reaches farther, without a view test now.
    CLateRenderer* late = m_pResources ? m_pResources->m_pLateRenderer1 : nullptr;
    CLateRenderer* farLate = m_pResources ? m_pResources->m_pLateRenderer2 : nullptr;
    // During a flush this is false, so a queued instance coming back through RenderLate is drawn
    // now instead of being queued again.
    const bool queueing = late && !late->IsFlushing();
    // Instances marked late never take this path. Distances are compared squared: at 1200 units
    // with a far distance of 1000, 1440000 exceeds 1000000 and the instance goes to the second
    // late renderer.
    const bool far = !(m_State & EISTATE_LATE) && farLate && !farLate->IsFlushing() &&
                     (m_Flags2 & FLAGS2_FAR_LATE) && camera &&
                     LengthSquared(m_LocalPosition - camera->GetPosition()) >
                         camera->GetFarDistance() * camera->GetFarDistance();
    int32_t lateFlag = (renderFlags & 2) ? 0 : 1;
    if ((renderFlags & 1) && !far && volume)
    {
        const BSPHERE* sphere = &m_Sphere;
        // The instance is judged by its parent's sphere, so it stays visible as long as the parent
        // does, even when its own sphere lies outside the volume.
        if ((m_State & EISTATE_PARENT_BOUNDS) && m_pParent)
        {
            m_pParent->UpdateBounds();
            sphere = &m_pParent->m_Sphere;
            lateFlag = 1;
        }
        if (!volume->TestSphere(sphere->centre, sphere->radius, nullptr, nullptr))
            return;
    }
    // Done after the view test and before queueing, so instances too small on screen never enter a
    // late queue unless they are flagged as always drawn.
    UpdateProjectedRadius();
    if (m_ProjectedRadius < 0.005f && !(m_Flags & EIFLAG_ALWAYS_DRAWN))
        return;
    // Both queueing branches return without setting m_LastDrawnFrame; if they set it, the early
    // exit at the top would reject the instance when the queue is flushed in the same frame.
    if (far)
    {
        farLate->Add(this, lateFlag);
        return;
    }
    if ((m_State & EISTATE_LATE) && queueing)
    {
        late->Add(this, lateFlag);
        return;
    }
    CRenderDevice* device = m_pResources ? m_pResources->GetDevice() : nullptr;
    if (device)
        device->SetWorldMatrix(&m_Matrix);
    if (m_pfnDrawCallback)
        m_pfnDrawCallback(m_RenderEffect, this);
    // Must precede the shrubbery call, which is given the m_LightList filled here.
    Draw();
    if (m_VegetationIndex != -1 && g_pEnvironment && g_pEnvironment->m_pShrubbery)
        g_pEnvironment->m_pShrubbery->RenderList(this, &m_LightList);
    if (!m_pObject || m_pObject->m_Type != OTYPE_VERTEXANIM)
        DrawShadow(*this);
    if (s_DrawHook)
        s_DrawHook(this, renderFlags);
    else
        DrawEnvInstanceObject(this, renderFlags);
    // The sampling belongs to this draw: later draws never read it from a freed instance.
    COrderItem::SetPair(nullptr, nullptr);
    m_LastDrawnFrame = g_RenderFrame;
    if (g_pEnvironment && g_pEnvironment->m_pClock1)
        m_DrawTime = int32_t(g_pEnvironment->m_pClock1->m_Time);
}

// Creates the zone on demand and returns null when the zone or the portal cannot be had. The
// tracked pointer owns the portal until it is released for linking into the zone.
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
    // The count is read before linking, so the first portal of a zone named hall is called hall:0;
    // longer names are cut to the buffer.
    std::snprintf(name, sizeof name, "%s:%d", GetName(), zone->GetPortalCount());
    portal->Init(polygon, this, target, 0, 0, name, value, 1);
    // Applied after Init so that a given sphere replaces whatever Init left; a null sphere keeps
    // that.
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
    // The leading :: is needed, since the plain name would find this member function instead of
    // the free one.
    return zone ? ::BuildZoneOcTree(*zone, this) : 0;
}

void CEnvInstance::VisitZoneOcTree(void (*callback)(COcTree* leaf, void* user), void* user)
{
    COcTree* root = m_pZone ? m_pZone->GetOcTree() : nullptr;
    // A cube's corner lies about 1.732 half sizes from its centre, so a radius of two half sizes
    // encloses the whole root: with half size 100, the corners are at 173.2 and the radius is 200.
    if (root && callback)
        root->VisitSphere(root->GetCentre(), root->GetHalfSize() * 2.0f, callback, user);
}

float GetCameraLodFactor()
{
    const CCamera* camera = CCamera::GetCurrent();
    return camera ? camera->GetDetailScale() : 0.0f;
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
        // Each call takes a new counter, so a zone entered again through another portal is walked
        // afresh with that volume; Render's frame check stops instances already drawn.
        OctDraw draw{++g_pEnvironment->m_WalkCounter, &volume};
        zone->GetOcTree()->VisitViewVolume(volume, s_pDrawCamera->GetPosition(), DrawLeaf, &draw);
    }
    // Movables are not in the octree walk and are rendered even when the zone has no octree.
    zone->RenderMovables(volume);
}

namespace
{
// The zone's own scenery and movables, not what its portals lead to. Render
// option 0x40 draws the scenery with the device's lighting off.
void RenderZoneScenery(CEnvInstance* zoneInstance, const CViewVolume& volume)
{
    CRenderDevice* device = zoneInstance->m_pResources ? zoneInstance->m_pResources->GetDevice() : nullptr;
    const bool unlit = device && (g_pEnvironment->m_RenderOptions & 0x40);
    const uint32_t lighting = unlit ? device->GetLighting() : 0;
    if (unlit)
        device->SetLighting(0);
    RenderZoneOct(zoneInstance, volume);
    if (unlit)
        device->SetLighting(int32_t(lighting));
}
} // namespace

// Goes depth first: the zones behind visible portals are drawn before this zone's own contents. At
// the depth limit no portal is followed, but the zone's own contents are still drawn.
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
            // A portal that fails the clip costs no visit. One that passes yields the narrowed
            // volume, which limits everything drawn beyond it.
            if (!portal->m_pNeighbour || !portal->ClipView(*s_pDrawCamera, volume, &narrowed, nullptr))
                continue;
            portal->UpdateLights();
            // Counts restart when the frame number differs. With a limit of eight, the first pass
            // sets 1, the next seven raise it to 8, and the ninth is skipped.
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
    RenderZoneScenery(this, volume);
}

void CEnvironment::CreateZones()
{
    // A failure is logged and the loop goes on, so later code must accept instances whose m_pZone
    // is null.
    for (uint32_t i = 0; i < m_ZoneCount; i++)
        if (!m_ppZones[i]->CreateZone())
            LogError("CEnvironment::CreateZones", "no memory for the zone of %s", m_ppZones[i]->GetName());
}

// False for a null instance or one without a zone, so a missing camera zone does not count as
// outdoors.
bool IsPortalless(const CEnvInstance* zone)
{
    return zone && zone->m_pZone && !zone->m_pZone->GetPortals();
}

CEnvInstance* CEnvironment::FindZoneAt(const FVEC3& point) const
{
    // The octrees' cubes round each zone up to a power of two, so neighbours
    // overlap, and a small zone's cube reaches far beyond its geometry: of
    // the cubes that hold the point, a zone whose own geometry lies under or
    // over the point comes first, and among equals the cube centred nearest
    // wins.
    CEnvInstance* found = nullptr;
    bool foundCovers = false;
    float nearest = 0.0f;
    for (uint32_t i = 0; i < m_ZoneCount; i++)
    {
        CEnvInstance* instance = m_ppZones[i];
        const CZone* zone = instance->m_pZone;
        const COcTree* tree = zone ? zone->GetOcTree() : nullptr;
        if (!tree || !tree->ContainsPoint(point))
            continue;
        const bool covers = instance->CoversPoint(point) != 0;
        const float distance = LengthSquared(tree->GetCentre() - point);
        // A covering zone at squared distance 400 replaces a non-covering one at 100, and a
        // covering one at 225 then replaces it. On equal distance the earlier zone stays; if no
        // cube holds the point, the result is null.
        if (!found || (covers && !foundCovers) || (covers == foundCovers && distance < nearest))
        {
            found = instance;
            foundCovers = covers;
            nearest = distance;
        }
    }
    return found;
}

void CEnvironment::DrawZones(const CCamera& camera, CEnvInstance* cameraZone)
{
    // The new number makes every portal's visit count stale, so RenderZone starts counting again
    // for this frame.
    m_ZoneFrame++;
    s_pDrawCamera = &camera;
    s_DrawDepth = 0;
    if (cameraZone && cameraZone->m_pZone)
        cameraZone->RenderZone(camera.GetViewVolume(), 1);
    // No portal leads into or out of a landscape tile: the open ground is
    // seen from everywhere (beyond a tile's edge, out of a room's doorway and
    // over its walls), and from outdoors every room standing in the open is
    // seen; each such zone's own contents are drawn in full.
    const bool outdoors = IsPortalless(cameraZone);
    // The camera's zone is left out because its walk has just run. A zone that the walk also
    // reached through a portal is not drawn twice, since Render skips instances already drawn this
    // frame.
    for (uint32_t i = 0; i < m_ZoneCount; i++)
        if (m_ppZones[i] != cameraZone && m_ppZones[i]->m_pZone && (outdoors || IsPortalless(m_ppZones[i])))
            RenderZoneScenery(m_ppZones[i], camera.GetViewVolume());
    if (g_pGlobalZone)
    {
        g_pGlobalZone->RenderMovables(camera.GetViewVolume());
        // Rehoming waits until the global zone's movables have been rendered, so the list does not
        // change under that pass.
        g_pGlobalZone->RehomeMovables();
    }
    // The camera belongs to the caller, so the pointer must not outlive this call.
    s_pDrawCamera = nullptr;
}
