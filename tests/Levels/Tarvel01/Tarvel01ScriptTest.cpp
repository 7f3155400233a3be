// Mission 1's level script, bound with the recording table standing in for the
// game: the black and silent opening, the ride that locks the squad and holds
// its fire, skipping the ride's presentation, the squad's release at the
// truck's stop, the region-1 wave that fits the free slots, the loss of the
// convoy or of the truck, the gathering that ends the mission, and a line said
// again after a load.

#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace
{
constexpr int32_t SLOT_PLAYER_CONTROLLED = 295;
constexpr int32_t SLOT_ALL_SIDE_ALIVE = 309;
constexpr int32_t SLOT_PAUSE_ALLOWED = 344;
constexpr int32_t SLOT_SCREEN_SWITCH_LOCKED = 348;
constexpr int32_t SLOT_DISABLE_LETTER_BOX = 395;
constexpr int32_t SLOT_CLEAR_MOVIE_TEXT = 534;
constexpr int32_t SLOT_VIEWPORTS = 630;
constexpr int32_t SLOT_RENDERER_VALUES = 634;

constexpr int32_t TRUCK = 195;

class Tarvel01Script : public BoundMissionLibrary
{
protected:
    Tarvel01Script() : BoundMissionLibrary("Tarvel01.dll") {}

    void SetUp() override
    {
        BoundMissionLibrary::SetUp();
        if (HasFatalFailure())
            return;
        Answer(SLOT_UNIT_HAS_NO_WAYPOINT_PATH,
               [this](const ScriptCall& c) { return int64_t(!onPath.count(c.Int(0))); });
        Answer(SLOT_UNIT_IS_ACTIVE, [this](const ScriptCall& c) { return int64_t(active.count(c.Int(0))); });
        fake.SetHook(SLOT_UNIT_ACTIVATE,
                     [this](const ScriptCall& c)
                     {
                         active.insert(c.Int(0));
                         ++activations[c.Int(0)];
                         --freeSlots;
                     });
        Answer(SLOT_IN_VEHICLE, [this](const ScriptCall& c) { return int64_t(riding.count(c.Int(0)) != 0); });
        Answer(SLOT_PLAYER_CONTROLLED,
               [this](const ScriptCall& c) { return int64_t(c.Int(0) == controlled); });
        Answer(SLOT_IS_OBJECTIVE_COMPLETED,
               [this](const ScriptCall& c) { return int64_t(completed.count(int32_t(c.Int(0)))); });
        Answer(SLOT_FREE_SLOTS, [this](const ScriptCall&) { return freeSlots; });
        // The truck drives its path with the squad aboard.
        onPath = {TRUCK};
        riding = {0, 6, 7, 8};
    }

    // Every line finishes: the speaker is silent, so each ends in 2 s.
    void HearLinesOut(int32_t ms) { Run(ms); }

    // The truck stops at its path's end; 6 and 7 get out and reach their places.
    void ReleaseAtTheTruckStop()
    {
        onPath.clear();
        Frame();
        riding.clear();
        Raise(EVENT_UNIT_REACHED_WAYPOINT, {7, 211});
        Raise(EVENT_UNIT_REACHED_WAYPOINT, {6, 206});
    }

    int32_t Query(int32_t code, std::vector<int32_t> words, size_t answerAt)
    {
        words.resize(8, 0);
        callbacks->LevelEvent(code, words.data());
        return words[answerAt];
    }

    bool Said(int64_t speaker, int64_t line) const
    {
        for (const ScriptCall* c : Calls(SLOT_UNIT_SAY))
            if (c->Int(0) == speaker && c->Int(1) == line)
                return true;
        return false;
    }

    // The ride to its end and the briefing heard out: the main steps begin.
    void ToTheMainSteps()
    {
        Start();
        Raise(EVENT_UNIT_REACHED_WAYPOINT, {TRUCK, 114});
        dead.insert(197);
        HearLinesOut(20000); // the commander's opening line and six of the briefing
        occupied.insert(21);
        HearLinesOut(2500);
        occupied.clear();
        Frame();
        ReleaseAtTheTruckStop();
        occupied.insert(2);
        Frame();
        occupied.clear();
    }

    std::set<int64_t> onPath;
    std::set<int64_t> active;
    std::map<int64_t, int32_t> activations;
    std::set<int64_t> riding;
    std::set<int32_t> completed;
    int64_t controlled = 0;
    int64_t freeSlots = 8; // each activation takes one
};
} // namespace

TEST_F(Tarvel01Script, ANewGameOpensBlackAndSilentWhileARestoredOneDoesNot)
{
    Bind();
    EXPECT_EQ(callbacks->LevelStateSize(), 136);
    EXPECT_NE(fake.Find(SLOT_FADE_DOWN), nullptr);
    ASSERT_NE(fake.Find(SLOT_MASTER_VOLUME), nullptr);
    EXPECT_EQ(fake.Find(SLOT_MASTER_VOLUME)->Float(0), 0.0);
    EXPECT_NE(fake.Find(SLOT_RENDERER_VALUES), nullptr);
    const ScriptCall* bounds = fake.Find(SLOT_MAP_BOUNDS);
    ASSERT_NE(bounds, nullptr);
    const auto* first = static_cast<const float*>(bounds->Pointer(0));
    const auto* second = static_cast<const float*>(bounds->Pointer(1));
    EXPECT_GT(first[0], second[0]);
    EXPECT_GT(first[2], second[2]);

    SaveAndRestore();
    EXPECT_EQ(fake.Find(SLOT_FADE_DOWN), nullptr);
    ASSERT_NE(fake.Find(SLOT_MASTER_VOLUME), nullptr);
    EXPECT_EQ(fake.Find(SLOT_MASTER_VOLUME)->Float(0), 1.0);
}

TEST_F(Tarvel01Script, TheSquadRidesLockedUntilTheTruckStopsAndItsMenReachTheirPlaces)
{
    Bind();
    Frame();
    // The queries as the squad's state changes: orders, switching, panels, the vehicle menu.
    auto queries = [this]
    {
        return std::vector<int32_t>{
            Query(EVENT_QUERY_ORDERS, {6, 255}, 1), Query(EVENT_QUERY_SWITCH_SOLDIER, {0}, 0),
            Query(EVENT_QUERY_SHOW_PANEL, {6, 1}, 1), Query(EVENT_QUERY_SHOW_PANEL, {0, 1}, 1),
            Query(EVENT_QUERY_VEHICLE_MENU, {0, TRUCK, 0}, 2)};
    };
    EXPECT_EQ(queries(), (std::vector<int32_t>{0, 0, 0, 1, 0}));
    ASSERT_NE(fake.Find(SLOT_SCREEN_SWITCH_LOCKED), nullptr);
    EXPECT_EQ(fake.Find(SLOT_SCREEN_SWITCH_LOCKED)->Int(0), 1);

    ReleaseAtTheTruckStop();
    EXPECT_TRUE(Called(SLOT_DISEMBARK, 6));
    EXPECT_TRUE(Called(SLOT_DISEMBARK, 7));
    EXPECT_EQ(queries(), (std::vector<int32_t>{255, 1, 1, 1, 1}));
    const std::vector<const ScriptCall*> locks = Calls(SLOT_SCREEN_SWITCH_LOCKED);
    ASSERT_FALSE(locks.empty());
    EXPECT_EQ(locks.back()->Int(0), 0);
}

TEST_F(Tarvel01Script, SquadMembersThePlayersDoNotControlHoldFireOnTheRide)
{
    Start();
    EXPECT_EQ(Query(EVENT_QUERY_FIRE, {6, 60, 1}, 2), 0);
    EXPECT_EQ(Query(EVENT_QUERY_FIRE, {0, 60, 1}, 2), 1) << "the player's own soldier fires";
    onPath.clear();
    EXPECT_EQ(Query(EVENT_QUERY_FIRE, {6, 60, 1}, 2), 1);
    // Leaving the truck is refused while it drives; other vehicles are left freely.
    onPath = {TRUCK};
    EXPECT_EQ(Query(EVENT_QUERY_DISEMBARK, {6, TRUCK, 1}, 2), 0);
    EXPECT_EQ(Query(EVENT_QUERY_DISEMBARK, {6, 203, 0}, 2), 1);
}

TEST_F(Tarvel01Script, SkippingTheRideClearsItsPresentationButTheBriefingWaitsForTheTruck)
{
    Start();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Frame();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 0);
    EXPECT_NE(fake.Find(SLOT_DISABLE_LETTER_BOX), nullptr);
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 0));
    EXPECT_TRUE(Called(SLOT_VIEWPORTS, 1));
    EXPECT_NE(fake.Find(SLOT_CLEAR_MOVIE_TEXT), nullptr);
    Frame();
    EXPECT_TRUE(Called(SLOT_PAUSE_ALLOWED, 1)) << "pausing is allowed again on the next frame";
    fake.Clear();
    Run(10000);
    EXPECT_FALSE(Said(0, 2698)) << "the ride goes on";
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {TRUCK, 114});
    Frame();
    EXPECT_TRUE(Said(0, 2698));
    EXPECT_EQ(fake.Find(SLOT_DISABLE_LETTER_BOX), nullptr) << "the presentation is cleared once";
}

TEST_F(Tarvel01Script, TheRideHintRunsUntilTheSquadFiresFromTheTruck)
{
    Start();
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {TRUCK, 3});
    fake.Clear();
    Run(5000);
    EXPECT_GE(fake.Count(SLOT_SHOW_MESSAGE), 100u) << "open-ended: it shows every frame";
    Raise(EVENT_WEAPON_FIRED, {0, 60});
    Run(2040);
    fake.Clear();
    Run(1000);
    EXPECT_EQ(fake.Count(SLOT_SHOW_MESSAGE), 0u);
}

TEST_F(Tarvel01Script, TheRegion1WaveTakesOnlyTheFreeSlotsAndKillsTheRest)
{
    Start();
    freeSlots = 4; // 209 and 210 come first
    occupied.insert(1);
    Frame();
    for (int64_t unit : {235, 38})
        EXPECT_TRUE(Called(SLOT_UNIT_ACTIVATE, unit)) << unit;
    for (int64_t unit : {39, 40, 41})
    {
        EXPECT_TRUE(Called(SLOT_UNIT_KILL, unit)) << unit;
        EXPECT_FALSE(Called(SLOT_UNIT_ACTIVATE, unit)) << unit;
    }
}

TEST_F(Tarvel01Script, LosingTheConvoyShowsTheLossAndFailsTheMission)
{
    struct Loss
    {
        int32_t code;
        int32_t id;
    };
    for (const Loss& loss : {Loss{EVENT_UNIT_KILLED, 85}, Loss{EVENT_UNIT_KILLED, 86},
                             Loss{EVENT_VEHICLE_DESTROYED, 266}, Loss{EVENT_VEHICLE_DESTROYED, 267}})
    {
        SCOPED_TRACE(loss.id);
        Start();
        Raise(loss.code, {loss.id, -1});
        ASSERT_NE(fake.Find(SLOT_PLAYER_CONTROL), nullptr);
        EXPECT_EQ(fake.Find(SLOT_PLAYER_CONTROL)->Int(0), 0);
        ASSERT_NE(fake.Find(SLOT_MISSION_DEADLINE), nullptr);
        EXPECT_EQ(fake.Find(SLOT_MISSION_DEADLINE)->Int(0), 3000);
        // The deadline raises the failure, which ends the mission lost.
        Raise(EVENT_MISSION_FAILED, {});
        ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
        EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 1);
    }
}

TEST_F(Tarvel01Script, ATruckLostOnTheRideMovesTheBriefingOnAndFreesTheSquad)
{
    Start();
    Raise(EVENT_VEHICLE_DESTROYED, {TRUCK, -1});
    EXPECT_EQ(Query(EVENT_QUERY_ORDERS, {6, 255}, 1), 255);
    Frame();
    EXPECT_TRUE(Said(0, 2698));
}

TEST_F(Tarvel01Script, TheStepThatWaitsInRegion3AddsEachRunnerOnce)
{
    ToTheMainSteps();
    fake.SetHook(SLOT_UNIT_IS_SPEAKING,
                 [this](const ScriptCall& c) { fake.SetAnswer(SLOT_UNIT_IS_SPEAKING, c.Int(0) == 0); });
    activations.clear();
    freeSlots = 3;
    occupied.insert(3);
    Run(1000); // the leader's line 2532 plays on
    for (int64_t unit : {77, 76, 73})
        EXPECT_EQ(activations[unit], 1) << unit;
    EXPECT_EQ(activations[78], 0) << "no fourth slot";
}

TEST_F(Tarvel01Script, TheLivingSquadGatheredAtTheConvoyEndsTheMissionThroughItsClosingScene)
{
    ToTheMainSteps();
    occupied.insert(3);
    HearLinesOut(8000); // the commander's 2661 and 2456, then the leader's 2532
    occupied = {5};
    Frame();
    occupied.clear();
    HearLinesOut(2500); // 3710
    occupied = {10};
    Frame();
    completed.insert(6);
    dead.insert(81);
    dead.insert(8); // a fallen man does not hold the end
    fake.SetAnswer(SLOT_ALL_SIDE_ALIVE, 0);
    for (int32_t unit : {0, 6, 7})
        standing[unit] = 6;
    fake.Clear();
    Frame();
    ASSERT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 3));
    Frame();
    EXPECT_NE(fake.Find(SLOT_START_CUTSCENE), nullptr);
    Run(2100);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION), nullptr);
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Frame();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 0);
    Run(400);
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
    ASSERT_NE(fake.Find(SLOT_PROMOTION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(0), 60);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(1), 20);
    EXPECT_TRUE(Called(SLOT_AWARD, 15));
    Run(2000);
    EXPECT_EQ(fake.Count(SLOT_END_MISSION), 1u);
}

TEST_F(Tarvel01Script, ARestoredGameSaysTheCutLineAgainAndKeepsTheSquadFree)
{
    Start();
    ReleaseAtTheTruckStop();
    Run(5000); // the commander's opening line is over
    occupied.insert(31);
    Frame();
    fake.SetAnswer(SLOT_UNIT_IS_SPEAKING, 1);
    Frame();
    SaveAndRestore();
    Raise(EVENT_GAME_LOADED, {});
    EXPECT_TRUE(Called(SLOT_PAUSE_ALLOWED, 1));
    // Both routes through the bunker and the gate are set again.
    EXPECT_TRUE(Called(SLOT_UNLINK_ROUTE_NODES, 166));
    EXPECT_TRUE(Called(SLOT_UNLINK_ROUTE_NODES, 195));
    const std::vector<const ScriptCall*> locks = Calls(SLOT_SCREEN_SWITCH_LOCKED);
    ASSERT_FALSE(locks.empty());
    EXPECT_EQ(locks.back()->Int(0), 0) << "the saved release holds";
    EXPECT_EQ(Query(EVENT_QUERY_ORDERS, {6, 255}, 1), 255);
    fake.SetAnswer(SLOT_UNIT_IS_SPEAKING, 0);
    fake.Clear();
    Frame();
    EXPECT_TRUE(Said(12, 3989));
}

TEST_F(Tarvel01Script, CodesItDoesNotListLeaveTheSendersAnswer)
{
    Start();
    for (int32_t code : {EVENT_QUERY_SPOT_LINE, EVENT_QUERY_CULL_UNIT, EVENT_QUERY_DEFUSE})
    {
        SCOPED_TRACE(code);
        std::vector<int32_t> words = {7, 9, 11, 13, 15, 17, 19, 21};
        EXPECT_EQ(callbacks->LevelEvent(code, words.data()), 0);
        EXPECT_EQ(words, (std::vector<int32_t>{7, 9, 11, 13, 15, 17, 19, 21}));
    }
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel01Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ExpectDamagedStatesRefused({
        {28, 3, "phase"},
        {32, 11, "introStep"},
        {36, uint32_t(-1), "mainStep"},
        {0, 5, "exchange.state"},
        {24, 0x7FFFFFFFu, "kill55Time"},
    });
}
