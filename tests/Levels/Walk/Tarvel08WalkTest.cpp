// Mission 8 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the opening plays as the squad stands at
// the drop; the player defuses the six charges one by one with the use key,
// each charge's lamp going out; the vehicle is destroyed, which opens the way
// out; at the pick-up the end cut-scene plays and the mission is won, with
// its success screen. On the way the truck comes down to its yard and its
// crew and the squad talk. A game saved half-way plays on to the same end once
// loaded, the charges defused before the save staying defused. The whole
// squad killed, or a charge destroyed, fails the mission with its failure
// screen; one man lost does not keep the others from the end.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "render/screen/ScreenEffects.h"
#include "routing/WaypointManager.h"
#include "script/AnimSlots.h"
#include "script/LevelScriptInterface.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
using level_walk::Active;
using level_walk::Object;
using level_walk::StatusOf;
constexpr HLOID SQUAD[] = {0, 3, 4, 5};
constexpr HLOID VEHICLE = 71;
constexpr HLOID TRUCKMAN = 98;
constexpr HLOID PICKUP_TRUCK = 103;
// The charges in the order the squad meets them, the region each is defused
// from.
constexpr HLOID CHARGES[] = {161, 170, 171, 172, 173, 174};
constexpr int32_t CHARGE_REGIONS[] = {22, 23, 24, 25, 26, 27};
// The lamp beside each charge, out once it is defused.
constexpr int32_t CHARGE_LAMPS[] = {5, 6, 4, 7, 8, 9};
constexpr int32_t CHAIN_GATE = 1;
constexpr int32_t TRUCK_YARD = 7;
constexpr int32_t EXTRACTION = 28;
constexpr int32_t KEY_E = 18; // the use key
// Objectives of the level.
constexpr int32_t OBJ_OPENING = 1;
constexpr int32_t OBJ_CHARGES = 3;
constexpr int32_t OBJ_VEHICLE = 4;
constexpr int32_t OBJ_EXTRACTION = 5;

class Tarvel08Walk : public level_walk::PackWalk
{
};

// The script's saved words: the flag word, the opening and end phases, the
// work left on each charge.
struct ScriptWords
{
    uint32_t flags = 0;
    int32_t openingPhase = -1;
    int32_t endPhase = -1;
    int32_t briefingPhase = -1;
    float workLeft[6] = {};
};

ScriptWords ReadScriptWords()
{
    ScriptWords words;
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || callbacks->LevelStateSize() != 128)
        return words;
    uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
    callbacks->LevelSaveState(slot);
    std::memcpy(&words.flags, slot + 0, 4);
    std::memcpy(&words.openingPhase, slot + 24, 4);
    std::memcpy(&words.briefingPhase, slot + 28, 4);
    std::memcpy(&words.endPhase, slot + 32, 4);
    std::memcpy(words.workLeft, slot + 60, sizeof(words.workLeft));
    return words;
}

// The squad takes no harm on the way: the walk tests the mission's steps,
// not the fights.
void SpareTheSquad()
{
    for (HLOID id : SQUAD)
        if (CHLO* object = Object(id); object && object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

// Killed, whatever spared him before.
void Kill(HLOID id)
{
    if (CHLO* object = Object(id); object && object->IsUnit())
        static_cast<CHLOUnit*>(object)->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    g_ScriptFunctionTable.UnitKill(id, -1);
}

// The opening plays as the squad stands at the drop; it ends with the
// garrison in play and the first charge in the compound.
void PlayTheOpening()
{
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().openingPhase >= 1; }, 5000))
        << "the opening starts at the drop";
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().openingPhase == 8; }, 20000))
        << "opening phase " << ReadScriptWords().openingPhase;
    EXPECT_EQ(StatusOf(OBJ_OPENING), OBJECTIVE_STATUS_COMPLETED);
    EXPECT_TRUE(Active(CHARGES[0]));
    // The squad comes back into play at the opening's end.
    SpareTheSquad();
    ASSERT_TRUE(CLevelWalker::GoToRegion(CHAIN_GATE));
    EXPECT_TRUE(CLevelWalker::Until(
        []
        {
            for (HLOID charge : CHARGES)
                if (!Active(charge))
                    return false;
            return true;
        },
        2000))
        << "the chain's first line brings the other charges in";
}

// The text the script shows on the screen holds the words.
bool ScreenTextSays(const char16_t* words)
{
    return g_pScreenEffects && g_pScreenEffects->IsMessageActive() && g_pScreenEffects->GetMessage() &&
           std::u16string(g_pScreenEffects->GetMessage()).find(words) != std::u16string::npos;
}

// The player stands in the charge's place, sees the prompt, faces the
// charge and presses the use key.
void StartDefusing(size_t i)
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(CHARGE_REGIONS[i]));
    EXPECT_TRUE(CLevelWalker::Until([] { return ScreenTextSays(u"to defuse the charge"); }, 8000))
        << "the prompt beside the charge";
    // His look turns from where the view is, which has caught up by now.
    ASSERT_TRUE(CLevelWalker::AimAt(CHARGES[i]));
    CLevelWalker::Press(KEY_E, 2);
}

// He works at it until it is defused; its lamp goes out.
void DefuseCharge(size_t i)
{
    SCOPED_TRACE(CHARGES[i]);
    EXPECT_EQ(g_ScriptFunctionTable.IsLightOn(CHARGE_LAMPS[i]), 1) << "the lamp burns by a live charge";
    StartDefusing(i);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(CLevelWalker::Until([i] { return ReadScriptWords().workLeft[i] == 0.0f; }, 30000))
        << "work left " << ReadScriptWords().workLeft[i];
    // (the sixth shows the objective's own words)
    EXPECT_TRUE(CLevelWalker::Until([] { return ScreenTextSays(u"is defused"); }, 1000));
    CLevelWalker::Wait(400);
    EXPECT_EQ(g_ScriptFunctionTable.IsLightOn(CHARGE_LAMPS[i]), 0) << "the lamp goes out";
}

// The second half: the last charges, the vehicle destroyed, the pick-up
// reached; the end cut-scene plays and the mission is won.
void FinishTheMission(size_t firstCharge)
{
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    for (size_t i = firstCharge; i < 6; ++i)
        DefuseCharge(i);
    EXPECT_TRUE(CLevelWalker::Until([] { return StatusOf(OBJ_CHARGES) == OBJECTIVE_STATUS_COMPLETED; }, 2000))
        << "the sixth charge completes the objective";
    // In the truck's yard the truck comes down with its men, and its crew
    // and the squad talk it through to the end.
    ASSERT_TRUE(CLevelWalker::GoToRegion(TRUCK_YARD));
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().briefingPhase == 5; }, 90000))
        << "briefing phase " << ReadScriptWords().briefingPhase;
    // The first of the truck's men killed sends the vehicle out; it is
    // destroyed, which opens the way out.
    g_ScriptFunctionTable.UnitKill(TRUCKMAN, -1);
    ASSERT_TRUE(CLevelWalker::Until([] { return Active(VEHICLE); }, 5000)) << "the vehicle comes out";
    g_ScriptFunctionTable.UnitKill(VEHICLE, -1);
    EXPECT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJ_VEHICLE) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_EQ(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_ACTIVE);
    ASSERT_TRUE(CLevelWalker::GoToRegion(EXTRACTION));
    EXPECT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJ_EXTRACTION) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().endPhase >= 1; }, 10000))
        << "the end cut-scene starts";
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().endPhase >= 8; }, 40000))
        << "the squad boards the truck; end phase " << ReadScriptWords().endPhase;
    EXPECT_TRUE(Active(PICKUP_TRUCK));
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 30000))
        << "end phase " << ReadScriptWords().endPhase;
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
}
} // namespace

void WalkTarvel08ToItsEnd()
{
    SpareTheSquad();
    PlayTheOpening();
    if (::testing::Test::HasFatalFailure())
        return;
    for (size_t i = 0; i < 3; ++i)
        DefuseCharge(i);
    FinishTheMission(3);
}

// The mission to its end, the squad whole or with a man fallen on the way
// (the end gathers whoever lives).
TEST_F(Tarvel08Walk, TheSquadDefusesTheChargesAndTheMissionIsWon)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a walk to the mission's end";
    const struct
    {
        const char* tag;
        HLOID fallen; // -1: nobody
    } cases[] = {
        {"walk-t08-whole", -1},
        {"walk-t08-fallen", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel08.dll");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
        EXPECT_EQ(CLevelWalker::PlayerUnit()->id, SQUAD[0]) << "the squad's leader is the player's soldier";
        SpareTheSquad();
        PlayTheOpening();
        ASSERT_FALSE(HasFatalFailure());
        for (size_t i = 0; i < 3; ++i)
            DefuseCharge(i);
        if (c.fallen >= 0)
        {
            Kill(c.fallen);
            CLevelWalker::Wait(2000);
            EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "one man lost fails nothing";
        }
        FinishTheMission(3);
        walker.Stop();
    }
}

// Saved with three charges defused and loaded again: the mission plays on
// from there (its opening not played again, the defused charges' lamps out)
// to the same end.
TEST_F(Tarvel08Walk, AGameSavedHalfWayPlaysOnToTheEndWhenLoaded)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a walk to the mission's end";
    CLevelWalker walker("walk-t08-save");
    walker.Start("Tarvel08.dll");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    SpareTheSquad();
    PlayTheOpening();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (size_t i = 0; i < 3; ++i)
        DefuseCharge(i);
    // The fourth charge half done: the work done is kept.
    StartDefusing(3);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().workLeft[3] < 20.0f; }, 10000));
    const ScriptWords before = ReadScriptWords();
    ASSERT_EQ(g_pGame->SaveGame("tarvel08-half", 0), 1);

    ASSERT_EQ(g_pGame->LoadGame("tarvel08-half"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    const ScriptWords after = ReadScriptWords();
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.openingPhase, 8) << "the opening is not played again";
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(after.workLeft[i], 0.0f) << CHARGES[i];
        EXPECT_EQ(g_ScriptFunctionTable.IsLightOn(CHARGE_LAMPS[i]), 0) << "the lamp stays out";
    }
    EXPECT_EQ(after.workLeft[3], before.workLeft[3]) << "the work on the fourth charge is kept";
    EXPECT_EQ(StatusOf(OBJ_OPENING), OBJECTIVE_STATUS_COMPLETED);
    EXPECT_EQ(StatusOf(OBJ_CHARGES), OBJECTIVE_STATUS_ACTIVE);
    CLevelWalker::Wait(2000);
    EXPECT_EQ(ReadScriptWords().openingPhase, 8) << "the opening is not started again";
    SpareTheSquad();
    // The player kneels at the fourth charge still, and finishes it.
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().workLeft[3] == 0.0f; }, 30000))
        << "work left " << ReadScriptWords().workLeft[3];
    FinishTheMission(4);
    walker.Stop();
}

// The whole squad killed, or a charge destroyed by a shot (it can never be
// defused): the mission is lost and its failure screen shows. The squad's
// leader alone plays on.
TEST_F(Tarvel08Walk, TheSquadsDeathOrALostChargeFailsTheMission)
{
    const struct
    {
        const char* tag;
        std::initializer_list<HLOID> killed; // all but the last leave the mission running
    } cases[] = {
        {"walk-t08-squad", {5, 4, 3, 0}},
        {"walk-t08-charge", {170}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel08.dll");
        ASSERT_FALSE(HasFatalFailure());
        PlayTheOpening();
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        for (auto it = c.killed.begin(); it + 1 != c.killed.end(); ++it)
            Kill(*it);
        CLevelWalker::Wait(2000);
        EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        Kill(*(c.killed.end() - 1));
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 30000));
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << "screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// The squad in the truck's yard brings the truck in, in its gunner's sight
// from the start: it drives down the east side all the same, its gunner
// firing, to its stop, where its men get out.
TEST_F(Tarvel08Walk, TheTruckComesDownTheEastSideAndItsMenGetOut)
{
    constexpr HLOID TRUCK = 178;
    constexpr int32_t TRUCK_STOP = 57;
    CLevelWalker walker("walk-t08-truck");
    walker.Start("Tarvel08.dll");
    ASSERT_FALSE(HasFatalFailure());
    PlayTheOpening();
    ASSERT_FALSE(HasFatalFailure());
    CHLO* truck = Object(TRUCK);
    CHLO* man = Object(TRUCKMAN);
    ASSERT_TRUE(truck && man && man->type == HLOTYPE_GRUNT);
    const FVEC3 start = truck->GetPosition();
    ASSERT_TRUE(CLevelWalker::GoToRegion(TRUCK_YARD));
    ASSERT_TRUE(CLevelWalker::Until([] { return Active(TRUCK); }, 2000)) << "the yard brings the truck in";
    const FVEC3 stop = g_pWaypointManager->GetPosition(TRUCK_STOP);
    EXPECT_TRUE(CLevelWalker::Until(
        [&]
        {
            const FVEC3 d = truck->GetPosition() - stop;
            return d.x * d.x + d.z * d.z < 400.0f * 400.0f;
        },
        60000))
        << "the truck has come " << Length(truck->GetPosition() - start) << " from its start";
    EXPECT_TRUE(CLevelWalker::Until([man] { return !static_cast<CHLOGrunt*>(man)->vehicle; }, 10000))
        << "its men get out at its stop";
    walker.Stop();
}

// Every animation the script loads by name is in the pack: the defusing
// kneel, the officer's and the prisoner's scripted pose, the man leaning on
// the pick-up and his wave.
TEST_F(Tarvel08Walk, TheAnimationsTheScriptLoadsAreInThePack)
{
    CLevelWalker walker("walk-t08-anims");
    walker.Start("Tarvel08.dll");
    ASSERT_FALSE(HasFatalFailure());
    for (const char* slot : {"DEFUSE_NUKE", "SCRIPTED_ANIM_1", "SCRIPTED_ANIM_2", "SCRIPTED_ANIM_5"})
    {
        const int32_t index = FindAnimSlot(slot);
        ASSERT_GE(index, 0) << slot;
        EXPECT_NE(AnimSlotTable[index].anim, nullptr) << slot;
    }
    walker.Stop();
}
