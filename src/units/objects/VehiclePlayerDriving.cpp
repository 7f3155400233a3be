// A player drives a vehicle from its driver's seat (or a tank's hull from
// its gun, beside a driver of his): his controller's steering and throttle
// axes reach the body, the throttle easing off when he lets go and gaining
// at most its whole range in a second; his busy word (his order screen), his
// soldier acting on his own and anyone getting in or out block the input.

#include "Tessaro3/Core/EngineClocks.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t ACTION_EMBARKING = 70;
constexpr int32_t ACTION_DISEMBARKING = 71;
// The wheels turn fully at a quarter of the steering axis.
constexpr float WHEELED_STEERING_GAIN = 4.0f;
// Letting go eases the throttle off at this much a second.
constexpr float THROTTLE_EASE_OFF = 0.5f;

int32_t GettingInOrOut(const CHLOGrunt* grunt)
{
    return grunt && (grunt->action == ACTION_EMBARKING || grunt->action == ACTION_DISEMBARKING) ? 1 : 0;
}
} // namespace

int32_t CHLOVehicle::HasPlayerDriver()
{
    if ((unitFlags & UNIT_NO_PLAYER_CONTROL) || IsFixedMount())
        return 0;
    CHLOGrunt* driver = GetDriver();
    return driver && driver->player ? 1 : 0;
}

CHLOGrunt* CHLOVehicle::GetPlayerGunner()
{
    CHLOGrunt* driver = GetDriver();
    if (!driver || HasPlayerDriver())
        return nullptr;
    // The first gunner, else the second, of the driver's friendly slot.
    const int32_t slot = driver->GetFriendlySlot();
    for (const int32_t first : {1, 0})
        if (CHLOGrunt* gunner = GetGunner(first);
            gunner && gunner->player && gunner->GetFriendlySlot() == slot)
            return gunner;
    return nullptr;
}

CHLOGrunt* CHLOVehicle::GetControllingRider()
{
    return HasPlayerDriver() ? GetDriver() : GetPlayerGunner();
}

int32_t CHLOVehicle::IsDriverInputBlocked()
{
    CHLOGrunt* driver = GetDriver();
    if (!crew || !driver || GettingInOrOut(driver))
        return 1;
    if (HasPlayerDriver())
    {
        if (!driver->QueryState(1))
            return 1;
        const PlayerUnitView view = ReadPlayerUnitView(driver->player);
        // Off the play screen (or with one of his screens open), or busy.
        return !view.onPlayScreen || view.inputLocked ? 1 : 0;
    }
    // A tank's hull answers to the player at its gun unless he has let his
    // soldier act on his own.
    if (GetPropulsion() != PROPULSION_TRACKS)
        return 1;
    CHLOGrunt* gunner = GetPlayerGunner();
    if (!gunner || GettingInOrOut(gunner))
        return 1;
    return ReadPlayerUnitView(gunner->player).controlMode == 2 ? 1 : 0;
}

void CHLOVehicle::GetDriverAxes(float* throttleAxis, float* steering)
{
    *throttleAxis = 0.0f;
    *steering = 0.0f;
    CHLOGrunt* rider = GetControllingRider();
    if (!rider)
        return;
    const PlayerUnitView view = ReadPlayerUnitView(rider->player);
    *throttleAxis = view.forwardInput;
    // From a gun the hull is steered with the second steering axis.
    *steering = rider == GetDriver() ? view.turnInput : view.strafeInput;
}

void CHLOVehicle::ApplyDriverInput()
{
    bool leaving = false;
    for (int32_t i = 0; crew && i < crewCount; ++i)
        if (crew[i] && crew[i]->action == ACTION_DISEMBARKING)
            leaving = true;
    if (leaving || !(unitFlags & UNIT_DRIVABLE))
    {
        SetDriveInput(0.0f);
        return;
    }
    float throttleAxis = 0.0f, steering = 0.0f;
    GetDriverAxes(&throttleAxis, &steering);
    if (wheeledDynamics)
        DriverInputWheeled(throttleAxis, steering);
    else if (trackedDynamics)
        DriverInputTracked(throttleAxis, steering);
}

void CHLOVehicle::DriverInputWheeled(float throttleAxis, float steering)
{
    wheeledDynamics->SetPlayerDriven(1);
    // The body's positive steering turns the wheels to the left, the
    // player's positive steering is to the right.
    wheeledDynamics->SetSteerInput(-std::clamp(steering * WHEELED_STEERING_GAIN, -1.0f, 1.0f));
    const float dt = GameFrameDelta();
    const float wanted = -throttleAxis;
    const float easedOff = throttle - THROTTLE_EASE_OFF * dt;
    float value = wanted >= 0.0f && wanted < easedOff ? easedOff : std::min(wanted, throttle + dt);
    if (forwardSpeed < 0.0f && throttle < 0.0f)
        value *= 0.5f;
    wheeledDynamics->SetDriveInput(value);
    if (value != throttle)
        SetThrottle(value, 1);
}

void CHLOVehicle::DriverInputTracked(float throttleAxis, float steering)
{
    trackedDynamics->SetPlayerDriven(1);
    const float t = -throttleAxis;
    const float left = std::clamp(t + steering, -1.0f, 1.0f);
    const float right = std::clamp(t - steering, -1.0f, 1.0f);
    trackedDynamics->SetTrackInputs(left, right);
    const float value = std::max(std::fabs(left), std::fabs(right));
    if (value != throttle)
        SetThrottle(value, 1);
}
