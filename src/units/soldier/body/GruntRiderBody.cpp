// A rider's body in the movement step: a gunner's pose follows the pitch of
// his gun (the frame of his seat animation stands for the gun's elevation),
// and a soldier climbing in or out opens the door or hatch he uses at the
// start of his animation and closes it behind him.

#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t ACTION_EMBARKING = 70;
constexpr int32_t ACTION_DISEMBARKING = 71;
// A door number with this bit names no door.
constexpr uint8_t NOT_A_DOOR = 0x80;
// The frames of the climbing animation from which the door closes again.
constexpr float CAR_DOOR_CLOSES = 8.0f;
constexpr float HATCH_CLOSES_GETTING_IN = 11.0f;
constexpr float HATCH_CLOSES_GETTING_OUT = 14.0f;
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;

bool IsGunnerPose(int32_t action)
{
    return action == 61 || action == 62 || action == 69;
}
} // namespace

void CHLOGrunt::RiderBodyStep()
{
    if (!vehicle)
        return;
    if (IsGunnerPose(action))
        GunnerBodyStep();
    else if (action == ACTION_EMBARKING || action == ACTION_DISEMBARKING)
        HatchStep();
}

void CHLOGrunt::GunnerBodyStep()
{
    CAnimInstance* body = GetAnimInstance();
    int32_t frames = 0;
    if (!vehicle || !body || !body->GetLayerFrameCount(0, frames) || frames < 2)
        return;
    FVEC3 angles;
    vehicle->GetMountAngles(GetSeatMount(), &angles);
    // Level at the middle frame, the ends of the animation at +-30 degrees.
    const float share = std::clamp(0.5f + std::sin(angles.z * DEGREES_TO_RADIANS), 0.0f, 1.0f);
    body->SetLayerFrame(0, float(frames - 1) * share);
}

void CHLOGrunt::HatchStep()
{
    if (!vehicle || !vehicle->HasDoors() || (vehicleDoor & NOT_A_DOOR))
        return;
    CAnimInstance* body = GetAnimInstance();
    if (!body)
        return;
    float closesFrom = 0.0f;
    switch (vehicle->GetPropulsion())
    {
    case PROPULSION_WHEELS:
        closesFrom = CAR_DOOR_CLOSES;
        break;
    case PROPULSION_TRACKS:
        closesFrom = action == ACTION_DISEMBARKING ? HATCH_CLOSES_GETTING_OUT : HATCH_CLOSES_GETTING_IN;
        break;
    default:
        return;
    }
    const float frame = body->GetLayerFrame(0);
    if (frame < 1.0f)
        vehicle->RequestDoorOpen(vehicleDoor, 1);
    else if (frame >= closesFrom)
        vehicle->RequestDoorOpen(vehicleDoor, 0);
}
