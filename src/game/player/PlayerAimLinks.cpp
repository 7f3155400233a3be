// What the soldiers' code tells the player who controls them: the
// controller's force feedback, the zoom that follows a change of item, the
// sway a shot unsettles, the screens that close when he goes down.

#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "units/HLOUnit.h"
#include "units/PlayerUnitLink.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"

void InstallPlayerAimLinks()
{
    g_PlayerUnitNotices.rumble = [](CLocalPlayer* player, int32_t effect, float strength)
    { player->PlayRumble(effect, strength); };
    g_PlayerUnitNotices.itemChanged = [](CLocalPlayer* player) { player->ApplyViewFov(); };
    g_PlayerUnitNotices.soldierDown = [](CLocalPlayer* player)
    {
        player->ShowWeaponScreen(0);
        player->ShowItemScreen(0);
        player->ShowCrewScreen(0);
        player->SetInputLocked(0);
        player->EndScopeView();
    };
    g_WeaponLinks.playerFired = [](CHLO* soldier)
    {
        CLocalPlayer* player =
            soldier && soldier->IsUnit() ? static_cast<CHLOUnit*>(soldier)->player : nullptr;
        if (player)
            player->UnsettleSway();
    };
    // A shot shares its aim error between the players and an anti-tank
    // shot shakes its player's camera.
    g_PlayerShotLinks.playerCount = []()
    { return g_pPlayerManager ? int32_t(g_pPlayerManager->m_PlayerCount) : int32_t(1); };
    g_PlayerShotLinks.shakeCamera = [](CLocalPlayer* player, float magnitude, float delay, float duration)
    {
        if (player->m_pCamera && g_pCameraManager)
            g_pCameraManager->StartShake(magnitude, delay, duration, player->m_pCamera->m_CameraId);
    };
}
