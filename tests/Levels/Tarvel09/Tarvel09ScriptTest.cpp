// Mission 9's level script, bound with the recording table standing in for the
// game: the opening talk, the returning guard pair, the gathering that ends
// the mission, the vehicle lines it answers and its saved state.

#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Drives the bound level library through events, single frames and stretches of simulated time,
// then checks the calls it makes back into the recording table. The fixture's containers and
// answers are the world the script sees, so a test changes them between frames to steer it. A test
// starts the level, sets up that world, clears the record, advances time and reads what was
// recorded. State carries over inside a test, so looped cases reset the sets they depend on.
constexpr int32_t SLOT_SET_AI_HANDLER_VALUE = 89;

constexpr int32_t TEXT_ENEMY_IN_BUILDING = 0x1C9F848E;

class Tarvel09Script : public BoundMissionLibrary
{
protected:
    Tarvel09Script() : BoundMissionLibrary("Tarvel09.dll") {}

    void SetUp() override
    {
        BoundMissionLibrary::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so it has to be
        // checked here before the table is used.
        if (HasFatalFailure())
            return;
        // The set is read at each call, so a change to it shows in the script's next query.
        Answer(SLOT_UNIT_IS_ACTIVE,
               [this](const ScriptCall& c) { return int64_t(active.count(int32_t(c.Int(0)))); });
        // The arguments are ignored: one flag answers for whatever group and region is asked
        // about.
        Answer(SLOT_IS_GROUP_IN_REGION, [this](const ScriptCall&) { return int64_t(enemyInBuilding); });
        fake.SetAnswer(SLOT_IS_OBJECTIVE_ACTIVE, 1);
        // Closes the loop: a respawned unit reads as active from then on, so later frames do not
        // find it still missing.
        fake.SetHook(SLOT_UNIT_RESPAWN, [this](const ScriptCall& c) { active.insert(int32_t(c.Int(0))); });
        // The level's bank, as the game hands it out.
        fake.SetAnswerPointer(SLOT_LOAD_SOUND_BANK, &bank);
    }
    // Binds and plays past the opening's first line, which takes the timer
    // the end uses later.
    void StartPastOpening()
    {
        Start();
        Run(1200);
        fake.Clear();
    }
    // The whole squad in the last building.
    void GatherSquad()
    {
        // Region 33 is the building. The dead are skipped, so a test must fill the dead set before
        // calling this.
        for (int32_t unit : {0, 1, 2, 3})
            if (!dead.count(unit))
                standing[unit] = 33;
    }
    // The chat that follows objective 5 opens door 386, which starts the watch.
    void StartWatch() { Raise(EVENT_DOOR_STATE, {386, 0}); }
    std::vector<int64_t> Lines() const
    {
        std::vector<int64_t> lines;
        for (const ScriptCall* c : Calls(SLOT_UNIT_SAY))
            lines.push_back(c->Int(1));
        return lines;
    }

    std::set<int32_t> active;
    int32_t enemyInBuilding = 0;
    int64_t bank = 0;
};
} // namespace

TEST_F(Tarvel09Script, ANewGameOpensWithTheTalkASecondInAndARestoredOneDoesNot)
{
    Start();
    Run(800);
    EXPECT_TRUE(Lines().empty());
    Run(400);
    EXPECT_EQ(Lines(), (std::vector<int64_t>{2055}));
    EXPECT_EQ(fake.Find(SLOT_SET_FORCED_TARGET)->Int(0), 149);
    EXPECT_EQ(callbacks->LevelStateSize(), 72);

    Bind();
    fake.SetAnswer(SLOT_RESTORING, 1);
    Start();
    Run(2000);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(Tarvel09Script, TheGuardPairComesBackByTheRules)
{
    struct Case
    {
        const char* what;
        bool spawn12;
        std::vector<int32_t> squadRegions;
        std::vector<int64_t> respawned;
    };
    // Region 6 is occupied in every case. Spawn 12 selects the second pair, a squad in 39 turns
    // the choice back to the first, and adding 38 rules that out too. The ids are compared in call
    // order, hence 419 before 418.
    const Case cases[] = {
        {"the first pair", false, {6}, {416, 417}},
        {"the second pair once spawn 12 was enabled", true, {6}, {419, 418}},
        {"the first pair while the squad is by the second", true, {6, 39}, {416, 417}},
        {"none while the squad is by both", true, {6, 39, 38}, {}},
        {"none after region 34", false, {6, 34}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The respawn hook filled the active set in the previous case; left there, those guards
        // would count as present.
        occupied.clear();
        active.clear();
        Start();
        if (c.spawn12)
            Raise(EVENT_SPAWN_POINT_ENABLED, {12});
        for (int32_t region : c.squadRegions)
            occupied.insert(region);
        fake.Clear();
        Frame();
        EXPECT_EQ(FirstArguments(SLOT_UNIT_RESPAWN), c.respawned);
    }
}

TEST_F(Tarvel09Script, RemovedGuardsReturnEightToElevenSecondsLater)
{
    Start();
    occupied.insert(6);
    // With both guards active, this frame has no reason to bring them back early.
    active = {416, 417};
    Frame();
    active.clear();
    // The draw is added to the eight seconds: 8 + 2 gives 10, so nothing may happen by 9900 and
    // both must be back by 10100.
    fake.SetAnswer(628, 2); // the random draw
    // The event names only 417, yet the pair returns together because both now read as inactive.
    Raise(EVENT_DEAD_UNIT_REMOVED, {417});
    fake.Clear();
    Run(9900);
    EXPECT_TRUE(Calls(SLOT_UNIT_RESPAWN).empty());
    Run(200);
    EXPECT_EQ(FirstArguments(SLOT_UNIT_RESPAWN), (std::vector<int64_t>{416, 417}));
}

TEST_F(Tarvel09Script, AnEnemyInTheBuildingHoldsTheLastObjective)
{
    StartPastOpening();
    StartWatch();
    GatherSquad();
    // Must be set before the frame runs, or the gathered squad would complete the objective at
    // once.
    enemyInBuilding = 1;
    fake.Clear();
    Frame();
    EXPECT_TRUE(Called(SLOT_SHOW_MESSAGE, TEXT_ENEMY_IN_BUILDING));
    EXPECT_FALSE(Called(SLOT_COMPLETE_OBJECTIVE, 4));
    enemyInBuilding = 0;
    Frame();
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 4));
}

TEST_F(Tarvel09Script, TheSquadGatheredEndsTheMissionThroughItsCutScene)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> dead;
        std::vector<int32_t> away;
        bool ends;
    };
    const Case cases[] = {
        {"all four there", {}, {}, true},
        {"one still outside", {}, {1}, false},
        {"a dead man is not waited for", {2}, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dead = {c.dead.begin(), c.dead.end()};
        // Positions from the previous case would otherwise remain, including the man placed
        // outside.
        standing.clear();
        StartPastOpening();
        StartWatch();
        GatherSquad();
        for (int32_t unit : c.away)
            standing[unit] = 5;
        Run(3200);
        EXPECT_EQ(fake.Find(SLOT_START_CUTSCENE) != nullptr, c.ends);
        // The case that must not end waits just as long, so a late ending would be caught too.
        Run(9000);
        EXPECT_EQ(fake.Find(SLOT_END_MISSION) != nullptr, c.ends);
    }
}

TEST_F(Tarvel09Script, SkippingTheEndCompletesTheMissionInTheSameFrameAndFreesTheFourthMansAim)
{
    StartPastOpening();
    StartWatch();
    GatherSquad();
    Run(3200);
    Run(600); // the fourth man turns to his comrade
    // The opening's forced target was cleared from the record earlier, so this one belongs to the
    // ending. Without it, the release checked below would prove nothing.
    ASSERT_NE(fake.Find(SLOT_SET_FORCED_TARGET), nullptr);
    fake.Clear();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Frame();
    EXPECT_NE(fake.Find(SLOT_STOP_CUTSCENE), nullptr);
    // Fatal on purpose, since the next line dereferences the result.
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
    EXPECT_TRUE(Called(SLOT_CLEAR_FORCED_TARGET, 3));
}

TEST_F(Tarvel09Script, OneDestroyedFeatureOrVehicleTakesItsFellowsWithIt)
{
    Start();
    Raise(EVENT_FEATURE_DESTROYED, {215, 2});
    // The destroyed feature, 215, is itself in the list, and the order of the kills is part of the
    // check.
    EXPECT_EQ(FirstArguments(SLOT_UNIT_KILL), (std::vector<int64_t>{217, 215, 216, 172, 171}));
    EXPECT_EQ(Lines(), (std::vector<int64_t>{1620}));
    fake.Clear();
    Raise(EVENT_VEHICLE_DESTROYED, {330, 1});
    EXPECT_EQ(FirstArguments(SLOT_UNIT_KILL), (std::vector<int64_t>{330, 328}));
}

TEST_F(Tarvel09Script, ItAnswersTheVehicleLinesWithItsOwnLinesAndBank)
{
    struct Case
    {
        int32_t code;
        int32_t spotter;
        int32_t vehicle;
        uint32_t lines;
        uint32_t expected;
        bool bankNamed;
    };
    // Two lines packed in one value: 1460 in the low 16 bits, 3090 in the high.
    const uint32_t given = 1460u | 3090u << 16;
    // A spot query fills both halves with one line; where the level has none of its own, as for
    // spotter 7 or vehicle 100, the low line is copied over the high, so 3090 becomes 1460. A kill
    // query replaces only the low half and leaves 1396 above it.
    const Case cases[] = {
        {EVENT_QUERY_SPOT_LINE, 2, 325, given, 3500u | 3500u << 16, true},
        {EVENT_QUERY_SPOT_LINE, 0, 331, given, 4036u | 4036u << 16, true},
        {EVENT_QUERY_SPOT_LINE, 7, 325, given, 1460u | 1460u << 16, true},
        {EVENT_QUERY_SPOT_LINE, 1, 100, given, 1460u | 1460u << 16, true},
        {EVENT_QUERY_KILL_LINE, 3, 325, 1396u | 1396u << 16, 1422u | 1396u << 16, false},
        {EVENT_QUERY_KILL_LINE, 1, 329, 1396u | 1396u << 16, 637u | 1396u << 16, false},
    };
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.spotter << " " << c.vehicle);
        std::vector<int32_t> block = {c.spotter, c.vehicle, int32_t(c.lines), 0, 0};
        // Pads the five fields in use with zeros up to eight.
        block.resize(8, 0);
        EXPECT_EQ(callbacks->LevelEvent(c.code, block.data()), 1);
        EXPECT_EQ(uint32_t(block[2]), c.expected);
        EXPECT_EQ(block[3] != 0, c.bankNamed);
        EXPECT_EQ(block[4], c.bankNamed ? 1 : 0);
    }
}

TEST_F(Tarvel09Script, ALoadedGameKeepsTheWaitingGuardTheSwitchesAndTheLineThatWasPlaying)
{
    Start();
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {253, 23});
    Raise(EVENT_SWITCH_CHANGED, {int32_t(0xE7AF852A), 0, 1});
    Run(1200); // the opening's first line is playing
    fake.SetAnswer(553, 1);
    Frame();
    SaveAndRestore();
    ASSERT_TRUE(Called(SLOT_SET_AI_HANDLER_VALUE, 0));
    fake.Clear();
    Raise(EVENT_GAME_LOADED, {});
    std::vector<int64_t> switches;
    for (const ScriptCall* c : Calls(SLOT_SET_SWITCH))
        switches.push_back(c->Int(1));
    EXPECT_EQ(switches, (std::vector<int64_t>{0, 1}));
    // The record was cleared after the restore, so 2055 below is a second saying and not the one
    // from before the save.
    fake.SetAnswer(553, 0);
    Frame();
    EXPECT_EQ(Lines(), (std::vector<int64_t>{2055})) << "the line is said again";
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel09Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // Each row gives an offset into the 72-byte state, the bad value to put there and the field
    // the refusal must name.
    ExpectDamagedStatesRefused({
        {8, 8, "endPhase"},
        {20, 7, "openingPhase"},
        {48, uint32_t(-1), "exchange.state"},
    });
}
