// The player treats himself: his medical kit chosen on the weapon screen and
// used with the fire key, then his rifle taken up again. Reads only what his
// screens show him (his health, his carried items, what he holds).
#pragma once

#include "support/play/Player.h"
#include "support/play/PlayerSees.h"

#include "records/StatRecords.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

namespace player_heals
{
// His own health, as his screen shows it.
inline float Health()
{
    auto* me = static_cast<CHLOUnit*>(CPlayer::Soldier());
    return me ? me->health : 0.0f;
}

// The item chosen on the weapon screen until he holds it (a screen that did
// not take, he knocked about or the key unheard, is opened again); whether
// he holds it.
inline bool ChooseAndHold(CPlayer& player, HLOID item)
{
    for (int32_t tries = 0; tries < 3 && CPlayer::Soldier(); ++tries)
    {
        if (CPlayer::InHeadView())
            player.Press("HEAD_TOGGLE");
        player.ChooseOnWeaponScreen(item);
        if (player.Until([item] { return player_sees::Holds() == item; }, 3000))
            return true;
    }
    return false;
}

// His rifle chosen again when he holds something else.
inline void TakeUpTheRifle(CPlayer& player)
{
    const HLOID rifle = player_sees::CarriedItem(
        [](const CHLOItem& item)
        {
            return item.type == HLOTYPE_WEAPON &&
                   static_cast<const CHLOWeapon&>(item).WeaponClass() == WEAPON_GRENADE_LAUNCH_RIFLE;
        });
    if (rifle != HLOID_NONE && player_sees::Holds() != rifle)
        ChooseAndHold(player, rifle);
}

// Below the health, his medical kit used on himself until he is that well
// again or the kit is spent; his rifle taken up again (also when he was well).
inline void Heal(CPlayer& player, float well)
{
    for (int32_t tries = 0; tries < 4 && Health() > 0.0f && Health() < well; ++tries)
    {
        const HLOID kit = player_sees::CarriedItem(
            [](const CHLOItem& item) { return item.StatType() == STAT_MEDI_KIT && item.GetCount() > 0; });
        if (kit == HLOID_NONE || !ChooseAndHold(player, kit))
            break;
        const float before = Health();
        player.Press("FIRE");
        player.Until([before] { return Health() >= before + 20.0f || Health() >= 95.0f; }, 8000);
    }
    TakeUpTheRifle(player);
}
} // namespace player_heals
