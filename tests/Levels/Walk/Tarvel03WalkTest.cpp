// Mission 3 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the opening cut-scene with the two runners,
// the mortar barrage over the street's square and the street's chain of
// shells; the escort up the street, through the lane, behind the squad's
// vehicle to the far square and the yard, and the finale that completes the
// mission (also with the vehicle lost or a squad member dead); the leader's
// death, or an opening runner killed by the squad, fails the mission; a game
// saved while the barrage falls loads without its fallen shells falling
// again and plays on to the end.
// The squad is kept from harm where the walk tests the mission's course.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "routing/WaypointManager.h"
#include "script/LevelScriptInterface.h"
#include "units/HLOUnit.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using level_walk::StatusOf;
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
constexpr int32_t OBJECTIVE_CHARGES_INDEX = 4;
// The place by the road where the wounded demolition man 68 lies.
constexpr int32_t HURT_MAN_68 = 18;

class Tarvel03Walk : public level_walk::PackWalk
{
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

// The enemy the level holds, placed or spawned.
constexpr HLOID ENEMIES[] = {4,  5,  6,  7,  8,  9,   17,  18,  19,  20,  21,  23,  24, 26,
                             29, 30, 37, 38, 39, 40,  41,  46,  47,  52,  53,  54,  58, 59,
                             60, 64, 65, 70, 71, 72,  73,  74,  75,  76,  77,  78,  79, 80,
                             81, 82, 83, 84, 85, 178, 179, 180, 181, 182, 187, 188, 200};

// The squad fights as a player's would: the enemy in play falls to it.
void SquadClearsTheEnemy()
{
    for (HLOID id : ENEMIES)
        if (Active(id) && !Dead(id))
            g_ScriptFunctionTable.UnitKill(id, SQUAD[0]);
}

// Frames until the test holds, the squad, the leader and the demolition men
// spared on each (the script's first frame refreshes every unit's damage
// flags); with `clear` the enemy in play falls once the test has been asked.
bool Play(const std::function<bool()>& test, uint32_t ms, bool clear = false)
{
    return CLevelWalker::Until(
        [&]
        {
            KeepSquadFromHarm();
            KeepFromHarm({LEADER, 22, 61, 68});
            const bool done = test();
            if (!done && clear)
                SquadClearsTheEnemy();
            return done;
        },
        ms);
}

void SquadToRegion(int32_t index)
{
    const _REGION* region = g_pRegionManager ? g_pRegionManager->GetRegion(index) : nullptr;
    if (!region)
        return;
    const FVEC3 centre = region->kind == 1 ? region->centre : region->box.centre;
    float offset = -150.0f;
    for (HLOID id : SQUAD)
    {
        CHLOUnit* unit = Unit(id);
        if (unit && unit->instance)
            unit->instance->SetPosition(FVEC3(centre.x + offset, 0.0f, centre.z), 1);
        offset += 100.0f;
    }
    CLevelWalker::Frame();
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

// The leader's death fails the mission through its objective, and so does
// the whole squad's; the first runner killed by the squad fails it three
// seconds later; killed by the enemy he is only lost.
TEST_F(Tarvel03Walk, TheLeaderOrTheSquadLostOrARunnerKilledByTheSquadFailsTheMission)
{
    const struct
    {
        const char* what;
        std::initializer_list<HLOID> killed;
        HLOID killer;
        bool fails;
    } cases[] = {
        {"the leader", {LEADER}, -1, true},
        {"the squad", {0, 3, 31, 32}, 200, true},
        {"the runner, by the squad", {RUNNER}, 0, true},
        {"the runner, by the enemy", {RUNNER}, 200, false},
    };
    for (const auto& c : cases)
    {
        CLevelWalker walker(std::string("walk-tarvel03-fail-") + std::to_string(*c.killed.begin()) + "-" +
                            std::to_string(c.killed.size()) + "-" + std::to_string(c.killer));
        walker.Start(LIBRARY);
        ASSERT_FALSE(HasFatalFailure()) << c.what;
        CLevelWalker::Wait(3000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << c.what;
        for (HLOID id : c.killed)
        {
            static_cast<CHLOUnit*>(level_walk::Object(id))->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
            g_ScriptFunctionTable.UnitKill(id, c.killer);
        }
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

namespace
{
// The escort from the street's south end to the yard and the finale: each
// step is where the squad goes or what it does, and what the mission does in
// answer; the demolition man brought in runs to his post and sets his charge
// down there himself. A lost vehicle (shot to pieces once sent) or a squad
// member dead before the way out must not keep the mission from its end.
struct Step
{
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
    uint32_t ms;
};

struct Losses
{
    bool vehicle;
    HLOID member;
};

std::vector<Step> EscortSteps(const Losses& losses)
{
    std::vector<Step> steps = {
        {"the barrage falls", [] {}, BarrageFallen, 90000},
        {"the squad at the street's south end, the street's wave",
         []
         {
             SquadToRegion(7);
             CLevelWalker::Wait(1000);
             SquadToRegion(10);
         },
         [] { return Active(200); }, 60000},
        {"the street is cleared in time", [] { SquadToRegion(12); },
         [] { return StatusOf(1) == OBJECTIVE_STATUS_COMPLETED; }, 400000},
        {"the leader kicks his first door open and the lane's searchlight truck comes",
         []
         {
             SquadToRegion(6);
             SquadToRegion(8);
         },
         [] { return Active(16); }, 120000},
        {"the lane's two come",
         []
         {
             g_ScriptFunctionTable.UnitKill(16, 0);
             SquadToRegion(2);
         },
         [] { return Active(187) && Active(188); }, 60000},
        {"the lane is done",
         []
         {
             g_ScriptFunctionTable.UnitKill(187, 0);
             g_ScriptFunctionTable.UnitKill(188, 0);
         },
         [] { return g_ScriptFunctionTable.IsObjectiveActive(3) == 1; }, 120000},
        {"the vehicle is sent", [] {}, [] { return Active(2); }, 300000},
        {"the vehicle drives or is lost",
         [losses]
         {
             if (losses.vehicle)
                 g_ScriptFunctionTable.UnitKill(2, -1);
         },
         [] { return true; }, 0},
        {"the charges are asked for", [] {},
         [] { return g_ScriptFunctionTable.IsObjectiveActive(OBJECTIVE_CHARGES_INDEX) == 1; }, 400000},
        {"the wounded demolition man is found and in play", [] { SquadToRegion(HURT_MAN_68); },
         [] { return Active(68); }, 200000},
        {"the demolition man sets his charge down at his post, the escort reaches the yard", [] {},
         [] { return StatusOf(OBJECTIVE_CHARGES_INDEX) == OBJECTIVE_STATUS_COMPLETED; }, 300000},
        {"the way out opens",
         [losses]
         {
             if (losses.member >= 0)
                 g_ScriptFunctionTable.UnitKill(losses.member, -1);
             SquadToRegion(3);
         },
         [] { return g_ScriptFunctionTable.IsObjectiveActive(17) == 1; }, 300000},
        {"the finale completes the mission", [] { SquadToRegion(16); },
         [] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 120000},
    };
    return steps;
}

// The steps from the given one on, then the success screen.
void PlayToTheEnd(const std::vector<Step>& steps, size_t first, const char* variant)
{
    for (size_t i = first; i < steps.size(); ++i)
    {
        steps[i].act();
        const bool ok = Play(steps[i].done, steps[i].ms, true);
        ASSERT_TRUE(ok) << variant << ": " << steps[i].what;
        ASSERT_NE(CLevelWalker::MissionState(), MISSION_STATE_FAILED) << variant << ": " << steps[i].what;
    }
    EXPECT_TRUE(CLevelWalker::Until(
        [] { return g_CurrentScreenId == CLevelWalker::SCREEN_SUCCESS || g_CurrentScreenId == 41; }, 30000))
        << variant << ": screen " << g_CurrentScreenId;
}

} // namespace

void WalkTarvel03ToItsEnd()
{
    CLevelWalker::Wait(1000);
    PlayToTheEnd(EscortSteps({false, -1}), 0, "the whole squad");
}

TEST_F(Tarvel03Walk, TheEscortToTheFinaleCompletesTheMission)
{
    const struct
    {
        const char* what;
        Losses losses;
    } cases[] = {
        {"all alive", {false, -1}},
        {"the squad's vehicle lost on its way", {true, -1}},
        {"a squad member dead before the way out", {false, 32}},
    };
    for (const auto& c : cases)
    {
        CLevelWalker walker(std::string("walk-tarvel03-end-") + std::to_string(&c - cases));
        walker.Start(LIBRARY);
        ASSERT_FALSE(HasFatalFailure()) << c.what;
        CLevelWalker::Wait(1000);
        PlayToTheEnd(EscortSteps(c.losses), 0, c.what);
        walker.Stop();
        if (HasFatalFailure())
            return;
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
    ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    // Played on from the loaded game to the mission's end.
    PlayToTheEnd(EscortSteps({false, -1}), 1, "loaded");
}
