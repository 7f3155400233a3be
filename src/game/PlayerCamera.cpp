/*
 * Drives one viewport's camera through the shared camera manager. In follow mode each Update sets
 * the offsets and CameraMaintainLOS then corrects the place against the world; in head mode
 * headCamCallback supplies an average of recent target positions. Both callbacks receive this
 * object as a bare pointer, so it has to outlive their registration. Init comes first, because the
 * other methods read the mode, target and history that it resets. SetSideLook moves a blend by one
 * step per call and so has to be called repeatedly.
 */
#include "game/PlayerCamera.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "movie/CameraManager.h"
#include "units/HLO.h"
#include "world/EngineRoot.h"
#include "world/EnvInstance.h"
#include "world/Environment.h"
#include "world/space/CollisionResult.h"

#include <cmath>

namespace
{
// The follow camera's world tests: everything solid, started from the zone.
constexpr uint32_t CAMERA_LINE_FLAGS = QFLAG_ZONE_CALLER;
// The camera keeps this far from what it stops against, and the look point
// at least this high above the floor.
constexpr float CAMERA_CLEARANCE = 20.0f;
constexpr float LOOK_FLOOR_CLEARANCE = 50.0f;
constexpr float MIN_CAMERA_DISTANCE = 40.0f;
// Length of the downward probe; a hit fraction times this is the drop to the floor, so 0.003 means
// 30 units.
constexpr float FLOOR_PROBE_DEPTH = 10000.0f;

float FrameStep()
{
    // Without a clock the step is 0, which freezes the rise and the side-look blend where they
    // are.
    return g_pGameClock ? g_pGameClock->GetFrameDelta() : 0.0f;
}

CEnvInstance* InstanceOf(const CHLO* object)
{
    return object ? object->instance : nullptr;
}

// The world line from one point to another: the fraction of the way to the
// first hit, 1 when the line is clear.
float ClearFraction(CEnvInstance* zone, const FVEC3& from, const FVEC3& to)
{
    if (!g_pEnvironment)
        return 1.0f;
    CollisionResult hit;
    hit.Clear();
    if (!g_pEnvironment->LineTest(zone, from, to, &hit, CAMERA_LINE_FLAGS, nullptr) || !hit.hit)
        return 1.0f;
    // Clamped because callers multiply lengths by it; a value outside 0 to 1 would put the camera
    // behind the look point or past its wanted place.
    return hit.distance < 0.0f ? 0.0f : (hit.distance > 1.0f ? 1.0f : hit.distance);
}
} // namespace

void CPlayerCamera::Init(int32_t viewport)
{
    m_HeadCount = m_HeadNext = 0;
    m_FloorHeight = 0.0f;
    m_SideLookBlend = 0.0f;
    m_Viewport = viewport;
    m_pTarget = nullptr;
    m_Mode = m_PreviousMode = m_CameraId = 0;
    m_SideLook = 0;
    m_SideLookOffset = FVEC3(0.0f, 0.0f, 0.0f);
    m_Rise = 50.0f;
    m_PresetOther = {1, FVEC3(-20.0f, 100.0f, -200.0f), FVEC3(-20.0f, 50.0f, 1000.0f)};
    m_PresetSoldier = {1, FVEC3(-20.0f, 100.0f, 200.0f), FVEC3(0.0f, 70.0f, -100.0f)};
    m_PresetGunner = {1, FVEC3(0.0f, 60.000004f, -800.0f), FVEC3(0.0f, 0.0f, 0.0f)};
    m_TargetDead = 0;
    m_StandardFollow = 1;
    m_ChaseMatrix.Identity();
}

void CPlayerCamera::SetMode(int32_t mode)
{
    CCameraManager* manager = g_pCameraManager;
    // Both modes are recorded even without a manager, and setting the same mode twice makes the
    // previous mode equal to the current one.
    m_PreviousMode = m_Mode;
    m_Mode = mode;
    if (!manager)
        return;
    manager->ClearViewportCamera(m_Viewport);
    switch (mode)
    {
    case PLAYER_CAMERA_FOLLOW:
        manager->SetChaseObject(m_CameraId, InstanceOf(m_pTarget));
        manager->ClearViewport(m_Viewport);
        manager->ClearCallbacks(m_CameraId);
        manager->SetCameraFlag(m_CameraId, 0);
        // The offsets and the line-of-sight callback are set before the viewport is given the
        // camera.
        UpdateFollow();
        manager->SetViewportCamera(m_Viewport, m_CameraId);
        break;
    case PLAYER_CAMERA_HEAD:
        // Old samples would pull the average towards where the target was when head mode last ran.
        m_HeadCount = m_HeadNext = 0;
        manager->ResetCamera(m_CameraId);
        manager->ClearViewport(m_Viewport);
        manager->AddCallback(m_CameraId, headCamCallback, 1.0f, this);
        manager->SetViewportCamera(m_Viewport, m_CameraId);
        manager->SetCameraFlag(m_CameraId, 0);
        break;
    case PLAYER_CAMERA_FREE:
    case PLAYER_CAMERA_FIXED:
        manager->ResetCamera(m_CameraId);
        manager->ClearViewport(m_Viewport);
        manager->ClearCallbacks(m_CameraId);
        manager->SetCameraFlag(m_CameraId, 1);
        break;
    default:
        break;
    }
}

void CPlayerCamera::SetTarget(CHLO* unit)
{
    CCameraManager* manager = g_pCameraManager;
    if (unit != m_pTarget)
    {
        // Floor height and head samples belong to the old target, so they are dropped only when
        // the unit really changes.
        m_FloorHeight = 0.0f;
        if (m_Mode == PLAYER_CAMERA_HEAD)
            m_HeadCount = m_HeadNext = 0;
    }
    m_pTarget = unit;
    if (m_Mode != PLAYER_CAMERA_FOLLOW || !manager)
        return;
    CEnvInstance* instance = InstanceOf(unit);
    manager->SetChaseObject(m_CameraId, instance);
    manager->ClearViewport(m_Viewport);
    // With no instance the chase object has been set to null above and UpdateFollow returns at
    // once. Giving the same unit again in follow mode restarts the rise as well.
    if (instance)
    {
        // A new target: the camera starts above it and sinks into place.
        m_Rise = 50.0f;
        FVEC3 position;
        instance->GetPosition(position);
        manager->SetPosition(m_CameraId, position + FVEC3(0.0f, 50.0f, 0.0f));
        manager->m_Jump = 1;
    }
    UpdateFollow();
}

void CPlayerCamera::Update()
{
    if (m_Mode == PLAYER_CAMERA_FOLLOW)
        UpdateFollow();
}

void CPlayerCamera::UpdateFollow()
{
    CCameraManager* manager = g_pCameraManager;
    CEnvInstance* instance = InstanceOf(m_pTarget);
    if (!manager || !instance)
        return;
    const CameraPreset* preset = &m_PresetOther;
    if (m_pTarget->type == HLOTYPE_GRUNT)
    {
        preset = &m_PresetSoldier;
        FVEC3 chase = preset->chase;
        if (m_Rise > 0.0f)
        {
            // The rise is applied before it shrinks: the first chase height is 100 + 50 = 150, and
            // after a frame delta of 0.02 the next is 149. It may end just below 0, where the test
            // above ignores it.
            chase.y += m_Rise;
            m_Rise -= 50.0f * FrameStep();
        }
        manager->SetChaseOffset(m_CameraId, chase);
        manager->SetLookOffset(m_CameraId, preset->look);
        // The follow frame: at the soldier, turned to face the way he does.
        FVEC3 angles;
        m_pTarget->GetRotation(angles);
        FVEC3 position;
        instance->GetPosition(position);
        m_ChaseMatrix.Identity();
        // The yaw is mirrored and turned half round: a soldier's yaw of 0 gives 180, and 90 gives
        // 90.
        m_ChaseMatrix.RotateY(180.0f - angles.y);
        m_ChaseMatrix.SetTranslation(position);
        manager->SetChaseMatrix(m_CameraId, &m_ChaseMatrix);
    }
    else
    {
        manager->SetChaseOffset(m_CameraId, preset->chase);
        manager->SetLookOffset(m_CameraId, preset->look);
        // Drops the matrix that an earlier soldier target may have left on this camera.
        manager->SetChaseMatrix(m_CameraId, nullptr);
    }
    if (m_Viewport >= 0 && m_Viewport < CAMERA_VIEWPORTS)
        manager->m_LookSmoothing[m_Viewport] = preset->smoothLook;
    manager->SetUpdateCallback(m_CameraId, CameraMaintainLOS, this);
}

// Changes side in stages, one step per call: the old side must fade to 0 before the new type is
// taken, and only later calls raise the blend again. With a step of 0.25, going from side 1 at
// full blend to side 2 takes four calls to fade, a fifth to switch, and the sixth starts the rise.
void CPlayerCamera::SetSideLook(int32_t type)
{
    const float step = 3.0f * FrameStep();
    if (type == m_SideLook)
    {
        if (type != 0)
            m_SideLookBlend = std::fmin(1.0f, m_SideLookBlend + step);
        return;
    }
    if (m_SideLookBlend > 0.0f)
    {
        m_SideLookBlend = std::fmax(0.0f, m_SideLookBlend - step);
        return;
    }
    CCameraManager* manager = g_pCameraManager;
    switch (type)
    {
    case 0:
        m_SideLook = 0;
        m_SideLookOffset = FVEC3(0.0f, 0.0f, 0.0f);
        if (manager)
            manager->ClearViewportCamera(m_Viewport);
        break;
    case 1:
    case 2:
        m_SideLook = type;
        m_SideLookOffset = FVEC3(type == 1 ? 150.0f : -150.0f, 0.0f, 0.0f);
        if (manager)
            manager->SetViewportCamera(m_Viewport, m_CameraId);
        break;
    default:
        break;
    }
}

void CPlayerCamera::GetHeadPosition(FVEC3& out) const
{
    CEnvInstance* instance = InstanceOf(m_pTarget);
    out = FVEC3(0.0f, 0.0f, 0.0f);
    if (!instance)
        return;
    if (m_HeadCount == 0)
    {
        instance->GetPosition(out);
        return;
    }
    FVEC3 sum(0.0f, 0.0f, 0.0f);
    // Until the ring is full the samples lie in slots 0 to m_HeadCount - 1, and afterwards all
    // slots count, so the write position does not matter to the average.
    for (int32_t i = 0; i < m_HeadCount; ++i)
        sum += m_HeadHistory[i];
    out = sum / float(m_HeadCount);
}

void CPlayerCamera::UpdateHeadCam(FVEC3& out)
{
    CEnvInstance* instance = InstanceOf(m_pTarget);
    if (!instance)
        return;
    FVEC3 head;
    instance->GetPosition(head);
    // Other target types use their position directly and add nothing to the history.
    if (m_pTarget->type != HLOTYPE_GRUNT)
    {
        out = head;
        return;
    }
    m_HeadHistory[m_HeadNext] = head;
    m_HeadNext = (m_HeadNext + 1) % HEAD_HISTORY_SIZE;
    if (m_HeadCount < HEAD_HISTORY_SIZE)
        ++m_HeadCount;
    GetHeadPosition(out);
}

void headCamCallback(FVEC3* position, void* controller)
{
    if (position && controller)
        static_cast<CPlayerCamera*>(controller)->UpdateHeadCam(*position);
}

// Corrects the wanted camera place and look point in order: the look point is lifted off the floor
// first, since the wall test starts from it, and the camera is then pulled in along that line.
// Both results are written back through the pointers and the place is also given to the manager.
int32_t CameraMaintainLOS(FVEC3* position, FVEC3* lookPoint, void* controller)
{
    CPlayerCamera* camera = static_cast<CPlayerCamera*>(controller);
    CEnvInstance* instance = camera ? InstanceOf(camera->m_pTarget) : nullptr;
    CEnvironment* environment = g_pEnvironment;
    // These checks stand before collision is switched off; a return added between there and the
    // restoring call would leave the target without collision.
    if (!instance || !environment || !position || !lookPoint)
        return 1;
    // The target does not block its own camera.
    const int32_t wasCollidable = instance->SetCollidable(0, 1);
    FVEC3 reference;
    instance->GetPosition(reference);
    CEnvInstance* zone =
        camera->m_pTarget->zone ? camera->m_pTarget->zone : environment->FindZoneAt(reference);
    FVEC3 look = *lookPoint;
    // The later line tests start at the look point, so they need its zone and not the target's.
    if (zone)
        zone = environment->TraceZone(zone, reference, look);

    // The look point keeps clear of the floor beneath it.
    const FVEC3 below(look.x, look.y - FLOOR_PROBE_DEPTH, look.z);
    const float floorFraction = ClearFraction(zone, look, below);
    if (floorFraction < 1.0f)
    {
        // With the floor 30 units below, the look point goes up by 20 to reach the clearance of
        // 50. When the probe hits nothing, the last floor height is kept.
        camera->m_FloorHeight = look.y - FLOOR_PROBE_DEPTH * floorFraction;
        if (look.y < camera->m_FloorHeight + LOOK_FLOOR_CLEARANCE)
            look.y = camera->m_FloorHeight + LOOK_FLOOR_CLEARANCE;
    }

    // The camera comes in to the first wall between the look point and
    // where it wants to be, keeping its clearance from it.
    FVEC3 w = *position - look;
    const float length = Length(w);
    // Guards the division by length below when the camera is wanted exactly at the look point.
    if (length > 0.0f)
    {
        const float fraction = ClearFraction(zone, look, look + w);
        if (fraction < 1.0f)
        {
            // A wall halfway along 200 units leaves 100 - 20 = 80, so w is scaled by 0.4. A wall
            // nearer than the clearance gives 0 and puts the camera on the look point.
            const float kept = std::fmax(0.0f, fraction * length - CAMERA_CLEARANCE);
            w = w * (kept / length);
        }
    }
    const float clipped = Length(w);
    if (camera->m_pTarget->type == HLOTYPE_GRUNT && clipped < MIN_CAMERA_DISTANCE)
    {
        DebugTrace("camera too close, moving above head %0.1f\n", MIN_CAMERA_DISTANCE - clipped);
        // Camera and look point rise together, as the place is computed from look: with 10 units
        // left both go up by 30.
        look.y += MIN_CAMERA_DISTANCE - clipped;
    }
    const FVEC3 placed = look + w;
    instance->SetCollidable(wasCollidable, 1);
    if (zone)
        zone = environment->TraceZone(zone, look, placed);
    if (g_pCameraManager)
    {
        g_pCameraManager->SetPosition(camera->m_CameraId, placed);
        g_pCameraManager->SetTargetObject(camera->m_CameraId, zone);
    }
    *position = placed;
    *lookPoint = look;
    return 1;
}
