// What the soldiers' code tells the player who controls them: the
// controller's force feedback, the zoom that follows a change of item, the
// sway a shot unsettles, the screens that close when he goes down.

#include "game/player/LocalPlayer.h"
#include "units/HLOUnit.h"
#include "units/PlayerUnitLink.h"
#include "units/weapons/HLOWeapon.h"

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
}
