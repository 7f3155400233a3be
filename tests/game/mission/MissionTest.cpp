// The mission: objective descriptions read from a mission script information
// text and evaluated over objects of a small high-level object manager (a
// table of states), their actions, the failure deadline, the mission end, and
// the map objectives with their markers.

#include "game/mission/Mission.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/mission/LevelInformation.h"
#include "support/files/MissionScriptText.h"
#include "units/objects/HLO.h"
#include "units/objects/HLOManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs mission objectives over a few objects whose health is a plain field. Load turns a list of
// descriptions into a mission script text and parses it into g_pLevelInformation; a test then sets
// health or the clock and calls the checks itself, because no frame loop runs here. What the
// mission asks of the game goes through g_GameCalls and g_MissionWorldCalls, whose entries the
// fixture replaces with lambdas that answer from, or record into, static variables. The mission,
// clock and object manager are also reached through globals, which must be set before a test body
// runs and put back afterwards.
class MissionObject : public CHLO
{
public:
    using CHLO::CHLO;
    // Read through the health entry of g_MissionWorldCalls; 1 is alive and 0 destroyed.
    float health = 1.0f;
};

// The manager's factory. It gives up ownership through release(), and PurgeHLOs in TearDown ends
// the objects' lives. Building nothing but MissionObject is what makes the casts in Make, Object
// and the health lambda valid.
CHLO* BuildObject(HLOPlacement* placement)
{
    return TrackedNew<MissionObject>("MissionTest", MEMCAT_DEFAULT, *placement, nullptr).release();
}

// Kept outside the fixture because lambdas stored as plain calls cannot capture it. They outlive a
// test, so SetUp clears them.
std::vector<std::pair<int32_t, int32_t>> s_GameEvents;
std::vector<int32_t> s_MissionScreens;
// Read anew on each levelScriptBound call, so a test can bind a script halfway through.
int32_t s_ScriptBound = 0;

class MissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = TrackedNew<CHLOManager>("MissionTest", MEMCAT_DEFAULT, 3, 10, 1);
        // Has to be set before the first Make, which casts what the factory built.
        manager->factory = BuildObject;
        g_pHLOManager = manager.get();
        savedCalls = g_GameCalls;
        savedWorld = g_MissionWorldCalls;
        g_GameCalls.levelScriptBound = [] { return s_ScriptBound; };
        g_GameCalls.levelEvent = [](int32_t code, int32_t* args)
        {
            // An event sent without arguments is recorded with -1, which keeps it apart from
            // objective index 0.
            s_GameEvents.emplace_back(code, args ? args[0] : -1);
            return 0;
        };
        g_GameCalls.goToScreen = [](int32_t screen) { s_MissionScreens.push_back(screen); };
        g_MissionWorldCalls.health = [](CHLO* object) { return static_cast<MissionObject*>(object)->health; };
        s_GameEvents.clear();
        s_MissionScreens.clear();
        s_ScriptBound = 0;
        savedMission = g_pMission;
        // CheckDeadline takes no mission and yet changes this one's state, so it has to find it
        // through the global.
        g_pMission = &mission;
        savedClock = g_pInterfaceClock;
        g_pInterfaceClock = &clock;
        clock.m_Time = 0;
        for (int32_t id : {10, 11, 21})
            objects.push_back(Make(1, 8, id));
        // GetHLOByID depends on this array, so it is built after the objects, and again by a test
        // that adds another one.
        manager->BuildIDLookupArray();
    }
    void TearDown() override
    {
        // The level information goes first, while the mission, clock and objects it works with are
        // still in place. The manager's global is cleared only after the purge.
        g_pLevelInformation->ReleaseLevelInformation();
        g_GameCalls = savedCalls;
        g_MissionWorldCalls = savedWorld;
        g_pMission = savedMission;
        g_pInterfaceClock = savedClock;
        manager->PurgeHLOs();
        g_pHLOManager = nullptr;
    }

    MissionObject* Make(uint8_t side, uint32_t type, int32_t id)
    {
        HLOPlacement placement{};
        // The first byte is the side: 1 for the fixture's objects, 0 for the unit that picks up an
        // item in the last test.
        placement.bytes[0] = side;
        placement.objectType = type;
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.id = id;
        return static_cast<MissionObject*>(CreateHLO_callback(&placement));
    }

    MissionObject* Object(int32_t id) { return static_cast<MissionObject*>(manager->GetHLOByID(id)); }

    // Loading again replaces the earlier descriptions and starts their statuses afresh. The
    // assertion leaves only this helper when it fails, so the calling test carries on.
    void Load(const std::vector<Description>& descriptions)
    {
        ASSERT_EQ(g_pLevelInformation->ReadMissionScriptInfo(SiFile(descriptions).c_str(), "test.si"), 1);
    }

    // The index is the description's place in the list given to Load, counted from 0. It is not
    // the objective id that FindObjective takes.
    int32_t Status(int32_t i) { return g_pLevelInformation->GetObjective(i)->status; }

    TrackedPtr<CHLOManager> manager;
    std::vector<MissionObject*> objects;
    CMission mission;
    CMission* savedMission = nullptr;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    GameUpwardCalls savedCalls = {};
    MissionWorldCalls savedWorld = {};
};

// One row of the condition table. Rows are filled by position, so a new field belongs at the end
// with a default, as spawnPointSpent has.
struct ConditionCase
{
    const char* name;
    const char* condition;
    std::vector<int32_t> ids;
    float health10, health11, health21;
    bool spawnPointGone;
    // 1 is still active and 2 completed.
    int32_t expected;
    // The unit's spawn point has sent its last group (no spawns left).
    bool spawnPointSpent = false;
};
} // namespace

TEST_F(MissionTest, MissionConditionsOverObjectStatesCompleteOrWait)
{
    // Object 21 belongs to spawn point 0, so its health alone does not decide. At zero health it
    // still counts as standing while the point can send more groups (1), and as destroyed once
    // remaining is 0 (2). An empty list completes at once, since nothing in it is left standing,
    // while an id without an object blocks the condition: {10, 99} stays at 1 although 10 is dead.
    const ConditionCase cases[] = {
        {"all destroyed", "ALL_HLOS_DESTROYED", {10, 11}, 0, 0, 1, false, 2},
        {"one left standing", "ALL_HLOS_DESTROYED", {10, 11}, 0, 1, 1, false, 1},
        {"empty list", "ALL_HLOS_DESTROYED", {}, 1, 1, 1, false, 2},
        {"dead but its spawn group lives", "ALL_HLOS_DESTROYED", {21}, 1, 1, 0, false, 1},
        {"spawn point gone, unit never spawned", "ALL_HLOS_DESTROYED", {21}, 1, 1, 1, true, 2},
        {"dead, his spawn point has no spawns left", "ALL_HLOS_DESTROYED", {21}, 1, 1, 0, false, 2, true},
        {"alive, his spawn point has no spawns left", "ALL_HLOS_DESTROYED", {21}, 1, 1, 1, false, 1, true},
        {"any destroyed", "ANY_HLO_DESTROYED", {10, 11}, 1, 0, 1, false, 2},
        {"none at zero", "ANY_HLO_ZERO_LIFE", {10, 11}, 1, 1, 1, false, 1},
        {"zero life in a live spawn group", "ANY_HLO_ZERO_LIFE", {21}, 1, 1, 0, false, 1},
        {"zero life, his spawn point has no spawns left", "ANY_HLO_ZERO_LIFE", {21}, 1, 1, 0, false, 2, true},
        {"an id naming no object is not destroyed", "ANY_HLO_DESTROYED", {99}, 1, 1, 1, false, 1},
        {"nor does it let the others count as all", "ALL_HLOS_DESTROYED", {10, 99}, 0, 1, 1, false, 1},
        {"script triggered waits", "SCRIPT_TRIGGERED", {10}, 0, 0, 0, false, 1},
    };
    for (const ConditionCase& c : cases)
    {
        // A fresh load for each case, or a description completed by one row would still read 2 in
        // the next and a spent spawn point would stay spent.
        Load({Description{.condition = c.condition, .ids = c.ids}});
        Object(10)->health = c.health10;
        Object(11)->health = c.health11;
        Object(21)->health = c.health21;
        SpawnPoint* point = g_pLevelInformation->GetSpawnPoint(0);
        ASSERT_NE(point, nullptr);
        if (c.spawnPointSpent)
            point->remaining = 0;
        if (c.spawnPointGone)
        {
            // An inactive object behind a disabled spawn point can no longer appear, so it counts
            // as destroyed although its health is 1.
            Object(21)->SetActive(0);
            g_pLevelInformation->DisableSpawnPoint(0, 1);
        }
        mission.CheckObjectives();
        EXPECT_EQ(Status(0), c.expected) << c.name;
        // The objects are not rebuilt by Load, so the active state is put back for the next row.
        // Health needs no such step, as each row sets it.
        Object(21)->SetActive(1);
    }
}

TEST_F(MissionTest, MissionCompletingTheLastObjectiveEndsTheMissionOrTellsTheScript)
{
    Load({Description{.action = "MISSION_COMPLETE", .condition = "ALL_HLOS_DESTROYED", .ids = {10}}});
    Object(10)->health = 0.0f;
    mission.CheckObjectives();
    EXPECT_EQ(mission.m_State, MISSION_STATE_COMPLETED);

    // With a level script bound the script is told and decides itself.
    mission.Reset();
    s_ScriptBound = 1;
    // Object 10 is still at zero health from the first half, so the first check completes this
    // description too.
    Load({Description{.action = "MISSION_COMPLETE", .condition = "ALL_HLOS_DESTROYED", .ids = {10}}});
    mission.CheckObjectives();
    EXPECT_EQ(mission.m_State, MISSION_RUNNING);
    // The objective's event comes first and carries index 0; the mission's event follows without
    // arguments. The state stays running because the decision is now the script's.
    EXPECT_EQ(s_GameEvents, (std::vector<std::pair<int32_t, int32_t>>{{GAMEEVENT_OBJECTIVE_COMPLETED, 0},
                                                                      {GAMEEVENT_MISSION_COMPLETE, -1}}));
}

TEST_F(MissionTest, MissionActionsActivateAndDeactivateOtherDescriptions)
{
    // Targets are list positions from 0: the first description switches on the second, and the
    // third switches off the fourth.
    Load({Description{
              .action = "ACTIVATE_OBJECTIVE", .condition = "ALL_HLOS_DESTROYED", .target = 1, .ids = {10}},
          Description{.status = "OBJECTIVE_STATUS_INACTIVE", .title = "SecondTitle"},
          Description{
              .action = "DEACTIVATE_OBJECTIVE", .condition = "ANY_HLO_DESTROYED", .target = 3, .ids = {11}},
          Description{.title = "FourthTitle"}});
    // The inactive description already has its map objective; it is merely not listed until the
    // action activates it.
    CMissionObjective* second = mission.FindObjective(g_pLevelInformation->GetObjective(1)->objectiveId);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->flags & CMissionObjective::FLAG_LISTED, 0);
    Object(10)->health = 0.0f;
    mission.CheckObjectives();
    EXPECT_EQ(Status(1), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_NE(second->flags & CMissionObjective::FLAG_LISTED, 0);

    CMissionObjective* fourth = mission.FindObjective(g_pLevelInformation->GetObjective(3)->objectiveId);
    ASSERT_NE(fourth, nullptr);
    Object(11)->health = 0.0f;
    mission.CheckObjectives();
    EXPECT_EQ(Status(3), OBJECTIVE_STATUS_INACTIVE);
    // Deactivation treats the two sides differently: the description becomes inactive, while its
    // map objective is marked completed and stops guiding.
    EXPECT_NE(fourth->flags & CMissionObjective::FLAG_COMPLETED, 0);
    EXPECT_EQ(fourth->flags & CMissionObjective::FLAG_GUIDING, 0);
}

TEST_F(MissionTest, MissionIndexesOutsideTheListsHaveNoEffect)
{
    // A target past the list, a collector naming a missing description and a
    // region condition over no region: nothing is read past the lists.
    Load(
        {Description{
             .action = "ACTIVATE_OBJECTIVE", .condition = "ALL_HLOS_DESTROYED", .target = 99, .ids = {10}},
         Description{.condition = "COLLECTER", .descriptions = {42}},
         Description{.condition = "ALL_HLOS_ALIVE_AND_IN_REGION", .ids = {11}},
         Description{
             .action = "DEACTIVATE_OBJECTIVE", .condition = "ANY_HLO_DESTROYED", .target = -7, .ids = {10}}});
    // Says yes for any object and region, so the third description can stay active only because it
    // names no region.
    g_MissionWorldCalls.isInRegion = [](CHLO*, int32_t) { return 1; };
    Object(10)->health = 0.0f;
    mission.CheckObjectives();
    mission.CheckAreaObjectives();
    // An action whose target is outside the list does nothing, but its own description still
    // completes.
    EXPECT_EQ(Status(0), OBJECTIVE_STATUS_COMPLETED);
    EXPECT_EQ(Status(1), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_EQ(Status(2), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_EQ(Status(3), OBJECTIVE_STATUS_COMPLETED);
    // No expectation follows these calls: the test passes if indexes before and past the list are
    // turned away without a crash.
    mission.ActivateObjective(-1);
    mission.CompleteObjective(1000);
}

TEST_F(MissionTest, MissionCollectorCompletesWhenEveryListedDescriptionHas)
{
    Load({Description{.condition = "COLLECTER", .descriptions = {1, 2}}, Description{}, Description{},
          Description{.condition = "COLLECTER"}});
    // CompleteObjective checks the collectors itself, with no CheckObjectives call in between.
    // That is why the fourth description, which has nothing to do with index 1, completes here as
    // well.
    mission.CompleteObjective(1);
    EXPECT_EQ(Status(0), OBJECTIVE_STATUS_ACTIVE);
    // An empty list completes as soon as any check runs.
    EXPECT_EQ(Status(3), OBJECTIVE_STATUS_COMPLETED);
    mission.CompleteObjective(2);
    EXPECT_EQ(Status(0), OBJECTIVE_STATUS_COMPLETED);
}

TEST_F(MissionTest, MissionFailureDeadlineFallsDueEvenWhenArmedAtTimeZero)
{
    Load({Description{.action = "MISSION_FAILED", .value = 0, .condition = "ALL_HLOS_DESTROYED", .ids = {10}},
          Description{.condition = "ANY_HLO_DESTROYED", .ids = {11}}});
    Object(10)->health = 0.0f;
    mission.CheckObjectives();
    // Time 0 plus delay 0 would give 0, the value that means no deadline is armed, so another
    // value has to be stored or the failure would never fall due.
    EXPECT_NE(g_pLevelInformation->failureDeadline, 0u);
    // While armed no other description completes.
    Object(11)->health = 0.0f;
    mission.CheckObjectives();
    EXPECT_EQ(Status(1), OBJECTIVE_STATUS_ACTIVE);
    // The clock still reads 0, which is not past the stored deadline, so the mission goes on
    // running. At 2 it is past.
    g_pLevelInformation->CheckDeadline();
    EXPECT_EQ(mission.m_State, MISSION_RUNNING);
    clock.m_Time = 2;
    g_pLevelInformation->CheckDeadline();
    EXPECT_EQ(mission.m_State, MISSION_STATE_FAILED);

    // A delayed failure with a script: the script hears of it on every frame after.
    mission.Reset();
    s_ScriptBound = 1;
    clock.m_Time = 1000;
    Load({Description{
        .action = "MISSION_FAILED", .value = 500, .condition = "ALL_HLOS_DESTROYED", .ids = {10}}});
    mission.CheckObjectives();
    // The time of arming plus the description's value: 1000 + 500.
    EXPECT_EQ(g_pLevelInformation->failureDeadline, 1500u);
    // Drops what completing the description sent, so that the final comparison sees the deadline's
    // events alone.
    s_GameEvents.clear();
    clock.m_Time = 1500;
    // At exactly 1500 nothing is sent, as the time has to be past the deadline. The two checks at
    // 1501 each send the event, so three checks give two entries.
    g_pLevelInformation->CheckDeadline();
    clock.m_Time = 1501;
    g_pLevelInformation->CheckDeadline();
    g_pLevelInformation->CheckDeadline();
    EXPECT_EQ(s_GameEvents, (std::vector<std::pair<int32_t, int32_t>>{{GAMEEVENT_MISSION_FAILED, -1},
                                                                      {GAMEEVENT_MISSION_FAILED, -1}}));
}

TEST_F(MissionTest, MissionEndGoesToTheFailureSuccessOrAdvanceScreen)
{
    // The fixture does not save the screen id, so this test does it itself.
    const int32_t savedScreen = g_CurrentScreenId;
    g_CurrentScreenId = 19;
    // A running mission goes nowhere. The replaced goToScreen merely records its argument, so the
    // current screen stays 19 and the test can end the mission several times.
    mission.CheckMissionEnd();
    EXPECT_TRUE(s_MissionScreens.empty());
    mission.m_State = MISSION_STATE_FAILED;
    mission.CheckMissionEnd();
    mission.m_State = MISSION_STATE_COMPLETED;
    mission.m_LevelIndex = 3;
    mission.CheckMissionEnd();
    // A level outside the campaign missions moves the campaign on.
    mission.m_LevelIndex = 16;
    mission.CheckMissionEnd();
    // The end waits while a menu is open over the game.
    g_CurrentScreenId = 41;
    // The state is still completed, so the open screen alone holds the end back. The list
    // therefore has three entries: 22 for the failure, 23 for level 3 and 41 for level 16.
    mission.CheckMissionEnd();
    EXPECT_EQ(s_MissionScreens, (std::vector<int32_t>{22, 23, 41}));
    g_CurrentScreenId = savedScreen;
}

TEST_F(MissionTest, MissionObjectiveIdsAreBytesAndTextSlotsFill)
{
    // Ids 128 and 129 are handed out too, but the lookup ends at 127.
    for (int32_t n = 0; n < 130; ++n)
        EXPECT_EQ(mission.AddObjective(1000 + n), uint8_t(n));
    EXPECT_NE(mission.FindObjective(127), nullptr);
    EXPECT_EQ(mission.FindObjective(128), nullptr);
    CMissionObjective* objective = mission.FindObjective(5);
    ASSERT_NE(objective, nullptr);
    EXPECT_EQ(objective->GetTextId(0), 1005);
    // Slot 0 holds the objective's own text, so owners 70, 71 and 72 take slots 1 to 3. The fourth
    // owner, 73, finds no slot, and asking for slot 4 gives -1.
    for (int32_t n = 0; n < 4; ++n)
        objective->AddOwner(70 + n);
    EXPECT_EQ(objective->GetTextId(3), 72);
    EXPECT_EQ(objective->GetTextId(4), -1);
    mission.Reset();
    EXPECT_EQ(mission.FindObjective(0), nullptr);
    EXPECT_EQ(mission.AddObjective(1), 0);

    mission.SetTextId(7, 0);
    // The sixth value, 105, is found at index 3 + 5 = 8. The seventh, 106, must not overwrite it.
    for (uint32_t n = 0; n < 7; ++n)
        mission.SetTextId(100 + n, 3);
    EXPECT_EQ(mission.m_TextIds[0], 7u);
    EXPECT_EQ(mission.m_TextIds[8], 105u);
    EXPECT_EQ(mission.GetText(3, 2), nullptr);
}

TEST_F(MissionTest, MissionMarkersWalkLiveSlotsAndKeepUnitMarkers)
{
    CMissionObjective* objective = mission.FindObjective(mission.AddObjective(1));
    ASSERT_NE(objective, nullptr);
    objective->AddPositionMarker(FVEC3(1.0f, 0.0f, 0.0f));
    // The only live slot is the current one: the walk keeps it.
    EXPECT_EQ(objective->NextMarker(), 0);
    objective->AddUnitMarker(Object(10));
    // A dead unit's slot is passed over; a living one is taken.
    Object(10)->health = 0.0f;
    EXPECT_EQ(objective->NextMarker(), 0);
    Object(10)->health = 1.0f;
    EXPECT_EQ(objective->NextMarker(), 1);
    EXPECT_EQ(objective->currentMarker, 1);
    // The return value tells whether the walk moved, not where to: it is 1 here although
    // currentMarker goes back to 0.
    EXPECT_EQ(objective->PrevMarker(), 1);
    EXPECT_EQ(objective->currentMarker, 0);
    // Drops the position marker in slot 0 but keeps the unit marker in slot 1, whose position is
    // that of its object.
    objective->ClearMarkers();
    FVEC3 position;
    objective->GetMarkerPos(1, &position);
    EXPECT_EQ(position.x, Object(10)->GetPosition().x);
    EXPECT_EQ(objective->markerUnits[1], Object(10));
    // Takes the object's id, not the slot number.
    objective->RemoveUnitMarker(10);
    EXPECT_EQ(objective->markerUnits[1], nullptr);
    // Both slots are free again, so value n + 1 lands in slot n and slot 11 holds 12. The
    // thirteenth marker must not displace it.
    for (int32_t n = 0; n < 13; ++n)
        objective->AddPositionMarker(FVEC3(float(n + 1), 0.0f, 0.0f));
    objective->GetMarkerPos(11, &position);
    EXPECT_EQ(position.x, 12.0f);
}

TEST_F(MissionTest, MissionSavesLeftAndProgress)
{
    EXPECT_EQ(mission.GetSavesLeft(), 1);
    s_ScriptBound = 1;
    mission.m_SavesMade = 1;
    // With a script bound one save made still leaves one. Five made would go below zero, and the
    // result is held at 0.
    EXPECT_EQ(mission.GetSavesLeft(), 1);
    mission.m_SavesMade = 5;
    EXPECT_EQ(mission.GetSavesLeft(), 0);
    mission.m_LevelIndex = 4;
    mission.m_State = MISSION_STATE_COMPLETED;
    // Completing level 4 counts it in, so the progress is 4 + 1.
    EXPECT_EQ(mission.GetProgress(), 5);
}

TEST_F(MissionTest, MissionPickingUpAListedItemCompletesForTheLocalSideOnly)
{
    // A unit of side 0, which the fixture lacks. The lookup array has to be rebuilt before its id
    // can be found.
    Make(0, 1, 30);
    manager->BuildIDLookupArray();
    Load({Description{.condition = "ANY_PLAYER_HLO_HAS_PICKED_UP_ITEM", .ids = {11}}});
    // The arguments are the unit and then the item. The first call has the listed item but a unit
    // of side 1, the second the right side but item 12, and the third meets both demands.
    mission.OnItemPickedUp(10, 11);
    EXPECT_EQ(Status(0), OBJECTIVE_STATUS_ACTIVE);
    mission.OnItemPickedUp(30, 12);
    EXPECT_EQ(Status(0), OBJECTIVE_STATUS_ACTIVE);
    mission.OnItemPickedUp(30, 11);
    EXPECT_EQ(Status(0), OBJECTIVE_STATUS_COMPLETED);
}
