/*
 * Runs the game's cameras: loads them from level text, moves them on each update and hands the one
 * shown in a viewport to the renderer. The records live in one array, and viewports refer to them
 * by index, with -1 for none. Read or CreateDefaultCamera must fill that array first, as the
 * setters ignore an unknown index. UpdateCameras then derives positions from paths, chased
 * objects, callbacks and effects, and SelectViewportCamera passes position, angles and field of
 * view on for drawing. WriteSave and ReadSave carry part of the running state through a block of
 * fixed size.
 */
#include "movie/CameraManager.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "render/Camera.h"
#include "routing/WaypointManager.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/files/SectionText.h"

#include <cmath>

#include <cstring>
#include <strings.h>

namespace
{
constexpr float DEFAULT_FOV = 70.0f;
// AllocateCamera takes a record with zero flags as free, so these start flags must not be empty.
constexpr uint32_t NEW_CAMERA_FLAGS = CAMFLAG_IN_USE | CAMFLAG_COLLIDES | CAMFLAG_CHASE_LOOK;
// A squared length: 0.1 stands for a distance of about 0.32.
constexpr float MIN_MOVE_SQUARED = 0.1f;

CEnvInstance* RootOf(CEnvInstance* instance)
{
    return instance ? instance->GetRoot() : nullptr;
}

// An environment instance named in the camera text; "UNDEFINED" in any case
// names none.
CEnvInstance* NamedInstance(const char* name)
{
    if (!g_pEnvironment || !name[0] || strcasecmp(name, "UNDEFINED") == 0)
        return nullptr;
    return g_pEnvironment->FindInstance(name);
}

// The weighted mean of what the camera's position callbacks give, each
// starting from the wanted position; unchanged without callbacks.
void WeightedCallbackPosition(const CameraRecord& camera, FVEC3& wanted)
{
    FVEC3 sum(0.0f, 0.0f, 0.0f);
    float weights = 0.0f;
    for (int32_t i = 0; i < camera.callbackCount; ++i)
    {
        // Each callback gets its own copy of the wanted position, so none of them sees what
        // another one did. Two callbacks giving x = 10 with weight 1 and x = 20 with weight 3
        // yield (10 + 60) / 4 = 17.5.
        FVEC3 p = wanted;
        camera.callbacks[i].function(&p, camera.callbacks[i].object);
        sum += p * camera.callbacks[i].weight;
        weights += camera.callbacks[i].weight;
    }
    // Weights that sum to 0 leave the position as it came and avoid a division by zero.
    if (weights != 0.0f)
        wanted = sum / weights;
}

// The float's bit pattern as an integer, for the save block. ReadSave takes it back with
// LoadLEFloat, so the value returns unrounded.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void LookAlong(CameraRecord& camera, const FVEC3& target)
{
    // A camera almost on top of its target has no meaningful direction to it, so it keeps its old
    // angles.
    if (LengthSquared(target - camera.position) > MIN_MOVE_SQUARED)
        GetAnglesBetweenPoints(target, camera.position, camera.viewAngles); // a - b: from b towards a
}

// The blocks of a camera entry: the reader consumes every field; the file
// flags say which blocks take effect on the camera.
struct CameraBlocks
{
    CCameraManager& manager;
    SectionReader& in;
    // The file's version, which decides what fields an entry has. The blocks must read exactly
    // those, or the fields behind them are misread.
    int32_t v;
    // What the file asks for. The record itself starts with NEW_CAMERA_FLAGS and gets a block's
    // bit when that block is accepted.
    uint32_t fileFlags;
    CameraRecord& record;

    // A path's times after its first waypoint; the speed field last.
    void PathTimes(float& delay, float& t0, float& speed)
    {
        // The delay exists from version 15 and the start value from version 16. Up to version 40
        // two speed fields follow and the second counts: a version 14 path has just those two.
        delay = v > 14 ? in.Float() : 0.0f;
        t0 = v > 15 ? in.Float() : 0.0f;
        speed = in.Float();
        if (v <= 40)
            speed = in.Float();
    }
    void SetTimes(CameraPath& path, uint32_t pathFlags, float delay, float t0, float speed)
    {
        // The start value goes to both fields: a timed path adds timeOffset to its elapsed time,
        // an untimed one moves on from t.
        path.timeOffset = t0;
        path.t = t0;
        path.speed = speed;
        path.delay = delay;
        if (pathFlags & PATHFLAG_TIMED)
            path.startTime = 0;
    }
    void PositionPath()
    {
        const uint32_t pathFlags = uint32_t(in.Int());
        // From version 47 a rail is a list, with a speed but no delay or start value.
        if ((fileFlags & CAMFLAG_RAIL) && v > 46)
        {
            const int32_t count = in.Int();
            if (!in.ok || count < 0 || count > CAMERA_MAX)
            {
                in.ok = false;
                return;
            }
            TrackedArray<int32_t> rail = TrackedNewArray<int32_t>("CCameraManager::ReadPositionPathData",
                                                                  MEMCAT_DEFAULT, size_t(count) + 1);
            for (int32_t i = 0; i < count; ++i)
                rail[size_t(i)] = in.Int();
            record.positionPath.speed = in.Float();
            // From here the record owns the array, even after a short read: ReadCamera deletes it
            // when the record finds no place, and otherwise it lives until Purge or until the
            // record is allocated again.
            record.positionPath.rail = rail.release();
            record.positionPath.railCount = count;
            record.flags |= CAMFLAG_RAIL;
            return;
        }
        const int32_t first = in.Int();
        float delay, t0, speed;
        PathTimes(delay, t0, speed);
        // The fields are already consumed at this point, so leaving early keeps the reader in step
        // with the blocks that follow.
        if (!in.ok || !(fileFlags & (CAMFLAG_POSITION_SPLINE | CAMFLAG_POSITION_LINEAR)))
            return;
        // This moves the record to the first waypoint and so replaces the position read from the
        // entry.
        manager.SetPathOf(record, 0, first, pathFlags, (fileFlags & CAMFLAG_POSITION_SPLINE) != 0);
        if (!(fileFlags & CAMFLAG_RAIL))
        {
            SetTimes(record.positionPath, pathFlags, delay, t0, speed);
            return;
        }
        // Files of version 46 and before give a rail of one chain this way.
        TrackedArray<int32_t> rail =
            TrackedNewArray<int32_t>("CCameraManager::ReadPositionPathData", MEMCAT_DEFAULT, 1);
        rail[0] = first;
        record.positionPath.rail = rail.release();
        record.positionPath.railCount = 1;
        record.positionPath.speed = speed;
        // SetPathOf has just set one of the path flags. Left on, it would make UpdateCamera run
        // the rail as a spline or a line.
        record.flags &= ~(CAMFLAG_POSITION_SPLINE | CAMFLAG_POSITION_LINEAR | 0x400000u);
        record.flags |= CAMFLAG_RAIL;
    }
    void TargetPath()
    {
        const uint32_t pathFlags = uint32_t(in.Int());
        const int32_t first = in.Int();
        float delay, t0, speed;
        PathTimes(delay, t0, speed);
        if (!in.ok || !(fileFlags & (CAMFLAG_TARGET_SPLINE | CAMFLAG_TARGET_LINEAR)))
            return;
        manager.SetPathOf(record, 1, first, pathFlags, (fileFlags & CAMFLAG_TARGET_SPLINE) != 0);
        SetTimes(record.targetPath, pathFlags, delay, t0, speed);
    }
    void Dolly()
    {
        const float delay = v >= 15 ? in.Float() : 0.0f;
        FVEC3 direction;
        float values[3];
        in.Floats(&direction.x, 3);
        in.Floats(values, 3);
        if (in.ok && (fileFlags & CAMFLAG_DOLLY))
        {
            // The file gives delay, direction and then start, end and duration, while the record
            // wants start, end, duration, delay, start time and direction. The start time of 0
            // lets Ramp begin at the first update.
            record.dolly = {values[0], values[1], values[2], delay, 0, direction};
            record.flags |= CAMFLAG_DOLLY;
        }
    }
    void FieldOfView()
    {
        const float delay = v > 14 ? in.Float() : 0.0f;
        // The plain field of view applies with or without a ramp; the ramp's three values are
        // consumed in either case.
        record.fieldOfView = in.Float();
        float ramp[3];
        in.Floats(ramp, 3);
        if (in.ok && (fileFlags & CAMFLAG_FOV_RAMP))
        {
            record.fovRamp = {ramp[0], ramp[1], ramp[2], delay, 0};
            record.flags |= CAMFLAG_FOV_RAMP;
        }
    }
    void Shake()
    {
        const float delay = v > 14 ? in.Float() : 0.0f;
        const float magnitude = in.Float();
        const float duration = in.Float();
        // StartShakeOf takes the record's position as the base, so this block has to follow the
        // position and path blocks.
        if (in.ok && (fileFlags & CAMFLAG_SHAKING))
            manager.StartShakeOf(record, magnitude, delay, duration);
    }
    void Activation()
    {
        const float radius = in.Float();
        int32_t count = 1;
        if (v > 30)
            count = in.Int();
        if (count < 0 || count > 1024)
        {
            in.ok = false;
            return;
        }
        int32_t regions[CAMERA_MAX_REGIONS];
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t region = in.Int();
            bool listed = false;
            for (int32_t k = 0; k < kept; ++k)
                listed = listed || regions[k] == region;
            // Repeats are dropped, and regions beyond the record's room are read but not kept: 4,
            // 4, 7 leaves 4 and 7.
            if (!listed && kept < CAMERA_MAX_REGIONS)
                regions[kept++] = region;
        }
        const float hold = v > 17 ? in.Float() : 0.0f;
        if (!in.ok)
            return;
        // With both flags in the file the radius wins and the regions are ignored.
        if (fileFlags & CAMFLAG_ACTIVATE_IN_RADIUS)
        {
            record.radius = radius;
            record.flags =
                (record.flags | CAMFLAG_ACTIVATE_IN_RADIUS) & ~uint32_t(CAMFLAG_ACTIVATE_IN_REGION);
        }
        else if (fileFlags & CAMFLAG_ACTIVATE_IN_REGION)
        {
            for (int32_t k = 0; k < kept; ++k)
                record.regions[k] = regions[k];
            record.regionCount = kept;
            record.flags |= CAMFLAG_ACTIVATE_IN_REGION;
        }
        if (fileFlags & CAMFLAG_HOLD_TIME)
        {
            record.holdTime = hold > 0.0f ? uint32_t(hold) : 0u;
            record.flags |= CAMFLAG_HOLD_TIME;
        }
    }
};
} // namespace

CCameraManager::CCameraManager(CCamera* camera) : m_pRenderCamera(camera)
{
    Reset();
}

CCameraManager::~CCameraManager()
{
    Purge();
}

// The former clock is returned so that a caller can put it back. Without a clock, time stands at 0
// and untimed paths do not advance.
CGameClock* CCameraManager::SetClock(CGameClock* clock)
{
    CGameClock* previous = m_pClock;
    m_pClock = clock;
    return previous;
}

void CCameraManager::Reset()
{
    for (int32_t i = 0; i < CAMERA_VIEWPORTS; ++i)
    {
        m_ViewportCamera[i] = -1;
        m_StoredCamera[i] = -1;
        m_LookSmoothing[i] = 0;
        ClearViewport(i);
    }
    m_Jump = 0;
    m_AutoSwitching = 1;
    m_Override = 0;
    m_pWatched = nullptr;
    m_LastRegion = -1;
    m_LastCamera = -1;
    m_LastViewport = -1;
    Purge();
}

void CCameraManager::Purge()
{
    // The rails hang on the records, so they must go before the array that holds their pointers.
    for (int32_t i = 0; i < m_Count; ++i)
        TrackedDeleteArray("CCameraManager::Purge", m_pCameras[i].positionPath.rail);
    TrackedDeleteArray("CCameraManager::Purge", m_pCameras);
    TrackedDeleteArray("CCameraManager::Purge", m_pChaseMatrices);
    TrackedDeleteArray("CCameraManager::Purge", m_pHasChaseMatrix);
    m_Count = 0;
    for (int32_t& camera : m_ViewportCamera)
        camera = -1;
}

// The range check that the methods share: null for a bad index or before the cameras exist. It
// does not ask whether the record is in use. The pointer goes stale with the next Purge or Read.
CameraRecord* CCameraManager::GetRecord(int32_t camera) const
{
    return m_pCameras && camera >= 0 && camera < m_Count ? &m_pCameras[camera] : nullptr;
}

// Claims the first free record, resets it to a free camera with defaults and returns its index, or
// -1 when none is left. The array does not grow.
int32_t CCameraManager::AllocateCamera(const char* name)
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        CameraRecord& camera = m_pCameras[i];
        if (camera.flags != 0)
            continue;
        // A free record may still own a rail, and the reset below would lose its pointer.
        TrackedDeleteArray("CCameraManager::Purge", camera.positionPath.rail);
        camera = CameraRecord{};
        camera.nameHash = HashStringNoCase(name ? name : "");
        camera.flags = NEW_CAMERA_FLAGS;
        camera.type = CAMERA_FREE;
        camera.fieldOfView = DEFAULT_FOV;
        camera.previousCamera = 0;
        // The matrices lie outside the record, so clearing the record alone would leave a former
        // camera's matrix in force.
        m_pHasChaseMatrix[i] = 0;
        return i;
    }
    return -1;
}

// The hash has to come from HashStringNoCase, as AllocateCamera stores it. With duplicate names
// the lowest index wins.
int32_t CCameraManager::FindCamera(uint32_t nameHash) const
{
    for (int32_t i = 0; i < m_Count; ++i)
        if ((m_pCameras[i].flags & CAMFLAG_IN_USE) && m_pCameras[i].nameHash == nameHash)
            return i;
    return -1;
}

void CCameraManager::CreateDefaultCamera()
{
    // The three arrays share one index and must have the same length. With cameras already loaded,
    // a free record among them is used instead.
    if (!m_pCameras)
    {
        m_pCameras =
            TrackedNewArray<CameraRecord>("CCameraManager::CreateDefaultCamera", MEMCAT_DEFAULT, 1).release();
        m_pChaseMatrices =
            TrackedNewArray<_MATRIX>("CCameraManager::CreateDefaultCamera", MEMCAT_DEFAULT, 1).release();
        m_pHasChaseMatrix =
            TrackedNewArray<uint8_t>("CCameraManager::CreateDefaultCamera", MEMCAT_DEFAULT, 1).release();
        m_Count = 1;
    }
    const int32_t camera = AllocateCamera("DEFAULT_CAM");
    if (camera < 0)
        return;
    m_pCameras[camera].flags |= CAMFLAG_DEFAULT;
    ActivateCamera(0, camera);
}

const FVEC3* CCameraManager::GetCamera(int32_t camera) const
{
    const CameraRecord* record = GetRecord(camera);
    // The override replaces the position of whichever camera is asked for, but a bad index still
    // gives null. ActivateCamera ends the override.
    if (record && m_Override)
        return &m_OverridePosition;
    return record ? &record->position : nullptr;
}

const FVEC3* CCameraManager::GetViewAngles(int32_t camera) const
{
    const CameraRecord* record = GetRecord(camera);
    return record ? &record->viewAngles : nullptr;
}

CEnvInstance* CCameraManager::GetZone(int32_t camera) const
{
    const CameraRecord* record = GetRecord(camera);
    return record ? record->zone : nullptr;
}

float CCameraManager::GetFieldOfView(int32_t camera) const
{
    const CameraRecord* record = GetRecord(camera);
    return record ? record->fieldOfView : DEFAULT_FOV;
}

int32_t CCameraManager::GetCameraType(int32_t camera) const
{
    const CameraRecord* record = GetRecord(camera);
    return record ? record->type : -1;
}

CEnvInstance* CCameraManager::GetChaseObject(int32_t camera) const
{
    const CameraRecord* record = GetRecord(camera);
    return record ? record->chaseObject : nullptr;
}

void CCameraManager::SetPosition(int32_t camera, const FVEC3& position)
{
    // A dolly measures from startPosition. If that stayed behind, the dolly would pull the camera
    // back to the old place.
    if (CameraRecord* record = GetRecord(camera))
        record->position = record->startPosition = position;
}

void CCameraManager::SetZone(int32_t camera, CEnvInstance* instance)
{
    if (CameraRecord* record = GetRecord(camera))
        record->zone = RootOf(instance);
}

void CCameraManager::SetTargetObject(int32_t camera, CEnvInstance* zone)
{
    // Sets the camera's zone, in spite of the name, and stores it as given, where SetZone first
    // climbs to the root.
    if (CameraRecord* record = GetRecord(camera))
        record->zone = zone;
}

void CCameraManager::SetViewAngles(int32_t camera, const FVEC3& angles)
{
    if (CameraRecord* record = GetRecord(camera))
        record->viewAngles = angles;
}

void CCameraManager::SetChaseObject(int32_t camera, CEnvInstance* object)
{
    CameraRecord* record = GetRecord(camera);
    if (!record)
        return;
    // Turns the camera into a chase camera and puts both offsets back to defaults, so
    // SetChaseOffset and SetLookOffset have to be called after this.
    record->type = CAMERA_CHASE;
    record->chaseObject = object;
    record->chaseOffset = FVEC3(0.0f, 150.0f, 300.0f);
    record->lookOffset = FVEC3(0.0f, 50.0f, 0.0f);
}

void CCameraManager::AttachToObject(int32_t camera, CEnvInstance* object)
{
    CameraRecord* record = GetRecord(camera);
    if (!record)
        return;
    record->attachedObject = object;
    if (object)
        record->flags |= CAMFLAG_ATTACHED_POINT;
    else
        record->flags &= ~CAMFLAG_ATTACHED_POINT;
    m_NoRootZoneTold = 0;
}

void CCameraManager::TakeAttachedPoint(CameraRecord& camera)
{
    CEnvInstance* object = camera.attachedObject;
    if (!object)
        return;
    object->GetPosition(camera.position);
    camera.startPosition = camera.position;
    camera.viewAngles = object->m_Rotation;
    CEnvInstance* zone = g_pEnvironment ? g_pEnvironment->FindZoneAt(camera.position) : nullptr;
    if (zone)
    {
        SetZone(0, zone);
        m_NoRootZoneTold = 0;
    }
    else if (!m_NoRootZoneTold)
    {
        // Told once for each time the point leaves the zones.
        LogInfo("CCameraManager::UpdateCamera", "NO ROOT ZONE");
        m_NoRootZoneTold = 1;
    }
}

void CCameraManager::SetChaseOffset(int32_t camera, const FVEC3& offset)
{
    if (CameraRecord* record = GetRecord(camera))
        record->chaseOffset = offset;
}

void CCameraManager::SetLookOffset(int32_t camera, const FVEC3& offset)
{
    if (CameraRecord* record = GetRecord(camera))
        record->lookOffset = offset;
}

void CCameraManager::SetChaseMatrix(int32_t camera, const _MATRIX* matrix)
{
    if (!GetRecord(camera))
        return;
    // The matrix is copied, so the caller's may change or go away. Null returns the camera to the
    // chased object's own matrix.
    m_pHasChaseMatrix[camera] = matrix ? 1 : 0;
    if (matrix)
        m_pChaseMatrices[camera] = *matrix;
}

void CCameraManager::SetFieldOfView(int32_t camera, float degrees)
{
    if (CameraRecord* record = GetRecord(camera))
        record->fieldOfView = degrees;
}

void CCameraManager::SetCameraFlag(int32_t camera, int32_t collides)
{
    if (CameraRecord* record = GetRecord(camera))
    {
        if (collides)
            record->flags |= CAMFLAG_COLLIDES;
        else
            record->flags &= ~CAMFLAG_COLLIDES;
    }
}

int32_t CCameraManager::AddCallback(int32_t camera, CameraPositionCallback function, float weight,
                                    void* object)
{
    CameraRecord* record = GetRecord(camera);
    if (!record || record->callbackCount >= CAMERA_MAX_CALLBACKS)
        return 0;
    record->callbacks[record->callbackCount++] = {function, weight, object};
    return 1;
}

void CCameraManager::SetUpdateCallback(int32_t camera, CameraUpdateCallback function, void* object)
{
    if (CameraRecord* record = GetRecord(camera))
    {
        record->updateCallback = function;
        record->updateObject = object;
    }
}

void CCameraManager::ClearCallbacks(int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
    {
        record->callbackCount = 0;
        record->updateCallback = nullptr;
        record->updateObject = nullptr;
    }
}

void CCameraManager::ResetCamera(int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
    {
        record->type = CAMERA_FREE;
        // Clears bits 2 to 8, 10 and 11; the others, bit 9 among them, stay as they are.
        record->flags &= ~0xdfcu;
    }
}

int32_t CCameraManager::ViewportOf(int32_t camera) const
{
    for (int32_t i = 0; i < CAMERA_VIEWPORTS; ++i)
        if (m_ViewportCamera[i] == camera)
            return i;
    return -1;
}

void CCameraManager::ActivateCamera(int32_t viewport, int32_t camera)
{
    CameraRecord* record = GetRecord(camera);
    if (!record || viewport < 0 || viewport >= CAMERA_VIEWPORTS)
        return;
    // A camera marked for one use is refused once it has been activated. ReadSave clears the mark
    // before its call for this reason.
    if ((record->flags & CAMFLAG_ONCE) && (record->flags & CAMFLAG_ACTIVATED))
        return;
    record->flags |= CAMFLAG_ACTIVATED;
    record->activationTime = m_pClock ? m_pClock->m_Time : 0;
    const int32_t previous = m_ViewportCamera[viewport];
    record->previousCamera = previous;
    // The former camera loses its mark before the new one gains it. In this order, activating the
    // camera already shown leaves it current.
    if (CameraRecord* old = GetRecord(previous))
        old->flags &= ~CAMFLAG_CURRENT;
    m_ViewportCamera[viewport] = camera;
    // Drops the smoothing samples of the former camera, which would otherwise drag the new view
    // towards the old one.
    ClearViewport(viewport);
    record->flags |= CAMFLAG_CURRENT;
    m_Override = 0;
    if (record->type == CAMERA_CHASE)
    {
        // A chase camera is placed at once, so that its first view is not taken from an old
        // position.
        m_Jump = 1;
        MoveChase(*record, viewport);
    }
}

void CCameraManager::ClearViewportCamera(int32_t viewport)
{
    if (viewport < 0 || viewport >= CAMERA_VIEWPORTS)
        return;
    if (CameraRecord* old = GetRecord(m_ViewportCamera[viewport]))
        old->flags &= ~CAMFLAG_CURRENT;
    m_ViewportCamera[viewport] = -1;
}

void CCameraManager::ClearViewport(int32_t viewport)
{
    if (viewport < 0 || viewport >= CAMERA_VIEWPORTS)
        return;
    m_RingFill[viewport][0] = m_RingFill[viewport][1] = 0;
}

int32_t CCameraManager::GetViewportCamera(int32_t viewport) const
{
    return viewport >= 0 && viewport < CAMERA_VIEWPORTS ? m_ViewportCamera[viewport] : -1;
}

// Averages the last six points of one ring, 0 for the position and 1 for the look target. The
// first point fills all six samples, so there is no pull from the origin: a 0 followed by a 6
// gives 1.
FVEC3 CCameraManager::Smooth(int32_t viewport, int32_t ring, const FVEC3& point)
{
    FVEC3* samples = m_Rings[viewport][ring];
    int32_t& fill = m_RingFill[viewport][ring];
    if (fill == 0)
        for (int32_t i = 0; i < 6; ++i)
            samples[i] = point;
    else
        samples[fill % 6] = point;
    // The fill runs from 1 to 6 and back to 1 without returning to 0, which means empty. At 6 the
    // next point goes to sample 0.
    fill = fill % 6 + 1;
    FVEC3 sum(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < 6; ++i)
        sum += samples[i];
    return sum / 6.0f;
}

void CCameraManager::MoveChase(CameraRecord& camera, int32_t viewport)
{
    // A camera chasing the watched object holds while none is watched.
    CEnvInstance* object = (camera.flags & CAMFLAG_WATCHED) ? m_pWatched : camera.chaseObject;
    if (!object)
        return;
    // The record must be an element of m_pCameras, not a local copy, for this index to be right.
    const int32_t index = int32_t(&camera - m_pCameras);
    const _MATRIX& frame = m_pHasChaseMatrix[index] ? m_pChaseMatrices[index] : object->m_Matrix;
    FVEC3 target;
    FVEC3 wanted;
    frame.TransformPoint(camera.lookOffset, target);
    frame.TransformPoint(camera.chaseOffset, wanted);
    // Circling a second object: the offset turns with the chased one but
    // stands off the second.
    if ((camera.flags & CAMFLAG_SECOND_OBJECT) && camera.secondObject)
        wanted = wanted - frame.GetTranslation() + camera.secondObject->m_Matrix.GetTranslation();
    WeightedCallbackPosition(camera, wanted);
    if (viewport >= 0)
    {
        wanted = Smooth(viewport, 0, wanted);
        if (m_LookSmoothing[viewport])
            target = Smooth(viewport, 1, target);
    }
    // The update callback keeps the line of sight: it moves both points and
    // places the camera itself.
    if (camera.updateCallback)
        camera.updateCallback(&wanted, &target, camera.updateObject);
    else if (g_pEnvironment && camera.zone)
        camera.zone = g_pEnvironment->TraceZone(camera.zone, target, wanted);
    camera.position = wanted;
    m_Jump = 0;
    LookAlong(camera, target);
    camera.target = target;
    camera.flags |= CAMFLAG_CHASE_READY;
}

uint32_t CCameraManager::Now() const
{
    return m_pClock ? m_pClock->m_Time : 0;
}

int32_t CCameraManager::Successor(int32_t waypoint) const
{
    // A branching waypoint's camera path takes its first branch.
    const WaypointRecord* record = m_pWaypoints ? m_pWaypoints->GetWaypoint(waypoint) : nullptr;
    if (!record)
        return -1;
    // For a branch, the low 16 bits of next are read as a signed number: 0x00070003 gives 3, while
    // 0xFFFF in the low half gives -1 and ends the path.
    return record->branchPercent ? int32_t(int16_t(uint32_t(record->next) & 0xFFFFu)) : record->next;
}

// Counts waypoints until the chain ends or comes back to its first: 3, 4, 5 and back to 3 gives 3.
// An unknown first waypoint gives 0, which makes EvaluatePath leave its output alone.
int32_t CCameraManager::ChainLength(int32_t first) const
{
    if (!m_pWaypoints || !m_pWaypoints->GetWaypoint(first))
        return 0;
    // A chain that loops back into itself past its first waypoint ends where
    // it has visited every waypoint once.
    const int32_t limit = m_pWaypoints->GetCount();
    int32_t count = 1;
    for (int32_t at = Successor(first); at >= 0 && at != first && count < limit; at = Successor(at))
        ++count;
    return count;
}

FVEC3 CCameraManager::GetPathPoint(const CameraPath& path, int32_t index) const
{
    // A path with its own points clamps the index to the ends of the array. A waypoint path walks
    // the chain from its start, so the cost grows with the index.
    if (!(path.flags & PATHFLAG_WAYPOINTS) && path.points)
        return path.points[index < 0 ? 0 : (index >= path.count ? path.count - 1 : index)];
    if (!m_pWaypoints)
        return FVEC3(0.0f, 0.0f, 0.0f);
    int32_t at = path.first;
    for (int32_t i = 0; i < index && at >= 0; ++i)
        at = Successor(at);
    // A walk past the end of the chain falls back to the first waypoint.
    if (at < 0)
        at = path.first;
    return m_pWaypoints->GetPosition(at);
}

void CCameraManager::SetPathOf(CameraRecord& camera, int32_t target, int32_t firstWaypoint,
                               uint32_t pathFlags, int32_t spline)
{
    CameraPath& path = target ? camera.targetPath : camera.positionPath;
    // The rail array belongs to this path and is carried over the reset, which would otherwise
    // lose it.
    int32_t* rail = path.rail;
    const int32_t railCount = path.railCount;
    path = CameraPath{};
    path.rail = rail;
    path.railCount = railCount;
    path.first = firstWaypoint;
    path.count = ChainLength(firstWaypoint);
    path.speed = 0.1f;
    path.flags = pathFlags | PATHFLAG_WAYPOINTS;
    const FVEC3 start = GetPathPoint(path, 0);
    if (target)
    {
        camera.target = start;
        camera.flags |= spline ? CAMFLAG_TARGET_SPLINE : CAMFLAG_TARGET_LINEAR;
        return;
    }
    camera.position = start;
    camera.flags |= spline ? CAMFLAG_POSITION_SPLINE : CAMFLAG_POSITION_LINEAR;
    // On a path a shake has to follow the moving position and not a fixed base.
    camera.flags &= ~CAMFLAG_SHAKE_AT_BASE;
}

void CCameraManager::SetSplinePositionPath(int32_t firstWaypoint, uint32_t pathFlags, int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
        SetPathOf(*record, 0, firstWaypoint, pathFlags, 1);
}

void CCameraManager::SetLinearPositionPath(int32_t firstWaypoint, uint32_t pathFlags, int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
        SetPathOf(*record, 0, firstWaypoint, pathFlags, 0);
}

void CCameraManager::SetSplineTargetPath(int32_t firstWaypoint, uint32_t pathFlags, int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
        SetPathOf(*record, 1, firstWaypoint, pathFlags, 1);
}

void CCameraManager::SetLinearTargetPath(int32_t firstWaypoint, uint32_t pathFlags, int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
        SetPathOf(*record, 1, firstWaypoint, pathFlags, 0);
}

int32_t CCameraManager::EvaluatePath(CameraPath& path, int32_t spline, int32_t advance, FVEC3& out)
{
    const int32_t n = path.count;
    if (n <= 0)
        return 0;
    const bool closed = (path.flags & PATHFLAG_CLOSED) != 0;
    const int32_t extra = (path.flags & PATHFLAG_SHORTER_AGAIN) ? 1 : 0;
    // Five open waypoints have 4 segments, 3 with PATHFLAG_SHORTER and 2 with both shortening
    // flags. Closed and without flags there are 5, as the way back to the start counts too.
    int32_t segments = closed ? n : n - 1 - ((path.flags & PATHFLAG_SHORTER) ? 1 : 0);
    segments -= extra;
    if (segments < 0)
        segments = 0;
    // The output is left as the caller passed it, so a camera that finished its path stays where
    // it is.
    if (path.flags & PATHFLAG_FINISHED)
        return 1;
    if (advance)
    {
        const uint32_t now = Now();
        // For a timed path, speed is the time the whole path takes: with a speed of 4000, 4
        // segments and 1000 elapsed after the delay, t becomes 1.
        if (path.flags & PATHFLAG_TIMED)
        {
            if (path.startTime == 0)
                path.startTime = now;
            float w =
                path.timeOffset + std::fmax(0.0f, float(int64_t(now) - int64_t(path.startTime)) - path.delay);
            // Past the end, this call evaluates the surplus: 4100 with a speed of 4000 leaves 100.
            // Later laps count from this moment and without the delay.
            if (path.speed < w)
            {
                path.flags |= PATHFLAG_END_REACHED;
                path.startTime = now;
                path.delay = 0.0f;
                w -= path.speed;
            }
            path.t = (path.speed > 0.0f ? w / path.speed : 1.0f) * float(segments);
        }
        else
            path.t += (m_pClock ? m_pClock->GetFrameDelta() : 0.0f) * path.speed;
    }
    int32_t finished = 0;
    // An open path stops at its last segment and is marked finished, so later calls return early.
    // A closed one keeps going round.
    if (!closed && (path.t >= float(segments) || (path.flags & PATHFLAG_END_REACHED)))
    {
        path.t = float(segments);
        path.flags |= PATHFLAG_FINISHED;
        finished = 1;
    }
    // Brings neighbours outside the path back into it. With n = 4, -1 becomes 3 and 4 becomes 0 on
    // a closed path, while an open one repeats its end points, 0 and 3.
    auto wrap = [&](int32_t i)
    {
        if (closed)
            return ((i % n) + n) % n;
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    };
    int32_t e = int32_t(std::floor(path.t));
    if (closed && segments > 0)
        e %= segments;
    // PATHFLAG_SHORTER_AGAIN skips the first segment: the index shifts by one, and the segment
    // count was cut to match.
    e += extra;
    float u = path.t + float(extra) - float(int32_t(std::floor(path.t)) + extra);
    // Pins an open line to its last waypoint. The index after it would wrap to the first point
    // through % n below, and with u at 0 that point has no weight.
    if (!closed && e >= n - 1 && !spline)
    {
        e = n - 1;
        u = 0.0f;
    }
    if (spline)
        SplineInterpolate(GetPathPoint(path, wrap(e - 1)), GetPathPoint(path, wrap(e)),
                          GetPathPoint(path, wrap(e + 1)), GetPathPoint(path, wrap(e + 2)), u, out);
    else
    {
        const FVEC3 a = GetPathPoint(path, wrap(e));
        const FVEC3 b = GetPathPoint(path, wrap((e + 1) % n));
        out = a + (b - a) * u;
    }
    return finished;
}

float CCameraManager::Ramp(uint32_t& startTime, float delay, float duration) const
{
    const uint32_t now = Now();
    // A start time of 0 means not yet started, so a ramp begins at the first update after it was
    // set up.
    if (startTime == 0)
        startTime = now;
    if (duration <= 0.0f)
        return 1.0f;
    // Gives 0 until the delay is over and 1 after the end: with delay 500 and duration 2000, 1500
    // after the start gives 0.5.
    const float c = (float(int64_t(now) - int64_t(startTime)) - delay) / duration;
    return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
}

void CCameraManager::StartShakeOf(CameraRecord& camera, float magnitude, float delay, float duration)
{
    if (camera.flags & CAMFLAG_SHAKING)
        return;
    camera.shake.magnitude = magnitude;
    camera.shake.delay = delay;
    camera.shake.duration = duration;
    camera.shake.mode = 0;
    camera.shake.startTime = Now();
    camera.shake.base = camera.position;
    camera.flags |= CAMFLAG_SHAKING;
}

void CCameraManager::StartShake(float magnitude, float delay, float duration, int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
        StartShakeOf(*record, magnitude, delay, duration);
}

int32_t CCameraManager::ShakeCamerasNear(const FVEC3& point, float range, float magnitude, float delay,
                                         float duration)
{
    int32_t count = 0;
    if (range <= 0.0f)
        return 0;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        CameraRecord& camera = m_pCameras[i];
        if (!(camera.flags & CAMFLAG_IN_USE) || (camera.flags & CAMFLAG_SHAKING))
            continue;
        const float distance = Length(camera.position - point);
        if (distance < range)
        {
            // The shake falls off evenly with distance: magnitude 10 and range 1000 at distance
            // 250 give 7.5.
            StartShakeOf(camera, magnitude * (1.0f - distance / range), delay, duration);
            ++count;
        }
    }
    return count;
}

void CCameraManager::StartFovRamp(float start, float end, float delay, float duration, int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
    {
        record->fovRamp = {start, end, duration, delay, 0};
        record->flags |= CAMFLAG_FOV_RAMP;
    }
}

void CCameraManager::StartDolly(float start, float end, float delay, float duration, const FVEC3& direction,
                                int32_t camera)
{
    if (CameraRecord* record = GetRecord(camera))
    {
        record->dolly = {start, end, duration, delay, 0, direction};
        record->flags |= CAMFLAG_DOLLY;
    }
}

// Dolly, shake and field-of-view ramp on the wanted position.
void CCameraManager::ApplyEffects(CameraRecord& camera, FVEC3& position)
{
    if (camera.flags & CAMFLAG_DOLLY)
    {
        const float c = Ramp(camera.dolly.startTime, camera.dolly.delay, camera.dolly.duration);
        const float d = camera.dolly.start + c * (camera.dolly.end - camera.dolly.start);
        // The dolly sets the position outright from startPosition and discards what the path or
        // the callbacks gave. It comes before the shake, so a shake without a base is added to it.
        position = camera.startPosition + camera.dolly.direction * d;
    }
    if (camera.flags & CAMFLAG_SHAKING)
    {
        const uint32_t now = Now();
        const bool atBase = (camera.flags & CAMFLAG_SHAKE_AT_BASE) != 0;
        const float end = float(camera.shake.startTime) + camera.shake.delay + camera.shake.duration;
        // A mode 0 shake ends here once delay and duration are over, and a camera with a base goes
        // back to it. Other modes are not ended by this test.
        if (camera.shake.mode == 0 && end < float(now))
        {
            camera.flags &= ~CAMFLAG_SHAKING;
            if (atBase)
                position = camera.shake.base;
        }
        else
        {
            float e = float(int64_t(now) - int64_t(camera.shake.startTime)) - camera.shake.delay;
            if (e >= 0.0f)
            {
                if (camera.shake.mode == 0 && e > camera.shake.duration)
                    e = camera.shake.duration;
                // Scales the time to 0 to 1, so the cosine falls from 1 to 0 over the duration:
                // halfway, magnitude 10 gives an amplitude of about 7.07. Mode 1 feeds in the
                // unscaled time instead.
                if (camera.shake.mode != 1)
                    e = camera.shake.duration > 0.0f ? e / camera.shake.duration : 1.0f;
                const float amplitude = std::cos(e * float(M_PI) / 2.0f) * camera.shake.magnitude;
                if (amplitude > 0.001f)
                {
                    const FVEC3 offset(RandomFloatRange(-amplitude, amplitude),
                                       RandomFloatRange(-amplitude, amplitude),
                                       RandomFloatRange(-amplitude, amplitude));
                    // From a fixed base the offsets do not add up from one update to the next.
                    // Without a base they are laid on the wanted position.
                    position = (atBase ? camera.shake.base : position) + offset;
                }
            }
        }
    }
    if (camera.flags & CAMFLAG_FOV_RAMP)
    {
        const float c = Ramp(camera.fovRamp.startTime, camera.fovRamp.delay, camera.fovRamp.duration);
        // Writes the camera's own field of view, so the end value stays in force when the ramp is
        // over.
        camera.fieldOfView = camera.fovRamp.start + c * (camera.fovRamp.end - camera.fovRamp.start);
    }
}

// The camera travels to the wanted position: as a colliding sphere through
// the world when it collides, else straight with its zone traced.
void CCameraManager::MoveBy(CameraRecord& camera, const FVEC3& wanted)
{
    const FVEC3 difference = wanted - camera.position;
    if (LengthSquared(difference) <= MIN_MOVE_SQUARED)
        return;
    CEnvironment* environment = g_pEnvironment;
    if (!(camera.flags & CAMFLAG_COLLIDES) || !environment || !camera.zone)
    {
        if (environment && camera.zone)
            camera.zone = environment->TraceZone(camera.zone, camera.position, wanted);
        camera.position = wanted;
        return;
    }
    if (LengthSquared(difference) > 1000.0f * 1000.0f)
        DebugTrace("LARGE MOVIE CAMREA VELOCITY !!\n");
    BSPHERE sphere;
    sphere.centre = camera.position;
    sphere.radius = 20.0f;
    int32_t result = 0;
    const FVEC3 start = camera.position;
    // The move can stop short of the wanted point, so the position is taken back from the sphere
    // below. A null result keeps the last known zone.
    if (CEnvInstance* zone = environment->MoveSphere(camera.zone, sphere, difference, 0,
                                                     (camera.flags & 0x40000u) ? 4u : 0u, &result))
        camera.zone = zone;
    camera.position = sphere.centre;
    if (LengthSquared(camera.position - start) < 1.0f)
        camera.flags &= ~0x40000u;
}

void CCameraManager::UpdateCamera(int32_t index)
{
    // SwitchCamera runs even for a camera that is not current. The record is looked up after it,
    // and the camera moves just when it is current by then.
    SwitchCamera(index);
    CameraRecord* camera = GetRecord(index);
    if (!camera || !(camera->flags & CAMFLAG_CURRENT))
        return;
    if (camera->flags & CAMFLAG_ATTACHED_POINT)
        TakeAttachedPoint(*camera);
    // A chase camera does its own placing and looking, so dolly, shake, field-of-view ramp and
    // MoveBy do not apply to it.
    if (camera->type == CAMERA_CHASE)
    {
        MoveChase(*camera, ViewportOf(index));
        return;
    }
    FVEC3 wanted = camera->position;
    // The path takes the place of the callbacks. A finished one leaves wanted at the present
    // position.
    if (camera->flags & (CAMFLAG_POSITION_SPLINE | CAMFLAG_POSITION_LINEAR))
        EvaluatePath(camera->positionPath, (camera->flags & CAMFLAG_POSITION_SPLINE) != 0, 1, wanted);
    else
        WeightedCallbackPosition(*camera, wanted);
    if (camera->type == CAMERA_TARGET_POSITION &&
        (camera->flags & (CAMFLAG_TARGET_SPLINE | CAMFLAG_TARGET_LINEAR)))
        EvaluatePath(camera->targetPath, (camera->flags & CAMFLAG_TARGET_SPLINE) != 0, 1, camera->target);
    if (camera->type == CAMERA_TARGET_OBJECT)
    {
        // A camera looking at the watched object stays where it is while
        // none is watched.
        CEnvInstance* object = (camera->flags & CAMFLAG_WATCHED) ? m_pWatched : camera->targetObject;
        if (!object)
            return;
        object->m_Matrix.TransformPoint(camera->targetOffset, camera->target);
        MoveTargetObject(*camera, ViewportOf(index), wanted);
    }
    // The order matters: effects shape the wanted point, MoveBy settles what can be reached, and
    // the angles are then taken from the position really reached.
    ApplyEffects(*camera, wanted);
    MoveBy(*camera, wanted);
    if (camera->type != CAMERA_FREE)
        LookAlong(*camera, camera->target);
}

void CCameraManager::UpdateCameras()
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_pCameras[i].flags & (CAMFLAG_IN_USE | CAMFLAG_CURRENT))
            UpdateCamera(i);
}

// Makes a viewport's camera the one to draw from, so it belongs before the drawing of that
// viewport. Returns 0 and changes nothing when the viewport has no camera.
int32_t CCameraManager::SelectViewportCamera(int32_t viewport)
{
    CameraRecord* camera = GetRecord(GetViewportCamera(viewport));
    if (!camera)
        return 0;
    if (g_pEnvironment && camera->zone)
        g_pEnvironment->SetCurrentRoot(camera->zone);
    // The field of view is set every time: it takes the aspect of the
    // viewport being drawn, which differs between split views.
    if (m_pRenderCamera)
    {
        m_pRenderCamera->SetFov(camera->fieldOfView, -1.0f, -1.0f);
        m_pRenderCamera->SetView(m_Override ? m_OverridePosition : camera->position, camera->viewAngles);
    }
    m_LastCamera = GetViewportCamera(viewport);
    m_LastViewport = viewport;
    return 1;
}

// Reads one entry behind its keyword into a local record, then stores it in a free one. The reads
// follow the order of the fields in the file, which is why fields without effect are read too.
// Returns 0 for an entry cut short and 1 otherwise, also when the camera is left out.
int32_t CCameraManager::ReadCamera(char** cursor, int32_t v, const char* keyword)
{
    SectionReader in{cursor};
    char name[TEXTSCAN_WORD_SIZE];
    char word[TEXTSCAN_WORD_SIZE];
    CameraRecord record{};
    record.fieldOfView = DEFAULT_FOV;
    in.Name(name);
    uint32_t flags = uint32_t(in.Int());
    // Versions 18 to 83 split the flags over two numbers: bit 0 of the second becomes bit 17.
    if (v > 17 && v < 84)
        flags |= uint32_t(in.Int()) << 17;
    in.Name(word);
    record.zone = RootOf(NamedInstance(word));
    record.nameHash = HashStringNoCase(name);
    record.flags = NEW_CAMERA_FLAGS;
    CameraBlocks blocks{*this, in, v, flags, record};
    in.Floats(&record.position.x, 3);
    record.startPosition = record.position;
    const bool free = std::strcmp(keyword, "CAMFREE") == 0;
    const bool targetPosition = std::strcmp(keyword, "CAMTARGPOS") == 0;
    const bool targetObject = std::strcmp(keyword, "CAMTARGOBJ") == 0;
    const bool chase = !free && !targetPosition && !targetObject;
    if (free)
    {
        in.Floats(&record.viewAngles.x, 3);
        blocks.PositionPath();
    }
    else if (targetPosition)
    {
        in.Floats(&record.target.x, 3);
        record.type = CAMERA_TARGET_POSITION;
        // Set before PositionPath, because a path clears this flag again.
        record.flags |= CAMFLAG_SHAKE_AT_BASE;
        blocks.PositionPath();
        blocks.TargetPath();
    }
    else if (targetObject)
    {
        CEnvInstance* object = nullptr;
        // Older files name the object, newer ones give its owner id with -1 for none. A watching
        // camera still consumes the field but takes its object from m_pWatched.
        if (v < 97)
        {
            in.Name(word);
            if (!(flags & CAMFLAG_WATCHED))
                object = NamedInstance(word);
        }
        else
        {
            const int32_t id = in.Int();
            if (id != -1 && !(flags & CAMFLAG_WATCHED) && g_pEnvironment)
                object = g_pEnvironment->FindInstanceByOwnerId(id);
        }
        record.type = CAMERA_TARGET_OBJECT;
        record.targetObject = object;
        record.flags |= CAMFLAG_SHAKE_AT_BASE | (flags & CAMFLAG_WATCHED);
        in.Floats(&record.targetOffset.x, 3);
        blocks.PositionPath();
    }
    else
    {
        in.Name(word);
        record.type = CAMERA_CHASE;
        record.chaseObject = NamedInstance(word);
        record.chaseOffset = FVEC3(0.0f, 150.0f, 300.0f);
        record.lookOffset = FVEC3(0.0f, 50.0f, 0.0f);
        in.Floats(&record.chaseOffset.x, 3);
        in.Floats(&record.lookOffset.x, 3);
    }
    if (!chase)
        blocks.Dolly();
    blocks.FieldOfView();
    blocks.Shake();
    if (v > 12)
        blocks.Activation();
    // New cameras have CAMFLAG_CHASE_LOOK on, so the file's bit must replace it and not merely be
    // added.
    if (chase)
        record.flags = (record.flags & ~CAMFLAG_CHASE_LOOK) | (flags & CAMFLAG_CHASE_LOOK);
    // This name stands in the entry just when the flag is set. Reading it without the flag would
    // swallow text of the next entry.
    if (chase && (flags & CAMFLAG_SECOND_OBJECT))
    {
        in.Name(word);
        record.secondObject = NamedInstance(word);
        record.flags |= CAMFLAG_SECOND_OBJECT;
    }
    record.flags |= flags & (CAMFLAG_ONCE | 0x100000u);
    // The last three records are the further viewports' cameras: a file
    // that defines more cameras than it counted does not take them.
    int32_t used = 0;
    for (int32_t i = 0; i < m_Count; ++i)
        used += m_pCameras[i].flags != 0;
    // With 10 records and 4 viewports a file's camera is taken while fewer than 7 are used, which
    // leaves 3 for Read.
    const int32_t index = in.ok && used < m_Count - (CAMERA_VIEWPORTS - 1) ? AllocateCamera(name) : -1;
    if (index < 0)
    {
        TrackedDeleteArray("CCameraManager::Purge", record.positionPath.rail);
        if (!in.ok)
            return 0;
        LogWarning("CCameraManager::Read", "camera %s: no camera record is free, the camera is left out",
                   name);
        return 1;
    }
    m_pCameras[index] = record;
    if (free && record.nameHash == HashStringNoCase("PLAYERVIEW"))
        ActivateCamera(0, index);
    return 1;
}

// Replaces the present cameras by those in the text, then sets up the further viewports. After an
// entry that is cut short it returns 0, yet the cameras read before it remain and the viewports
// are still set up; a broken count returns before anything is allocated.
int32_t CCameraManager::Read(char** cursor, int32_t version)
{
    Purge();
    if (!cursor || !*cursor)
        return 0;
    int32_t records = CAMERA_MAX;
    if (version >= 84)
    {
        if (TextAtEnd(cursor))
            records = 3;
        else
        {
            int32_t count = 0;
            if (!ReadSectionInts(cursor, &count, 1) || count < 0 || count + 3 > CAMERA_MAX)
            {
                LogError("CCameraManager::Read", "the camera block's count is broken or above %d",
                         CAMERA_MAX - 3);
                return 0;
            }
            records = count + 3;
        }
    }
    m_pCameras =
        TrackedNewArray<CameraRecord>("CCameraManager::Read", MEMCAT_DEFAULT, size_t(records)).release();
    m_pChaseMatrices =
        TrackedNewArray<_MATRIX>("CCameraManager::Read", MEMCAT_DEFAULT, size_t(records)).release();
    m_pHasChaseMatrix =
        TrackedNewArray<uint8_t>("CCameraManager::Read", MEMCAT_DEFAULT, size_t(records)).release();
    m_Count = records;
    int32_t ok = 1;
    if (version > 20)
    {
        char word[TEXTSCAN_WORD_SIZE];
        while (!TextAtEnd(cursor) && records > 3)
        {
            if (!ReadSectionWord(cursor, word))
                break;
            if (std::strcmp(word, "ENDC") == 0)
                break;
            // Words other than these four keywords are passed over.
            if (std::strcmp(word, "CAMFREE") == 0 || std::strcmp(word, "CAMTARGPOS") == 0 ||
                std::strcmp(word, "CAMTARGOBJ") == 0 || std::strcmp(word, "CAMCHASEOBJ") == 0)
                if (!ReadCamera(cursor, version, word))
                {
                    LogError("CCameraManager::Read", "camera entry %s is cut short", word);
                    ok = 0;
                    break;
                }
        }
    }
    else
    {
        SectionReader in{cursor};
        char word[TEXTSCAN_WORD_SIZE];
        FVEC3 position;
        FVEC3 angles;
        // Up to version 20 the text holds one view: a leading word, the zone's name, position and
        // angles. The second read overwrites the first word, so the zone's name is what remains.
        in.Word(word);
        in.Name(word);
        in.Floats(&position.x, 3);
        in.Floats(&angles.x, 3);
        const int32_t camera = in.ok ? AllocateCamera("PLAYERVIEW") : -1;
        if (CameraRecord* record = GetRecord(camera))
        {
            record->zone = RootOf(NamedInstance(word));
            record->position = record->startPosition = position;
            record->viewAngles = angles;
            ActivateCamera(0, camera);
        }
        ok = in.ok ? 1 : 0;
    }
    // The views of players who control no unit start where the level's view
    // starts: a camera left at the world's origin stands inside whatever is
    // built there (a corner of the first room shows the inside of its walls).
    const CameraRecord* start = GetRecord(m_ViewportCamera[0]);
    // The start pointer stays valid through this loop, because AllocateCamera does not move the
    // array. Without a start camera the new ones keep their defaults.
    for (int32_t viewport = 1; viewport < CAMERA_VIEWPORTS; ++viewport)
    {
        const int32_t camera = AllocateCamera("VIEWPORTVIEW");
        if (camera < 0)
            continue;
        if (start)
        {
            CameraRecord& record = m_pCameras[camera];
            record.zone = start->zone;
            record.startPosition = start->startPosition;
            record.position = start->position;
            record.viewAngles = start->viewAngles;
            record.fieldOfView = start->fieldOfView;
        }
        ActivateCamera(viewport, camera);
    }
    return ok;
}

// The tag, one flag word per possible record, two viewport lists and 13 words per viewport.
// WriteSave and ReadSave step through the block in this layout, so a change has to be made in both
// and here.
static_assert(4 + CAMERA_MAX * 4 + 2 * CAMERA_VIEWPORTS * 4 + CAMERA_VIEWPORTS * 13 * 4 ==
              CCameraManager::SAVE_SIZE);

uint8_t* CCameraManager::WriteSave(uint8_t* buffer) const
{
    // Zeroing first leaves zero words for a viewport without a camera, which ReadSave takes as not
    // current.
    std::memset(buffer, 0, SAVE_SIZE);
    StoreLE32(buffer, HashString("CAMERA_MANAGER_SAVE"));
    uint8_t* at = buffer + 4;
    for (int32_t i = 0; i < CAMERA_MAX; ++i, at += 4)
        StoreLE32(at, i < m_Count ? m_pCameras[i].flags : 0u);
    for (int32_t viewport = 0; viewport < CAMERA_VIEWPORTS; ++viewport, at += 4)
        StoreLE32(at, uint32_t(m_ViewportCamera[viewport]));
    for (int32_t viewport = 0; viewport < CAMERA_VIEWPORTS; ++viewport, at += 4)
        StoreLE32(at, uint32_t(m_StoredCamera[viewport]));
    for (int32_t viewport = 0; viewport < CAMERA_VIEWPORTS; ++viewport, at += 13 * 4)
    {
        const CameraRecord* camera = GetRecord(m_ViewportCamera[viewport]);
        if (!camera)
            continue;
        // The order is the layout ReadSave expects. The tenth word, at byte 36, is written as 0
        // and not read back. The zone goes in by name hash, since a pointer would mean nothing in
        // a later run.
        const uint32_t words[13] = {camera->flags,
                                    camera->zone ? camera->zone->m_NameHash : 0u,
                                    camera->positionPath.startTime,
                                    Bits(camera->positionPath.timeOffset),
                                    Bits(camera->positionPath.t),
                                    camera->targetPath.startTime,
                                    Bits(camera->targetPath.timeOffset),
                                    Bits(camera->targetPath.t),
                                    camera->fovRamp.startTime,
                                    0u,
                                    camera->dolly.startTime,
                                    camera->activationTime,
                                    uint32_t(camera->previousCamera)};
        for (int32_t w = 0; w < 13; ++w)
            StoreLE32(at + 4 * w, words[w]);
    }
    return buffer + SAVE_SIZE;
}

const uint8_t* CCameraManager::ReadSave(const uint8_t* buffer)
{
    const uint8_t* at = buffer + 4;
    for (int32_t i = 0; i < CAMERA_MAX; ++i, at += 4)
        if (i < m_Count)
        {
            // The current mark belongs to the cameras shown now and is changed through
            // ActivateCamera below, so the saved bit is masked out here.
            const uint32_t current = m_pCameras[i].flags & CAMFLAG_CURRENT;
            m_pCameras[i].flags = (LoadLE32(at) & ~uint32_t(CAMFLAG_CURRENT)) | current;
        }
    int32_t shown[CAMERA_VIEWPORTS];
    for (int32_t viewport = 0; viewport < CAMERA_VIEWPORTS; ++viewport, at += 4)
        shown[viewport] = LoadLES32(at);
    for (int32_t viewport = 0; viewport < CAMERA_VIEWPORTS; ++viewport, at += 4)
    {
        const int32_t stored = LoadLES32(at);
        m_StoredCamera[viewport] = GetRecord(stored) ? stored : -1;
    }
    for (int32_t viewport = 0; viewport < CAMERA_VIEWPORTS; ++viewport, at += 13 * 4)
    {
        CameraRecord* camera = GetRecord(shown[viewport]);
        // A zeroed block belonged to a viewport without a camera; the viewport then keeps the
        // camera it has.
        if (!camera || !(LoadLE32(at) & CAMFLAG_CURRENT))
            continue;
        // A camera for one use may already be marked as activated by the flags loaded above and
        // would be refused. The saved flags bring the mark back afterwards.
        camera->flags &= ~uint32_t(CAMFLAG_ONCE);
        ActivateCamera(viewport, shown[viewport]);
        // Loaded after ActivateCamera, which changes the flags, the activation time and the
        // previous camera and would otherwise overwrite the saved values.
        camera->flags = LoadLE32(at);
        const uint32_t zone = LoadLE32(at + 4);
        camera->zone = zone && g_pEnvironment ? g_pEnvironment->FindInstanceByHash(zone) : nullptr;
        camera->positionPath.startTime = LoadLE32(at + 8);
        camera->positionPath.timeOffset = LoadLEFloat(at + 12);
        camera->positionPath.t = LoadLEFloat(at + 16);
        camera->targetPath.startTime = LoadLE32(at + 20);
        camera->targetPath.timeOffset = LoadLEFloat(at + 24);
        camera->targetPath.t = LoadLEFloat(at + 28);
        camera->fovRamp.startTime = LoadLE32(at + 32);
        camera->dolly.startTime = LoadLE32(at + 40);
        camera->activationTime = LoadLE32(at + 44);
        const int32_t previous = LoadLES32(at + 48);
        camera->previousCamera = GetRecord(previous) ? previous : -1;
    }
    return buffer + SAVE_SIZE;
}
