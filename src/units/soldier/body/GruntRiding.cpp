// A soldier's aim while he rides: the player's gunner turns the mount of his
// seat with the turn and pitch inputs; an AI gunner turns it toward his
// engaged enemy, toward the point he was alerted to, or sweeps it from end
// to end while he hunts. Also the dispatch of the movement step's aiming and
// turning between the player's turn, the gunner, the rider and the AI's
// movement states.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "records/StatRecords.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <cmath>

namespace
{
constexpr int32_t ACTION_PASSENGER_WEAPON = 64;
constexpr uint32_t SCAN_PAUSE_MS = 5000;
constexpr uint32_t HUNT_GIVE_UP_MS = 20000;

bool IsGunnerAction(int32_t action)
{
    return action == 61 || action == 62 || action == 69;
}
} // namespace

int32_t CHLOGrunt::GetSeatMount()
{
    return vehicle ? vehicle->SeatToWeaponIndex(vehicle->GetCrewIndex(this)) : -1;
}

CHLOItem* CHLOGrunt::GetRidingItem()
{
    if (!vehicle || action == ACTION_PASSENGER_WEAPON)
        return heldItem;
    if (vehicle->GetCrewSeat(this, nullptr) != CREW_SEAT_WEAPON)
        return nullptr;
    return vehicle->GetSeatWeapon(GetSeatMount());
}

void CHLOGrunt::AimAndTurnStep(const FVEC3& position, FVEC3& rotation)
{
    const int32_t mode = player ? ReadPlayerUnitView(player).controlMode : 2;
    if (mode != 2)
    {
        // In the first-person view the head look aims the gun instead.
        if (!vehicle || action == ACTION_PASSENGER_WEAPON)
            ApplyPlayerTurn(rotation);
        else if (IsGunnerAction(action) && IsVehicleGunner() && mode != 1)
            PlayerGunnerStep();
        return;
    }
    if (vehicle && vehicle->GetPropulsion() != PROPULSION_SEARCHLIGHT && action != ACTION_PASSENGER_WEAPON)
        RidingAimStep(position, rotation);
    else
        MoveStateStep(position, rotation);
}

void CHLOGrunt::PlayerGunnerStep()
{
    const int32_t mount = GetSeatMount();
    FVEC3 angles;
    vehicle->GetMountAngles(mount, &angles);
    ApplyGunnerInput(angles);
    vehicle->AimMount(mount, angles, 1);
    vehicle->GetMountAngles(mount, &angles);
    // The body's aim follows the gun's pitch (third in the mount's order).
    SetAimPoint(FVEC3(angles.z, 0.0f, 0.0f));
}

void CHLOGrunt::ApplyGunnerInput(FVEC3& mountAngles)
{
    const PlayerUnitView view = ReadPlayerUnitView(player);
    if (!view.onPlayScreen || view.crewScreenOpen)
        return;
    const float step = GetTurnRate() * GameFrameDelta();
    const float pitch = view.mouseAimed ? view.mousePitchDelta : view.aimPitchInput;
    if (pitch != 0.0f)
        mountAngles.z += pitch * step;
    if (view.turnInput != 0.0f)
        mountAngles.x += view.turnInput * step;
}

void CHLOGrunt::RidingAimStep(const FVEC3& position, const FVEC3& rotation)
{
    if (!GetRidingItem() || !vehicle->MayGunnerFire(this))
        return;
    if (moveState != MOVESTATE_HOLD_POSITION && moveState != MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET)
        return;
    // He faces the way his gun points: his own rotation is the one he keeps
    // on its seat, which turns with the vehicle and the gun, not in the world.
    FVEC3 facing = rotation;
    vehicle->GetWeaponConnectorPos(&facing, GetSeatMount());
    FVEC3 wanted;
    if (engageTarget)
        GetAnglesBetweenPoints(engageTarget->GetPosition(), position, wanted);
    else
    {
        if (!target || alertness < ALERTNESS_WARY)
            return;
        const int32_t mount = GetSeatMount();
        const uint32_t now = HLOGameTime();
        if (stimulusPoint.x != 0.0f || stimulusPoint.y != 0.0f || stimulusPoint.z != 0.0f)
        {
            GetAnglesBetweenPoints(stimulusPoint, position, wanted);
            // The gun has come round to the point: its yaw is within half a
            // percent of the wanted one, on either side.
            const bool reached = std::fabs(facing.y - wanted.y) < 0.005f * std::fabs(facing.y);
            if (reached || vehicle->IsMountAtYawMin(mount) || vehicle->IsMountAtYawMax(mount))
            {
                stimulusPoint = FVEC3(0.0f, 0.0f, 0.0f);
                scanPauseTime = now;
            }
        }
        else
        {
            if (now - scanPauseTime < SCAN_PAUSE_MS)
                return;
            if (now - targetTime >= HUNT_GIVE_UP_MS)
            {
                GiveUpHunt();
                return;
            }
            // A sweep from one end of the mount's arc to the other.
            wanted = facing;
            const float sweep = vehicle->GetPropulsion() == PROPULSION_TRACKS ? 9.0f : 4.5f;
            if (vehicle->IsMountAtYawMin(mount))
                stimulusRange = sweep;
            else if (vehicle->IsMountAtYawMax(mount))
                stimulusRange = -sweep;
            wanted.y += stimulusRange;
        }
    }
    facing.y = WrapAngle360(facing.y);
    TurnMountToward(facing, wanted);
}

void CHLOGrunt::TurnMountToward(const FVEC3& rotation, const FVEC3& wanted)
{
    if (!vehicle || !GetRidingItem())
        return;
    const int32_t mount = GetSeatMount();
    FVEC3 angles;
    vehicle->GetMountAngles(mount, &angles);
    angles.x += AngleDifference(rotation.y, wanted.y);
    vehicle->AimMount(mount, angles, 0);
}
