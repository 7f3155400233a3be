// The script functions that switch, reset, shake and attach the camera
// manager's cameras, point the players' cameras at a unit and pan from a
// movie camera back to the game camera.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "render/screen/ScreenEffects.h"
#include "script/ScriptFunctionTable.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"

namespace
{
// A camera made current by a script: the viewport's smoothing starts again,
// the lens flare goes dark, and leaving camera 0 brings the game clock back
// to its normal speed.
void ActivateFromScript(int32_t camera, int32_t viewport)
{
    CCameraManager* manager = g_pCameraManager;
    if (!manager)
        return;
    manager->ClearViewport(viewport);
    manager->ActivateCamera(viewport, camera);
    if (g_pScreenEffects)
        g_pScreenEffects->ResetLensFlare();
    if (camera != 0 && g_pGameClock)
        g_pGameClock->RampTimeScale(1.0f, 5.0f);
}
} // namespace

extern "C" void Script_CameraShake(float strength, float delay, float duration)
{
    if (!g_pCameraManager)
        return;
    for (int32_t viewport = 0; viewport < CAMERA_VIEWPORTS; ++viewport)
        g_pCameraManager->StartShake(strength, delay, duration,
                                     g_pCameraManager->GetViewportCamera(viewport));
}

extern "C" int32_t Script_ShakeCamerasNearPoint(const float* point, float radius, float strength, float delay,
                                                float duration)
{
    if (!g_pCameraManager || !point)
        return 0;
    return g_pCameraManager->ShakeCamerasNear(FVEC3(point[0], point[1], point[2]), radius, strength, delay,
                                              duration);
}

// The camera stands where the unit's model stands and looks along its
// angles, frame after frame.
extern "C" void Script_CameraAttachToUnit(int32_t camera, HLOID unit)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(unit) : nullptr;
    if (object && object->instance && g_pCameraManager)
        g_pCameraManager->AttachToObject(camera, object->instance);
}

extern "C" void Script_SetPlayerCameraTarget(HLOID unit)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(unit) : nullptr;
    if (!object || !object->IsActive() || !g_pPlayerManager)
        return;
    for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount; ++i)
        if (CPlayerCamera* camera = g_pPlayerManager->GetPlayer(i)->m_pCamera)
            camera->SetTarget(object);
}

extern "C" int32_t Script_ResetAllCameras()
{
    return g_pCameraManager ? g_pCameraManager->ResetAllCameras() : 0;
}

extern "C" void Script_ResetCamera(int32_t camera)
{
    if (g_pCameraManager)
        g_pCameraManager->ResetCameraToStart(camera);
}

extern "C" void Script_ActivateCamera(int32_t camera)
{
    ActivateFromScript(camera, 0);
}

extern "C" int32_t Script_ActivateCameraEx(int32_t camera, int32_t viewport)
{
    ActivateFromScript(camera, viewport);
    return 0;
}

extern "C" int32_t Script_IsNoCameraActive()
{
    return g_pCameraManager && g_pCameraManager->GetViewportCamera(0) == 0 ? 1 : 0;
}

// The game camera is put behind local player 0's soldier first (his head
// looking straight ahead for that step), then viewport 0's movie camera
// travels to it.
extern "C" void Script_PanCameraToGame(float time)
{
    CLocalPlayer* player = g_pPlayerManager->GetPlayer(0);
    auto* soldier = player ? dynamic_cast<CHLOGrunt*>(player->m_pControlledUnit) : nullptr;
    if (!soldier || !g_pCameraManager)
        return;
    const FVEC3 look = soldier->headAngles;
    soldier->SetLookPoint(FVEC3(0.0f, 0.0f, 0.0f));
    player->SetControlledUnit(soldier);
    if (CPlayerCamera* camera = player->m_pCamera)
    {
        camera->SetMode(PLAYER_CAMERA_FOLLOW);
        camera->Update();
    }
    g_pCameraManager->PanBetweenCameras(g_pCameraManager->GetViewportCamera(0), 0, time);
    soldier->SetLookPoint(look);
}

// The current local player's view steps 10 degrees narrower (529) or wider
// (530), within the held item's zoom range.
extern "C" void Script_ZoomHeadCamIn()
{
    zoomOutPlayerView();
}

extern "C" void Script_ZoomHeadCamOut()
{
    zoomInPlayerView();
}
