/*
 * Keeps the menu scene in small packed arrays of objects, instances, planes and lights, moves it
 * by its own clock and draws it through the engine's current camera and device. Update must run
 * before Render for motion to show: it turns elapsed clock time into new positions, angles and
 * texture offsets. Render borrows the camera, light set, depth states, render frame and game
 * clock, and hands them back before it returns. Removing an entry moves the later ones down, so
 * pointers and indices to those later entries then name their neighbours. One motion mask decides
 * which instances move and also which are drawn.
 */
#include "engine/Backdrop.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "engine/EngineRoot.h"
#include "render/Camera.h"
#include "render/Colour.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/lights/Lights.h"
#include "render/textures/TexturePage.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/ObjectFile.h"

#include <cstring>

namespace
{
// Render puts these on the current camera for the length of the backdrop draw. The far distance
// goes to both SetFarDistance and SetFov, so the two settings agree.
constexpr float CAMERA_FAR = 10000.0f;
constexpr float CAMERA_FOV = 70.0f;
constexpr float CAMERA_NEAR = 8.0f;
// The range of a backdrop light: it reaches everything a backdrop holds.
constexpr float LIGHT_RANGE = 100000.0f;
constexpr int32_t ANIM_LAYERS = 2;

// Reads the global at the time of the call, so the result is null while that context does not
// exist; AddLight tests for this.
CRenderContext* ContextFor(int32_t frontEnd)
{
    return frontEnd ? g_pBackdropRenderContext : g_pWorldRenderContext;
}

bool InWorldContext(const CRenderContext* context)
{
    // Without the null test, an object with no context would count as a world object whenever the
    // world context is missing too.
    return context && context == g_pWorldRenderContext;
}

// Game clock 1 is the backdrop's while its instances move and draw.
class ClockSwap
{
public:
    explicit ClockSwap(CGameClock* clock) : m_pSaved(g_pGameClock)
    {
        // With no clock the global stays as it is, and the destructor then just writes the same
        // pointer back.
        if (clock)
            g_pGameClock = clock;
    }
    ~ClockSwap() { g_pGameClock = m_pSaved; }
    ClockSwap(const ClockSwap&) = delete;
    ClockSwap& operator=(const ClockSwap&) = delete;

private:
    CGameClock* m_pSaved;
};

// What a backdrop loads outlives the level heaps of the object and matrix
// pools: both serve single allocations while it loads.
class LastingPools
{
public:
    // The modes are read here, before the body changes them, so the destructor can put back
    // whatever was set, also when AddObject leaves early after a failed load.
    LastingPools() : m_Objects(g_EnvObjectPool.GetMode()), m_Matrices(g_MatrixPool.GetMode())
    {
        g_EnvObjectPool.SetMode(1);
        g_MatrixPool.SetMode(1);
    }
    ~LastingPools()
    {
        g_EnvObjectPool.SetMode(m_Objects);
        g_MatrixPool.SetMode(m_Matrices);
    }
    LastingPools(const LastingPools&) = delete;
    LastingPools& operator=(const LastingPools&) = delete;

private:
    int32_t m_Objects, m_Matrices;
};

// One corner of a plane as vertex format 0x152 lays it out: position,
// normal, colour, one texture coordinate.
struct PlaneVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
// The device is given the format code and this size as the stride, so the struct must have no
// padding: 24 bytes of position and normal, 4 of colour and 8 of texture coordinate make 36.
static_assert(sizeof(PlaneVertex) == 36);
constexpr uint32_t PLANE_FVF = 0x152;

// Each backdrop draw is a render frame of its own for its instances, so that
// every draw shows them again; the numbers count down below the instances'
// "never drawn" mark. The world's frame counter, which the level's "drawn
// recently" tests read, moves only with the world's frames.
int32_t s_BackdropFrame = -2;

class BackdropRenderFrame
{
public:
    BackdropRenderFrame() : m_kept(g_RenderFrame)
    {
        g_RenderFrame = s_BackdropFrame;
        // The number falls from -2 to -0x40000000 and then starts again at -2. It stays negative
        // and cannot overflow, however long the menus are open.
        s_BackdropFrame = s_BackdropFrame > -0x40000000 ? s_BackdropFrame - 1 : -2;
    }
    ~BackdropRenderFrame() { g_RenderFrame = m_kept; }
    BackdropRenderFrame(const BackdropRenderFrame&) = delete;
    BackdropRenderFrame& operator=(const BackdropRenderFrame&) = delete;

private:
    int32_t m_kept;
};
} // namespace

CBackdrop::~CBackdrop()
{
    Shutdown();
}

int32_t CBackdrop::Initialise()
{
    // A second call keeps the clock and only restarts the timing, so the next Update counts as a
    // first one again.
    if (!m_pClock)
        m_pClock = TrackedNew<CGameClock>("CBackdrop::Initialise", MEMCAT_DEFAULT).release();
    m_PreviousTime = 0.0f;
    m_Updated = 0;
    return m_pClock != nullptr;
}

void CBackdrop::Shutdown()
{
    // Instances go before objects because they are built on the object definitions, and
    // RemoveObject frees a definition without looking for instances that still use it. Taking the
    // last entry each time means nothing has to be moved down. With the counts at zero, a second
    // call, such as the destructor's, finds nothing left to remove.
    while (m_InstanceCount > 0)
        RemoveInstance(m_InstanceCount - 1);
    while (m_ObjectCount > 0)
        RemoveObject(&m_Objects[m_ObjectCount - 1]);
    while (m_LightCount > 0)
        RemoveLight(m_LightCount - 1);
    m_PlaneCount = 0;
    m_MotionMask = 0;
    m_CameraSet = 0;
    m_PreviousTime = 0.0f;
    m_Updated = 0;
    TrackedDelete("CBackdrop::Shutdown", m_pClock);
}

CBackdrop::ObjectSlot* CBackdrop::AddObject(const char* fileName, int32_t frontEnd)
{
    if (m_ObjectCount >= BACKDROP_OBJECTS || !fileName || !*fileName)
        return nullptr;
    ObjectSlot& slot = m_Objects[m_ObjectCount];
    // The slot beyond the count may hold a pointer from a load that failed or an entry since
    // removed, so it starts from the defaults. It joins the backdrop only when the count goes up
    // below.
    slot = ObjectSlot{};
    // A definition already in the world is used as it is, whatever frontEnd says. It is marked
    // shared so that RemoveObject leaves it to the world.
    if (g_pEnvironment)
        if (CEnvObject* found = g_pEnvironment->FindObjectByFileName(fileName))
        {
            slot.object = found;
            slot.shared = 1;
        }
    if (!slot.object)
    {
        const LastingPools lasting;
        slot.object = LoadEvoObjectFile(-1, fileName, ContextFor(frontEnd), 7, 0);
        if (!slot.object)
        {
            LogError("CBackdrop::AddObject", "%s: the object cannot be loaded", fileName);
            return nullptr;
        }
    }
    ++m_ObjectCount;
    RecomputeWorldTables();
    return &slot;
}

void CBackdrop::RemoveObject(ObjectSlot* slot)
{
    const int32_t index = int32_t(slot - m_Objects);
    if (!slot || index < 0 || index >= m_ObjectCount)
        return;
    // The pool gets back only what AddObject loaded; a shared definition just loses its slot here.
    // Free runs first, while the object still exists, and Delete then returns its memory.
    if (slot->object && !slot->shared)
    {
        slot->object->Free();
        g_EnvObjectPool.Delete(&slot->object);
    }
    for (int32_t i = index; i + 1 < m_ObjectCount; ++i)
        m_Objects[i] = m_Objects[i + 1];
    m_Objects[--m_ObjectCount] = ObjectSlot{};
    RecomputeWorldTables();
}

CBackdrop::Instance* CBackdrop::AddInstance(ObjectSlot* slot, const FVEC3& position, const FVEC3& rotation,
                                            const FVEC3& spin, const FVEC3& velocity)
{
    if (m_InstanceCount >= BACKDROP_INSTANCES || !slot || !slot->object)
        return nullptr;
    CEnvObject* object = slot->object;
    // An instance draws through the context its object was loaded into, which for a shared object
    // can be the world's. RecomputeWorldTables looks at this same pointer.
    CRenderContext* context = object->m_pResources ? object->m_pResources : g_pBackdropRenderContext;
    const FVEC3 unit(1.0f, 1.0f, 1.0f);
    // The instances are the backdrop's own, outside the level's pools.
    CEnvInstance* made = nullptr;
    // An animated object needs the instance class that UpdateAnimation belongs to; other types get
    // a plain instance. In the animated case ownership is released only after Create succeeds, so
    // a failed one is freed by its TrackedPtr and falls through to the error below.
    if (object->m_Type == OTYPE_TRANSFORMANIM)
    {
        TrackedPtr<CAnimInstance> animated =
            TrackedNew<CAnimInstance>("CBackdrop::AddInstance", MEMCAT_DEFAULT);
        if (animated)
        {
            animated->Init(0, nullptr);
            animated->m_pResources = context;
            animated->m_Flags = 0;
            if (animated->Create(0, object, nullptr, &unit, position, rotation, "BS_ANIM_INSTANCE",
                                 ANIM_LAYERS))
                made = animated.release();
        }
    }
    else if (TrackedPtr<CEnvInstance> plain =
                 TrackedNew<CEnvInstance>("CBackdrop::AddInstance", MEMCAT_DEFAULT))
    {
        plain->SetDefaults(context, 0);
        plain->Init(0, object, &unit, position, rotation, "BS_ENV_INSTANCE");
        made = plain.release();
    }
    if (!made)
    {
        LogError("CBackdrop::AddInstance", "no instance could be made");
        return nullptr;
    }
    made->SetPosition(position, 0);
    made->SetRotation(rotation);
    const int32_t index = m_InstanceCount++;
    // Flags of 0 mean the backdrop owns the instance and ReleaseInstance will delete it.
    m_Instances[index] = Instance{made, position, rotation, spin, velocity, 0};
    // A new instance moves and is drawn from the next frame on, unless SetMotionBit or
    // ClearMotionMask turns it off.
    m_MotionMask |= 1 << index;
    RecomputeWorldTables();
    return &m_Instances[index];
}

void CBackdrop::ReleaseInstance(Instance& record)
{
    CEnvInstance* instance = record.instance;
    // The record lets go of the pointer before the instance is deleted. An instance flagged as not
    // owned is merely forgotten.
    record.instance = nullptr;
    if (instance && !(record.flags & INSTANCE_NOT_OWNED))
        TrackedDelete("CBackdrop::RemoveInstance", instance);
}

void CBackdrop::RemoveInstance(int32_t index)
{
    if (index < 0 || index >= m_InstanceCount)
        return;
    ReleaseInstance(m_Instances[index]);
    // Each following record keeps its own motion bit as it moves down.
    const int32_t below = m_MotionMask & ((1 << index) - 1);
    // Bits under the index stay, the removed one drops out and those over it shift down by one.
    // With mask 10110 and index 2, below is 10 and above is 10, which goes back in at bit 2 as
    // 1000; the result 1010 has the old bit 4 at bit 3.
    const int32_t above = (m_MotionMask & 0x7F) >> (index + 1);
    m_MotionMask = (m_MotionMask & ~0x7F) | below | (above << index);
    for (int32_t i = index; i + 1 < m_InstanceCount; ++i)
        m_Instances[i] = m_Instances[i + 1];
    m_Instances[--m_InstanceCount] = Instance{};
    RecomputeWorldTables();
}

void CBackdrop::SetInstanceObject(int32_t index, ObjectSlot* slot)
{
    Instance* record = GetInstance(index);
    // Giving an instance the object it already has does nothing, so a caller may repeat the
    // request without setting the object up anew.
    if (!record || !record->instance || !slot || record->instance->m_pObject == slot->object)
        return;
    // Only the definition changes: the record keeps its position, rotation, spin, velocity and
    // motion bit.
    record->instance->SetObject(slot->object);
}

CBackdrop::Plane* CBackdrop::AddPlane(CTexturePage* texture, const FVEC3& position, const FVEC3& rotation)
{
    if (m_PlaneCount >= BACKDROP_PLANES)
        return nullptr;
    Plane& plane = m_Planes[m_PlaneCount++];
    // The defaults give a still plane 100000 units across that shows its texture once. The caller
    // sets size, scale, spin and scroll through the returned pointer. The texture is borrowed;
    // Shutdown drops the plane without freeing it.
    plane = Plane{};
    plane.texture = texture;
    plane.position = position;
    plane.rotation = rotation;
    return &plane;
}

CBackdrop::Light* CBackdrop::AddLight(const FVEC3& position, const CColour& ambient, const CColour& diffuse,
                                      int32_t frontEnd)
{
    CRenderContext* context = ContextFor(frontEnd);
    CLights* lights = context ? context->GetLights() : nullptr;
    // The limit is tested before a light record is asked for, so a full backdrop does not take a
    // record it could not give back.
    if (m_LightCount >= BACKDROP_LIGHTS || !lights)
        return nullptr;
    const uint8_t index =
        lights->AddPointLight(position, diffuse, ambient, LIGHT_RANGE, "BackdropLight", LIGHT_NONE);
    if (index == LIGHT_NONE)
    {
        LogWarning("CBackdrop::AddLight", "no light record is free");
        return nullptr;
    }
    Light& light = m_Lights[m_LightCount++];
    // The index means something only within its own light set, so the context is kept beside it
    // for SetLightColours and RemoveLight.
    light = Light{index, context};
    return &light;
}

void CBackdrop::SetLightColours(Light* light, const CColour& ambient, const CColour& diffuse, float time)
{
    if (light && light->context && light->context->GetLights())
        light->context->GetLights()->SetColours(light->index, ambient, diffuse, time);
}

void CBackdrop::RemoveLight(int32_t index)
{
    if (index < 0 || index >= m_LightCount)
        return;
    Light& light = m_Lights[index];
    // The record goes back to its light set before the entries move down, since the reference
    // would then name the following light.
    if (light.context && light.context->GetLights())
        light.context->GetLights()->RemoveLight(light.index);
    for (int32_t i = index; i + 1 < m_LightCount; ++i)
        m_Lights[i] = m_Lights[i + 1];
    m_Lights[--m_LightCount] = Light{};
}

void CBackdrop::LightInstance(Instance* instance, Light* light)
{
    if (instance && instance->instance && light)
        instance->instance->AddLight(light->index);
}

void CBackdrop::SetCamera(const FVEC3& position, const FVEC3& angles)
{
    // Nothing reaches the engine's camera yet; Render applies these values at each draw.
    m_CameraPosition = position;
    m_CameraAngles = angles;
    m_CameraSet = 1;
}

void CBackdrop::SetMotionBit(int32_t index, int32_t on)
{
    // The test is against the seven places rather than the current count, so a bit may be set for
    // a place still empty. AddInstance turns the bit on anyway when it fills the place.
    if (index < 0 || index >= BACKDROP_INSTANCES)
        return;
    if (on)
        m_MotionMask |= 1 << index;
    else
        m_MotionMask &= ~(1 << index);
}

void CBackdrop::RecomputeWorldTables()
{
    // The answer is worked out afresh after each add or removal. One object or instance in the
    // world context is enough to make Render clear and flush the world's order table as well.
    m_NeedsWorldTables = 0;
    for (int32_t i = 0; i < m_ObjectCount; ++i)
        if (m_Objects[i].object && InWorldContext(m_Objects[i].object->m_pResources))
            m_NeedsWorldTables = 1;
    for (int32_t i = 0; i < m_InstanceCount; ++i)
        if (m_Instances[i].instance && InWorldContext(m_Instances[i].instance->m_pResources))
            m_NeedsWorldTables = 1;
}

void CBackdrop::Update()
{
    if (!m_pClock)
        return;
    m_pClock->Tick();
    // Clock units become seconds: a time of 2500 at 1000 units per second gives 2.5. A rate of 0
    // is read as 1000, which avoids a division by zero.
    const float now =
        float(m_pClock->m_Time) / float(m_pClock->m_UnitsPerSecond ? m_pClock->m_UnitsPerSecond : 1000u);
    // A clock that still reads 0 at the second update is no first update.
    if (!m_Updated)
        m_PreviousTime = now - 0.01f;
    m_Updated = 1;
    const float h = now - m_PreviousTime;
    m_PreviousTime = now;
    {
        const ClockSwap swap(m_pClock);
        // Instances run against their velocity and spin, while planes run along theirs. With h at
        // 0.02, a spin of 50 turns an instance by -1 degree and a plane by +1.
        const float step = -h;
        for (int32_t i = 0; i < m_InstanceCount; ++i)
        {
            Instance& record = m_Instances[i];
            // A cleared bit freezes the record where it is. No time is saved up for it, so it goes
            // on from there when the bit returns.
            if (!(m_MotionMask & (1 << i)) || !record.instance)
                continue;
            record.position += record.velocity * step;
            record.rotation += record.spin * step;
            record.instance->SetPosition(record.position, 0);
            record.instance->SetRotation(record.rotation);
            // The state flag is what makes the cast valid: a plain CEnvInstance has no
            // UpdateAnimation.
            if (record.instance->m_State & EISTATE_ANIMATED)
                static_cast<CAnimInstance*>(record.instance)->UpdateAnimation();
        }
    }
    for (int32_t i = 0; i < m_PlaneCount; ++i)
    {
        Plane& plane = m_Planes[i];
        plane.rotation += plane.spin * h;
        plane.position += plane.velocity * h;
        plane.offsetU += plane.scrollU * h;
        plane.offsetV += plane.scrollV * h;
    }
}

void CBackdrop::DrawPlanes(float alpha)
{
    CRenderDevice* device = g_pRenderDevice;
    if (!device || m_PlaneCount == 0)
        return;
    // Alpha is held to 0..1 before it becomes a byte: 0.5 gives 127 and a colour of 0x7FFFFFFF.
    // Without the limits, a larger value would spill out of the top byte. It fades the planes
    // only, not the instances.
    const int32_t a = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : int32_t(alpha * 255.0f);
    const uint32_t colour = (uint32_t(a) << 24) | 0xFFFFFFu;
    device->SetZEnable(1);
    device->SetAlphaTest(0, 0);
    device->SetFVF(PLANE_FVF);
    for (int32_t i = 0; i < m_PlaneCount; ++i)
    {
        const Plane& plane = m_Planes[i];
        const float s = plane.halfSize, u0 = plane.offsetU, v0 = plane.offsetV;
        // Scale is how many times the texture repeats across the plane: offset 0.25 with scale 4
        // runs from 0.25 to 4.25.
        const float u1 = u0 + plane.scale, v1 = v0 + plane.scale;
        // Four corners of a flat square facing up, in strip order, so that the two triangles share
        // the diagonal between the second and third.
        PlaneVertex corners[4] = {
            {-s, 0.0f, s, 0.0f, 1.0f, 0.0f, colour, u0, v0},
            {s, 0.0f, s, 0.0f, 1.0f, 0.0f, colour, u1, v0},
            {-s, 0.0f, -s, 0.0f, 1.0f, 0.0f, colour, u0, v1},
            {s, 0.0f, -s, 0.0f, 1.0f, 0.0f, colour, u1, v1},
        };
        _MATRIX world;
        world.Identity();
        // The corners lie around the origin, so the plane turns about its own centre before it is
        // put in place. The x and z angles are not used for drawing.
        world.RotateY(plane.rotation.y);
        world.SetTranslation(plane.position);
        device->SetWorldMatrix(&world);
        if (plane.texture)
            plane.texture->SetToStage(0);
        else
            device->SetBlankTexture(0);
        device->DrawTriStripUP(2, corners, int32_t(sizeof(PlaneVertex)));
    }
}

void CBackdrop::Render(float alpha)
{
    CRenderDevice* device = g_pRenderDevice;
    CCamera* camera = CCamera::GetCurrent();
    CRenderContext* context = g_pBackdropRenderContext;
    if (!device || !camera)
        return;
    // The device lights the scene from the backdrop's light set.
    CLights* worldLights = device->GetLights();
    CLights* lights = context && context->GetLights() ? context->GetLights() : worldLights;
    device->SetLights(lights);
    if (lights)
        lights->DeactivateAll();
    // Last draw's items are dropped before the instances queue new ones; the flushes near the end
    // draw what is queued in between.
    if (context && context->m_pArena)
        context->m_pArena->Reset();
    if (context && context->m_pOrderTable)
        context->m_pOrderTable->Clear();
    if (m_NeedsWorldTables && g_pWorldRenderContext && g_pWorldRenderContext->m_pOrderTable)
        g_pWorldRenderContext->m_pOrderTable->Clear();
    device->SetFogEnable(0);
    // The setters return the state they replace, which is kept for the end of the draw.
    const uint32_t zEnable = device->SetZEnable(1);
    const uint32_t zWrite = device->SetZWrite(1);
    device->SetLighting(1);

    // The current camera is shared with the rest of the engine, so the whole of it is copied and
    // later put back.
    const CCamera saved = *camera;
    camera->SetFarDistance(CAMERA_FAR);
    camera->SetFov(CAMERA_FOV, CAMERA_NEAR, CAMERA_FAR);
    camera->SetView(m_CameraPosition, m_CameraAngles);
    camera->ApplyView();
    camera->ApplyProjection();
    // The volume must match the view just set, because it is handed to each instance below.
    camera->UpdateViewVolume();

    // The planes are drawn at once, ahead of the instances whose queued items wait for the flush.
    DrawPlanes(alpha);
    // This lasts until the function returns, so the flushes also run under the backdrop's frame
    // number, while the clock swap ends with the loop.
    const BackdropRenderFrame frame;
    {
        const ClockSwap swap(m_pClock);
        for (int32_t i = 0; i < m_InstanceCount; ++i)
            if ((m_MotionMask & (1 << i)) && m_Instances[i].instance)
                m_Instances[i].instance->Render(camera->GetViewVolume(), 1);
    }

    if (context && context->m_pOrderTable)
        context->m_pOrderTable->Flush();
    if (m_NeedsWorldTables && g_pWorldRenderContext && g_pWorldRenderContext->m_pOrderTable)
        g_pWorldRenderContext->m_pOrderTable->Flush();
    *camera = saved;
    // Copying the camera back changes only the object; the device still holds the backdrop's
    // matrices until these calls.
    camera->ApplyView();
    camera->ApplyProjection();
    // The scene's lights go out with it: a hardware light left on would light
    // the level drawn after the menus as well.
    if (lights && lights != worldLights)
        lights->DeactivateAll();
    device->SetLights(worldLights);
    device->SetLighting(0);
    // The menus drawn after the scene find the depth states as they left them.
    if (zEnable != CRenderDevice::STATE_UNKNOWN)
        device->SetZEnable(zEnable);
    if (zWrite != CRenderDevice::STATE_UNKNOWN)
        device->SetZWrite(zWrite);
}
