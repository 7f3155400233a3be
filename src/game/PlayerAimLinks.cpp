// What the soldiers' code tells the player who controls them, and what the
// view overlay reads of his aim: the controller's force feedback, the zoom
// that follows a change of item, the sway a shot unsettles and the sway the
// scope's marks show.

#include "game/LocalPlayer.h"
#include "game/PlayerManager.h"
#include "game/PlayerViewOverlay.h"
#include "units/HLOUnit.h"
#include "units/HLOWeapon.h"
#include "units/PlayerUnitLink.h"

void InstallPlayerAimLinks()
{
    g_PlayerUnitNotices.rumble = [](CLocalPlayer* player, int32_t effect, float strength)
    { player->PlayRumble(effect, strength); };
    g_PlayerUnitNotices.itemChanged = [](CLocalPlayer* player) { player->ApplyViewFov(); };
    g_PlayerUnitNotices.localPlayerCount = []
    { return g_pPlayerManager ? g_pPlayerManager->m_PlayerCount : 1; };
    g_WeaponLinks.playerFired = [](CHLO* soldier)
    {
        CLocalPlayer* player =
            soldier && soldier->IsUnit() ? static_cast<CHLOUnit*>(soldier)->player : nullptr;
        if (player)
            player->UnsettleSway();
    };
    g_OverlayPlayerCalls.swayTarget = [](CLocalPlayer* player) { return player->m_SwayTarget; };
}
