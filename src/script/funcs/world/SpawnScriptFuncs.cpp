// The script functions of the raw keys, a player's control state, the guard
// areas, the spawn system's settings and the spawn points.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/Input.h"
#include "game/mission/GuardAreas.h"
#include "game/mission/LevelInformation.h"
#include "game/player/PlayerManager.h"
#include "script/ScriptFunctionTable.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"

#include <cstddef>

// Gives level scripts C entry points to raw keys, a player's control state, guard areas and spawn
// points. Many pass straight through to the input, guard-area or level-information code; the
// spawn-point calls that take an index go through ScriptSpawnPoint first, which logs a refusal.
// The level information is dereferenced directly, so it must be set before a script makes a spawn
// call. Guard-area lists cross by reinterpret cast and not by conversion, so the size and both
// offsets checked here must match or scripts would read ids and values from the wrong places.
static_assert(sizeof(GuardAreaMember) == sizeof(AreaMember) &&
                  offsetof(GuardAreaMember, unit) == offsetof(AreaMember, hloId) &&
                  offsetof(GuardAreaMember, flag) == offsetof(AreaMember, value),
              "a script's guard-area member is the level information's entry");

namespace
{
// The spawn point a script names; a bad index is refused with a message.
SpawnPoint* ScriptSpawnPoint(int32_t index, const char* slot)
{
    // The sign is tested before the cast, because -1 would turn into 4294967295; an index that is
    // too high is left to GetSpawnPoint, whose null counts as a refusal.
    SpawnPoint* point = index >= 0 ? g_pLevelInformation->GetSpawnPoint(uint32_t(index)) : nullptr;
    if (!point)
        LogWarning(slot, "spawn point %d is not a spawn point of the level", index);
    return point;
}

// A member list and count a script hands back; a count without a list is
// refused.
bool MemberList(GuardAreaMember* members, int32_t count, const char* slot)
{
    // An empty request passes even without a list: null with 0 is accepted, null with 3 is
    // refused.
    if (count <= 0 || members)
        return true;
    LogWarning(slot, "%d members but no list", count);
    return false;
}

// The record slot 268 answers: a copy of the point, valid until the next call.
SpawnPointRecord s_record;
// The record refers to its group through a pointer to a pointer, so the inner pointer needs
// storage that outlives the call.
HLOID* s_recordGroup = nullptr;
} // namespace

extern "C" int32_t Script_IsKeyDown(int32_t key)
{
    return KeyDown(key);
}

extern "C" int32_t Script_IsKeyPressed(int32_t key)
{
    return KeyPressed(key);
}

extern "C" int32_t Script_IsKeyReleased(int32_t key)
{
    return KeyReleased(key);
}

// Slot 247: bit 1 of the first local player's state of that control.
extern "C" int32_t Script_GetPlayerControlFlag(int32_t control)
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    // The range is checked before the control indexes the player's state array.
    if (!player || control < 0 || control >= CONTROL_COUNT)
    {
        LogWarning("GetPlayerControlFlag", "control %d of no player", control);
        return 0;
    }
    // A state of 2 or 3 answers 1, while 0 or 1 answers 0, since bit 0 is shifted out.
    return (player->m_ControlStates[control] >> 1) & 1;
}

// Slots 252 to 262: the guard areas.
extern "C" int32_t Script_GetZoneValueAt(int32_t area)
{
    return GetZoneValueAt(area);
}

extern "C" void Script_SetGuardAreaOverride(int32_t value)
{
    SetGuardAreaOverride(value);
}

extern "C" int32_t Script_GetHLOGuardAreaIndex(HLOID id)
{
    return GetHLOGuardAreaIndex(id);
}

extern "C" void Script_GetGuardArea(int32_t area, GuardAreaMember** members, int32_t* count)
{
    // Locals take the results so that a script may pass null for either output and still get the
    // other.
    AreaMember* list = nullptr;
    int32_t n = 0;
    GetGuardArea(area, &list, &n);
    if (members)
        *members = reinterpret_cast<GuardAreaMember*>(list);
    if (count)
        *count = n;
}

extern "C" int32_t Script_CountGuardAreaLiveMembers(int32_t area)
{
    return CountGuardAreaLiveMembers(area);
}

extern "C" int32_t Script_CountGuardAreaMembers(int32_t area)
{
    return CountGuardAreaMembers(area);
}

extern "C" void Script_ActivateGuards(GuardAreaMember* members, int32_t count)
{
    if (MemberList(members, count, "ActivateGuards"))
        ActivateGuards(reinterpret_cast<AreaMember*>(members), count);
}

extern "C" void Script_DeactivateGuards(GuardAreaMember* members, int32_t count)
{
    if (MemberList(members, count, "DeactivateGuards"))
        DeactivateGuards(reinterpret_cast<AreaMember*>(members), count);
}

extern "C" void Script_RefreshGuardArea(HLOID unit, HLOID* spawned, uint8_t* occupied)
{
    // Either pointer missing refuses the whole call, so RefreshGuardArea is entered only with
    // both.
    if (!spawned || !occupied)
    {
        LogWarning("RefreshGuardArea", "no member slot or area states to keep");
        return;
    }
    RefreshGuardArea(unit, spawned, occupied);
}

extern "C" int32_t Script_AnyGuardAvailable(int32_t vehiclesToo)
{
    return AnyGuardAvailable(vehiclesToo);
}

extern "C" int32_t Script_CountGuardsAvailable(int32_t vehiclesToo)
{
    return CountGuardsAvailable(vehiclesToo);
}

// Slots 263 to 267: the spawn system's settings.
extern "C" void Script_SetAreaSpawnCapacity(int32_t n)
{
    g_pLevelInformation->SetAreaSpawnCapacity(n);
}

extern "C" int32_t Script_GetAreaSpawnCapacity()
{
    return g_pLevelInformation->GetGuardAreaSpawnCap();
}

extern "C" void Script_SetSpawningEnabled(int32_t on)
{
    g_pLevelInformation->SetSpawningEnabled(on);
}

extern "C" void Script_SetSpawnAreaMode(int32_t mode)
{
    g_pLevelInformation->SetSpawnAreaMode(uint32_t(mode));
}

extern "C" void Script_SetSpawnNearestMode(int32_t mode)
{
    g_pLevelInformation->SetSpawnNearestMode(uint32_t(mode));
}

// Slots 268 to 273: the spawn points by index.
extern "C" const SpawnPointRecord* Script_GetSpawnPoint(int32_t index)
{
    const SpawnPoint* point = ScriptSpawnPoint(index, "GetSpawnPoint");
    if (!point)
        return nullptr;
    // An empty group gives a null inner pointer, though the record's own group field still points
    // at s_recordGroup; a script has to test the inner one.
    s_recordGroup = point->groupSize ? const_cast<HLOID*>(&point->unitIds[0]) : nullptr;
    // The values are matched to the fields by position, so their order must follow
    // SpawnPointRecord. Numbers are copied, but the group and region pointers lead into the
    // point's own data. After asking for point 2 and then point 5, both answers are the same
    // address and read as point 5.
    s_record = SpawnPointRecord{{point->position.x, point->position.y, point->position.z},
                                int32_t(point->groupSize),
                                int32_t(point->state),
                                point->remaining,
                                point->area,
                                int32_t(point->currentGroup),
                                int32_t(point->groupCount),
                                &s_recordGroup,
                                int32_t(point->reenableDelay),
                                int32_t(point->reenableTime),
                                int32_t(point->enableRegionCount),
                                point->enableRegionCount ? &point->enableRegions[0] : nullptr,
                                int32_t(point->disableRegionCount),
                                point->disableRegionCount ? &point->disableRegions[0] : nullptr};
    return &s_record;
}

extern "C" int32_t Script_IsSpawnPointDisabled(int32_t index)
{
    const SpawnPoint* point = ScriptSpawnPoint(index, "IsSpawnPointDisabled");
    // The conditional covers the whole chain of tests. A refused index answers 1, as does a point
    // with nothing remaining or in state 3; 4 remaining in state 1 answers 0.
    return !point || point->remaining == 0 || point->state == 3 ? 1 : 0;
}

extern "C" int32_t Script_EnableSpawnPoint(int32_t index)
{
    // The lookup only vets the index here; the level information is given the index, not the
    // point.
    return ScriptSpawnPoint(index, "EnableSpawnPoint")
               ? g_pLevelInformation->EnableSpawnPointWhenClear(uint32_t(index))
               : 0;
}

extern "C" int32_t Script_ForceEnableSpawnPoint(int32_t index)
{
    // Goes to EnableSpawnPoint directly instead of through EnableSpawnPointWhenClear.
    return ScriptSpawnPoint(index, "ForceEnableSpawnPoint")
               ? g_pLevelInformation->EnableSpawnPoint(uint32_t(index), 1)
               : 0;
}

extern "C" int32_t Script_DisableSpawnPoint(int32_t index, int32_t forGood)
{
    if (!ScriptSpawnPoint(index, "DisableSpawnPoint"))
        return 0;
    // The answer of 1 below says that the index was accepted, not what this call did.
    g_pLevelInformation->DisableSpawnPoint(uint32_t(index), forGood);
    return 1;
}

extern "C" int32_t Script_HasActiveSpawnPoint()
{
    return g_pLevelInformation->HasActiveSpawnPoint();
}
