#include "game/player/PlayerCamera.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "anim/AnimInstance.h"
#include "anim/JointTable.h"
#include "game/player/LocalPlayer.h"
#include "movie/CameraManager.h"
#include "records/StatRecords.h"
#include "render/text/DebugDraw.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/InstancesOutOfTests.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
// The follow camera's world tests: everything solid, started from the zone.
constexpr uint32_t CAMERA_LINE_FLAGS = QFLAG_ZONE_CALLER;
// The camera keeps this far from what it stops against, and the look point
// at least this high above the floor.
constexpr float CAMERA_CLEARANCE = 20.0f;
constexpr float LOOK_FLOOR_CLEARANCE = 50.0f;
constexpr float MIN_CAMERA_DISTANCE = 40.0f;
// However close a wall squeezes it, the camera stays this far back along its
// way to the look point, so that it still has a direction to look in and
// turns with the soldier (the camera manager keeps its last view when the
// two points meet).
constexpr float MIN_VIEW_LENGTH = 2.0f;
constexpr float FLOOR_PROBE_DEPTH = 10000.0f;
// A vehicle's camera clip starts this far out from the look point.
constexpr float VEHICLE_CLIP_START = 25.0f;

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
    return hit.distance < 0.0f ? 0.0f : (hit.distance > 1.0f ? 1.0f : hit.distance);
}

// The hit face's normal in the world.
FVEC3 HitNormal(const CollisionResult& hit)
{
    FVEC3 normal = hit.plane.Normal();
    if (hit.instance)
    {
        FVEC3 world;
        hit.instance->m_Matrix.TransformNormal(normal, world);
        normal = Normalised(world);
    }
    return normal;
}

// How far the camera may stand from the look point along the unit direction,
// wanting to be `length` away: short of the first wall by the clearance
// measured square to the wall, not along the line (a line that grazes a wall
// would otherwise put the camera so close to it that the near clip plane
// passes through it). The test reaches a clearance past the camera, so a wall
// just behind it counts too. It starts `start` out from the look point: what
// lies nearer does not stop the camera; nor does the instance ignored (none:
// nothing is).
float ClearLength(CEnvInstance* zone, const FVEC3& look, const FVEC3& along, float length, float start,
                  CEnvInstance* ignored)
{
    const float reach = length + CAMERA_CLEARANCE;
    if (!g_pEnvironment || start >= reach)
        return length;
    CInstancesOutOfTests outOfTest;
    outOfTest.Hide(ignored, 0);
    CollisionResult hit;
    hit.Clear();
    if (!g_pEnvironment->LineTest(zone, look + along * start, look + along * reach, &hit, CAMERA_LINE_FLAGS,
                                  nullptr) ||
        !hit.hit)
        return length;
    const float toWall = start + std::clamp(hit.distance, 0.0f, 1.0f) * (reach - start);
    const float square = std::fmax(std::fabs(Dot(along, HitNormal(hit))), 0.001f);
    return std::clamp(toWall - CAMERA_CLEARANCE / square, 0.0f, length);
}

// Leaning out: the look point, and the camera with it, move toward the side
// he leans to as far as a small sphere gets through the world (keeping a
// margin from what stops it), and the view turns with the turn he steers.
void ApplySideLook(const CPlayerCamera& camera, CHLOGrunt& soldier, CEnvInstance* instance,
                   CEnvInstance*& zone, FVEC3& look, FVEC3& w)
{
    constexpr float SIDE_LOOK_RADIUS = 20.0f;
    constexpr float SIDE_LOOK_MARGIN = 15.0f;
    const float blend = camera.m_SideLookBlend;
    const float turnInput = soldier.player ? soldier.player->m_TurnInput : 0.0f;
    _MATRIX turn;
    turn.Identity();
    turn.RotateY(-turnInput * blend * 45.0f);
    FVEC3 turned;
    turn.TransformNormal(w, turned);
    w = turned;
    FVEC3 offset;
    instance->m_Matrix.TransformNormal(camera.m_SideLookOffset, offset);
    offset = offset * blend;
    BSPHERE sphere;
    sphere.Set(look, SIDE_LOOK_RADIUS);
    g_pEnvironment->MoveSphere(zone, sphere, offset, 0, 0, nullptr);
    const FVEC3 moved = sphere.centre - look;
    const float distance = Length(moved);
    if (distance - SIDE_LOOK_MARGIN <= 0.0f)
        return;
    const FVEC3 from = look;
    look = sphere.centre - moved * (SIDE_LOOK_MARGIN / distance);
    if (zone)
        zone = g_pEnvironment->TraceZone(zone, from, look);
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
        UpdateFollow();
        manager->SetViewportCamera(m_Viewport, m_CameraId);
        break;
    case PLAYER_CAMERA_HEAD:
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

namespace
{
// A joint's world point of a soldier. A skeleton that does not name the
// joint gives the height his posture has there (his feet when he lies).
FVEC3 JointOf(CHLOGrunt* soldier, int32_t joint)
{
    FVEC3 point = soldier->GetPosition();
    CAnimInstance* body = soldier->GetAnimInstance();
    const CJointTable* table = body ? body->GetJointTable() : nullptr;
    if (table && table->Get(joint) != 0)
    {
        body->GetJointPosition(joint, point, 0);
        return point;
    }
    static constexpr float HEAD_HEIGHT[3] = {25.0f, 95.0f, 160.0f};
    const int32_t posture = std::clamp(soldier->GetActionRagDollFlag(), 0, 2);
    point.y += HEAD_HEIGHT[posture] * (joint == 21 ? 1.0f : 0.85f);
    return point;
}
} // namespace

namespace
{
// The height of a vehicle's model, which its camera offsets stand on.
float ModelHeight(const CHLO* vehicle)
{
    const CEnvInstance* instance = InstanceOf(vehicle);
    return instance && instance->m_pObject ? instance->m_pObject->GetGeometryData().max.y : 0.0f;
}

FVEC3 UpAxis(const CEnvInstance* instance)
{
    const _MATRIX& m = instance->m_Matrix;
    return FVEC3(m.m[1][0], m.m[1][1], m.m[1][2]);
}

// The wheeled or tracked vehicle that killed the soldier, while his camera
// may not yet circle his body: the camera stays on it until then.
CHLOVehicle* KillerVehicle(const CPlayerCamera& camera, const CHLOGrunt& soldier)
{
    CHLO* killer = soldier.killer;
    if (camera.m_TargetDead || !killer || killer->type != HLOTYPE_VEHICLE || !InstanceOf(killer))
        return nullptr;
    auto* vehicle = static_cast<CHLOVehicle*>(killer);
    const int32_t propulsion = vehicle->GetPropulsion();
    return propulsion == PROPULSION_WHEELS || propulsion == PROPULSION_TRACKS ? vehicle : nullptr;
}
} // namespace

void CPlayerCamera::FollowVehicle(CHLOVehicle* vehicle, CHLOGrunt* rider)
{
    CCameraManager* manager = g_pCameraManager;
    CEnvInstance* instance = InstanceOf(vehicle);
    if (manager->GetChaseObject(m_CameraId) != instance)
    {
        manager->SetChaseObject(m_CameraId, instance);
        manager->ClearViewport(m_Viewport);
        manager->m_Jump = 1;
    }
    const float height = ModelHeight(vehicle);
    const VehicleCameraSetup* record = vehicle->GetCameraSetup();
    CameraPreset preset{record->smoothLook, record->chase, record->look};
    FVEC3 up(0.0f, 1.0f, 0.0f);
    if (rider)
    {
        up = UpAxis(instance);
        FVEC3 connector;
        FVEC3 muzzle;
        CHLOItem* weapon =
            rider->IsVehicleGunner() && rider->action != 70 && rider->action != 71
                ? vehicle->GetSeatWeapon(vehicle->SeatToWeaponIndex(vehicle->GetCrewIndex(rider)))
                : nullptr;
        // A gunner looks along his weapon from behind its muzzle: the frame
        // turns with the connector's yaw (its angles are pitch, yaw, roll).
        if (weapon && vehicle->GetWeaponConnectorPos(&connector, vehicle->GetMountIndex(weapon)) &&
            vehicle->GetMuzzlePosition(0, weapon, &muzzle))
        {
            if (vehicle->GetPropulsion() != PROPULSION_NONE)
                preset = m_PresetGunner;
            m_ChaseMatrix.Identity();
            m_ChaseMatrix.RotateY(-connector.y);
            m_ChaseMatrix.SetTranslation(FVEC3(muzzle.x, vehicle->GetPosition().y, muzzle.z));
            manager->SetChaseMatrix(m_CameraId, &m_ChaseMatrix);
        }
        else
            manager->SetChaseMatrix(m_CameraId, nullptr);
    }
    else
        manager->SetChaseMatrix(m_CameraId, nullptr);
    manager->SetChaseOffset(m_CameraId, preset.chase + FVEC3(0.0f, height, 0.0f));
    manager->SetLookOffset(m_CameraId, preset.look + up * height);
    if (m_Viewport >= 0 && m_Viewport < CAMERA_VIEWPORTS)
        manager->m_LookSmoothing[m_Viewport] = preset.smoothLook;
    manager->SetUpdateCallback(m_CameraId, CameraMaintainLOS, this);
}

void CPlayerCamera::UpdateFollow()
{
    CCameraManager* manager = g_pCameraManager;
    CEnvInstance* instance = InstanceOf(m_pTarget);
    if (!manager || !instance)
        return;
    if (m_pTarget->type == HLOTYPE_VEHICLE)
    {
        FollowVehicle(static_cast<CHLOVehicle*>(m_pTarget), nullptr);
        return;
    }
    // A rider's camera follows his vehicle (a gunner's from behind his gun),
    // and the camera of a soldier run down by a vehicle follows that vehicle.
    if (CHLOGrunt* rider = m_pTarget->IsGrunt() ? static_cast<CHLOGrunt*>(m_pTarget) : nullptr)
    {
        if (rider->vehicle && rider->action != 64 && InstanceOf(rider->vehicle))
        {
            FollowVehicle(rider->vehicle, rider);
            return;
        }
        if (CHLOVehicle* killer = KillerVehicle(*this, *rider))
        {
            FollowVehicle(killer, rider);
            return;
        }
    }
    const CameraPreset* preset = &m_PresetOther;
    if (m_pTarget->type == HLOTYPE_GRUNT)
    {
        // A soldier; the follow frame of an object of the soldier type that
        // is no soldier object stands at its position, turned as it is.
        CHLOGrunt* soldier = m_pTarget->IsGrunt() ? static_cast<CHLOGrunt*>(m_pTarget) : nullptr;
        preset = &m_PresetSoldier;
        if (manager->GetChaseObject(m_CameraId) != instance)
        {
            manager->SetChaseObject(m_CameraId, instance);
            manager->ClearViewport(m_Viewport);
            manager->m_Jump = 1;
        }
        // No chase offset this frame keeps the one the camera has.
        std::optional<FVEC3> chase = preset->chase;
        if (soldier && soldier->ragDoll)
        {
            // A body thrown feet over head: the camera rises well above it.
            if (JointOf(soldier, 3).y > JointOf(soldier, 21).y + 50.0f)
                chase->y += 1000.0f;
            else
                chase.reset();
        }
        else if (m_Rise > 0.0f)
        {
            chase->y += m_Rise;
            m_Rise -= 50.0f * GameFrameDelta();
        }
        FVEC3 look = preset->look;
        if (soldier && soldier->GetActionRagDollFlag() == POSTURE_LYING)
            look.z -= 400.0f;
        if (soldier && (soldier->coverMode == 0 || soldier->coverMode == 1))
        {
            // A side-step: the camera swings out the other way, the more the
            // faster he steps (about 20 at a run).
            const float side = soldier->coverMode == 0 ? -1.0f : 1.0f;
            const float swing = std::sin(std::fabs(soldier->sideStepSpeed) / 350.0f * 1.5707964f);
            chase = preset->chase + FVEC3(side * 20.0f * swing, 0.0f, 0.0f);
        }
        else if (soldier && soldier->coverMode == 2 && soldier->health <= 0.0f && m_TargetDead)
        {
            // The death orbit: once round the body every 8 s.
            const uint32_t ms = g_pInterfaceClock ? g_pInterfaceClock->m_Time : 0;
            const float a = float(ms % 8000u) / 8000.0f * 6.2831855f;
            chase = FVEC3(300.0f * std::sin(a), 350.0f, 300.0f * std::cos(a) - 75.0f);
            look = FVEC3(-100.0f * std::sin(a), 20.0f, -100.0f * std::cos(a) - 75.0f);
        }
        if (chase)
            manager->SetChaseOffset(m_CameraId, *chase);
        manager->SetLookOffset(m_CameraId, look);
        // The follow frame: at the soldier with the height of his anchor
        // joint, turned the way he aims.
        FVEC3 position;
        instance->GetPosition(position);
        FVEC3 rotation;
        m_pTarget->GetRotation(rotation);
        FVEC3 angles(0.0f, 0.0f, 0.0f);
        if (soldier)
        {
            position.y = JointOf(soldier, m_AnchorJoint).y;
            angles = soldier->aim + soldier->headAngles;
        }
        m_ChaseMatrix.Identity();
        m_ChaseMatrix.RotateX(angles.x);
        m_ChaseMatrix.RotateY(180.0f - (rotation.y + angles.y));
        m_ChaseMatrix.SetTranslation(position);
        manager->SetChaseMatrix(m_CameraId, &m_ChaseMatrix);
    }
    else
    {
        manager->SetChaseOffset(m_CameraId, preset->chase);
        manager->SetLookOffset(m_CameraId, preset->look);
        manager->SetChaseMatrix(m_CameraId, nullptr);
    }
    if (m_Viewport >= 0 && m_Viewport < CAMERA_VIEWPORTS)
        manager->m_LookSmoothing[m_Viewport] = preset->smoothLook;
    manager->SetUpdateCallback(m_CameraId, CameraMaintainLOS, this);
}

void CPlayerCamera::SetSideLook(int32_t type)
{
    const float step = 3.0f * GameFrameDelta();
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
        // The follow camera keeps its viewport: the manager updates and shows
        // only a bound camera, and one let go would stand still from here on.
        m_SideLook = 0;
        m_SideLookOffset = FVEC3(0.0f, 0.0f, 0.0f);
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
    if (!m_pTarget->IsGrunt())
    {
        instance->GetPosition(out);
        return;
    }
    CHLOGrunt* soldier = static_cast<CHLOGrunt*>(m_pTarget);
    if (m_HeadCount == 0)
        out = JointOf(soldier, 21);
    else
    {
        FVEC3 sum(0.0f, 0.0f, 0.0f);
        for (int32_t i = 0; i < m_HeadCount; ++i)
            sum += m_HeadHistory[i];
        out = sum / float(m_HeadCount);
    }
    if (soldier->GetActionRagDollFlag() == POSTURE_LYING)
        out.y += 20.0f;
}

void CPlayerCamera::UpdateHeadCam(FVEC3& out)
{
    CEnvInstance* instance = InstanceOf(m_pTarget);
    if (!instance)
        return;
    if (!m_pTarget->IsGrunt())
    {
        instance->GetPosition(out);
        return;
    }
    CHLOGrunt* soldier = static_cast<CHLOGrunt*>(m_pTarget);
    // A gunner looks through his gun's sights: the eye stands just above its
    // muzzle, not at his head (which would fill the view).
    if (soldier->vehicle && soldier->IsVehicleGunner())
    {
        CHLOVehicle* vehicle = soldier->vehicle;
        CHLOItem* weapon = soldier->GetCurrentItem();
        FVEC3 muzzle;
        if (const _MATRIX* frame = weapon ? vehicle->GetMuzzlePosition(0, weapon, &muzzle) : nullptr)
        {
            if (vehicle->GetPropulsion() == PROPULSION_TRACKS && vehicle->weaponCount == 2 &&
                vehicle->GetMountIndex(weapon) != 0)
            {
                debugTextPrintf("Moving headcam pos backwards - on tank gun");
                FVEC3 back;
                frame->TransformNormal(FVEC3(0.0f, 0.0f, -220.0f), back);
                muzzle += back;
            }
            out = muzzle + FVEC3(0.0f, 20.0f, 0.0f);
            return;
        }
    }
    // The eye is the mean of the last head positions: the view does not
    // shake with every step.
    m_HeadHistory[m_HeadNext] = JointOf(soldier, 21);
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

int32_t CameraMaintainLOS(FVEC3* position, FVEC3* lookPoint, void* controller)
{
    CPlayerCamera* camera = static_cast<CPlayerCamera*>(controller);
    CEnvInstance* instance = camera ? InstanceOf(camera->m_pTarget) : nullptr;
    CEnvironment* environment = g_pEnvironment;
    if (!instance || !environment || !position || !lookPoint)
        return 1;
    // The target does not block its own camera.
    CInstancesOutOfTests hidden(instance);
    FVEC3 reference;
    instance->GetPosition(reference);
    CEnvInstance* zone = camera->m_pTarget->zone;
    FVEC3 look = *lookPoint;
    CHLOGrunt* soldier = camera->m_pTarget->IsGrunt() ? static_cast<CHLOGrunt*>(camera->m_pTarget) : nullptr;
    // The vehicle he rides, or the one that ran him down, which his camera
    // follows: the tests start from where it stands.
    CHLOVehicle* vehicle = nullptr;
    if (soldier)
    {
        vehicle = soldier->vehicle && InstanceOf(soldier->vehicle) ? soldier->vehicle
                                                                   : KillerVehicle(*camera, *soldier);
        if (vehicle)
        {
            vehicle->instance->GetPosition(reference);
            zone = vehicle->zone;
        }
        if (!vehicle || (soldier->vehicle == vehicle && soldier->IsVehicleGunner()))
        {
            // The look point is at his head; looking up moves it forward.
            FVEC3 at;
            instance->GetPosition(at);
            look = FVEC3(at.x, JointOf(soldier, 21).y, at.z);
            if (soldier->aim.x < 0.0f)
            {
                const _MATRIX& m = instance->m_Matrix;
                look += FVEC3(m.m[2][0], m.m[2][1], m.m[2][2]) * std::fabs(soldier->aim.x);
            }
        }
        // The vehicle with its wheels, guns and riders does not block the
        // view of it; one whose record sets the tail flag still does for
        // anyone but its gunner and its driver.
        const VehicleStats* stats = vehicle ? vehicle->GetVehicleStats() : nullptr;
        const int32_t crewAtControls =
            soldier->vehicle == vehicle && (soldier->IsVehicleGunner() || soldier->IsVehicleDriver());
        if (vehicle && !(stats && stats->tailFlag && !crewAtControls))
            hidden.Hide(vehicle->instance);
    }
    if (!zone)
        zone = environment->FindZoneAt(reference);
    if (zone)
        zone = environment->TraceZone(zone, reference, look);

    if (soldier && soldier->health > 0.0f && soldier->GetActionRagDollFlag() == POSTURE_LYING)
    {
        // Lying down, the look point stays under what is above him.
        FVEC3 probe(0.0f, 50.0f, 0.0f);
        CollisionResult hit;
        hit.Clear();
        if (environment->LineTest(zone, look, look + probe, &hit, CAMERA_LINE_FLAGS, nullptr) && hit.hit)
            probe = probe * std::clamp(hit.distance, 0.0f, 1.0f) + HitNormal(hit) * 10.0f;
        look += probe;
    }
    else
    {
        // The look point keeps clear of the floor beneath it.
        const FVEC3 below(look.x, look.y - FLOOR_PROBE_DEPTH, look.z);
        const float floorFraction = ClearFraction(zone, look, below);
        if (floorFraction < 1.0f)
        {
            camera->m_FloorHeight = look.y - FLOOR_PROBE_DEPTH * floorFraction;
            if (look.y < camera->m_FloorHeight + LOOK_FLOOR_CLEARANCE)
                look.y = camera->m_FloorHeight + LOOK_FLOOR_CLEARANCE;
        }
    }

    FVEC3 w = *position - look;
    if (soldier && camera->m_SideLookBlend > 0.0f)
        ApplySideLook(*camera, *soldier, instance, zone, look, w);
    // The camera comes in to the first wall between the look point and
    // where it wants to be, keeping its clearance from it. A vehicle's
    // camera (not a fixed gun's or a searchlight's) lets pass what lies
    // right at the look point, and the vehicle's body.
    const int32_t propulsion = vehicle ? vehicle->GetPropulsion() : PROPULSION_NONE;
    const bool vehicleClip = propulsion != PROPULSION_NONE && propulsion != PROPULSION_SEARCHLIGHT;
    const float length = Length(w);
    if (length > 0.0f)
    {
        const FVEC3 along = w / length;
        const float clear = ClearLength(zone, look, along, length, vehicleClip ? VEHICLE_CLIP_START : 0.0f,
                                        vehicleClip ? vehicle->instance : nullptr);
        w = along * std::fmax(clear, std::fmin(length, MIN_VIEW_LENGTH));
    }
    const float clipped = Length(w);
    if (camera->m_pTarget->type == HLOTYPE_GRUNT && !(soldier && soldier->vehicle) &&
        clipped < MIN_CAMERA_DISTANCE)
    {
        DebugTrace("camera too close, moving above head %0.1f\n", MIN_CAMERA_DISTANCE - clipped);
        look.y += MIN_CAMERA_DISTANCE - clipped;
    }
    const FVEC3 placed = look + w;
    hidden.Restore();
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
