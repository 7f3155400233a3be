// Mission 5 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the opening's lines, the squad advancing up
// the road through the three phases to the radar site, where the two dishes
// turn on their masts, and the six demolitions: at each target
// the leader sets a charge down in its region and goes back out of its
// blast until its fuse runs out, and the blast destroys the target; with
// the six down the way back opens and reaching the jeep wins the mission
// with its success screen. A game saved half-way plays on to the same end
// once loaded; the squad's jeep lost fails the mission a moment later, and
// charges set by targets and taken away again destroy nothing.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "anim/AnimInstance.h"
#include "anim/SimpleAnim.h"
#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "records/StatRecords.h"
#include "script/LevelScriptInterface.h"
#include "units/objects/HLOEvents.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

namespace
{
using level_walk::Active;
using level_walk::Object;
using level_walk::StatusOf;
constexpr HLOID LEADER = 0;
constexpr HLOID SQUAD[] = {0, 47, 43, 45};
constexpr HLOID JEEP = 371;
constexpr HLOID CHARGES[] = {500, 501, 502, 503, 504, 505};
// Objectives: the depot's three tanks, all six targets, back to the jeep.
constexpr int32_t OBJ_TANKS = 3;
constexpr int32_t OBJ_ALL = 5;
constexpr int32_t OBJ_BACK = 10;
// Regions: the road in, the checkpoint, the radar site, the guards' yard,
// the depot's gate, the jeep's.
constexpr int32_t ROAD_IN = 0;
constexpr int32_t CHECKPOINT = 1;
constexpr int32_t RADAR_SITE = 27;
constexpr int32_t GUARDS_YARD = 35;
constexpr int32_t DEPOT_GATE = 25;
constexpr int32_t BY_THE_JEEP = 39;

// The targets in the order the walk takes them, each with a spot in its
// region a step south of it and the spot the leader fires from.
struct Target
{
    HLOID id;
    float x, z;
};
constexpr Target kRadars[] = {{464, -1500, 5600}, {465, 1500, 5600}};
constexpr Target kGenerator[] = {{396, 0, 8000}};
constexpr Target kTanks[] = {{318, -1200, 10600}, {319, 0, 10600}, {320, 1200, 10600}};

class Tarvel05Walk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt() ||
            !std::filesystem::exists(DemoLevelSession::PackFolder() / "Levels" / "Tarvel05" / "Tarvel05.env"))
            GTEST_SKIP() << "the data pack with mission 5's level is not built";
    }
};

const ScriptFunctionTable& Game()
{
    return g_ScriptFunctionTable;
}

bool Dead(HLOID id)
{
    return Game().UnitIsDead(id) != 0;
}

// The script's saved words the walk follows.
struct ScriptWords
{
    uint32_t flagsA = 0;
    int32_t phase = -1;
    int32_t opening = -1;
    uint32_t flagsB = 0;
};

ScriptWords ReadScriptWords()
{
    ScriptWords words;
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || callbacks->LevelStateSize() != 52)
        return words;
    uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
    callbacks->LevelSaveState(slot);
    std::memcpy(&words.flagsA, slot + 0, 4);
    std::memcpy(&words.phase, slot + 4, 4);
    std::memcpy(&words.opening, slot + 24, 4);
    std::memcpy(&words.flagsB, slot + 48, 4);
    return words;
}

std::string Describe()
{
    const ScriptWords w = ReadScriptWords();
    return "phase " + std::to_string(w.phase) + " opening " + std::to_string(w.opening) + " A 0x" +
           std::to_string(w.flagsA) + " B " + std::to_string(w.flagsB);
}

// The squad and its jeep take no harm on the way (the blasts included): the
// walk tests the mission's steps, not the fights.
void SpareTheSquad()
{
    for (HLOID id : {SQUAD[0], SQUAD[1], SQUAD[2], SQUAD[3], JEEP})
        if (CHLO* object = Object(id); object && object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

// Frames until the test holds, the squad spared on each (the sides'
// refresh takes the sparing away).
bool Until(const std::function<bool()>& test, uint32_t ms)
{
    return CLevelWalker::Until(
        [&test]
        {
            SpareTheSquad();
            return test();
        },
        ms);
}

void Wait(uint32_t ms)
{
    Until([] { return false; }, ms);
}

// The player's soldier put on the floor at the point.
void PutAt(float x, float z)
{
    CHLOUnit* unit = CLevelWalker::PlayerUnit();
    if (unit && unit->instance)
        unit->instance->SetPosition(FVEC3(x, 0.0f, z), 1);
    CLevelWalker::Frame();
}

CHLOGrunt* Leader()
{
    CHLO* soldier = Object(LEADER);
    return soldier && soldier->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(soldier) : nullptr;
}

// The leader takes the item as the action key gives it him.
bool PickUp(HLOID item)
{
    CHLO* object = Object(item);
    CHLOGrunt* leader = Leader();
    if (!leader || !object || (object->type != HLOTYPE_ITEM && object->type != HLOTYPE_WEAPON))
        return false;
    const int32_t taken = leader->PickUpWithMessage(static_cast<CHLOItem*>(object));
    CLevelWalker::Frame();
    return taken != 0;
}

// A spare charge in the start yard, taken.
void TakeACharge(HLOID charge)
{
    PutAt(0.0f, 300.0f);
    EXPECT_TRUE(PickUp(charge)) << charge;
}

// A charge set down at the leader's feet, as placing one by hand sets it:
// laid where he stands, armed, and the level told of it.
void SetChargeDown(HLOID charge)
{
    CHLOGrunt* leader = Leader();
    // He settles where he was put before he kneels to it.
    Wait(400);
    CHLO* object = Object(charge);
    ASSERT_TRUE(leader && object && object->type == HLOTYPE_WEAPON) << charge;
    ASSERT_TRUE(leader->DropItem(static_cast<CHLOItem*>(object), 1)) << charge;
    // On its fuse, whichever mode a new charge starts in.
    static_cast<CHLOWeapon*>(object)->SetFireMode(FIREMODE_TIMED, 0);
    static_cast<CHLOWeapon*>(object)->Arm(leader);
    const ScriptVector3 at = Game().UnitGetPosition(LEADER);
    const float where[3] = {at.x, at.y, at.z};
    EventChargePlacedArgs args{where, LEADER, 1};
    g_pfnHLOLevelEvent(EVENT_CHARGE_PLACED, reinterpret_cast<int32_t*>(&args));
    CLevelWalker::Frame();
}

// The charge picked up again before it goes off.
bool TakeChargeBack(HLOID charge)
{
    return PickUp(charge);
}

// Each target: a charge set down a step south of it and the leader back down
// the road out of the blast until its fuse runs out; the blast destroys the
// target.
template <size_t N> void Demolish(const Target (&targets)[N], size_t& nextCharge)
{
    for (const Target& t : targets)
    {
        SCOPED_TRACE(t.id);
        ASSERT_FALSE(Dead(t.id));
        ASSERT_LT(nextCharge, std::size(CHARGES));
        TakeACharge(CHARGES[nextCharge]);
        PutAt(t.x, t.z - 200.0f);
        SetChargeDown(CHARGES[nextCharge++]);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        PutAt(t.x, t.z - 1600.0f);
        EXPECT_TRUE(Until([&t] { return Dead(t.id); }, 30000)) << "the blast destroys it";
    }
}

// How far the dish has turned about its joint, in degrees; -1 without its
// turning joint.
float DishAngle(HLOID dish)
{
    CHLO* object = Object(dish);
    auto* animated = object ? dynamic_cast<CAnimInstance*>(object->instance) : nullptr;
    return animated && animated->m_pSimpleAnim ? animated->m_pSimpleAnim->m_Angles[0].z : -1.0f;
}

// The opening plays its two lines, the squad goes up the road through the
// phases past the checkpoint to the radar site, where the dishes fall.
void UpTheRoad(size_t& nextCharge)
{
    ASSERT_TRUE(Until([] { return ReadScriptWords().opening == 3; }, 60000))
        << "the opening's lines; " << Describe();
    ASSERT_TRUE(CLevelWalker::GoToRegion(ROAD_IN));
    ASSERT_TRUE(Until([] { return ReadScriptWords().phase == 2; }, 2000)) << Describe();
    EXPECT_TRUE(Active(246)) << "the jeep comes down the road";
    ASSERT_TRUE(CLevelWalker::GoToRegion(CHECKPOINT));
    ASSERT_TRUE(Until([] { return ReadScriptWords().phase == 3; }, 2000)) << Describe();
    EXPECT_TRUE(Active(261) && Active(262)) << "the checkpoint's jeeps";
    ASSERT_TRUE(CLevelWalker::GoToRegion(RADAR_SITE));
    // The dishes turn on their masts, a second's turn at a time.
    float before[2] = {DishAngle(kRadars[0].id), DishAngle(kRadars[1].id)};
    Wait(1000);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_GE(before[i], 0.0f) << kRadars[i].id;
        EXPECT_NEAR(DishAngle(kRadars[i].id) - before[i], 40.0f, 4.0f) << kRadars[i].id;
    }
    Demolish(kRadars, nextCharge);
}

// The generator and the depot's tanks fall; the guard wave comes for the
// tanks, the last wave for all six, and the way back opens.
void ToTheDepotAndBack(size_t& nextCharge)
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(GUARDS_YARD));
    Wait(1000);
    EXPECT_TRUE(Active(423)) << "the guards' yard wakes";
    Demolish(kGenerator, nextCharge);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::GoToRegion(DEPOT_GATE));
    Wait(1000);
    Demolish(kTanks, nextCharge);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(Until([] { return StatusOf(OBJ_TANKS) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_TRUE(Until([] { return StatusOf(OBJ_ALL) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_TRUE(Until([] { return ReadScriptWords().flagsB & 0x4; }, 2000))
        << "the last wave; " << Describe();
    EXPECT_TRUE(Active(325));
    EXPECT_EQ(StatusOf(OBJ_BACK), OBJECTIVE_STATUS_ACTIVE) << "back to the jeep";
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    ASSERT_TRUE(CLevelWalker::GoToRegion(BY_THE_JEEP));
    EXPECT_TRUE(Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 10000))
        << Describe();
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
}
} // namespace

void WalkTarvel05ToItsEnd()
{
    SpareTheSquad();
    size_t nextCharge = 0;
    UpTheRoad(nextCharge);
    if (::testing::Test::HasFatalFailure())
        return;
    ToTheDepotAndBack(nextCharge);
}

// The whole mission: the opening, the road, the six demolitions and the way
// back to the jeep, to the success screen.
TEST_F(Tarvel05Walk, TheSquadDemolishesTheSixTargetsAndGetsBackToItsJeep)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a whole mission runs in the release build";
    CLevelWalker walker("walk-t05-whole");
    walker.Start("Tarvel05.dll");
    ASSERT_FALSE(HasFatalFailure());
    SpareTheSquad();
    size_t nextCharge = 0;
    UpTheRoad(nextCharge);
    ASSERT_FALSE(HasFatalFailure());
    ToTheDepotAndBack(nextCharge);
    walker.Stop();
}

// Saved once the dishes are down and loaded again: the mission plays on from
// there (the opening not played again) to the same end.
TEST_F(Tarvel05Walk, AGameSavedHalfWayPlaysOnToTheEndWhenLoaded)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a whole mission runs in the release build";
    CLevelWalker walker("walk-t05-save");
    walker.Start("Tarvel05.dll");
    ASSERT_FALSE(HasFatalFailure());
    SpareTheSquad();
    size_t nextCharge = 0;
    UpTheRoad(nextCharge);
    ASSERT_FALSE(HasFatalFailure());
    Wait(1000);
    const ScriptWords before = ReadScriptWords();
    ASSERT_EQ(g_pGame->SaveGame("tarvel05-half", 0), 1);

    ASSERT_EQ(g_pGame->LoadGame("tarvel05-half"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    const ScriptWords after = ReadScriptWords();
    EXPECT_EQ(after.flagsA, before.flagsA);
    EXPECT_EQ(after.phase, 3);
    EXPECT_EQ(after.opening, 3) << "the opening is not played again";
    for (const Target& t : kRadars)
        EXPECT_TRUE(Dead(t.id)) << t.id;
    EXPECT_FALSE(Dead(396));
    SpareTheSquad();
    ToTheDepotAndBack(nextCharge);
    walker.Stop();
}

// The squad's jeep destroyed: the players see it and the mission fails a
// moment later with its failure screen, at the start or half-way up the
// road.
TEST_F(Tarvel05Walk, TheJeepLostFailsTheMission)
{
    const struct
    {
        const char* tag;
        int32_t region; // where the leader is, -1: at the start
    } cases[] = {
        {"walk-t05-jeep-start", -1},
        {"walk-t05-jeep-checkpoint", CHECKPOINT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel05.dll");
        ASSERT_FALSE(HasFatalFailure());
        SpareTheSquad();
        Wait(3000);
        if (c.region >= 0)
        {
            ASSERT_TRUE(CLevelWalker::GoToRegion(ROAD_IN));
            ASSERT_TRUE(CLevelWalker::GoToRegion(c.region));
            ASSERT_TRUE(Until([] { return ReadScriptWords().phase == 3; }, 2000)) << Describe();
        }
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        Game().UnitKill(JEEP, -1);
        Wait(2600);
        EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "the players see the loss first";
        EXPECT_TRUE(Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 1000));
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << "screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// One charge set down by each of the depot's three tanks in turn and taken
// back before it goes off: the script sees each charge, but the tanks stand
// past the fuse's time, so their objective stays open and the guard wave
// stays in its barrack.
TEST_F(Tarvel05Walk, ChargesTakenAwayDestroyNothing)
{
    CLevelWalker walker("walk-t05-taken");
    walker.Start("Tarvel05.dll");
    ASSERT_FALSE(HasFatalFailure());
    SpareTheSquad();
    Wait(1000);
    const HLOID charge = CHARGES[0];
    TakeACharge(charge);
    for (size_t i = 0; i < std::size(kTanks); ++i)
    {
        const Target& t = kTanks[i];
        PutAt(t.x, t.z - 200.0f);
        SetChargeDown(charge);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(ReadScriptWords().flagsA & (0x10u << i)) << "the script saw the charge by " << t.id;
        EXPECT_TRUE(TakeChargeBack(charge)) << t.id;
    }
    Wait(15000);
    for (const Target& t : kTanks)
        EXPECT_FALSE(Dead(t.id)) << t.id;
    EXPECT_NE(StatusOf(OBJ_TANKS), OBJECTIVE_STATUS_COMPLETED);
    EXPECT_FALSE(Active(284)) << "the guard wave waits for the tanks' loss";
    EXPECT_FALSE(ReadScriptWords().flagsB & 0x8) << Describe();
    walker.Stop();
}
