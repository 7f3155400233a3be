// The world's part in drawing a frame: the views of the frame's viewports,
// the queues emptied before a view, the world drawn through its zones and the
// queues flushed after the opaque pass.

#include "Tessaro3/Core/GameClock.h"
#include "render/Camera.h"
#include "render/Colour.h"
#include "render/ItemArena.h"
#include "render/LateRenderer.h"
#include "render/OrderTable.h"
#include "render/RenderDevice.h"
#include "render/lights/DecalManager.h"
#include "render/lights/Lights.h"
#include "render/text/SpriteRender.h"
#include "render/textures/MaterialManager.h"
#include "world/WorldGlobals.h"
#include "world/Sky.h"
#include "world/WorldParts.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <cmath>

namespace
{
constexpr int32_t GLOW_WINDOW = 10;

// Render mode 2 is the plain textured mode the frame returns to.
constexpr int32_t RENDER_MODE_TEXTURED = 2;
// Instances that take decals only when the request asks for them too.
constexpr uint32_t EIFLAG_DECALS_WHEN_ASKED = 0x2000;
// Objects whose meshes take no decals.
constexpr uint32_t EOFLAG_NO_DECALS = EOFLAG_COLLISION_MESH | EOFLAG_SHADOW_VOLUME;
} // namespace

// Puts default cameras into the slots in use and leaves m_ViewCount as it is, so the visibility
// queries still visit those slots and test the default cameras.
void CEnvironment::ClearViews()
{
    // The second bound keeps a count larger than the array from running past m_Views; the two
    // queries below use the same pair.
    for (int32_t i = 0; i < m_ViewCount && i < ENVIRONMENT_VIEWS; i++)
        m_Views[i] = CCamera();
}

// Stores a copy without touching m_ViewCount. A camera stored at an index at or past the count is
// not looked at by the queries until the count is raised elsewhere. An index outside the array is
// ignored.
void CEnvironment::SetView(int32_t index, const CCamera& camera)
{
    if (index < 0 || index >= ENVIRONMENT_VIEWS)
        return;
    m_Views[index] = camera;
}

// Stops at the first view that passes the test; with no views in use the answer is 0.
int32_t CEnvironment::IsVisibleInAnyView(const FVEC3& point, const FVEC3& direction) const
{
    for (int32_t i = 0; i < m_ViewCount && i < ENVIRONMENT_VIEWS; i++)
        if (m_Views[i].TestSegment(point, direction))
            return 1;
    return 0;
}

int32_t CEnvironment::IsPointInAnyView(const FVEC3& point) const
{
    for (int32_t i = 0; i < m_ViewCount && i < ENVIRONMENT_VIEWS; i++)
        if (m_Views[i].ContainsPoint(point))
            return 1;
    return 0;
}

// Queued items are allocated from the arena and linked into the order table, as QueueGlowSprite
// does. The tables and the arena must therefore be emptied together: a table still linking to old
// items after the reset would point into memory that is handed out again.
void CEnvironment::BeginRenderQueues()
{
    if (m_pOptionalOrderTable)
        m_pOptionalOrderTable->Clear();
    if (m_pOrderTable)
        m_pOrderTable->Clear();
    if (m_pItemArena)
        m_pItemArena->Reset();
    if (m_pDevice)
        m_pDevice->SetAlphaBlend(0);
}

// Fog is switched on and the lights off even when there is no current camera; just the zone walk
// is skipped then.
void CEnvironment::DrawWorld()
{
    const CCamera* camera = CCamera::GetCurrent();
    if (m_pDevice)
        m_pDevice->SetFogEnable(1);
    if (m_pLights)
        m_pLights->DeactivateAll();
    if (!camera)
        return;
    // DrawZones advances the portal visit stamp and draws the global zone's
    // movables after the zones.
    DrawZones(*camera, m_pCurrentRoot);
}

void CEnvironment::Render()
{
    if (m_pSky)
        m_pSky->Render();
    DrawWorld();
}

// The order of the passes matters: whatever adds to the order table must come before its flush
// near the end. Depth writing is switched off at the start, back on for the late renderers and off
// again for the light glows. With a device it is left on at the end.
int32_t CEnvironment::FlushRenderQueues()
{
    CRenderDevice* device = m_pDevice;
    CCamera* camera = CCamera::GetCurrent();
    if (device)
    {
        device->SetLighting(0);
        device->SetZWrite(0);
    }
    // Particles and trails receive the order table and the arena, so they run while the table can
    // still take items. Trails sit inside this test and are not drawn without a particle system.
    if (m_pParticleSystem && m_pOrderTable)
    {
        const ParticleDrawView view = {m_pOrderTable,
                                       m_pItemArena,
                                       static_cast<CSpriteRender*>(m_pGlowSprite),
                                       camera,
                                       CColour(1.0f, 1.0f, 1.0f, 1.0f),
                                       0,
                                       1.0e9f,
                                       0.0f,
                                       device,
                                       m_pLights};
        static_cast<CParticleSystem*>(m_pParticleSystem)->Draw(view);
        if (g_pTrailManager)
        {
            const TrailDrawView trails = {m_pOrderTable, m_pItemArena, camera,
                                          CColour(1.0f, 1.0f, 1.0f, 1.0f), 0};
            g_pTrailManager->Draw(trails);
        }
    }
    if (m_pGlazier)
        m_pGlazier->Render();
    // The count is checked first so that an empty renderer does not cost two changes of
    // projection.
    if (m_pLateRenderer2 && m_pLateRenderer2->GetCount() > 0)
    {
        if (camera)
        {
            // The far pass reaches past the camera's far distance; the
            // projection is put back afterwards.
            const float fov = camera->GetFov();
            const float nearDistance = CCamera::GetSharedNear();
            const float farDistance = camera->GetFarDistance();
            // The stretched distance goes to both the camera and its projection. With a far
            // distance of 1000 and a factor of 2 the pass reaches 2000; the saved 1000 is then set
            // again, rather than divided back, so no rounding error builds up over the frames.
            camera->SetFarDistance(farDistance * m_FarDistanceFactor);
            camera->SetFov(fov, nearDistance, farDistance * m_FarDistanceFactor);
            camera->ApplyProjection();
            if (device)
            {
                device->SetZWrite(1);
                device->SetZEnable(1);
            }
            m_pLateRenderer2->Flush();
            camera->SetFarDistance(farDistance);
            camera->SetFov(fov, nearDistance, farDistance);
            camera->ApplyProjection();
        }
        else
            m_pLateRenderer2->Flush();
    }
    if (m_pLateRenderer1)
    {
        if (device)
        {
            device->SetZWrite(1);
            device->SetZEnable(1);
        }
        m_pLateRenderer1->Flush();
    }
    if (device)
    {
        // The value returned here is handed back once the order table has been flushed, so the
        // change covers that flush alone.
        const int32_t reserved = device->SetReservedState(1);
        device->SetSpecular(0);
        device->SetAlphaBlend(1);
        if (m_pOrderTable)
            m_pOrderTable->Flush();
        device->SetReservedState(reserved);
        device->SetRenderMode(RENDER_MODE_TEXTURED);
        device->SetZWrite(0);
        if (m_pLights)
            m_pLights->DrawGlows();
        device->SetZWrite(1);
    }
    else if (m_pOrderTable)
        m_pOrderTable->Flush();
    return ++g_RenderFrame;
}

// Works in three steps: the manager's heaps are reset, the walk clips the volume against each
// suitable mesh, and the commit turns the pieces into one group. The size test is written as a
// negation so that a NaN is refused as well.
void CEnvironment::PlaceDecal(const DecalRequest& request)
{
    if (!(request.size > 0.0f) || !g_pDecalManager || !request.instance)
        return;
    CDecalVolume volume;
    volume.FromDecal(request.position, request.direction, request.size, request.depth, request.turn);
    // The growth rate counts only together with a start size: a request with start size 0 and
    // growth rate 2 keeps both values from FromDecal.
    if (request.startSize != 0.0f)
    {
        volume.startSize = request.startSize;
        volume.growthRate = request.growthRate;
    }
    g_pDecalManager->ResetHeaps(m_pLights);
    // The walk starts at the root, not at the requested instance, so a decal placed on one part
    // can also cover its parents, their other children and the root's following siblings.
    AddDecalToTree(request.instance->GetRoot(), request.texture, volume, request.facingTest, request.colour,
                   request.markedToo);
    // The commit may give no group, so the timer is set only on a real one. Without the timed flag
    // the delay and fade duration are ignored.
    CDecalGroup* group = g_pDecalManager->CommitDecal();
    if (group && request.timed)
        group->SetTimer(request.delay, request.fadeDuration);
}

void CEnvironment::AddDecalToTree(CEnvInstance* instance, CTexturePage* texture, const CDecalVolume& volume,
                                  int32_t facingTest, uint32_t colour, int32_t markedToo)
{
    for (; instance; instance = instance->m_pNextSibling)
    {
        // This test comes before the recursion, so a refused instance shuts out its whole subtree.
        // The object test further down comes after it and leaves out just the instance itself.
        if ((instance->m_Flags & EIFLAG_NO_DECALS) ||
            ((instance->m_Flags & EIFLAG_DECALS_WHEN_ASKED) && !markedToo))
            continue;
        AddDecalToTree(instance->m_pFirstChild, texture, volume, facingTest, colour, markedToo);
        const CEnvObject* object = instance->m_pObject;
        // Animated instances and those a high-level object owns keep their own surfaces.
        if (!object || object->m_Type != OTYPE_ENV || !object->m_pVBuffer ||
            (object->m_Flags & EOFLAG_NO_DECALS) || instance->m_pOwner)
            continue;
        // The bounds are refreshed first because the sphere test reads m_Sphere. That test spares
        // the costlier clipping for meshes the volume does not reach.
        instance->UpdateBounds();
        if (!volume.volume.TestSphere(instance->m_Sphere.centre, instance->m_Sphere.radius, nullptr, nullptr))
            continue;
        CMaterial* material = m_pMaterials ? m_pMaterials->GetMaterial(0) : nullptr;
        g_pDecalManager->ClipToObject(&volume, instance, object->m_pVBuffer, texture, material,
                                      instance->m_Inverse, &instance->m_Matrix, 1, facingTest, colour);
    }
}

// No flags are consulted, unlike in AddDecalToTree, so decals go even from instances whose flags
// would now refuse them.
void CEnvironment::RemoveTreeDecals(CEnvInstance* instance)
{
    for (; instance && g_pDecalManager; instance = instance->m_pNextSibling)
    {
        RemoveTreeDecals(instance->m_pFirstChild);
        g_pDecalManager->RemoveForInstance(instance);
    }
}

void CEnvironment::AdvanceGlowWindow()
{
    const int32_t count = m_pLights ? m_pLights->GetCount() : 0;
    m_GlowFirst += GLOW_WINDOW;
    if (count < m_GlowFirst + GLOW_WINDOW)
        m_GlowFirst = 0;
    m_GlowEnd = m_GlowFirst + GLOW_WINDOW;
    // UpdateGlows compares this with the lowest bit of a light's index, so even and odd lights
    // take turns. The window and the parity are shared by all views, while the glow state itself
    // is kept per view.
    m_GlowParity ^= 1;
}

// The line tests answer 1 for a hit, so their answer is turned round here. The collision record is
// needed for the call and then dropped.
int32_t CEnvironment::GlowLineClear(const FVEC3& from, const FVEC3& to)
{
    CollisionResult result = {};
    if (m_ZoneQueries)
        return LineTest(m_pCurrentRoot, from, to, &result, 0x3000000u, nullptr) ? 0 : 1;
    return LineTestSimple(from, to, &result, 0x2000000u) ? 0 : 1;
}

// Each light keeps two things per view: a flag bit saying its glow is seen, and a fade from 0 to
// 1. The tests change the bit; the fade then follows it gradually, so a glow does not pop when
// something crosses the line of sight.
void CEnvironment::UpdateGlows(const FVEC3& cameraPosition, int32_t view)
{
    const CCamera* camera = CCamera::GetCurrent();
    if (!m_pGlowSprite || !m_pLights || !camera || view < 0 || view >= LIGHTS_VIEWS)
        return;
    const uint32_t bit = uint32_t(LIGHTFLAG_GLOW_TESTED) << view;
    const uint32_t glowing = LIGHTFLAG_IN_USE | LIGHTFLAG_ON | LIGHTFLAG_GLOW;
    // A frame delta of 0.05 gives a step of 0.2, so a full fade takes five frames. Without the
    // second clock the step is 0 and fades stand still.
    const float step = 4.0f * (m_pClock2 ? m_pClock2->GetFrameDelta() : 0.0f);
    for (int32_t i = 0; i < m_pLights->GetCount(); i++)
    {
        LightRecord* light = m_pLights->GetLight(i);
        if (!light || (light->flags & glowing) != glowing)
            continue;
        float& fade = light->glowVisibility[view];
        // A light not activated in this frame fades without being queued. Its bit is dropped only
        // when the fade reaches 0, so a light that comes back sooner carries on from where it was.
        if (light->activationStamp != int32_t(CLights::s_FrameCounter))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                fade = 0.0f;
                light->flags &= ~bit;
            }
            continue;
        }
        const FVEC3 position(light->hardware.Position.x, light->hardware.Position.y,
                             light->hardware.Position.z);
        // Filled by PointInTargetBeam. When that call answers 1, this value settles the matter
        // without a line test: 0 drops the glow, 1 grants it. For other answers the line is
        // traced.
        int32_t clear = 0;
        if (light->flags & bit)
        {
            if (m_GlowParity == (i & 1))
            {
                if (!camera->ContainsPoint(position))
                    light->flags &= ~bit;
                else if (m_pLights->PointInTargetBeam(light, view, cameraPosition, &clear) != 1)
                {
                    const int32_t seen = GlowLineClear(cameraPosition, position);
                    if (!seen)
                        light->flags &= ~bit;
                    m_pLights->SetTargetPoint(light, view, cameraPosition, seen ? 0 : 1);
                }
                else if (clear == 0)
                    light->flags &= ~bit;
            }
        }
        else if (i >= m_GlowFirst && i < m_GlowEnd && camera->ContainsPoint(position))
        {
            if (m_pLights->PointInTargetBeam(light, view, cameraPosition, &clear) != 1)
            {
                if (GlowLineClear(cameraPosition, position))
                {
                    light->flags |= bit;
                    // A newly seen glow starts from 0, even if it was still fading out.
                    fade = 0.0f;
                    m_pLights->SetTargetPoint(light, view, cameraPosition, 0);
                }
            }
            else if (clear == 1)
            {
                light->flags |= bit;
                fade = 0.0f;
            }
        }
        // A glow that lost its bit is still queued until its fade runs out. The fade is changed
        // after queueing, so a newly seen glow is first queued at 0. The end values are clamped:
        // 0.9 with a step of 0.2 becomes 1, and 0.1 going down becomes 0.
        if ((light->flags & bit) || fade > 0.0f)
        {
            const CColour& colour = light->baseDiffuse;
            QueueGlowSprite(position, cameraPosition, light->glowSize, colour.r * fade, colour.g * fade,
                            colour.b * fade, colour.a, light->glowImage);
            if (!(light->flags & bit))
                fade = fade - step > 0.0f ? fade - step : 0.0f;
            else if (fade < 1.0f)
                fade = fade + step < 1.0f ? fade + step : 1.0f;
        }
    }
}

void CEnvironment::QueueGlowSprite(const FVEC3& lightPosition, const FVEC3& cameraPosition, float size,
                                   float red, float green, float blue, float alpha, int32_t value)
{
    if (!m_pOrderTable || !m_pItemArena)
        return;
    const FVEC3 d = lightPosition - cameraPosition;
    const float length = std::sqrt(Dot(d, d));
    // With the light exactly at the camera there is no direction, and the zero vector is kept to
    // avoid dividing by 0.
    const FVEC3 n = length > 0.0f ? d * (1.0f / length) : d;
    // The sprite is pulled from the light towards the camera by its size, but stays 16 units away
    // from the camera. At a distance of 100, size 30 puts it 70 away; size 95 is cut to 84, which
    // puts it 16 away and also shrinks the sprite.
    if (size > length - 16.0f)
        size = length - 16.0f;
    const FVEC3 point = lightPosition - n * size;
    const int32_t bucket = m_pOrderTable->BucketIndex(point);
    const int32_t buckets = m_pOrderTable->GetBucketCount();
    if (bucket - 1 >= buckets || buckets <= 0)
        return;
    // With 100 buckets, bucket 41 gives 1 - 0.4 x 1.25 = 0.5, and bucket 81 gives 0, so the last
    // fifth of the table shows no glow. Bucket 0 would give slightly more than 1 and is clamped.
    // Returning here also saves an arena item.
    float brightness = 1.0f - float(bucket - 1) / float(buckets) * 1.25f;
    brightness = brightness > 1.0f ? 1.0f : brightness;
    if (!(brightness > 0.0f))
        return;
    // The clamp keeps a bright channel from spilling into the neighbouring byte, and keeps
    // negative values out of the unsigned conversion.
    auto channel = [](float value)
    { return uint32_t(value < 0.0f ? 0.0f : (value > 255.0f ? 255.0f : value)); };
    // Alpha fills the top byte and is not dimmed; distance darkens red, green and blue alone.
    uint32_t colour = channel(alpha * 255.0f) << 24;
    colour |= channel(brightness * red * 255.0f) << 16 | channel(brightness * green * 255.0f) << 8 |
              channel(brightness * blue * 255.0f);
    OrderSpriteItem* item =
        COrderTable::NewItem<OrderSpriteItem>(m_pItemArena, ORDER_TURNED_BILLBOARD_NO_DEPTH);
    // When no item can be had, the glow is left out for this frame.
    if (!item)
        return;
    item->sprites = static_cast<CSpriteRender*>(m_pGlowSprite);
    item->index = value;
    item->renderMode = 0;
    item->position = point;
    item->size = size * 4.0f;
    item->colour = colour;
    item->angles[0] = item->angles[1] = item->angles[2] = 0.0f;
    // The computed bucket served only for the brightness. The item goes into bucket 0, so it is
    // drawn after the farther buckets.
    m_pOrderTable->Insert(0, item);
}
