#pragma once
// How the test player (support/play/Player.h) fights it out on a mission:
// the enemies in his view shot from a knee down the sights until none is
// left in it, and the fire mode of the weapon in his hands stepped on the
// weapon screen. Reads the game to decide; acts by keys and mouse only.

#include "support/play/PlayerFights.h"

#include "records/StatRecords.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <cstdint>
#include <vector>

namespace player_skirmish
{
// The side's soldiers in his view (within the sight and the half-angle)
// fought from a knee, nearest first, until none is left in it or the time
// is up; whether he fought.
inline bool Fight(CPlayer& player, int32_t side, float sight, uint32_t ms = 60000, float halfAngle = 45.0f)
{
    bool fought = false;
    const uint32_t until = player.Time() + ms;
    while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
    {
        const std::vector<HLOID> enemies = player_fights::EnemiesInView(side, sight, halfAngle);
        if (enemies.empty())
            break;
        if (!fought)
        {
            player_fights::Stance(player, STANCE_KNEEL);
            player_fights::Sights(player, true);
        }
        fought = true;
        player.ShootAt(enemies.front(), 3000);
        player.Wait(200);
    }
    if (fought)
    {
        player_fights::Sights(player, false);
        player_fights::Stance(player, STANCE_WALK);
    }
    return fought;
}

// The fire mode stepped on the weapon screen (held open, its use key) until
// the weapon in his hands is of the class (a rifle's launcher, or the rifle
// again); whether it came.
inline bool FireMode(CPlayer& player, int32_t weaponClass)
{
    const auto held = [weaponClass]
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        CHLOWeapon* weapon = soldier ? soldier->GetHeldWeapon() : nullptr;
        return weapon && weapon->WeaponClass() == weaponClass;
    };
    for (int32_t i = 0; i < 6 && !held(); ++i)
    {
        player.Hold("INVENTORY");
        player.Wait(200);
        player.Press("INVENTORY_USE");
        player.Release("INVENTORY");
        player.Wait(600);
    }
    return held();
}
} // namespace player_skirmish
