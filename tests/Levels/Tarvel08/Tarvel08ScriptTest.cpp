// Mission 8's level script, bound with the recording table standing in for the
// game: its assets and map, the opening cut-scene, the regions that wake the
// defenders, the six charges, the respawning waves, the spoken lines, the kill
// objective, the end cut-scene, a failure and its saved state.

#include "Tessaro3/Core/NameKey.h"
#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace
{
// The slots the script calls, as the script function table numbers them.
constexpr int32_t SLOT_DEACTIVATE_ALL = 106;
constexpr int32_t SLOT_RAISE_EXPERIENCE = 168;
constexpr int32_t SLOT_HUNT = 198;
constexpr int32_t SLOT_IS_GAME_RUNNING = 283;
constexpr int32_t SLOT_SOUND_ENVIRONMENT_OFF = 235;
constexpr int32_t SLOT_FIND_NEAR_UNIT = 299;
constexpr int32_t SLOT_PLACE_AT_WAYPOINT = 489;

// The key is above the int32_t maximum, so it is written unsigned and cast. The script's ids are
// signed 32-bit words, and this one compares as a negative number.
constexpr int32_t TEXT_CHARGE_DEFUSED = int32_t(0xd9ba28d3u);

// The charges, the regions they are defused from, and what defusing each one
// switches off.
struct ChargeRow
{
    // Unit id of the charge. The script asks about it as it does about a soldier, so it sits in
    // the same active set.
    int32_t charge;
    // The region number a soldier must have in standing before the script lets him start on this
    // charge.
    int32_t region;
    int32_t light;
    int32_t soundEnvironment;
};
// Tests pick rows by index, so the order counts: kCharges[3] is charge 172, defused from region
// 25, switching off light 7 and sound environment 3. The sound environment is not the index, as
// the first three rows show.
const ChargeRow kCharges[] = {
    {161, 22, 5, 1}, {170, 23, 6, 2}, {171, 24, 4, 0}, {172, 25, 7, 3}, {173, 26, 8, 4}, {174, 27, 9, 5},
};

// The fixture keeps a small model of the world in sets. Hooks on the recording table write what
// the script does into them and answers read them back, so a unit the script activates is active
// when it next asks. Tests change the same sets by hand to stage a situation, then raise events or
// run frames and look at the recorded calls.
class Tarvel08Script : public BoundMissionLibrary
{
protected:
    Tarvel08Script() : BoundMissionLibrary("Tarvel08.dll") {}

    void SetUp() override
    {
        // The base must bind first. A fatal failure inside it returns only from the base's own
        // function, so it has to be asked for here before anything else is set up.
        BoundMissionLibrary::SetUp();
        if (HasFatalFailure())
            return;
        // Only the address matters: it gives the script a bank pointer that is not null and
        // outlives the test body.
        fake.SetAnswerPointer(SLOT_LOAD_SOUND_BANK, &bank);
        // Nobody stands near a charge unless a test says so.
        fake.SetAnswer(SLOT_FIND_NEAR_UNIT, -1);
        fake.SetAnswerFloat(SLOT_SKILL_FACTOR, 1.0);
        // One defuse step is worth this much time, so the ten seconds of a charge take 10 / 0.04 =
        // 250 steps. The step counts and progress values in the tests below all rest on it.
        fake.SetAnswerFloat(SLOT_FRAME_DELTA, 0.04);
        // The set is read at the moment of the call, so a change made by a test or a hook shows in
        // the very next question.
        Answer(SLOT_UNIT_IS_ACTIVE,
               [this](const ScriptCall& c) { return int64_t(active.count(int32_t(c.Int(0)))); });
        fake.SetHook(SLOT_UNIT_ACTIVATE, [this](const ScriptCall& c) { active.insert(int32_t(c.Int(0))); });
        // A respawned unit counts as active just like an activated one; otherwise the script would
        // see its wave as still gone.
        fake.SetHook(SLOT_UNIT_RESPAWN, [this](const ScriptCall& c) { active.insert(int32_t(c.Int(0))); });
        fake.SetHook(SLOT_UNIT_DEACTIVATE, [this](const ScriptCall& c) { active.erase(int32_t(c.Int(0))); });
        fake.SetHook(SLOT_DEACTIVATE_ALL, [this](const ScriptCall&) { active.clear(); });
        // The pair is looked up in the order of the call's arguments, viewer first and target
        // second. Face inserts soldier and charge in that same order, and a swapped pair would
        // never match.
        Answer(SLOT_UNIT_IS_UNIT_IN_VIEW_CONE,
               [this](const ScriptCall& c) {
                   return int64_t(facing.count({int32_t(c.Int(0)), int32_t(c.Int(1))}));
               });
        Answer(SLOT_UNIT_IS_SPEAKING,
               [this](const ScriptCall& c) { return int64_t(speaking.count(int32_t(c.Int(0)))); });
        Answer(SLOT_IS_OBJECTIVE_COMPLETED,
               [this](const ScriptCall& c) { return int64_t(completed.count(int32_t(c.Int(0)))); });
        // Closes the loop with the answer above: an objective the script completes reads as
        // completed from then on, until a test empties the set.
        fake.SetHook(SLOT_COMPLETE_OBJECTIVE,
                     [this](const ScriptCall& c) { completed.insert(int32_t(c.Int(0))); });
    }

    // The soldier stands in the charge's region facing it.
    void Face(int32_t soldier, const ChargeRow& row)
    {
        // A soldier has one region at a time, so facing a second charge moves him out of the first
        // one's region.
        standing[soldier] = row.region;
        facing.insert({soldier, row.charge});
        // Set by hand because a test may come to a charge the script has not woken yet: 170 to 174
        // are activated only when region 1 is reached.
        active.insert(row.charge);
    }
    int32_t QueryDefuse(int32_t soldier)
    {
        // The answer starts at 7, which is neither yes nor no, so an event that leaves it
        // untouched fails a check for 0 as well as one for 1.
        EventQueryDefuseArgs query = {7, soldier};
        // The event takes its arguments as a block of 32-bit words and the script writes the
        // answer into that block, so the structure must stay alive and is read after the call.
        callbacks->LevelEvent(EVENT_QUERY_DEFUSE, reinterpret_cast<int32_t*>(&query));
        return query.answer;
    }
    // This is more than a question: each call also does one step of work on the charge the soldier
    // is defusing. An extra call in a test moves the progress on.
    int32_t QueryDone(int32_t soldier)
    {
        EventQueryDefuseDoneArgs query = {7, soldier};
        callbacks->LevelEvent(EVENT_QUERY_DEFUSE_DONE, reinterpret_cast<int32_t*>(&query));
        return query.answer;
    }
    float Progress(int32_t soldier)
    {
        // Here the soldier comes first and the answer second. The preset -1 lies outside the range
        // of progress, so an unanswered query cannot pass for 0.
        EventQueryDefuseProgressArgs query = {soldier, -1.0f};
        callbacks->LevelEvent(EVENT_QUERY_DEFUSE_PROGRESS, reinterpret_cast<int32_t*>(&query));
        return query.answer;
    }
    // Steps of the defuse action until it is done; the count of steps taken.
    int32_t DefuseSteps(int32_t soldier, int32_t limit = 10000)
    {
        // The limit keeps a charge that never finishes from hanging the test. A full charge needs
        // about 250 steps, so 10000 is far beyond it, and running out gives -1, which callers
        // check as not greater than 0.
        for (int32_t step = 1; step <= limit; ++step)
            if (QueryDone(soldier) == 1)
                return step;
        return -1;
    }
    // The soldier defuses the charge from start to end.
    void Defuse(int32_t soldier, const ChargeRow& row)
    {
        Face(soldier, row);
        ASSERT_EQ(QueryDefuse(soldier), 1) << row.charge;
        // The start must be raised before stepping. A soldier who defuses nothing is answered done
        // at once, so without it DefuseSteps would return 1 and look like success.
        Raise(EVENT_DEFUSE_STARTED, {soldier});
        ASSERT_GT(DefuseSteps(soldier), 0) << row.charge;
        Raise(EVENT_DEFUSE_ENDED, {soldier});
        // Only the view is taken away. The soldier stays in the charge's region, which a test that
        // goes on to read regions has to allow for.
        facing.erase({soldier, row.charge});
    }
    void Detonated(int32_t explosive)
    {
        // Position and arguments live on the stack, so they are good only for the length of the
        // call.
        const float position[3] = {0.0f, 0.0f, 0.0f};
        EventExplosiveDetonatedArgs args = {position, explosive};
        callbacks->LevelEvent(EVENT_EXPLOSIVE_DETONATED, reinterpret_cast<int32_t*>(&args));
    }
    // The line ids in the order they were said since the calls were last cleared. The speaker is
    // not part of the result, so a test that cares who spoke must tell by the line.
    std::vector<int64_t> Lines() const
    {
        std::vector<int64_t> lines;
        for (const ScriptCall* c : Calls(SLOT_UNIT_SAY))
            lines.push_back(c->Int(1));
        return lines;
    }
    // Drops order and repeats, for checks where only the members matter. Use FirstArguments where
    // the order of the calls is part of what is tested.
    std::set<int64_t> FirstSet(int32_t slot) const
    {
        std::vector<int64_t> firsts = FirstArguments(slot);
        return {firsts.begin(), firsts.end()};
    }
    // Objective 5 completed and the arm time passed: the end cut-scene starts.
    void ArmTheEnd()
    {
        // The end waits three seconds after the objective, so 3100 ms lands just past it; at 2900
        // ms nothing has started yet.
        Raise(EVENT_OBJECTIVE_COMPLETED, {5});
        Run(3100);
    }

    // Ids of the active units, charges included. Tests that call Start more than once clear it
    // themselves where leftovers would change the outcome.
    std::set<int32_t> active;
    // Pairs of viewer and target, in that order.
    std::set<std::pair<int32_t, int32_t>> facing;
    // Filled by tests alone. While it is empty nobody is heard, and the script's lines run on
    // their two-second limit.
    std::set<int32_t> speaking;
    std::set<int32_t> completed;
    int64_t bank = 0;
};
} // namespace

TEST_F(Tarvel08Script, InitLoadsTheMissionsFilesWithEveryAnimationFileNamedWhole)
{
    // Binding alone is enough here: the loads are checked without the level being started.
    Bind();
    EXPECT_EQ(fake.Find(SLOT_LOAD_SOUND_BANK)->Text(0), "Tarvel08.sbk");
    EXPECT_EQ(fake.Find(SLOT_LEVEL_NUMBER)->Int(0), 7);
    EXPECT_EQ(fake.Find(SLOT_EXPERIENCE_CAP)->Int(0), 175);
    EXPECT_EQ(fake.Find(SLOT_STRING_TABLE)->Text(0), "M08Strs.loc");
    EXPECT_EQ(fake.Find(SLOT_LOAD_ENVIRONMENT)->Text(0), "Tarvel08.env");
    EXPECT_EQ(fake.Find(SLOT_LOAD_WORLD_IMAGE)->Text(0), "GWTarvel8.img");
    const ScriptCall* keys = fake.Find(SLOT_LEVEL_KEYS);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(uint32_t(keys->Int(0)), GetNameKey("Tarvel08.dll"));
    EXPECT_EQ(uint32_t(keys->Int(1)), GetNameKey("Tarvel09.dll"));
    // Pins the size of the saved block. The byte offsets damaged in the last test lie inside it.
    EXPECT_EQ(callbacks->LevelStateSize(), 128);
    // Every scripted animation names its file with its extension, as the
    // loader looks it up.
    std::vector<std::string> slots;
    for (const ScriptCall* c : Calls(SLOT_LOAD_ANIM_SLOT))
    {
        slots.push_back(c->Text(0));
        const std::string file = c->Text(1);
        // The length is tested first because size() - 4 would wrap round on a shorter name and
        // make compare throw. A bare extension is refused too.
        EXPECT_TRUE(file.size() > 4 && file.compare(file.size() - 4, 4, ".prs") == 0) << file;
    }
    EXPECT_EQ(slots, (std::vector<std::string>{"DEFUSE_NUKE", "SCRIPTED_ANIM_1", "SCRIPTED_ANIM_2",
                                               "SCRIPTED_ANIM_5"}));
}

TEST_F(Tarvel08Script, TheMapCornersGoLargestFirst)
{
    Bind();
    const ScriptCall* bounds = fake.Find(SLOT_MAP_BOUNDS);
    ASSERT_NE(bounds, nullptr);
    const auto* first = static_cast<const float*>(bounds->Pointer(0));
    const auto* second = static_cast<const float*>(bounds->Pointer(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The world box's extent is the first corner less the second.
    EXPECT_FLOAT_EQ(first[0], 11117.0f);
    EXPECT_FLOAT_EQ(first[2], 10487.0f);
    // With the larger corner first the extents are positive: 11117 + 10663 = 21780 along the first
    // axis and 10487 + 11292 = 21779 along the third. Swapped corners would turn both negative.
    EXPECT_FLOAT_EQ(second[0], -10663.0f);
    EXPECT_FLOAT_EQ(second[2], -11292.0f);
    EXPECT_FLOAT_EQ(first[1], second[1]);
}

TEST_F(Tarvel08Script, TheOpeningCutSceneWaitsForRegionZeroAndEndsWithTheOpenersLine)
{
    Start();
    Run(400);
    EXPECT_EQ(fake.Find(SLOT_START_CUTSCENE), nullptr);
    standing[3] = 0;
    Frame();
    ASSERT_NE(fake.Find(SLOT_START_CUTSCENE), nullptr);
    EXPECT_EQ(fake.Find(SLOT_START_CUTSCENE)->Int(0), 0);
    EXPECT_EQ(FirstArguments(SLOT_ACTIVATE_CAMERA), (std::vector<int64_t>{5}));
    EXPECT_TRUE(active.count(161)) << "the first charge is there from the start";
    // The soldier leaves the region, which shows that the scene runs on by itself once started.
    standing.clear();
    Run(4100);
    EXPECT_EQ(FirstArguments(SLOT_ACTIVATE_CAMERA), (std::vector<int64_t>{5, 6}));
    EXPECT_EQ(fake.Find(SLOT_STOP_CUTSCENE), nullptr);
    Run(5400);
    ASSERT_NE(fake.Find(SLOT_STOP_CUTSCENE), nullptr);
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 1));
    EXPECT_TRUE(Called(SLOT_PLACE_AT_WAYPOINT, 12));
    for (int32_t unit : {0, 3, 4, 5, 199})
        EXPECT_TRUE(active.count(unit)) << unit;
    // Soldier 3 triggered it and has his say; it plays once.
    EXPECT_EQ(Lines(), (std::vector<int64_t>{3923}));
    // Stepping into region 0 again after the scene must not start it a second time.
    standing[3] = 0;
    Run(2000);
    EXPECT_EQ(Calls(SLOT_START_CUTSCENE).size(), 1u);
}

TEST_F(Tarvel08Script, SkippingTheOpeningGoesStraightToItsEnd)
{
    Start();
    standing[5] = 0;
    Frame();
    Frame();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Frame();
    EXPECT_NE(fake.Find(SLOT_STOP_CUTSCENE), nullptr);
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 1));
    // The line belongs to whoever opened the scene: soldier 5 says 237 where soldier 3 says 3923.
    EXPECT_EQ(Lines(), (std::vector<int64_t>{237}));
}

TEST_F(Tarvel08Script, EachRegionOfTheChainWakesItsDefendersOnce)
{
    struct Case
    {
        int32_t region;
        std::vector<int64_t> spawns;
        std::set<int64_t> woken;
    };
    const Case cases[] = {
        {1, {0}, {29, 93, 170, 171, 172, 173, 174}}, {2, {1, 2}, {140, 141, 155}}, {3, {3}, {}}, {4, {4}, {}},
        {5, {5, 6}, {51, 54, 52, 53, 55, 56, 154}},  {6, {9, 7, 8}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.region);
        standing.clear();
        // The level starts afresh for each case, so every region is tried on its own and none
        // depends on the one before it.
        Start();
        standing[4] = c.region;
        Frame();
        // Spawn points are compared in call order, so region 6 must enable 9 before 7 and 8; the
        // woken units are compared as a set.
        EXPECT_EQ(FirstArguments(SLOT_ENABLE_SPAWN_POINT), c.spawns);
        EXPECT_EQ(FirstSet(SLOT_UNIT_ACTIVATE), c.woken);
        // The soldier is still in the region for the second frame, so an enabling found now would
        // be a repeat.
        fake.Clear();
        Frame();
        EXPECT_TRUE(Calls(SLOT_ENABLE_SPAWN_POINT).empty());
    }
}

TEST_F(Tarvel08Script, TheSoldierWhoReachesRegionTwoSaysHisOwnLine)
{
    Start();
    standing[4] = 2;
    Frame();
    EXPECT_EQ(Lines(), (std::vector<int64_t>{3940}));
}

TEST_F(Tarvel08Script, EachChargeDefusedOpensItsPartAndSwitchesItsLightAndSoundOff)
{
    struct Case
    {
        size_t charge;
        std::set<int64_t> held;  // doors opened and held
        std::set<int64_t> woken; // units activated
    };
    const Case cases[] = {
        {0, {123, 112, 119, 124}, {22, 156}},      {1, {113, 114, 125}, {30}}, {2, {}, {}},
        {3, {126, 135}, {41, 40, 45, 42, 43, 44}}, {4, {128, 118}, {46, 105}}, {5, {}, {63}},
    };
    // One start serves all six cases. The charges add up on the same level, which is why the
    // objective can come with the last of them.
    Start();
    for (const Case& c : cases)
    {
        const ChargeRow& row = kCharges[c.charge];
        SCOPED_TRACE(row.charge);
        // Clearing before each charge, not after, ties the calls to one charge and leaves those of
        // the last to be read below the loop.
        fake.Clear();
        Defuse(0, row);
        EXPECT_EQ(FirstSet(SLOT_DOOR_OPEN_AND_HOLD), c.held);
        EXPECT_EQ(FirstSet(SLOT_UNIT_ACTIVATE), c.woken);
        EXPECT_EQ(FirstArguments(SLOT_SWITCH_OFF_LIGHT), (std::vector<int64_t>{row.light}));
        EXPECT_EQ(FirstArguments(SLOT_SOUND_ENVIRONMENT_OFF), (std::vector<int64_t>{row.soundEnvironment}));
        EXPECT_TRUE(Called(SLOT_REMOVE_UNIT_MARKER, 3));
        EXPECT_TRUE(Called(SLOT_SCREEN_TEXT, TEXT_CHARGE_DEFUSED));
        EXPECT_EQ(Lines(), (std::vector<int64_t>{3173}));
        // Objective 3 must come with the sixth charge defused, which in this order is index 5, and
        // with none of the five before it.
        EXPECT_EQ(Called(SLOT_COMPLETE_OBJECTIVE, 3), c.charge == 5);
    }
    EXPECT_TRUE(Called(SLOT_DOOR_SET_OPEN, 130)) << "the last charge opens door 130";
}

TEST_F(Tarvel08Script, TheSixthChargeCompletesTheObjectiveWhateverTheOrder)
{
    Start();
    for (size_t i : {5u, 2u, 0u, 4u, 1u})
        Defuse(3, kCharges[i]);
    EXPECT_FALSE(Called(SLOT_COMPLETE_OBJECTIVE, 3));
    Defuse(3, kCharges[3]);
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 3));
    // A defused charge cannot be started again.
    Face(3, kCharges[3]);
    // Face has just put the region, the view and the active state right again, so the refusal can
    // only come from the charge being defused.
    EXPECT_EQ(QueryDefuse(3), 0);
}

TEST_F(Tarvel08Script, TheDefuseActionKeepsItsWorkAndTakesTenSecondsOfFrames)
{
    Start();
    const ChargeRow& row = kCharges[1];
    // Outside the view cone, or outside the charge's region, nothing starts.
    standing[0] = row.region;
    // Face is not used here because it would meet all the conditions at once; they are added one
    // by one to see each refusal.
    active.insert(row.charge);
    EXPECT_EQ(QueryDefuse(0), 0);
    facing.insert({0, row.charge});
    standing[0] = kCharges[2].region;
    EXPECT_EQ(QueryDefuse(0), 0);
    standing[0] = row.region;
    EXPECT_EQ(QueryDefuse(0), 1);

    // Somebody who defuses nothing is done at once and has no progress.
    EXPECT_EQ(QueryDone(4), 1);
    EXPECT_EQ(Progress(4), 0.0f);

    Raise(EVENT_DEFUSE_STARTED, {0});
    // 125 steps of 0.04 seconds make five seconds, half of the ten, hence the progress of 0.5
    // below.
    for (int32_t step = 0; step < 125; ++step)
        ASSERT_EQ(QueryDone(0), 0);
    EXPECT_NEAR(Progress(0), 0.5f, 0.01f);
    // Another soldier cannot take a charge that is being worked on.
    Face(4, row);
    // Soldier 4 stands right and faces the charge, so it is soldier 0's unfinished action that
    // keeps him off.
    EXPECT_EQ(QueryDefuse(4), 0);
    Raise(EVENT_DEFUSE_ENDED, {0});
    EXPECT_EQ(QueryDefuse(4), 1);
    Raise(EVENT_DEFUSE_STARTED, {4});
    EXPECT_NEAR(Progress(4), 0.5f, 0.01f) << "the work done stays done";
    int32_t steps = DefuseSteps(4);
    // 250 steps less the 125 already done leaves 125. One step either way allows for rounding when
    // 0.04 is summed as a float.
    EXPECT_GE(steps, 124);
    EXPECT_LE(steps, 126);
    EXPECT_LE(Progress(4), 1.0f);
}

TEST_F(Tarvel08Script, ASoldierKilledAtAChargeLeavesItToTheOthers)
{
    Start();
    Face(3, kCharges[2]);
    Raise(EVENT_DEFUSE_STARTED, {3});
    for (int32_t step = 0; step < 50; ++step)
        QueryDone(3);
    Face(5, kCharges[2]);
    EXPECT_EQ(QueryDefuse(5), 0);
    // The event tells the script of the death, while this set is the fixture's own record of it.
    // No end of the defusing is raised: the kill alone has to free the charge.
    dead.insert(3);
    Raise(EVENT_UNIT_KILLED, {3, -1, 0});
    EXPECT_EQ(QueryDefuse(5), 1);
    Raise(EVENT_DEFUSE_STARTED, {5});
    // 50 steps of 0.04 seconds are two of the ten seconds, and the next man carries on from there.
    EXPECT_NEAR(Progress(5), 0.2f, 0.01f);
}

TEST_F(Tarvel08Script, AChargeThatIsGoneEndsTheActionWithoutCountingIt)
{
    Start();
    Face(5, kCharges[4]);
    Raise(EVENT_DEFUSE_STARTED, {5});
    // The charge vanishes in the middle of the action. The soldier must be told he is done so that
    // he stops, yet the charge must not count as defused.
    active.erase(kCharges[4].charge);
    EXPECT_EQ(QueryDone(5), 1);
    EXPECT_TRUE(Calls(SLOT_SWITCH_OFF_LIGHT).empty());
}

TEST_F(Tarvel08Script, AChargeGoingOffFailsTheMission)
{
    Start();
    // An explosive that is none of the six charges must not touch the objective.
    Detonated(999);
    EXPECT_FALSE(Called(SLOT_COMPLETE_OBJECTIVE, 2));
    Detonated(172);
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 2));
    EXPECT_EQ(Raise(EVENT_MISSION_FAILED, {}), 1);
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    // The mission ends with 1 for a failure; a completed mission ends with 2.
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 1);
}

TEST_F(Tarvel08Script, WavesComeBackWhereTheSquadIsNot)
{
    struct Case
    {
        const char* what;
        bool allowed;
        std::vector<int32_t> squadRegions;
        std::vector<int64_t> respawned;
    };
    const Case cases[] = {
        {"not before spawn point 2 is gone", false, {}, {}},
        {"the first pair", true, {}, {157, 158}},
        {"the second pair while the squad is by the first", true, {20}, {159, 160}},
        {"none while the squad is by both", true, {20, 21}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        standing.clear();
        // The previous case may have left its pair active through the respawn hook, and an active
        // pair would not be brought back.
        active.clear();
        Start();
        if (c.allowed)
            Raise(EVENT_SPAWN_POINT_DISABLED, {2});
        const int32_t squad[] = {0, 3, 4, 5};
        size_t soldier = 0;
        // One soldier is used for each region, since a soldier can stand in only one.
        for (int32_t region : c.squadRegions)
            standing[squad[soldier++]] = region;
        fake.Clear();
        Frame();
        // With both places free only the first pair comes in this frame, so the list also shows
        // that one pair is brought back at a time.
        EXPECT_EQ(FirstArguments(SLOT_UNIT_RESPAWN), c.respawned);
        for (int64_t unit : c.respawned)
            EXPECT_TRUE(Called(SLOT_HUNT, unit));
    }
}

TEST_F(Tarvel08Script, ARemovedWaveReturnsFiveToEightSecondsLater)
{
    Start();
    Raise(EVENT_SPAWN_POINT_DISABLED, {2});
    Frame();
    active.clear();
    fake.SetAnswer(628, 3); // the random draw
    // Only unit 158 is reported removed, yet both men of the pair return together. With a draw of
    // 3 the wait is about five seconds: nothing at 4900 ms, the pair there by 5100.
    Raise(EVENT_DEAD_UNIT_REMOVED, {158});
    fake.Clear();
    Run(4900);
    EXPECT_TRUE(Calls(SLOT_UNIT_RESPAWN).empty());
    Run(200);
    EXPECT_EQ(FirstArguments(SLOT_UNIT_RESPAWN), (std::vector<int64_t>{157, 158}));
}

TEST_F(Tarvel08Script, ASilentSpeakerDoesNotHoldTheBriefing)
{
    // Nobody is ever heard: each line gives up after two seconds and the
    // next one is said.
    Start();
    occupied.insert(7);
    Frame();
    // One frame in region 7 is enough to set the briefing going; it no longer needs anybody there.
    occupied.clear();
    EXPECT_TRUE(active.count(178));
    Frame();
    // Four lines at two seconds each take about eight seconds, so twelve leaves room and would
    // also show a fifth line.
    Run(12000);
    EXPECT_EQ(Lines(), (std::vector<int64_t>{3150, 2979, 2163, 1992}));
}

TEST_F(Tarvel08Script, TheBriefingWaitsForEachLineAndTakesTheFirstLivingSoldier)
{
    Start();
    dead = {0};
    occupied.insert(7);
    Frame();
    occupied.clear();
    Frame();
    EXPECT_EQ(Lines(), (std::vector<int64_t>{3150}));
    speaking.insert(178);
    // Far beyond the two-second limit, which applies only to a speaker who is not heard.
    Run(15000);
    EXPECT_EQ(Lines(), (std::vector<int64_t>{3150})) << "a line being heard is waited for";
    speaking.clear();
    Run(600);
    // With soldier 0 dead the reply is 2658 instead of the 2979 heard when he is alive.
    EXPECT_EQ(Lines(), (std::vector<int64_t>{3150, 2658}));
}

TEST_F(Tarvel08Script, TheKillObjectiveAsksForEachCountedUnitOnce)
{
    Start();
    const std::vector<int32_t> counted = {98, 100, 101, 99, 72, 74, 75, 76, 102};
    for (size_t i = 0; i + 1 < counted.size(); ++i)
        Raise(EVENT_UNIT_KILLED, {counted[i], -1, 0});
    // A unit a spawn point brought back counts once, and others not at all.
    for (int32_t unit : {72, 72, 74, 152, 5})
        Raise(EVENT_UNIT_KILLED, {unit, -1, 0});
    // Eight of the nine counted units are down. Had the repeats of 72 and 74 or the uncounted 152
    // and 5 been added, the objective would already be complete.
    EXPECT_FALSE(Called(SLOT_COMPLETE_OBJECTIVE, 6));
    Raise(EVENT_UNIT_KILLED, {counted.back(), -1, 0});
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 6));
}

TEST_F(Tarvel08Script, AKilledTruckmanReleasesTheGuardsTheCrewAndTheManBehindTheDoor)
{
    Start();
    Raise(EVENT_UNIT_KILLED, {98, -1, 0});
    for (int32_t unit : {77, 102, 71, 96, 97})
        EXPECT_TRUE(active.count(unit)) << unit;
    EXPECT_EQ(FirstArguments(SLOT_ENABLE_SPAWN_POINT), (std::vector<int64_t>{14}));
    fake.Clear();
    Raise(EVENT_UNIT_KILLED, {100, -1, 0});
    EXPECT_FALSE(Called(SLOT_UNIT_ACTIVATE, 77)) << "the releases happen once";
    // Unit 103 says his two lines in turn.
    Frame();
    // Nobody is heard, so the first line gives up after two seconds and the second falls inside
    // these three.
    Run(3000);
    EXPECT_EQ(Lines(), (std::vector<int64_t>{2264, 2126}));
    // Five seconds after the crew's release the man behind door 134 comes out.
    Run(2100);
    EXPECT_TRUE(active.count(203));
    EXPECT_TRUE(Called(SLOT_DOOR_OPEN_AND_HOLD, 134));
    fake.Clear();
    Raise(EVENT_DOOR_STATE, {134, 2});
    EXPECT_TRUE(Called(SLOT_HUNT, 203));
}

TEST_F(Tarvel08Script, TheOpeningsVehicleLetsItsMenOutTwoSecondsAfterItsPath)
{
    Start();
    fake.SetAnswerVector(74, ScriptVector3{100.0f, 10.0f, 1000.0f}); // vehicle 9's position
    // Where each man is put, read while the position is there to read.
    std::vector<std::pair<int64_t, std::vector<float>>> placed;
    fake.SetHook(386,
                 [&](const ScriptCall& c)
                 {
                     const auto* at = static_cast<const float*>(c.Pointer(1));
                     placed.push_back({c.Int(0), {at[0], at[1], at[2]}});
                 });
    Raise(EVENT_UNIT_WAYPOINTS_ENDED, {9});
    // 1960 ms stops just short of the two seconds and the next 80 ms carry the time past them.
    Run(1960);
    EXPECT_TRUE(Calls(480).empty());
    Run(80);
    EXPECT_EQ(FirstArguments(480), (std::vector<int64_t>{13, 14}));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].first, 16);
    // The vehicle is at 100 and 1000, so the first man is put 30.4277 and 465.457 further along
    // those axes. The second, at 30.4277, is 69.5723 short of the vehicle on the first axis.
    EXPECT_FLOAT_EQ(placed[0].second[0], 130.4277f);
    EXPECT_FLOAT_EQ(placed[0].second[2], 1465.457f);
    EXPECT_EQ(placed[1].first, 15);
    EXPECT_FLOAT_EQ(placed[1].second[0], 30.4277f);
    EXPECT_TRUE(Called(SLOT_UNIT_SET_PATH, 11));
    fake.Clear();
    Run(2000);
    EXPECT_TRUE(Calls(480).empty()) << "once";
}

TEST_F(Tarvel08Script, ThePrisonerIsFreedByHisGuardsAlarmOrDeath)
{
    for (int32_t code : {int32_t(EVENT_UNIT_ALARMED), int32_t(EVENT_UNIT_KILLED)})
    {
        SCOPED_TRACE(code);
        Start();
        occupied.insert(8);
        Frame();
        occupied.clear();
        EXPECT_TRUE(active.count(151));
        ASSERT_TRUE(fake.Find(417) != nullptr);
        EXPECT_EQ(fake.Find(417)->Int(1), 1) << "held";
        fake.Clear();
        Raise(code, {152, -1, 0});
        ASSERT_TRUE(fake.Find(417) != nullptr);
        EXPECT_EQ(fake.Find(417)->Int(0), 151);
        EXPECT_EQ(fake.Find(417)->Int(1), 0) << "freed";
        fake.Clear();
        // The door is another occasion for the release, raised once the prisoner is already free.
        Raise(EVENT_DOOR_STATE, {137, 2});
        EXPECT_EQ(fake.Find(417), nullptr) << "once";
    }
}

TEST_F(Tarvel08Script, TheVehicleDestroyedOpensTheLastObjective)
{
    Start();
    Raise(EVENT_VEHICLE_DESTROYED, {71, 0});
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 4));
    EXPECT_TRUE(Called(SLOT_ACTIVATE_OBJECTIVE, 5));
    EXPECT_EQ(FirstArguments(SLOT_ENABLE_SPAWN_POINT), (std::vector<int64_t>{10, 11, 12, 13}));
    fake.Clear();
    // The vehicle's path ending after its destruction must not enable the same spawn points again.
    Raise(EVENT_UNIT_WAYPOINTS_ENDED, {71});
    EXPECT_TRUE(Calls(SLOT_ENABLE_SPAWN_POINT).empty()) << "its follow-up runs once";
}

TEST_F(Tarvel08Script, TheEndCutSceneCompletesTheMissionWithItsAwards)
{
    Start();
    fake.SetAnswer(SLOT_UNIT_HAS_NO_WAYPOINT_PATH, 1);
    Raise(EVENT_OBJECTIVE_COMPLETED, {5});
    Run(2900);
    EXPECT_EQ(fake.Find(SLOT_START_CUTSCENE), nullptr) << "three seconds after the objective";
    Run(200);
    ASSERT_NE(fake.Find(SLOT_START_CUTSCENE), nullptr);
    EXPECT_EQ(fake.Find(SLOT_START_CUTSCENE)->Int(0), 1);
    Run(3000);
    for (int32_t unit : {0, 3, 4, 5})
        EXPECT_TRUE(Called(SLOT_UNIT_SET_PATH, unit)) << unit;
    EXPECT_EQ(fake.Find(SLOT_END_MISSION), nullptr);
    Run(8000);
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
    EXPECT_NE(fake.Find(SLOT_STOP_CUTSCENE), nullptr);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(0), 100);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(1), 60);
    std::vector<std::pair<int64_t, int64_t>> awards;
    for (const ScriptCall* c : Calls(SLOT_AWARD))
        awards.push_back({c->Int(0), c->Int(1)});
    EXPECT_EQ(awards,
              (std::vector<std::pair<int64_t, int64_t>>{{15, 0}, {20, 1}, {30, 2}, {35, 3}, {40, 4}}));
    // Time goes on after the end to show that the mission is not ended twice.
    Run(2000);
    EXPECT_EQ(Calls(SLOT_END_MISSION).size(), 1u);
}

TEST_F(Tarvel08Script, TheEndGathersTheLivingAndLeavesTheDeadOut)
{
    struct Case
    {
        const char* what;
        std::set<int32_t> dead;
        bool ends;
    };
    const Case cases[] = {
        {"one man lost on the way", {4}, true},
        {"only the leader left", {3, 4, 5}, true},
        {"nobody left", {0, 3, 4, 5}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The losses are in place before the level starts, and the whole set is replaced so that
        // no case inherits the dead of the last.
        dead = c.dead;
        active.clear();
        Start();
        fake.SetAnswer(SLOT_UNIT_HAS_NO_WAYPOINT_PATH, 1);
        ArmTheEnd();
        // With the whole squad dead the scene must not start at all, and the mission must not be
        // completed.
        EXPECT_EQ(fake.Find(SLOT_START_CUTSCENE) != nullptr, c.ends);
        Run(12000);
        EXPECT_EQ(fake.Find(SLOT_END_MISSION) != nullptr, c.ends);
        for (int32_t unit : c.dead)
        {
            EXPECT_FALSE(Called(SLOT_UNIT_SET_PATH, unit)) << unit;
            EXPECT_FALSE(Called(SLOT_PLACE_AT_WAYPOINT, unit)) << unit;
        }
    }
}

TEST_F(Tarvel08Script, SkippingTheEndCompletesTheMissionAtOnce)
{
    Start();
    ArmTheEnd();
    ASSERT_NE(fake.Find(SLOT_START_CUTSCENE), nullptr);
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Frame();
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
}

TEST_F(Tarvel08Script, ASavedGameKeepsTheChargesWorkAndSwitchesTheDefusedOnesOffAgain)
{
    Start();
    Defuse(0, kCharges[0]);
    Defuse(0, kCharges[3]);
    Face(4, kCharges[5]);
    Raise(EVENT_DEFUSE_STARTED, {4});
    for (int32_t step = 0; step < 50; ++step)
        QueryDone(4);
    const float progress = Progress(4);
    Raise(EVENT_DEFUSE_ENDED, {4});
    fake.SetAnswer(SLOT_IS_GAME_RUNNING, 1);
    SaveAndRestore();
    ASSERT_NE(fake.Find(SLOT_MASTER_VOLUME), nullptr);
    EXPECT_EQ(fake.Find(SLOT_MASTER_VOLUME)->Float(0), 1.0) << "the restore branch of the world set-up";
    // The fixture's record of completed objectives is not part of the saved state, so it is
    // emptied by hand before the load event.
    completed.clear();
    fake.Clear();
    Raise(EVENT_GAME_LOADED, {});
    // Lights 5 and 7 and sound environments 1 and 3 belong to rows 0 and 3, the two defused
    // charges. Row 5, only begun, must keep its own.
    EXPECT_EQ(FirstSet(SLOT_SWITCH_OFF_LIGHT), (std::set<int64_t>{5, 7}));
    EXPECT_EQ(FirstSet(SLOT_SOUND_ENVIRONMENT_OFF), (std::set<int64_t>{1, 3}));
    std::set<int64_t> unmarked;
    // The unit is the second argument of this call; the first is the marker.
    for (const ScriptCall* c : Calls(SLOT_REMOVE_UNIT_MARKER))
        unmarked.insert(c->Int(1));
    EXPECT_EQ(unmarked, (std::set<int64_t>{161, 172}));
    EXPECT_FALSE(Called(SLOT_OBJECTIVE_HIDDEN, 4));
    // The restored game has no one-time start again, and the charge half done
    // is taken up where it was left.
    fake.Clear();
    Frame();
    EXPECT_TRUE(Calls(SLOT_RAISE_EXPERIENCE).empty());
    EXPECT_EQ(QueryDefuse(4), 1);
    Raise(EVENT_DEFUSE_STARTED, {4});
    // The restored progress has to match the saved one to float precision, unlike the looser
    // checks on stepped work.
    EXPECT_FLOAT_EQ(Progress(4), progress);
    Face(0, kCharges[3]);
    EXPECT_EQ(QueryDefuse(0), 0) << "the defused charges stay defused";
}

TEST_F(Tarvel08Script, ALineCutByASaveIsSaidAgainAfterTheLoad)
{
    Start();
    occupied.insert(7);
    Frame();
    occupied.clear();
    Frame();
    speaking.insert(178);
    Frame();
    SaveAndRestore();
    Raise(EVENT_GAME_LOADED, {});
    // The speaker falls silent with the load, so the script must say the line again instead of
    // taking it as heard.
    speaking.clear();
    fake.Clear();
    Frame();
    EXPECT_EQ(Lines(), (std::vector<int64_t>{3150}));
}

TEST_F(Tarvel08Script, CodesItDoesNotListLeaveTheAnswerAlone)
{
    Start();
    for (int32_t code : {91, 96, 42, 12})
    {
        std::vector<int32_t> block = {7, 7, 7};
        // The block is padded with zeros beyond the three marked words, leaving room for events
        // with longer arguments.
        block.resize(8, 0);
        EXPECT_EQ(callbacks->LevelEvent(code, block.data()), 0) << code;
        EXPECT_EQ(block[0], 7);
    }
    std::vector<int32_t> crew = {7, 103, 0, 0};
    EXPECT_EQ(callbacks->LevelEvent(EVENT_QUERY_CREW_ANIMATIONS, crew.data()), 1);
    EXPECT_EQ(crew[0], 1);
    crew = {7, 71, 0, 0};
    callbacks->LevelEvent(EVENT_QUERY_CREW_ANIMATIONS, crew.data());
    // The event is answered for both units, but with 1 for unit 103 and 0 for 71, so the preset 7
    // must be gone in either case.
    EXPECT_EQ(crew[0], 0);
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel08Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // Each row gives a byte offset into the saved state, the bad word put there and the field the
    // refusal must name. The negative work left is passed as the bits of a float.
    ExpectDamagedStatesRefused({
        {32, 13, "ending"},
        {64, FloatWord(-1.0f), "workLeft[1]"},
        {20, 5, "openingSound"},
    });
}
