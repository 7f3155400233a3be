// The level-script slots that drive vehicles, called through the script
// function table as a level script calls them.

#include "script/UnitScriptWorld.h"

namespace
{
class VehicleSlots : public UnitScriptWorld
{
};
} // namespace

// Convoy links take -1 (or an id that names no vehicle) as none; the
// throttle slots raise the speed limit with the throttle, by a fraction or a
// percentage.
TEST_F(VehicleSlots, ConvoyLinksAndTheThrottle)
{
    ScriptVehicle* front = Vehicle(1, 1200);
    ScriptVehicle* middle = Vehicle(1, 1201);
    ScriptVehicle* rear = Vehicle(1, 1202);
    EXPECT_EQ(t.VehicleLinkInChain(middle->id, front->id, rear->id, 300), 1);
    EXPECT_EQ(middle->chainFront, front);
    EXPECT_EQ(middle->chainRear, rear);
    EXPECT_EQ(front->chainRear, middle);
    EXPECT_EQ(rear->chainFront, middle);
    EXPECT_FLOAT_EQ(middle->chainGap, 300.0f);
    EXPECT_EQ(t.VehicleLinkInChain(front->id, -1, soldier->id, 0), 1);
    EXPECT_EQ(front->chainFront, nullptr);
    EXPECT_EQ(front->chainRear, nullptr);
    EXPECT_EQ(Warnings(), "");
    EXPECT_EQ(t.VehicleLinkInChain(MISSING_ID, -1, -1, 0), 0);
    EXPECT_NE(Warnings(), "");

    // The double notes the throttle as a whole number, with its sound flag.
    t.VehicleSetThrottle(front->id, 2.0f);
    EXPECT_FLOAT_EQ(front->throttleLimit, 2.0f);
    EXPECT_TRUE(front->Called("SetThrottle 2 1"));
    t.SetVehicleThrottlePos(front->id, 300.0f);
    EXPECT_FLOAT_EQ(front->throttleLimit, 3.0f);
    EXPECT_TRUE(front->Called("SetThrottle 3 1"));
    t.SetVehicleThrottlePos(soldier->id, 50.0f);
    EXPECT_NE(Warnings().find("not a vehicle"), std::string::npos);
}

// The searchlight's hunt widens the view all round and answers the flag word;
// the inertia slot turns its flag the other way round; a vehicle without a
// body does not shake.
TEST_F(VehicleSlots, SearchlightInertiaAndShake)
{
    ScriptVehicle* light = Vehicle(1, 1200);
    light->viewAngle = 90.0f;
    const int32_t on = t.VehicleSetSearchlight(light->id, 1);
    EXPECT_TRUE(on & VEHICLEFLAG_HUNTING);
    EXPECT_FLOAT_EQ(light->viewAngle, 360.0f);
    EXPECT_FLOAT_EQ(light->secondViewValue, 180.0f);
    EXPECT_FALSE(t.VehicleSetSearchlight(light->id, 0) & VEHICLEFLAG_HUNTING);
    EXPECT_FLOAT_EQ(light->viewAngle, 360.0f) << "the angles stay";
    t.VehicleSetInertia(light->id, 1);
    EXPECT_TRUE(light->vehicleFlags & VEHICLEFLAG_INERTIA_OFF);
    t.VehicleSetInertia(light->id, 0);
    EXPECT_FALSE(light->vehicleFlags & VEHICLEFLAG_INERTIA_OFF);
    EXPECT_EQ(t.ShakeVehicle(light->id, 2.0f, 1.0f), 0);
    EXPECT_FLOAT_EQ(light->shakeDuration, -1.0f);
    t.VehicleDynamicsCall(light->id, 1);
    EXPECT_EQ(Warnings(), "");
}

// A vehicle goes to the waypoint and takes its facing; an unknown waypoint
// is refused with a message.
TEST_F(VehicleSlots, UnitSetPositionRotationPlacesAnAircraftAtTheWaypoint)
{
    auto* plane = Vehicle(1, 1200);
    plane->propulsion = PROPULSION_AIRPLANE;
    t.UnitSetPositionRotation(plane->id, NEAR_WAYPOINT);
    EXPECT_NEAR(plane->GetPosition().x, 50.0f, 0.01f);
    FVEC3 rotation;
    plane->GetRotation(rotation);
    EXPECT_NEAR(rotation.y, 90.0f, 0.01f);
    t.UnitSetPositionRotation(plane->id, 77);
    EXPECT_NE(Warnings(), "");
    EXPECT_NEAR(plane->GetPosition().x, 50.0f, 0.01f);
}

// Slot 77 destroys a vehicle through its own hit: the fuse starts and the
// script hears of the destruction.
TEST_F(VehicleSlots, UnitKillDestroysAVehicle)
{
    ScriptVehicle* jeep = Vehicle(1, 1200);
    t.UnitKill(jeep->id, soldier->id);
    EXPECT_EQ(jeep->health, 0.0f);
    EXPECT_TRUE(jeep->GetFlags() & HLOFLAG_DESTROYED);
    EXPECT_EQ(t.UnitKill(jeep->id, -1), 1) << "already dead";
}
