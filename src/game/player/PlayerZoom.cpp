// Zoom by the item in hand: in the first-person view a sniper rifle's scope,
// binoculars and a laser designator switch the head camera between their
// widest and narrowest field of view (the zoom keys and the mouse wheel);
// a fully zoomed scope pushes the fog back.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/Sky.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"

#include <algorithm>

namespace
{
constexpr int32_t SCREEN_GAME = 19;
// A passenger holding his own weapon out of the vehicle.
constexpr int32_t ACTION_OWN_WEAPON_IN_VEHICLE = 64;
constexpr float DEFAULT_FOV = 70.0f;
// The zoom range of an item that has none of its own.
constexpr float PLAIN_ITEM_FOV = 35.0f;
constexpr float FOG_BOOST_PER_STEP = 1000.0f;
// Interface sounds: a zooming optic's click, and any other change.
constexpr uint16_t SOUND_ZOOM_OPTIC = 4;
constexpr uint16_t SOUND_ZOOM_OTHER = 2887;
constexpr float ZOOM_SOUND_RANGE = 1000.0f;
constexpr uint32_t ZOOM_SOUND_PRIORITY = 7;

uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

const WeaponStats* ScopeOf(const CHLOItem* item)
{
    return item && item->IsWeapon() ? static_cast<const CHLOWeapon*>(item)->GetWeaponStats() : nullptr;
}

int32_t IsOptic(const CHLOItem* item)
{
    const int32_t type = item ? item->StatType() : -1;
    return type == STAT_BINOCULARS || type == STAT_LASER_DESIGNATOR ? 1 : 0;
}

// A weapon with a scope or an optic: the items the zoom keys act on.
int32_t ItemZooms(const CHLOItem* item)
{
    const WeaponStats* record = ScopeOf(item);
    return (record && record->fieldOfView != 0) || IsOptic(item) ? 1 : 0;
}

constexpr float STEP_WIDEST = 70.0f;
constexpr float STEP_NARROWEST = 1.0f;
constexpr float STEP_DEGREES = 10.0f;
constexpr float STEP_FOG_PUSH = 3000.0f;

// One zoom step of the current local player's view, wider or narrower.
void StepPlayerView(bool wider)
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(currentLocalPlayer) : nullptr;
    CCameraManager* manager = g_pCameraManager;
    if (!player || !player->m_pCamera || !manager)
        return;
    float limit = wider ? STEP_WIDEST : STEP_NARROWEST;
    bool optic = false, sniper = false;
    // The player's own view camera decides, whichever player is current.
    CHLOGrunt* soldier = player->m_pCamera->m_Mode == PLAYER_CAMERA_HEAD ? player->GetSoldier() : nullptr;
    if (const CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr)
    {
        if (const WeaponStats* record = ScopeOf(item))
        {
            if (record->fieldOfView != 0)
            {
                limit = float(wider ? record->fieldOfView : record->minFOV);
                sniper = record->weaponClass == WEAPON_SNIPER_RIFLE;
                optic = sniper;
            }
        }
        else if (IsOptic(item))
        {
            limit = float(wider ? item->GetStats()->roundsPerPack : item->GetStats()->damage);
            optic = true;
        }
    }
    const int32_t camera = player->m_pCamera->m_CameraId;
    const float current = manager->GetFieldOfView(camera);
    if (wider ? !(current < limit) : !(current > limit))
        return;
    float next = wider ? std::min(current + STEP_DEGREES, limit) : std::max(current - STEP_DEGREES, limit);
    if (optic && next != limit)
    {
        next = limit;
        if (g_pSky && wider)
            g_pSky->SnapFog();
        else if (g_pSky)
            g_pSky->SetFog(g_pSky->GetFogStart() + STEP_FOG_PUSH, g_pSky->GetFogEnd() + STEP_FOG_PUSH);
    }
    player->m_ZoomTime = Now();
    if (sniper && g_pSoundManager && g_HudSheets.sounds)
        g_pSoundManager->PlayEvent(g_HudSheets.sounds, SOUND_ZOOM_OPTIC, nullptr, ZOOM_SOUND_RANGE, 0,
                                   ZOOM_SOUND_PRIORITY);
    manager->SetFieldOfView(camera, next);
}
} // namespace

int32_t currentLocalPlayer = 0;

void zoomInPlayerView()
{
    StepPlayerView(true);
}

void zoomOutPlayerView()
{
    StepPlayerView(false);
}

void CLocalPlayer::GetItemZoom(int32_t* zooms, float* narrowest, float* widest)
{
    *zooms = 0;
    *narrowest = *widest = PLAIN_ITEM_FOV;
    CHLOGrunt* soldier = GetSoldier();
    CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
    if (!item)
    {
        *narrowest = *widest = DEFAULT_FOV;
        return;
    }
    if (const WeaponStats* record = ScopeOf(item))
    {
        if (record->fieldOfView == 0)
            return;
        *narrowest = float(record->minFOV);
        *widest = float(record->fieldOfView);
        *zooms = record->weaponClass == WEAPON_SNIPER_RIFLE ? 1 : 0;
        return;
    }
    if (IsOptic(item))
    {
        const InventoryStats* record = item->GetStats();
        *narrowest = float(record->damage);
        *widest = float(record->roundsPerPack);
        *zooms = 1;
    }
}

void CLocalPlayer::ApplyViewFov()
{
    if (!m_pCamera || m_pCamera->m_Mode != PLAYER_CAMERA_HEAD || !g_pCameraManager)
        return;
    m_ZoomTime = Now();
    int32_t zooms = 0;
    float narrowest = 0.0f;
    float widest = 0.0f;
    GetItemZoom(&zooms, &narrowest, &widest);
    g_pCameraManager->SetFieldOfView(m_pCamera->m_CameraId, widest);
    m_FogNearBoost = m_FogFarBoost = 0.0f;
}

void CLocalPlayer::SetEntryFieldOfView()
{
    if (!m_pCamera || !g_pCameraManager)
        return;
    float fov = -1.0f;
    if (m_PointingView)
        fov = DEFAULT_FOV;
    else if (CHLOGrunt* soldier = GetSoldier())
    {
        const CHLOItem* item = soldier->GetCurrentItem();
        if (const WeaponStats* record = ScopeOf(item); record && record->fieldOfView != 0)
            fov = float(record->fieldOfView);
        else if (IsOptic(item))
            fov = float(item->GetStats()->roundsPerPack);
    }
    if (fov > 0.0f)
        g_pCameraManager->SetFieldOfView(m_pCamera->m_CameraId, fov);
}

int32_t CLocalPlayer::ZoomInRequested()
{
    if (g_CurrentScreenId != SCREEN_GAME)
        return 0;
    return g_MouseWheelDelta > 0 || TestControlPressed(CONTROL_HEAD_ZOOM_IN) ? 1 : 0;
}

int32_t CLocalPlayer::ZoomOutRequested()
{
    if (g_CurrentScreenId != SCREEN_GAME)
        return 0;
    return g_MouseWheelDelta < 0 || TestControlPressed(CONTROL_HEAD_ZOOM_OUT) ? 1 : 0;
}

int32_t CLocalPlayer::UpdateZoom()
{
    CCameraManager* manager = g_pCameraManager;
    if (!m_pCamera || m_pCamera->m_Mode != PLAYER_CAMERA_HEAD || !manager)
        return 0;
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || !ItemZooms(soldier->GetCurrentItem()) || m_PointingView)
        return 0;
    int32_t zooms = 0;
    float narrowest = 0.0f;
    float widest = 0.0f;
    GetItemZoom(&zooms, &narrowest, &widest);
    const int32_t camera = m_pCamera->m_CameraId;
    const float f0 = manager->GetFieldOfView(camera);
    const float f = std::clamp(f0, narrowest, widest);
    if (narrowest == widest)
        return 0;
    // Two levels: a step covers the whole range.
    const float r = widest - narrowest;
    float result = 0.0f;
    if (g_CurrentScreenId == SCREEN_GAME && TestControlPressed(CONTROL_HEAD_ZOOM_NEXT))
        result = f - r;
    else if (ZoomInRequested())
    {
        if (f <= narrowest)
            return 0;
        result = f - r;
    }
    else if (ZoomOutRequested())
    {
        if (f >= widest)
            return 0;
        result = f + r;
    }
    else
        return 0;
    result = std::clamp(result, narrowest, widest);
    // ZOOM_NEXT at the narrowest end goes back to the widest.
    if (result == narrowest && f0 == narrowest)
        result = widest;
    if (zooms && result == narrowest)
    {
        m_FogNearBoost += FOG_BOOST_PER_STEP;
        m_FogFarBoost += FOG_BOOST_PER_STEP;
    }
    else
        m_FogNearBoost = m_FogFarBoost = 0.0f;
    m_ZoomTime = Now();
    if (g_pSoundManager && g_HudSheets.sounds)
        g_pSoundManager->PlayEvent(g_HudSheets.sounds, zooms ? SOUND_ZOOM_OPTIC : SOUND_ZOOM_OTHER, nullptr,
                                   ZOOM_SOUND_RANGE, 0, ZOOM_SOUND_PRIORITY);
    manager->SetFieldOfView(camera, result);
    return 1;
}

namespace
{
// The soldier this viewport looks out of in the head view, or null.
CHLOGrunt* HeadViewSoldier(CLocalPlayer& player)
{
    if (!player.m_pCamera || player.m_pCamera->m_Mode != PLAYER_CAMERA_HEAD)
        return nullptr;
    CHLOGrunt* soldier = player.GetSoldier();
    return soldier && soldier->instance ? soldier : nullptr;
}
} // namespace

void CLocalPlayer::PreRender()
{
    // Looking out of his eyes, or along the gun he mans, neither his body nor
    // what he rides is drawn in this viewport.
    if (CHLOGrunt* soldier = HeadViewSoldier(*this))
    {
        soldier->instance->HideTree();
        if (soldier->vehicle && soldier->action != ACTION_OWN_WEAPON_IN_VEHICLE && soldier->vehicle->instance)
            soldier->vehicle->instance->HideTree();
    }
    if (g_pSky && (m_FogNearBoost != 0.0f || m_FogFarBoost != 0.0f))
        g_pSky->SetFog(g_pSky->GetFogStart() + m_FogNearBoost, g_pSky->GetFogEnd() + m_FogFarBoost);
}

void CLocalPlayer::PostRender()
{
    // Other viewports see him and his vehicle as they are.
    if (CHLOGrunt* soldier = HeadViewSoldier(*this))
    {
        soldier->instance->ShowTree();
        if (soldier->vehicle)
        {
            soldier->UpdateRiderVisibility();
            soldier->vehicle->UpdateCrewVisibility();
        }
    }
    if (g_pSky && (m_FogNearBoost != 0.0f || m_FogFarBoost != 0.0f))
        g_pSky->SnapFog();
}
