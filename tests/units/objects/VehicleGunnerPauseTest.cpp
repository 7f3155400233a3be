// A vehicle driving its waypoints stops while a gunner of its crew fires and
// drives on once none does; the crew answers through the vehicle's seat
// questions, here a double's.

#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

namespace
{
// A crewed vehicle double: seat 0 the driver's, seat 1 a gun's, seat 2 a
// passenger's.
class ThreeSeatVehicle : public RecordingVehicle
{
public:
    explicit ThreeSeatVehicle(int32_t kind) : RecordingVehicle(kind)
    {
        crewCount = 3;
        crew = TrackedNewArray<CHLOGrunt*>("ThreeSeatVehicle", MEMCAT_DEFAULT, size_t(crewCount));
        for (int32_t i = 0; i < crewCount; ++i)
            crew[i] = nullptr;
    }
    int32_t HasCrew() override { return 1; }
    int32_t GetSeatKind(int32_t seat) override
    {
        return seat == 0 ? CREW_SEAT_DRIVER : seat == 1 ? CREW_SEAT_WEAPON : CREW_SEAT_OTHER;
    }
};

using VehicleGunnerPause = GruntWorld;
} // namespace

TEST_F(VehicleGunnerPause, TheVehicleWaitsWhileItsGunnerFires)
{
    CHLOGrunt* rider = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(rider, nullptr);
    struct Case
    {
        const char* what;
        int32_t propulsion;
        int32_t seat;       // where the rider sits
        int32_t tracks;     // he tracks a threat: he fires
        uint32_t unitFlags; // of the vehicle
        uint32_t hloFlags;
        int32_t aiOff;
        int32_t before, after;
    };
    const Case cases[] = {
        {"a jeep's gunner fires", PROPULSION_WHEELS, 1, 1, 0, 0, 0, DRIVE_WAYPOINTS, DRIVE_GUNNER_PAUSE},
        {"a tank's gunner fires", PROPULSION_TRACKS, 1, 1, 0, 0, 0, DRIVE_WAYPOINTS, DRIVE_GUNNER_PAUSE},
        {"the gunner has stopped", PROPULSION_WHEELS, 1, 0, 0, 0, 0, DRIVE_GUNNER_PAUSE, DRIVE_WAYPOINTS},
        {"a passenger's fire", PROPULSION_WHEELS, 2, 1, 0, 0, 0, DRIVE_WAYPOINTS, DRIVE_WAYPOINTS},
        {"the driver's fire", PROPULSION_WHEELS, 0, 1, 0, 0, 0, DRIVE_WAYPOINTS, DRIVE_WAYPOINTS},
        {"a vehicle that moves by its states", PROPULSION_AMPHIBIOUS, 1, 1, 0, 0, 0, DRIVE_WAYPOINTS,
         DRIVE_WAYPOINTS},
        {"targets ignored", PROPULSION_WHEELS, 1, 1, UNIT_TARGETS_IGNORED, 0, 0, DRIVE_WAYPOINTS,
         DRIVE_WAYPOINTS},
        {"the AI switched off", PROPULSION_WHEELS, 1, 1, 0, 0, 1, DRIVE_WAYPOINTS, DRIVE_WAYPOINTS},
        {"the object's flag 0x10 drives on", PROPULSION_WHEELS, 1, 1, 0, HLOFLAG_10, 0, DRIVE_GUNNER_PAUSE,
         DRIVE_WAYPOINTS},
        {"an idle vehicle stays idle", PROPULSION_WHEELS, 1, 1, 0, 0, 0, DRIVE_IDLE, DRIVE_IDLE},
    };
    for (const Case& c : cases)
    {
        ThreeSeatVehicle vehicle(c.propulsion);
        vehicle.crew[c.seat] = rider;
        vehicle.unitFlags |= c.unitFlags;
        vehicle.flags |= c.hloFlags;
        vehicle.driveMode = c.before;
        rider->threats[0].object = c.tracks ? &vehicle : nullptr;
        g_GruntAIDisabledWord = c.aiOff;
        vehicle.CheckGunnerPause();
        EXPECT_EQ(vehicle.driveMode, c.after) << c.what;
        rider->threats[0].object = nullptr;
        g_GruntAIDisabledWord = 0;
    }
}
