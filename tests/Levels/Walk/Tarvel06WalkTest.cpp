// Mission 6 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the leader wakes in his cell, the three
// doors open and his men join him, out of the block, to the village and to
// the truck, whose closing ends the mission with its success screens; a
// squad lost fails it; a game saved in the village and loaded plays on to
// the same end.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/ContextActionCodes.h"
#include "script/LevelScriptInterface.h"
#include "units/objects/HLODoor.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/SwitchManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using level_walk::DoorOpening;
using level_walk::StatusOf;
constexpr HLOID LEADER = 0;
constexpr HLOID SQUAD[] = {0, 52, 66, 61};
constexpr HLOID MEMBERS[] = {52, 66, 61};
// The doors each man waits behind.
constexpr HLOID CELL_DOORS[] = {251, 256, 250};
constexpr HLOID LEADERS_DOOR = 8;
// The medical kit in the store.
constexpr HLOID MEDICAL_KIT = 513;
// Keys as DirectInput numbers them, bound by the pack's "default.key".
constexpr int32_t KEY_RETURN = 28;
constexpr int32_t KEY_E = 18;
constexpr int32_t KEY_C = 46;
// Objectives of the level: the squad lost, the village, the truck.
constexpr int32_t OBJECTIVE_VILLAGE = 1;
constexpr int32_t OBJECTIVE_TRUCK = 3;
// Regions: out of the block, the chapel yard, the truck's yard.
constexpr int32_t REGION_OUT_OF_BLOCK = 2;
constexpr int32_t REGION_VILLAGE_ENTRANCE = 32;
constexpr int32_t REGION_CHAPEL_YARD = 38;
constexpr int32_t REGION_TRUCK_YARD = 42;

class Tarvel06Walk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt() ||
            !std::filesystem::exists(DemoLevelSession::PackFolder() / "Levels" / "Tarvel06" / "Tarvel06.env"))
            GTEST_SKIP() << "the data pack with mission 6's level is not built";
    }
};

int32_t Side(HLOID id)
{
    return g_ScriptFunctionTable.UnitGetSide(id);
}

// The squad takes no harm on the way (the walk tests the mission's steps,
// not the fights on the way).
void SquadImmune()
{
    for (HLOID id : SQUAD)
        if (CHLO* object = g_pHLOManager->GetHLOByID(id); object && object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

// The leader kicks the door open as a player does: standing at its use
// point, facing it, ACTION. A door is worked from one side only, the side
// its level places its use point: the leader's own from inside his cell,
// the others' from the corridor.
void KickOpen(HLOID id)
{
    auto* door = static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(id));
    ASSERT_NE(door, nullptr);
    CHLOUnit* leader = CLevelWalker::PlayerUnit();
    // Facing the leaf's middle from the use point.
    const float yaw = door->closedRotation.y + 90.0f;
    leader->instance->SetPosition(FVEC3(door->usePoint.x, 0.0f, door->usePoint.z), 0);
    leader->SetRotation(FVEC3(0.0f, yaw, 0.0f));
    CLevelWalker::Wait(400);
    CLevelWalker::Press(KEY_E, 3);
    EXPECT_TRUE(CLevelWalker::Until([id] { return DoorOpening(id); }, 5000))
        << "door " << id << " is not kicked open";
}

// The leader wakes crawling in his cell; the opening fades in; he stands,
// kicks his door open and then each of the three doors, and each man joins
// the player's side.
void FreeTheSquad()
{
    EXPECT_EQ(CLevelWalker::PlayerUnit()->id, LEADER) << "the leader is the player's soldier";
    EXPECT_EQ(g_ScriptFunctionTable.GruntIsCrawling(LEADER), 1) << "the leader starts crawling";
    for (HLOID id : MEMBERS)
        EXPECT_EQ(Side(id), 2) << id << " waits on the neutral side";
    // The two guards of the spoken scene come out of their room.
    EXPECT_TRUE(CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsActive(30) == 1; }, 5000));
    CLevelWalker::Wait(9000);
    SquadImmune();
    // Crawling at his door's use point, facing it, he is offered nothing to
    // use: ACTION would do nothing there.
    {
        auto* door = static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(LEADERS_DOOR));
        CHLOUnit* leader = CLevelWalker::PlayerUnit();
        leader->instance->SetPosition(FVEC3(door->usePoint.x, 0.0f, door->usePoint.z), 0);
        leader->SetRotation(FVEC3(0.0f, door->closedRotation.y + 90.0f, 0.0f));
        CLevelWalker::Wait(400);
        ASSERT_EQ(g_ScriptFunctionTable.GruntIsCrawling(LEADER), 1);
        EXPECT_NE(g_pPlayerManager->m_Players[0].m_ContextAction, uint32_t(CONTEXT_USE_POINT))
            << "a use prompt while crawling";
    }
    // A tap of the stance key kneels him, a second stands him up.
    for (int32_t tries = 0; tries < 3 && g_ScriptFunctionTable.GruntIsStanding(LEADER) != 1; ++tries)
    {
        CLevelWalker::Press(KEY_C);
        CLevelWalker::Wait(1500);
    }
    ASSERT_EQ(g_ScriptFunctionTable.GruntIsStanding(LEADER), 1);
    KickOpen(LEADERS_DOOR);
    for (size_t i = 0; i < 3; ++i)
    {
        KickOpen(CELL_DOORS[i]);
        const HLOID member = MEMBERS[i];
        EXPECT_TRUE(CLevelWalker::Until([member] { return Side(member) == 0; }, 20000))
            << member << " joins when door " << CELL_DOORS[i] << " is open";
        // 52 greets the leader, who stands in the corridor before his cell
        // (his short line is over by the time he has joined), and the leader
        // answers: the lines of the level's bank are heard.
        if (member == 52)
        {
            EXPECT_TRUE(
                CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsSpeaking(LEADER) == 1; }, 30000))
                << "the leader's answer to 52's greeting";
        }
    }
}

// Out of the block (the camp's gate opens), through the village to the
// chapel yard: the village's objective is done and the truck's begins.
void ToTheVillage()
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(REGION_OUT_OF_BLOCK));
    EXPECT_TRUE(CLevelWalker::Until([] { return DoorOpening(127) && DoorOpening(128); }, 5000))
        << "the camp gate opens once the leader is out of the block";
    ASSERT_TRUE(CLevelWalker::GoToRegion(REGION_VILLAGE_ENTRANCE));
    CLevelWalker::Wait(1000);
    ASSERT_TRUE(CLevelWalker::GoToRegion(REGION_CHAPEL_YARD));
    EXPECT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJECTIVE_VILLAGE) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_EQ(StatusOf(OBJECTIVE_TRUCK), OBJECTIVE_STATUS_ACTIVE);
}

// A frame drawn, the key held through it (0: none).
void DrawnFrame(int32_t key)
{
    if (key)
        InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(key) << 16));
    TestFrameClock::Advance(CLevelWalker::FRAME_MS);
    if (UpdateLevel())
        RenderLevel(0);
    InputEndFrame();
    if (key)
        InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(key) << 16));
}

// At the truck: the closing plays (the squad runs aboard, the truck drives
// off) and the mission ends in success; its screens follow, and Enter leads
// on from the success screen.
void ToTheTruckAndOut()
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(REGION_TRUCK_YARD));
    EXPECT_TRUE(CLevelWalker::Until([] { return missionCutSceneRuns() != 0; }, 5000))
        << "the closing cut-scene starts";
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 90000))
        << "the closing ends the mission; state " << CLevelWalker::MissionState();
    ASSERT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 60000))
        << "screen " << g_CurrentScreenId;
    // The result screens take their keys as they are drawn.
    for (int32_t i = 0; i < 250 && g_CurrentScreenId == CLevelWalker::SCREEN_SUCCESS; ++i)
        DrawnFrame(i % 25 == 0 ? KEY_RETURN : 0);
    EXPECT_NE(g_CurrentScreenId, CLevelWalker::SCREEN_SUCCESS) << "Enter leads on from the success screen";
}
} // namespace

void WalkTarvel06ToItsEnd()
{
    FreeTheSquad();
    ToTheVillage();
    if (::testing::Test::HasFatalFailure())
        return;
    ToTheTruckAndOut();
}

// The whole mission with every man alive, and with one of them dead before
// the end: the truck leaves with the living.
TEST_F(Tarvel06Walk, ToTheTruckTheMissionSucceeds)
{
    const struct
    {
        const char* what;
        HLOID killed; // before the truck, or -1
    } cases[] = {
        {"all four alive", -1},
        {"61 dead before the truck", 61},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CLevelWalker walker(std::string("walk06-") + std::to_string(c.killed));
        walker.Start("Tarvel06.dll");
        ASSERT_FALSE(HasFatalFailure());
        FreeTheSquad();
        ToTheVillage();
        if (c.killed >= 0)
        {
            static_cast<CHLOUnit*>(g_pHLOManager->GetHLOByID(c.killed))->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
            g_ScriptFunctionTable.UnitKill(c.killed, -1);
            CLevelWalker::Wait(2000);
            ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "one man lost is not the squad lost";
        }
        ToTheTruckAndOut();
        walker.Stop();
    }
}

// The squad lost fails the mission: the leader killed while alone, and one
// of the three killed behind his door (he dies on the neutral side).
TEST_F(Tarvel06Walk, TheSquadLostFailsTheMission)
{
    for (HLOID killed : {LEADER, HLOID(52)})
    {
        SCOPED_TRACE(killed);
        CLevelWalker walker(std::string("walk06-fail-") + std::to_string(killed));
        walker.Start("Tarvel06.dll");
        ASSERT_FALSE(HasFatalFailure());
        CLevelWalker::Wait(5000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        g_ScriptFunctionTable.UnitKill(killed, -1);
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 30000));
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << "screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// A game saved in the village, played on (one man lost) and loaded comes
// back as it was saved: the three on the player's side, the village's
// objective done and the truck's open; it plays on to the mission's end.
TEST_F(Tarvel06Walk, AGameSavedInTheVillagePlaysOnWhenLoaded)
{
    CLevelWalker walker("walk06-save");
    walker.Start("Tarvel06.dll");
    ASSERT_FALSE(HasFatalFailure());
    FreeTheSquad();
    ToTheVillage();
    ASSERT_FALSE(HasFatalFailure());
    // The store's medical kit joins the leader's emptied one; one use spent.
    g_ScriptFunctionTable.GruntGiveItem(LEADER, MEDICAL_KIT);
    CHLOItem* kit = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(LEADER))->FindMediKit();
    ASSERT_NE(kit, nullptr);
    ASSERT_GT(kit->GetCount(), 1u);
    kit->SubtractCount(1);
    const uint32_t uses = kit->GetCount();
    ASSERT_EQ(g_pGame->SaveGame("walk06", 0), 1);
    kit->SubtractCount(1);

    static_cast<CHLOUnit*>(g_pHLOManager->GetHLOByID(66))->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    g_ScriptFunctionTable.UnitKill(66, -1);
    CLevelWalker::Wait(1000);

    ASSERT_EQ(g_pGame->LoadGame("walk06"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    goToScreen(SCREEN_IN_GAME);
    CLevelWalker::Wait(1000);
    ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
    for (HLOID id : MEMBERS)
    {
        EXPECT_EQ(Side(id), 0) << id << " is back on the player's side";
        EXPECT_EQ(g_ScriptFunctionTable.UnitIsDead(id), 0) << id << " is alive again";
    }
    EXPECT_EQ(StatusOf(OBJECTIVE_VILLAGE), OBJECTIVE_STATUS_COMPLETED);
    EXPECT_EQ(StatusOf(OBJECTIVE_TRUCK), OBJECTIVE_STATUS_ACTIVE);
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    kit = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(LEADER))->FindMediKit();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->GetCount(), uses) << "the kit he carries keeps the uses it had when the game was saved";
    SquadImmune();
    ToTheTruckAndOut();
    walker.Stop();
}

// Each of the three levers is at hand to a soldier standing in its area, as
// the game finds a switch to work (0xE7AF852A, 0xE7AF85F1, 0xE7AF8547).
TEST_F(Tarvel06Walk, EachLeverIsAtHandInItsArea)
{
    CLevelWalker walker("walk06-levers");
    walker.Start("Tarvel06.dll");
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(1000);
    const struct
    {
        int32_t area;
        uint32_t key;
    } levers[] = {{45, 0xE7AF852Au}, {46, 0xE7AF85F1u}, {47, 0xE7AF8547u}};
    for (const auto& lever : levers)
    {
        ASSERT_TRUE(CLevelWalker::GoToRegion(lever.area)) << lever.area;
        CSwitch* wanted = g_pSwitchManager->FindSwitch(lever.key);
        ASSERT_NE(wanted, nullptr) << std::hex << lever.key;
        EXPECT_EQ(g_pSwitchManager->FindSwitchNear(CLevelWalker::PlayerUnit()->GetPosition()), wanted)
            << "area " << lever.area;
    }
}
