// Mission 1 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the squad rides up the valley in its truck
// behind the letter box while the helicopters strike the vehicles by the
// road; at the stop two men get out and run to cover, which frees the squad;
// region by region the briefing and the main steps run to the meeting with
// the convoy, whose closing cut-scene wins the mission with its success
// screen. A game saved half-way plays on to the same end once loaded; the
// convoy lost fails the mission a moment later with its failure screen.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "render/screen/ScreenEffects.h"
#include "script/LevelScriptInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace
{
using level_walk::Active;
using level_walk::Object;
using level_walk::StatusOf;
constexpr HLOID LEADER = 0;
constexpr HLOID SQUAD[] = {0, 6, 7, 8};
constexpr HLOID TRUCK = 195;
constexpr HLOID HILL_SNIPER = 81;
constexpr HLOID NARROWS_JEEP = 48;
constexpr HLOID CONVOY[] = {266, 267};
constexpr HLOID CONVOY_MEN[] = {85, 86};
// Objectives of the level: the ride, the meeting, the jeep the meeting waits for.
constexpr int32_t OBJ_RIDE = 1;
constexpr int32_t OBJ_CONVOY = 3;
constexpr int32_t OBJ_JEEP = 6;
// Regions: past the stop, the village's edge, past it, the hill's foot, the
// meeting place and where the squad gathers.
constexpr int32_t PAST_THE_STOP = 21;
constexpr int32_t VILLAGE_GATE = 2;
constexpr int32_t PAST_THE_VILLAGE = 3;
constexpr int32_t HILL_FOOT = 5;
constexpr int32_t MEETING_PLACE = 10;
constexpr int32_t GATHER_POINT = 6;

class Tarvel01Walk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt() ||
            !std::filesystem::exists(DemoLevelSession::PackFolder() / "Levels" / "Tarvel01" / "Tarvel01.env"))
            GTEST_SKIP() << "the data pack with mission 1's level is not built";
    }
};

// The letter box's bars are shown (or closing in).
bool LetterBoxed()
{
    const int32_t bars = g_pScreenEffects ? g_pScreenEffects->GetBarState() : -1;
    return bars == CScreenEffects::BARS_CLOSING || bars == CScreenEffects::BARS_CLOSED;
}

bool Dead(HLOID id)
{
    return g_ScriptFunctionTable.UnitIsDead(id) != 0;
}

// The script's saved words the walk follows.
struct ScriptWords
{
    uint32_t flagsA = 0;
    int32_t phase = -1;
    int32_t introStep = -1;
    int32_t mainStep = -1;
    int32_t release = -1;
};

ScriptWords ReadScriptWords()
{
    ScriptWords words;
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || callbacks->LevelStateSize() != 136)
        return words;
    uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
    callbacks->LevelSaveState(slot);
    std::memcpy(&words.flagsA, slot + 20, 4);
    std::memcpy(&words.phase, slot + 28, 4);
    std::memcpy(&words.introStep, slot + 32, 4);
    std::memcpy(&words.mainStep, slot + 36, 4);
    std::memcpy(&words.release, slot + 108, 4);
    return words;
}

std::string Describe()
{
    const ScriptWords w = ReadScriptWords();
    return "phase " + std::to_string(w.phase) + " intro " + std::to_string(w.introStep) + " main " +
           std::to_string(w.mainStep) + " release " + std::to_string(w.release);
}

// The squad takes no harm on the way: the walk tests the mission's steps,
// not the fights.
void SpareTheSquad()
{
    for (HLOID id : SQUAD)
        if (CHLO* object = Object(id); object && object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

// A soldier put on the floor at the point, out of any vehicle (he is out
// by the next frame).
void PutAt(HLOID id, float x, float z)
{
    if (g_ScriptFunctionTable.GruntIsInVehicle(id, -1) == 1)
    {
        g_ScriptFunctionTable.GruntDisembarkVehicle(id, 1);
        CLevelWalker::Frame();
    }
    CHLO* object = Object(id);
    if (object && object->IsUnit() && static_cast<CHLOUnit*>(object)->instance)
        static_cast<CHLOUnit*>(object)->instance->SetPosition(FVEC3(x, 0.0f, z), 1);
}

// The ride: the letter box and the ride's camera, the truck drives, the
// strikes land, the presentation ends at its waypoint and the truck stops.
void RideUpTheValley()
{
    ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
    EXPECT_EQ(CLevelWalker::PlayerUnit()->id, LEADER) << "the leader is the player's soldier";
    EXPECT_EQ(g_ScriptFunctionTable.GruntIsInVehicle(LEADER, TRUCK), 1) << "the squad starts in its truck";
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().introStep == 1; }, 2000)) << Describe();
    EXPECT_FALSE(ReadScriptWords().flagsA & 0x10000000) << "the presentation runs";
    EXPECT_TRUE(LetterBoxed());
    EXPECT_EQ(StatusOf(OBJ_RIDE), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().introStep >= 2; }, 60000))
        << "the truck passes the end of the presentation; " << Describe();
    EXPECT_TRUE(ReadScriptWords().flagsA & 0x10000000) << "the presentation is over";
    EXPECT_FALSE(LetterBoxed());
    EXPECT_EQ(g_ScriptFunctionTable.GruntIsInVehicle(LEADER, TRUCK), 1) << "the ride goes on";
    EXPECT_TRUE(CLevelWalker::Until([] { return Dead(197); }, 30000)) << "the commander's strike";
    EXPECT_TRUE(CLevelWalker::Until([] { return Dead(198); }, 30000)) << "the second helicopter's strike";
    ASSERT_TRUE(CLevelWalker::Until([] { return StatusOf(OBJ_RIDE) == OBJECTIVE_STATUS_INACTIVE; }, 90000))
        << "the truck reaches its stop; " << Describe();
    EXPECT_EQ(ReadScriptWords().release, 0) << "the squad is not free while the men get out";
}

// The release: the two men out of the back run to cover, and the squad is
// free; the player gets out.
void TheSquadIsReleased()
{
    const bool released = CLevelWalker::Until([] { return ReadScriptWords().release != 0; }, 60000);
    EXPECT_TRUE(released) << "the men reach their cover; " << Describe();
    if (!released)
        return;
    EXPECT_EQ(g_ScriptFunctionTable.GruntIsInVehicle(6, TRUCK), 0);
    EXPECT_EQ(g_ScriptFunctionTable.GruntIsInVehicle(7, TRUCK), 0);
    PutAt(LEADER, 0, 7000);
    CLevelWalker::Frame();
    EXPECT_EQ(g_ScriptFunctionTable.GruntIsInVehicle(LEADER, TRUCK), 0);
}

// The first half: the briefing runs out past the stop, the guide runs ahead
// and the main steps take the squad through the village.
void ThroughTheVillage()
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(PAST_THE_STOP));
    ASSERT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().phase == 2; }, 120000))
        << "the briefing ends; " << Describe();
    EXPECT_TRUE(Active(276)) << "the guide runs ahead";
    ASSERT_TRUE(CLevelWalker::GoToRegion(VILLAGE_GATE));
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().mainStep == 1; }, 5000)) << Describe();
    EXPECT_TRUE(Active(278)) << "the villagers' car drives off";
    ASSERT_TRUE(CLevelWalker::GoToRegion(PAST_THE_VILLAGE));
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().mainStep == 2; }, 60000)) << Describe();
}

// The second half: the hill's sniper wakes, the convoy is called, the jeep
// at the narrows falls, the squad gathers and the closing wins the mission.
void ToTheConvoy()
{
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    ASSERT_TRUE(CLevelWalker::GoToRegion(HILL_FOOT));
    ASSERT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().mainStep == 4; }, 60000)) << Describe();
    EXPECT_TRUE(Active(HILL_SNIPER));
    ASSERT_TRUE(CLevelWalker::GoToRegion(MEETING_PLACE));
    ASSERT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().mainStep == 5; }, 5000)) << Describe();
    EXPECT_TRUE(Active(CONVOY[0]) && Active(CONVOY_MEN[1])) << "the convoy comes";
    // With the jeep standing the meeting waits.
    CLevelWalker::Wait(2000);
    EXPECT_EQ(ReadScriptWords().mainStep, 5);
    g_ScriptFunctionTable.UnitKill(NARROWS_JEEP, -1);
    EXPECT_TRUE(CLevelWalker::Until([] { return StatusOf(OBJ_JEEP) == OBJECTIVE_STATUS_COMPLETED; }, 10000));
    // With the sniper standing it still waits, and says so.
    CLevelWalker::Wait(1000);
    EXPECT_EQ(ReadScriptWords().mainStep, 5) << "met with the hill's sniper standing";
    g_ScriptFunctionTable.UnitKill(HILL_SNIPER, -1);
    const float spots[4][2] = {{-100, 16400}, {100, 16400}, {300, 16600}, {500, 16600}};
    ASSERT_TRUE(CLevelWalker::Until(
        [&spots]
        {
            for (size_t i = 0; i < 4; ++i)
                if (!Dead(SQUAD[i]))
                    PutAt(SQUAD[i], spots[i][0], spots[i][1]);
            return StatusOf(OBJ_CONVOY) == OBJECTIVE_STATUS_COMPLETED;
        },
        120000))
        << "the squad meets the convoy; " << Describe() << " 266 at " << Object(266)->GetPosition().z
        << " 267 at " << Object(267)->GetPosition().z;
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING)
        << "the meeting does not end the mission by itself";
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().mainStep >= 8; }, 5000)) << "the closing";
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 120000))
        << Describe();
    EXPECT_EQ(ReadScriptWords().mainStep, 16);
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
}
} // namespace

void WalkTarvel01ToItsEnd()
{
    SpareTheSquad();
    RideUpTheValley();
    if (::testing::Test::HasFatalFailure())
        return;
    TheSquadIsReleased();
    ThroughTheVillage();
    if (::testing::Test::HasFatalFailure())
        return;
    ToTheConvoy();
}

// The whole mission: the ride, the release, the village, the meeting and its
// closing, to the success screen, the squad whole or with a man fallen on
// the way (the living gather).
TEST_F(Tarvel01Walk, TheSquadRidesInAndMeetsTheConvoy)
{
    const struct
    {
        const char* tag;
        HLOID fallen; // -1: nobody
    } cases[] = {
        {"walk-t01-whole", -1},
        {"walk-t01-fallen-on-foot", 6},
        {"walk-t01-fallen-in-the-truck", 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel01.dll");
        ASSERT_FALSE(HasFatalFailure());
        SpareTheSquad();
        RideUpTheValley();
        ASSERT_FALSE(HasFatalFailure());
        TheSquadIsReleased();
        ThroughTheVillage();
        ASSERT_FALSE(HasFatalFailure());
        if (c.fallen >= 0)
        {
            static_cast<CHLOUnit*>(Object(c.fallen))->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
            g_ScriptFunctionTable.UnitKill(c.fallen, -1);
            ASSERT_TRUE(CLevelWalker::Until([&c] { return Dead(c.fallen); }, 10000));
        }
        ToTheConvoy();
        walker.Stop();
    }
}

// The truck destroyed before the presentation's end: the briefing goes on
// without it and the squad is free at once.
TEST_F(Tarvel01Walk, TheTruckLostOnTheRideFreesTheSquad)
{
    CLevelWalker walker("walk-t01-truck");
    walker.Start("Tarvel01.dll");
    ASSERT_FALSE(HasFatalFailure());
    SpareTheSquad();
    CLevelWalker::Wait(1000);
    ASSERT_EQ(ReadScriptWords().introStep, 1);
    g_ScriptFunctionTable.UnitKill(TRUCK, -1);
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().release != 0; }, 2000)) << Describe();
    EXPECT_GE(ReadScriptWords().introStep, 2) << "the briefing goes on";
    EXPECT_FALSE(LetterBoxed());
    PutAt(LEADER, 0, 2000);
    ASSERT_TRUE(CLevelWalker::GoToRegion(PAST_THE_STOP));
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().phase == 2; }, 120000))
        << "the briefing ends; " << Describe();
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    walker.Stop();
}

// Saved once through the village and loaded again: the mission plays on from
// there (the ride and the briefing not played again) to the same end.
TEST_F(Tarvel01Walk, AGameSavedHalfWayPlaysOnToTheEndWhenLoaded)
{
    CLevelWalker walker("walk-t01-save");
    walker.Start("Tarvel01.dll");
    ASSERT_FALSE(HasFatalFailure());
    SpareTheSquad();
    RideUpTheValley();
    ASSERT_FALSE(HasFatalFailure());
    TheSquadIsReleased();
    ThroughTheVillage();
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(1000);
    const ScriptWords before = ReadScriptWords();
    ASSERT_EQ(g_pGame->SaveGame("tarvel01-half", 0), 1);

    ASSERT_EQ(g_pGame->LoadGame("tarvel01-half"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    const ScriptWords after = ReadScriptWords();
    EXPECT_EQ(after.flagsA, before.flagsA);
    EXPECT_EQ(after.phase, 2);
    EXPECT_EQ(after.mainStep, before.mainStep);
    EXPECT_NE(after.release, 0) << "the squad stays free";
    CLevelWalker::Wait(2000);
    EXPECT_EQ(ReadScriptWords().phase, 2) << "the ride is not played again";
    EXPECT_EQ(g_ScriptFunctionTable.GruntIsInVehicle(LEADER, TRUCK), 0);
    SpareTheSquad();
    ToTheConvoy();
    walker.Stop();
}

// A convoy vehicle or one of its men lost once in play (where a player's
// fire can reach them): the players see it and the mission fails a moment
// later, with its failure screen; the first vehicle's man or the second
// vehicle, once the convoy came.
TEST_F(Tarvel01Walk, TheConvoyLostFailsTheMission)
{
    const struct
    {
        const char* tag;
        HLOID lost;
    } cases[] = {
        {"walk-t01-lost-man", CONVOY_MEN[1]},
        {"walk-t01-lost-vehicle", CONVOY[1]},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel01.dll");
        ASSERT_FALSE(HasFatalFailure());
        SpareTheSquad();
        CLevelWalker::Wait(3000);
        RideUpTheValley();
        ASSERT_FALSE(HasFatalFailure());
        TheSquadIsReleased();
        ThroughTheVillage();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(CLevelWalker::GoToRegion(HILL_FOOT));
        ASSERT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().mainStep == 4; }, 60000)) << Describe();
        ASSERT_TRUE(CLevelWalker::GoToRegion(MEETING_PLACE));
        ASSERT_TRUE(CLevelWalker::Until([&c] { return Active(c.lost); }, 60000))
            << c.lost << " comes into play";
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        g_ScriptFunctionTable.UnitKill(c.lost, -1);
        CLevelWalker::Wait(2600);
        EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "the players see the loss first";
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 1000));
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << "screen " << g_CurrentScreenId;
        walker.Stop();
    }
}
