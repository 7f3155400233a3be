// Mission 10's level script, bound with the recording table standing in for the
// game: the two designated air strikes (each called once, each with its own
// line, said by its own aircraft), the pick-up that waits for its conditions,
// spawn point 18 left one spawn once vehicle 177 is lost, the living squad's
// gathering round the extraction vehicle, and that vehicle's loss.

#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
constexpr int32_t SLOT_UNIT_NEAR_POINT = 99;
constexpr int32_t SLOT_HOLDS_DESIGNATOR = 212;

class Tarvel10Script : public BoundMissionLibrary
{
protected:
    Tarvel10Script() : BoundMissionLibrary("Tarvel10.dll") {}

    void SetUp() override
    {
        BoundMissionLibrary::SetUp();
        if (HasFatalFailure())
            return;
        Answer(SLOT_HOLDS_DESIGNATOR,
               [this](const ScriptCall& c) { return int64_t(c.Int(0) == designator); });
        Answer(SLOT_UNIT_NEAR_POINT,
               [this](const ScriptCall& c) { return int64_t(near.count(c.Int(0)) != 0); });
        fake.SetAnswerPointer(SLOT_GET_SPAWN_POINT, &point18);
        fake.SetAnswer(SLOT_RANDOM, 0); // the same draw every time
        point18.remaining = -1;         // endless
    }

    int32_t Designator(int32_t sighted)
    {
        EventQueryDesignatorArgs args{sighted, 1};
        callbacks->LevelEvent(EVENT_QUERY_DESIGNATOR, reinterpret_cast<int32_t*>(&args));
        if (args.answer == 1)
        {
            EventQueryDesignateArgs designate{0, sighted};
            callbacks->LevelEvent(EVENT_QUERY_DESIGNATE, reinterpret_cast<int32_t*>(&designate));
        }
        return args.answer;
    }

    std::vector<std::pair<int64_t, int64_t>> Lines() const
    {
        std::vector<std::pair<int64_t, int64_t>> lines;
        for (const ScriptCall* c : Calls(SLOT_UNIT_SAY))
            lines.emplace_back(c->Int(0), c->Int(1));
        return lines;
    }

    // Objective 4 done and the last wave started: the closing phase runs.
    void ToTheClosing()
    {
        Start();
        Raise(EVENT_OBJECTIVE_COMPLETED, {4});
        occupied.insert(1);
        Frame();
        occupied.clear();
    }

    int64_t designator = 1;
    std::set<int64_t> near;
    SpawnPointRecord point18{};
};
} // namespace

TEST_F(Tarvel10Script, EachStrikeIsCalledOnceFromOutsideRegion3WithItsOwnLineAndAircraft)
{
    Start();
    standing[1] = 3;
    EXPECT_EQ(Designator(104), 0) << "the designator's holder stands in region 3";
    standing.clear();
    EXPECT_EQ(Designator(104), 1);
    EXPECT_EQ(Designator(124), 0) << "the first strike is called already";
    EXPECT_EQ(Designator(105), 1);
    EXPECT_EQ(Designator(121), 0);
    size_t first = 0;
    size_t second = 0;
    for (const ScriptCall* c : Calls(SLOT_UNIT_ACTIVATE))
    {
        first += c->Int(0) == 111;
        second += c->Int(0) == 110;
    }
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 1u);
    // With the same draw each time, the two strikes still say different lines,
    // each by the aircraft that flies it.
    EXPECT_EQ(Lines(), (std::vector<std::pair<int64_t, int64_t>>{{111, 2937}, {110, 2648}}));
    // A target already dead is never one to designate.
    dead.insert(105);
    EXPECT_EQ(Designator(105), 0);
}

TEST_F(Tarvel10Script, ThePickUpWaitsForItsConditionsNotForAnUnsetDeadline)
{
    ToTheClosing();
    Run(5000);
    EXPECT_FALSE(Called(SLOT_ACTIVATE_OBJECTIVE, 6));
    // The vehicle stopped at waypoint 38: forty seconds on, it is sent.
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {127, 38});
    Run(39000);
    EXPECT_FALSE(Called(SLOT_ACTIVATE_OBJECTIVE, 6));
    Run(1100);
    EXPECT_TRUE(Called(SLOT_ACTIVATE_OBJECTIVE, 6));
}

TEST_F(Tarvel10Script, LosingVehicle177LeavesEndlessPoint18OneSpawnAndSendsThePickUp)
{
    ToTheClosing();
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {127, 38});
    // An endless point is never low on its own.
    Raise(EVENT_SPAWN_POINT_SPAWNED, {18});
    Raise(EVENT_VEHICLE_DESTROYED, {177, -1});
    Frame();
    EXPECT_FALSE(Called(SLOT_ACTIVATE_OBJECTIVE, 6));
    EXPECT_EQ(point18.remaining, -1) << "the game's record is only read";
    fake.Clear();
    Raise(EVENT_SPAWN_POINT_SPAWNED, {18});
    ASSERT_NE(fake.Find(SLOT_DISABLE_SPAWN_POINT), nullptr);
    EXPECT_EQ(fake.Find(SLOT_DISABLE_SPAWN_POINT)->Int(0), 18);
    Frame();
    EXPECT_TRUE(Called(SLOT_ACTIVATE_OBJECTIVE, 6));
}

TEST_F(Tarvel10Script, TheLivingSquadGatheredRoundTheVehicleForTwoSecondsCompletesTheMission)
{
    ToTheClosing();
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {127, 76});
    fake.SetAnswerVector(SLOT_UNIT_GET_POSITION, {0.0f, 0.0f, 0.0f});
    dead.insert(103); // a fallen man does not hold the end
    near = {120, 1, 101};
    Run(1960);
    near.erase(1); // one leaves before the two seconds are up
    Frame();
    near.insert(1);
    Run(1960);
    EXPECT_FALSE(Called(SLOT_COMPLETE_OBJECTIVE, 6)) << "the timer began again";
    Run(200);
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 6));
}

TEST_F(Tarvel10Script, LosingTheExtractionVehicleFailsTheMission)
{
    Start();
    Raise(EVENT_VEHICLE_DESTROYED, {127, -1});
    ASSERT_NE(fake.Find(SLOT_MISSION_DEADLINE), nullptr);
    EXPECT_EQ(fake.Find(SLOT_MISSION_DEADLINE)->Int(0), 3000);
    EXPECT_EQ(callbacks->LevelStateSize(), 40);
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel10Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ExpectDamagedStatesRefused({
        {28, 2, "lineUsed[0]"},
        {12, 2000000000, "checkTimer"},
    });
}
