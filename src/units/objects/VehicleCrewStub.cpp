// The crew seats, mounts and doors of a vehicle: nobody boards, no seat can
// be taken and no mount turns. Each answer is the one a vehicle without crew
// seats or weapons gives.

#include "records/StatRecords.h"
#include "units/objects/HLOVehicle.h"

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

float CHLOVehicle::GetBoardingRange()
{
    return 0.0f;
}

int32_t CHLOVehicle::PassengersHoldWeapons()
{
    return 0;
}

int32_t CHLOVehicle::FindSeatForGrunt(CHLOGrunt*, int32_t* kind, int32_t* index)
{
    if (kind)
        *kind = CREW_SEAT_NOT_ABOARD;
    if (index)
        *index = 0;
    return 0;
}

int32_t CHLOVehicle::TakeSeat(CHLOGrunt*, int32_t, int32_t)
{
    return 0;
}

int32_t CHLOVehicle::GetCrewIndex(CHLOGrunt*)
{
    return -1;
}

int32_t CHLOVehicle::SeatToWeaponIndex(int32_t seat)
{
    return IsFixedMount() ? seat : seat - 1;
}

int32_t CHLOVehicle::FindExitPoint(CHLOGrunt*)
{
    return 2;
}

int32_t CHLOVehicle::PutGruntOut(CHLOGrunt*)
{
    return 0;
}

void CHLOVehicle::RemoveFromSeat(CHLOGrunt*) {}

int32_t CHLOVehicle::GetSeatKind(int32_t)
{
    return CREW_SEAT_NOT_ABOARD;
}

int32_t CHLOVehicle::HasDoors()
{
    return 0;
}

int32_t CHLOVehicle::GetDoorCount()
{
    return 0;
}

int32_t CHLOVehicle::FindNearestDoor(const FVEC3&)
{
    return 0xff;
}

void CHLOVehicle::RequestDoorOpen(int32_t, int32_t) {}

void CHLOVehicle::SetDoorsBusy(int32_t) {}
