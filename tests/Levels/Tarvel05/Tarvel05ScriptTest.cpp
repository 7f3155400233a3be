// Mission 5's level script, bound with the recording table standing in for the
// game: the six demolition targets and the charges and blasts that destroy
// them, the waves they release cut to the free capacity, the timed rush that
// waits for two slots, the guard wave cancelled by region 25, the loss of the
// squad's vehicle, and the switches and a cut line restored after a load.

#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace
{
constexpr int32_t SLOT_UNIT_RUSH = 199;
constexpr int32_t SLOT_ATTACH_MODEL = 574;

class Tarvel05Script : public BoundMissionLibrary
{
protected:
    Tarvel05Script() : BoundMissionLibrary("Tarvel05.dll") {}

    void SetUp() override
    {
        BoundMissionLibrary::SetUp();
        if (HasFatalFailure())
            return;
        Answer(SLOT_FREE_SLOTS, [this](const ScriptCall&) { return freeSlots; });
        fake.SetHook(SLOT_UNIT_ACTIVATE, [this](const ScriptCall&) { --freeSlots; });
        // A point lies in the regions listed for its x.
        Answer(SLOT_IS_POINT_IN_REGION,
               [this](const ScriptCall& c)
               {
                   const auto* p = static_cast<const float*>(c.Pointer(0));
                   auto it = regionsAt.find(int32_t(p[0]));
                   return int64_t(it != regionsAt.end() && it->second.count(int32_t(c.Int(1))));
               });
        // A killed target is dead from then on.
        fake.SetHook(SLOT_UNIT_KILL, [this](const ScriptCall& c) { dead.insert(int32_t(c.Int(0))); });
    }

    void PlaceCharge(float x)
    {
        const float at[3] = {x, 0.0f, 0.0f};
        EventChargePlacedArgs args{at, 0, 1};
        callbacks->LevelEvent(EVENT_CHARGE_PLACED, reinterpret_cast<int32_t*>(&args));
    }
    void Blast(float x)
    {
        const float at[3] = {x, 0.0f, 0.0f};
        EventExplosiveDetonatedArgs args{at, 500};
        callbacks->LevelEvent(EVENT_EXPLOSIVE_DETONATED, reinterpret_cast<int32_t*>(&args));
    }

    int64_t freeSlots = 8; // each activation takes one
    std::map<int32_t, std::set<int32_t>> regionsAt;
};
} // namespace

TEST_F(Tarvel05Script, EachRadarDishTurnsAboutItsJoint)
{
    Bind();
    std::vector<int64_t> dishes;
    for (const ScriptCall* c : Calls(SLOT_ATTACH_MODEL))
    {
        dishes.push_back(c->Int(0));
        EXPECT_EQ(c->Text(2), "M5_RADAR_DISH");
        const auto* rate = static_cast<const float*>(c->Pointer(1));
        EXPECT_EQ(rate[2], 40.0f);
    }
    EXPECT_EQ(dishes, (std::vector<int64_t>{464, 465}));
    EXPECT_EQ(callbacks->LevelStateSize(), 52);
}

TEST_F(Tarvel05Script, AChargeMarksEveryTargetWhoseRegionHoldsItButOnlyTheBlastDestroysThem)
{
    Start();
    regionsAt[100] = {8, 9}; // the regions of targets 319 and 318 overlap here
    // The player stands in target 318's region: its hint shows.
    occupied.insert(9);
    fake.Clear();
    Frame();
    EXPECT_EQ(fake.Count(SLOT_SHOW_MESSAGE), 1u);
    PlaceCharge(100.0f);
    fake.Clear();
    Frame();
    EXPECT_EQ(fake.Count(SLOT_SHOW_MESSAGE), 0u) << "a charged target shows no hint";
    // A charge alone destroys nothing: the guard wave waits for the three targets.
    dead.insert(320);
    Run(1000);
    EXPECT_FALSE(Called(SLOT_UNIT_ACTIVATE, 284));
    Blast(100.0f);
    EXPECT_TRUE(Called(SLOT_UNIT_KILL, 318));
    EXPECT_TRUE(Called(SLOT_UNIT_KILL, 319));
    Frame();
    EXPECT_TRUE(Called(SLOT_UNIT_ACTIVATE, 284)) << "the three targets are down";
}

TEST_F(Tarvel05Script, TheTimedRushWaitsForTwoFreeSlots)
{
    Start();
    freeSlots = 1;
    Run(17000); // the opening's two lines, then the rush's ten seconds
    EXPECT_FALSE(Called(SLOT_UNIT_RUSH, 398));
    freeSlots = 2;
    Frame();
    EXPECT_TRUE(Called(SLOT_UNIT_RUSH, 398));
    EXPECT_TRUE(Called(SLOT_UNIT_RUSH, 399));
}

TEST_F(Tarvel05Script, CapacityListsActivateOnlyWhatFitsAndRegion25CancelsTheGuardWave)
{
    Start();
    occupied.insert(25);
    Frame();
    occupied = {35};
    freeSlots = 7; // five come in first, then two of the list
    fake.Clear();
    Frame();
    for (int64_t unit : {281, 282})
        EXPECT_TRUE(Called(SLOT_UNIT_ACTIVATE, unit)) << unit;
    for (int64_t unit : {283, 305})
        EXPECT_FALSE(Called(SLOT_UNIT_ACTIVATE, unit)) << unit;
    // The three targets fall after region 25: the guard wave stays away.
    for (int32_t target : {318, 319, 320})
        dead.insert(target);
    Raise(EVENT_UNIT_ALARMED, {281});
    Run(400);
    EXPECT_FALSE(Called(SLOT_UNIT_ACTIVATE, 284));
}

TEST_F(Tarvel05Script, LosingTheSquadVehicleFailsTheMission)
{
    Start();
    Raise(EVENT_VEHICLE_DESTROYED, {371, -1});
    ASSERT_NE(fake.Find(SLOT_PLAYER_CONTROL), nullptr);
    EXPECT_EQ(fake.Find(SLOT_PLAYER_CONTROL)->Int(0), 0);
    ASSERT_NE(fake.Find(SLOT_MISSION_DEADLINE), nullptr);
    EXPECT_EQ(fake.Find(SLOT_MISSION_DEADLINE)->Int(0), 3000);
    Raise(EVENT_MISSION_COMPLETE, {});
    ASSERT_NE(fake.Find(SLOT_PROMOTION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(0), 10);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
}

TEST_F(Tarvel05Script, ALoadSetsTheSwitchesAgainAndRepeatsTheCutLine)
{
    Start();
    Raise(EVENT_SWITCH_CHANGED, {int32_t(0xE7AF8531u), 0, 1});
    Run(2100); // the opening line starts after two seconds
    fake.SetAnswer(SLOT_UNIT_IS_SPEAKING, 1);
    Frame();
    SaveAndRestore();
    fake.SetAnswer(SLOT_UNIT_IS_SPEAKING, 0);
    Raise(EVENT_GAME_LOADED, {});
    std::map<int64_t, int64_t> switches;
    for (const ScriptCall* c : Calls(SLOT_SET_SWITCH))
        switches[c->Int(0) & 0xffffffff] = c->Int(1);
    EXPECT_EQ(switches[0xE7AF8531], 0);
    EXPECT_EQ(switches[0xE7AF8571], 1);
    fake.Clear();
    Frame();
    const ScriptCall* say = fake.Find(SLOT_UNIT_SAY);
    ASSERT_NE(say, nullptr);
    EXPECT_EQ(say->Int(0), 47);
    EXPECT_EQ(say->Int(1), 2852);
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel05Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ExpectDamagedStatesRefused({
        {4, 4, "phase"},
        {24, uint32_t(-1), "openingState"},
        {40, 70000, "exchange.line"},
    });
}
