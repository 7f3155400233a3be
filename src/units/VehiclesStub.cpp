// Stand-in for the vehicles: no vehicle is ever made, so nobody is aboard
// one and no seat can be taken.

#include "units/HLOVehicle.h"

int32_t CHLOVehicle::GetCrewSeat(CHLOGrunt*, int32_t* index)
{
    if (index)
        *index = 0;
    return CREW_SEAT_NOT_ABOARD;
}

int32_t CHLOVehicle::ChangeSeat(CHLOGrunt*, int32_t)
{
    return 0;
}

const VehicleStats* CHLOVehicle::GetVehicleStats() const
{
    return nullptr;
}

CHLOItem* CHLOVehicle::GetSeatWeapon(int32_t)
{
    return nullptr;
}
