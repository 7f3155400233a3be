// Mission 7's level script, bound with the recording table standing in for the
// game: its assets and world, the opening, defusing the five charges with their
// lights and beeps, the gas, the chain reaction, the switch that unlocks the
// fifth charge, the reinforcements, the extraction and the end, a failure, and
// its saved state.

#include "Levels/Tarvel07/Tarvel07Charges.h"
#include "Tessaro3/Core/NameKey.h"
#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace
{
// The slots the script calls, as the script function table numbers them.
constexpr int32_t SLOT_BOIDS = 40;
constexpr int32_t SLOT_UNIT_ACTIVATE_LIST = 65;
constexpr int32_t SLOT_COUGH = 207;
constexpr int32_t SLOT_DAMAGE_GROUP = 220;
constexpr int32_t SLOT_SOUND_ENVIRONMENT_ON = 234;
constexpr int32_t SLOT_SPAWN_DISABLED = 269;
constexpr int32_t SLOT_DOOR_RELEASE = 330;
constexpr int32_t SLOT_SCREEN_EFFECT_SCALE = 350;
constexpr int32_t SLOT_SCREEN_EFFECT_COLOUR = 351;
constexpr int32_t SLOT_LIGHT_COLOURS = 495;
constexpr int32_t SLOT_TRIGGER_EMITTER = 511;

constexpr uint32_t SWITCH_UNLOCK = 0xE7AF852A;

// The alpha byte is 0xFF throughout and each name has two colours because a light is set with a
// pair. The idle pair in the set-up test is the red one with its red channel halved: 0x7F gives
// 0x3F and 0xFF gives 0x7F, while the low byte 0x1E stays.
constexpr uint32_t RED_A = 0xFF7F001Eu; // worked on, all the work left
constexpr uint32_t RED_B = 0xFFFF0000u;
constexpr uint32_t YELLOW_A = 0xFF7F7F1Eu; // half way
constexpr uint32_t YELLOW_B = 0xFFFFFF00u;
constexpr uint32_t GREEN_A = 0xFF00801Eu; // defused
constexpr uint32_t GREEN_B = 0xFF00FF00u;

// Stands in for the game's state in two directions. The sets below are read afresh each time the
// script asks, so a test changes the world by editing them, and the hooks write the script's own
// kills and objective changes back into them, so that its next question sees the result.
class Tarvel07Script : public BoundMissionLibrary
{
protected:
    Tarvel07Script() : BoundMissionLibrary("Tarvel07.dll") {}

    void SetUp() override
    {
        BoundMissionLibrary::SetUp();
        // A fatal assertion in the base SetUp ends that function alone, so without this check the
        // answers would be installed on a library that failed to bind.
        if (HasFatalFailure())
            return;
        Answer(SLOT_WAYPOINT_IN_CONE,
               [this](const ScriptCall& c) {
                   // The key is the pair (soldier, waypoint). Membership replaces the cone
                   // geometry, so a soldier faces just what a test has listed for him.
                   return int64_t(facing.count({int32_t(c.Int(0)), int32_t(c.Int(1))}) != 0);
               });
        Answer(SLOT_IS_OBJECTIVE_ACTIVE,
               [this](const ScriptCall& c) { return int64_t(active.count(int32_t(c.Int(0)))); });
        Answer(SLOT_IS_OBJECTIVE_COMPLETED,
               [this](const ScriptCall& c) { return int64_t(completed.count(int32_t(c.Int(0)))); });
        Answer(SLOT_SPAWN_DISABLED,
               [this](const ScriptCall& c) { return int64_t(disabledPoints.count(int32_t(c.Int(0)))); });
        Answer(SLOT_IS_GROUP_IN_REGION,
               [this](const ScriptCall& c) { return int64_t(enemyRegions.count(int32_t(c.Int(0)))); });
        // One point matters to the tests: x of exactly 400 lies in region 40 and nowhere else. The
        // exact comparison holds because the breach test passes the same literal.
        Answer(SLOT_IS_POINT_IN_REGION, [this](const ScriptCall& c)
               { return int64_t(static_cast<const float*>(c.Pointer(0))[0] == 400.0f && c.Int(1) == 40); });
        // A waypoint's position is its index along x.
        fake.SetHook(SLOT_GET_WAYPOINT_POSITION,
                     [](const ScriptCall& c)
                     {
                         // The call record exposes the script's output buffer as a const pointer,
                         // so the cast is what lets the hook fill it in. The beep test relies on
                         // this: waypoint 97 gives x = 97.
                         auto* out = const_cast<float*>(static_cast<const float*>(c.Pointer(0)));
                         out[0] = float(c.Int(1));
                         out[1] = 0.0f;
                         out[2] = 1.0f;
                     });
        // A killed object is dead; the game reports what it was.
        fake.SetHook(SLOT_UNIT_KILL,
                     [this](const ScriptCall& c)
                     {
                         int32_t id = int32_t(c.Int(0));
                         // A second kill of the same object is dropped without a report, so one
                         // object raises at most one destroyed event through this hook.
                         if (dead.count(id))
                             return;
                         // Marked dead before the event goes out, because Raise enters the script
                         // again from inside its own kill call. A nested kill of the same id then
                         // stops at the check above instead of recursing.
                         dead.insert(id);
                         if (reportKills)
                             Raise(EVENT_FEATURE_DESTROYED, {id, -1});
                     });
        // Completing an objective reports it back, as the game does.
        fake.SetHook(SLOT_COMPLETE_OBJECTIVE,
                     [this](const ScriptCall& c)
                     {
                         // Both sets change before the event is raised, so a handler that asks
                         // about the objective while it runs already finds it completed and no
                         // longer active.
                         completed.insert(int32_t(c.Int(0)));
                         active.erase(int32_t(c.Int(0)));
                         Raise(EVENT_OBJECTIVE_COMPLETED, {int32_t(c.Int(0))});
                     });
        fake.SetHook(SLOT_ACTIVATE_OBJECTIVE,
                     [this](const ScriptCall& c) { active.insert(int32_t(c.Int(0))); });
        // At skill 1 a charge takes ten seconds of work, and 0.04 matches the default 40 ms frame,
        // so one defuse step is 1/250 of a charge until a test sets another delta.
        fake.SetAnswerFloat(SLOT_SKILL_FACTOR, 1.0);
        fake.SetAnswerFloat(SLOT_FRAME_DELTA, 0.04);
    }

    // A frame of the given length, the frame delta answering the same.
    void Tick(int32_t ms = 40)
    {
        // The delta is in seconds, so 40 ms answers 0.04. It stays in force after the frame, which
        // means a test that wants longer defuse steps has to set its own delta after its last Tick
        // or RunFor.
        fake.SetAnswerFloat(SLOT_FRAME_DELTA, ms / 1000.0);
        Frame(ms);
    }
    void RunFor(int32_t ms, int32_t step = 40)
    {
        // Runs whole steps and so rounds up: 1100 ms at a step of 40 is 28 frames, or 1120 ms.
        // Limits checked close to a deadline must allow for this.
        for (int32_t t = 0; t < ms; t += step)
            Tick(step);
    }

    // Takes an index from 0 to 4 into the charge table. The soldier's region is replaced but the
    // waypoint is added to those he already faces, so a test that moves him to another charge
    // clears the facing set first.
    void AtCharge(int32_t soldier, int32_t charge)
    {
        standing[soldier] = TARVEL07_CHARGES[charge].region;
        facing.insert({soldier, TARVEL07_CHARGES[charge].waypoint});
    }
    // The soldier goes in word 1 and the script writes its answer to word 0, which starts at 0, so
    // a query it leaves unanswered reads as no. The expectation also checks that the script
    // handles the code.
    int32_t Ask(int32_t code, int32_t soldier)
    {
        int32_t block[8] = {0, soldier};
        EXPECT_EQ(callbacks->LevelEvent(code, block), 1);
        return block[0];
    }
    float Progress(int32_t soldier)
    {
        int32_t block[8] = {soldier, 0};
        callbacks->LevelEvent(EVENT_QUERY_DEFUSE_PROGRESS, block);
        // Here the soldier is in word 0 and the answer comes back as the bits of a float in word
        // 1. Copying the bytes avoids reading an integer through a float pointer.
        float progress;
        std::memcpy(&progress, &block[1], sizeof(progress));
        return progress;
    }
    // Runs the defuse action's steps until it is done; the steps taken.
    int32_t DefuseToEnd(int32_t soldier)
    {
        // Each query is one step of work, as long as the frame delta then in force, and the
        // finishing step is counted. The bound turns a charge that never finishes into -1 instead
        // of a hang, and the end event is raised only after success.
        for (int32_t steps = 1; steps < 5000; ++steps)
            if (Ask(EVENT_QUERY_DEFUSE_DONE, soldier) == 1)
            {
                Raise(EVENT_DEFUSE_ENDED, {soldier});
                return steps;
            }
        return -1;
    }
    // The last colours set on a light.
    std::pair<uint32_t, uint32_t> LastColours(int32_t light) const
    {
        // Scans the whole record and keeps the last match. A pair of zeros means the light was not
        // set since the record was last cleared, which one test uses to show that a light is left
        // alone.
        std::pair<uint32_t, uint32_t> found = {0, 0};
        for (const ScriptCall* c : Calls(SLOT_LIGHT_COLOURS))
            if (c->Int(0) == light)
                found = {uint32_t(c->Int(1)), uint32_t(c->Int(2))};
        return found;
    }
    std::vector<int64_t> Seconds(int32_t slot) const
    {
        std::vector<int64_t> seconds;
        for (const ScriptCall* c : Calls(slot))
            seconds.push_back(c->Int(1));
        return seconds;
    }
    bool Said(int32_t unit, int32_t line) const
    {
        for (const ScriptCall* c : Calls(SLOT_UNIT_SAY))
            if (c->Int(0) == unit && c->Int(1) == line)
                return true;
        return false;
    }
    double LastScale() const
    {
        auto scales = Calls(SLOT_SCREEN_EFFECT_SCALE);
        // -1 cannot be a real scale in these tests, so a missing call fails the checks for a
        // positive value instead of passing as zero.
        return scales.empty() ? -1.0 : scales.back()->Float(0);
    }
    void SquadAt(int32_t region)
    {
        for (int32_t unit : {0, 17, 19, 18})
            standing[unit] = region;
    }
    // Objective 4 done and the reinforcements called from region 49.
    void CallReinforcements()
    {
        // The objective is put straight into the set, not completed through the hook, so no
        // completion event is raised. Region 49 is occupied for a single frame, so later frames
        // cannot trigger the call again.
        completed.insert(4);
        occupied.insert(49);
        Tick();
        occupied.erase(49);
    }

    std::set<std::pair<int32_t, int32_t>> facing;
    // Objective 2 answers as active from the start; others join when the script activates them.
    // Tests that call Start more than once keep whatever these sets then hold.
    std::set<int32_t> active = {2};
    std::set<int32_t> completed;
    std::set<int32_t> disabledPoints;
    std::set<int32_t> enemyRegions;
    bool reportKills = true;
};
} // namespace

TEST_F(Tarvel07Script, InitLoadsTheMissionsFilesInOrder)
{
    Bind();
    // The filter below drops other slots but keeps repeats, so both the order and the number of
    // these loading calls are fixed, while unrelated calls may fall between them.
    const std::vector<int32_t> loads = {4, 6, 8, 12, 1, 1, 1, 13, 356, 357, 362, 32, 28, 29, 30, 31};
    std::vector<int32_t> seen;
    for (int32_t slot : fake.Slots())
        if (std::find(loads.begin(), loads.end(), slot) != loads.end())
            seen.push_back(slot);
    EXPECT_EQ(seen, loads);
    std::vector<std::string> anims;
    for (const ScriptCall* c : Calls(SLOT_LOAD_ANIM_SLOT))
        anims.push_back(c->Text(0) + "=" + c->Text(1));
    EXPECT_EQ(anims, (std::vector<std::string>{"GAS_CHOKE=Choke_Standing.prs",
                                               "GAS_CHOKE_KNEELING=Choke_Kneeling.prs",
                                               "GAS_CHOKE_PRONE=Choke_Prone.prs"}));
    EXPECT_EQ(fake.Find(SLOT_LOAD_SOUND_BANK)->Text(0), "Tarvel07.sbk");
    // Level numbers count from zero, so mission 7 is 6. Of the two keys, the first is this
    // mission's own and the second that of the mission after it.
    EXPECT_EQ(fake.Find(SLOT_LEVEL_NUMBER)->Int(0), 6);
    EXPECT_EQ(uint32_t(fake.Find(SLOT_LEVEL_KEYS)->Int(0)), GetNameKey("Tarvel07.dll"));
    EXPECT_EQ(uint32_t(fake.Find(SLOT_LEVEL_KEYS)->Int(1)), GetNameKey("Tarvel08.dll"));
    EXPECT_EQ(fake.Find(SLOT_EXPERIENCE_CAP)->Int(0), 343);
    EXPECT_EQ(fake.Find(SLOT_STRING_TABLE)->Text(0), "M07Strs.loc");
    EXPECT_EQ(fake.Find(SLOT_LOAD_ENVIRONMENT)->Text(0), "Tarvel07.env");
    EXPECT_EQ(fake.Find(SLOT_LOAD_WORLD_IMAGE)->Text(0), "GWTarvel7.img");
    const auto* bounds = static_cast<const float*>(fake.Find(SLOT_MAP_BOUNDS)->Pointer(0));
    EXPECT_EQ(bounds[0], 16980.0f);
    auto boids = Calls(SLOT_BOIDS);
    ASSERT_EQ(boids.size(), 2u);
    EXPECT_EQ(boids[0]->Int(0), 43);
    EXPECT_EQ(boids[1]->Int(1), 7);
    // The byte offsets in the damaged-state test at the end depend on this layout, so a change of
    // size means those offsets need checking as well.
    EXPECT_EQ(callbacks->LevelStateSize(), 136);
}

TEST_F(Tarvel07Script, TheWorldIsSetUpWithTheChargesMarkedAndLitRed)
{
    Bind();
    Tick();
    EXPECT_EQ(Calls(SLOT_CONNECTORS).size(), 4u);
    EXPECT_EQ(FirstArguments(SLOT_ADD_MARKER).size(), 5u);
    std::vector<int64_t> markers;
    for (const ScriptCall* c : Calls(SLOT_ADD_MARKER))
        markers.push_back(c->Int(1));
    EXPECT_EQ(markers, (std::vector<int64_t>{98, 97, 96, 95, 94}));
    // Nobody works on a charge: full red at half the pulse.
    EXPECT_EQ(LastColours(4), std::make_pair(0xFF3F001Eu, 0xFF7F0000u));
    // Both links start cut. The breach test sees node 42 linked once feature 295 has been blown.
    EXPECT_TRUE(Called(SLOT_UNLINK_ROUTE_NODES, 1));
    EXPECT_TRUE(Called(SLOT_UNLINK_ROUTE_NODES, 42));
    // The charge-blown feature 295 is no door.
    const std::vector<int64_t> doors = FirstArguments(SLOT_DOOR_RELEASE);
    // Compared as a set, so neither the order of the releases nor a door released twice matters.
    const std::set<int64_t> released(doors.begin(), doors.end());
    EXPECT_EQ(released, (std::set<int64_t>{228, 208, 219, 141, 175, 317, 221, 260}));
}

TEST_F(Tarvel07Script, TheOpeningFollowsTheTruckAndHandsBackControl)
{
    Start();
    occupied.insert(9);
    Tick();
    EXPECT_TRUE(Called(SLOT_START_CUTSCENE, 1));
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 2));
    RunFor(5600);
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 9));
    EXPECT_FALSE(Called(SLOT_ACTIVATE_CAMERA, 10));
    // Camera 10 and the disembarking are expected straight from the event, with no frame in
    // between, so the script must act in its handler and not on its next tick.
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {140, 75});
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 10));
    EXPECT_TRUE(Called(SLOT_DISEMBARK, 139));
    Raise(EVENT_UNIT_DISEMBARKED, {139});
    RunFor(600);
    EXPECT_TRUE(Called(SLOT_UNIT_SET_PATH, 139));
    RunFor(6000);
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 11));
    RunFor(4200);
    EXPECT_EQ(fake.Count(SLOT_STOP_CUTSCENE), 1u);
    auto paths = Calls(SLOT_UNIT_SET_PATH);
    // The last path given has to be unit 93's: a path sent to another unit after it would fail
    // here.
    EXPECT_EQ(paths.back()->Int(0), 93);
    EXPECT_EQ(paths.back()->Int(1), 110);
}

TEST_F(Tarvel07Script, AnOpeningTruckThatNeverArrivesDoesNotHoldTheCutScene)
{
    Start();
    occupied.insert(9);
    Tick();
    // This rounds up to 25,320 ms, just short of 5.5 seconds plus a wait of 20. The next 400 ms
    // carry it past that limit, where the cut to camera 10 has to come without the truck.
    RunFor(5500 + 19800);
    EXPECT_FALSE(Called(SLOT_ACTIVATE_CAMERA, 10));
    RunFor(400);
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 10));
    RunFor(11000);
    EXPECT_EQ(fake.Count(SLOT_STOP_CUTSCENE), 1u);
    // The truck arriving late changes nothing.
    fake.Clear();
    // The record was cleared first, so the checks below see only what the late arrival causes. Ten
    // more seconds would show a cut scene stopped a second time.
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {140, 75});
    RunFor(10000);
    EXPECT_FALSE(Called(SLOT_ACTIVATE_CAMERA, 10));
    EXPECT_EQ(fake.Count(SLOT_STOP_CUTSCENE), 0u);
}

TEST_F(Tarvel07Script, SkippingTheOpeningEndsItAndTheTruckComesTooLate)
{
    Start();
    occupied.insert(9);
    Tick();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Tick();
    // The skip button is down for one frame. The extra frame after it shows that the stop is not
    // repeated once the opening has ended.
    fake.SetAnswer(SLOT_SKIP_PRESSED, 0);
    Tick();
    EXPECT_EQ(fake.Count(SLOT_STOP_CUTSCENE), 1u);
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {140, 75});
    EXPECT_FALSE(Called(SLOT_ACTIVATE_CAMERA, 10));
}

TEST_F(Tarvel07Script, DefusingAChargeTurnsItsLightFromRedToGreenWithBeeps)
{
    Start();
    // Charge 1 is region 14, waypoint 97 and light 5 in the table, which is where the 5 and the 97
    // in the checks below come from.
    AtCharge(17, 1);
    EXPECT_EQ(Ask(EVENT_QUERY_DEFUSE, 17), 1);
    Raise(EVENT_DEFUSE_STARTED, {17});
    EXPECT_TRUE(Said(17, 1435));
    // Another soldier cannot take the same charge.
    AtCharge(19, 1);
    EXPECT_EQ(Ask(EVENT_QUERY_DEFUSE, 19), 0);

    Tick();
    EXPECT_EQ(LastColours(5), std::make_pair(RED_A, RED_B));
    // Quarter-second steps: 40 of them at skill 1 (ten seconds); half way the light is yellow.
    fake.SetAnswerFloat(SLOT_FRAME_DELTA, 0.25);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Ask(EVENT_QUERY_DEFUSE_DONE, 17), 0);
    EXPECT_NEAR(Progress(17), 0.5f, 1e-4);
    fake.Clear();
    // These frames ask for no defuse step, so the work stays at half. The 4.4 seconds exceed the
    // longest gap between beeps, so at least one must fall inside them.
    RunFor(4400);
    EXPECT_EQ(LastColours(5), std::make_pair(YELLOW_A, YELLOW_B));
    // It beeps at its waypoint every two to four seconds while worked on.
    auto beeps = Calls(SLOT_PLAY_BANK_SOUND_AT);
    ASSERT_GE(beeps.size(), 1u);
    EXPECT_EQ(beeps[0]->Int(1), 1908);
    EXPECT_EQ(beeps[0]->Float(2), 97.0);

    fake.Clear();
    // RunFor has left the delta at 0.04, with which the remaining five seconds would take 125
    // steps. At 0.25 they take the 20 expected below.
    fake.SetAnswerFloat(SLOT_FRAME_DELTA, 0.25);
    EXPECT_EQ(DefuseToEnd(17), 20);
    EXPECT_EQ(LastColours(5), std::make_pair(GREEN_A, GREEN_B));
    EXPECT_EQ(uint32_t(fake.Find(SLOT_SCREEN_TEXT)->Int(0)), 0xA9B2462Au);
    EXPECT_EQ(fake.Find(SLOT_REMOVE_POSITION_MARKER)->Int(1), 97);
    // One charge of five is done, which must not complete the objective.
    EXPECT_EQ(fake.Count(SLOT_COMPLETE_OBJECTIVE), 0u);
    // A defused charge is skipped by the pulse and beeps no more.
    fake.Clear();
    // Five seconds is longer than the longest gap between beeps, so silence here means the beeping
    // has stopped and is not merely between two beeps.
    RunFor(5000);
    EXPECT_EQ(LastColours(5), std::make_pair(0u, 0u));
    EXPECT_TRUE(Calls(SLOT_PLAY_BANK_SOUND_AT).empty());
}

TEST_F(Tarvel07Script, AKilledWorkerLeavesHisChargeToAnotherWithTheWorkKept)
{
    Start();
    AtCharge(0, 0);
    Raise(EVENT_DEFUSE_STARTED, {0});
    EXPECT_TRUE(Said(0, 1287));
    // Fifty steps of 0.04 make two seconds of ten, hence the 0.2 read by the second soldier. The
    // eight seconds left are 200 steps, which shows that the work belongs to the charge and not to
    // the man.
    for (int i = 0; i < 50; ++i)
        Ask(EVENT_QUERY_DEFUSE_DONE, 0);
    // The kill event is what frees the charge: the unit is not put in the dead set, so the script
    // has to release his claim in its handler.
    Raise(EVENT_UNIT_KILLED, {0, -1, 0});
    AtCharge(18, 0);
    EXPECT_EQ(Ask(EVENT_QUERY_DEFUSE, 18), 1);
    Raise(EVENT_DEFUSE_STARTED, {18});
    EXPECT_NEAR(Progress(18), 0.2f, 1e-4);
    EXPECT_EQ(DefuseToEnd(18), 200);
}

TEST_F(Tarvel07Script, TheSwitchUnlocksTheFifthChargeASecondLater)
{
    Start();
    AtCharge(19, 4);
    EXPECT_EQ(Ask(EVENT_QUERY_DEFUSE, 19), 0);
    // The second word is the bit pattern of the float 1.0. The script answers by setting the
    // switch itself, to 0.
    Raise(EVENT_SWITCH_CHANGED, {int32_t(SWITCH_UNLOCK), 0x3F800000, 1});
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 4));
    auto sw = Calls(SLOT_SET_SWITCH);
    ASSERT_FALSE(sw.empty());
    EXPECT_EQ(sw.back()->Int(1), 0);
    // 960 ms is the last whole frame before the second is up. The 80 ms after the refusal reach
    // 1040, so the two queries bracket the delay.
    RunFor(960);
    EXPECT_EQ(Ask(EVENT_QUERY_DEFUSE, 19), 0);
    RunFor(80);
    EXPECT_EQ(Ask(EVENT_QUERY_DEFUSE, 19), 1);
    // The camera comes back to the player five seconds after the cut.
    fake.Clear();
    RunFor(4200);
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 0));
}

TEST_F(Tarvel07Script, TheLastChargeDefusedCompletesTheObjectiveInAnyOrder)
{
    Start();
    // The fifth charge comes first in the order below, so it has to be unlocked and its one-second
    // delay run out before the loop starts.
    Raise(EVENT_SWITCH_CHANGED, {int32_t(SWITCH_UNLOCK), 0x3F800000, 1});
    RunFor(1100);
    fake.SetAnswerFloat(SLOT_FRAME_DELTA, 12.0); // one step defuses a charge
    // Index 1 comes last, so the script passes only if it counts finished charges and does not
    // wait for the last index in the table.
    for (int32_t charge : {4, 2, 0, 3, 1})
    {
        // Without clearing, the soldier would still face the waypoints of the charges he has
        // already done.
        standing.clear();
        facing.clear();
        AtCharge(17, charge);
        Raise(EVENT_DEFUSE_STARTED, {17});
        // Cleared in each round before the work, so the checks after the loop see just the calls
        // of the last charge. No frame follows it: the objective hook raises the completion from
        // inside the script's call.
        fake.Clear();
        EXPECT_EQ(DefuseToEnd(17), 1);
        EXPECT_EQ(fake.Count(SLOT_COMPLETE_OBJECTIVE), charge == 1 ? 1u : 0u) << charge;
    }
    // The completion wakes the next part of the level and cuts to camera 6.
    EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, 12));
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 6));
}

TEST_F(Tarvel07Script, TheGasChokesEverySideAndTheDamageFlashIsOff)
{
    Start();
    Raise(EVENT_FEATURE_DESTROYED, {326, -1});
    EXPECT_EQ(FirstArguments(SLOT_TRIGGER_EMITTER), (std::vector<int64_t>{5, 7, 8}));
    EXPECT_TRUE(Called(SLOT_SOUND_ENVIRONMENT_ON, 25));
    EXPECT_EQ(fake.Count(SLOT_SCREEN_EFFECT_COLOUR), 1u);
    // A second gas feature releases nothing more.
    Raise(EVENT_FEATURE_DESTROYED, {334, -1});
    EXPECT_EQ(fake.Count(SLOT_SCREEN_EFFECT_COLOUR), 1u);
    RunFor(5040);
    ASSERT_FALSE(Calls(SLOT_PLAY_BANK_SOUND).empty());
    EXPECT_EQ(Calls(SLOT_PLAY_BANK_SOUND).back()->Int(1), 1316);
    EXPECT_TRUE(Calls(SLOT_DAMAGE_GROUP).empty());
    // The first word holds the game's own answer, 1 for a flash. The script leaves it alone before
    // the gas chokes and writes 0 afterwards.
    int32_t flash[8] = {1};
    callbacks->LevelEvent(EVENT_QUERY_DAMAGE_FLASH, flash);
    EXPECT_EQ(flash[0], 1);

    // Together with the 5040 ms before, this gives 17,160 ms, by which time the gas chokes.
    // Clearing the record then leaves four seconds of nothing but choking.
    RunFor(12100);
    fake.Clear();
    RunFor(4000);
    std::set<int64_t> sides;
    for (const ScriptCall* c : Calls(SLOT_DAMAGE_GROUP))
        sides.insert(c->Int(1));
    EXPECT_EQ(sides, (std::set<int64_t>{0, 1, 2}));
    EXPECT_GT(Calls(SLOT_DAMAGE_GROUP).back()->Float(0), 0.0);
    EXPECT_FALSE(Calls(SLOT_COUGH).empty());
    callbacks->LevelEvent(EVENT_QUERY_DAMAGE_FLASH, flash);
    EXPECT_EQ(flash[0], 0);
}

TEST_F(Tarvel07Script, TheGasThickensByGameTimeWhateverTheFrameRate)
{
    // The same seconds of gas at 50 and at 20 frames a second.
    double scales[2] = {};
    // Frame lengths in milliseconds: the two seconds are 100 frames of 20 ms in one run and 40 of
    // 50 ms in the other. Growth by a fixed amount per frame would put the first run far ahead.
    const int32_t steps[2] = {20, 50};
    for (int run = 0; run < 2; ++run)
    {
        Start();
        Raise(EVENT_FEATURE_DESTROYED, {321, -1});
        RunFor(2000, steps[run]);
        scales[run] = LastScale();
        ASSERT_GT(scales[run], 0.0);
    }
    // For the next check, sixty steps give 60 x pi/1620 x 2/3 = 0.0776 radians, so the scale is
    // about 0.058.
    EXPECT_NEAR(scales[0], scales[1], 0.01);
    // At thirty frames a second each frame grows the angle by pi/1620, two
    // thirds of it before the gas chokes: two seconds, sixty steps.
    EXPECT_NEAR(scales[1], 0.75 * std::sin(60.0 * (3.14159265 / 1620.0) * 2.0 / 3.0), 0.005);
    // Before it chokes the gas stops at a tenth of pi.
    Start();
    Raise(EVENT_FEATURE_DESTROYED, {321, -1});
    // At two thirds of pi/1620 a step, a tenth of pi is reached after 243 steps, or 8.1 seconds.
    // Twelve seconds is therefore past the cap but still before the choking, and the scale rests
    // near 0.232.
    RunFor(12000);
    EXPECT_NEAR(LastScale(), 0.75 * std::sin(3.14159265 / 10.0), 0.01);
}

TEST_F(Tarvel07Script, TheChainReactionKillsOneLivingObjectAtATimeAndStops)
{
    Start();
    occupied.insert(29);
    Tick();
    ASSERT_EQ(fake.Count(SLOT_UNIT_ACTIVATE_LIST), 1u);
    // With reports on, each kill would raise a destroyed event inside the script. Off, the kills
    // recorded below come from the script's own frames.
    reportKills = false;
    fake.SetAnswer(SLOT_RANDOM, 0);
    // The script asks whether an object is alive before choosing it, so the one that sets off the
    // chain has to be dead already. It is the one missing from the twelve expected kills.
    dead.insert(122);
    Raise(EVENT_FEATURE_DESTROYED, {122, -1});
    EXPECT_TRUE(Called(SLOT_SWITCH_ON_LIGHT, 74));
    EXPECT_TRUE(Called(SLOT_ACTIVATE_CAMERA, 8));
    fake.Clear();
    RunFor(2000);
    // Every other chain object, starting at the list's head, one a frame.
    EXPECT_EQ(FirstArguments(SLOT_UNIT_KILL),
              (std::vector<int64_t>{114, 113, 121, 120, 117, 119, 116, 123, 125, 118, 124, 115}));
    fake.Clear();
    RunFor(1000);
    EXPECT_TRUE(Calls(SLOT_UNIT_KILL).empty());
}

TEST_F(Tarvel07Script, ReinforcementsComeAfterObjectiveFourAndCloseInRegion48)
{
    Start();
    CallReinforcements();
    EXPECT_EQ(FirstArguments(SLOT_ENABLE_SPAWN_POINT), (std::vector<int64_t>{15, 18, 19}));
    EXPECT_TRUE(Called(SLOT_DOOR_OPEN_AND_HOLD, 213));
    EXPECT_TRUE(Called(SLOT_ACTIVATE_OBJECTIVE, 7));
    fake.Clear();
    // The same conditions a second time: the reinforcements come once, so no spawn point may be
    // enabled again.
    CallReinforcements();
    EXPECT_TRUE(Calls(SLOT_ENABLE_SPAWN_POINT).empty());
    occupied.insert(48);
    Tick();
    EXPECT_EQ(FirstArguments(SLOT_DISABLE_SPAWN_POINT), (std::vector<int64_t>{15, 18, 19}));
}

TEST_F(Tarvel07Script, TheExtractionEndsTheMissionWithItsPromotionAndAwards)
{
    Start();
    CallReinforcements();
    RunFor(60100);
    SquadAt(21);
    // Enemies at the extraction hold it back.
    enemyRegions.insert(54);
    // The squad already stands in region 21, but eight seconds with an enemy in region 54 count
    // for nothing. Once the region is clear the end comes between 4.0 and 5.2 seconds later, so
    // the wait starts anew from there.
    RunFor(8000);
    EXPECT_EQ(fake.Count(SLOT_END_MISSION), 0u);
    enemyRegions.clear();
    RunFor(4000);
    EXPECT_EQ(fake.Count(SLOT_END_MISSION), 0u);
    RunFor(1200);
    ASSERT_EQ(fake.Count(SLOT_END_MISSION), 1u);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
    ASSERT_NE(fake.Find(SLOT_PROMOTION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(0), 300);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(1), 30);
    std::vector<std::pair<int64_t, int64_t>> awards;
    for (const ScriptCall* c : Calls(SLOT_AWARD))
        awards.push_back({c->Int(0), c->Int(1)});
    EXPECT_EQ(awards, (std::vector<std::pair<int64_t, int64_t>>{{5, 0}, {10, 1}, {20, 2}, {25, 3}}));
    // Once only.
    RunFor(6000);
    EXPECT_EQ(fake.Count(SLOT_END_MISSION), 1u);
}

TEST_F(Tarvel07Script, ASquadMemberLostOnTheWayDoesNotHoldTheExtraction)
{
    Start();
    // Spawn point 18 reports itself disabled, and the test goes on without the minute that the
    // extraction test above lets pass.
    disabledPoints.insert(18);
    completed.insert(4);
    Tick();
    Tick();
    SquadAt(21);
    dead.insert(19);
    // The dead man is taken out of the region as well, so the mission can end only if the script
    // stops waiting for him.
    standing.erase(19);
    RunFor(5200);
    EXPECT_EQ(fake.Count(SLOT_END_MISSION), 1u);
}

TEST_F(Tarvel07Script, AfterTheGasOnlyTheObjectivesEndTheMission)
{
    Start();
    Raise(EVENT_FEATURE_DESTROYED, {336, -1});
    disabledPoints.insert(15);
    completed.insert(4);
    SquadAt(21);
    // Objective 4 is done, the squad is in region 21 and a spawn point is disabled, as in the test
    // above, and ten seconds is twice the wait there. The released gas is the difference that
    // keeps the mission open.
    RunFor(10000);
    EXPECT_EQ(fake.Count(SLOT_END_MISSION), 0u);
    Raise(EVENT_MISSION_COMPLETE, {});
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(0), 300);
}

TEST_F(Tarvel07Script, AFailedMissionEndsWithFailure)
{
    Start();
    EXPECT_EQ(Raise(EVENT_MISSION_FAILED, {}), 1);
    ASSERT_EQ(fake.Count(SLOT_END_MISSION), 1u);
    // The end code is 1 for a failure, against 2 in the tests that succeed, and a failure brings
    // no promotion.
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 1);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION), nullptr);
}

TEST_F(Tarvel07Script, TheBreachFeatureIsBlownByAChargeInItsRegion)
{
    Start();
    standing[17] = 40;
    fake.Clear();
    Tick();
    EXPECT_TRUE(Called(SLOT_SHOW_MESSAGE, int32_t(0xDF2A1C77)));
    // Someone other than the one at the breach remarks on it, once.
    EXPECT_TRUE(Said(0, 3906));
    fake.Clear();
    Tick();
    EXPECT_TRUE(Calls(SLOT_UNIT_SAY).empty());
    // A blast elsewhere leaves it standing; one in region 40 brings it down.
    const float elsewhere[3] = {100.0f, 0.0f, 0.0f};
    const float inside[3] = {400.0f, 0.0f, 0.0f};
    // The event's first field is a pointer to the blast's position. Its bytes are copied into the
    // leading words, so the block must be at least as large as a pointer; the script then reads x
    // through it.
    std::vector<int32_t> block(8, 0);
    const float* where = elsewhere;
    std::memcpy(block.data(), &where, sizeof(where));
    callbacks->LevelEvent(EVENT_EXPLOSIVE_DETONATED, block.data());
    EXPECT_FALSE(Called(SLOT_UNIT_KILL, 295));
    where = inside;
    std::memcpy(block.data(), &where, sizeof(where));
    callbacks->LevelEvent(EVENT_EXPLOSIVE_DETONATED, block.data());
    EXPECT_TRUE(Called(SLOT_UNIT_KILL, 295));
    EXPECT_TRUE(Called(SLOT_LINK_ROUTE_NODES, 42));
    fake.Clear();
    Tick();
    EXPECT_FALSE(Called(SLOT_SHOW_MESSAGE, int32_t(0xDF2A1C77)));
}

TEST_F(Tarvel07Script, TheArmouredVehiclesHaveTheirOwnSpotAndKillLines)
{
    Start();
    struct Case
    {
        int32_t code;
        int32_t vehicle;
        uint32_t lines;
    };
    // Two line numbers share a word, the first in the low 16 bits and the second in the high 16.
    // Vehicle 389 replaces both, while 391 changes the low one and keeps 1396 in the high half.
    const uint32_t spotDefault = 1460u | (3090u << 16);
    const uint32_t killDefault = 1396u | (1396u << 16);
    const Case cases[] = {
        {EVENT_QUERY_SPOT_LINE, 389, 3364u | (1154u << 16)},
        {EVENT_QUERY_SPOT_LINE, 387, spotDefault},
        {EVENT_QUERY_KILL_LINE, 391, 3573u | (1396u << 16)},
        {EVENT_QUERY_KILL_LINE, 12, killDefault},
    };
    for (const Case& c : cases)
    {
        // The block goes in holding the default lines, so a vehicle without lines of its own shows
        // up as a word left unchanged.
        std::vector<int32_t> block = {
            17, c.vehicle, int32_t(c.code == EVENT_QUERY_SPOT_LINE ? spotDefault : killDefault), 0, 0};
        block.resize(8, 0);
        EXPECT_EQ(callbacks->LevelEvent(c.code, block.data()), 1);
        EXPECT_EQ(uint32_t(block[2]), c.lines) << c.vehicle;
        EXPECT_EQ(block[3], 0);
    }
    EXPECT_EQ(Raise(EVENT_QUERY_COUNT_KILL, {388}), 1);
    EXPECT_EQ(Raise(EVENT_QUERY_COUNT_KILL, {392}), 0);
}

TEST_F(Tarvel07Script, ASavedGameKeepsTheDefuseWorkAndRebuildsTheWorld)
{
    Start();
    AtCharge(17, 2);
    Raise(EVENT_DEFUSE_STARTED, {17});
    // A hundred steps of 0.04 make four seconds of ten. After the load this reads as 0.4 and
    // leaves six seconds, the 150 steps expected at the end.
    for (int i = 0; i < 100; ++i)
        Ask(EVENT_QUERY_DEFUSE_DONE, 17);
    fake.SetAnswerFloat(SLOT_FRAME_DELTA, 12.0);
    facing.clear();
    AtCharge(19, 3);
    Raise(EVENT_DEFUSE_STARTED, {19});
    EXPECT_EQ(DefuseToEnd(19), 1);
    Raise(EVENT_SWITCH_CHANGED, {int32_t(SWITCH_UNLOCK), 0x3F800000, 1});
    Raise(EVENT_FEATURE_DESTROYED, {243, -1});
    Raise(EVENT_FEATURE_DESTROYED, {330, -1});
    // The 12-second step was there to finish charge 3 at once. It is put back so that soldier 17's
    // remaining work is counted in the same steps as before.
    fake.SetAnswerFloat(SLOT_FRAME_DELTA, 0.04);

    SaveAndRestore();
    EXPECT_EQ(callbacks->LevelStateSize(), 136);
    // Cleared after the restore, so the switch, markers, links and gas checked below must come
    // from the handler of the load event.
    fake.Clear();
    Raise(EVENT_GAME_LOADED, {});
    // The switch stays worked, the defused charge unmarked, the link made and
    // the gas on the screen.
    EXPECT_EQ(Calls(SLOT_SET_SWITCH).back()->Int(1), 0);
    std::vector<int64_t> markers;
    for (const ScriptCall* c : Calls(SLOT_ADD_MARKER))
        markers.push_back(c->Int(1));
    // Waypoint 95 is missing because charge 3, finished before the save, has lost its marker. Its
    // light, 7, is set to green again.
    EXPECT_EQ(markers, (std::vector<int64_t>{98, 97, 96, 94}));
    EXPECT_EQ(LastColours(7), std::make_pair(GREEN_A, GREEN_B));
    EXPECT_TRUE(Called(SLOT_LINK_ROUTE_NODES, 1));
    EXPECT_TRUE(Called(SLOT_UNLINK_ROUTE_NODES, 42));
    EXPECT_EQ(fake.Count(SLOT_SCREEN_EFFECT_COLOUR), 1u);
    // Soldier 17 finishes the work he had done.
    EXPECT_NEAR(Progress(17), 0.4f, 1e-4);
    EXPECT_EQ(DefuseToEnd(17), 150);
    // The restored game has no one-time start again.
    fake.Clear();
    Tick();
    EXPECT_TRUE(Calls(SLOT_CONNECTORS).empty());
}

TEST_F(Tarvel07Script, CodesItDoesNotListLeaveTheAnswerAlone)
{
    Start();
    for (int32_t code : {42, 43, 70, 96, 99})
    {
        // The sevens are a mark that any write to the answer would spoil. The block is widened to
        // eight words so that a handler reading further stays inside it.
        std::vector<int32_t> block = {7, 7, 7};
        block.resize(8, 0);
        EXPECT_EQ(callbacks->LevelEvent(code, block.data()), 0) << code;
        EXPECT_EQ(block[0], 7);
    }
    EXPECT_EQ(Raise(EVENT_UNIT_HEALED, {3}), 1);
}

TEST_F(Tarvel07Script, AlarmedGuardsRaiseTheirAlertAfterItsDelayAndItsSoundStopsLater)
{
    constexpr int32_t SLOT_SOUND_ENVIRONMENT_OFF = 235;
    struct Case
    {
        int32_t unit;
        int32_t delay;
        int32_t spawnPoint;
        int32_t soundEnvironment;
    };
    const Case cases[] = {{21, 10000, 0, 0}, {29, 10000, 0, 0}, {45, 2500, 1, 1},
                          {126, 2500, 1, 1}, {76, 2500, 2, 2},  {275, 2500, 2, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unit);
        Start();
        Raise(EVENT_UNIT_ALARMED, {c.unit});
        // A second alarm does not put the alert off.
        RunFor(c.delay / 2);
        // Were the delay restarted here, a 2500 ms alert would come at about 3780 ms, and the
        // check at 2640 would fail.
        Raise(EVENT_UNIT_ALARMED, {c.unit});
        // For a 2500 ms delay the two runs round up to 1280 and 1200 ms, so the first check falls
        // at 2480 and the one after the next 160 ms at 2640. For 10,000 they fall at 9920 and
        // 10,080.
        RunFor(c.delay / 2 - 80);
        EXPECT_FALSE(Called(SLOT_ENABLE_SPAWN_POINT, c.spawnPoint));
        RunFor(160);
        EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, c.spawnPoint));
        EXPECT_TRUE(Called(SLOT_SOUND_ENVIRONMENT_ON, c.soundEnvironment));
        EXPECT_FALSE(Called(SLOT_SOUND_ENVIRONMENT_OFF, c.soundEnvironment));
        // The sound was still on at the last check. Thirty seconds after the alert it must have
        // been switched off.
        RunFor(30100);
        EXPECT_TRUE(Called(SLOT_SOUND_ENVIRONMENT_OFF, c.soundEnvironment));
        // The first alert's guards also open spawn point 14, once.
        EXPECT_EQ(Called(SLOT_ENABLE_SPAWN_POINT, 14), c.spawnPoint == 0);
    }
}

TEST_F(Tarvel07Script, ChokingSoldiersLowOnHealthDropToTheGroundAndLoseTheirKits)
{
    constexpr int32_t SLOT_RULE_104 = 187;
    constexpr int32_t SLOT_EMPTY_MEDIKIT = 441;
    constexpr int32_t SLOT_MAX_HEALTH = 110;
    constexpr int32_t SLOT_IS_GRUNT = 104;
    constexpr int32_t SLOT_HAS_MEDIKIT_LEFT = 444;
    fake.SetAnswerFloat(SLOT_MAX_HEALTH, 300.0);
    // 17 carries a kit with uses left; 19 carries none.
    Answer(SLOT_HAS_MEDIKIT_LEFT, [](const ScriptCall& c) { return int64_t(c.Int(0) == 17); });
    // The game reports a vehicle's damage too; 388 is an armoured vehicle.
    Answer(SLOT_IS_GRUNT, [](const ScriptCall& c) { return int64_t(c.Int(0) != 388); });
    Start();
    // Before the gas chokes, damage is left to the game.
    Raise(EVENT_UNIT_DAMAGED, {17});
    EXPECT_TRUE(Calls(SLOT_RULE_104).empty());
    Raise(EVENT_FEATURE_DESTROYED, {328, -1});
    // Past the 17 seconds or so after which the gas chokes, so the damage events below are no
    // longer left to the game.
    RunFor(17200);
    fake.Clear();
    Raise(EVENT_UNIT_DAMAGED, {17}); // 100 of 300 left
    Raise(EVENT_UNIT_DAMAGED, {200});
    Raise(EVENT_UNIT_DAMAGED, {19});
    // Unit 200 is not one of the squad, yet the rule covers him too. The kit is emptied for 17
    // alone, since 19 answers that he has none left.
    EXPECT_EQ(FirstArguments(SLOT_RULE_104), (std::vector<int64_t>{17, 200, 19}));
    EXPECT_EQ(FirstArguments(SLOT_EMPTY_MEDIKIT), (std::vector<int64_t>{17}));
    // A vehicle low on health is no soldier to drop to the ground.
    fake.Clear();
    Raise(EVENT_UNIT_DAMAGED, {388});
    EXPECT_TRUE(Calls(SLOT_RULE_104).empty());
    // Health stays at 100, so halving is what changes the outcome: 100 of 300 counts as low, while
    // exactly half does not.
    fake.SetAnswerFloat(SLOT_MAX_HEALTH, 200.0); // 100 of 200 is enough
    fake.Clear();
    Raise(EVENT_UNIT_DAMAGED, {17});
    EXPECT_TRUE(Calls(SLOT_RULE_104).empty());
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel07Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    // A fatal failure inside Start returns from Start but not from the test, so this stops the
    // damaged states being tried on a level that never came up.
    ASSERT_FALSE(HasFatalFailure());
    // Each row is a byte offset into the saved state, the bad word put there and the field the
    // refusal must name. The five defusers at 60 and five work times at 80 end at 100, where the
    // opening step follows. The gas level gets a NaN, which compares false with both ends of a
    // range and so slips through a check written as below or above.
    ExpectDamagedStatesRefused({
        {100, 7, "opening"},
        {80, FloatWord(31.0f), "workLeft[0]"},
        {112, 0x7FC00000u, "gasLevel"},
        {60, 70000, "defusers[0]"},
    });
}
