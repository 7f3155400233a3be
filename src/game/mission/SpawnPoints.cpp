// The spawn points in play: enabling, re-arming after a group is gone, and
// the level frame's pass that brings a group in near a player while there is
// room for it.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameCalls.h"
#include "game/LocalSide.h"
#include "game/mission/GuardAreas.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerManager.h"
#include "units/GuardAreaQueries.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"

namespace
{
// In the events sent below, args[0] is the spawn point's index, except for
// SPAWN_EVENT_SPAWNED_UNIT, where it is the unit's id. SPAWN_EVENT_QUERY_FORCE_POINT has a second
// slot, in which the script leaves its answer.
enum : int32_t
{
    SPAWN_EVENT_POINT_SPAWNED = 16,
    SPAWN_EVENT_QUERY_FORCE_POINT = 63,
    SPAWN_EVENT_SPAWNED_UNIT = 75,
    SPAWN_EVENT_POINT_ENABLED = 76,
    SPAWN_EVENT_POINT_EXHAUSTED = 78,
};
// Enable regions act only on a point never enabled, and ReArmSpawnPoint only on one that is off. A
// point off for good comes back only through EnableSpawnPoint with force.
enum : uint32_t
{
    SPAWN_NEVER_ENABLED = 0,
    SPAWN_OFF = 1,
    SPAWN_ON = 2,
    SPAWN_OFF_FOR_GOOD = 3,
};
// At most this many soldiers of all sides are active at once.
constexpr int32_t ACTIVE_SOLDIER_LIMIT = 16;
constexpr uint32_t SPAWN_PASS_MS = 500;
constexpr float SPAWN_RANGE = 8000.0f;

uint32_t GameNow()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

// Tells the bound script; its answer, 0 with none bound.
int32_t Tell(int32_t code, int32_t* args)
{
    return g_GameCalls.levelScriptBound() ? g_GameCalls.levelEvent(code, args) : 0;
}

// An id that finds no unit counts as inactive, so a group whose units are all missing is clear.
int32_t AnyGroupUnitActive(const SpawnPoint& point)
{
    for (uint32_t u = 0; u < point.groupSize; ++u)
    {
        CHLO* unit = g_pHLOManager ? g_pHLOManager->GetHLOByID(point.unitIds[u]) : nullptr;
        if (unit && unit->IsActive())
            return 1;
    }
    return 0;
}

// 1 when an active soldier of the players' side stands in one of the regions.
int32_t PlayerSideInRegions(const TrackedArray<int32_t>& regions, uint32_t count)
{
    // A LocalSide of 255 becomes -1 as a signed byte and is turned away, as is one beyond the
    // manager's sides; GetFirstActive is then not asked for a side that does not exist.
    if (!g_pHLOManager || !g_MissionWorldCalls.isInRegion || int8_t(LocalSide) < 0 ||
        LocalSide >= g_pHLOManager->sideCount)
        return 0;
    for (uint32_t r = 0; r < count; ++r)
        for (CHLO* soldier = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); soldier;
             soldier = soldier->next)
            if (g_MissionWorldCalls.isInRegion(soldier, regions[r]))
                return 1;
    return 0;
}

int32_t ActiveSoldiers()
{
    int32_t count = 0;
    if (g_pHLOManager)
        for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
            for (CHLO* soldier = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); soldier;
                 soldier = soldier->next)
                ++count;
    return count;
}

float DistanceSquared(const FVEC3& a, const FVEC3& b)
{
    const FVEC3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

int32_t CLevelInformation::EnableSpawnPoint(uint32_t n, int32_t force)
{
    SpawnPoint* point = GetSpawnPoint(n);
    // Force lifts only the off-for-good state; a missing point fails either way.
    if (!point || (point->state == SPAWN_OFF_FOR_GOOD && !force))
        return 0;
    // The script hears of the first enabling only. A later re-arming finds another state and stays
    // silent.
    if (point->state == SPAWN_NEVER_ENABLED)
    {
        int32_t args[1] = {int32_t(n)};
        Tell(SPAWN_EVENT_POINT_ENABLED, args);
    }
    point->state = SPAWN_ON;
    // Clears the timer, or the timed pass in UpdateSpawnPoints would go on trying this point.
    point->reenableTime = 0;
    return 1;
}

int32_t CLevelInformation::EnableSpawnPointWhenClear(uint32_t n)
{
    // A point that is already on or off for good gives 0, as does one whose group still has an
    // active unit. The timer is left untouched then, so the next timed pass tries again.
    SpawnPoint* point = GetSpawnPoint(n);
    if (!point || (point->state != SPAWN_NEVER_ENABLED && point->state != SPAWN_OFF) ||
        AnyGroupUnitActive(*point))
        return 0;
    return EnableSpawnPoint(n, 0);
}

// Looks for the first point that is off and whose group holds the unit; that point alone is
// handled, and points after it are not looked at.
void CLevelInformation::ReArmSpawnPoint(int32_t hloId)
{
    if (g_GameCalls.restoringSavedGame())
        return;
    for (uint32_t n = 0; n < m_SpawnPointCount; ++n)
    {
        SpawnPoint& point = m_SpawnPoints[n];
        if (point.state != SPAWN_OFF)
            continue;
        bool holds = false;
        for (uint32_t u = 0; u < point.groupSize && !holds; ++u)
            holds = point.unitIds[u] == hloId;
        if (!holds)
            continue;
        // The group re-arms as a whole: while one of its units is active nothing happens, and the
        // call for a later unit gets its chance.
        if (AnyGroupUnitActive(point))
            return;
        if (point.reenableDelay && !point.reenableTime)
        {
            // The delay is in seconds and the clock in milliseconds: a delay of 30 at time 5000
            // gives 35000. UpdateSpawnPoints enables the point once that time has passed.
            point.reenableTime = GameNow() + point.reenableDelay * 1000u;
            // 0 means none set: a time that lands on it is kept 1 ms later.
            if (point.reenableTime == 0)
                point.reenableTime = 1;
            return;
        }
        EnableSpawnPoint(n, 0);
        return;
    }
}

// The units already belong to the level and are looked up by id; spawning puts them back to their
// start instead of creating them.
void CLevelInformation::SpawnGroup(uint32_t n)
{
    SpawnPoint* point = GetSpawnPoint(n);
    if (!point || !g_pHLOManager)
        return;
    for (uint32_t u = 0; u < point->groupSize; ++u)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(point->unitIds[u]);
        // A bad id costs only its own unit; the rest of the group still comes in. The IsUnit test
        // also guards the static_cast below.
        if (!object || !object->IsUnit())
        {
            LogWarning("CLevelInformation::SpawnGroup", "spawn point %u: %d is no unit of the level", n,
                       point->unitIds[u]);
            continue;
        }
        CHLOUnit* unit = static_cast<CHLOUnit*>(object);
        unit->ResetToStart();
        SetUnitGuardAreaValue(unit, 1);
        int32_t args[1] = {unit->id};
        Tell(SPAWN_EVENT_SPAWNED_UNIT, args);
    }
}

// Runs in two rhythms: the regions are tested on each call, while timers and spawning wait for the
// 500 ms pass. At most one group comes in per player and pass.
void CLevelInformation::UpdateSpawnPoints()
{
    if (missionCutSceneRuns() || !m_SpawnSystemOn || m_SpawnPointCount == 0)
        return;
    // Regions switch points on and off for good.
    for (uint32_t n = 0; n < m_SpawnPointCount; ++n)
    {
        const SpawnPoint& point = m_SpawnPoints[n];
        if (point.state == SPAWN_NEVER_ENABLED &&
            PlayerSideInRegions(point.enableRegions, point.enableRegionCount))
            EnableSpawnPoint(n, 0);
    }
    // Runs after the enabling loop, so disabling wins: a point whose enable and disable regions
    // are both occupied is switched on and then off for good in the same call.
    for (uint32_t n = 0; n < m_SpawnPointCount; ++n)
    {
        const SpawnPoint& point = m_SpawnPoints[n];
        if (point.state != SPAWN_OFF_FOR_GOOD &&
            PlayerSideInRegions(point.disableRegions, point.disableRegionCount))
            DisableSpawnPoint(n, 1);
    }
    const uint32_t now = GameNow();
    if (now < m_SpawnTime + SPAWN_PASS_MS)
        return;
    m_SpawnTime = now;
    // A reenableTime of 0 means no timer, so it must be ruled out before the comparison; it would
    // otherwise count as long past.
    for (uint32_t n = 0; n < m_SpawnPointCount; ++n)
        if (m_SpawnPoints[n].reenableTime && m_SpawnPoints[n].reenableTime < now)
            EnableSpawnPointWhenClear(n);

    const bool areaMode = m_GuardAreaCaps && m_AreaCount;
    const int32_t players = g_pPlayerManager ? g_pPlayerManager->m_PlayerCount : 0;
    for (int32_t p = 0; p < players; ++p)
    {
        // A player who plays no unit has no place to spawn near.
        CLocalPlayer* player = g_pPlayerManager->GetPlayer(p);
        CHLO* unit = player ? player->m_pControlledUnit : nullptr;
        if (!unit)
            continue;
        int32_t area = -1;
        // How many more soldiers may come in for this player. Without area mode, 2 reserved slots
        // and 11 active soldiers leave 16 - 2 - 11 = 3, so a group of 4 has to wait. In area mode
        // the cap and the members of the player's own area count instead.
        int32_t room;
        if (areaMode)
        {
            area = unit->IsUnit() ? GetUnitGuardAreaIndex(static_cast<CHLOUnit*>(unit)) : -1;
            if (area < 0)
                return;
            room = m_GuardAreaSpawnCap - CountGuardAreaMembers(area) - m_ReservedSlots;
        }
        else
            room = ACTIVE_SOLDIER_LIMIT - m_ReservedSlots - ActiveSoldiers();
        if (room <= 0)
            continue;
        const FVEC3 at = unit->GetPosition();
        int32_t chosen = -1;
        float chosenDistance = 0.0f;
        for (uint32_t n = 0; n < m_SpawnPointCount; ++n)
        {
            const SpawnPoint& point = m_SpawnPoints[n];
            // A group comes in whole or not at all, hence the test of its size against the room. A
            // remaining of 0 is used up, while -1 passes as unlimited; an area of -1 fits every
            // area.
            if (point.state != SPAWN_ON || point.remaining == 0 || int32_t(point.groupSize) > room ||
                (areaMode && point.area != -1 && point.area != area))
                continue;
            // The distance counts in both modes: a point far from every
            // player never spawns.
            const float distance = DistanceSquared(point.position, at);
            // Without the nearest rule the first usable point in index order is taken, and its
            // distance is still tested after the loop.
            if (!m_SpawnNearest)
            {
                chosen = int32_t(n);
                chosenDistance = distance;
                break;
            }
            int32_t args[2] = {int32_t(n), 0};
            // A script that sets args[1] to 1 forces this point. The distance of 0 then carries it
            // past the range test below, however far away it lies.
            if (Tell(SPAWN_EVENT_QUERY_FORCE_POINT, args) && args[1] == 1)
            {
                chosen = int32_t(n);
                chosenDistance = 0.0f;
                break;
            }
            // At equal distances the lower index stays chosen.
            if (chosen < 0 || distance < chosenDistance)
            {
                chosen = int32_t(n);
                chosenDistance = distance;
            }
        }
        // Both sides are squares, as DistanceSquared takes no root. A point exactly 8000 away does
        // not spawn.
        if (chosen < 0 || chosenDistance >= SPAWN_RANGE * SPAWN_RANGE)
            continue;
        SpawnGroup(uint32_t(chosen));
        int32_t args[1] = {chosen};
        Tell(SPAWN_EVENT_POINT_SPAWNED, args);
        SpawnPoint& point = m_SpawnPoints[chosen];
        // A count of -1 is never lowered, so such a point does not run out. Going from 1 to 0
        // sends the exhausted event, after the spawned one.
        if (point.remaining != -1 && point.remaining > 0 && --point.remaining == 0)
            Tell(SPAWN_EVENT_POINT_EXHAUSTED, args);
        // Off, but not for good: the point brings in one group and then waits for ReArmSpawnPoint
        // or its timer.
        DisableSpawnPoint(uint32_t(chosen), 0);
        // Read again for each player, as the events above go to the level script and the switch
        // may have changed since the top.
        if (!m_SpawnSystemOn)
            return;
    }
}
