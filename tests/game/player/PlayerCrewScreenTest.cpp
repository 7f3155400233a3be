// The crew screen of a soldier riding a vehicle, over a double of the
// vehicle's answers: the seat entries by the vehicle record (driver, weapon
// seats with their weapons' icons, passengers), the entry of his seat, his
// items at a mounted weapon of his own, choosing a seat, the choice while
// the carousel glides and the shortcut keys over his items.

#include "game/player/PlayerScreens.h"

#include "Tessaro3/Core/Input.h"
#include "game/GameCalls.h"
#include "game/controls/ControlMapper.h"
#include "game/player/LocalPlayer.h"
#include "render/text/OrvaneMenu.h"
#include "support/files/ItemRecords.h"
#include "support/world/RecordingVehicle.h"
#include "support/world/SquadWorld.h"
#include "units/objects/HLOVehicle.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Runs the crew screen of a local player twice over: directly through fillCrewScreenEntries, and
// through ShowCrewScreen and ProcessCrewScreen on a real menu. The fixture swaps the global call
// tables for lambdas that answer from the variables below, so a test sets the seat kind and index
// first, then fills or opens the list. What a choice did is read back from the recorded seats or
// from the soldier's held item. A derived fixture adds a control mapper, four items and an open
// screen. Both put back in TearDown the tables, mapper and soldier fields they saved.
int32_t s_SeatKind = CREW_SEAT_NOT_ABOARD;
int32_t s_SeatIndex = 0;
// The doubles capture nothing, so whatever they answer has to live at file scope; SetUp points
// this at the running test's own record.
const VehicleStats* s_Vehicle = nullptr;
// Seat numbers in the order they were asked for. SetUp empties it, but nothing does within a test,
// so later expectations include the earlier choices.
std::vector<int32_t> s_SeatsTaken;

class PlayerCrewScreenTest : public SquadWorld
{
protected:
    void SetUp() override
    {
        SquadWorld::SetUp();
        savedCalls = g_GameCalls;
        g_GameCalls.levelScriptBound = [] { return 0; };
        savedVehicle = g_PlayerCrewVehicleCalls;
        // The kind is the return value and the index goes out through the pointer. SetUp leaves
        // both variables as they were, so a test must set them itself before it relies on his
        // seat.
        g_PlayerCrewVehicleCalls.getCrewSeat = [](CHLOVehicle*, CHLOGrunt*, int32_t* index)
        {
            *index = s_SeatIndex;
            return s_SeatKind;
        };
        g_PlayerCrewVehicleCalls.vehicleStats = [](CHLOVehicle*) { return s_Vehicle; };
        g_PlayerCrewVehicleCalls.changeSeat = [](CHLOVehicle*, CHLOGrunt*, int32_t seat)
        {
            s_SeatsTaken.push_back(seat);
            return 1;
        };
        // No seat has a weapon item here; the icons the test expects come from the weapon records
        // of the vehicle instead.
        g_PlayerCrewVehicleCalls.seatWeapon = [](CHLOVehicle*, int32_t) -> CHLOItem* { return nullptr; };
        s_SeatsTaken.clear();
        s_Vehicle = &vehicle;
        propulsion.propulsionType = PROPULSION_WHEELS;
        // Five places with two weapon slots: one driver, two gunners, and the remaining two are
        // passengers.
        base.crewSize = 5;
        base.propulsion = &propulsion;
        vehicle.baseStats = &base;
        vehicle.weaponSlotCount = 2;
        gunA.interfaceImage = 60;
        // A negative image means the record brings no icon; the entry for this gun is expected
        // with sprite 30 in its place.
        gunB.interfaceImage = -1;
        vehicle.weapons[0] = &gunA;
        vehicle.weapons[1] = &gunB;
        soldier = Soldier("SAS_Rifleman", 0, 1);
        // The ride is a member of the fixture while the soldier belongs to the squad world, so
        // this link has to be cut again before the world is torn down.
        soldier->vehicle = &ride;
        player.m_pControlledUnit = soldier;
        player.CreateCrewScreen();
    }
    void TearDown() override
    {
        soldier->vehicle = nullptr;
        player.DestroyScreens();
        g_PlayerCrewVehicleCalls = savedVehicle;
        g_GameCalls = savedCalls;
        SquadWorld::TearDown();
    }
    // Asks for the list without opening a menu, from the current seat variables and the soldier's
    // present state. The selected value is a position in the list, not an entry id: seat 2 gives
    // 2, not 1303.
    std::vector<CrewScreenEntry> Entries(int32_t* selected)
    {
        CrewScreenEntry entries[33];
        const int32_t n =
            fillCrewScreenEntries(&vehicle, s_SeatKind, s_SeatIndex, soldier, entries, selected);
        // Copies the n filled entries alone; the rest of the buffer is uninitialised.
        return std::vector<CrewScreenEntry>(entries, entries + n);
    }

    CHLOGrunt* soldier = nullptr;
    CLocalPlayer player;
    PropulsionStats propulsion{};
    BaseVehicleStats base{};
    VehicleStats vehicle{};
    RecordingVehicle ride;
    WeaponStats gunA{}, gunB{};
    GameUpwardCalls savedCalls{};
    PlayerCrewVehicleCalls savedVehicle{};
};
} // namespace

TEST_F(PlayerCrewScreenTest, CrewScreenSeatsFollowTheVehicleRecord)
{
    s_SeatKind = CREW_SEAT_WEAPON;
    s_SeatIndex = 2;
    int32_t selected = -1;
    const std::vector<CrewScreenEntry> seats = Entries(&selected);
    // Fatal on purpose: the loop below indexes the expected rows by the returned size, so a longer
    // list would read past them.
    ASSERT_EQ(seats.size(), 5u);
    // Ids run on from 1301 by seat number. The sprites show the sources: 35 for the driver, 60
    // from the first gun's record, 30 for the gun without an image, 78 for passengers.
    const struct
    {
        int16_t id;
        int32_t seat, sprite, kind;
    } expected[] = {{1301, 0, 35, CREW_SEAT_DRIVER},
                    {1302, 1, 60, CREW_SEAT_WEAPON},
                    {1303, 2, 30, CREW_SEAT_WEAPON},
                    {1304, 3, 78, CREW_SEAT_OTHER},
                    {1305, 4, 78, CREW_SEAT_OTHER}};
    for (size_t i = 0; i < seats.size(); ++i)
    {
        EXPECT_EQ(seats[i].id, expected[i].id) << i;
        EXPECT_EQ(seats[i].value, expected[i].seat) << i;
        EXPECT_EQ(seats[i].sprite, expected[i].sprite) << i;
        EXPECT_EQ(seats[i].kind, expected[i].kind) << i;
    }
    EXPECT_EQ(selected, 2) << "his own weapon seat";

    // A fixed mount has no driver: its weapon comes first.
    propulsion.propulsionType = PROPULSION_NONE;
    s_SeatKind = CREW_SEAT_DRIVER;
    s_SeatIndex = 0;
    const std::vector<CrewScreenEntry> mount = Entries(&selected);
    // The crew size still decides the length: without a driver the list keeps five entries and the
    // seats after the guns fill up.
    ASSERT_EQ(mount.size(), 5u);
    EXPECT_EQ(mount[0].sprite, 60);
    EXPECT_EQ(mount[0].kind, CREW_SEAT_WEAPON);

    // At a mounted weapon of his own (action 64) his items follow the seats,
    // the one in hand selected.
    const WeaponStats rifleRecord = TestWeaponRecord(WEAPON_ASSAULT_RIFLE);
    const InventoryStats kitRecord = TestItemRecord(STAT_MEDI_KIT);
    TrackedPtr<CHLOItem> rifle = MakeTestItem("PlayerCrewScreenTest", &rifleRecord, 30);
    TrackedPtr<CHLOItem> kit = MakeTestItem("PlayerCrewScreenTest", &kitRecord, 2);
    // The rifle and kit are locals that die with this test, so the soldier's own pointers are
    // saved and put back before that.
    CHLOItem* kept[2] = {soldier->inventory[0], soldier->inventory[1]};
    CHLOItem* keptHeld = soldier->heldItem;
    soldier->inventory[0] = rifle.get();
    soldier->inventory[1] = kit.get();
    soldier->heldItem = rifle.get();
    soldier->mediKitCount = 2;
    const int32_t keptAction = soldier->action;
    // Set just around the call, since the list is built inside it; left at 64, the later check for
    // an empty list would run with items on offer.
    soldier->action = 64;
    const std::vector<CrewScreenEntry> withItems = Entries(&selected);
    soldier->action = keptAction;
    soldier->inventory[0] = kept[0];
    soldier->inventory[1] = kept[1];
    soldier->heldItem = keptHeld;
    ASSERT_EQ(withItems.size(), 7u);
    // Item ids start at 1310 whatever the number of seats, so there is a gap after 1305. For an
    // item the value is its inventory slot: the kit lies in slot 1.
    EXPECT_EQ(withItems[5].id, 1310);
    EXPECT_EQ(withItems[5].value, 1) << "the kit first";
    EXPECT_EQ(withItems[6].id, 1311);
    // His seat is still given as index 0, yet the item in hand wins the selection: five seats, the
    // kit at 5, the rifle at 6.
    EXPECT_EQ(selected, 6) << "the rifle in hand";

    base.crewSize = 0;
    EXPECT_TRUE(Entries(&selected).empty()) << "no crew, no seats";
}

TEST_F(PlayerCrewScreenTest, CrewScreenOpensOnHisSeatAndChoosingASeatMovesHim)
{
    s_SeatKind = CREW_SEAT_OTHER;
    s_SeatIndex = 3;
    // Opened by hand, so that its closing can be seen as the work of ShowCrewScreen.
    player.m_WeaponScreenOpen = 1;
    player.ShowCrewScreen(1);
    EXPECT_EQ(player.m_CrewScreenOpen, 1);
    EXPECT_EQ(player.m_WeaponScreenOpen, 0) << "one screen at a time";
    COrvaneMenu& menu = *player.m_pCrewScreen->menu;
    EXPECT_EQ(menu.GetEntryCount(), 5);
    EXPECT_EQ(menu.GetSelectedId(), 1304);
    EXPECT_EQ(player.SelectedScreenItem(), nullptr) << "a seat is no item";

    // 1302 is the entry of seat 1. Choosing it both asks the vehicle for the seat and closes the
    // screen.
    player.ProcessCrewScreen(1302);
    EXPECT_EQ(s_SeatsTaken, std::vector<int32_t>{1});
    EXPECT_EQ(player.m_CrewScreenOpen, 0);

    soldier->health = 0.0f;
    player.ShowCrewScreen(1);
    // The vehicle double would accept the change, so the unchanged size shows that the refusal
    // comes before the vehicle is asked.
    player.ProcessCrewScreen(1301);
    EXPECT_EQ(s_SeatsTaken.size(), 1u) << "a dead soldier takes no seat";
}

namespace
{
// Direction the scroll callbacks report: negative for up, positive for down, zero for no key held.
int32_t s_GlideNext = 0;

// The crew screen of a soldier working a mounted weapon of his own: five
// seats, then his medical kit, grenade, smoke grenade and rifle (in hand).
class PlayerCrewScreenKeysTest : public PlayerCrewScreenTest
{
protected:
    void SetUp() override
    {
        PlayerCrewScreenTest::SetUp();
        ASSERT_EQ(mapper.Create(1, 3, CONTROL_COUNT), 1);
        savedMapper = g_pControlMapper;
        g_pControlMapper = &mapper;
        // Binds key codes 59 to 63 to the five shortcuts; Shortcut() relies on the same numbering
        // when it writes key states.
        for (int32_t k = 0; k < 5; ++k)
            mapper.SetMapping(0, 0, CONTROL_SHORTCUT_1 + k, MakeInputCode(INPUT_KIND_KEY, 59 + k));
        ClearKeyStates();
        player.m_DeviceIndex = 0;
        savedEquip = g_PlayerScreenSoldierCalls;
        // Equipping is reduced to setting the held item, which lets a test read the chosen item
        // straight from the soldier.
        g_PlayerScreenSoldierCalls.equipItem = [](CHLOGrunt* who, CHLOItem* item) { who->heldItem = item; };
        // Clears his usual kit so that the four items below are the whole inventory; the entry
        // count of nine and the ids 1310 to 1313 depend on it.
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
        {
            kept[slot] = soldier->inventory[slot];
            soldier->inventory[slot] = nullptr;
        }
        rifle = MakeTestItem("PlayerCrewScreenKeysTest", &rifleRecord, 30);
        kit = MakeTestItem("PlayerCrewScreenKeysTest", &kitRecord, 1);
        grenade = MakeTestItem("PlayerCrewScreenKeysTest", &grenadeRecord, 2);
        smoke = MakeTestItem("PlayerCrewScreenKeysTest", &smokeRecord, 1);
        soldier->inventory[0] = rifle.get();
        soldier->inventory[1] = kit.get();
        soldier->inventory[2] = grenade.get();
        soldier->inventory[3] = smoke.get();
        keptHeld = soldier->heldItem;
        soldier->heldItem = rifle.get();
        soldier->mediKitCount = 1;
        keptAction = soldier->action;
        soldier->action = 64;
        s_SeatKind = CREW_SEAT_WEAPON;
        s_SeatIndex = 1;
        // Comes last because the list depends on the seat, the action and the items set above.
        player.ShowCrewScreen(1);
    }
    void TearDown() override
    {
        soldier->action = keptAction;
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            soldier->inventory[slot] = kept[slot];
        soldier->heldItem = keptHeld;
        // The shortcut test points this at items owned by the fixture, so it must not outlive
        // them.
        soldier->previousItem = nullptr;
        g_PlayerScreenSoldierCalls = savedEquip;
        ClearKeyStates();
        g_pControlMapper = savedMapper;
        PlayerCrewScreenTest::TearDown();
    }
    // One frame in which shortcut key n (1..5) went down.
    void Shortcut(int32_t n)
    {
        ClearKeyStates();
        g_KeyStates[58 + n] = BUTTON_PRESSED;
        player.ProcessCrewScreen(0);
        ClearKeyStates();
    }
    CHLOItem* Highlighted() { return player.CrewScreenItem(Menu().GetSelectedId()); }
    COrvaneMenu& Menu() { return *player.m_pCrewScreen->menu; }
    // The widget glides one way: a frame with the scroll key, then one without.
    void Glide(int32_t next)
    {
        // The carousel's layout scrolls smoothly (the screen's layout sets
        // it where the interface sheet is loaded).
        Menu().SetLayout(COrvaneMenu::LAYOUT_COLUMN_UP, 1);
        s_GlideNext = 0;
        Menu().SetInputCallbacks(
            nullptr, [](int32_t) { return int32_t(s_GlideNext < 0); },
            [](int32_t) { return int32_t(s_GlideNext > 0); }, nullptr, nullptr, 0, 0, 0, 0, 0);
        // One update with the direction set starts the glide and one without lets it run on. The
        // menu is then left between two entries, with a scroll value other than zero and the old
        // id still selected.
        s_GlideNext = next;
        Menu().Update();
        s_GlideNext = 0;
        Menu().Update();
    }

    CControlMapper mapper;
    CControlMapper* savedMapper = nullptr;
    PlayerScreenSoldierCalls savedEquip{};
    // The items refer to these records, so the records are declared first and destroyed last.
    const WeaponStats rifleRecord = TestWeaponRecord(WEAPON_ASSAULT_RIFLE);
    const WeaponStats grenadeRecord = TestWeaponRecord(WEAPON_GRENADE);
    const WeaponStats smokeRecord = TestWeaponRecord(WEAPON_SMOKE_GRENADE);
    const InventoryStats kitRecord = TestItemRecord(STAT_MEDI_KIT);
    TrackedPtr<CHLOItem> rifle, kit, grenade, smoke;
    CHLOItem* kept[GRUNT_INVENTORY_SLOTS] = {};
    CHLOItem* keptHeld = nullptr;
    int32_t keptAction = 0;
};
} // namespace

TEST_F(PlayerCrewScreenKeysTest, CrewScreenChoiceWhileGlidingIsTheNeighbourItGlidesToward)
{
    // Entries: seats 1301..1305, then kit 1310, grenade 1311, smoke 1312,
    // rifle 1313.
    ASSERT_EQ(Menu().GetEntryCount(), 9);
    ASSERT_EQ(Menu().GetSelectedId(), 1313) << "the rifle in hand";

    // Gliding down from the last seat: the choice is the first item entry
    // (the next entry, not the next id).
    Menu().SetSelection(4, 1305);
    Glide(1);
    ASSERT_GT(Menu().GetScrollValue(), 0.0f);
    ASSERT_EQ(Menu().GetSelectedId(), 1305) << "still between two entries";
    // The menu hands over 1305, the entry it is leaving. The next id would be 1306, which does not
    // exist; the next entry is the kit at position 5.
    player.ProcessCrewScreen(1305);
    EXPECT_EQ(soldier->heldItem, kit.get());
    EXPECT_TRUE(s_SeatsTaken.empty());
    EXPECT_EQ(player.m_CrewScreenOpen, 0);

    // Gliding up from the first item: the last seat.
    player.ShowCrewScreen(1);
    Menu().SetSelection(5, 1310);
    Glide(-1);
    ASSERT_LT(Menu().GetScrollValue(), 0.0f);
    player.ProcessCrewScreen(1310);
    // The id passed in was the kit's, but the entry above it is position 4, seat 4.
    EXPECT_EQ(s_SeatsTaken, std::vector<int32_t>{4});

    // Standing still, the choice stands.
    player.ShowCrewScreen(1);
    // No Glide() follows, so the id passed in is taken as it is: seat 1 is added after the earlier
    // 4.
    Menu().SetSelection(1, 1302);
    player.ProcessCrewScreen(1302);
    EXPECT_EQ(s_SeatsTaken, (std::vector<int32_t>{4, 1}));
}

TEST_F(PlayerCrewScreenKeysTest, CrewScreenShortcutsPickAmongHisItemsOnly)
{
    Shortcut(2);
    EXPECT_EQ(Menu().GetSelectedId(), 1310) << "the first item entry, not the driver's seat";
    Shortcut(1);
    EXPECT_EQ(Highlighted(), rifle.get()) << "the last entry";
    Shortcut(4);
    EXPECT_EQ(Highlighted(), grenade.get()) << "the first explosive grenade";
    EXPECT_EQ(player.m_StanceLatch, 1);
    Shortcut(5);
    EXPECT_EQ(Highlighted(), smoke.get()) << "the first smoke grenade";

    // SHORTCUT_3: his previous item while he carries it and it is not
    // highlighted; otherwise (or when it is a spent hand grenade) the item
    // in hand.
    soldier->previousItem = grenade.get();
    Shortcut(3);
    EXPECT_EQ(Highlighted(), grenade.get());
    Shortcut(3);
    EXPECT_EQ(Highlighted(), rifle.get()) << "the grenade was highlighted already";
    grenade->count = 0;
    // Moves the highlight to the kit first, so that the empty count, and not a highlighted
    // grenade, is what rules the previous item out.
    Shortcut(2);
    Shortcut(3);
    EXPECT_EQ(Highlighted(), rifle.get()) << "a spent grenade is not offered";
    soldier->previousItem = kit.get();
    // The menu was filled earlier and previousItem still points at the kit; what he carries is
    // looked up in the inventory at the time of the key.
    soldier->inventory[1] = nullptr;
    // Highlights the smoke grenade beforehand, so landing on the rifle proves that the last key
    // moved the selection.
    Shortcut(5);
    Shortcut(3);
    EXPECT_EQ(Highlighted(), rifle.get()) << "a kit he no longer carries is not offered";
}
