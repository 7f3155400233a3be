// The player's weapon screen over a soldier's inventory: the carousel's
// order by kind, the entry of the item in hand, choosing an item (as the
// widget's result hands it over), the shortcut keys' neighbours, the
// fire-mode and prompt texts, the carousel's centre by layout, the
// night-vision goggles, and the medical kit used up from the carousel.

#include "game/player/PlayerScreens.h"

#include "game/GameCalls.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/OrvaneMenu.h"
#include "support/files/ItemRecords.h"
#include "support/world/SquadWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The items handed to the equip call, in order. It tells a second equip of the same item apart
// from none at all, which heldItem alone could not.
std::vector<CHLOItem*> s_Equipped;

class PlayerScreensTest : public SquadWorld
{
protected:
    void SetUp() override
    {
        SquadWorld::SetUp();
        savedCalls = g_GameCalls;
        // With no script bound the screen asks nobody for permission. Tests about the script
        // replace this entry.
        g_GameCalls.levelScriptBound = [] { return 0; };
        savedSoldierCalls = g_PlayerScreenSoldierCalls;
        // The double also puts the item in hand, because the screen looks at heldItem to choose
        // its selected entry and to skip an item already held.
        g_PlayerScreenSoldierCalls.equipItem = [](CHLOGrunt* soldier, CHLOItem* item)
        {
            s_Equipped.push_back(item);
            soldier->heldItem = item;
        };
        s_Equipped.clear();
        soldier = Soldier("SAS_Rifleman", 0, 1);
        // Empties the soldier's own inventory, so the carousel lists nothing but what a test gives
        // him.
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            soldier->inventory[slot] = nullptr;
        soldier->mediKitCount = 1;
        player.m_pControlledUnit = soldier;
        player.CreateWeaponScreen();
    }
    void TearDown() override
    {
        // The slots hold plain pointers to objects that the items vector owns. They are cleared
        // while the soldier still exists, before the world is taken down and the vector is
        // destroyed.
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            soldier->inventory[slot] = nullptr;
        soldier->heldItem = nullptr;
        player.DestroyScreens();
        g_PlayerScreenSoldierCalls = savedSoldierCalls;
        g_GameCalls = savedCalls;
        SquadWorld::TearDown();
    }
    CHLOItem* Carry(int32_t slot, const void* record, uint32_t count = 1)
    {
        // The vector holds owning pointers, so the addresses returned stay valid when it grows.
        items.push_back(MakeTestItem("PlayerScreensTest", static_cast<const InventoryStats*>(record), count));
        soldier->inventory[slot] = items.back().get();
        return items.back().get();
    }
    // A player of a player manager of its own, in charge of the fixture's
    // soldier, as the game's screens find him; the manager the game had
    // comes back when it goes.
    struct ManagedPlayer
    {
        // The old manager is remembered in the initialiser, before the body replaces the global.
        // If no player can be added, own stays null, which the tests check before they use it.
        explicit ManagedPlayer(CHLOGrunt* soldier) : saved(g_pPlayerManager)
        {
            g_pPlayerManager = &manager;
            own = manager.AddPlayer();
            if (own)
                own->m_pControlledUnit = soldier;
        }
        ~ManagedPlayer()
        {
            // The players are removed while their manager is still the global one, and only then
            // does the old one return.
            manager.RemoveAll();
            g_pPlayerManager = saved;
        }
        // A copy would run the destructor a second time and put the old manager back twice.
        ManagedPlayer(const ManagedPlayer&) = delete;
        ManagedPlayer& operator=(const ManagedPlayer&) = delete;
        CPlayerManager manager;
        CPlayerManager* saved;
        CLocalPlayer* own = nullptr;
    };
    // The inventory slots the open screen lists, top to bottom (the
    // fixture's player's unless another is named).
    std::vector<CHLOItem*> Listed(const CLocalPlayer* of = nullptr)
    {
        std::vector<CHLOItem*> out;
        // Entry ids start at 1061 and follow the order on the screen, not the inventory slot. Ids
        // without an item give null and are passed over.
        for (int32_t id = 1061; id < 1061 + GRUNT_INVENTORY_SLOTS; ++id)
            if (CHLOItem* item = (of ? of : &player)->WeaponScreenItem(id))
                out.push_back(item);
        return out;
    }

    CHLOGrunt* soldier = nullptr;
    CLocalPlayer player;
    std::vector<TrackedPtr<CHLOItem>> items;
    GameUpwardCalls savedCalls{};
    PlayerScreenSoldierCalls savedSoldierCalls{};
};
} // namespace

TEST_F(PlayerScreensTest, PlayerScreensTheWeaponScreenListsItemsByKindWithTheHeldOneSelected)
{
    const WeaponStats rifle = TestWeaponRecord(WEAPON_ASSAULT_RIFLE),
                      pistol = TestWeaponRecord(WEAPON_PISTOL), grenade = TestWeaponRecord(WEAPON_GRENADE),
                      fist = TestWeaponRecord(WEAPON_FIST);
    const InventoryStats kit = TestItemRecord(STAT_MEDI_KIT),
                         goggles = TestItemRecord(STAT_NIGHT_VISION_GOGGLES);
    // The slots are filled in another order than the one expected, so a list that just followed
    // the slots would fail.
    CHLOItem* a = Carry(0, &rifle, 90);
    CHLOItem* p = Carry(1, &pistol, 20);
    CHLOItem* g = Carry(2, &grenade, 2);
    CHLOItem* k = Carry(3, &kit, 1);
    CHLOItem* n = Carry(4, &goggles);
    // Two items that must not appear: the fist because of its class, the second grenade because
    // its count is 0.
    Carry(5, &fist);
    Carry(6, &grenade, 0);
    soldier->heldItem = p;

    player.ShowWeaponScreen(1);
    EXPECT_EQ(player.m_WeaponScreenOpen, 1);
    EXPECT_EQ(Listed(), (std::vector<CHLOItem*>{k, g, a, p, n}))
        << "medical kit, grenade, rifle, pistol, goggles; no fist and no empty grenade";
    // The pistol is fourth in the list, and 1061 + 3 = 1064, although it sits in inventory slot 1.
    EXPECT_EQ(player.m_pWeaponScreen->menu->GetSelectedId(), 1064) << "the pistol in hand";

    // The kit item still has a count of 1. The soldier's own mediKitCount decides whether it is
    // listed.
    soldier->mediKitCount = 0;
    player.FillWeaponScreen(soldier);
    EXPECT_EQ(Listed(), (std::vector<CHLOItem*>{g, a, p, n})) << "a used-up kit is left out";
}

TEST_F(PlayerScreensTest, PlayerScreensChoosingAnEntryTakesItsItemInHandAndCloses)
{
    const WeaponStats rifle = TestWeaponRecord(WEAPON_ASSAULT_RIFLE),
                      pistol = TestWeaponRecord(WEAPON_PISTOL);
    CHLOItem* a = Carry(0, &rifle, 90);
    CHLOItem* p = Carry(1, &pistol, 20);
    soldier->heldItem = p;
    player.ShowWeaponScreen(1);
    // The rifle comes before the pistol, so 1061 is the rifle and 1062 the pistol.
    player.ProcessWeaponScreen(1061);
    EXPECT_EQ(s_Equipped, (std::vector<CHLOItem*>{a}));
    EXPECT_EQ(player.m_WeaponScreenOpen, 0);

    player.ShowWeaponScreen(1);
    // The equip double has put the rifle in hand, so the same id now names the held item.
    player.ProcessWeaponScreen(1061);
    EXPECT_EQ(s_Equipped.size(), 1u) << "the item already in hand is not taken again";
    soldier->health = 0.0f;
    // The pistol is not in hand, so a living soldier would take it. Only his health of 0 stands
    // against it.
    player.ProcessWeaponScreen(1062);
    EXPECT_EQ(s_Equipped.size(), 1u) << "a dead soldier chooses nothing";
    player.ProcessWeaponScreen(1099);
    EXPECT_EQ(s_Equipped.size(), 1u);
}

TEST_F(PlayerScreensTest, PlayerScreensABoundLevelScriptIsAskedByItsEventNumbersAndMayRefuse)
{
    // Static so that the lambda can reach it without a capture, and cleared because a static
    // outlives one run of the test.
    static std::vector<int32_t> codes;
    codes.clear();
    g_GameCalls.levelScriptBound = [] { return 1; };
    // The script refuses every question: the answer word goes to 0.
    g_GameCalls.levelEvent = [](int32_t code, int32_t* args)
    {
        codes.push_back(code);
        if (code == 46)
            args[3] = 0;
        return 0;
    };
    const WeaponStats rifle = TestWeaponRecord(WEAPON_ASSAULT_RIFLE),
                      pistol = TestWeaponRecord(WEAPON_PISTOL);
    Carry(0, &rifle, 90);
    soldier->heldItem = Carry(1, &pistol, 20);
    player.ShowWeaponScreen(1);
    player.ProcessWeaponScreen(1061);
    // Exactly one event is expected, which also shows that opening the screen asks the script
    // nothing.
    EXPECT_EQ(codes, std::vector<int32_t>{46}) << "EVENT_QUERY_SELECT_ITEM";
    EXPECT_TRUE(s_Equipped.empty()) << "refused, the rifle stays where it is";

    codes.clear();
    player.ShowWeaponScreen(1);
    player.ChangeFireMode(1);
    EXPECT_EQ(codes, std::vector<int32_t>{55}) << "EVENT_FIRE_MODE_CHANGED";
}

TEST_F(PlayerScreensTest, PlayerScreensFireModeKeysStepTheSelectedWeapon)
{
    WeaponStats rifle = TestWeaponRecord(WEAPON_ASSAULT_RIFLE);
    // The record's modes are a set of bits. With two of them, one step has exactly one place to
    // go.
    rifle.fireModes = FIREMODE_SINGLE | FIREMODE_BURST;
    auto* a = static_cast<CHLOWeapon*>(Carry(0, &rifle, 90));
    a->fireMode = FIREMODE_SINGLE;
    soldier->heldItem = a;
    player.ShowWeaponScreen(1);
    // The held rifle is selected when the screen opens, and the fire-mode keys act on the selected
    // entry.
    EXPECT_EQ(player.SelectedScreenItem(), a);
    EXPECT_EQ(player.ChangeFireMode(1), 1);
    EXPECT_EQ(a->fireMode, FIREMODE_BURST);
    EXPECT_EQ(getFireModeText(a), 0xf87f6c4eu);
    a->triggerPressed = 1;
    // A refused step returns 0 and a step taken returns 1.
    EXPECT_EQ(player.ChangeFireMode(1), 0) << "not while the trigger is held";
}

TEST(PlayerScreenTexts, PlayerScreensPromptsAndCarouselCentres)
{
    EXPECT_EQ(getContextPromptText(3, nullptr), 0x43c36eacu);
    // Two different prompt codes share one text, while 0 and the unknown 99 both give 0, meaning
    // no text.
    EXPECT_EQ(getContextPromptText(25, nullptr), 0x43c36eacu);
    EXPECT_EQ(getContextPromptText(13, nullptr), 0x2f942ab6u);
    EXPECT_EQ(getContextPromptText(0, nullptr), 0u);
    EXPECT_EQ(getContextPromptText(99, nullptr), 0u);

    CPlayerManager manager;
    CPlayerManager* saved = g_pPlayerManager;
    g_pPlayerManager = &manager;
    // The factor depends on the number of players and on the view. With one or two players it is
    // 0.55, view 0 of three keeps that, and the remaining views listed have 0.63 or 0.5. With no
    // players it is 0.
    const struct
    {
        int16_t players;
        int32_t viewport;
        float factor;
    } cases[] = {{0, 0, 0.0f},  {1, 0, 0.55f}, {2, 1, 0.55f}, {3, 0, 0.55f},
                 {3, 1, 0.63f}, {3, 2, 0.5f},  {4, 1, 0.63f}, {4, 3, 0.5f}};
    for (const auto& c : cases)
    {
        // The count is set by hand and no players are created, since the layout needs just the
        // number.
        manager.m_PlayerCount = c.players;
        EXPECT_EQ(getCarouselCentreFactor(c.viewport), c.factor)
            << c.players << " players, view " << c.viewport;
    }
    // The count goes back to 0 before the manager is destroyed, as there are no players behind it.
    manager.m_PlayerCount = 0;
    g_pPlayerManager = saved;
}

TEST_F(PlayerScreensTest, PlayerScreensLettingInventoryGoChoosesTheHighlightedEntry)
{
    ManagedPlayer managed(soldier);
    CLocalPlayer* own = managed.own;
    ASSERT_NE(own, nullptr);
    const WeaponStats rifle = TestWeaponRecord(WEAPON_ASSAULT_RIFLE),
                      pistol = TestWeaponRecord(WEAPON_PISTOL);
    CHLOItem* a = Carry(0, &rifle, 90);
    CHLOItem* p = Carry(1, &pistol, 20);
    soldier->heldItem = a;
    own->ShowWeaponScreen(1);
    // The first number is the row counted from 0, the second the entry's id, so both name the
    // pistol. The rifle stays in hand until the key is let go.
    own->m_pWeaponScreen->menu->SetSelection(1, 1062);

    own->m_ControlStates[CONTROL_INVENTORY] = CONTROL_STATE_DOWN;
    own->UpdateScreens();
    EXPECT_EQ(own->m_WeaponScreenOpen, 1) << "open while INVENTORY is held";
    EXPECT_TRUE(s_Equipped.empty());
    // The release is marked for this one frame beside the up state. It is what makes UpdateScreens
    // choose the highlighted entry and close.
    own->m_ControlStates[CONTROL_INVENTORY] = CONTROL_STATE_UP | CONTROL_STATE_RELEASED;
    own->UpdateScreens();
    EXPECT_EQ(own->m_WeaponScreenOpen, 0);
    EXPECT_EQ(s_Equipped, (std::vector<CHLOItem*>{p}));
}

// The last use of the kit from the carousel leaves the rifle in hand; the
// used-up kit leaves the carousel, so letting INVENTORY go takes no empty kit
// in hand.
TEST_F(PlayerScreensTest, PlayerScreensTheKitsLastUseFromTheCarouselLeavesTheWeaponInHand)
{
    ManagedPlayer managed(soldier);
    CLocalPlayer* own = managed.own;
    ASSERT_NE(own, nullptr);
    const WeaponStats rifle = TestWeaponRecord(WEAPON_ASSAULT_RIFLE),
                      pistol = TestWeaponRecord(WEAPON_PISTOL);
    const InventoryStats kitRecord = TestItemRecord(STAT_MEDI_KIT);
    CHLOItem* a = Carry(0, &rifle, 90);
    CHLOItem* p = Carry(1, &pistol, 20);
    CHLOItem* kit = Carry(2, &kitRecord, 1);
    // Carry fills the slot but sets no owner, so the test links the kit to its soldier itself.
    kit->owner = soldier;
    // The previous item is the pistol on purpose: if using up the kit made him fall back to it,
    // heldItem would show the pistol and not the rifle.
    soldier->previousItem = p;
    soldier->heldItem = a;
    // Half health gives the kit something to heal.
    soldier->health = soldier->GetMaxHealth() * 0.5f;
    own->ShowWeaponScreen(1);
    // The kit lies in slot 2 but is listed first by its kind, so it has row 0 and id 1061.
    own->m_pWeaponScreen->menu->SetSelection(0, 1061);
    ASSERT_EQ(own->SelectedScreenItem(), kit);

    EXPECT_EQ(own->UseSelectedItem(1), 1);
    EXPECT_EQ(kit->GetCount(), 0u);
    EXPECT_EQ(soldier->mediKitCount, 0);
    EXPECT_EQ(soldier->heldItem, a) << "the kit was never in his hand: the rifle stays";
    // The list is rebuilt while the screen stays open. The rifle moves up to 1061, so an id
    // remembered from before the use would now name another item.
    EXPECT_EQ(Listed(own), (std::vector<CHLOItem*>{a, p})) << "the used-up kit is gone from the carousel";
    EXPECT_EQ(own->SelectedScreenItem(), a) << "the carousel stands on the rifle in hand";

    own->m_ControlStates[CONTROL_INVENTORY] = CONTROL_STATE_UP | CONTROL_STATE_RELEASED;
    // The selected entry is the rifle he already holds, so closing the screen equips nothing.
    own->UpdateScreens();
    EXPECT_EQ(own->m_WeaponScreenOpen, 0);
    EXPECT_TRUE(s_Equipped.empty()) << "nothing new is taken in hand";
    EXPECT_EQ(soldier->heldItem, a);
}

TEST_F(PlayerScreensTest, PlayerScreensGogglesSwitchTheViewAndDressTheSquadUnlessTheScriptRefuses)
{
    // Statics again, for the hooks without captures: who was given which face item, what the
    // script was asked, and what it answers.
    static std::vector<std::pair<CHLOGrunt*, CHLOItem*>> worn;
    static std::vector<std::vector<int32_t>> asked;
    static int32_t answer = 0;
    worn.clear();
    asked.clear();
    g_PlayerScreenSoldierCalls.attachFaceItem = [](CHLOGrunt* who, CHLOItem* item) {
        worn.push_back({who, item});
    };
    g_GameCalls.levelScriptBound = [] { return 1; };
    g_GameCalls.levelEvent = [](int32_t code, int32_t* args)
    {
        if (code == 86)
        {
            // The words are copied before the answer is written, because args[2] serves both ways:
            // it comes in as 1 and goes back as the script's decision.
            asked.push_back({args[0], args[1], args[2]});
            args[2] = answer;
        }
        return 0;
    };
    CScreenEffects effects(0);
    // Puts the old effects back when the test ends, also when an ASSERT leaves it early. Being
    // declared after effects it is destroyed first, so the global does not point at a destroyed
    // object.
    struct Restore
    {
        CScreenEffects* kept = g_pViewScreenEffects[0];
        ~Restore() { g_pViewScreenEffects[0] = kept; }
    } restore;
    g_pViewScreenEffects[0] = &effects;
    // The mate is on the soldier's side, 0, and the enemy on side 1. The enemy must not turn up in
    // the list of wearers.
    CHLOGrunt* mate = Soldier("SAS_Rifleman", 0, 2);
    CHLOGrunt* enemy = Soldier("SAS_Rifleman", 1, 3);
    ASSERT_NE(enemy, nullptr);
    const InventoryStats goggles = TestItemRecord(STAT_NIGHT_VISION_GOGGLES);
    CHLOItem* nvg = Carry(0, &goggles);
    soldier->heldItem = nvg;

    answer = 0;
    // The return value says that the item was handled, not that the view changed: it is 1 even
    // when the script refuses.
    EXPECT_EQ(player.UseSelectedItem(1), 1) << "the goggles were the item used";
    EXPECT_EQ(asked, (std::vector<std::vector<int32_t>>{{soldier->id, 0, 1}}));
    EXPECT_EQ(effects.GetNightVision(), 0) << "refused";
    EXPECT_TRUE(worn.empty());

    answer = 1;
    EXPECT_EQ(player.UseSelectedItem(1), 1);
    EXPECT_EQ(effects.GetNightVision(), 1);
    EXPECT_EQ(player.m_NightVisionToggled, 1);
    // His side's soldiers put the goggles on, newest first in the active
    // list (the other side's keep theirs off).
    EXPECT_EQ(worn, (std::vector<std::pair<CHLOGrunt*, CHLOItem*>>{{mate, nvg}, {soldier, nvg}}));
    worn.clear();
    // The script still agrees, so a second use switches the view off again. Taking the goggles off
    // goes through the same call with a null item, for the same soldiers in the same order.
    player.UseSelectedItem(1);
    EXPECT_EQ(effects.GetNightVision(), 0);
    EXPECT_EQ(worn, (std::vector<std::pair<CHLOGrunt*, CHLOItem*>>{{mate, nullptr}, {soldier, nullptr}}));
}
