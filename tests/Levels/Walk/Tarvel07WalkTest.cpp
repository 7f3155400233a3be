// Mission 7 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the truck of the opening drives to its stop
// and its driver gets out; the leader defuses the four charges of the hall,
// each light going from red through yellow to green, works the lever that
// unlocks the fifth and defuses it; out of the works the reinforcements come,
// the road to the extraction is taken and the squad gathered at the
// extraction point ends the mission with its success screen (after the gas,
// the far end does). A truck lost in the opening does not hold it. A game
// saved half-way plays on to the same end once loaded. The squad's death
// fails the mission, and so does the gas once a tank of it is broken.

#include "Levels/Tarvel07/Tarvel07Charges.h"
#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "render/lights/Lights.h"
#include "script/LevelScriptInterface.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using level_walk::Active;
using level_walk::Object;
using level_walk::StatusOf;
constexpr HLOID LEADER = 0;
constexpr HLOID SQUAD[] = {0, 17, 19, 18};
constexpr HLOID TRUCK = 140;
constexpr HLOID DRIVER = 139;
constexpr HLOID GAS_TANK = 328;
constexpr HLOID RUBBLE = 295;
// The soldiers of the three reinforcement points.
constexpr HLOID REINFORCEMENTS[] = {181, 182, 183, 184, 185, 186};
// Key as DirectInput numbers it, bound by the pack's "default.key".
constexpr int32_t KEY_E = 18;
constexpr int32_t TRUCK_STOP = 75;
constexpr int32_t LEVER_PLACE = 55;
constexpr int32_t WORKS_EXIT = 6;
constexpr int32_t LOADING_WEST = 49;
constexpr int32_t EXTRACTION_ROAD = 48;
constexpr int32_t FAR_END = 7;
constexpr int32_t BREACH = 40;
// Objectives of the level: the charges, leaving the works, the extraction
// (the far end), the road to it.
constexpr int32_t OBJ_CHARGES = 2;
constexpr int32_t OBJ_LEAVE = 4;
constexpr int32_t OBJ_EXTRACTION = 5;
constexpr int32_t OBJ_ROAD = 7;
// Bits of the script's second flag word.
constexpr uint32_t B_FIFTH_UNLOCKED = 0x200;
constexpr uint32_t B_REINFORCEMENTS = 0x400;
constexpr uint32_t B_LINK_42_43 = 0x1000;
constexpr uint32_t B_GAS_RELEASED = 0x10000;
constexpr uint32_t B_EXTRACTION_OPEN = 0x200000;
constexpr uint32_t B_REINFORCEMENTS_CLOSED = 0x400000;
constexpr uint32_t B_ENDED = 0x800000;
constexpr uint32_t A_CHOKING = 0x1000;

class Tarvel07Walk : public level_walk::PackWalk
{
};

// The script's saved words: its two flag words, the opening's state, each
// charge's worker and the work left on it.
struct ScriptWords
{
    uint32_t flagsA = 0;
    uint32_t flagsB = 0;
    int32_t opening = -1;
    HLOID workers[5] = {-1, -1, -1, -1, -1};
    float workLeft[5] = {};
};

ScriptWords ReadScriptWords()
{
    ScriptWords words;
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || callbacks->LevelStateSize() != 136)
        return words;
    uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
    callbacks->LevelSaveState(slot);
    std::memcpy(&words.flagsA, slot + 0, 4);
    std::memcpy(words.workers, slot + 60, 20);
    std::memcpy(words.workLeft, slot + 80, 20);
    std::memcpy(&words.opening, slot + 100, 4);
    std::memcpy(&words.flagsB, slot + 132, 4);
    return words;
}

// The light's colour as the level shows it.
CColour LightColour(int32_t light)
{
    const LightRecord* record = g_pLights ? g_pLights->GetLight(light) : nullptr;
    return record ? record->requestedDiffuse : CColour(-1.0f, -1.0f, -1.0f, -1.0f);
}

bool IsRed(const CColour& c)
{
    return c.r > 0.9f && c.g < 0.3f;
}
bool IsYellow(const CColour& c)
{
    return c.r > 0.9f && c.g > 0.9f;
}
bool IsGreen(const CColour& c)
{
    return c.r < 0.1f && c.g > 0.9f;
}

// The squad takes no harm on the way (the walk tests the mission's steps,
// not the fights). The level's start sets each side's damage itself, so the
// squad is spared once it plays.
void SpareTheSquad()
{
    for (HLOID id : SQUAD)
        if (CHLO* object = Object(id); object && object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

// A soldier put on the floor at the point.
void PutAt(HLOID id, float x, float z)
{
    CHLO* object = Object(id);
    if (object && object->IsUnit() && static_cast<CHLOUnit*>(object)->instance)
        static_cast<CHLOUnit*>(object)->instance->SetPosition(FVEC3(x, 0.0f, z), 1);
}

// The leader turned to face the point, as the player's mouse turns him.
void Face(const FVEC3& point)
{
    CHLOUnit* leader = CLevelWalker::PlayerUnit();
    const FVEC3 at = leader->GetPosition();
    leader->SetRotation(FVEC3(0.0f, std::atan2(point.x - at.x, point.z - at.z) * 57.29578f, 0.0f));
}

// The opening: the truck drives down the yard to its stop, its driver gets
// out and the player has his squad back.
void PlayTheOpening()
{
    ASSERT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().opening == 1; }, 2000))
        << "the squad on the landing starts the opening";
    EXPECT_TRUE(Active(TRUCK));
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().opening == 2; }, 20000))
        << "the truck reaches its stop";
    const FVEC3 stop = g_pWaypointManager->GetPosition(TRUCK_STOP);
    const FVEC3 truck = Object(TRUCK)->GetPosition();
    EXPECT_LT(std::hypot(truck.x - stop.x, truck.z - stop.z), 300.0f) << "the truck stands at its stop";
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().opening == 6; }, 20000))
        << "opening state " << ReadScriptWords().opening;
    EXPECT_EQ(g_ScriptFunctionTable.GruntIsInVehicle(DRIVER, TRUCK), 0) << "the driver got out";
    SpareTheSquad();
}

// The leader defuses the charge as a player does: standing at it, facing
// it, ACTION; the light goes from red through yellow to green.
void Defuse(int32_t index)
{
    SCOPED_TRACE("charge " + std::to_string(index));
    const Tarvel07Charge& charge = TARVEL07_CHARGES[index];
    ASSERT_TRUE(CLevelWalker::GoToRegion(charge.region));
    Face(g_pWaypointManager->GetPosition(charge.waypoint));
    CLevelWalker::Wait(400);
    CLevelWalker::Press(KEY_E, 3);
    ASSERT_EQ(ReadScriptWords().workers[index], LEADER) << "the leader works on the charge";
    bool red = false, yellow = false, green = false;
    EXPECT_TRUE(CLevelWalker::Until(
        [&]
        {
            const CColour c = LightColour(charge.light);
            red = red || IsRed(c);
            yellow = yellow || IsYellow(c);
            green = green || IsGreen(c);
            return ReadScriptWords().workLeft[index] <= 0.0f;
        },
        30000));
    CLevelWalker::Wait(400);
    EXPECT_TRUE(red && yellow && IsGreen(LightColour(charge.light)))
        << "red " << red << " yellow " << yellow << " green " << green;
    EXPECT_EQ(ReadScriptWords().workers[index], -1) << "the leader is done with it";
}

// The fifth charge: refused until the lever is worked, then defused; the
// charges done, the squad is to leave the works.
void DefuseTheFifth()
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(TARVEL07_CHARGES[4].region));
    Face(g_pWaypointManager->GetPosition(TARVEL07_CHARGES[4].waypoint));
    CLevelWalker::Wait(400);
    CLevelWalker::Press(KEY_E, 3);
    CLevelWalker::Wait(1000);
    EXPECT_EQ(ReadScriptWords().workers[4], -1) << "the locked charge refuses the work";
    // The lever, on the north wall of its place.
    ASSERT_TRUE(CLevelWalker::GoToRegion(LEVER_PLACE));
    CLevelWalker::PlayerUnit()->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    CLevelWalker::Wait(400);
    CLevelWalker::Press(KEY_E, 3);
    EXPECT_TRUE(CLevelWalker::Until([] { return (ReadScriptWords().flagsB & B_FIFTH_UNLOCKED) != 0; }, 8000))
        << "the lever unlocks the fifth charge";
    CLevelWalker::Wait(6000); // the lever's camera returns to the player
    Defuse(4);
    EXPECT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJ_CHARGES) == OBJECTIVE_STATUS_COMPLETED; }, 2000));
    EXPECT_EQ(StatusOf(OBJ_LEAVE), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_TRUE(Active(104) && Active(105) && Active(178)) << "the control rooms' guards wake";
    CLevelWalker::Wait(6000);
    // The squad beats them.
    for (HLOID id : {104, 105, 178})
        g_ScriptFunctionTable.UnitKill(id, -1);
}

// Out of the works the reinforcements come; the road to the extraction is
// taken, the squad gathers at the extraction point and the mission is won.
// After the gas, the gathering no longer ends the mission: the squad is
// picked up at the far end, whose objective ends it.
void Extract(bool gas)
{
    SpareTheSquad();
    // The squad beats the men still up behind it in the gate's yard and the
    // hall (the crates across the gate's yard keep them from its fire on the
    // landing): the reinforcements need room among the soldiers in play.
    std::vector<HLOID> behind;
    g_pHLOManager->ForEachActive(1, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     if (object->GetPosition().z < 8000.0f)
                                         behind.push_back(object->id);
                                 });
    for (HLOID id : behind)
        g_ScriptFunctionTable.UnitKill(id, -1);
    ASSERT_TRUE(CLevelWalker::GoToRegion(WORKS_EXIT));
    EXPECT_TRUE(CLevelWalker::Until([] { return StatusOf(OBJ_LEAVE) == OBJECTIVE_STATUS_COMPLETED; }, 3000));
    ASSERT_TRUE(CLevelWalker::GoToRegion(LOADING_WEST));
    EXPECT_TRUE(CLevelWalker::Until([] { return (ReadScriptWords().flagsB & B_REINFORCEMENTS) != 0; }, 3000));
    EXPECT_EQ(StatusOf(OBJ_ROAD), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_TRUE(CLevelWalker::Until(
        []
        {
            for (HLOID id : REINFORCEMENTS)
                if (Active(id))
                    return true;
            return false;
        },
        15000))
        << "the reinforcements come";
    ASSERT_TRUE(CLevelWalker::GoToRegion(EXTRACTION_ROAD));
    EXPECT_TRUE(CLevelWalker::Until([] { return StatusOf(OBJ_ROAD) == OBJECTIVE_STATUS_COMPLETED; }, 3000));
    EXPECT_TRUE(ReadScriptWords().flagsB & B_REINFORCEMENTS_CLOSED);
    EXPECT_EQ(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_TRUE(
        CLevelWalker::Until([] { return (ReadScriptWords().flagsB & B_EXTRACTION_OPEN) != 0; }, 3000));
    if (gas)
    {
        g_ScriptFunctionTable.UnitKill(GAS_TANK, -1);
        EXPECT_TRUE(
            CLevelWalker::Until([] { return (ReadScriptWords().flagsB & B_GAS_RELEASED) != 0; }, 2000));
    }
    // The reinforcements are beaten; the living squad gathers.
    for (HLOID id : REINFORCEMENTS)
        g_ScriptFunctionTable.UnitKill(id, -1);
    const float spots[4][2] = {{-300, 11700}, {-100, 11800}, {100, 11800}, {300, 11700}};
    for (size_t i = 0; i < 4; ++i)
        PutAt(SQUAD[i], spots[i][0], spots[i][1]);
    if (gas)
    {
        CLevelWalker::Wait(10000);
        EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING)
            << "the gathering ends nothing after the gas";
        // One soldier at the far end is not the squad picked up.
        ASSERT_TRUE(CLevelWalker::GoToRegion(FAR_END));
        CLevelWalker::Wait(3000);
        EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "the leader alone at the far end";
        EXPECT_EQ(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_ACTIVE);
        // The squad but one, who fell in the gas, gathers there.
        g_ScriptFunctionTable.UnitKill(SQUAD[1], -1);
        const float farEnd[3][2] = {{-100, 12350}, {100, 12350}, {300, 12350}};
        for (size_t i = 0; i < 3; ++i)
            PutAt(SQUAD[i + (i > 0 ? 1 : 0)], farEnd[i][0], farEnd[i][1]);
    }
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 20000))
        << "flags " << std::hex << ReadScriptWords().flagsB;
    if (gas)
        EXPECT_EQ(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_COMPLETED) << "the far end's objective ended it";
    else
    {
        EXPECT_TRUE(ReadScriptWords().flagsB & B_ENDED) << "the script's extraction ended the mission";
        EXPECT_NE(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_COMPLETED) << "not the far end's objective";
    }
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
}
} // namespace

void WalkTarvel07ToItsEnd()
{
    PlayTheOpening();
    for (int32_t i = 0; i < 4; ++i)
        Defuse(i);
    DefuseTheFifth();
    if (::testing::Test::HasFatalFailure())
        return;
    Extract(false);
}

// The mission to its end: the opening, the five charges, the reinforcements
// and the extraction; with a gas tank broken on the way, the far end.
TEST_F(Tarvel07Walk, TheSquadDefusesTheChargesAndIsExtracted)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a long walk";
    const struct
    {
        const char* tag;
        bool gas;
    } cases[] = {
        {"walk-t07-win", false},
        {"walk-t07-win-gas", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel07.dll");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(CLevelWalker::PlayerUnit()->id, LEADER) << "the leader is the player's soldier";
        PlayTheOpening();
        for (int32_t i = 0; i < 4; ++i)
            Defuse(i);
        DefuseTheFifth();
        Extract(c.gas);
        walker.Stop();
    }
}

// The squad told to follow its leader from the landing while he stands
// in the gate's yard, in the hall and at its end: the grid of the ground
// cannot pass the gate, the hall's doorway or the way past the crates at
// its end, and the level's route markers through them bring every man
// after him.
TEST_F(Tarvel07Walk, TheSquadFollowsItsLeaderThroughTheGateAndUpTheHall)
{
    CLevelWalker walker("walk-t07-follow");
    walker.Start("Tarvel07.dll");
    ASSERT_FALSE(HasFatalFailure());
    PlayTheOpening();
    ASSERT_FALSE(HasFatalFailure());
    const auto allNear = [](float z)
    {
        const FVEC3 at = Object(LEADER)->GetPosition();
        for (HLOID id : SQUAD)
        {
            const FVEC3 there = Object(id)->GetPosition();
            if (std::hypot(there.x - at.x, there.z - at.z) > 700.0f || there.z < z)
                return false;
        }
        return true;
    };
    const struct
    {
        float z;
        const char* where;
    } stands[] = {{2300.0f, "the gate's yard"}, {3500.0f, "the hall"}, {6400.0f, "the hall's end"}};
    for (const auto& stand : stands)
    {
        SCOPED_TRACE(stand.where);
        PutAt(LEADER, 0.0f, stand.z);
        static_cast<CHLOGrunt*>(Object(LEADER))->OrderSquadFollow();
        EXPECT_TRUE(CLevelWalker::Until([&] { return allNear(stand.z - 700.0f); }, 60000))
            << "the squad follows him: " << [] {
                   std::string at;
                   for (HLOID id : SQUAD)
                       at += " " + std::to_string(int(Object(id)->GetPosition().x)) + "," +
                             std::to_string(int(Object(id)->GetPosition().z));
                   return at;
               }();
    }
    walker.Stop();
}

// The truck of the opening destroyed on its way: the opening does not wait
// for it for ever and hands the squad back to the player.
TEST_F(Tarvel07Walk, AnOpeningTruckLostOnItsWayDoesNotHoldTheOpening)
{
    CLevelWalker walker("walk-t07-truck");
    walker.Start("Tarvel07.dll");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().opening == 1; }, 2000));
    g_ScriptFunctionTable.UnitKill(TRUCK, -1);
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().opening == 6; }, 45000))
        << "opening state " << ReadScriptWords().opening;
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    walker.Stop();
}

// The rubble of the breach is a feature, never a door: standing before it
// the player is told to blow it; blown, the way through is linked for the
// soldiers' routes and the hint is gone.
TEST_F(Tarvel07Walk, TheRubbleOfTheBreachIsBlownOpen)
{
    CLevelWalker walker("walk-t07-breach");
    walker.Start("Tarvel07.dll");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(Object(RUBBLE), nullptr);
    EXPECT_EQ(Object(RUBBLE)->type, HLOTYPE_FEATURE);
    PlayTheOpening();
    ASSERT_TRUE(CLevelWalker::GoToRegion(BREACH));
    EXPECT_TRUE(CLevelWalker::UntilPrompt(u"rubble", 2000)) << "the hint shows";
    g_ScriptFunctionTable.UnitKill(RUBBLE, -1);
    EXPECT_TRUE(CLevelWalker::Until([] { return (ReadScriptWords().flagsB & B_LINK_42_43) != 0; }, 2000))
        << "the way through is linked";
    CLevelWalker::Wait(200);
    CLevelWalker::TakePrompt();
    CLevelWalker::Wait(400);
    EXPECT_TRUE(CLevelWalker::TakePrompt().empty()) << "the hint is gone";
    walker.Stop();
}

// Saved with two charges defused and loaded again: the work done is kept,
// the lights show it, and the mission plays on to the same end.
TEST_F(Tarvel07Walk, AGameSavedHalfWayPlaysOnToTheEndWhenLoaded)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a long walk";
    CLevelWalker walker("walk-t07-save");
    walker.Start("Tarvel07.dll");
    ASSERT_FALSE(HasFatalFailure());
    PlayTheOpening();
    Defuse(0);
    Defuse(1);
    const ScriptWords before = ReadScriptWords();
    ASSERT_EQ(g_pGame->SaveGame("tarvel07-half", 0), 1);

    ASSERT_EQ(g_pGame->LoadGame("tarvel07-half"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    const ScriptWords after = ReadScriptWords();
    EXPECT_EQ(after.flagsA, before.flagsA);
    EXPECT_EQ(after.flagsB, before.flagsB);
    EXPECT_EQ(after.opening, 6) << "the opening is not played again";
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(after.workLeft[i], before.workLeft[i]) << "charge " << i;
    CLevelWalker::Wait(1000);
    EXPECT_EQ(ReadScriptWords().opening, 6);
    for (int32_t i : {0, 1})
        EXPECT_TRUE(IsGreen(LightColour(TARVEL07_CHARGES[i].light))) << "charge " << i << " stays defused";
    EXPECT_EQ(StatusOf(OBJ_CHARGES), OBJECTIVE_STATUS_ACTIVE);
    SpareTheSquad();
    Defuse(2);
    Defuse(3);
    DefuseTheFifth();
    Extract(false);
    walker.Stop();
}

// The squad killed, or choked by the gas of a broken tank (the works' guards
// gone, so that only the gas harms them): the mission is lost and its
// failure screen shows.
TEST_F(Tarvel07Walk, TheSquadsDeathOrTheGasFailsTheMission)
{
    const struct
    {
        const char* tag;
        bool gas;
    } cases[] = {
        {"walk-t07-killed", false},
        {"walk-t07-gas", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel07.dll");
        ASSERT_FALSE(HasFatalFailure());
        CLevelWalker::Wait(2000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        if (c.gas)
        {
            for (HLOID id = 1; id < 400; ++id)
                if (CHLO* object = Object(id); object && object->type == HLOTYPE_GRUNT && object->side == 1)
                    g_ScriptFunctionTable.UnitDeactivate(id);
            g_ScriptFunctionTable.UnitKill(GAS_TANK, -1);
            EXPECT_TRUE(
                CLevelWalker::Until([] { return (ReadScriptWords().flagsB & B_GAS_RELEASED) != 0; }, 2000))
                << "the broken tank lets the gas out";
            EXPECT_TRUE(
                CLevelWalker::Until([] { return (ReadScriptWords().flagsA & A_CHOKING) != 0; }, 20000))
                << "the squad chokes";
            const float health = static_cast<CHLOUnit*>(Object(LEADER))->health;
            CLevelWalker::Wait(3000);
            EXPECT_LT(static_cast<CHLOUnit*>(Object(LEADER))->health, health) << "the gas harms the leader";
        }
        else
            for (HLOID id : SQUAD)
                g_ScriptFunctionTable.UnitKill(id, -1);
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 120000));
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << "screen " << g_CurrentScreenId;
        walker.Stop();
    }
}
