// The riders of a vehicle's placement: a seat number resolves to a seat kind
// and index by the weapons the vehicle has, and each rider whose soldier
// exists boards a free seat as the vehicle is made.

#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// A vehicle double with a crew array whose seats the boarding fills, and
// as many weapons as the test gives it.
class SeatedVehicle : public RecordingVehicle
{
public:
    SeatedVehicle(int32_t kind, int32_t seats, int32_t weaponsPresent)
        : RecordingVehicle(kind), present(weaponsPresent)
    {
        crewCount = seats;
        crew = TrackedNewArray<CHLOGrunt*>("SeatedVehicle", MEMCAT_DEFAULT, size_t(crewCount));
        for (int32_t i = 0; i < crewCount; ++i)
            crew[i] = nullptr;
        record.statType = STAT_MACHINE;
        record.weaponSlotCount = 3;
    }
    const VehicleStats* GetVehicleStats() const override { return &record; }
    CHLOItem* GetSeatWeapon(int32_t weaponSeat) override
    {
        return weaponSeat < present ? reinterpret_cast<CHLOItem*>(this) : nullptr;
    }
    int32_t TakeSeat(CHLOGrunt* grunt, int32_t kind, int32_t index) override
    {
        RecordingVehicle::TakeSeat(grunt, kind, index);
        crew[index] = grunt;
        return 1;
    }

    int32_t present;
    VehicleStats record{};
};

using VehicleRiders = GruntWorld;
} // namespace

TEST_F(VehicleRiders, APlacementSeatNumberNamesASeatByTheWeaponsPresent)
{
    struct Case
    {
        int32_t propulsion, seats, weapons, number;
        int32_t answer, kind, index;
    };
    const Case cases[] = {
        {PROPULSION_WHEELS, 4, 1, 0, 1, CREW_SEAT_DRIVER, 0},
        {PROPULSION_WHEELS, 4, 1, 1, 1, CREW_SEAT_WEAPON, 1},
        {PROPULSION_WHEELS, 4, 1, 2, 1, CREW_SEAT_OTHER, 2},
        {PROPULSION_WHEELS, 4, 0, 1, 1, CREW_SEAT_OTHER, 1},
        {PROPULSION_WHEELS, 4, 1, 7, 0, CREW_SEAT_OTHER, 7},      // past the crew
        {PROPULSION_WHEELS, 8, 1, 8, 0, CREW_SEAT_NOT_ABOARD, 0}, // no ninth seat
        {PROPULSION_NONE, 3, 1, 0, 1, CREW_SEAT_WEAPON, 0},       // a gun on a stand
        {PROPULSION_NONE, 3, 1, 1, 1, CREW_SEAT_WEAPON, 0},
        {PROPULSION_NONE, 3, 1, 2, 1, CREW_SEAT_OTHER, 2},
    };
    for (const Case& c : cases)
    {
        SeatedVehicle vehicle(c.propulsion, c.seats, c.weapons);
        int32_t kind = -1, index = -1;
        EXPECT_EQ(vehicle.ResolvePlacementSeat(c.number, &kind, &index), c.answer)
            << c.propulsion << " " << c.number;
        EXPECT_EQ(kind, c.kind) << c.propulsion << " " << c.number;
        EXPECT_EQ(index, c.index) << c.propulsion << " " << c.number;
    }
    SeatedVehicle taken(PROPULSION_WHEELS, 4, 1);
    taken.crew[1] = reinterpret_cast<CHLOGrunt*>(&taken);
    int32_t kind = 0, index = 0;
    EXPECT_EQ(taken.ResolvePlacementSeat(1, &kind, &index), 0) << "a taken seat";
}

TEST_F(VehicleRiders, EachNamedRiderBoardsAFreeSeat)
{
    CHLOGrunt* driver = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* gunner = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* late = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(driver && gunner && late);
    driver->id = 741;
    gunner->id = 742;
    late->id = 743;
    HLOPlacement placement{};
    const struct
    {
        const char* name;
        int32_t seat, id;
    } entries[] = {
        {"Driver", 0, 741}, {"", 2, 742},     // no name: nobody
        {"Ghost", 2, 9999},                   // no such object
        {"Gunner", 1, 742}, {"Late", 1, 743}, // his seat is taken by then
    };
    for (const auto& e : entries)
    {
        HLOAttachment& a = placement.attachments[placement.attachmentCount++];
        std::strncpy(a.name, e.name, sizeof a.name - 1);
        a.values[0] = e.seat;
        a.values[1] = e.id;
    }
    SeatedVehicle vehicle(PROPULSION_WHEELS, 4, 1);
    vehicle.flags |= HLOFLAG_ACTIVE;
    vehicle.BoardPlacementRiders(placement);
    EXPECT_EQ(vehicle.crew[0], driver);
    EXPECT_EQ(vehicle.crew[1], gunner);
    EXPECT_EQ(vehicle.crew[2], nullptr);
    EXPECT_EQ(driver->vehicle, &vehicle);
    EXPECT_EQ(gunner->vehicle, &vehicle);
    EXPECT_EQ(late->vehicle, nullptr);
    for (CHLOGrunt* rider : {driver, gunner})
        rider->vehicle = nullptr;
}
