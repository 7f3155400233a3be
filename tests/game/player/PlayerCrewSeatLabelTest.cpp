// The crew screen's line for a seat: the seat's label from the vehicle
// record in the locale, by the kind of the seat (the driver's label, the name
// of the seat's weapon, the passengers' label), and nothing on foot. With the
// screen open it names the seat the screen has selected, else his own.

#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "render/text/OrvaneMenu.h"
#include "support/TestLocale.h"
#include "support/world/RecordingVehicle.h"
#include "support/world/SquadWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Reads CrewSeatLabel() against a small locale and a jeep with one gun and four places. The
// vehicle record holds hashed text keys, the locale turns them into text, and the seat number
// picks which key is used. That number comes from the rider's seat, or from the menu's selection
// while the crew screen is open. TearDown destroys the screens and cuts the link to the jeep
// before it drops the locale and the world.
class PlayerCrewSeatLabelTest : public SquadWorld
{
protected:
    void SetUp() override
    {
        SquadWorld::SetUp();
        locale = std::make_unique<TestLocale>(
            "crew-seat-label",
            std::vector<std::pair<std::string, std::u16string>>{
                {"TXT_JEEP_DRIVER", u"Driver"}, {"TXT_JEEP_REAR", u"Rear bench"}, {"TXT_M60", u"M60"}});
        // The same strings are keys of the test locale; a key changed in one place alone would no
        // longer find its text.
        record.driverLabelId = HashString("TXT_JEEP_DRIVER");
        record.passengerLabelId = HashString("TXT_JEEP_REAR");
        gun.nameKey = HashString("TXT_M60");
        record.weaponSlotCount = 1;
        record.weapons[0] = &gun;
        propulsion.propulsionType = PROPULSION_WHEELS;
        // Seat 0 is the driver, seat 1 the single gun, and 2 and 3 are left for passengers.
        base.crewSize = 4;
        base.propulsion = &propulsion;
        record.baseStats = &base;
        jeep.record = &record;
        soldier = Soldier("SAS_Rifleman", 0, 1);
        player.m_pControlledUnit = soldier;
    }
    void TearDown() override
    {
        player.DestroyScreens();
        soldier->vehicle = nullptr;
        locale.reset();
        SquadWorld::TearDown();
    }
    // Turns a null label into a visible word, so that having no label compares and prints like any
    // other result.
    std::u16string Line() const
    {
        const char16_t* text = player.CrewSeatLabel();
        return text ? std::u16string(text) : std::u16string(u"(none)");
    }

    std::unique_ptr<TestLocale> locale;
    VehicleStats record{};
    BaseVehicleStats base{};
    PropulsionStats propulsion{};
    WeaponStats gun{};
    RecordingVehicle jeep;
    CHLOGrunt* soldier = nullptr;
    CLocalPlayer player;
};
} // namespace

TEST_F(PlayerCrewSeatLabelTest, CrewScreenShowsTheLabelOfHisSeat)
{
    EXPECT_EQ(Line(), u"(none)") << "on foot";
    soldier->vehicle = &jeep;
    jeep.rider = soldier;
    // Seats 2 and 3 share one label: past the driver and the one weapon slot, the remaining seats
    // take the passengers' text.
    const struct
    {
        int32_t seat;
        std::u16string line;
    } cases[] = {{0, u"Driver"}, {1, u"M60"}, {2, u"Rear bench"}, {3, u"Rear bench"}};
    for (const auto& c : cases)
    {
        jeep.riderSeat = c.seat;
        EXPECT_EQ(Line(), c.line) << "seat " << c.seat;
    }
}

TEST_F(PlayerCrewSeatLabelTest, TheOpenCrewScreenNamesTheSeatItHasSelected)
{
    soldier->vehicle = &jeep;
    jeep.rider = soldier;
    jeep.riderKind = CREW_SEAT_OTHER;
    jeep.riderSeat = 3;
    player.CreateCrewScreen();
    player.ShowCrewScreen(1);
    ASSERT_NE(player.m_pCrewScreen, nullptr);
    COrvaneMenu& menu = *player.m_pCrewScreen->menu;
    ASSERT_EQ(menu.GetEntryCount(), 4);
    EXPECT_EQ(Line(), u"Rear bench") << "opened on his own seat";
    const struct
    {
        int32_t index;
        std::u16string line;
    } cases[] = {{0, u"Driver"}, {1, u"M60"}, {2, u"Rear bench"}};
    for (const auto& c : cases)
    {
        // Moves the menu alone; the jeep goes on reporting seat 3, so "Driver" and "M60" can come
        // only from the selection. Position and id must agree, with ids starting at 1301.
        menu.SetSelection(c.index, int16_t(1301 + c.index));
        EXPECT_EQ(Line(), c.line) << "entry " << c.index;
    }
    player.ShowCrewScreen(0);
    EXPECT_EQ(Line(), u"Rear bench") << "closed: his own seat";
}
