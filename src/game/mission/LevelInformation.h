#pragma once
// The mission script information of the running level (its ".si" text): guard
// areas, spawn points, damage zones and the objective descriptions the mission
// evaluates. One object for the whole run, filled at level start and released
// at level shut-down.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

enum ObjectiveAction : int32_t
{
    MISSION_COMPLETE = 0,
    MISSION_FAILED = 1,
    ACTIVATE_OBJECTIVE = 2,
    DEACTIVATE_OBJECTIVE = 3,
    OBJECTIVE_ACTION_NONE = 4,
};

enum ObjectiveCondition : int32_t
{
    ALL_HLOS_DESTROYED = 0,
    ANY_HLO_DESTROYED = 1,
    ANY_HLO_ZERO_LIFE = 2,
    COLLECTER = 3,
    ANY_PLAYER_HLO_HAS_PICKED_UP_ITEM = 4,
    EVACUATE_ALL_ALIVE_PLAYERS_TO_UNIT = 5,
    ONE_PLAYER_GRUNT_DEAD_OR_ALL_UNCONSCIOUS = 6,
    ALL_HLOS_ALIVE_AND_IN_REGION = 7,
    ALL_HLOS_ALIVE_AND_ANY_HLO_IN_REGION = 8,
    ANY_ALIVE_PLAYER_HLO_IN_REGION = 9,
    ALL_ALIVE_PLAYER_HLOS_IN_REGION = 10,
    SCRIPT_TRIGGERED = 11,
    HLO_REACHED_WAYPOINT = 12,
};

enum ObjectiveStatus : int32_t
{
    OBJECTIVE_STATUS_INACTIVE = 0,
    OBJECTIVE_STATUS_ACTIVE = 1,
    OBJECTIVE_STATUS_COMPLETED = 2,
};

struct ObjectiveDescription
{
    int32_t action = OBJECTIVE_ACTION_NONE;
    int32_t actionValue = 0;
    int32_t condition = SCRIPT_TRIGGERED;
    int32_t target = -1;
    uint32_t completionTextId = 0xFFFFFFFFu;
    uint32_t activationTextId = 0xFFFFFFFFu;
    int32_t status = OBJECTIVE_STATUS_INACTIVE;
    uint32_t titleTextId = 0xFFFFFFFFu;
    uint32_t secondTextId = 0xFFFFFFFFu;
    int32_t spare = 0;
    TrackedArray<int32_t> regions;
    uint32_t regionCount = 0;
    TrackedArray<int32_t> hloIds;
    uint32_t hloIdCount = 0;
    int32_t waypoint = -1;
    TrackedArray<int32_t> descriptions;
    uint32_t descriptionCount = 0;
    TrackedArray<FVEC3> positions;
    uint32_t positionCount = 0;
    uint8_t objectiveId = 255;
    uint32_t unitMarkers = 0;
};

struct SpawnPoint
{
    FVEC3 position;
    uint32_t groupSize = 0;
    // 0 not yet enabled, 1 off, 2 on, 3 permanently off.
    uint32_t state = 0;
    int32_t remaining = 0;
    int32_t area = -1;
    uint32_t currentGroup = 0;
    uint32_t groupCount = 1;
    TrackedArray<int32_t> unitIds; // groupCount x groupSize
    uint32_t reenableDelay = 0;
    uint32_t reenableTime = 0;
    uint32_t enableRegionCount = 0;
    TrackedArray<int32_t> enableRegions;
    uint32_t disableRegionCount = 0;
    TrackedArray<int32_t> disableRegions;
};

struct DamageZone
{
    int32_t active = 0;
    int32_t otherObjects = 0;
    int32_t rate = 0;
    int32_t region = -1;
};

struct AreaMember
{
    int32_t hloId;
    int32_t value;
};

class CLevelInformation
{
public:
    enum
    {
        AREA_NAME_LENGTH = 31,
        ZONE_NAME_LENGTH = 63,
    };

    CLevelInformation() = default;
    ~CLevelInformation() { ReleaseLevelInformation(); }
    CLevelInformation(const CLevelInformation&) = delete;
    CLevelInformation& operator=(const CLevelInformation&) = delete;

    // 1 when the file was read; 0 when it cannot be read or is no mission
    // script information.
    int32_t LoadMissionScriptInfo(const char* path);
    // Parses a whole text (zero-terminated); `name` names it in messages.
    int32_t ReadMissionScriptInfo(const char* text, const char* name);
    void ReleaseLevelInformation();
    void ReleaseObjectives();

    // The saved game's record (LevelInformationSave): 488 bytes, 175 more on
    // a level with guard areas; each answers the cursor after it.
    uint32_t GetSaveSize() const;
    uint8_t* WriteSave(uint8_t* cursor);
    const uint8_t* ReadSave(const uint8_t* cursor);

    int32_t InitSpawnSystem(uint32_t count, uint32_t spawnMode);
    void ShutdownSpawnSystem();
    void SetSpawnPoint(uint32_t n, const FVEC3& position, uint32_t groupSize, int32_t area, int32_t remaining,
                       uint32_t delay);
    SpawnPoint* GetSpawnPoint(uint32_t n);
    // The index of the area of that name among the area names (32 characters
    // a name, the area count of them); -1 for "UNKNOWN_AREA" or a name not
    // among them. Names compare exactly.
    int32_t FindArea(const char* name, const char* areaNames) const;
    void EnableSpawnPoint(uint32_t n);
    void DisableSpawnPoint(uint32_t n, int32_t permanently);
    int32_t HasActiveSpawnPoint() const;
    // 1 when a spawn group holds the unit; "live" when its point is not
    // permanently disabled.
    int32_t IsUnitInSpawnGroup(int32_t hloId) const;
    int32_t IsUnitInLiveSpawnGroup(int32_t hloId) const;

    // Objective marker operations by description index.
    void ObjectiveRemoveUnitMarker(int32_t i, int32_t hloId);
    void ObjectiveAddPositionMarker(int32_t i, const FVEC3* position);
    void ObjectiveRemovePositionMarker(int32_t i, const FVEC3& position);
    void ObjectiveClearMarkers(int32_t i);
    void ObjectiveSetHidden(int32_t i, int32_t hidden);

    void ArmFailureDeadline(uint32_t milliseconds);
    // The armed failure's fall: the level script is told, or the mission fails.
    void CheckDeadline();

    // Description i, or null for an index outside the list.
    ObjectiveDescription* GetObjective(int32_t i);
    uint32_t GetObjectiveCount() const { return m_ObjectiveCount; }
    uint32_t GetAreaCount() const { return m_AreaCount; }
    const uint32_t* GetZoneHashes(uint32_t area) const;
    const AreaMember* GetMembers(uint32_t area, uint32_t* count) const;
    uint32_t GetSpawnPointCount() const { return m_SpawnPointCount; }
    uint32_t GetDamageZoneCount() const { return m_DamageZoneCount; }
    const DamageZone* GetDamageZone(uint32_t n) const;
    DamageZone* GetDamageZone(uint32_t n) { return n < m_DamageZoneCount ? &m_DamageZones[n] : nullptr; }

    // ---- Guard areas (GuardAreas.cpp) ----
    // The member list of an area to change its on flags; null beyond the count.
    AreaMember* GetMutableMembers(uint32_t area, uint32_t* count);
    // Per area: occupied this frame, and the occupied value last acted on.
    uint8_t* GetAreaOccupied() { return m_AreaCount ? &m_AreaBytes[0] : nullptr; }
    uint8_t* GetAreaApplied() { return m_AreaCount ? &m_AreaStates[0] : nullptr; }
    // One refresh guard per squad slot (-1 none).
    int32_t* GetRefreshSlots() { return m_AreaLookup; }
    // While 1, no on flag changes.
    int32_t guardAreaOverride = 0;
    int32_t GetGuardAreaSpawnCap() const { return m_GuardAreaSpawnCap; }
    // ---- end of guard areas ----

    // The time (second game clock) an armed failure falls due; 0: none armed.
    uint32_t failureDeadline = 0;
    // Marks a guard-area member's soldier; the soldiers install it.
    static void (*s_pfnMarkGuardMember)(int32_t hloId);

private:
    struct Area
    {
        TrackedArray<uint32_t> zoneHashes; // descending, ended by 0
        TrackedArray<AreaMember> members;
        uint32_t memberCount = 0;
    };

    uint32_t m_AreaCount = 0;
    TrackedArray<Area> m_Areas;
    int32_t m_AreaLookup[4] = {-1, -1, -1, -1};
    TrackedArray<uint8_t> m_AreaBytes;
    TrackedArray<uint8_t> m_AreaStates;
    TrackedArray<SpawnPoint> m_SpawnPoints;
    int32_t m_SpawnSystemOn = 0;
    uint32_t m_SpawnNearest = 0;
    uint32_t m_GuardAreaCaps = 0;
    uint32_t m_SpawnPointCount = 0;
    int32_t m_ReservedSlots = 0;
    int32_t m_GuardAreaSpawnCap = 9;
    uint32_t m_SpawnTime = 0;
    TrackedArray<DamageZone> m_DamageZones;
    uint32_t m_DamageZoneCount = 0;
    TrackedArray<ObjectiveDescription> m_Objectives;
    uint32_t m_ObjectiveCount = 0;
};

extern CLevelInformation* g_pLevelInformation;
