// The script functions for a vehicle's crew: a soldier boards the vehicle in
// reach at the seat the script chooses, a rider gets out, and the first
// gunner of a vehicle is named.

#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"

#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

extern "C" int32_t Script_GruntEmbarkVehicleAtPosition(HLOID id, int32_t seatChoice)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntEmbarkVehicleAtPosition", id);
    if (!soldier || soldier->vehicle)
        return 0;
    int32_t kind = CREW_SEAT_NOT_ABOARD, index = 0;
    CHLOVehicle* vehicle = soldier->FindEnterableVehicle(&kind, &index);
    int32_t seat = 0;
    if (!vehicle || !vehicle->CanBoard(soldier, seatChoice, &seat))
        return 0;
    // The seat he is given may be a passenger's when the driver's is
    // taken: he sits in it as a passenger.
    const int32_t seatKind = seatChoice == CREW_SEAT_WEAPON ? CREW_SEAT_WEAPON : vehicle->GetSeatKind(seat);
    return soldier->EnterVehicle(vehicle, seatKind, seat, 0, 0) ? 1 : 0;
}

extern "C" void Script_GruntDisembarkVehicle(HLOID id, int32_t immediate)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntDisembarkVehicle", id);
    if (soldier && soldier->vehicle)
        soldier->ExitVehicle(0, 0, immediate);
}

extern "C" HLOID Script_VehicleGetGunner(HLOID id)
{
    CHLOVehicle* vehicle = ScriptLookUpVehicle("VehicleGetGunner", id);
    CHLOGrunt* gunner = vehicle ? vehicle->GetGunner(1) : nullptr;
    return gunner ? gunner->id : -1;
}
