// Mission 3 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the opening cut-scene with the two runners,
// the mortar barrage over the street's square and the street's chain of
// shells, the escort's start up the street; the leader's death, or an
// opening runner killed by the squad, fails the mission; a game saved while
// the barrage falls loads without its fallen shells falling again.
// The squad is kept from harm where the walk tests the mission's course.

#include "support/levels/LevelWalker.h"

#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "routing/WaypointManager.h"
#include "script/LevelScriptInterface.h"
#include "units/HLOUnit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace
{
constexpr const char* LIBRARY = "Tarvel03.dll";
constexpr HLOID SQUAD[] = {0, 3, 31, 32};
constexpr HLOID LEADER = 33;
constexpr HLOID RUNNER = 35;
// What the eight shells of the barrage destroy, in the order they fall.
constexpr HLOID BARRAGE_OBJECTS[] = {97, 101, 100, 106, 103, 98, 104, 105};
// The street's chain, set off by the leader on his way up the street.
constexpr HLOID CHAIN_OBJECTS[] = {108, 110, 111, 109};
// The first shell's target.
constexpr int32_t FIRST_SHELL_WAYPOINT = 124;

class Tarvel03Walk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }
};

CHLOUnit* Unit(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->IsUnit() ? static_cast<CHLOUnit*>(object) : nullptr;
}

bool Active(HLOID id)
{
    return g_ScriptFunctionTable.UnitIsActive(id) == 1;
}

bool Dead(HLOID id)
{
    return g_ScriptFunctionTable.UnitIsDead(id) == 1;
}

void KeepFromHarm(std::initializer_list<HLOID> ids)
{
    for (HLOID id : ids)
        if (CHLOUnit* unit = Unit(id))
            unit->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

void KeepSquadFromHarm()
{
    for (HLOID id : SQUAD)
        KeepFromHarm({id});
}

bool BarrageFallen()
{
    for (HLOID id : BARRAGE_OBJECTS)
        if (!Dead(id))
            return false;
    return true;
}

// The opening plays: the leader and the first runner speak, the runners
// reach the street's doors, which open, and the first runner's run into the
// square starts the barrage.
void OpeningToTheBarrage()
{
    EXPECT_TRUE(CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsSpeaking(LEADER) == 1; }, 10000))
        << "the leader's opening line";
    EXPECT_TRUE(CLevelWalker::Until([] { return Dead(BARRAGE_OBJECTS[0]); }, 60000))
        << "the runner reaches the square and the first shell falls";
}

void EnterLoadedGame(const char* name)
{
    ASSERT_EQ(g_pGame->LoadGame(name), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    goToScreen(SCREEN_IN_GAME);
    TestFrameClock::GameClockFromNow();
    CLevelWalker::Frame();
}
} // namespace

// The opening, the barrage over the square and the leader's way up the street
// through the chain of shells to the squad at the street's south end.
TEST_F(Tarvel03Walk, TheOpeningTheBarrageAndTheStreetChainPlay)
{
    CLevelWalker walker("walk-tarvel03");
    walker.Start(LIBRARY);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
    EXPECT_EQ(CLevelWalker::PlayerUnit()->id, 0) << "the squad's leader is the player's soldier";
    CLevelWalker::Wait(1000);
    KeepSquadFromHarm();
    KeepFromHarm({LEADER});
    OpeningToTheBarrage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(CLevelWalker::Until(BarrageFallen, 15000)) << "every shell of the barrage falls";
    EXPECT_TRUE(CLevelWalker::Until(
        []
        {
            for (HLOID id : CHAIN_OBJECTS)
                if (!Dead(id))
                    return false;
            return true;
        },
        60000))
        << "the leader's way up the street sets off the chain of shells";
    ASSERT_TRUE(CLevelWalker::GoToRegion(7));
    ASSERT_TRUE(CLevelWalker::GoToRegion(10));
    EXPECT_TRUE(CLevelWalker::Until([] { return Active(200); }, 10000)) << "the street's wave comes";
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}

// The leader's death fails the mission through its objective; the first
// runner killed by the squad fails it three seconds later; killed by the
// enemy he is only lost.
TEST_F(Tarvel03Walk, TheLeaderLostOrARunnerKilledByTheSquadFailsTheMission)
{
    const struct
    {
        const char* what;
        HLOID killed;
        HLOID killer;
        bool fails;
    } cases[] = {
        {"the leader", LEADER, -1, true},
        {"the runner, by the squad", RUNNER, 0, true},
        {"the runner, by the enemy", RUNNER, 200, false},
    };
    for (const auto& c : cases)
    {
        CLevelWalker walker(std::string("walk-tarvel03-fail-") + std::to_string(c.killed) + "-" +
                            std::to_string(c.killer));
        walker.Start(LIBRARY);
        ASSERT_FALSE(HasFatalFailure()) << c.what;
        CLevelWalker::Wait(3000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << c.what;
        g_ScriptFunctionTable.UnitKill(c.killed, c.killer);
        if (!c.fails)
        {
            CLevelWalker::Wait(6000);
            EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << c.what;
            walker.Stop();
            continue;
        }
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 10000))
            << c.what;
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << c.what << ": screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// A game saved after the first shells fell and before the last: loaded, the
// shells that fell do not fall again (a soldier standing at the first shell's
// target is not hit) while those that had not fallen still do.
TEST_F(Tarvel03Walk, AGameSavedInTheBarrageLoadsWithoutItsFallenShells)
{
    CLevelWalker walker("walk-tarvel03-save");
    walker.Start(LIBRARY);
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(1000);
    KeepSquadFromHarm();
    KeepFromHarm({LEADER});
    OpeningToTheBarrage();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(Dead(BARRAGE_OBJECTS[7])) << "the barrage is still falling";
    ASSERT_EQ(g_pGame->SaveGame("tarvel03-barrage", 0), 1);
    CLevelWalker::Wait(8000);

    EnterLoadedGame("tarvel03-barrage");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Dead(BARRAGE_OBJECTS[0]));
    // One of the squad, open to harm, where the first shell fell.
    CHLOUnit* witness = Unit(31);
    ASSERT_NE(witness, nullptr);
    ASSERT_NE(g_pWaypointManager->GetWaypoint(FIRST_SHELL_WAYPOINT), nullptr);
    witness->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    witness->instance->SetPosition(g_pWaypointManager->GetPosition(FIRST_SHELL_WAYPOINT), 1);
    const float health = witness->health;
    EXPECT_TRUE(CLevelWalker::Until(BarrageFallen, 15000)) << "the shells not yet fallen fall";
    CLevelWalker::Wait(2000);
    EXPECT_EQ(witness->health, health) << "a fallen shell fell again at its target";
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}
