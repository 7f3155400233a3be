// The notices a soldier's code sends to the player who controls him: the
// controller's force feedback for his shots, hits and landings, the change
// of the item in his hand, and his going down.

#include "units/HLOUnit.h"
#include "units/PlayerUnitLink.h"

#include <iterator>

namespace
{
void TellNobodyRumble(CLocalPlayer*, int32_t, float) {}
void TellNobodyItem(CLocalPlayer*) {}
void TellNobodyDown(CLocalPlayer*) {}

// By weapon class (ASSAULT RIFLE 0 ... VEHICLE GRENADE LAUNCHER 20): the
// anti-tank weapons share a kick, both shotguns a blast, and the fake mortar
// shakes as a screen flash does.
const int32_t RUMBLE_BY_WEAPON_CLASS[] = {0,  1,  2,  3,  4,  5,  5,  6,  7,  8, 9,
                                          10, 10, 11, 12, 13, 14, 15, 16, 19, 8};
} // namespace

PlayerUnitNotices g_PlayerUnitNotices = {TellNobodyRumble, TellNobodyItem, TellNobodyDown};

int32_t RumbleEffectForWeaponClass(int32_t weaponClass)
{
    if (weaponClass < 0 || weaponClass >= int32_t(std::size(RUMBLE_BY_WEAPON_CLASS)))
        return -1;
    return RUMBLE_BY_WEAPON_CLASS[weaponClass];
}

void RumbleUnitPlayer(CHLO* unit, int32_t effect, float strength)
{
    if (!unit || !unit->IsUnit())
        return;
    if (CLocalPlayer* player = static_cast<CHLOUnit*>(unit)->player)
        g_PlayerUnitNotices.rumble(player, effect, strength);
}

// Until the player code installs its answers, one player plays and no camera
// shakes.
PlayerShotLinks g_PlayerShotLinks = {[]() { return int32_t(1); }, [](CLocalPlayer*, float, float, float) {}};
