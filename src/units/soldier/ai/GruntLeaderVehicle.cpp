// A follower and his leader's vehicle: he boards the vehicle his leader
// rides and leaves his own when his leader is on foot; and he holds to face
// his engaged enemy rather than follow when the fight is near.

#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <cmath>

namespace
{
// He holds to face his enemy within this distance of his leader, once his
// behaviour has lasted this long.
constexpr float FACE_TARGET_LEADER_DISTANCE = 1000.0f;
constexpr uint32_t FACE_TARGET_SETTLED_MS = 10000;

float Distance(const FVEC3& a, const FVEC3& b)
{
    const FVEC3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
} // namespace

// The vehicles answer for themselves; a test puts its doubles in their place.
GruntVehicleLinks g_GruntVehicleLinks = {
    [](CHLOVehicle* ride) { return ride->IsFixedMount(); },
    [](CHLOVehicle* ride) { return ride->GetBoardingRange(); },
    [](CHLOVehicle* ride) { return ride->GetPosition(); },
    [](CHLOVehicle* ride, CHLOGrunt* soldier)
    {
        int32_t kind = 0, index = 0;
        return ride->FindSeatForGrunt(soldier, &kind, &index);
    },
    [](CHLOGrunt* soldier, CHLOVehicle* ride)
    {
        int32_t kind = 0, index = 0;
        if (!ride->FindSeatForGrunt(soldier, &kind, &index))
            return 0;
        return soldier->EnterVehicle(ride, kind, index, 0, 0);
    },
    // He climbs straight out when an exit beside the vehicle is clear.
    [](CHLOGrunt* soldier)
    {
        if (!soldier->vehicle)
            return 0;
        const int32_t immediate = soldier->vehicle->FindExitPoint(soldier) != 2 ? 1 : 0;
        return soldier->ExitVehicle(0, 0, immediate);
    },
};

int32_t CHLOGrunt::BoardLeadersVehicle()
{
    CHLOVehicle* ride = leader ? leader->vehicle : nullptr;
    if (!ride || g_GruntVehicleLinks.isFixedMount(ride))
        return 0;
    if (vehicle == ride)
        return 1;
    if (vehicle)
    {
        g_GruntVehicleLinks.leaveVehicle(this);
        return 0;
    }
    const float range = g_GruntVehicleLinks.boardingRange(ride);
    const FVEC3 at = g_GruntVehicleLinks.position(ride);
    const bool inRange = Distance(GetPosition(), at) <= range || Distance(GetPosition(), followPoint) <= range;
    if (!inRange || !g_GruntVehicleLinks.hasSeatFor(ride, this))
        return 0;
    return g_GruntVehicleLinks.enterVehicle(this, ride);
}

int32_t CHLOGrunt::LeaderVehicleStep()
{
    if (BoardLeadersVehicle())
        return 1;
    if (vehicle && !g_GruntVehicleLinks.leaveVehicle(this))
        return 1;
    return action == 70 || action == 71 ? 1 : 0;
}

int32_t CHLOGrunt::FacesTargetInsteadOfFollowing()
{
    if (!engageTarget || leaderDistance > FACE_TARGET_LEADER_DISTANCE)
        return 0;
    if (!heldItem || !heldItem->IsWeapon() || heldItem->GetCount() == 0)
        return 0;
    if (HLOGameTime() - behaviourTime < FACE_TARGET_SETTLED_MS)
        return 0;
    if (leader->vehicle && !g_GruntVehicleLinks.isFixedMount(leader->vehicle))
        return 0;
    if (moveState != MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET)
        SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    return 1;
}
