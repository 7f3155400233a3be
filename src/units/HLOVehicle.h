#pragma once
// The vehicle: a unit with crew seats (a driver's seat, the seats of its
// mounted weapons and passenger seats) that soldiers board. These are the
// operations the players' crew screen asks of it.

#include "units/HLOUnit.h"

#include <cstdint>

class CHLOGrunt;
struct VehicleStats;

// Seat roles as CHLOVehicle::GetCrewSeat answers them.
enum CrewSeatKind : int32_t
{
    CREW_SEAT_DRIVER = 0,
    CREW_SEAT_WEAPON = 1,
    CREW_SEAT_OTHER = 2,
    CREW_SEAT_NOT_ABOARD = 3,
};

class CHLOVehicle : public CHLOUnit
{
public:
    // The kind of the grunt's seat and its index.
    int32_t GetCrewSeat(CHLOGrunt* grunt, int32_t* index);
    // The grunt moves to the seat; 1 when he did.
    int32_t ChangeSeat(CHLOGrunt* grunt, int32_t seat);
    // The vehicle's stat record (its weapons and base record with the crew
    // size and propulsion).
    const VehicleStats* GetVehicleStats() const;
    // The mounted weapon of a weapon seat (counted from 0), null for none.
    CHLOItem* GetSeatWeapon(int32_t weaponSeat);
};
