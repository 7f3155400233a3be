// Mission 6's level script, bound with the recording table standing in for the
// game: its assets, the squad members who join as their doors open, the lost
// squad, the closing sequence, the held door pairs, and its saved state.

#include "Tessaro3/Core/NameKey.h"
#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// The slots the script calls, as the script function table numbers them.
constexpr int32_t SLOT_EMPTY_INVENTORY = 206;
constexpr int32_t SLOT_SET_LIGHT = 493;

constexpr int32_t SQUAD_LEADER = 0;
constexpr int32_t CLOSING_TRUCK = 416;

class Tarvel06Script : public BoundMissionLibrary
{
protected:
    Tarvel06Script() : BoundMissionLibrary("Tarvel06.dll") {}

    void OpenDoor(int32_t door) { Raise(EVENT_DOOR_STATE, {door, 2}); }
    void ReleaseAll()
    {
        for (int32_t door : {251, 256, 250})
            OpenDoor(door);
    }
};
} // namespace

TEST_F(Tarvel06Script, InitLoadsTheMissionsFilesAndStripsTheSquad)
{
    Bind();
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(fake.Find(SLOT_LOAD_SOUND_BANK)->Text(0), "Tarvel06.sbk");
    EXPECT_EQ(fake.Find(SLOT_LEVEL_NUMBER)->Int(0), 5);
    EXPECT_EQ(fake.Find(SLOT_STRING_TABLE)->Text(0), "M06Strs.loc");
    EXPECT_EQ(fake.Find(SLOT_LOAD_ENVIRONMENT)->Text(0), "Tarvel06.env");
    EXPECT_EQ(fake.Find(SLOT_LOAD_WORLD_IMAGE)->Text(0), "GWTarvel6.img");
    ASSERT_NE(fake.Find(SLOT_MAP_BOUNDS), nullptr);
    // The keys are those of the campaign's entries for this mission and the next.
    const ScriptCall* keys = fake.Find(SLOT_LEVEL_KEYS);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(uint32_t(keys->Int(0)), GetNameKey("Tarvel06.dll"));
    EXPECT_EQ(uint32_t(keys->Int(1)), GetNameKey("Tarvel07.dll"));
    std::set<int64_t> emptied;
    for (const ScriptCall* c : Calls(SLOT_EMPTY_INVENTORY))
        emptied.insert(c->Int(0));
    EXPECT_EQ(emptied, (std::set<int64_t>{0, 52, 61, 66}));
    EXPECT_EQ(fake.Find(SLOT_GIVE_ITEM)->Int(1), 176);
    EXPECT_EQ(callbacks->LevelStateSize(), 88);
}

TEST_F(Tarvel06Script, TheFirstFramePutsTheThreeOnTheNeutralSide)
{
    Bind();
    Frame();
    EXPECT_EQ(side[52], 2);
    EXPECT_EQ(side[61], 2);
    EXPECT_EQ(side[66], 2);
    // Their kit is dropped before the world is set up.
    EXPECT_EQ(Calls(SLOT_CONNECTORS).size(), 4u);
}

TEST_F(Tarvel06Script, EachOpenedDoorReleasesItsManAndTheLastOpensDoorTenOnce)
{
    Start();
    OpenDoor(251);
    EXPECT_EQ(side[52], 0);
    EXPECT_EQ(side[66], 2);
    EXPECT_FALSE(Called(SLOT_DOOR_SET_OPEN, 10));
    OpenDoor(256);
    OpenDoor(250);
    EXPECT_EQ(side[66], 0);
    EXPECT_EQ(side[61], 0);
    EXPECT_EQ(Calls(SLOT_DOOR_SET_OPEN).size(), 1u);
    EXPECT_TRUE(Called(SLOT_DOOR_SET_OPEN, 10));
    // A door reporting open again changes nothing more.
    fake.Clear();
    OpenDoor(250);
    EXPECT_FALSE(Called(SLOT_DOOR_SET_OPEN, 10));
}

TEST_F(Tarvel06Script, TheSquadIsLostByTheRulesOfWhoHasJoined)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> released; // doors opened
        std::vector<int32_t> killed;   // in order
        bool lost;
    };
    const Case cases[] = {
        {"a man killed behind his door", {}, {52}, true},
        {"the leader dead, a man who joined alive", {251}, {0}, false},
        {"the leader dead, the one who joined dead too", {251}, {52, 0}, true},
        {"the leader dead, those who did not join do not count", {}, {0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        side.clear();
        dead.clear();
        Start();
        for (int32_t door : c.released)
            OpenDoor(door);
        fake.Clear();
        for (int32_t unit : c.killed)
        {
            dead.insert(unit);
            Raise(EVENT_UNIT_KILLED, {unit, -1, 0});
        }
        EXPECT_EQ(Called(SLOT_COMPLETE_OBJECTIVE, 0), c.lost);
    }
}

TEST_F(Tarvel06Script, TheClosingBoardsTheTruckAndEndsTheMissionWithItsAwards)
{
    Start();
    EXPECT_EQ(Raise(EVENT_MISSION_COMPLETE, {}), 1);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION), nullptr) << "the completion only starts the closing";
    Frame(); // 1 -> 2
    Frame(); // the squad is sent along its paths
    EXPECT_EQ(Calls(SLOT_UNIT_SET_PATH).size(), 4u);
    // A second completion while the closing runs changes nothing.
    Raise(EVENT_MISSION_COMPLETE, {});
    for (int32_t unit : {0, 52, 66, 61})
        Raise(EVENT_UNIT_WAYPOINTS_ENDED, {unit});
    fake.Clear();
    Frame();
    EXPECT_EQ(Calls(SLOT_EMBARK).size(), 4u);
    EXPECT_TRUE(Called(SLOT_EMBARK, SQUAD_LEADER));
    Run(1100);
    EXPECT_TRUE(Called(SLOT_UNIT_SET_PATH, CLOSING_TRUCK));
    Run(6200);
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
    EXPECT_EQ(Calls(SLOT_AWARD).size(), 4u);
    EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(0), 100);
    EXPECT_EQ(Calls(SLOT_END_MISSION).size(), 1u);
    Run(1000);
    EXPECT_EQ(Calls(SLOT_END_MISSION).size(), 1u);
}

TEST_F(Tarvel06Script, ADeadSquadMemberDoesNotHoldTheTruck)
{
    Start();
    dead.insert(61);
    Raise(EVENT_MISSION_COMPLETE, {});
    Run(200);
    for (int32_t unit : {0, 52, 66})
        Raise(EVENT_UNIT_WAYPOINTS_ENDED, {unit});
    Run(8000);
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_FALSE(Called(SLOT_EMBARK, 61));
    // He is left where he fell: not brought back into play, not sent along
    // his path (the game would raise him to run it).
    EXPECT_FALSE(Called(SLOT_UNIT_ACTIVATE, 61));
    EXPECT_FALSE(Called(SLOT_UNIT_SET_PATH, 61));
    EXPECT_TRUE(Called(SLOT_UNIT_SET_PATH, 66));
}

TEST_F(Tarvel06Script, SkippingTheClosingEndsTheMissionAtOnce)
{
    Start();
    Raise(EVENT_MISSION_COMPLETE, {});
    Frame();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Frame();
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_NE(fake.Find(SLOT_STOP_CUTSCENE), nullptr);
    EXPECT_EQ(Calls(SLOT_AWARD).size(), 4u);
}

TEST_F(Tarvel06Script, ADoorOfAPairThatStartsToOpenHoldsItsPartnersOpen)
{
    struct Case
    {
        int32_t door;
        std::vector<int64_t> held;
    };
    const Case cases[] = {
        {252, {251, 252}},
        {395, {396, 395, 397}},
        {398, {397, 398, 396}},
        {5, {}},
    };
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.door);
        fake.Clear();
        Raise(EVENT_DOOR_STATE, {c.door, 0});
        std::vector<int64_t> held;
        for (const ScriptCall* call : Calls(SLOT_DOOR_OPEN_AND_HOLD))
            held.push_back(call->Int(0));
        EXPECT_EQ(held, c.held);
    }
}

TEST_F(Tarvel06Script, TheGuardsOfRegion43AreThereOnlyWhileItIsOccupied)
{
    Start();
    occupied.insert(43);
    Frame();
    EXPECT_TRUE(Called(SLOT_UNIT_ACTIVATE, 193));
    EXPECT_TRUE(Called(SLOT_UNIT_ACTIVATE, 192));
    fake.Clear();
    Frame();
    EXPECT_FALSE(Called(SLOT_UNIT_ACTIVATE, 193));
    occupied.erase(43);
    Frame();
    EXPECT_TRUE(Called(SLOT_UNIT_DEACTIVATE, 193));
    EXPECT_TRUE(Called(SLOT_UNIT_DEACTIVATE, 192));
}

TEST_F(Tarvel06Script, NightFallsOnceTheDayRunsPastSix)
{
    Start();
    fake.SetAnswerFloat(42, 7.0); // the time of day, before the day runs
    Frame();
    EXPECT_TRUE(Calls(SLOT_SET_LIGHT).empty()) << "the day has not been set running";
    occupied.insert(32);
    Frame();
    std::vector<int64_t> lights;
    for (const ScriptCall* c : Calls(SLOT_SET_LIGHT))
    {
        EXPECT_EQ(c->Int(1), 0);
        lights.push_back(c->Int(0));
    }
    EXPECT_EQ(lights, (std::vector<int64_t>{30, 32, 39, 41, 43, 46, 22}));
}

TEST_F(Tarvel06Script, ASavedGameKeepsTheStateAndComesBackWithItsWorld)
{
    Start();
    ReleaseAll();
    occupied.insert(32);
    fake.SetAnswerFloat(42, 6.5);
    Frame();
    side.clear();
    SaveAndRestore();
    ASSERT_NE(fake.Find(SLOT_MASTER_VOLUME), nullptr);
    EXPECT_EQ(fake.Find(SLOT_MASTER_VOLUME)->Float(0), 1.0) << "the restore branch of the world set-up";
    EXPECT_EQ(Calls(SLOT_CONNECTORS).size(), 4u);
    fake.Clear();
    Raise(EVENT_GAME_LOADED, {});
    // The three who had joined join again; the lights stay off; the switches
    // keep their values.
    EXPECT_EQ(side[52], 0);
    EXPECT_EQ(side[61], 0);
    EXPECT_EQ(side[66], 0);
    ASSERT_FALSE(Calls(SLOT_SET_LIGHT).empty());
    for (const ScriptCall* c : Calls(SLOT_SET_LIGHT))
        EXPECT_EQ(c->Int(1), 0);
    EXPECT_EQ(Calls(SLOT_SET_SWITCH).size(), 3u);
    for (const ScriptCall* c : Calls(SLOT_SET_SWITCH))
        EXPECT_EQ(c->Int(1), 1);
    // The restored game has no one-time start again.
    fake.Clear();
    Frame();
    EXPECT_TRUE(Calls(SLOT_UNIT_SET_SIDE).empty());
}

TEST_F(Tarvel06Script, CodesItDoesNotListLeaveTheAnswerAlone)
{
    Start();
    for (int32_t code : {70, 96, 42})
    {
        std::vector<int32_t> block = {7, 7, 7};
        block.resize(8, 0);
        EXPECT_EQ(callbacks->LevelEvent(code, block.data()), 0) << code;
        EXPECT_EQ(block[0], 7);
    }
    EXPECT_EQ(Raise(EVENT_UNIT_HEALED, {3}), 1);
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel06Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ExpectDamagedStatesRefused({
        {8, 8, "scene"},
        {56, 5, "closingCount"},
        {20, 9, "closing"},
    });
}
