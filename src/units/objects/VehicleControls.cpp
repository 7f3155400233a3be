// What the level scripts set on a vehicle: a searchlight's hunt, a shake of
// its body, the inertia of an aircraft's inputs and a light or full body.

#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "units/objects/HLOVehicle.h"

namespace
{
constexpr float HUNTING_VIEW_ANGLE = 360.0f;
constexpr float HUNTING_HALF_VIEW_ANGLE = 180.0f;
} // namespace

void CHLOVehicle::SetHunting(int32_t on)
{
    if (!on)
    {
        vehicleFlags &= ~VEHICLEFLAG_HUNTING;
        return;
    }
    vehicleFlags |= VEHICLEFLAG_HUNTING;
    viewAngle = HUNTING_VIEW_ANGLE;
    secondViewValue = HUNTING_HALF_VIEW_ANGLE;
}

int32_t CHLOVehicle::Shake(float strength, float duration)
{
    CDynObject* body = wheeledDynamics ? static_cast<CDynObject*>(wheeledDynamics) : trackedDynamics;
    if (!body)
        return 0;
    shakeDuration = duration;
    shakeTimer = -1.0f;
    shakeStrength = strength * body->GetDamageFactor();
    return 1;
}

void CHLOVehicle::SetInertia(int32_t inertia)
{
    vehicleFlags =
        inertia == 0 ? vehicleFlags | VEHICLEFLAG_INERTIA_OFF : vehicleFlags & ~VEHICLEFLAG_INERTIA_OFF;
}

void CHLOVehicle::SetLightBody(int32_t light)
{
    if (wheeledDynamics)
        wheeledDynamics->SetReducedMass(light != 0 ? 1 : 0);
}
