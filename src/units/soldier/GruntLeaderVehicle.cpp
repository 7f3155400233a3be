// A follower and his leader's vehicle: he boards the vehicle his leader
// rides and leaves his own when his leader is on foot; and he holds to face
// his engaged enemy rather than follow when the fight is near.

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

// With no vehicle in play nobody boards, leaves or finds a seat.
GruntVehicleLinks g_GruntVehicleLinks = {
    [](CHLOVehicle*) { return 0; },
    [](CHLOVehicle*) { return 0.0f; },
    [](CHLOVehicle*) { return FVEC3(0, 0, 0); },
    [](CHLOVehicle*, CHLOGrunt*) { return 0; },
    [](CHLOGrunt*, CHLOVehicle*) { return 0; },
    [](CHLOGrunt*) { return 0; },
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
    const bool inRange = Distance(GetPosition(), at) <= range || Distance(followPoint, at) <= range;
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
