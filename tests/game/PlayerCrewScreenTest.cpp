// The crew screen of a soldier riding a vehicle, over a double of the
// vehicle's answers: the seat entries by the vehicle record (driver, weapon
// seats with their weapons' icons, passengers), the entry of his seat, his
// items at a mounted weapon of his own, choosing a seat.

#include "game/PlayerScreens.h"

#include "game/GameCalls.h"
#include "game/LocalPlayer.h"
#include "render/text/OrvaneMenu.h"
#include "support/ItemRecords.h"
#include "support/RecordingVehicle.h"
#include "support/SquadWorld.h"
#include "units/HLOVehicle.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The doubles in SetUp are lambdas that capture nothing, so what they answer has to sit in file
// variables. SetUp does not reset the seat kind and index; each test sets both before it asks for
// entries.
int32_t s_SeatKind = CREW_SEAT_NOT_ABOARD;
int32_t s_SeatIndex = 0;
const VehicleStats* s_Vehicle = nullptr;
// The seats asked for through changeSeat, in order. The double only notes them and moves nobody.
std::vector<int32_t> s_SeatsTaken;

// A vehicle record with five crew places and two weapon slots, and one soldier aboard whom the
// local player controls. The screen is created last, when the soldier and the record are in place.
class PlayerCrewScreenTest : public SquadWorld
{
protected:
    void SetUp() override
    {
        SquadWorld::SetUp();
        // Both call tables are process-wide, so they are copied whole before any entry is replaced
        // and put back in TearDown.
        savedCalls = g_GameCalls;
        g_GameCalls.levelScriptBound = [] { return 0; };
        savedVehicle = g_PlayerCrewVehicleCalls;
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
        g_PlayerCrewVehicleCalls.seatWeapon = [](CHLOVehicle*, int32_t) -> CHLOItem* { return nullptr; };
        s_SeatsTaken.clear();
        s_Vehicle = &vehicle;
        propulsion.propulsionType = PROPULSION_WHEELS;
        // Five places: the driver, one for each of the two weapon slots, and two passengers for
        // the rest.
        base.crewSize = 5;
        base.propulsion = &propulsion;
        vehicle.baseStats = &base;
        vehicle.weaponSlotCount = 2;
        gunA.interfaceImage = 60;
        // No image of its own: the seat then shows sprite 30 in the table below, where the first
        // gun shows its own 60.
        gunB.interfaceImage = -1;
        vehicle.weapons[0] = &gunA;
        vehicle.weapons[1] = &gunB;
        soldier = Soldier("SAS_Rifleman", 0, 1);
        // The soldier borrows a member of this fixture. TearDown takes the pointer away again
        // before the world, which outlives the member's use, is shut down.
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
    // Asks the filling function directly, without opening a screen, and keeps only the entries it
    // reports as filled. The index of the chosen entry comes back through the pointer.
    std::vector<CrewScreenEntry> Entries(int32_t* selected)
    {
        CrewScreenEntry entries[33];
        const int32_t n =
            fillCrewScreenEntries(&vehicle, s_SeatKind, s_SeatIndex, soldier, entries, selected);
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
    // The index counts along the whole row of seats, not among the weapon seats: with the driver
    // at 0 and the guns at 1 and 2, this is the second gun.
    s_SeatIndex = 2;
    int32_t selected = -1;
    const std::vector<CrewScreenEntry> seats = Entries(&selected);
    ASSERT_EQ(seats.size(), 5u);
    // Ids run with the seats from 1301, so seat 3 is 1304. The two seats left after the driver and
    // the guns share one passenger sprite.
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
    // The soldier's answer is changed too, so that it points at the first seat of the mount.
    s_SeatKind = CREW_SEAT_DRIVER;
    s_SeatIndex = 0;
    const std::vector<CrewScreenEntry> mount = Entries(&selected);
    ASSERT_EQ(mount.size(), 5u);
    EXPECT_EQ(mount[0].sprite, 60);
    EXPECT_EQ(mount[0].kind, CREW_SEAT_WEAPON);

    // At a mounted weapon of his own (action 64) his items follow the seats,
    // the one in hand selected.
    const WeaponStats rifleRecord = TestWeaponRecord(WEAPON_ASSAULT_RIFLE);
    const InventoryStats kitRecord = TestItemRecord(STAT_MEDI_KIT);
    TrackedPtr<CHLOItem> rifle = MakeTestItem("PlayerCrewScreenTest", &rifleRecord, 30);
    TrackedPtr<CHLOItem> kit = MakeTestItem("PlayerCrewScreenTest", &kitRecord, 2);
    // The test owns both items and the soldier only borrows them, so his own pointers are kept to
    // be put back.
    CHLOItem* kept[2] = {soldier->inventory[0], soldier->inventory[1]};
    CHLOItem* keptHeld = soldier->heldItem;
    soldier->inventory[0] = rifle.get();
    soldier->inventory[1] = kit.get();
    soldier->heldItem = rifle.get();
    soldier->mediKitCount = 2;
    const int32_t keptAction = soldier->action;
    soldier->action = 64;
    const std::vector<CrewScreenEntry> withItems = Entries(&selected);
    // Everything is put back before the next ASSERT, because a failing ASSERT leaves the test at
    // once and the soldier would keep pointers to items that are gone.
    soldier->action = keptAction;
    soldier->inventory[0] = kept[0];
    soldier->inventory[1] = kept[1];
    soldier->heldItem = keptHeld;
    // Five seats and two items. Item ids start at 1310 whatever the number of seats, and the kit's
    // value matches the inventory slot it was put in.
    ASSERT_EQ(withItems.size(), 7u);
    EXPECT_EQ(withItems[5].id, 1310);
    EXPECT_EQ(withItems[5].value, 1) << "the kit first";
    EXPECT_EQ(withItems[6].id, 1311);
    // The rifle lies in slot 0 but is listed after the kit, so the selection is a position in the
    // list (5 seats, kit at 5, rifle at 6) and not a slot number.
    EXPECT_EQ(selected, 6) << "the rifle in hand";

    // The weapon slots are still in the record, yet a crew of zero must leave the list empty.
    base.crewSize = 0;
    EXPECT_TRUE(Entries(&selected).empty()) << "no crew, no seats";
}

TEST_F(PlayerCrewScreenTest, CrewScreenOpensOnHisSeatAndChoosingASeatMovesHim)
{
    s_SeatKind = CREW_SEAT_OTHER;
    s_SeatIndex = 3;
    // Only the flag is set, to give the crew screen something to close.
    player.m_WeaponScreenOpen = 1;
    player.ShowCrewScreen(1);
    EXPECT_EQ(player.m_CrewScreenOpen, 1);
    EXPECT_EQ(player.m_WeaponScreenOpen, 0) << "one screen at a time";
    COrvaneMenu& menu = *player.m_pCrewScreen->menu;
    EXPECT_EQ(menu.GetEntryCount(), 5);
    // Seat 3 on the row that starts at 1301.
    EXPECT_EQ(menu.GetSelectedId(), 1304);
    EXPECT_EQ(player.SelectedScreenItem(), nullptr) << "a seat is no item";

    // The screen is given an entry's id and must hand on the seat behind it: 1302 stands for seat
    // 1. The choice also closes the screen.
    player.ProcessCrewScreen(1302);
    EXPECT_EQ(s_SeatsTaken, std::vector<int32_t>{1});
    EXPECT_EQ(player.m_CrewScreenOpen, 0);

    // The refusal must come before the seat call: the list still holds just the one seat from
    // above.
    soldier->health = 0.0f;
    player.ShowCrewScreen(1);
    player.ProcessCrewScreen(1301);
    EXPECT_EQ(s_SeatsTaken.size(), 1u) << "a dead soldier takes no seat";
}
