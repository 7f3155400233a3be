// The riders a vehicle's placement names: each soldier boards the seat its
// entry gives when that seat is free, as the level starts.

#include "records/StatRecords.h"
#include "units/GuardAreaQueries.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/files/HLOPlacement.h"

int32_t (*g_pfnVehicleRidersRestoring)() = nullptr;

namespace
{
constexpr int32_t PLACEMENT_SEATS = 8;
} // namespace

int32_t CHLOVehicle::ResolvePlacementSeat(int32_t seatNumber, int32_t* kind, int32_t* index)
{
    *kind = CREW_SEAT_NOT_ABOARD;
    *index = 0;
    const int32_t fixed = IsFixedMount();
    if (seatNumber == 0 && !fixed)
        *kind = CREW_SEAT_DRIVER;
    else
    {
        const VehicleStats* stats = GetVehicleStats();
        int32_t present = 0;
        for (int32_t i = 0; stats && i < stats->weaponSlotCount; ++i)
            if (GetSeatWeapon(i))
                ++present;
        if (fixed && present > 0 && seatNumber <= present)
        {
            *kind = CREW_SEAT_WEAPON;
            *index = seatNumber == 0 ? 0 : seatNumber - 1;
        }
        else if (seatNumber >= 1 && seatNumber <= present)
        {
            *kind = CREW_SEAT_WEAPON;
            *index = seatNumber;
        }
        else if (seatNumber >= 0 && seatNumber < PLACEMENT_SEATS)
        {
            *kind = CREW_SEAT_OTHER;
            *index = seatNumber;
        }
        else
            return 0;
    }
    return crew && *index < crewCount && !crew[*index] ? 1 : 0;
}

void CHLOVehicle::BoardPlacementRiders(const HLOPlacement& placement)
{
    // A restored game puts its own crews back.
    if (!crew || !g_pHLOManager || (g_pfnVehicleRidersRestoring && g_pfnVehicleRidersRestoring()))
        return;
    for (int32_t i = 0; i < placement.attachmentCount && i < HLO_MAX_ATTACHMENTS; ++i)
    {
        const HLOAttachment& entry = placement.attachments[i];
        CHLO* object = entry.name[0] ? g_pHLOManager->GetHLOByID(entry.values[1]) : nullptr;
        if (!object || !object->IsGrunt())
            continue;
        int32_t kind = 0, index = 0;
        if (!ResolvePlacementSeat(entry.values[0], &kind, &index))
            continue;
        auto* rider = static_cast<CHLOGrunt*>(object);
        // A rider of a vehicle out of play is out of play with it.
        if (rider->EnterVehicle(this, kind, index, 0, 1) && !IsActive())
        {
            rider->SetActive(0);
            SetUnitGuardAreaValue(rider, 0);
        }
    }
}
