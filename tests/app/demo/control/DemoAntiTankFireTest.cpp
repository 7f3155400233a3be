// The Heavy's anti-tank tubes in the player's hands on the demo level: chosen
// on the weapon screen and fired with the fire key held as a player holds it,
// each tube launches one rocket and he throws it away. He carries three: the
// next one comes to his hands with the rockets left, and after the last his
// machine gun comes back.

#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "records/StatRecords.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

class DemoAntiTankFire : public PlayedDemoLevelTest
{
protected:
    DemoAntiTankFire() : PlayedDemoLevelTest("demoantitankfire") {}

    // Holds INVENTORY, scrolls down to the first anti-tank weapon and lets
    // INVENTORY go: the tube is taken in hand. Null when none was reached.
    CHLOItem* TakeTheTube(CHLOGrunt* soldier)
    {
        Play({{KEY_I}, {}});
        for (int32_t i = 0; i < 5 && !player->m_WeaponScreenOpen; ++i)
            Play({});
        for (int32_t i = 0; i < 10 && !IsTube(Highlighted()); ++i)
        {
            Tap(KEY_PAGEDOWN);
            Frames(8);
        }
        Play({{}, {KEY_I}});
        Frames(10);
        return IsTube(soldier->heldItem) ? soldier->heldItem : nullptr;
    }
    CHLOItem* Highlighted()
    {
        return player->m_pWeaponScreen ? player->WeaponScreenItem(player->m_pWeaponScreen->menu->GetSelectedId())
                                       : nullptr;
    }
    static bool IsTube(CHLOItem* item) { return item && item->WeaponClass() == WEAPON_ANTI_TANK; }
};
} // namespace

TEST_F(DemoAntiTankFire, EachTubeFiresOneRocketAndIsThrownAway)
{
    Tap(KEY_3);
    CHLOGrunt* heavy = Soldier(SQUAD_HEAVY);
    ASSERT_NE(heavy, nullptr);
    ASSERT_EQ(player->m_pControlledUnit, heavy);
    CHLOItem* const gun = heavy->heldItem;
    ASSERT_NE(gun, nullptr);
    CHLOItem* tube = TakeTheTube(heavy);
    ASSERT_NE(tube, nullptr) << "the weapon screen gave him the tube";
    EXPECT_EQ(tube->GetCount(), 3u) << "his three rockets";
    const uint32_t shots = heavy->counters[0];

    for (uint32_t left = 2; tube; --left)
    {
        const HLOID tubeId = tube->GetId();
        // The fire key held for a second, as a player holds it.
        Hold(KEY_LCTRL, 25);
        EXPECT_EQ(heavy->counters[0], shots + 3 - left) << "one rocket";
        for (int32_t i = 0; i < 200 && heavy->FindItemByID(tubeId); ++i)
            Frames(1);
        EXPECT_EQ(heavy->FindItemByID(tubeId), nullptr) << "the spent tube is thrown away";
        Frames(10);
        tube = IsTube(heavy->heldItem) ? heavy->heldItem : nullptr;
        if (left == 0)
        {
            EXPECT_EQ(tube, nullptr);
            break;
        }
        ASSERT_NE(tube, nullptr) << "the next tube comes to his hands";
        EXPECT_EQ(tube->GetCount(), left) << "the rockets left";
    }
    EXPECT_EQ(heavy->counters[0], shots + 3);
    EXPECT_EQ(heavy->heldItem, gun) << "his machine gun is back in his hands";
}
