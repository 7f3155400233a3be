#pragma once
// A viewport's player camera: the controller that drives one camera of the
// camera manager from the unit it follows: behind and above a soldier on
// foot, behind a vehicle, or at the soldier's eyes for the first-person
// view. The follow camera keeps the line of sight between the look point
// and the camera free of walls and floors.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHLO;
class CHLOGrunt;
class CHLOVehicle;

enum PlayerCameraMode : int32_t
{
    PLAYER_CAMERA_NONE = 0,
    PLAYER_CAMERA_FOLLOW = 1,
    PLAYER_CAMERA_HEAD = 2,
    PLAYER_CAMERA_FREE = 3,
    PLAYER_CAMERA_FIXED = 4,
};

// A follow preset: the manager's look smoothing for the viewport, and the
// chase and look offsets in the followed frame.
struct CameraPreset
{
    int32_t smoothLook;
    FVEC3 chase;
    FVEC3 look;
};

constexpr int32_t HEAD_HISTORY_SIZE = 16;

class CPlayerCamera
{
public:
    explicit CPlayerCamera(int32_t viewport) { Init(viewport); }
    CPlayerCamera(const CPlayerCamera&) = delete;
    CPlayerCamera& operator=(const CPlayerCamera&) = delete;

    void Init(int32_t viewport);
    void SetMode(int32_t mode);
    void SetTarget(CHLO* unit);
    // Once a frame: the follow step in mode 1.
    void Update();
    void UpdateFollow();
    // The follow step of a vehicle, or of the rider in it (a gunner looks
    // along his gun).
    void FollowVehicle(CHLOVehicle* vehicle, CHLOGrunt* rider);
    void SetSideLook(int32_t type);
    void SetAnchorJoint(int32_t joint) { m_AnchorJoint = joint; }
    void FreeHeadHistory() { m_HeadCount = 0; }
    void GetHeadPosition(FVEC3& out) const;
    void UpdateHeadCam(FVEC3& out);

    int32_t m_Viewport = 0;
    int32_t m_CameraId = 0;
    int32_t m_Mode = PLAYER_CAMERA_NONE;
    int32_t m_PreviousMode = PLAYER_CAMERA_NONE;
    CHLO* m_pTarget = nullptr;
    int32_t m_AnchorJoint = 17;
    int32_t m_StandardFollow = 1;
    _MATRIX m_ChaseMatrix;
    CameraPreset m_PresetOther{};
    CameraPreset m_PresetSoldier{};
    CameraPreset m_PresetGunner{};
    int32_t m_TargetDead = 0;
    float m_Rise = 50.0f;
    FVEC3 m_HeadHistory[HEAD_HISTORY_SIZE];
    int32_t m_HeadCount = 0;
    int32_t m_HeadNext = 0;
    float m_FloorHeight = 0.0f;
    int32_t m_SideLook = 0;
    FVEC3 m_SideLookOffset{0.0f, 0.0f, 0.0f};
    float m_SideLookBlend = 0.0f;
};

// The follow camera's update callback: keeps the line of sight from the look
// point to the camera clear and places the camera; 1.
int32_t CameraMaintainLOS(FVEC3* position, FVEC3* lookPoint, void* controller);
// The head camera's position callback.
void headCamCallback(FVEC3* position, void* controller);
