#include "movie/CameraManager.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Hashes.h"
#include "Tessaro3/Core/Log.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "Tessaro3/Core/TextScan.h"
#include "render/Camera.h"
#include "world/EngineRoot.h"
#include "world/EnvInstance.h"
#include "world/Environment.h"
#include "world/SectionText.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr float DEFAULT_FOV = 70.0f;
constexpr uint32_t NEW_CAMERA_FLAGS = CAMFLAG_IN_USE | CAMFLAG_COLLIDES | CAMFLAG_CHASE_LOOK;
constexpr uint32_t CAMFLAG_SHAKE_AT_BASE = 0x80;
constexpr uint32_t CAMFLAG_LOOK_AT_WATCHED = 0x4000;
constexpr uint32_t CAMFLAG_SECOND_OBJECT = 0x4000000;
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

void LookAlong(CameraRecord& camera, const FVEC3& target)
{
    if (LengthSquared(target - camera.position) > MIN_MOVE_SQUARED)
        GetAnglesBetweenPoints(camera.position, target, camera.viewAngles);
}

// The blocks of a camera entry the reader consumes; what the file flags do
// not switch on is read and left.
struct CameraBlocks
{
    SectionReader& in;
    int32_t v;
    uint32_t flags;

    void PositionPath()
    {
        in.Int();
        if ((flags & CAMFLAG_RAIL) && v > 46)
        {
            const int32_t count = in.Int();
            if (count < 0 || count > CAMERA_MAX)
            {
                in.ok = false;
                return;
            }
            for (int32_t i = 0; i < count; ++i)
                in.Int();
            in.Float();
            return;
        }
        in.Int();
        PathTimes();
    }
    void TargetPath()
    {
        in.Int();
        in.Int();
        PathTimes();
    }
    void PathTimes()
    {
        if (v > 14)
            in.Float();
        if (v > 15)
            in.Float();
        in.Float();
        if (v <= 40)
            in.Float();
    }
    void Dolly()
    {
        float values[7];
        if (v >= 15)
            in.Float();
        in.Floats(values, 6);
    }
    float FieldOfView()
    {
        float ramp[3];
        if (v > 14)
            in.Float();
        const float fov = in.Float();
        in.Floats(ramp, 3);
        return fov;
    }
    void Shake()
    {
        if (v > 14)
            in.Float();
        in.Float();
        in.Float();
    }
    void Activation()
    {
        in.Float();
        int32_t count = 1;
        if (v > 30)
            count = in.Int();
        if (count < 0 || count > 1024)
        {
            in.ok = false;
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            in.Int();
        if (v > 17)
            in.Float();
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
    Purge();
}

void CCameraManager::Purge()
{
    TrackedDeleteArray("CCameraManager::Purge", m_pCameras);
    TrackedDeleteArray("CCameraManager::Purge", m_pChaseMatrices);
    TrackedDeleteArray("CCameraManager::Purge", m_pHasChaseMatrix);
    m_Count = 0;
    for (int32_t& camera : m_ViewportCamera)
        camera = -1;
}

CameraRecord* CCameraManager::GetRecord(int32_t camera) const
{
    return m_pCameras && camera >= 0 && camera < m_Count ? &m_pCameras[camera] : nullptr;
}

int32_t CCameraManager::AllocateCamera(const char* name)
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        CameraRecord& camera = m_pCameras[i];
        if (camera.flags != 0)
            continue;
        camera = CameraRecord{};
        camera.nameHash = HashStringNoCase(name ? name : "");
        camera.flags = NEW_CAMERA_FLAGS;
        camera.type = CAMERA_FREE;
        camera.fieldOfView = DEFAULT_FOV;
        camera.previousCamera = 0;
        m_pHasChaseMatrix[i] = 0;
        return i;
    }
    return -1;
}

int32_t CCameraManager::FindCamera(uint32_t nameHash) const
{
    for (int32_t i = 0; i < m_Count; ++i)
        if ((m_pCameras[i].flags & CAMFLAG_IN_USE) && m_pCameras[i].nameHash == nameHash)
            return i;
    return -1;
}

void CCameraManager::CreateDefaultCamera()
{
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
    record->type = CAMERA_CHASE;
    record->chaseObject = object;
    record->chaseOffset = FVEC3(0.0f, 150.0f, 300.0f);
    record->lookOffset = FVEC3(0.0f, 50.0f, 0.0f);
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
    if ((record->flags & CAMFLAG_ONCE) && (record->flags & CAMFLAG_ACTIVATED))
        return;
    record->flags |= CAMFLAG_ACTIVATED;
    record->activationTime = m_pClock ? m_pClock->m_Time : 0;
    const int32_t previous = m_ViewportCamera[viewport];
    record->previousCamera = previous;
    if (CameraRecord* old = GetRecord(previous))
        old->flags &= ~CAMFLAG_CURRENT;
    m_ViewportCamera[viewport] = camera;
    ClearViewport(viewport);
    record->flags |= CAMFLAG_CURRENT;
    if (record->type == CAMERA_CHASE)
    {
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

FVEC3 CCameraManager::Smooth(int32_t viewport, int32_t ring, const FVEC3& point)
{
    FVEC3* samples = m_Rings[viewport][ring];
    int32_t& fill = m_RingFill[viewport][ring];
    if (fill == 0)
        for (int32_t i = 0; i < 6; ++i)
            samples[i] = point;
    else
        samples[fill % 6] = point;
    fill = fill % 6 + 1;
    FVEC3 sum(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < 6; ++i)
        sum += samples[i];
    return sum / 6.0f;
}

void CCameraManager::MoveChase(CameraRecord& camera, int32_t viewport)
{
    if (!camera.chaseObject)
        return;
    const int32_t index = int32_t(&camera - m_pCameras);
    const _MATRIX& frame = m_pHasChaseMatrix[index] ? m_pChaseMatrices[index] : camera.chaseObject->m_Matrix;
    FVEC3 target;
    FVEC3 wanted;
    frame.TransformPoint(camera.lookOffset, target);
    frame.TransformPoint(camera.chaseOffset, wanted);
    if (camera.callbackCount > 0)
    {
        FVEC3 sum(0.0f, 0.0f, 0.0f);
        float weights = 0.0f;
        for (int32_t i = 0; i < camera.callbackCount; ++i)
        {
            FVEC3 p = wanted;
            camera.callbacks[i].function(&p, camera.callbacks[i].object);
            const float w = camera.callbacks[i].weight;
            sum += p * w;
            weights += w;
        }
        if (weights != 0.0f)
            wanted = sum / weights;
    }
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

void CCameraManager::UpdateCamera(int32_t index)
{
    CameraRecord* camera = GetRecord(index);
    if (!camera || !(camera->flags & CAMFLAG_CURRENT))
        return;
    switch (camera->type)
    {
    case CAMERA_FREE:
        if (camera->callbackCount > 0)
        {
            FVEC3 sum(0.0f, 0.0f, 0.0f);
            float weights = 0.0f;
            for (int32_t i = 0; i < camera->callbackCount; ++i)
            {
                FVEC3 p = camera->position;
                camera->callbacks[i].function(&p, camera->callbacks[i].object);
                const float w = camera->callbacks[i].weight;
                sum += p * w;
                weights += w;
            }
            if (weights != 0.0f)
                camera->position = sum / weights;
        }
        break;
    case CAMERA_TARGET_POSITION:
        LookAlong(*camera, camera->target);
        break;
    case CAMERA_TARGET_OBJECT:
        if (camera->targetObject && !(camera->flags & CAMFLAG_LOOK_AT_WATCHED))
        {
            FVEC3 target;
            camera->targetObject->m_Matrix.TransformPoint(camera->targetOffset, target);
            camera->target = target;
            LookAlong(*camera, target);
        }
        break;
    case CAMERA_CHASE:
        MoveChase(*camera, ViewportOf(index));
        break;
    default:
        break;
    }
}

void CCameraManager::UpdateCameras()
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_pCameras[i].flags & (CAMFLAG_IN_USE | CAMFLAG_CURRENT))
            UpdateCamera(i);
}

int32_t CCameraManager::SelectViewportCamera(int32_t viewport)
{
    CameraRecord* camera = GetRecord(GetViewportCamera(viewport));
    if (!camera)
        return 0;
    if (g_pEnvironment && camera->zone)
        g_pEnvironment->SetCurrentRoot(camera->zone);
    if (m_pRenderCamera)
    {
        if (m_pRenderCamera->GetFov() != camera->fieldOfView)
            m_pRenderCamera->SetFov(camera->fieldOfView, -1.0f, -1.0f);
        m_pRenderCamera->SetView(camera->position, camera->viewAngles);
    }
    return 1;
}

int32_t CCameraManager::ReadCamera(char** cursor, int32_t v, const char* keyword)
{
    SectionReader in{cursor};
    char name[TEXTSCAN_WORD_SIZE];
    char word[TEXTSCAN_WORD_SIZE];
    CameraRecord record{};
    record.fieldOfView = DEFAULT_FOV;
    in.Name(name);
    uint32_t flags = uint32_t(in.Int());
    if (v > 17 && v < 84)
        flags |= uint32_t(in.Int()) << 17;
    in.Name(word);
    record.zone = RootOf(NamedInstance(word));
    record.nameHash = HashStringNoCase(name);
    CameraBlocks blocks{in, v, flags};
    in.Floats(&record.position.x, 3);
    record.startPosition = record.position;
    const bool free = std::strcmp(keyword, "CAMFREE") == 0;
    const bool targetPosition = std::strcmp(keyword, "CAMTARGPOS") == 0;
    const bool targetObject = std::strcmp(keyword, "CAMTARGOBJ") == 0;
    if (free)
    {
        in.Floats(&record.viewAngles.x, 3);
        blocks.PositionPath();
    }
    else if (targetPosition)
    {
        in.Floats(&record.target.x, 3);
        record.type = CAMERA_TARGET_POSITION;
        record.flags |= CAMFLAG_SHAKE_AT_BASE;
        blocks.PositionPath();
        blocks.TargetPath();
    }
    else if (targetObject)
    {
        CEnvInstance* object = nullptr;
        if (v < 97)
        {
            in.Name(word);
            if (!(flags & CAMFLAG_LOOK_AT_WATCHED))
                object = NamedInstance(word);
        }
        else
        {
            const int32_t id = in.Int();
            if (id != -1 && !(flags & CAMFLAG_LOOK_AT_WATCHED) && g_pEnvironment)
                object = g_pEnvironment->FindInstanceByOwnerId(id);
        }
        record.type = CAMERA_TARGET_OBJECT;
        record.targetObject = object;
        record.flags |= CAMFLAG_SHAKE_AT_BASE | (flags & CAMFLAG_LOOK_AT_WATCHED);
        in.Floats(&record.targetOffset.x, 3);
        blocks.PositionPath();
    }
    else
    {
        in.Name(word);
        record.type = CAMERA_CHASE;
        record.chaseObject = NamedInstance(word);
        in.Floats(&record.chaseOffset.x, 3);
        in.Floats(&record.lookOffset.x, 3);
    }
    const bool chase = !free && !targetPosition && !targetObject;
    if (!chase)
        blocks.Dolly();
    record.fieldOfView = blocks.FieldOfView();
    blocks.Shake();
    if (v > 12)
        blocks.Activation();
    if (chase && (flags & CAMFLAG_SECOND_OBJECT))
        in.Name(word);
    if (!in.ok)
        return 0;
    const int32_t index = AllocateCamera(name);
    if (index < 0)
    {
        LogWarning("CCameraManager::Read", "camera %s: no camera record is free, the camera is left out",
                   name);
        return 1;
    }
    const uint32_t kept = m_pCameras[index].flags;
    record.flags |= kept | (flags & (CAMFLAG_ONCE | 0x100000u));
    if (record.type == CAMERA_CHASE)
        record.flags = (record.flags & ~CAMFLAG_CHASE_LOOK) | (flags & CAMFLAG_CHASE_LOOK);
    record.previousCamera = 0;
    m_pCameras[index] = record;
    if (free && record.nameHash == HashStringNoCase("PLAYERVIEW"))
        ActivateCamera(0, index);
    return 1;
}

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
    for (int32_t viewport = 1; viewport < CAMERA_VIEWPORTS; ++viewport)
    {
        const int32_t camera = AllocateCamera("VIEWPORTVIEW");
        if (camera >= 0)
            ActivateCamera(viewport, camera);
    }
    return ok;
}
