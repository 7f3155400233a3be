// The script functions of the route-marker links, the waypoints, the clocks
// and the sky's time of day.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/WaypointManager.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptLookups.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "world/Sky.h"

namespace
{
// The marker of a script's index (its low 16 bits), or none.
bool IsMarker(int32_t marker)
{
    return TheMarkerManager && uint32_t(marker & 0xFFFF) < TheMarkerManager->GetCount();
}

// 1 when an active object of the side of one of the types lies closer than
// the range to the point.
int32_t SideObjectNear(const FVEC3& point, int32_t side, float range, const int32_t* types, int32_t typeCount)
{
    if (!g_pHLOManager || side < 0 || side >= g_pHLOManager->sideCount)
        return 0;
    const float limit = range * range;
    for (int32_t t = 0; t < typeCount; ++t)
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, types[t]); object; object = object->next)
        {
            const FVEC3 d = object->GetPosition() - point;
            if (d.x * d.x + d.y * d.y + d.z * d.z < limit)
                return 1;
        }
    return 0;
}
} // namespace

// Slot 33.
extern "C" int32_t Script_RemoveRouteMarker(int32_t marker)
{
    if (!IsMarker(marker))
        return 0;
    return TheMarkerManager->RemoveMarker(uint32_t(marker & 0xFFFF)) ? 1 : 0;
}

// Slot 34: a to b, and b to a too when bothWays is exactly 1.
extern "C" void Script_LinkRouteNodes(int32_t a, int32_t b, int32_t bothWays)
{
    if (!IsMarker(a))
        return;
    TheMarkerManager->AddLink(uint32_t(a & 0xFFFF), uint32_t(b & 0xFFFF));
    if (bothWays == 1 && IsMarker(b))
        TheMarkerManager->AddLink(uint32_t(b & 0xFFFF), uint32_t(a & 0xFFFF));
}

// Slot 35: any nonzero bothWays removes both directions.
extern "C" void Script_UnlinkRouteNodes(int32_t a, int32_t b, int32_t bothWays)
{
    if (!IsMarker(a))
        return;
    int32_t removed = TheMarkerManager->RemoveLink(uint32_t(a & 0xFFFF), uint32_t(b & 0xFFFF));
    if (bothWays && IsMarker(b))
        removed |= TheMarkerManager->RemoveLink(uint32_t(b & 0xFFFF), uint32_t(a & 0xFFFF));
    if (removed)
        TheMarkerManager->MarkDirty();
}

extern "C" int32_t Script_GetWaypointCount()
{
    return g_pWaypointManager ? g_pWaypointManager->GetCount() : 0;
}

// Slots 41 to 47: the sky's day and the game clock's speed.
extern "C" void Script_SetTimeOfDay(float hours)
{
    if (g_pSky)
        g_pSky->SetTimeOfDay(hours);
}

extern "C" float Script_GetTimeOfDay()
{
    return g_pSky ? g_pSky->GetHour() : 0.0f;
}

extern "C" void Script_SetSpeedOfDay(float rate)
{
    if (g_pSky)
        g_pSky->SetTimeRate(rate);
}

extern "C" int32_t Script_SetSpeedOfTime(float scale)
{
    if (!g_pGameClock)
        return 0;
    g_pGameClock->SetTimeScale(scale);
    return 1;
}

extern "C" float Script_GetSpeedOfTime()
{
    return g_pGameClock ? g_pGameClock->GetTimeScale() : 1.0f;
}

extern "C" int32_t Script_RampSpeedOfTime(float target, float rate)
{
    if (!g_pGameClock)
        return 0;
    g_pGameClock->RampTimeScale(target, rate);
    return 1;
}

extern "C" float Script_StopTimeOfDayAt(float hour)
{
    if (g_pSky)
        g_pSky->StopTimeAt(hour);
    return hour;
}

// Slots 48 to 52: the clocks.
extern "C" int32_t Script_GetGameTime()
{
    return g_pGameClock ? int32_t(g_pGameClock->m_Time) : 0;
}

extern "C" int32_t Script_GetRealTime()
{
    return g_pInterfaceClock ? int32_t(g_pInterfaceClock->m_Time) : 0;
}

extern "C" int32_t Script_GetGameTimeSeconds()
{
    return g_pGameClock ? int32_t(g_pGameClock->m_Time / 1000u) : 0;
}

extern "C" float Script_GetFrameDelta()
{
    return g_pGameClock ? g_pGameClock->GetFrameDelta() : 0.0f;
}

extern "C" int32_t Script_HasGameTimePassed(int32_t time)
{
    return g_pGameClock && uint32_t(time) < g_pGameClock->m_Time ? 1 : 0;
}

// Slots 53 to 58: the waypoints. A bad index (the -1 that ends a chain among
// them) changes nothing and answers neutrally.
extern "C" float* Script_GetWaypointPosition(float* out, int32_t index)
{
    const WaypointRecord* waypoint = ScriptWaypoint(index, "GetWaypointPosition");
    return WriteScriptPosition(out, waypoint ? waypoint->position : FVEC3(0.0f, 0.0f, 0.0f));
}

extern "C" void Script_SetNextWaypoint(int32_t a, int32_t b)
{
    if (ScriptWaypoint(int16_t(a & 0xFFFF), "SetNextWaypoint"))
        g_pWaypointManager->SetNext(int16_t(a & 0xFFFF), int16_t(b & 0xFFFF), -1, 0);
}

// Slot 55: a branch percentage of p takes the first branch p times in a
// hundred (r below p, r drawn from 0 to 99).
extern "C" int32_t Script_GetNextWaypoint(int32_t index)
{
    const WaypointRecord* waypoint = ScriptWaypoint(index, "GetNextWaypoint");
    if (!waypoint)
        return -1;
    if (!waypoint->branchPercent)
        return waypoint->next;
    const int32_t first = int16_t(uint32_t(waypoint->next) & 0xFFFF);
    const int32_t second = int16_t(uint32_t(waypoint->next) >> 16);
    return Rand15() % 100 < waypoint->branchPercent ? first : second;
}

extern "C" void Script_SetWaypointValue(int32_t index, int32_t value)
{
    if (WaypointRecord* waypoint = ScriptWaypoint(index, "SetWaypointValue"))
        waypoint->valueA = uint8_t(value);
}

extern "C" int32_t Script_IsAnyUnitNearWaypoint(int32_t index, int32_t side, float range)
{
    const WaypointRecord* waypoint = ScriptWaypoint(index, "IsAnyUnitNearWaypoint");
    static const int32_t kTypes[] = {HLOTYPE_VEHICLE, HLOTYPE_GRUNT};
    return waypoint ? SideObjectNear(waypoint->position, side, range, kTypes, 2) : 0;
}

extern "C" int32_t Script_IsSideUnitNearWaypoint(int32_t index, int32_t side, float range)
{
    const WaypointRecord* waypoint = ScriptWaypoint(index, "IsSideUnitNearWaypoint");
    static const int32_t kTypes[] = {HLOTYPE_GRUNT};
    return waypoint ? SideObjectNear(waypoint->position, side, range, kTypes, 1) : 0;
}

WaypointRecord* ScriptWaypoint(int32_t index, const char* slot)
{
    WaypointRecord* waypoint = g_pWaypointManager ? g_pWaypointManager->GetWaypoint(index) : nullptr;
    if (!waypoint)
        LogWarning(slot, "waypoint %d is not a waypoint of the level", index);
    return waypoint;
}

float* WriteScriptPosition(float* out, const FVEC3& position)
{
    if (out)
    {
        out[0] = position.x;
        out[1] = position.y;
        out[2] = position.z;
    }
    return out;
}
