// The shared defuse routine, exercised through a test mission whose three
// charges (regions 10-12, waypoints 40-42 or objects 140-142) map the defuse
// events straight onto it, with the recording table standing in for the game.

#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace
{
// Drives a test mission library through its event callback and checks who may take a charge, how
// fast it wears and when it completes. The fixture answers the library's questions from two sets,
// who faces what and which objects are gone, plus a region per soldier. A test puts a soldier at a
// charge, raises the start event, then asks the done question again and again. That question is
// also the work step: it adds one frame's time to the charge the soldier holds. Wear belongs to
// the charge, while progress is read through the soldier holding it.
constexpr int32_t SET_AIM = 200;

class LevelDefuse : public BoundMissionLibrary
{
protected:
    LevelDefuse() : BoundMissionLibrary("TestDefuse.dll", "/tests/plugins") {}

    void SetUp() override
    {
        // A failed assertion in the base set-up returns from that function alone, so the failure
        // has to be checked here before the library is used.
        BoundMissionLibrary::SetUp();
        if (HasFatalFailure())
            return;
        // A soldier faces what the test says he faces.
        Answer(SLOT_WAYPOINT_IN_CONE,
               [this](const ScriptCall& c) { return int64_t(Faces(int32_t(c.Int(0)), int32_t(c.Int(1)))); });
        Answer(SLOT_UNIT_IS_UNIT_IN_VIEW_CONE,
               [this](const ScriptCall& c) { return int64_t(Faces(int32_t(c.Int(0)), int32_t(c.Int(1)))); });
        // Targets count as active until a test puts their number in the gone set.
        Answer(SLOT_UNIT_IS_ACTIVE,
               [this](const ScriptCall& c) { return int64_t(!gone.count(int32_t(c.Int(0)))); });
        // A quarter-second frame at skill 1 wears 0.25 / 10 = 0.025 of a charge per step, so a
        // full charge takes 40 steps. The tests below count on these two values.
        fake.SetAnswerFloat(SLOT_FRAME_DELTA, 0.25);
        fake.SetAnswerFloat(SLOT_SKILL_FACTOR, 1.0);
        Start();
    }

    // One set serves both kinds of target, because waypoints 40-42 and objects 140-142 share no
    // numbers.
    bool Faces(int32_t soldier, int32_t target) const { return facing.count({soldier, target}) != 0; }

    // The soldier stands at the charge's region facing its target.
    void AtCharge(int32_t soldier, int32_t charge, int32_t targetBase = 40)
    {
        // The region replaces the soldier's former one, but facing pairs add up. A test that moves
        // a soldier clears the old pairs first if he should no longer face the old target.
        standing[soldier] = 10 + charge;
        facing.insert({soldier, targetBase + charge});
    }

    int32_t Query(int32_t soldier) { return Answered(EVENT_QUERY_DEFUSE, soldier); }
    int32_t Done(int32_t soldier) { return Answered(EVENT_QUERY_DEFUSE_DONE, soldier); }
    int32_t Answered(int32_t code, int32_t soldier)
    {
        // The answer comes back in the first word and the soldier goes in the second. The answer
        // starts at 0, so a block left untouched reads as no.
        int32_t block[8] = {0, soldier};
        EXPECT_EQ(callbacks->LevelEvent(code, block), 1);
        return block[0];
    }
    // The charge the start took (-1 for none).
    int32_t Begin(int32_t soldier)
    {
        // Old calls are dropped first so that the marker found belongs to this start. Its second
        // argument carries the charge, and the call is expected even when no charge was taken,
        // since the result is read from it.
        fake.Clear();
        Raise(EVENT_DEFUSE_STARTED, {soldier});
        return int32_t(fake.Find(SLOT_ADD_MARKER)->Int(1));
    }
    float Progress(int32_t soldier)
    {
        // Here the soldier comes first and the answer second, the reverse of the other two
        // questions. The answer is a float's bits in an integer word, hence the byte copy.
        int32_t block[8] = {soldier, 0};
        EXPECT_EQ(callbacks->LevelEvent(EVENT_QUERY_DEFUSE_PROGRESS, block), 1);
        float progress = 0.0f;
        std::memcpy(&progress, &block[1], sizeof(progress));
        return progress;
    }
    // Steps until the action is done; the count of steps taken.
    int32_t StepsToDone(int32_t soldier, int32_t limit = 10000)
    {
        // The finishing step is counted too. Running into the limit gives -1, so a charge that
        // does not wear fails the comparison instead of hanging the test.
        for (int32_t steps = 1; steps <= limit; ++steps)
            if (Done(soldier) == 1)
                return steps;
        return -1;
    }

    std::set<std::pair<int32_t, int32_t>> facing;
    std::set<int32_t> gone;
};

// Steps are 10 seconds times skill divided by the frame time, and the first progress is the
// inverse of that. Skill 4 with half-second frames gives 10 * 4 / 0.5 = 80 steps and 1 / 80 =
// 0.0125.
struct WearCase
{
    const char* name;
    double skill;
    double delta;
    int32_t steps; // movement steps to defuse a full charge
    double firstProgress;
};

TEST_F(LevelDefuse, WearFollowsFrameTimeAndSkill)
{
    // NaN compares false with everything, so a plain "zero or less" check would let it through
    // into the wear.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const WearCase cases[] = {
        {"skill 1: ten seconds", 1.0, 0.25, 40, 0.025},
        {"skill 2 halves the wear: twenty seconds", 2.0, 0.25, 80, 0.0125},
        {"skill 0.5 doubles it: five seconds", 0.5, 0.25, 20, 0.05},
        {"skill 4 over half-second frames", 4.0, 0.5, 80, 0.0125},
        {"skill 0 is taken as 1", 0.0, 0.25, 40, 0.025},
        {"a negative skill is taken as 1", -2.0, 0.25, 40, 0.025},
        {"no skill at all is taken as 1", nan, 0.25, 40, 0.025},
        {"one long frame finishes at once", 1.0, 12.0, 1, 1.0},
    };
    int32_t soldier = 17;
    for (const WearCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case defuses a charge of a fresh library.
        Bind();
        AtCharge(soldier, 0);
        fake.SetAnswerFloat(SLOT_SKILL_FACTOR, c.skill);
        fake.SetAnswerFloat(SLOT_FRAME_DELTA, c.delta);
        ASSERT_EQ(Begin(soldier), 0);
        if (c.steps > 1)
        {
            // This question is already the first step, which is why one is added to the count
            // below: 1 + 39 = 40 at skill 1.
            EXPECT_EQ(Done(soldier), 0);
            EXPECT_NEAR(Progress(soldier), c.firstProgress, 1e-6);
            EXPECT_EQ(StepsToDone(soldier) + 1, c.steps);
        }
        else
            EXPECT_EQ(StepsToDone(soldier), c.steps);
        // Progress stops at 1 even when the step overshoots: a 12-second frame is worth 1.2
        // charges.
        EXPECT_FLOAT_EQ(Progress(soldier), 1.0f);
        EXPECT_TRUE(std::isfinite(Progress(soldier)));
    }
}

TEST_F(LevelDefuse, NoFrameTimeDoesNoWork)
{
    AtCharge(17, 0);
    ASSERT_EQ(Begin(17), 0);
    for (double delta : {0.0, -0.5})
    {
        fake.SetAnswerFloat(SLOT_FRAME_DELTA, delta);
        EXPECT_EQ(Done(17), 0);
        EXPECT_EQ(Progress(17), 0.0f);
    }
}

struct FindCase
{
    const char* name;
    bool inRegion;
    bool facing;
    int32_t answer;
};

// Region 11 and waypoint 41 both belong to charge 1, so a match needs the two to agree on the same
// charge.
TEST_F(LevelDefuse, ASoldierFindsAChargeOnlyFacingItFromItsRegion)
{
    const FindCase cases[] = {
        {"in its region, facing it", true, true, 1},
        {"facing it from outside its region", false, true, 0},
        {"in its region, looking away", true, false, 0},
        {"neither", false, false, 0},
    };
    for (const FindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        standing.clear();
        facing.clear();
        if (c.inRegion)
            standing[17] = 11;
        if (c.facing)
            facing.insert({17, 41});
        fake.Clear();
        EXPECT_EQ(Query(17), c.answer);
        // The cone is the same 45 degrees for every charge.
        const ScriptCall* cone = fake.Find(SLOT_WAYPOINT_IN_CONE);
        // The cone question is expected in all four cases, also when the soldier stands outside
        // the region.
        ASSERT_NE(cone, nullptr);
        EXPECT_FLOAT_EQ(float(cone->Float(2)), 45.0f);
    }
}

TEST_F(LevelDefuse, OneSoldierPerChargeAndTheWorkIsKeptForTheNext)
{
    AtCharge(17, 1);
    AtCharge(19, 1);
    ASSERT_EQ(Begin(17), 1);
    // The second soldier finds nothing while the first works on the charge.
    EXPECT_EQ(Query(19), 0);
    EXPECT_EQ(Begin(19), -1);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Done(17), 0);
    EXPECT_FLOAT_EQ(Progress(17), 0.5f);

    // Ending the action parts the soldier from the charge, so his progress reads 0. The 20 steps
    // of 0.025 stay on the charge, and the next soldier starts at 0.5 with 20 steps left.
    Raise(EVENT_DEFUSE_ENDED, {17});
    EXPECT_EQ(Progress(17), 0.0f);
    EXPECT_EQ(Query(19), 1);
    ASSERT_EQ(Begin(19), 1);
    EXPECT_FLOAT_EQ(Progress(19), 0.5f);
    EXPECT_EQ(StepsToDone(19), 20);
}

TEST_F(LevelDefuse, ASoldierWhoWorksOnNothingIsDoneAtOnce)
{
    AtCharge(17, 0);
    // He stands facing a charge but has not started on it. Answering done ends an action that
    // could otherwise go on without end.
    EXPECT_EQ(Done(17), 1);
    EXPECT_EQ(Progress(17), 0.0f);
    // Nothing was worn by the question.
    ASSERT_EQ(Begin(17), 0);
    EXPECT_EQ(Progress(17), 0.0f);
}

TEST_F(LevelDefuse, ANewStartWithoutAnEndFreesTheChargeHeld)
{
    AtCharge(17, 0);
    ASSERT_EQ(Begin(17), 0);
    facing.clear();
    AtCharge(17, 2);
    // Taking charge 2 has to release charge 0 although no end event came, or charge 0 would stay
    // taken by a soldier working elsewhere.
    ASSERT_EQ(Begin(17), 2);
    // Charge 0 is free for another soldier.
    AtCharge(18, 0);
    EXPECT_EQ(Begin(18), 0);
}

TEST_F(LevelDefuse, TheLastChargeCompletesOnItsOwnStepInAnyOrder)
{
    int32_t soldier = 17;
    // Charge 1 comes last, so the objective must follow from how many are defused and not from the
    // highest number.
    for (int32_t charge : {2, 0, 1})
    {
        SCOPED_TRACE(charge);
        standing.clear();
        facing.clear();
        AtCharge(soldier, charge);
        ASSERT_EQ(Begin(soldier), charge);
        // Dropping the start's calls leaves those of the work steps to be counted.
        fake.Clear();
        EXPECT_EQ(StepsToDone(soldier), 40);
        ASSERT_NE(fake.Find(SLOT_REMOVE_POSITION_MARKER), nullptr);
        EXPECT_EQ(fake.Find(SLOT_REMOVE_POSITION_MARKER)->Int(1), charge);
        EXPECT_EQ(fake.Count(SLOT_COMPLETE_OBJECTIVE), charge == 1 ? 1u : 0u);
        Raise(EVENT_DEFUSE_ENDED, {soldier});
        // A defused charge is never found again.
        EXPECT_EQ(Query(soldier), 0);
    }
}

TEST_F(LevelDefuse, WorkAndWorkersSurviveASavedGame)
{
    AtCharge(17, 0);
    ASSERT_EQ(Begin(17), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Done(17), 0);
    // No new start is raised after the restore, so both the wear (10 * 0.025 = 0.25) and the
    // soldier's hold on the charge must come back from the save.
    SaveAndRestore();
    EXPECT_FLOAT_EQ(Progress(17), 0.25f);
    EXPECT_EQ(StepsToDone(17), 30);
}

TEST_F(LevelDefuse, ObjectChargesAreFacedAsObjectsAndEndWhenGone)
{
    Raise(SET_AIM, {1, 1});
    AtCharge(17, 1, 140);
    fake.Clear();
    EXPECT_EQ(Query(17), 1);
    std::vector<int64_t> looked;
    for (const ScriptCall* c : Calls(SLOT_UNIT_IS_UNIT_IN_VIEW_CONE))
        looked.push_back(c->Int(1));
    // The search goes in order and stops at the first match: 140 is not faced, 141 is, and 142 is
    // not asked about.
    EXPECT_EQ(looked, (std::vector<int64_t>{140, 141}));
    EXPECT_EQ(fake.Find(SLOT_WAYPOINT_IN_CONE), nullptr);
    ASSERT_EQ(Begin(17), 1);
    EXPECT_EQ(Done(17), 0);
    float worked = Progress(17);
    // Once the object is gone, done is answered without a further step, so progress stays at the
    // one step worked and the objective is not completed.
    gone.insert(141);
    // The action ends; the work done is neither lost nor finished.
    EXPECT_EQ(Done(17), 1);
    EXPECT_FLOAT_EQ(Progress(17), worked);
    EXPECT_EQ(fake.Count(SLOT_COMPLETE_OBJECTIVE), 0u);
}
} // namespace
