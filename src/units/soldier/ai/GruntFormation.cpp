// The squad's wedge: a leader keeps up to three followers, gives each a slot
// behind him so that the squad walks the least, and notices when one lags.

#include "Tessaro3/Base/Random.h"
#include "routing/QuadTree.h"
#include "units/soldier/HLOGrunt.h"
#include "units/soldier/ai/FormationAssignment.h"
#include "world/GeometricTests.h"

#include <algorithm>
#include <cmath>

namespace
{
struct FormationSlot
{
    float angle; // degrees added to the leader's yaw
    float distance;
};
// Right-behind far and near, left-behind far.
constexpr FormationSlot FORMATION[FORMATION_SLOTS] = {{135.0f, 200.0f}, {135.0f, 100.0f}, {225.0f, 200.0f}};

constexpr float SETTLED_RANGE = 400.0f;
constexpr float ARRIVED_RANGE = 200.0f;
constexpr float LEADER_EYE_RAISE = 25.0f;
constexpr uint32_t LAG_CHECK_MS = 250;
constexpr float LAG_RANGE = 600.0f;
constexpr float LAG_STILL_RANGE = 400.0f;
constexpr float ROUTE_END_RANGE = 150.0f;

float DistanceSquared(const FVEC3& a, const FVEC3& b)
{
    return LengthSquared(a - b);
}

// The route checks hold only for a follower walking a route to his place.
bool WalksToHisPlace(const CHLOGrunt& soldier)
{
    return soldier.behaviour == BEHAVIOUR_FOLLOW_LEADER && soldier.moveState == MOVESTATE_FOLLOW_ROUTE &&
           soldier.settledPointSet;
}
} // namespace

int32_t CHLOGrunt::AddFollower(CHLOGrunt* soldier)
{
    if (!soldier)
        return 0;
    for (CHLOGrunt*& follower : followers)
        if (!follower)
        {
            follower = soldier;
            return 1;
        }
    return 0;
}

int32_t CHLOGrunt::RemoveFollower(CHLOGrunt* soldier)
{
    for (CHLOGrunt*& follower : followers)
        if (soldier && follower == soldier)
        {
            follower = nullptr;
            return 1;
        }
    return 0;
}

int32_t CHLOGrunt::CountFollowers() const
{
    int32_t count = 0;
    for (const CHLOGrunt* follower : followers)
        count += follower ? 1 : 0;
    return count;
}

void CHLOGrunt::ClearFollowers(int32_t tell)
{
    for (CHLOGrunt*& follower : followers)
    {
        CHLOGrunt* released = follower;
        follower = nullptr;
        if (tell && released && released->leader == this)
            released->SetLeader(nullptr);
    }
}

int32_t CHLOGrunt::GetFormationSlotPoint(uint32_t slot, FVEC3* out)
{
    if (slot >= uint32_t(FORMATION_SLOTS) || !out)
        return 0;
    FVEC3 rotation;
    GetRotation(rotation);
    const float a = (rotation.y + FORMATION[slot].angle) / 360.0f * 2.0f * 3.14159265f;
    float d = FORMATION[slot].distance;
    // A crawling leader, or one on a fixed mount, spreads his squad wider.
    if (stance == 0 || (vehicle && RidesFixedMount()))
        d *= 2.0f;
    const FVEC3 here = GetPosition();
    *out = FVEC3(here.x + d * FastSin(a), here.y, here.z + d * FastCos(a));
    return 1;
}

void CHLOGrunt::PlaceFollowers()
{
    // The followers in list order, free entries skipped.
    CHLOGrunt* squad[FORMATION_SLOTS];
    FVEC3 at[FORMATION_SLOTS];
    int32_t count = 0;
    for (CHLOGrunt* follower : followers)
        if (follower)
        {
            squad[count] = follower;
            at[count++] = follower->GetPosition();
        }
    if (count == 0)
        return;
    const FormationSlotSet& set = FormationSlotsFor(count);
    FVEC3 points[FORMATION_SLOTS];
    for (int32_t i = 0; i < count; ++i)
        GetFormationSlotPoint(uint32_t(set.slots[i]), &points[i]);
    int32_t slotOf[FORMATION_SLOTS];
    if (!AssignFormationSlots(at, points, count, slotOf))
        return;
    for (int32_t i = 0; i < count; ++i)
        squad[i]->SetFormationPoint(points[slotOf[i]]);
}

void CHLOGrunt::SetFormationPoint(const FVEC3& point)
{
    if (!leader)
        return;
    // Small moves of the leader do not stir a follower who has settled.
    if (settledPointSet && DistanceSquared(point, settledPoint) < SETTLED_RANGE * SETTLED_RANGE)
        return;
    FVEC3 goal = point;
    const FVEC3 leaderAt = leader->GetPosition();
    const FVEC3 raised(leaderAt.x, leaderAt.y + LEADER_EYE_RAISE, leaderAt.z);
    // A slot behind a wall: he comes straight to his leader.
    if (!CQuadTree::Raycast(raised.x, raised.z, point.x, point.z))
        goal = raised;
    if (DistanceSquared(GetPosition(), goal) < ARRIVED_RANGE * ARRIVED_RANGE)
    {
        SettleHere();
        return;
    }
    followPoint = goal;
    goalSet = 1;
}

void CHLOGrunt::SettleHere()
{
    settledPoint = followPoint = GetPosition();
    settledPointSet = 1;
    goalSet = 0;
}

int32_t CHLOGrunt::FollowersLagging()
{
    const uint32_t now = HLOGameTime();
    if (now - followerCheckTime < LAG_CHECK_MS)
        return 0;
    followerCheckTime = now;
    const FVEC3 here = GetPosition();
    for (CHLOGrunt* follower : followers)
    {
        if (!follower)
            continue;
        const float d2 = DistanceSquared(here, follower->GetPosition());
        if (d2 > LAG_RANGE * LAG_RANGE || (d2 > LAG_STILL_RANGE * LAG_STILL_RANGE && !follower->HasMoved()))
            return 1;
    }
    return 0;
}

int32_t CHLOGrunt::IsNearRouteDestination()
{
    const FVEC3* point = moveInfo.GetCurrentPoint();
    return WalksToHisPlace(*this) && point &&
                   DistanceSquared(*point, settledPoint) < ROUTE_END_RANGE * ROUTE_END_RANGE
               ? 1
               : 0;
}

int32_t CHLOGrunt::IsRouteNearLeader()
{
    if (!WalksToHisPlace(*this))
        return 0;
    const FVEC3 here = GetPosition();
    float r = std::max(0.1f * std::sqrt(DistanceSquared(here, settledPoint)), 200.0f);
    if (leader)
    {
        FVEC3 rotation;
        GetRotation(rotation);
        if (IsInViewCone(here, rotation.y, leader->GetPosition(), 90.0f))
            r *= 2.0f;
    }
    return DistanceSquared(moveInfo.m_Destination, settledPoint) < r * r ? 1 : 0;
}

int32_t CHLOGrunt::IsNearSettledPoint()
{
    // On the ground plane: his place stands at his leader's height.
    const FVEC3 here = GetPosition();
    const FVEC3 apart(settledPoint.x - here.x, 0.0f, settledPoint.z - here.z);
    return settledPointSet && LengthSquared(apart) < ARRIVED_RANGE * ARRIVED_RANGE ? 1 : 0;
}
