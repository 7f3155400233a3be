// The mounts of a vehicle: no mount turns and none fires. Each answer is
// the one a vehicle without weapons gives.

#include "records/StatRecords.h"
#include "units/objects/HLOVehicle.h"

CHLOItem* CHLOVehicle::GetSeatWeapon(int32_t)
{
    return nullptr;
}

void CHLOVehicle::GetMountAngles(int32_t, FVEC3* angles)
{
    if (angles)
        *angles = FVEC3(0.0f, 0.0f, 0.0f);
}

void CHLOVehicle::AimMount(int32_t, const FVEC3&, int32_t) {}

int32_t CHLOVehicle::IsMountAtYawMin(int32_t)
{
    return 0;
}

int32_t CHLOVehicle::IsMountAtYawMax(int32_t)
{
    return 0;
}

int32_t CHLOVehicle::IsMountOutOfAmmo()
{
    return 0;
}

int32_t CHLOVehicle::MayGunnerFire(CHLOGrunt*)
{
    return 1;
}

int32_t CHLOVehicle::GetWeaponConnectorPos(FVEC3*, int32_t)
{
    return 0;
}

int32_t CHLOVehicle::GetMountIndex(CHLOItem*)
{
    return -1;
}

const _MATRIX* CHLOVehicle::GetMuzzlePosition(int32_t, CHLOItem*, FVEC3*)
{
    return nullptr;
}

void CHLOVehicle::ProjectileHit(uint16_t, CHLO*, int32_t) {}
