// The give-and-take list between two squad soldiers: what each kind of item
// hands across (a use of a kit or grenade, a pack of ammunition, the whole
// item), what is refused and stays with the giver, and the list's frame
// step: the listed soldier, the give key, the closing on ACTION's release.

#include "game/player/PlayerScreens.h"

#include "game/GameCalls.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "render/text/OrvaneMenu.h"
#include "support/files/ItemRecords.h"
#include "support/world/SquadWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class PlayerItemScreenTest : public SquadWorld
{
protected:
    void SetUp() override
    {
        SquadWorld::SetUp();
        savedCalls = g_GameCalls;
        g_GameCalls.levelScriptBound = [] { return 0; };
        giver = Soldier("SAS_Rifleman", 0, 1);
        taker = Soldier("SAS_Rifleman", 0, 2);
        for (CHLOGrunt* s : {giver, taker})
        {
            for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
                s->inventory[slot] = nullptr;
            s->heldItem = nullptr;
            s->mediKitCount = 1;
        }
        player.m_pControlledUnit = giver;
        player.CreateWeaponScreen();
        rifle = TestWeaponRecord(WEAPON_ASSAULT_RIFLE);
        grenade = TestWeaponRecord(WEAPON_GRENADE);
        knife = TestWeaponRecord(WEAPON_COMBAT_KNIFE);
        kit = TestItemRecord(STAT_MEDI_KIT);
        ammo = TestItemRecord(STAT_AMMO);
        ammo.ammoWeapon = &rifle;
        ammo.roundsPerPack = 1;
        goggles = TestItemRecord(STAT_NIGHT_VISION_GOGGLES);
    }
    void TearDown() override
    {
        for (CHLOGrunt* s : {giver, taker})
        {
            for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
                s->inventory[slot] = nullptr;
            s->heldItem = nullptr;
        }
        player.DestroyScreens();
        g_GameCalls = savedCalls;
        SquadWorld::TearDown();
    }
    CHLOItem* Carry(CHLOGrunt* who, int32_t slot, const InventoryStats* record, uint32_t count)
    {
        items.push_back(MakeTestItem("PlayerItemScreenTest", record, count));
        who->inventory[slot] = items.back().get();
        return items.back().get();
    }
    static bool Holds(CHLOGrunt* who, CHLOItem* item)
    {
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            if (who->inventory[slot] == item)
                return true;
        return false;
    }

    CHLOGrunt* giver = nullptr;
    CHLOGrunt* taker = nullptr;
    CLocalPlayer player;
    WeaponStats rifle{}, grenade{}, knife{};
    InventoryStats kit{}, ammo{}, goggles{};
    std::vector<TrackedPtr<CHLOItem>> items;
    GameUpwardCalls savedCalls{};
};
} // namespace

TEST_F(PlayerItemScreenTest, ItemScreenEachKindHandsAcrossWhatTheListAllows)
{
    const struct Case
    {
        const char* what;
        const InventoryStats* giverRecord;
        uint32_t giverCount;
        const InventoryStats* takerRecord; // the taker's own of that kind, or none
        uint32_t takerCount;
        int32_t moved;
        uint32_t giverAfter;
        uint32_t takerAfter; // of the taker's own item
    } cases[] = {
        {"a kit gives one use", &kit, 2, &kit, 1, 1, 1, 2},
        {"a kit needs the taker's kit", &kit, 2, nullptr, 0, 0, 2, 0},
        {"an empty kit gives nothing", &kit, 0, &kit, 1, 0, 0, 1},
        {"a grenade gives one", &grenade, 2, &grenade, 1, 1, 1, 2},
        {"a grenade needs the taker's own", &grenade, 2, nullptr, 0, 0, 2, 0},
    };
    for (const Case& c : cases)
    {
        CHLOItem* given = Carry(giver, 0, c.giverRecord, c.giverCount);
        CHLOItem* own = c.takerRecord ? Carry(taker, 0, c.takerRecord, c.takerCount) : nullptr;
        if (!own)
            taker->inventory[0] = nullptr;
        EXPECT_EQ(player.TransferItem(given, giver, taker), c.moved) << c.what;
        EXPECT_EQ(given->GetCount(), c.giverAfter) << c.what;
        if (own)
        {
            EXPECT_EQ(own->GetCount(), c.takerAfter) << c.what;
        }
        EXPECT_TRUE(Holds(giver, given)) << c.what << ": uses go, the item stays";
    }
}

TEST_F(PlayerItemScreenTest, ItemScreenWholeItemsAndPacksChangeInventories)
{
    CHLOItem* gun = Carry(giver, 0, &rifle, 60);
    EXPECT_EQ(player.TransferItem(gun, giver, taker), 1);
    EXPECT_FALSE(Holds(giver, gun));
    EXPECT_TRUE(Holds(taker, gun));

    // The last pack travels itself, and the taker's rifle it feeds takes its
    // rounds in.
    CHLOItem* pack = Carry(giver, 1, &ammo, 1);
    EXPECT_EQ(player.TransferItem(pack, giver, taker), 1);
    EXPECT_FALSE(Holds(giver, pack));
    EXPECT_EQ(gun->GetCount(), 90u);

    // Of several packs one goes, and only an empty pack of the same kind can
    // carry it: without one the count comes back and nothing moves.
    CHLOItem* packs = Carry(giver, 2, &ammo, 3);
    EXPECT_EQ(player.TransferItem(packs, giver, taker), 0);
    EXPECT_EQ(packs->GetCount(), 3u);
    EXPECT_TRUE(Holds(giver, packs));

    EXPECT_EQ(isTransferableItem(Carry(giver, 3, &knife, 1)), 0);
    EXPECT_EQ(isTransferableItem(Carry(giver, 4, &goggles, 1)), 0);
    EXPECT_EQ(isTransferableItem(packs), 1);
    g_ItemTransferSwitch = 0;
    EXPECT_EQ(isTransferableItem(packs), 0) << "the game's transfer switch is off";
    g_ItemTransferSwitch = 1;
}

TEST_F(PlayerItemScreenTest, ItemScreenGivingTheLastGrenadeInHandTakesThePreviousItemBack)
{
    CHLOItem* gun = Carry(giver, 0, &rifle, 60);
    CHLOItem* nade = Carry(giver, 1, &grenade, 1);
    Carry(taker, 0, &grenade, 1);
    giver->heldItem = nade;
    giver->previousItem = gun;
    EXPECT_EQ(player.TransferItem(nade, giver, taker), 1);
    EXPECT_EQ(giver->heldItem, gun);
}

TEST_F(PlayerItemScreenTest, ItemScreenTheFrameStepGivesWhileActionIsHeldAndClosesOnItsRelease)
{
    CHLOItem* gun = Carry(giver, 0, &rifle, 60);
    CHLOItem* k = Carry(giver, 1, &kit, 3);
    Carry(taker, 0, &kit, 1);
    // Context action 10: the player's soldier gives; the list shows his items.
    player.m_ContextAction = 10;
    player.ShowItemScreen(1);
    player.m_pTransferPartner = taker;
    EXPECT_EQ(player.m_TransferScreenOpen, 1);
    EXPECT_EQ(player.WeaponScreenItem(1061), k) << "the kit first, the rifle after";
    EXPECT_EQ(player.WeaponScreenItem(1062), gun);

    player.m_ControlStates[CONTROL_ACTION] = CONTROL_STATE_DOWN;
    player.m_ControlStates[CONTROL_GIVE_TAKE_WEAPON_AMMO] = CONTROL_STATE_PRESSED | CONTROL_STATE_DOWN;
    player.UpdateScreens();
    EXPECT_EQ(k->GetCount(), 2u);
    EXPECT_EQ(player.m_pWeaponScreen->menu->GetSelectedId(), 1061) << "a kit with uses left stays selected";
    EXPECT_EQ(player.m_TransferScreenOpen, 1);

    player.m_ControlStates[CONTROL_GIVE_TAKE_WEAPON_AMMO] = CONTROL_STATE_DOWN;
    player.UpdateScreens();
    EXPECT_EQ(k->GetCount(), 2u) << "a held key gives once";

    player.m_ControlStates[CONTROL_ACTION] = CONTROL_STATE_UP | CONTROL_STATE_RELEASED;
    player.UpdateScreens();
    EXPECT_EQ(player.m_TransferScreenOpen, 0);
    EXPECT_EQ(player.m_pTransferPartner, nullptr);

    // Context action 9 lists the partner's items: he is the giver.
    player.m_ContextAction = 9;
    player.m_pTransferPartner = taker;
    player.ShowItemScreen(1);
    EXPECT_EQ(player.WeaponScreenItem(1061), taker->inventory[0]);
}

// The give list scrolls as the weapon screen does (the menus' axis tests):
// opened on the rifle in hand, it steps to the kit, and the give key gives
// a use of the kit.
TEST_F(PlayerItemScreenTest, ItemScreenScrollsToAnItemOtherThanTheOneInHand)
{
    CHLOItem* gun = Carry(giver, 0, &rifle, 60);
    CHLOItem* k = Carry(giver, 1, &kit, 3);
    Carry(taker, 0, &kit, 1);
    giver->heldItem = gun;
    static int32_t stepsUp = 0;
    g_GameCalls.menuAxisUp = [](int32_t) { return stepsUp > 0 ? (--stepsUp, 1) : 0; };
    g_GameCalls.menuAxisDown = [](int32_t) { return 0; };
    player.m_ContextAction = 10;
    player.ShowItemScreen(1);
    player.m_pTransferPartner = taker;
    player.m_ControlStates[CONTROL_ACTION] = CONTROL_STATE_DOWN;
    ASSERT_EQ(player.SelectedScreenItem(), gun) << "the list opens on the item in hand";
    stepsUp = 1;
    for (int32_t i = 0; i < 50 && player.SelectedScreenItem() != k; ++i)
        player.UpdateScreens();
    ASSERT_EQ(player.SelectedScreenItem(), k) << "a step up the list";
    EXPECT_EQ(player.m_TransferScreenOpen, 1);
    player.m_ControlStates[CONTROL_GIVE_TAKE_WEAPON_AMMO] = CONTROL_STATE_PRESSED | CONTROL_STATE_DOWN;
    player.UpdateScreens();
    EXPECT_EQ(k->GetCount(), 2u);
}
