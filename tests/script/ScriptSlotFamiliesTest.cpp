// The script functions of the mission, objectives, waypoints, clocks, sides
// and spawn points, called through the table handed to every level script,
// over a small world: a few objects, a mission with three objectives and a
// spawn point, three waypoints and the clocks. Ids and indexes that name
// nothing are refused with a message and a neutral answer.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameCalls.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "movie/MoviePause.h"
#include "routing/WaypointManager.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptUpwardCalls.h"
#include "support/LogCapture.h"
#include "support/files/MissionScriptText.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Makes a plain CHLO whatever type the placement names. release() gives up the tracked ownership,
// so whoever receives the pointer has to free the object.
CHLO* BuildObject(HLOPlacement* placement)
{
    return TrackedNew<CHLO>("ScriptSlotFamiliesTest", MEMCAT_DEFAULT, *placement, nullptr).release();
}

// index, dropped value, name, position, facing, wait, next, two values, percent, dropped value.
const char* WAYPOINTS = "10\n"
                        "NEWENVWAYPT 0 0 WP0 100 0 100 0 0 1 500 1 3 4 0 0\n"
                        "NEWENVWAYPT 1 0 WP1 200 0 100 1 0 0 0 2 7 7 0 0\n"
                        "NEWENVWAYPT 2 0 WP2 300 0 100 0 0 0 250 -1 7 7 0 0\n"
                        "ENDWAYPTS";

// Kept outside the fixture because the hooks that fill them capture nothing. They outlive a test,
// which is why SetUp empties them.
std::vector<int32_t> s_Events;
std::vector<int32_t> s_Locks;

// Points the engine's globals at objects owned by the fixture and puts the saved values back
// afterwards. The test framework builds a new fixture for each test, so mission, clocks and
// waypoints start afresh, but hooks and global pointers would leak into later tests without
// TearDown.
class ScriptSlotFamilies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = TrackedNew<CHLOManager>("ScriptSlotFamiliesTest", MEMCAT_DEFAULT, 3, 10, 1);
        // Creating an object passes a placement and no manager, so the factory and the global
        // pointer are set before the first Make.
        manager->factory = BuildObject;
        g_pHLOManager = manager.get();
        for (int32_t id : {10, 11, 21})
            Make(1, id);
        // Follows the loop so that the lookup covers 10, 11 and 21.
        manager->BuildIDLookupArray();
        // Both hook tables are copied whole before a hook is replaced, so TearDown can restore
        // them without knowing which entries were changed.
        savedCalls = g_GameCalls;
        savedUpward = g_ScriptUpwardCalls;
        g_GameCalls.levelScriptBound = [] { return 1; };
        // Records the code, drops the arguments and answers 0.
        g_GameCalls.levelEvent = [](int32_t code, int32_t*)
        {
            s_Events.push_back(code);
            return 0;
        };
        g_ScriptUpwardCalls.setScreenSwitchLocked = [](int32_t locked) { s_Locks.push_back(locked); };
        s_Events.clear();
        s_Locks.clear();
        savedMission = g_pMission;
        g_pMission = &mission;
        savedClocks[0] = g_pGameClock;
        savedClocks[1] = g_pInterfaceClock;
        g_pGameClock = &gameClock;
        g_pInterfaceClock = &realClock;
        // The two clocks differ so that a function reading the wrong one gives a different number;
        // 1999 also shows whether seconds are cut or rounded.
        gameClock.m_Time = 1999;
        realClock.m_Time = 1000;
        savedWaypoints = g_pWaypointManager;
        g_pWaypointManager = &waypoints;
        // Read takes the address of a writable cursor, so it works on a copy of the constant text.
        std::string text = WAYPOINTS;
        char* cursor = text.data();
        // A fatal failure here skips the test body but not TearDown. The globals are already saved
        // at this point, so they are restored correctly even then.
        ASSERT_EQ(waypoints.Read(&cursor, 106, 0), 1);
        // The order gives the indexes used by the tests: 0 fails the mission, 1 completes it, 2
        // starts inactive. Index 3 is the first that names nothing.
        ASSERT_EQ(
            g_pLevelInformation->ReadMissionScriptInfo(
                SiFile({Description{
                            .action = "MISSION_FAILED", .value = 500, .status = "OBJECTIVE_STATUS_ACTIVE"},
                        Description{.action = "MISSION_COMPLETE", .status = "OBJECTIVE_STATUS_ACTIVE"},
                        Description{.status = "OBJECTIVE_STATUS_INACTIVE", .title = "OBJ_YARD"}})
                    .c_str(),
                "test.si"),
            1);
    }
    void TearDown() override
    {
        // Ends a pause a test may have left, while the clock globals still point at the fixture's
        // clocks.
        PauseGameForMovie(0, PAUSE_KEEP_REAL_CLOCK);
        g_pLevelInformation->ReleaseLevelInformation();
        g_pWaypointManager = savedWaypoints;
        g_pGameClock = savedClocks[0];
        g_pInterfaceClock = savedClocks[1];
        g_pMission = savedMission;
        g_ScriptUpwardCalls = savedUpward;
        g_GameCalls = savedCalls;
        // The objects are purged while the global still names their manager. Afterwards the
        // pointer is cleared, not restored, because SetUp saves no earlier manager.
        manager->PurgeHLOs();
        g_pHLOManager = nullptr;
    }
    // The placement starts zeroed and gets only what these tests need: the side in the first byte,
    // the soldier type, the active flag and the id.
    CHLO* Make(uint8_t side, int32_t id)
    {
        HLOPlacement placement{};
        placement.bytes[0] = side;
        placement.objectType = HLOTYPE_GRUNT;
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.id = id;
        return CreateHLO_callback(&placement);
    }
    int32_t Status(int32_t i) { return g_pLevelInformation->GetObjective(i)->status; }

    // Calls go through the pointers of the table, as a script's calls do, not straight to the
    // functions behind it.
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    TrackedPtr<CHLOManager> manager;
    // Members are destroyed only after TearDown has run, so no global still points at them by
    // then.
    CMission mission;
    CMission* savedMission = nullptr;
    CGameClock gameClock, realClock;
    CGameClock* savedClocks[2] = {};
    CWaypointManager waypoints;
    CWaypointManager* savedWaypoints = nullptr;
    GameUpwardCalls savedCalls = {};
    ScriptUpwardCalls savedUpward = {};
};

// One call that has to be refused, with the answer and the log text expected from it.
struct RefusalCase
{
    const char* call;
    // Answers are widened to int64_t so that pointers tested for null, floats and ints fit one
    // column. A call without an answer returns a fixed 0 or a state read back afterwards.
    std::function<int64_t(const ScriptFunctionTable&)> run;
    int64_t neutral;
    // Only a part of the logged line, so the wording around it may change.
    const char* message;
};
} // namespace

// Level scripts are code from outside: an id or index that names nothing
// gets a logged message and the neutral answer, never a crash or a write
// outside a table.
TEST_F(ScriptSlotFamilies, IdsAndIndexesThatNameNothingAnswerNeutrallyWithAMessage)
{
    // Filled with 9 so that the expected 0 proves the refusal wrote the position and did not just
    // leave the buffer alone. Its address also serves below as a pointer to no object.
    float out[3] = {9.0f, 9.0f, 9.0f};
    // The indexes cover negatives, the first one past the end and 256, which would become
    // objective 0 if cut to 8 bits. Neutral is not always 0: an unknown spawn point counts as
    // disabled, an unknown side as all alive, and a missing next waypoint is -1.
    const RefusalCase cases[] = {
        {"GetWaypointPosition(-1), the end of a chain",
         [&](const ScriptFunctionTable& s) { return int64_t(s.GetWaypointPosition(out, -1)[0]); }, 0,
         "waypoint -1"},
        {"GetNextWaypoint(-1)", [](const ScriptFunctionTable& s) { return int64_t(s.GetNextWaypoint(-1)); },
         -1, "waypoint -1"},
        {"IsAnyUnitNearWaypoint(40)",
         [](const ScriptFunctionTable& s) { return int64_t(s.IsAnyUnitNearWaypoint(40, 1, 1.0e9f)); }, 0,
         "waypoint 40"},
        {"IsSideUnitNearWaypoint(-3)",
         [](const ScriptFunctionTable& s) { return int64_t(s.IsSideUnitNearWaypoint(-3, 1, 1.0e9f)); }, 0,
         "waypoint -3"},
        {"ActivateObjective(3)", [](const ScriptFunctionTable& s) { return int64_t(s.ActivateObjective(3)); },
         0, "objective 3"},
        {"CompleteObjective(256)",
         [](const ScriptFunctionTable& s) { return int64_t(s.CompleteObjective(256)); }, 0, "objective 256"},
        {"IsObjectiveActive(-1)",
         [](const ScriptFunctionTable& s) { return int64_t(s.IsObjectiveActive(-1)); }, 0, "objective -1"},
        {"IsObjectiveCompleted(9)",
         [](const ScriptFunctionTable& s) { return int64_t(s.IsObjectiveCompleted(9)); }, 0, "objective 9"},
        {"AddObjectivePositionMarker(0, waypoint 77)",
         [](const ScriptFunctionTable& s)
         {
             // The slot gives no answer, so the 0 is fixed and the log message is the real check.
             s.AddObjectivePositionMarker(0, 77);
             return int64_t(0);
         },
         0, "waypoint 77"},
        {"GetNextUnitInList(99)",
         [](const ScriptFunctionTable& s) { return int64_t(s.GetNextUnitInList(99)); }, HLOID_NONE,
         "99 is the id of no object"},
        {"GetSpawnPoint(1)",
         [](const ScriptFunctionTable& s) { return int64_t(s.GetSpawnPoint(1) != nullptr); }, 0,
         "spawn point 1"},
        {"EnableSpawnPoint(-1)", [](const ScriptFunctionTable& s) { return int64_t(s.EnableSpawnPoint(-1)); },
         0, "spawn point -1"},
        {"ForceEnableSpawnPoint(7)",
         [](const ScriptFunctionTable& s) { return int64_t(s.ForceEnableSpawnPoint(7)); }, 0,
         "spawn point 7"},
        {"DisableSpawnPoint(2, for good)",
         [](const ScriptFunctionTable& s) { return int64_t(s.DisableSpawnPoint(2, 1)); }, 0, "spawn point 2"},
        {"IsSpawnPointDisabled(5)",
         [](const ScriptFunctionTable& s) { return int64_t(s.IsSpawnPointDisabled(5)); }, 1, "spawn point 5"},
        {"SideHasUnits(3)", [](const ScriptFunctionTable& s) { return int64_t(s.SideHasUnits(3)); }, 0,
         "side 3"},
        {"AreAllSideUnitsAlive(-1)",
         [](const ScriptFunctionTable& s) { return int64_t(s.AreAllSideUnitsAlive(-1)); }, 1, "side -1"},
        {"GetPlayerControlFlag(5000)",
         [](const ScriptFunctionTable& s) { return int64_t(s.GetPlayerControlFlag(5000)); }, 0,
         "control 5000"},
        {"GruntSetWeaponFireMode2(99)",
         [](const ScriptFunctionTable& s)
         {
             s.GruntSetWeaponFireMode2(99);
             return int64_t(0);
         },
         0, "99 is the id of no soldier"},
        {"UnitsFaceEachOther(10, 99)",
         [](const ScriptFunctionTable& s)
         {
             // Unit 10 exists, so the refusal comes from the second id alone.
             s.UnitsFaceEachOther(10, 99);
             return int64_t(0);
         },
         0, "99 is the id of no object"},
        {"GetGuardAreaIndex(a pointer to no object)",
         [&](const ScriptFunctionTable& s)
         { return int64_t(s.GetGuardAreaIndex(reinterpret_cast<ScriptObject*>(out))); },
         -1, "names no object of the level"},
        {"GetSwitchValue(unknown key)",
         [](const ScriptFunctionTable& s) { return int64_t(s.GetSwitchValue(0x1234u)); }, 0, "no switch"},
        {"EndMission(3), no result with screens",
         [this](const ScriptFunctionTable& s)
         {
             // Reads the mission state back, since a refused end has to leave it running.
             s.EndMission(3);
             return int64_t(mission.m_State);
         },
         MISSION_RUNNING, "no mission result"},
        {"PauseGameForTime(0), a pause with no end",
         [](const ScriptFunctionTable& s)
         {
             // Asks whether a pause began; the answer must be 0, as this one could not run out by
             // itself.
             s.PauseGameForTime(0);
             return int64_t(IsMoviePlaying());
         },
         0, "would never end"},
    };
    for (const RefusalCase& c : cases)
    {
        // A fresh capture for each case, so a message logged by an earlier call cannot satisfy a
        // later one.
        LogCapture log;
        EXPECT_EQ(c.run(t), c.neutral) << c.call;
        EXPECT_TRUE(log.Contains(c.message)) << c.call << ": " << log.Text();
    }
    // Checked once after all the calls: none of the refusals may have sent an event.
    EXPECT_TRUE(s_Events.empty());
    EXPECT_TRUE(s_Locks.empty()) << "a refused end leaves the screen switch alone";
    EXPECT_EQ(mission.m_State, MISSION_RUNNING);
}

// The relation table is 8 x 8: a side byte beyond it changes nothing.
TEST_F(ScriptSlotFamilies, SideRelationsStayInsideTheirTable)
{
    // No row names the pair 0 and 1, so a change here would mean that a call wrote to the wrong
    // place.
    const uint16_t kept = SideRelation[0][1];
    struct
    {
        // Only the low 8 bits of a side count: 0x100 becomes 0 and is accepted, while 300 becomes
        // 44 and -1 becomes 255, both beyond side 7.
        int32_t a, b;
        bool inside;
    } cases[] = {{0, 2, true}, {2, 0x100, true}, {0, 8, false}, {300, 1, false}, {1, -1, false}};
    for (const auto& c : cases)
    {
        LogCapture log;
        t.SetSideRelation(c.a, c.b);
        if (c.inside)
        {
            // One call makes the relation hostile in both directions, so both are asked.
            EXPECT_EQ(IsSideHostile(c.a & 0xFF, c.b & 0xFF), 1) << c.a << "," << c.b;
            EXPECT_EQ(IsSideHostile(c.b & 0xFF, c.a & 0xFF), 1) << c.a << "," << c.b;
            // The second row names the same two sides as the first, so without clearing it would
            // pass on what the first left behind.
            t.ClearSideRelation(c.a, c.b);
            EXPECT_EQ(IsSideHostile(c.a & 0xFF, c.b & 0xFF), 0) << c.a << "," << c.b;
        }
        else
            EXPECT_TRUE(log.Contains("outside the 8 sides")) << c.a << "," << c.b;
    }
    EXPECT_EQ(SideRelation[0][1], kept);
}

TEST_F(ScriptSlotFamilies, EndMissionUnlocksTheScreensAndSetsTheResult)
{
    const struct
    {
        int32_t result;
        int32_t state;
    } cases[] = {{MISSION_STATE_FAILED, MISSION_STATE_FAILED},
                 {MISSION_STATE_COMPLETED, MISSION_STATE_COMPLETED}};
    for (const auto& c : cases)
    {
        // The case before has ended the mission, so it is set running again and the recorded locks
        // are dropped.
        mission.m_State = MISSION_RUNNING;
        s_Locks.clear();
        t.EndMission(c.result);
        EXPECT_EQ(t.GetMissionResult(), c.state);
        // Exactly one call with 0, so the screen switch is unlocked once and not locked again.
        EXPECT_EQ(s_Locks, std::vector<int32_t>{0});
    }
}

// A time limit the script sets does not stop the objectives completing; a
// failure an objective armed does.
TEST_F(ScriptSlotFamilies, TheScriptsDeadlineLetsTheSuccessObjectiveComplete)
{
    t.SetMissionDeadline(60000);
    t.SetMissionDeadline(1000);
    // Counted from the real clock: 1000 + 60000 = 61000, where the game clock would give 61999.
    // The second call, which would give 2000, is ignored.
    EXPECT_EQ(g_pLevelInformation->failureDeadline, 61000u) << "a set deadline is kept";
    EXPECT_EQ(t.CompleteObjective(1), 1);
    // The order matters too: the objective is reported before the mission it completes.
    EXPECT_EQ(s_Events, (std::vector<int32_t>{GAMEEVENT_OBJECTIVE_COMPLETED, GAMEEVENT_MISSION_COMPLETE}));

    // The objectives from SetUp are released first, so index 0 and 1 now name those of the new
    // text.
    g_pLevelInformation->ReleaseObjectives();
    ASSERT_EQ(g_pLevelInformation->ReadMissionScriptInfo(
                  SiFile({Description{.action = "MISSION_FAILED", .value = 500}, Description{}}).c_str(),
                  "test.si"),
              1);
    // Completing this objective arms the failure, so the next call is refused although its index
    // is valid.
    EXPECT_EQ(t.CompleteObjective(0), 1);
    EXPECT_EQ(t.CompleteObjective(1), 0) << "the mission is failing";
    EXPECT_EQ(t.IsObjectiveCompleted(1), 0);
}

TEST_F(ScriptSlotFamilies, ObjectivesActivateDeactivateAndTakeMarkersAtWaypoints)
{
    EXPECT_EQ(t.IsObjectiveActive(2), 0);
    EXPECT_EQ(t.ActivateObjective(2), 1);
    EXPECT_EQ(t.IsObjectiveActive(2), 1);
    t.AddObjectivePositionMarker(2, 1);
    // The mission keeps its objectives by id and not by index, so the id is looked up in the level
    // information first.
    const CMissionObjective* shown = mission.FindObjective(g_pLevelInformation->GetObjective(2)->objectiveId);
    ASSERT_NE(shown, nullptr);
    // Waypoint 1 stands at x = 200, which shows that the marker took the waypoint's position and
    // not its index.
    EXPECT_EQ(shown->markerPositions[0].x, 200.0f);
    t.RemoveObjectivePositionMarker(2, 1);
    t.DeactivateObjective(2);
    EXPECT_EQ(t.IsObjectiveActive(2), 0);
    // An inactive objective can still be completed. The second call answers 1 as well, so the
    // answer alone does not tell whether anything changed.
    EXPECT_EQ(t.CompleteObjective(2), 1);
    EXPECT_EQ(t.CompleteObjective(2), 1);
    EXPECT_EQ(std::count(s_Events.begin(), s_Events.end(), GAMEEVENT_OBJECTIVE_COMPLETED), 1)
        << "a completed objective is not completed again";
}

TEST_F(ScriptSlotFamilies, TheMissionRecordTakesTheScriptsValues)
{
    t.SetLevelNumber(4);
    t.SetLevelKeys(0x11, 0x22);
    t.SetExperienceCap(90);
    t.AddScore(5);
    // Scores add up, 5 + 7 = 12, whereas the other setters here replace the value.
    t.AddScore(7);
    t.SetPromotionRule(60, 20);
    t.SetAwardThreshold(15, 0);
    // The second argument picks the award by its low 8 bits: 0x101 is award 1. Award 7 has no
    // entry, so its 99 must not turn up anywhere.
    t.SetAwardThreshold(20, 0x101);
    t.SetAwardThreshold(99, 7);
    EXPECT_EQ(mission.m_LevelIndex, 4);
    EXPECT_EQ(mission.m_LevelKey, 0x11u);
    EXPECT_EQ(mission.m_NextLevelKey, 0x22u);
    EXPECT_EQ(mission.m_ExperienceCap, 90u);
    EXPECT_EQ(mission.m_BonusPoints, 12u);
    EXPECT_EQ(mission.m_PromotionMinScore, 20u);
    EXPECT_EQ(mission.m_AwardThresholds[0], 15u);
    EXPECT_EQ(mission.m_AwardThresholds[1], 20u) << "the low 8 bits name the award";
    for (uint32_t threshold : mission.m_AwardThresholds)
        EXPECT_NE(threshold, 99u) << "award 7 does not exist";
    // Marks the entries as unused beforehand, so that the list starts empty whatever the record
    // held.
    std::fill(std::begin(mission.m_TextIds), std::end(mission.m_TextIds), 0xFFFFFFFFu);
    // Passes the ids 100 to 106; 105 fills the last entry and 106 finds no room.
    for (int32_t n = 0; n < 7; ++n)
        t.SetMissionTextId(100 + n, 3);
    EXPECT_EQ(mission.m_TextIds[CMission::TEXT_ID_COUNT - 1], 105u)
        << "six list entries; the seventh is left";
    EXPECT_EQ(t.SetMissionTextId(7, 4), 0);
}

TEST_F(ScriptSlotFamilies, ClocksAndWaypointsAnswerFromTheirRecords)
{
    EXPECT_EQ(t.GetGameTime(), 1999);
    // The clock counts milliseconds and the division cuts: 1999 gives 1, not 2.
    EXPECT_EQ(t.GetGameTimeSeconds(), 1);
    EXPECT_EQ(t.GetRealTime(), 1000);
    // A time equal to the clock has not passed yet; it has to be earlier.
    EXPECT_EQ(t.HasGameTimePassed(1999), 0);
    EXPECT_EQ(t.HasGameTimePassed(1998), 1);
    EXPECT_EQ(t.GetWaypointCount(), 3);
    float out[3] = {};
    // The answer is the caller's own buffer, so a script can use the result directly.
    EXPECT_EQ(t.GetWaypointPosition(out, 2), out);
    EXPECT_EQ(out[0], 300.0f);
    t.SetNextWaypoint(2, 0);
    EXPECT_EQ(t.GetNextWaypoint(2), 0);
    t.SetWaypointValue(2, 5);
    // Read from the manager, so the setter is shown to reach the record itself.
    EXPECT_EQ(waypoints.GetWaypoint(2)->valueA, 5);
    // Soldiers 10, 11 and 21 stand at the origin, on side 1.
    EXPECT_EQ(t.IsAnyUnitNearWaypoint(0, 1, 200.0f), 1);
    EXPECT_EQ(t.IsAnyUnitNearWaypoint(0, 1, 100.0f), 0) << "the range test is strict";
    // The soldiers are all on side 1, so even a huge range finds none for side 0.
    EXPECT_EQ(t.IsAnyUnitNearWaypoint(0, 0, 1.0e6f), 0);
    CHLO* first = manager->GetFirstActive(1, HLOTYPE_GRUNT);
    ASSERT_NE(first, nullptr);
    // The walk below needs at least two soldiers to tell a step to the next from the wrap to the
    // first.
    ASSERT_NE(first->next, nullptr);
    CHLO* last = first;
    // Follows the list's own links, so the test does not depend on the order in which 10, 11 and
    // 21 were linked.
    while (last->next)
        last = last->next;
    EXPECT_EQ(t.GetNextUnitInList(first->id), first->next->id);
    EXPECT_EQ(t.GetNextUnitInList(last->id), first->id) << "after the last, the first";
}

// A branch percentage of p takes the first branch p times in a hundred.
TEST_F(ScriptSlotFamilies, ABranchOfPPercentIsTakenPTimesInAHundred)
{
    for (int32_t percent : {0, 1, 50, 99, 100})
    {
        // Waypoint 0 gets 1 as its first branch and 2 as its second.
        waypoints.SetNext(0, 1, 2, percent);
        // The same seed is set before both loops, so the expected count replays the draws
        // GetNextWaypoint makes. This holds only while each call draws exactly one number; an
        // extra draw would shift the sequence.
        SeedRand15(41);
        int32_t expected = 0;
        // The remainder runs from 0 to 99, so 1 percent takes only the 0 and 100 percent takes
        // every draw.
        for (int32_t i = 0; i < 1000; ++i)
            expected += Rand15() % 100 < (percent & 0xFF);
        SeedRand15(41);
        int32_t first = 0;
        for (int32_t i = 0; i < 1000; ++i)
            first += t.GetNextWaypoint(0) == 1;
        // A percentage of 0 means no branching: all 1000 calls take the first branch, although the
        // formula above gives 0. Other values are compared with the replayed count, because random
        // draws rarely hit the exact share.
        EXPECT_EQ(first, percent == 0 ? 1000 : expected) << percent;
    }
}
