#pragma once
// The squad world's rifleman with a weapon in hand, seen through his eyes:
// the player controls him and his camera looks from his head.

#include "Tessaro3/Base/MemoryTracker.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "records/StatRecords.h"
#include "support/world/SquadWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class HeldRifleWorld : public SquadWorldParts
{
public:
    // A weapon of the class whose magazines hold the rounds (no destroyed
    // model, no sound bank), made for the owner, in the hand of a rifleman of
    // side 0 (id 1), who is the player's soldier. The world has started.
    void TakeRifle(CLocalPlayer& player, const char* owner, int32_t weaponClass, int32_t roundsPerPack)
    {
        std::strcpy(rifle.DestroyedModelName, "-1");
        std::strcpy(rifle.SoundBankName, "-1");
        rifle.statType = STAT_WEAPON;
        rifle.weaponClass = weaponClass;
        rifle.roundsPerPack = roundsPerPack;
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_WEAPON;
        weapon = TrackedNew<CHLOWeapon>(owner, MEMCAT_DEFAULT, placement, &rifle, 0u);
        soldier = Soldier("SAS_Rifleman", 0, 1);
        ASSERT_NE(soldier, nullptr);
        soldier->heldItem = weapon.get();
        player.m_pControlledUnit = soldier;
        player.m_pCamera = &camera;
        camera.m_Mode = PLAYER_CAMERA_HEAD;
    }
    // Takes the weapon from his hand and the camera from the player; the
    // world stops after.
    void DropRifle(CLocalPlayer& player)
    {
        if (soldier)
            soldier->heldItem = nullptr;
        player.m_pCamera = nullptr;
    }

    WeaponStats rifle{};
    TrackedPtr<CHLOWeapon> weapon;
    CHLOGrunt* soldier = nullptr;
    CPlayerCamera camera{0};
};
} // namespace
