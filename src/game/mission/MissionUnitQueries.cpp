/*
 * Answers what the mission asks about world objects and fills the link tables through which
 * mission and units reach each other. InstallMissionUnitQueries stores plain functions and
 * captureless lambdas in those tables; the lambdas look up the global managers at each call, so a
 * manager may be created or replaced after the install. Where a manager is absent the lambdas
 * answer 0 or null. Region questions come in by index, are turned into a region and end in
 * MissionObjectInRegion, which tests a soldier sphere by sphere and any other object as a point.
 */
#include "game/mission/MissionUnitQueries.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/LocalSide.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "units/AIHandler.h"
#include "units/objects/HLOFeature.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/RegionManager.h"

#include <cmath>

namespace
{
// A soldier down this long counts as dead.
constexpr uint32_t DEAD_AFTER_MS = 180000;

uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

// The length of d along one axis, whichever way it points. It is a true distance only while the
// axis has unit length.
float AxisDistance(const FVEC3& d, const FVEC3& axis)
{
    return std::fabs(d.x * axis.x + d.y * axis.y + d.z * axis.z);
}

// One contact sphere against a region: a sphere region when the spheres meet,
// a box region when the centre lies within the half extents grown by the
// radius on each of the box's axes.
int32_t SphereMeetsRegion(const _REGION& region, const FVEC3& centre, float radius)
{
    if (region.kind == REGION_SPHERE)
    {
        const FVEC3 d = centre - region.centre;
        const float reach = region.radius + radius;
        // Compares squares, which spares the root. The small addend lets spheres that just touch
        // count despite rounding: radii 3 and 1 with centres 4 apart give 16.0001 >= 16.
        return reach * reach + 0.0001f >= Dot(d, d) ? 1 : 0;
    }
    if (region.kind == REGION_BOX)
    {
        const OBBOX& box = region.box;
        const FVEC3 d = centre - box.centre;
        // Each axis is tested alone, so the grown box keeps square corners. With half extents of 1
        // and a radius of 1, a centre at 1.9 on all three axes counts, although the box's corner
        // is about 1.56 away.
        return AxisDistance(d, box.axisX) <= box.halfExtents.x + radius &&
                       AxisDistance(d, box.axisY) <= box.halfExtents.y + radius &&
                       AxisDistance(d, box.axisZ) <= box.halfExtents.z + radius
                   ? 1
                   : 0;
    }
    return 0;
}
} // namespace

float MissionObjectHealth(CHLO* object)
{
    if (auto* feature = dynamic_cast<CHLOFeature*>(object))
        return feature->health;
    if (auto* destructible = dynamic_cast<CHLODestructible*>(object))
        return destructible->health;
    if (auto* unit = dynamic_cast<CHLOUnit*>(object))
        return unit->health;
    // A null object ends here too, since dynamic_cast of null gives null; it reads as 1 and not as
    // destroyed.
    return 1.0f;
}

int32_t MissionSoldierReallyDead(CHLO* object)
{
    auto* soldier = dynamic_cast<CHLOGrunt*>(object);
    if (!soldier)
        return 0;
    // The mark is tested before the health, so a marked soldier stays dead whatever his health
    // says.
    if (soldier->flags2 & GRUNT2_REALLY_DEAD)
        return 1;
    if (soldier->health > 0.0f)
        return 0;
    // Only an active soldier of the local side that is not hostile to side 0 gets the waiting
    // time. Down at 20000 ms, he still counts as alive at 200000 and as dead from 200001 on.
    return IsSideHostile(soldier->side, 0) || !soldier->IsActive() || soldier->side != LocalSide ||
                   Now() - soldier->deathTime > DEAD_AFTER_MS
               ? 1
               : 0;
}

int32_t MissionObjectInRegion(CHLO* object, const _REGION* region)
{
    if (!object || !region)
        return 0;
    const FVEC3 position = object->GetPosition();
    auto* soldier = dynamic_cast<CHLOGrunt*>(object);
    if (!soldier)
        return CRegionManager::IsPointInRegion(region, position);
    const CWorldMover& mover = soldier->mover;
    // Keeps the loop inside m_Spheres should the mover's count exceed the array. With a count of 0
    // the soldier lies in no region, whatever his position.
    const int32_t count =
        mover.m_SphereCount < CWorldMover::MAX_SPHERES ? mover.m_SphereCount : CWorldMover::MAX_SPHERES;
    for (int32_t n = 0; n < count; ++n)
        if (SphereMeetsRegion(*region, position + mover.m_Spheres[n].offset, mover.m_Spheres[n].radius))
            return 1;
    return 0;
}

void InstallMissionUnitQueries()
{
    g_MissionWorldCalls.health = MissionObjectHealth;
    g_MissionWorldCalls.isReallyDead = MissionSoldierReallyDead;
    // The region pointer is passed on unchecked because MissionObjectInRegion answers 0 for a null
    // one.
    g_MissionWorldCalls.isInRegion = [](CHLO* object, int32_t region)
    { return g_pRegionManager ? MissionObjectInRegion(object, g_pRegionManager->GetRegion(region)) : 0; };
    // A unit on its way along a route or its waypoints; a waypoint's place.
    g_MissionWorldCalls.isMoving = [](CHLO* object) -> int32_t
    {
        // IsUnit must hold before the static_cast, which checks nothing itself.
        auto* unit = object && object->IsUnit() ? static_cast<CHLOUnit*>(object) : nullptr;
        return unit && (unit->moveState == MOVESTATE_FOLLOW_ROUTE ||
                        unit->moveState == MOVESTATE_FOLLOW_WAYPOINTS)
                   ? 1
                   : 0;
    };
    g_MissionWorldCalls.waypointPosition = [](int32_t index, FVEC3* out) -> int32_t
    {
        // On failure the caller's vector is left as it was, so the return value has to be tested
        // before it is used.
        if (!g_pWaypointManager || !g_pWaypointManager->GetWaypoint(index))
            return 0;
        *out = g_pWaypointManager->GetPosition(index);
        return 1;
    };
    // The soldiers' movers stand still once the mission is over.
    g_GruntMovementLinks.missionState = [] { return g_pMission ? g_pMission->m_State : 0; };
    // A local soldier's pick-up completes the objective that lists the item.
    g_GruntInventoryLinks.completePickupObjective = [](CHLOGrunt* soldier, CHLOItem* item)
    {
        if (g_pMission && soldier && item)
            g_pMission->OnItemPickedUp(soldier->GetId(), item->GetId());
    };
    g_ItemLinks.missionLevelIndex = [] { return g_pMission ? g_pMission->m_LevelIndex : 0; };
    g_ItemLinks.trainingLevel = [] { return g_pMissionSequence ? g_pMissionSequence->IsTrainingLevel() : 0; };
    // The AI handler counts the enemies near the first player's soldier.
    g_AIHandlerLinks.firstPlayerUnit = []() -> CHLO*
    {
        // The count is tested first, so player 0 is asked for only when there is one.
        CLocalPlayer* first = g_pPlayerManager && g_pPlayerManager->m_PlayerCount > 0
                                  ? g_pPlayerManager->GetPlayer(0)
                                  : nullptr;
        return first ? first->m_pControlledUnit : nullptr;
    };
}
