// Mission 2's level script, bound with the recording table standing in for the
// game: its map, the slots its special units take, the mortar barrage and its
// aim, the convoy's strike, the loss of the men its end needs, the gathering
// that ends it, and a line said again after a load.

#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
constexpr int32_t SLOT_RESERVED = 486;
constexpr int32_t SLOT_GET_RESERVED = 487;
constexpr int32_t SLOT_GET_EMITTER = 513;
constexpr int32_t SLOT_PLAY_SOUND_AT = 549;

class Tarvel02Script : public BoundMissionLibrary
{
protected:
    Tarvel02Script() : BoundMissionLibrary("Tarvel02.dll") {}

    void SetUp() override
    {
        BoundMissionLibrary::SetUp();
        if (HasFatalFailure())
            return;
        // The barrage's emitters stand in a row along x, 1000 apart.
        for (size_t i = 0; i < emitters.size(); ++i)
            emitters[i] = {float(i) * 1000.0f, 0.0f, 0.0f};
        fake.SetHook(SLOT_GET_EMITTER,
                     [this](const ScriptCall& c)
                     {
                         const int64_t i = c.Int(0);
                         fake.SetAnswerPointer(SLOT_GET_EMITTER, i >= 0 && i < int64_t(emitters.size())
                                                                     ? emitters[size_t(i)].data()
                                                                     : nullptr);
                     });
        fake.SetAnswer(SLOT_FREE_SLOTS, 5);
        fake.SetAnswer(SLOT_IS_OBJECTIVE_ACTIVE, 1);
        Answer(SLOT_GET_RESERVED, [this](const ScriptCall&) { return reserved; });
        fake.SetHook(SLOT_RESERVED, [this](const ScriptCall& c) { reserved = c.Int(0); });
        fake.SetAnswerPointer(SLOT_LOAD_SOUND_BANK, &bank);
    }
    // The emitters (by their x) the impacts fell on, in order.
    std::vector<int64_t> Impacts() const
    {
        std::vector<int64_t> xs;
        for (const ScriptCall* c : Calls(SLOT_EXPLOSION))
            xs.push_back(int64_t(c->Float(0)) / 1000);
        return xs;
    }

    std::array<std::array<float, 3>, 40> emitters{};
    int64_t reserved = 2;
    int64_t bank = 0;
};
} // namespace

TEST_F(Tarvel02Script, ItLoadsItsBanksAndGivesTheMapItsLargestCornerFirst)
{
    Bind();
    EXPECT_EQ(fake.Count(SLOT_LOAD_SOUND_BANK), 2u);
    const ScriptCall* bounds = fake.Find(SLOT_MAP_BOUNDS);
    ASSERT_NE(bounds, nullptr);
    const auto* first = static_cast<const float*>(bounds->Pointer(0));
    const auto* second = static_cast<const float*>(bounds->Pointer(1));
    EXPECT_GT(first[0], second[0]);
    EXPECT_GT(first[2], second[2]);
    EXPECT_EQ(callbacks->LevelStateSize(), 116);
    // The level opens black, a restored game too.
    EXPECT_NE(fake.Find(SLOT_FADE_DOWN), nullptr);
    fake.SetAnswer(SLOT_RESTORING, 1);
    Bind();
    EXPECT_NE(fake.Find(SLOT_FADE_DOWN), nullptr);
}

TEST_F(Tarvel02Script, ASpecialUnitWithNoFreeSlotIsKilledAndARemovedOneGivesItsSlotBack)
{
    Start();
    fake.SetAnswer(SLOT_FREE_SLOTS, 0);
    occupied.insert(19);
    Frame();
    EXPECT_TRUE(Called(SLOT_UNIT_KILL, 340));
    EXPECT_TRUE(Called(SLOT_UNIT_KILL, 391));
    EXPECT_FALSE(Called(SLOT_UNIT_ACTIVATE, 340));
    const int64_t before = reserved;
    Raise(EVENT_DEAD_UNIT_REMOVED, {73});
    EXPECT_EQ(reserved, before + 1);
    Raise(EVENT_DEAD_UNIT_REMOVED, {74});
    EXPECT_EQ(reserved, before + 1) << "not a unit that holds a slot";
}

TEST_F(Tarvel02Script, TheBarrageWalksOntoTheSquadAndEndsAfterTheCrewIsAttacked)
{
    Start();
    occupied.insert(29);
    Frame();
    occupied.clear();
    // The player's soldier stands by emitter 5.
    fake.SetAnswerVector(SLOT_UNIT_GET_POSITION, {5000.0f, 0.0f, 100.0f});
    Run(13320);
    // The first salvo falls on its three set pairs (emitters 9, 13 and 14).
    EXPECT_EQ(Impacts(), (std::vector<int64_t>{9, 13, 14}));
    // The next falls on the three pairs nearest him: emitter 5, then 4 and 6
    // (a tie goes to the earlier pair).
    fake.Clear();
    Run(13320);
    EXPECT_EQ(Impacts(), (std::vector<int64_t>{5, 4, 6}));

    // The crew attacked: the barrage ends at the next impact on an ending pair.
    Raise(EVENT_UNIT_KILLED, {132, 0});
    fake.Clear();
    Run(30000);
    EXPECT_LE(Impacts().size(), 3u);
    fake.Clear();
    Run(30000);
    EXPECT_TRUE(Impacts().empty());
}

TEST_F(Tarvel02Script, TheWhistlesTakeTheirSpeakersInTurnOverThreeTurns)
{
    Start();
    occupied.insert(29);
    Frame();
    occupied.clear();
    std::vector<int64_t> whistlers;
    for (int32_t salvo = 0; salvo < 4; ++salvo)
    {
        fake.Clear();
        Run(14100);
        for (const ScriptCall* c : Calls(SLOT_PLAY_SOUND_AT))
            if (c->Int(1) == 2119)
                whistlers.push_back(c->Int(0));
    }
    ASSERT_GE(whistlers.size(), 4u);
    EXPECT_EQ(whistlers[0], whistlers[3]);
    EXPECT_NE(whistlers[0], whistlers[1]);
    EXPECT_NE(whistlers[1], whistlers[2]);
    EXPECT_NE(whistlers[0], whistlers[2]);
    for (int64_t speaker : whistlers)
        EXPECT_GT(speaker, 0) << "a unit of the level";
}

TEST_F(Tarvel02Script, TheSecondStrikeSendsTheHelicopterAwayOnce)
{
    Start();
    dead.insert(41);
    // The second helicopter over its strike point, the convoy's lead gone.
    Raise(EVENT_UNIT_REACHED_WAYPOINT, {60, 13});
    Run(10000);
    size_t sent = 0;
    for (const ScriptCall* c : Calls(SLOT_UNIT_SET_PATH))
        if (c->Int(0) == 60 && c->Int(1) == 14)
            ++sent;
    EXPECT_EQ(sent, 1u);
}

TEST_F(Tarvel02Script, LosingAManTheEndNeedsFailsTheMission)
{
    for (int32_t unit : {342, 345})
    {
        SCOPED_TRACE(unit);
        Start();
        dead.insert(unit);
        Raise(EVENT_UNIT_KILLED, {unit, -1});
        EXPECT_EQ(fake.Find(SLOT_PLAYER_CONTROL)->Int(0), 0);
        Run(2800);
        EXPECT_EQ(fake.Find(SLOT_END_MISSION), nullptr) << "the cameras show him first";
        Run(400);
        ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
        EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 1);
        dead.clear();
    }
}

TEST_F(Tarvel02Script, TheGatheredSquadCompletesTheLastObjectiveAndTheEndCanBeSkipped)
{
    Start();
    occupied.insert(5);
    Run(6000); // after the opening's line, 342 says his; the last phase begins
    occupied.clear();
    dead.insert(4); // the dead are not waited for
    for (int32_t unit : {6, 5, 0})
        standing[unit] = 23;
    fake.Clear();
    Frame();
    ASSERT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 7));
    Raise(EVENT_OBJECTIVE_COMPLETED, {7});
    EXPECT_NE(fake.Find(SLOT_START_CUTSCENE), nullptr);
    Frame();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Frame();
    EXPECT_EQ(fake.Find(SLOT_END_MISSION), nullptr);
    Frame();
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
    Run(200);
    EXPECT_EQ(fake.Count(SLOT_END_MISSION), 1u);
}

TEST_F(Tarvel02Script, ASpotterLineCutByASaveIsSaidAgainInTheWorldAroundHim)
{
    Start();
    Run(2500); // the opening's line is over
    occupied.insert(26);
    Frame();
    fake.SetAnswer(SLOT_UNIT_IS_SPEAKING, 1);
    Frame();
    SaveAndRestore();
    Raise(EVENT_GAME_LOADED, {});
    fake.SetAnswer(SLOT_UNIT_IS_SPEAKING, 0);
    fake.Clear();
    Frame();
    const ScriptCall* say = fake.Find(SLOT_UNIT_SAY_3D);
    ASSERT_NE(say, nullptr);
    EXPECT_EQ(say->Int(0), 132);
    EXPECT_EQ(say->Int(1), 2714);
    EXPECT_EQ(say->Float(3), 2000.0);
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel02Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ExpectDamagedStatesRefused({
        {60, 3, "impactSpeaker"},
        {20, 9, "endPhase"},
        {40, uint32_t(-700000), "failureDue"},
        {92, 7, "exchange.state"},
    });
}
