// Mission 4's level script, bound with the recording table standing in for the
// game: a sentry's run to the alarm switch and the alarm it raises, the player
// switching it off and the award row that counts every raise, sentry 65's run
// while fighting, the second weapon's timer, the door pairs' links after a
// load, and the loss of the vehicle the squad brings through.

#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace
{
constexpr int32_t SLOT_UNIT_ACTIVE_FLAG = 62;
constexpr int32_t SLOT_ROUTE_TO_POINT = 90;
constexpr int32_t SLOT_DISTANCE_TO_WAYPOINT = 94;
constexpr int32_t SLOT_TRACKED_THREAT = 117;
constexpr int32_t SLOT_IGNORE_DISTRACTIONS = 125;
constexpr int32_t SLOT_ALERTNESS = 149;
constexpr int32_t SLOT_ADD_EXPERIENCE = 166;
constexpr int32_t SLOT_SET_ACTION = 191;
constexpr int32_t SLOT_KILL_COUNT = 209;
constexpr int32_t SLOT_WEAPON_FIRE = 225;

class Tarvel04Script : public BoundMissionLibrary
{
protected:
    Tarvel04Script() : BoundMissionLibrary("Tarvel04.dll") {}

    void SetUp() override
    {
        BoundMissionLibrary::SetUp();
        if (HasFatalFailure())
            return;
        Answer(SLOT_UNIT_ACTIVE_FLAG,
               [this](const ScriptCall& c) { return int64_t(alerted.count(c.Int(0)) != 0); });
        Answer(SLOT_ALERTNESS,
               [this](const ScriptCall& c) { return int64_t(alerted.count(c.Int(0)) ? 3 : 0); });
        Answer(SLOT_TRACKED_THREAT,
               [this](const ScriptCall& c) { return int64_t(fighting.count(c.Int(0)) != 0); });
        fake.SetAnswerFloat(SLOT_DISTANCE_TO_WAYPOINT, 100.0);
        fake.SetAnswer(SLOT_ROUTE_TO_POINT, 1);
        Answer(SLOT_KILL_COUNT, [this](const ScriptCall& c) { return int64_t(kills[c.Int(0)]); });
        Answer(SLOT_IS_OBJECTIVE_ACTIVE, [this](const ScriptCall& c)
               { return int64_t(activeObjectives.count(int32_t(c.Int(0))) != 0); });
    }

    // Sentry 14 (group 0) runs to its switch, works it and raises the alarm.
    void SentryRaisesTheAlarm()
    {
        alerted = {14};
        Frame();
        Raise(EVENT_UNIT_ARRIVED, {14});
        Run(2600);
        alerted.clear();
    }

    void PlayerWorksSwitch() { Raise(EVENT_SWITCH_CHANGED, {int32_t(0xE7AF85F1u), 0, 0}); }

    std::set<int64_t> alerted;
    std::set<int64_t> fighting;
    std::map<int64_t, int32_t> kills;
    std::set<int32_t> activeObjectives;
};
} // namespace

TEST_F(Tarvel04Script, AnAlertedSentryRunsToItsSwitchAndRaisesItsGroupsAlarm)
{
    Start();
    alerted = {14};
    Frame();
    ASSERT_NE(fake.Find(SLOT_ROUTE_TO_POINT), nullptr);
    EXPECT_EQ(fake.Find(SLOT_ROUTE_TO_POINT)->Int(0), 14);
    Raise(EVENT_UNIT_ARRIVED, {14});
    Run(1040);
    ASSERT_NE(fake.Find(SLOT_SET_ACTION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_SET_ACTION)->Int(1), 4) << "he works the switch";
    Run(1600);
    EXPECT_TRUE(Called(SLOT_UNIT_SAY, 0)) << "the leader's alarm line";
    EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, 0));
    EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, 1));
    EXPECT_FALSE(Called(SLOT_ENABLE_SPAWN_POINT, 2)) << "only group 0's points";
}

TEST_F(Tarvel04Script, OnlySentry65RunsWhileFighting)
{
    Start();
    alerted = {14, 65};
    fighting = {14, 65};
    Run(2000); // the cursor passes over 14 and reaches 65
    std::vector<int64_t> sent;
    for (const ScriptCall* c : Calls(SLOT_ROUTE_TO_POINT))
        sent.push_back(c->Int(0));
    EXPECT_TRUE(sent.empty()) << "14 fights on";
    EXPECT_TRUE(Called(83, 65)) << "65 takes path 277 to the alarm";
}

TEST_F(Tarvel04Script, EveryRaiseCountsTowardsTheAwardRowEvenAfterThePlayerSwitchesItOff)
{
    Start();
    SentryRaisesTheAlarm();
    PlayerWorksSwitch(); // off again
    fake.Clear();
    SentryRaisesTheAlarm();
    EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, 0)) << "a second raise";
    kills = {{0, 3}, {12, 7}, {11, 3}, {10, -1}};
    fake.Clear();
    Raise(EVENT_OBJECTIVE_COMPLETED, {5});
    std::map<int64_t, int64_t> points;
    for (const ScriptCall* c : Calls(SLOT_ADD_EXPERIENCE))
        points[c->Int(0)] = c->Int(1);
    // Two raises give the row 12, 10, 8, 6: 12 has most kills, 0 wins the tie with 11,
    // and a count below 0 is not ranked.
    EXPECT_EQ(points, (std::map<int64_t, int64_t>{{12, 12}, {0, 10}, {11, 8}}));
}

TEST_F(Tarvel04Script, AnAlarmRaisedWithNoRunnerSendsNobodyBack)
{
    Start();
    fake.SetAnswer(SLOT_DEBUG_KEYS, 1);
    Answer(SLOT_KEY_PRESSED, [](const ScriptCall& c) { return int64_t(c.Int(0) == 3); });
    Frame();
    EXPECT_TRUE(Called(SLOT_UNIT_SAY, 0)) << "the alarm is raised";
    EXPECT_FALSE(Called(SLOT_IGNORE_DISTRACTIONS, -1));
}

TEST_F(Tarvel04Script, TheSecondWeaponsTimerEndsWithItsObjective)
{
    for (bool objectiveActive : {false, true})
    {
        SCOPED_TRACE(objectiveActive);
        Start();
        activeObjectives.clear();
        if (objectiveActive)
            activeObjectives.insert(2);
        alerted = {25}; // a sentry of group 2
        Frame();
        Raise(EVENT_UNIT_ARRIVED, {25});
        Run(2600);
        alerted.clear();
        fake.Clear();
        Run(5000);
        EXPECT_EQ(fake.Count(SLOT_WEAPON_FIRE), objectiveActive ? 1u : 0u);
    }
}

TEST_F(Tarvel04Script, ALoadLinksEveryDoorPairItsSavedBitsHold)
{
    Start();
    Raise(EVENT_DOOR_STATE, {57, 2});
    Raise(EVENT_DOOR_STATE, {159, 2});
    SaveAndRestore();
    fake.Clear();
    Raise(EVENT_GAME_LOADED, {});
    for (int64_t node : {470, 471, 479, 480})
        EXPECT_TRUE(Called(SLOT_LINK_ROUTE_NODES, node)) << node;
    EXPECT_FALSE(Called(SLOT_LINK_ROUTE_NODES, 417)) << "the pair 102/103 never opened";
}

TEST_F(Tarvel04Script, LosingTheVehicleFailsTheMission)
{
    Start();
    Raise(EVENT_VEHICLE_DESTROYED, {105, -1});
    ASSERT_NE(fake.Find(SLOT_MISSION_DEADLINE), nullptr);
    EXPECT_EQ(fake.Find(SLOT_MISSION_DEADLINE)->Int(0), 3000);
    EXPECT_EQ(callbacks->LevelStateSize(), 76);
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel04Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ExpectDamagedStatesRefused({
        {40, 25, "cursor"},
        {52, 11, "explosives2"},
        {36, uint32_t(-2), "runner"},
        {8, 2000000000, "switchWorkDue"},
    });
}
