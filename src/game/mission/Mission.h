#pragma once
// The mission being played and the squad that carries over between missions:
// the level's end state, the objectives shown on the objectives screen and the
// map, the evaluation of the level's objective descriptions, the mission's
// texts, the award and promotion rules and the saves allowed.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHLO;
class CHLOGrunt;

enum MissionState : int32_t
{
    MISSION_RUNNING = 0,
    MISSION_STATE_FAILED = 1,
    MISSION_STATE_COMPLETED = 2,
};

class CMissionObjective
{
public:
    enum
    {
        MARKER_COUNT = 12,
        FLAG_CREATED = 1,
        FLAG_LISTED = 2,
        FLAG_COMPLETED = 4,
        FLAG_GUIDING = 8,
    };

    void AddOwner(int32_t textId);
    int32_t GetTextId(int32_t n) const;
    void AddPositionMarker(const FVEC3& position);
    void RemovePositionMarker(const FVEC3& position);
    void AddUnitMarker(CHLO* unit);
    void RemoveUnitMarker(int32_t hloId);
    void ClearMarkers();
    int32_t NextMarker();
    int32_t PrevMarker();
    void GetCurrentMarkerPos(FVEC3* out);
    void GetMarkerPos(int32_t n, FVEC3* out) const;

    uint8_t id = 0;
    int32_t textIds[4] = {-1, -1, -1, -1};
    uint8_t flags = FLAG_CREATED;
    uint8_t currentMarker = 0;
    FVEC3 markerPositions[MARKER_COUNT] = {};
    CHLO* markerUnits[MARKER_COUNT] = {};
    CMissionObjective* next = nullptr;

private:
    int32_t IsLiveMarker(int32_t n) const;
    int32_t StepMarker(int32_t direction);
};

// What the mission asks of the units and the world. The units install the
// real queries; the defaults see every listed object as whole and no object
// in any region.
struct MissionWorldCalls
{
    // The health of an object (UnitGetHealth); objects without health answer 1.
    float (*health)(CHLO* object);
    int32_t (*isReallyDead)(CHLO* soldier);
    // The region test of a unit (UnitIsInRegion).
    int32_t (*isInRegion)(CHLO* object, int32_t region);
    // A unit with a route point still to reach.
    int32_t (*isMoving)(CHLO* object);
    // A waypoint's position: 1, or 0 for none.
    int32_t (*waypointPosition)(int32_t index, FVEC3* out);
    // The uniform set the front end chose (the skin tables' side).
    int32_t (*uniformSet)();
};
extern MissionWorldCalls g_MissionWorldCalls;

// 1 while a cut-scene runs: the objectives are not checked then.
int32_t missionCutSceneRuns();

class CMission
{
public:
    enum
    {
        SQUAD_SIZE = 5,
        TEXT_ID_COUNT = 9,
        AWARD_COUNT = 7,
    };

    // The mission's record in a saved game.
    static constexpr uint32_t SAVE_RECORD_SIZE = 4988;

    struct SquadMemberRecord
    {
        uint32_t unitId;
        int32_t experience;
        uint32_t skinKey;
        int32_t rank;
        uint8_t skills[11];
        uint32_t awards;
        float health;
        uint32_t inventory[25][9];
        int32_t currentSlot;
        uint32_t tallies[9];
        uint8_t missionCount;
        // Whether a soldier's results are in the record. HLO id 0 is a
        // soldier's like any other (a level's first soldier often has it),
        // so a record is free only while it holds nothing of a soldier.
        bool Occupied() const
        {
            return unitId != 0 || experience != 0 || skinKey != 0 || awards != 0 || missionCount != 0;
        }
    };

    CMission();
    virtual ~CMission();
    // Ready for the next level: running state, no objectives, nothing saved.
    virtual void Reset();
    void Shutdown();
    void SetState(int32_t state);
    int32_t GetProgress() const { return m_LevelIndex + (m_State == MISSION_STATE_COMPLETED ? 1 : 0); }
    void SetTextId(uint32_t id, int32_t kind);
    const char16_t* GetText(int32_t kind, int32_t index) const;
    void SetPromotionRule(uint32_t enabled, uint32_t minScore);
    void SetAwardThreshold(uint32_t value, int32_t n);
    uint8_t GetSavesLeft() const;
    // The default name of a new saved game (MissionSaveName): the mission's
    // title and the difficulty, with the save's number while it runs; a name
    // taken in the user folder gets " 1", " 2"... (46 after 45 taken).
    void MakeSaveName(char16_t* out, int32_t size) const;

    // Forgets the squad's records of a campaign (a new campaign starts).
    virtual void ClearSquadRecords();

    uint8_t AddObjective(int32_t titleTextId);
    void ClearOutObjectives();
    CMissionObjective* FindObjective(uint8_t id);

    // -- The saved game's mission record (MissionSave) --
    // Writes the record (the saves made counting this one, the profile id
    // given) and answers the cursor after it.
    uint8_t* WriteSaveRecord(uint8_t* cursor, uint32_t profileId) const;
    // The level, its state and the squad back from a record; the objectives
    // are cleared (the level makes them again). The cursor after it.
    const uint8_t* ReadSaveRecord(const uint8_t* cursor);
    // The flags of the first seven objectives, in list order, from a record.
    void RestoreObjectivesFromSave(const uint8_t* record);

    // The level's objective descriptions.
    void ActivateObjective(int32_t i);
    void CompleteObjective(int32_t i);
    void DeactivateObjective(int32_t i);
    void CheckObjectives();
    void CheckCollectorObjectives();
    void OnItemPickedUp(int32_t unitId, int32_t id);
    void CheckAreaObjectives();

    // Level start: the level named, the clock noted.
    void BindLevel(const char* levelName);
    // After the screen update: a finished mission goes to its end screens.
    void CheckMissionEnd();
    void CollectSquadResults();
    // The squad's carry-over: the best scorer of a completed mission goes up
    // a rank; at level start each squad soldier takes back his record.
    void PromoteBestScorer();
    void RestoreSquadMember(CHLO* soldier);
    void ApplySquadRecord(CHLO* soldier, int32_t n);
    // The record (0-4) of a squad soldier, or -1.
    int32_t FindSquadIndex(CHLO* soldier) const;
    // Leaves the end screens: with toProfile the squad's results go into the
    // profile first; then the campaign moves on.
    virtual void LeaveMissionEnd(int32_t toProfile);

    // -- The profile's part of a mission's end (MissionProfile) --
    // A completed mission's result in the current profile: the level's best
    // time on the timed mission list, else the campaign-completed flag after
    // the last mission.
    void StoreProfileResult();
    // The squad records' tally rows into the current profile's tallies, and
    // its save requested.
    void StoreProfileTallies();
    // A campaign begun again from the mission list after the campaign was
    // completed takes the profile's tallies back into the squad records.
    void LoadProfileTallies();
    // Every active soldier of the local side keeps his experience as it
    // stands (MissionSquad).
    void SnapshotSquadExperience();

    // -- The squad's tallies (MissionTallies) --
    // A squad soldier's carried-over count of counter 0-7, with his count of
    // this mission added when withCurrent is set; a soldier with no record
    // gives only this mission's count (0 without withCurrent).
    uint32_t GetSquadTally(CHLOGrunt* soldier, int32_t counter, int32_t withCurrent) const;
    // Hits on soldiers less hits on the body and on the head.
    uint32_t GetSquadTallyDifference(CHLOGrunt* soldier, int32_t withCurrent) const;
    // Hits on soldiers per shot fired, 0 with no shot, at most 1.
    float GetSquadTallyRatio(CHLOGrunt* soldier, int32_t withCurrent) const;
    // Kills and vehicles destroyed.
    uint32_t GetSquadTallySum(CHLOGrunt* soldier, int32_t withCurrent) const;
    uint8_t GetSquadMissionCount(CHLOGrunt* soldier) const;
    uint32_t GetSquadTime(CHLOGrunt* soldier) const;

    uint32_t m_ProfileId = 0;
    int32_t m_LevelIndex = -1;
    // 0 running, 1 failed, 2 completed.
    int32_t m_State = 0;
    uint32_t m_RunningTitleTextId = 0;
    uint32_t m_EndTitleTextId = 0;
    uint32_t m_StartTime = 0;
    char m_LevelName[35] = {};
    char m_SecondName[35] = {};
    uint8_t m_SavesMade = 0;
    uint8_t m_SaveAllowance[4] = {2, 2, 2, 2};
    SquadMemberRecord m_Squad[SQUAD_SIZE] = {};
    uint32_t m_BonusPoints = 0;
    uint32_t m_AwardThresholds[AWARD_COUNT] = {};
    uint32_t m_PromotionEnabled = 0;
    uint32_t m_PromotionMinScore = 0;
    uint32_t m_ExperienceCap = 0;
    // This level's key and the next mission's, as the level script gives them.
    uint32_t m_LevelKey = 0;
    uint32_t m_NextLevelKey = 0;
    CMissionObjective* m_Objectives = nullptr;
    uint8_t m_ObjectiveCount = 0;
    uint32_t m_TextIds[TEXT_ID_COUNT] = {};
    // The same level started again: level start and shut-down keep loaded data.
    int32_t m_Replay = 0;
    uint32_t m_SavedFlag = 0;
    // A mission chosen on its own (the mission list, a custom level): its
    // squad carries nothing in and its end leads back there.
    int32_t m_SingleMission = 0;
};

extern CMission* g_pMission;
// The ten campaign missions, level indexes 0 to 9.
constexpr int32_t MISSION_COUNT = 10;
// A campaign mission's title text (the mission list shows it); 0 outside
// 0-9.
uint32_t missionTitleText(int32_t mission);
// Set by a level script: the next completed mission leads straight to the
// main menu, not to its success screens. Naming a level on the command line
// clears it.
extern int32_t g_ReturnToMainMenu;
