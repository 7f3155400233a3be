// The level's guard areas: every frame the areas that players' soldiers stand
// in are found; the guards of an area that was left go out, those of an area
// that was entered come in, and each squad member no player controls keeps one
// guard of his own area in play.

#include "game/mission/GuardAreas.h"

#include "game/GameCalls.h"
#include "game/LocalSide.h"
#include "game/mission/LevelInformation.h"
#include "render/text/DebugDraw.h"
#include "units/GuardAreaQueries.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

int32_t g_GuardAreaText = 0;

namespace
{
// The HLO state bit of a unit that some area lists as a guard.
constexpr uint32_t HLOFLAG_GUARD = 0x10000000;
constexpr int32_t SQUAD_SLOTS = 4;

// Also stands in for the null test on g_pLevelInformation: a loop bounded by this count never runs
// without the level information, so its body may use the pointer directly.
uint32_t AreaCount()
{
    return g_pLevelInformation ? g_pLevelInformation->GetAreaCount() : 0;
}

CHLO* FindObject(int32_t id)
{
    return g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
}

CHLOGrunt* AsGrunt(CHLO* object)
{
    return object && object->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(object) : nullptr;
}

// Null and objects that are not units read as 0, which RefreshGuardArea takes as dead.
float HealthOf(CHLO* object)
{
    return object && object->IsUnit() ? static_cast<CHLOUnit*>(object)->health : 0.0f;
}

// Units are judged by health and all other objects by the destroyed flag. The object must not be
// null.
int32_t IsDead(CHLO* object)
{
    if (object->IsUnit())
        return static_cast<CHLOUnit*>(object)->health <= 0.0f ? 1 : 0;
    return (object->flags & HLOFLAG_DESTROYED) ? 1 : 0;
}

// The area an object's own zone lies in; -1 for an object without a zone.
int32_t AreaOfOwnZone(const CHLO* object)
{
    // A hash of 0 must not reach GetGuardAreaIndex: 0 is also the end mark of each zone list, so
    // it would match there and name an area the object is not in.
    const uint32_t hash = GetZoneNameHash(object);
    return hash ? GetGuardAreaIndex(hash) : -1;
}

// The script's activation of a unit: soldiers keep the choice for their area.
void UnitActivate(CHLO* object)
{
    object->SetActive(1);
    // For a soldier the choice is also written to his area entries, so that ActivateGuards follows
    // it the next time the area is entered. While the override is 1 that write does nothing.
    if (AsGrunt(object))
        SetGuardAreaValue(object->GetId(), 1);
}

void UnitDeactivate(CHLO* object)
{
    // Doors are left as they are, so leaving an area never switches off a door that is listed
    // among its guards.
    if (object->type == HLOTYPE_DOOR)
        return;
    object->SetActive(0);
    if (AsGrunt(object))
        SetGuardAreaValue(object->GetId(), 0);
}

// Takes one guard out of play as a left area does.
void DeactivateOne(int32_t id)
{
    // A member list of one, built on the stack. DeactivateGuards reads only the id, so the value 0
    // here has no effect.
    AreaMember entry{id, 0};
    DeactivateGuards(&entry, 1);
}

// The first four active soldiers of the local side, in list order.
int32_t SquadSoldiers(CHLOGrunt* squad[SQUAD_SLOTS])
{
    // The bound keeps the writes inside the caller's array of SQUAD_SLOTS entries. The position in
    // this list is also the index of the soldier's refresh slot in UpdateGuardAreas.
    int32_t count = 0;
    if (g_pHLOManager)
        for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT);
             object && count < SQUAD_SLOTS; object = object->next)
            squad[count++] = static_cast<CHLOGrunt*>(object);
    return count;
}

// Compares ids, not pointers, and skips threat entries without an object. An object that is not a
// unit has no threat list and answers 0.
int32_t TracksThreat(CHLO* guard, int32_t unitId)
{
    if (!guard->IsUnit())
        return 0;
    for (const UnitThreat& threat : static_cast<CHLOUnit*>(guard)->threats)
        if (threat.object && threat.object->GetId() == unitId)
            return 1;
    return 0;
}

void RaiseAreaEvent(int32_t code, int32_t area)
{
    if (!g_GameCalls.levelScriptBound())
        return;
    int32_t args[1] = {area};
    g_GameCalls.levelEvent(code, args);
}

void PrintAreaLines(CHLOGrunt* firstPlayerUnit, const uint8_t* occupied)
{
    if (firstPlayerUnit && firstPlayerUnit->zone && firstPlayerUnit->zone->m_pObject)
    {
        const char* zoneName = firstPlayerUnit->zone->m_pObject->GetName();
        debugTextPrintf("Zone:%s", zoneName);
        if (AreaOfOwnZone(firstPlayerUnit) < 0)
            debugTextPrintf("Zone not in an area: %s", zoneName);
    }
    for (uint32_t a = 0; a < AreaCount(); a++)
    {
        // The spawn cap figure printed below is what remains of the cap: with a cap of 9 and 4
        // members flagged on it shows 5.
        const int32_t on = CountGuardAreaMembers(int32_t(a));
        debugTextPrintf("Area:%d(%s)Active:%d,On:%d,Spawn cap:%d", int32_t(a),
                        occupied[a] ? "Active" : "Inactive", CountGuardAreaLiveMembers(int32_t(a)), on,
                        g_pLevelInformation->GetGuardAreaSpawnCap() - on);
    }
}

// The areas whose occupied value differs from the one last acted on and
// that are now occupied (entered) or not (left): their guards come in or go
// out and the level script hears of each area.
void ApplyAreaChanges(uint32_t areas, const uint8_t* occupied, uint8_t* applied, int32_t entered)
{
    for (uint32_t a = 0; a < areas; a++)
    {
        // Each pass takes one direction of change. For a player who walked from area 0 to area 1,
        // occupied is 0, 1 and applied is 1, 0: the pass with entered 0 handles area 0 and the
        // pass with entered 1 handles area 1. An area whose two values agree is skipped, so
        // standing still raises no event.
        if (occupied[a] == applied[a] || (occupied[a] ? 1 : 0) != entered)
            continue;
        AreaMember* members = nullptr;
        int32_t count = 0;
        GetGuardArea(int32_t(a), &members, &count);
        if (entered)
            ActivateGuards(members, count);
        else
            DeactivateGuards(members, count);
        RaiseAreaEvent(entered ? GAMEEVENT_AREA_ACTIVATED : GAMEEVENT_AREA_DEACTIVATED, int32_t(a));
        // Set only after the event, so a handler that asks GetZoneValueAt about this area still
        // gets the value from before the change.
        applied[a] = occupied[a];
    }
}

// Called for each member while the level information is being read, so only units that the HLO
// manager can already find by id get the flag.
void MarkGuardMember(int32_t hloId)
{
    if (CHLO* object = FindObject(hloId))
        object->flags |= HLOFLAG_GUARD;
}
} // namespace

int32_t GetGuardAreaIndex(uint32_t zoneHash)
{
    for (uint32_t a = 0; a < AreaCount(); a++)
    {
        // The lists fall in value and end with 0, which stops every walk.
        const uint32_t* zones = g_pLevelInformation->GetZoneHashes(a);
        for (uint32_t i = 0; zones; i++)
        {
            // Because the list falls, the first smaller value proves the hash absent: looking for
            // 60 in 90, 50, 20, 0 stops at the 50. For any hash but 0 the closing 0 is smaller,
            // which ends the walk at the latest there.
            if (zones[i] == zoneHash)
                return int32_t(a);
            if (zones[i] < zoneHash)
                break;
        }
    }
    return -1;
}

void GetGuardArea(int32_t i, AreaMember** members, int32_t* count)
{
    // n starts at 0 and a null list forces the count to 0, so callers can loop over the result
    // without testing the pointer. The list is the level's own storage, not a copy: writes through
    // it stay.
    uint32_t n = 0;
    *members = i >= 0 && AreaCount() ? g_pLevelInformation->GetMutableMembers(uint32_t(i), &n) : nullptr;
    *count = *members ? int32_t(n) : 0;
}

int32_t CountGuardAreaMembers(int32_t i)
{
    AreaMember* members = nullptr;
    int32_t count = 0;
    GetGuardArea(i, &members, &count);
    int32_t on = 0;
    for (int32_t m = 0; m < count; m++)
        on += members[m].value ? 1 : 0;
    return on;
}

// Live here means active, not in good health: IsActive is summed and health is not looked at. Ids
// without an object add nothing.
int32_t CountGuardAreaLiveMembers(int32_t i)
{
    AreaMember* members = nullptr;
    int32_t count = 0;
    GetGuardArea(i, &members, &count);
    int32_t live = 0;
    for (int32_t m = 0; m < count; m++)
        if (CHLO* object = FindObject(members[m].hloId))
            live += object->IsActive();
    return live;
}

// Counts entries, so a unit listed in two areas adds 2. Only an includeRiders of exactly 1 lets
// soldiers in vehicles count; the vehicle test applies to soldiers alone.
int32_t CountGuardsAvailable(int32_t includeRiders)
{
    int32_t available = 0;
    for (uint32_t a = 0; a < AreaCount(); a++)
    {
        AreaMember* members = nullptr;
        int32_t count = 0;
        GetGuardArea(int32_t(a), &members, &count);
        for (int32_t m = 0; m < count; m++)
        {
            CHLO* object = members[m].value ? FindObject(members[m].hloId) : nullptr;
            if (!object || IsDead(object))
                continue;
            const CHLOGrunt* soldier = AsGrunt(object);
            if (includeRiders != 1 && soldier && soldier->vehicle)
                continue;
            available++;
        }
    }
    return available;
}

int32_t AnyGuardAvailable(int32_t includeRiders)
{
    return CountGuardsAvailable(includeRiders) > 0 ? 1 : 0;
}

// The entry belongs to the level information and is gone once that is released or read again. A
// unit listed in several areas gets only its first entry here, while SetGuardAreaValue writes to
// each of them.
AreaMember* FindGuardAreaEntry(const CHLOUnit* unit)
{
    for (uint32_t a = 0; unit && a < AreaCount(); a++)
    {
        AreaMember* members = nullptr;
        int32_t count = 0;
        GetGuardArea(int32_t(a), &members, &count);
        for (int32_t m = 0; m < count; m++)
            if (members[m].hloId == unit->GetId())
                return &members[m];
    }
    return nullptr;
}

void SetGuardAreaValue(int32_t hloId, int32_t value)
{
    // An override of 1 freezes the values. UpdateGuardAreas relies on this: a guard sent out
    // because the players left keeps his 1 and comes back when they return, although
    // DeactivateGuards writes 0.
    if (!g_pLevelInformation || g_pLevelInformation->guardAreaOverride == 1)
        return;
    for (uint32_t a = 0; a < AreaCount(); a++)
    {
        AreaMember* members = nullptr;
        int32_t count = 0;
        GetGuardArea(int32_t(a), &members, &count);
        for (int32_t m = 0; m < count; m++)
            if (members[m].hloId == hloId)
                members[m].value = value;
    }
}

void SetGuardAreaOverride(int32_t value)
{
    if (g_pLevelInformation)
        g_pLevelInformation->guardAreaOverride = value;
}

int32_t GetZoneValueAt(int32_t area)
{
    // The sign is tested before the cast, since -1 as an unsigned number would be 4294967295.
    if (area < 0 || uint32_t(area) >= AreaCount())
        return 0;
    return g_pLevelInformation->GetAreaApplied()[area];
}

void ActivateGuards(AreaMember* members, int32_t count)
{
    for (int32_t m = 0; members && m < count; m++)
    {
        CHLO* object = FindObject(members[m].hloId);
        if (!object)
            continue;
        // A member whose value is 0 is actively switched off, not just passed over, so entering an
        // area also takes out a listed unit that was active by other means.
        if (!members[m].value)
            UnitDeactivate(object);
        else if (CHLOGrunt* soldier = AsGrunt(object))
        {
            soldier->Spawn();
            SetGuardAreaValue(soldier->GetId(), 1);
        }
        else
            UnitActivate(object);
    }
}

void DeactivateGuards(AreaMember* members, int32_t count)
{
    for (int32_t m = 0; members && m < count; m++)
    {
        CHLO* object = FindObject(members[m].hloId);
        if (!object)
            continue;
        CHLOGrunt* soldier = AsGrunt(object);
        if (!soldier)
        {
            // Objects other than soldiers are only set inactive; soldiers below are marked for
            // removal and come back through Spawn.
            UnitDeactivate(object);
            continue;
        }
        SetGuardAreaValue(soldier->GetId(), soldier->IsActive());
        if (soldier->IsActive())
            soldier->MarkForRemoval();
        SetGuardAreaValue(soldier->GetId(), 0);
    }
}

// Works in two steps: first decide whether the guard already in the slot stays, then pick a new
// one if the slot is empty and the unit's area is not occupied by a player. A slot of -1 means no
// guard. The slot is the caller's and must last from frame to frame.
void RefreshGuardArea(int32_t unitId, int32_t* slot, const uint8_t* occupied)
{
    const int32_t area = AreaOfOwnZone(FindObject(unitId));
    if (*slot != -1)
    {
        CHLO* guard = FindObject(*slot);
        const int32_t guardArea = AreaOfOwnZone(guard);
        // In an occupied area the guard belongs to that area's full activation, so the slot lets
        // go of him without taking him out of play.
        if (guardArea >= 0 && occupied[guardArea])
            *slot = -1;
        else if (area >= 0 && guardArea == area && HealthOf(guard) > 0.0f && AsGrunt(guard))
        {
            // The same living guard of the same area is kept: he is spawned again and no other is
            // looked for, which holds the number at one.
            AsGrunt(guard)->Spawn();
            return;
        }
        else
        {
            DeactivateOne(*slot);
            *slot = -1;
        }
    }
    if (area < 0 || occupied[area])
        return;
    AreaMember* members = nullptr;
    int32_t count = 0;
    GetGuardArea(area, &members, &count);
    CHLOGrunt* picked = nullptr;
    for (int32_t m = 0; m < count; m++)
    {
        // Only members with value 1 who are soldiers, inactive and alive qualify. One who already
        // has the unit among his threats is taken at once; otherwise the first who qualified is
        // used. With candidates A, B and C where only C tracks the unit, C is picked; if none
        // does, A.
        CHLOGrunt* candidate = members[m].value == 1 ? AsGrunt(FindObject(members[m].hloId)) : nullptr;
        if (!candidate || candidate->IsActive() || candidate->health <= 0.0f)
            continue;
        if (TracksThreat(candidate, unitId))
        {
            picked = candidate;
            break;
        }
        if (!picked)
            picked = candidate;
    }
    if (!picked)
        return;
    *slot = picked->GetId();
    picked->Spawn();
}

// Run once a frame. The order matters: occupied areas are marked first, then players' slots are
// emptied, then area changes are applied, and only then do the remaining squad members refresh
// their guards against the finished occupied array.
void UpdateGuardAreas()
{
    const uint32_t areas = AreaCount();
    if (!areas)
        return;
    CLevelInformation& info = *g_pLevelInformation;
    uint8_t* occupied = info.GetAreaOccupied();
    uint8_t* applied = info.GetAreaApplied();
    int32_t* slots = info.GetRefreshSlots();
    for (uint32_t a = 0; a < areas; a++)
        occupied[a] = 0;
    // Freezes the members' values until the end of this function, so the comings and goings below
    // do not overwrite what the script or the level file chose. There must be no return between
    // here and the reset to 0.
    info.guardAreaOverride = 1;

    CHLOGrunt* squad[SQUAD_SLOTS] = {};
    const int32_t squadCount = SquadSoldiers(squad);
    CHLOGrunt* firstPlayerUnit = nullptr;
    for (int32_t k = 0; k < squadCount; k++)
    {
        if (!squad[k]->player)
            continue;
        if (!firstPlayerUnit)
            firstPlayerUnit = squad[k];
        const int32_t area = AreaOfOwnZone(squad[k]);
        if (area >= 0)
            occupied[area] = 1;
    }
    // A player's own slot gives up its refresh guard; one whose area nobody
    // holds goes out.
    for (int32_t k = 0; k < squadCount; k++)
    {
        if (!squad[k]->player || slots[k] == -1)
            continue;
        const int32_t guardArea = AreaOfOwnZone(FindObject(slots[k]));
        if (guardArea < 0 || !occupied[guardArea])
            DeactivateOne(slots[k]);
        // The slot is emptied in either case. If the guard's area is occupied he is left active,
        // as ApplyAreaChanges covers that area as a whole.
        slots[k] = -1;
    }
    if (g_GuardAreaText)
        PrintAreaLines(firstPlayerUnit, occupied);

    // Every area left goes out before any area entered comes in.
    ApplyAreaChanges(areas, occupied, applied, 0);
    ApplyAreaChanges(areas, occupied, applied, 1);

    for (int32_t k = 0; k < squadCount; k++)
        if (!squad[k]->player)
            RefreshGuardArea(squad[k]->GetId(), &slots[k], occupied);
    info.guardAreaOverride = 0;
}

// Has to run before the level information is read if guards are to get their flag, since until
// then s_pfnMarkGuardMember is a function that does nothing.
void InstallGuardAreaLinks()
{
    g_GuardAreaLinks.areaOfZoneHash = GetGuardAreaIndex;
    g_GuardAreaLinks.setValue = SetGuardAreaValue;
    CLevelInformation::s_pfnMarkGuardMember = MarkGuardMember;
}
