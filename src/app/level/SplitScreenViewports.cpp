#include "app/level/LevelFrame.h"
#include "game/GameServices.h"
#include "movie/CameraManager.h"
#include "render/RenderDevice.h"
#include "units/objects/HLO.h"
#include "engine/EngineRoot.h"

void LayOutPlayerViewports()
{
    CRenderDevice* device = g_pRenderDevice;
    if (!device)
        return;
    const int32_t players = g_pPlayerManager->m_PlayerCount;
    device->SetSplitViewports(g_SplitScreenSettings.m_SplitScreen && players > 1 ? players : 1);
}

// The watched object drives the cameras that switch by region, radius and
// hold time: here the unit the first local player plays.
void WatchFirstPlayerUnit()
{
    if (!g_pCameraManager)
        return;
    const CLocalPlayer* player = g_pPlayerManager->GetPlayer(0);
    const CHLO* unit = player ? player->m_pControlledUnit : nullptr;
    g_pCameraManager->SetWatchedObject(unit ? unit->instance : nullptr);
}
