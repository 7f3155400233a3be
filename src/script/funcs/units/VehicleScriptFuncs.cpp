// The level-script slots that drive vehicles: convoy links, throttle and
// speed limit, placing at a waypoint, a shake, the inertia of an aircraft's
// inputs, a searchlight's hunt and a light or full body.

#include "movie/CameraManager.h"
#include "routing/WaypointManager.h"
#include "script/LevelScriptInterface.h"
#include "script/ScriptLookups.h"
#include "script/UnitScriptLookup.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"

namespace
{
// The vehicle with the id, or none for -1 (an unknown id is none too).
CHLOVehicle* LinkedVehicle(HLOID id)
{
    // An id of -1 means no link was asked for, so it skips the lookup altogether.
    CHLO* object = id == -1 ? nullptr : ScriptFindObject(id);
    // The type is tested before the cast, so an id that names a soldier or a door gives null
    // rather than an object read as the wrong class.
    return object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
}

void ThrottleAndLimit(const char* slot, HLOID id, float throttle)
{
    CHLOVehicle* vehicle = ScriptLookUpVehicle(slot, id);
    if (!vehicle)
        return;
    // The one value serves as both limit and throttle, so a script that asks for 0.5 also gets a
    // speed limit of 0.5. An unknown vehicle has returned before either is touched.
    vehicle->SetSpeedLimit(throttle);
    vehicle->SetThrottle(throttle, 1);
}
} // namespace

extern "C" int32_t Script_VehicleLinkInChain(HLOID id, HLOID front, HLOID rear, int32_t gap)
{
    CHLOVehicle* vehicle = ScriptLookUpVehicle("VehicleLinkInChain", id);
    if (!vehicle)
        return 0;
    // Either neighbour may be null here, when its id is -1, unknown or not a vehicle's. The call
    // is made all the same and the slot still answers 1, so that answer only tells that the
    // vehicle itself was found.
    vehicle->LinkInChain(LinkedVehicle(front), LinkedVehicle(rear), float(gap));
    return 1;
}

extern "C" void Script_VehicleSetThrottle(HLOID id, float throttle)
{
    ThrottleAndLimit("VehicleSetThrottle", id, throttle);
}

extern "C" void Script_SetVehicleThrottlePos(HLOID id, float percent)
{
    // The script gives a percentage and the helper takes a fraction: 50 becomes 0.5, for the
    // throttle and the speed limit alike. Nothing is clamped here.
    ThrottleAndLimit("SetVehicleThrottlePos", id, percent * 0.01f);
}

extern "C" void Script_UnitSetPositionRotation(HLOID id, int32_t waypointIndex)
{
    CHLO* object = ScriptLookUpObject("UnitSetPositionRotation", id);
    // The waypoint is looked up only once the object is found, so the single null test below
    // covers both and the object can be used after it.
    const WaypointRecord* waypoint =
        object ? ScriptWaypoint(waypointIndex, "UnitSetPositionRotation") : nullptr;
    if (!waypoint)
        return;
    // A vehicle takes the waypoint's facing as it stands, whereas a soldier's is turned by half a
    // circle further down.
    if (object->type == HLOTYPE_VEHICLE)
    {
        static_cast<CHLOVehicle*>(object)->SetPositionAndRotation(waypoint->position, waypoint->facing);
        return;
    }
    if (object->type != HLOTYPE_GRUNT)
        return;
    // The dead stay where they fell.
    auto* soldier = static_cast<CHLOGrunt*>(object);
    if (soldier->health <= 0.0f)
        return;
    soldier->SetBehaviour(BEHAVIOUR_TURN_ON_SPOT_TO_BASE_ROTATION);
    FVEC3 angles = waypoint->facing;
    // The half turn is brought back to at most 180 degrees: a facing of 90 gives 270 and then -90,
    // while 0 gives 180 and stays. One subtraction is enough for facings from -180 to 180.
    angles.y += 180.0f;
    if (angles.y > 180.0f)
        angles.y -= 360.0f;
    soldier->SetBaseFacing(angles, 0);
    soldier->SetRotation(angles);
    soldier->PlaceOnGround(waypoint->position, 1, 1, 800, 0);
}

extern "C" int32_t Script_ShakeVehicle(HLOID id, float strength, float time)
{
    CHLOVehicle* vehicle = ScriptLookUpVehicle("ShakeVehicle", id);
    if (!vehicle)
        return 0;
    // The view's shake is optional: without a camera manager the vehicle still shakes, and the
    // answer comes from the vehicle alone.
    if (g_pCameraManager)
        g_pCameraManager->StartShake(strength, 0.0f, time, g_pCameraManager->GetViewportCamera(0));
    return vehicle->Shake(strength, time);
}

extern "C" void Script_VehicleSetInertia(HLOID id, int32_t flag)
{
    // The script's flag is inverted on the way: 0 passes 1 to SetInertia, and any other value
    // passes 0.
    if (CHLOVehicle* vehicle = ScriptLookUpVehicle("VehicleSetInertia", id))
        vehicle->SetInertia(flag == 0 ? 1 : 0);
}

extern "C" int32_t Script_VehicleSetSearchlight(HLOID id, int32_t on)
{
    CHLOVehicle* vehicle = ScriptLookUpVehicle("VehicleSetSearchlight", id);
    if (!vehicle)
        return 0;
    vehicle->SetHunting(on);
    // The answer is the vehicle's whole flag word, read after the hunt is switched, and not a
    // success value. An unknown vehicle answers 0.
    return int32_t(vehicle->vehicleFlags);
}

extern "C" void Script_VehicleDynamicsCall(HLOID id, int32_t light)
{
    if (CHLOVehicle* vehicle = ScriptLookUpVehicle("VehicleDynamicsCall", id))
        vehicle->SetLightBody(light);
}
