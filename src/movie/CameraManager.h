#pragma once
// The camera manager: the level's cameras (free, aimed at a point, aimed at
// an object, chasing an object), which camera each of the four viewports
// shows, and the hand-over of the chosen camera to the renderer's camera.
// The level's environment text defines the cameras; the player cameras,
// script functions and cut-scenes drive them.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CCamera;
class CEnvInstance;
class CGameClock;
class CWaypointManager;

constexpr int32_t CAMERA_VIEWPORTS = 4;
constexpr int32_t CAMERA_MAX_CALLBACKS = 8;

// Camera flags (the environment text uses the same bits).
enum : uint32_t
{
    CAMFLAG_IN_USE = 0x1,
    CAMFLAG_CURRENT = 0x2,
    CAMFLAG_POSITION_SPLINE = 0x4,
    CAMFLAG_TARGET_SPLINE = 0x8,
    CAMFLAG_POSITION_LINEAR = 0x10,
    CAMFLAG_TARGET_LINEAR = 0x20,
    CAMFLAG_SHAKING = 0x40,
    CAMFLAG_SHAKE_AT_BASE = 0x80,
    CAMFLAG_DEFAULT = 0x200,
    CAMFLAG_FOV_RAMP = 0x400,
    CAMFLAG_DOLLY = 0x800,
    CAMFLAG_ACTIVATE_IN_RADIUS = 0x1000,
    CAMFLAG_ACTIVATE_IN_REGION = 0x2000,
    CAMFLAG_WATCHED = 0x4000,
    CAMFLAG_COLLIDES = 0x8000,
    CAMFLAG_ATTACHED_POINT = 0x10000,
    CAMFLAG_CHASE_READY = 0x20000,
    CAMFLAG_HOLD_TIME = 0x80000,
    CAMFLAG_BLACK_OUT = 0x100000,
    CAMFLAG_ONCE = 0x200000,
    CAMFLAG_ACTIVATED = 0x800000,
    CAMFLAG_CHASE_LOOK = 0x1000000,
    CAMFLAG_RAIL = 0x2000000,
    CAMFLAG_SECOND_OBJECT = 0x4000000,
};

enum CameraType : int32_t
{
    CAMERA_FREE = 0,
    CAMERA_TARGET_POSITION = 1,
    CAMERA_TARGET_OBJECT = 2,
    CAMERA_CHASE = 3,
};

// Path flags.
enum : uint32_t
{
    PATHFLAG_CLOSED = 0x1,
    PATHFLAG_SHORTER = 0x2,
    PATHFLAG_FINISHED = 0x4,
    PATHFLAG_END_REACHED = 0x8,
    PATHFLAG_TIMED = 0x10,
    PATHFLAG_WAYPOINTS = 0x20,
    PATHFLAG_SHORTER_AGAIN = 0x40,
};

// A camera's position or target path over a chain of waypoints (or an owned
// rail of chains).
struct CameraPath
{
    uint32_t flags;
    int32_t count;
    int32_t first; // the first waypoint
    int32_t* rail; // the first waypoints of a rail's chains, owned
    int32_t railCount;
    float speed; // advance per second, or the duration (ms) of a timed path
    float delay; // ms
    uint32_t startTime;
    float timeOffset;
    float t;
    // Without PATHFLAG_WAYPOINTS: the points themselves (the pan's two).
    const FVEC3* points;
};

// A position callback gives a wanted position; the update callback may move
// the chase camera's position and look point (1 when it did).
using CameraPositionCallback = void (*)(FVEC3* position, void* object);
using CameraUpdateCallback = int32_t (*)(FVEC3* position, FVEC3* lookPoint, void* object);

struct CameraRecord
{
    uint32_t nameHash;
    uint32_t flags;
    int32_t type;
    CEnvInstance* zone;
    FVEC3 viewAngles;
    FVEC3 startPosition;
    FVEC3 position;
    FVEC3 target;
    FVEC3 chaseOffset;
    FVEC3 lookOffset;
    CEnvInstance* chaseObject;
    CEnvInstance* targetObject;
    FVEC3 targetOffset;
    float fieldOfView;
    CameraPath positionPath;
    CameraPath targetPath;
    struct
    {
        float duration, delay, magnitude;
        int32_t mode;
        uint32_t startTime;
        FVEC3 base;
    } shake;
    struct
    {
        float start, end, duration, delay;
        uint32_t startTime;
    } fovRamp;
    struct
    {
        float start, end, duration, delay;
        uint32_t startTime;
        FVEC3 direction;
    } dolly;
    struct
    {
        CameraPositionCallback function;
        float weight;
        void* object;
    } callbacks[CAMERA_MAX_CALLBACKS];
    int32_t callbackCount;
    CameraUpdateCallback updateCallback;
    void* updateObject;
    uint32_t activationTime;
    int32_t previousCamera;

    // Switching around the watched object (CameraSwitching.cpp): the
    // regions and radius it activates in, how long it holds, and the second
    // object a chase camera circles.
    int32_t regionCount;
    int32_t regions[4];
    float radius;
    uint32_t holdTime;
    CEnvInstance* secondObject;

    // The model whose point and angles the camera takes each update while
    // CAMFLAG_ATTACHED_POINT is set (a script attaches it to a unit).
    CEnvInstance* attachedObject;
};

constexpr int32_t CAMERA_MAX_REGIONS = 4;

class CCameraManager
{
public:
    explicit CCameraManager(CCamera* camera);
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // Returns the clock it ran on.
    CGameClock* SetClock(CGameClock* clock);
    CGameClock* GetClock() const { return m_pClock; }
    void Reset();
    void Purge();
    // The level's camera block (after the environment data): 1 when read, 0
    // with a message when it is broken. A text with no camera block reads as
    // none.
    int32_t Read(char** cursor, int32_t version);
    void CreateDefaultCamera();
    int32_t AllocateCamera(const char* name);
    int32_t FindCamera(uint32_t nameHash) const;
    int32_t GetCount() const { return m_Count; }
    CameraRecord* GetRecord(int32_t camera) const;

    const FVEC3* GetCamera(int32_t camera) const;
    const FVEC3* GetViewAngles(int32_t camera) const;
    CEnvInstance* GetZone(int32_t camera) const;
    float GetFieldOfView(int32_t camera) const;
    int32_t GetCameraType(int32_t camera) const;
    CEnvInstance* GetChaseObject(int32_t camera) const;
    void SetPosition(int32_t camera, const FVEC3& position);
    void SetZone(int32_t camera, CEnvInstance* instance);
    // The zone instance the camera stands in, taken as it is.
    void SetTargetObject(int32_t camera, CEnvInstance* zone);
    void SetViewAngles(int32_t camera, const FVEC3& angles);
    void SetChaseObject(int32_t camera, CEnvInstance* object);
    // The camera follows the model: it stands at its point with its angles
    // (none detaches it).
    void AttachToObject(int32_t camera, CEnvInstance* object);
    void SetChaseOffset(int32_t camera, const FVEC3& offset);
    void SetLookOffset(int32_t camera, const FVEC3& offset);
    // The frame the chase offsets turn with in place of the object's; null
    // goes back to the object's own.
    void SetChaseMatrix(int32_t camera, const _MATRIX* matrix);
    void SetFieldOfView(int32_t camera, float degrees);
    void SetCameraFlag(int32_t camera, int32_t collides);
    int32_t AddCallback(int32_t camera, CameraPositionCallback function, float weight, void* object);
    void SetUpdateCallback(int32_t camera, CameraUpdateCallback function, void* object);
    void ClearCallbacks(int32_t camera);
    void ResetCamera(int32_t camera);

    // Paths over the waypoints' successor chains, from their first waypoint.
    void SetWaypoints(CWaypointManager* waypoints) { m_pWaypoints = waypoints; }
    void SetSplinePositionPath(int32_t firstWaypoint, uint32_t pathFlags, int32_t camera);
    void SetLinearPositionPath(int32_t firstWaypoint, uint32_t pathFlags, int32_t camera);
    void SetSplineTargetPath(int32_t firstWaypoint, uint32_t pathFlags, int32_t camera);
    void SetLinearTargetPath(int32_t firstWaypoint, uint32_t pathFlags, int32_t camera);
    // The point at the path's parameter (advancing it first when asked); 1
    // once an open path is finished.
    int32_t EvaluatePath(CameraPath& path, int32_t spline, int32_t advance, FVEC3& out);
    FVEC3 GetPathPoint(const CameraPath& path, int32_t index) const;

    // The same on a record of the caller's (the camera reader's).
    void SetPathOf(CameraRecord& camera, int32_t target, int32_t firstWaypoint, uint32_t pathFlags,
                   int32_t spline);
    void StartShakeOf(CameraRecord& camera, float magnitude, float delay, float duration);

    void StartShake(float magnitude, float delay, float duration, int32_t camera);
    // The number of cameras that started to shake.
    int32_t ShakeCamerasNear(const FVEC3& point, float range, float magnitude, float delay, float duration);
    void StartFovRamp(float start, float end, float delay, float duration, int32_t camera);
    void StartDolly(float start, float end, float delay, float duration, const FVEC3& direction,
                    int32_t camera);

    static constexpr int32_t SAVE_SIZE = 756;
    int32_t SaveSize() const { return SAVE_SIZE; }
    uint8_t* WriteSave(uint8_t* buffer) const;
    const uint8_t* ReadSave(const uint8_t* buffer);

    void ActivateCamera(int32_t viewport, int32_t camera);
    void SetViewportCamera(int32_t viewport, int32_t camera) { ActivateCamera(viewport, camera); }
    void ClearViewportCamera(int32_t viewport);
    // The viewport's smoothing starts again.
    void ClearViewport(int32_t viewport);
    int32_t GetViewportCamera(int32_t viewport) const;

    void UpdateCameras();
    void UpdateCamera(int32_t camera);
    // The renderer's camera takes the viewport's camera; 1 when it had one.
    int32_t SelectViewportCamera(int32_t viewport);

    // Switching, pans and rails (CameraSwitching.cpp).
    // The object the region, radius and hold-time switching watches, and the
    // cameras flagged CAMFLAG_WATCHED chase or look at; none stops them.
    void SetWatchedObject(CEnvInstance* object) { m_pWatched = object; }
    CEnvInstance* GetWatchedObject() const { return m_pWatched; }
    void SetAutoSwitching(int32_t on) { m_AutoSwitching = on; }
    int32_t GetStoredCamera(int32_t viewport) const;
    void SetStoredCamera(int32_t viewport, int32_t camera);
    // Back to the start by type: position, paths and effect times.
    void ResetCameraToStart(int32_t camera);
    // Every camera in use; viewport 0's smoothing starts again. The count.
    int32_t ResetAllCameras();
    void AddRotation(int32_t camera, const FVEC3& angles);
    // Type 2 on the object, its offset taken from where it stands now.
    void SetLookAtObject(int32_t camera, CEnvInstance* object);
    // The moving camera travels from where it is to where the towards
    // camera looks from, over duration ms, in viewport 0.
    void PanBetweenCameras(int32_t moving, int32_t towards, float duration);
    // The rail point for a look point: on the rail's chains within the
    // squared radius, the hit heading most like the watched object's (the
    // first hit without one), else the nearest point; 0 for no rail.
    int32_t RailPosition(const CameraRecord& camera, const FVEC3& target, FVEC3& out) const;
    // While on, the camera's position reads as the override (the pan's).
    int32_t m_Override = 0;
    FVEC3 m_OverridePosition{0.0f, 0.0f, 0.0f};

    // Per viewport: non-zero filters the chase camera's look point.
    int32_t m_LookSmoothing[CAMERA_VIEWPORTS] = {};
    // The next move of a chase camera jumps to its place.
    int32_t m_Jump = 0;

private:
    // Switching (CameraSwitching.cpp).
    void SwitchCamera(int32_t camera);
    void HandBack(int32_t viewport, CameraRecord& camera);
    int32_t WatchedInRegions(const CameraRecord& camera);
    int32_t WatchedWithin(const CameraRecord& camera) const;
    void BlackOut(const CameraRecord& camera) const;
    void MoveTargetObject(CameraRecord& camera, int32_t viewport, FVEC3& wanted);
    FVEC3 m_PanPositions[2];
    FVEC3 m_PanTargets[2];
    CEnvInstance* m_pWatched = nullptr;
    int32_t m_LastRegion = -1;
    int32_t m_LastCamera = -1;
    int32_t m_LastViewport = -1;

    FVEC3 Smooth(int32_t viewport, int32_t ring, const FVEC3& point);
    void SetPath(CameraPath& path, int32_t firstWaypoint, uint32_t pathFlags);
    int32_t ChainLength(int32_t first) const;
    int32_t Successor(int32_t waypoint) const;
    float Ramp(uint32_t& startTime, float delay, float duration) const;
    void ApplyEffects(CameraRecord& camera, FVEC3& position);
    void MoveBy(CameraRecord& camera, const FVEC3& wanted);
    uint32_t Now() const;
    void MoveChase(CameraRecord& camera, int32_t viewport);
    void TakeAttachedPoint(CameraRecord& camera);
    int32_t m_NoRootZoneTold = 0;
    int32_t ViewportOf(int32_t camera) const;
    int32_t ReadCamera(char** cursor, int32_t version, const char* keyword);

    CCamera* m_pRenderCamera;
    CWaypointManager* m_pWaypoints = nullptr;
    CGameClock* m_pClock = nullptr;
    CameraRecord* m_pCameras = nullptr;
    _MATRIX* m_pChaseMatrices = nullptr;
    uint8_t* m_pHasChaseMatrix = nullptr;
    int32_t m_Count = 0;
    int32_t m_ViewportCamera[CAMERA_VIEWPORTS];
    int32_t m_StoredCamera[CAMERA_VIEWPORTS];
    FVEC3 m_Rings[CAMERA_VIEWPORTS][2][6];
    int32_t m_RingFill[CAMERA_VIEWPORTS][2];
    int32_t m_AutoSwitching = 1;
};

// The camera count the manager keeps room for: the file's cameras and the
// three further viewports, never more than a saved game holds.
constexpr int32_t CAMERA_MAX = 128;

struct TimedCallbackRecord;
// The ring callback of a queued camera event: the camera in the record's
// object word becomes current in viewport 0.
void ActivateCameraCallback(TimedCallbackRecord* record);
