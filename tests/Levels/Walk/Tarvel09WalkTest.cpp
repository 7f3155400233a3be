// Mission 9 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the officer's opening plays and his car
// leaves; the squad reaches the garage, meets the contact in the lobby, whose
// talk with the fourth man opens the store; once the store's guards are down
// and the squad stands in it the end cut-scene plays and the mission is won,
// with its success screen. A game saved half-way plays on to the same end
// once loaded, its opening not played again. The contact's death, or the
// squad's, fails the mission with its failure screen.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "script/LevelScriptInterface.h"
#include "units/objects/HLODoor.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "units/soldier/HLOGrunt.h"
#include "world/SwitchManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
using level_walk::Active;
using level_walk::DoorOpening;
using level_walk::Object;
using level_walk::StatusOf;
constexpr HLOID FOURTH_MAN = 3;
constexpr HLOID OFFICER = 149;
constexpr HLOID OFFICERS_CAR = 145;
constexpr HLOID CONTACT = 341;
constexpr HLOID STORE_DOOR = 386;
constexpr HLOID GARAGE_DOORS[] = {311, 312};
constexpr HLOID STORE_GUARDS[] = {342, 343};
constexpr HLOID SQUAD[] = {0, 1, 2, 3};
constexpr int32_t GARAGE_FRONT = 20;
constexpr int32_t LOBBY = 34;
constexpr int32_t STORE = 33;
// Objectives of the level: reach the garage, meet the contact, take the store.
constexpr int32_t OBJ_GARAGE = 1;
constexpr int32_t OBJ_STORE = 4;
constexpr int32_t OBJ_LOBBY = 5;

class Tarvel09Walk : public level_walk::PackWalk
{
};

// The script's saved words: the flag word, the end phase, the opening phase.
struct ScriptWords
{
    uint32_t flags = 0;
    int32_t endPhase = -1;
    int32_t openingPhase = -1;
};

ScriptWords ReadScriptWords()
{
    ScriptWords words;
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || callbacks->LevelStateSize() != 72)
        return words;
    uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
    callbacks->LevelSaveState(slot);
    std::memcpy(&words.flags, slot + 0, 4);
    std::memcpy(&words.endPhase, slot + 8, 4);
    std::memcpy(&words.openingPhase, slot + 20, 4);
    return words;
}

// A soldier put on the floor at the point (the walk is not what is tested).
void PutAt(HLOID id, float x, float z)
{
    CHLO* object = Object(id);
    if (object && object->IsUnit() && static_cast<CHLOUnit*>(object)->instance)
        static_cast<CHLOUnit*>(object)->instance->SetPosition(FVEC3(x, 0.0f, z), 1);
}

// The squad (and the contact) take no harm on the way: the walk tests the
// mission's steps, not the fights.
void SpareTheSquad()
{
    for (HLOID id : SQUAD)
        if (CHLO* object = Object(id); object && object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags |= UNIT_DAMAGE_IMMUNE;
    if (CHLO* contact = Object(CONTACT); contact && contact->IsUnit())
        static_cast<CHLOUnit*>(contact)->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

// The opening: the fourth man and the officer talk, the officer walks to his
// car and is driven out of the level.
void PlayTheOpening()
{
    EXPECT_TRUE(
        CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsSpeaking(FOURTH_MAN) == 1; }, 5000))
        << "the fourth man opens the talk";
    EXPECT_TRUE(CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsSpeaking(OFFICER) == 1; }, 20000))
        << "the officer answers";
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().openingPhase == 6; }, 90000))
        << "the car leaves; opening phase " << ReadScriptWords().openingPhase;
    EXPECT_TRUE(CLevelWalker::Until([] { return !Active(OFFICERS_CAR) && !Active(OFFICER); }, 90000))
        << "the car and the officer are gone at the yard's back";
}

// The first half: the garage's front is reached (the garage opens, the
// objective to meet the contact follows).
void ReachTheGarage()
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(GARAGE_FRONT));
    EXPECT_TRUE(CLevelWalker::Until([] { return StatusOf(OBJ_GARAGE) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_EQ(StatusOf(OBJ_LOBBY), OBJECTIVE_STATUS_ACTIVE);
    for (HLOID door : GARAGE_DOORS)
        EXPECT_TRUE(CLevelWalker::Until([door] { return DoorOpening(door); }, 5000))
            << "garage door " << door;
    EXPECT_TRUE(ReadScriptWords().flags & 0x10000) << "the garage's trigger ran";
}

// The second half: the contact is met, his talk with the fourth man opens
// the store; its guards fall, the squad gathers in it and the mission ends.
// A man fallen on the way (or -1) lies where he fell through the end
// cut-scene, which places, turns and runs the squad.
void TakeTheStore(HLOID fallen = -1)
{
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    ASSERT_TRUE(CLevelWalker::GoToRegion(LOBBY));
    EXPECT_TRUE(CLevelWalker::Until([] { return StatusOf(OBJ_LOBBY) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_EQ(StatusOf(OBJ_STORE), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_TRUE(CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsSpeaking(CONTACT) == 1; }, 30000))
        << "the contact speaks";
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(STORE_DOOR); }, 60000)) << "the store opens";
    ASSERT_TRUE(CLevelWalker::Until([] { return Active(STORE_GUARDS[0]) && Active(STORE_GUARDS[1]); }, 5000))
        << "the store's guards wake";
    // The squad inside while a guard stands: the store is not taken.
    const float spots[4][2] = {{-300, 9700}, {-100, 9600}, {100, 9600}, {300, 9700}};
    for (size_t i = 0; i < 4; ++i)
        PutAt(SQUAD[i], spots[i][0], spots[i][1]);
    // For two seconds, or until the squad has shot both guards: while one
    // stands, the store is not taken.
    for (int32_t tenths = 0; tenths < 20; ++tenths)
    {
        if (g_ScriptFunctionTable.UnitIsDead(STORE_GUARDS[0]) == 1 &&
            g_ScriptFunctionTable.UnitIsDead(STORE_GUARDS[1]) == 1)
            break;
        ASSERT_EQ(StatusOf(OBJ_STORE), OBJECTIVE_STATUS_ACTIVE) << "taken with a guard standing";
        CLevelWalker::Wait(100);
    }
    for (HLOID guard : STORE_GUARDS)
        g_ScriptFunctionTable.UnitKill(guard, -1);
    // The living squad inside (a fallen man is not waited for).
    for (size_t i = 0; i < 4; ++i)
        PutAt(SQUAD[i], spots[i][0], spots[i][1]);
    EXPECT_TRUE(CLevelWalker::Until([] { return StatusOf(OBJ_STORE) == OBJECTIVE_STATUS_COMPLETED; }, 10000));
    const FVEC3 fell = fallen >= 0 ? Object(fallen)->GetPosition() : FVEC3(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(CLevelWalker::Until([] { return ReadScriptWords().endPhase >= 1; }, 10000))
        << "the end cut-scene starts";
    if (fallen >= 0)
    {
        CLevelWalker::Wait(1000);
        auto* soldier = static_cast<CHLOGrunt*>(Object(fallen));
        EXPECT_EQ(g_ScriptFunctionTable.UnitIsDead(fallen), 1) << "still dead";
        EXPECT_LT(Length(soldier->GetPosition() - fell), 100.0f) << "where he fell";
        EXPECT_LE(soldier->health, 0.0f);
        EXPECT_NE(soldier->action, 3) << "not standing";
    }
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 30000))
        << "end phase " << ReadScriptWords().endPhase;
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
}
} // namespace

void WalkTarvel09ToItsEnd()
{
    SpareTheSquad();
    PlayTheOpening();
    ReachTheGarage();
    if (::testing::Test::HasFatalFailure())
        return;
    TakeTheStore();
}

// The mission to its end, the squad whole or with a man fallen on the way.
TEST_F(Tarvel09Walk, TheSquadTakesTheStoreAndTheMissionIsWon)
{
    const struct
    {
        const char* tag;
        HLOID fallen; // -1: nobody
    } cases[] = {
        {"walk-t09-whole", -1},
        {"walk-t09-fallen", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel09.dll");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
        EXPECT_EQ(CLevelWalker::PlayerUnit()->id, SQUAD[0]) << "the squad's leader is the player's soldier";
        SpareTheSquad();
        PlayTheOpening();
        ReachTheGarage();
        if (c.fallen >= 0)
        {
            static_cast<CHLOUnit*>(Object(c.fallen))->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
            g_ScriptFunctionTable.UnitKill(c.fallen, -1);
            CLevelWalker::Wait(2000);
        }
        TakeTheStore(c.fallen);
        walker.Stop();
    }
}

// Saved once the garage is reached and loaded again: the mission plays on
// from there (its opening not played again) to the same end.
TEST_F(Tarvel09Walk, AGameSavedHalfWayPlaysOnToTheEndWhenLoaded)
{
    CLevelWalker walker("walk-t09-save");
    walker.Start("Tarvel09.dll");
    ASSERT_FALSE(HasFatalFailure());
    SpareTheSquad();
    PlayTheOpening();
    ReachTheGarage();
    CLevelWalker::Wait(2000);
    const ScriptWords before = ReadScriptWords();
    ASSERT_EQ(g_pGame->SaveGame("tarvel09-half", 0), 1);

    ASSERT_EQ(g_pGame->LoadGame("tarvel09-half"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    const ScriptWords after = ReadScriptWords();
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.openingPhase, 6) << "the opening is not played again";
    EXPECT_FALSE(Active(OFFICERS_CAR));
    EXPECT_EQ(StatusOf(OBJ_GARAGE), OBJECTIVE_STATUS_COMPLETED);
    EXPECT_EQ(StatusOf(OBJ_LOBBY), OBJECTIVE_STATUS_ACTIVE);
    CLevelWalker::Wait(2000);
    EXPECT_EQ(ReadScriptWords().openingPhase, 6) << "the opening is not started again";
    EXPECT_FALSE(Active(OFFICERS_CAR));
    SpareTheSquad();
    TakeTheStore();
    walker.Stop();
}

// The contact killed, or the whole squad: the mission is lost and its
// failure screen shows.
TEST_F(Tarvel09Walk, TheContactsOrTheSquadsDeathFailsTheMission)
{
    const struct
    {
        const char* tag;
        std::initializer_list<HLOID> killed;
    } cases[] = {
        {"walk-t09-contact", {CONTACT}},
        {"walk-t09-squad", {3, 2, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel09.dll");
        ASSERT_FALSE(HasFatalFailure());
        CLevelWalker::Wait(3000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        for (HLOID id : c.killed)
            g_ScriptFunctionTable.UnitKill(id, -1);
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 30000));
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << "screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// The squad's way through the depot on the routing markers, from the motor
// yard to the store with the doors on it open: through the first wall's
// doorway, the garage, the loading strip and the lobby's door into the
// store, and back. Each doorway narrower than the routing squares is passed
// on the level's own markers, which must join the squares on either side.
TEST_F(Tarvel09Walk, TheSquadsWayRunsFromTheYardToTheStoreThroughItsDoors)
{
    CLevelWalker walker("walk-t09-route");
    walker.Start("Tarvel09.dll");
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(200);
    for (HLOID door : {311, 312, 395, 396, 382, 386})
        DoorOpenAndHold(door);
    CLevelWalker::Wait(4000);
    const struct
    {
        const char* way;
        float fromZ, toZ;
    } ways[] = {
        {"yard to the lane past the first wall", 1500.0f, 4000.0f},
        {"lane to the garage", 4000.0f, 7375.0f},
        {"garage through the loading strip to the lobby", 7375.0f, 8500.0f},
        {"lobby to the store", 8500.0f, 10500.0f},
        {"store back to the yard", 10500.0f, 1500.0f},
    };
    for (const auto& w : ways)
    {
        SCOPED_TRACE(w.way);
        const CQuadTree* from = CQuadTree::FindLeaf(0.0f, w.fromZ);
        const CQuadTree* to = CQuadTree::FindLeaf(0.0f, w.toZ);
        ASSERT_TRUE(from && from->Routable() && to && to->Routable());
        // Searches wait for the next frame once this frame's are spent.
        CLevelWalker::Frame();
        EXPECT_EQ(TheRouter->Search(from->m_Marker, to->m_Marker, 1), ROUTE_FOUND);
    }
    walker.Stop();
}

// Each of the two levers, thrown, opens the door it stands by: the one on
// the loading strip the lobby's door, the one by the garage's side door that
// door; the lever stays thrown.
TEST_F(Tarvel09Walk, EachLeverThrownOpensItsDoor)
{
    CLevelWalker walker("walk-t09-levers");
    walker.Start("Tarvel09.dll");
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(200);
    const struct
    {
        const char* lever;
        FVEC3 at; // in the lever's use region, in front of it
        HLOID door;
    } levers[] = {
        {"the loading strip's lever", FVEC3(-700.0f, 0.0f, 7850.0f), 382},
        {"the garage's side lever", FVEC3(700.0f, 0.0f, 6900.0f), 384},
    };
    for (const auto& l : levers)
    {
        SCOPED_TRACE(l.lever);
        ASSERT_NE(g_pSwitchManager, nullptr);
        EXPECT_FALSE(DoorOpening(l.door)) << "shut before";
        ASSERT_TRUE(g_pSwitchManager->Activate(l.at, 0));
        EXPECT_TRUE(CLevelWalker::Until([&] { return DoorOpening(l.door); }, 10000)) << "door " << l.door;
        EXPECT_EQ(g_pSwitchManager->FindSwitchNear(l.at), nullptr) << "the lever stays thrown";
    }
    walker.Stop();
}
