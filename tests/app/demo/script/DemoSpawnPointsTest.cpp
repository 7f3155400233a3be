// The demo level's spawn point (the yard's two guards) driven by the level
// information's spawn pass, with a level script that records what it hears:
// the room for a group among the active soldiers, the distance to the player,
// a player who plays no unit, the remaining count, the pass interval and the
// area mode.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/Loader.h"
#include "game/mission/LevelInformation.h"
#include "game/player/PlayerManager.h"
#include "script/LevelScriptInterface.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace demo_ids;
// The order matters: the spawn events are expected in it, and the second id is compared with the
// second member of the point's first group.
constexpr HLOID GUARDS[] = {508, 509};

// The callbacks below capture nothing, so they reach the record through this function. It outlives
// a single test, which is why SetUp empties it.
std::vector<std::pair<int32_t, int32_t>>& Heard()
{
    static std::vector<std::pair<int32_t, int32_t>> heard;
    return heard;
}

LevelCallbacks s_Script = {
    [] {},
    [] { return 0; },
    [](int32_t code, int32_t* args)
    {
        // Only the event code and its first argument are kept; -1 stands in when the event brings
        // no arguments.
        Heard().push_back({code, args ? args[0] : -1});
        return 0;
    },
    nullptr,
    nullptr,
    nullptr,
};

class DemoSpawnPoints : public DemoLevelTestBase
{
protected:
    DemoSpawnPoints() : DemoLevelTestBase("demospawnpoints") {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here before the level's globals are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The recorder goes in after the level has started, and the record is emptied, so a test
        // hears only what it causes itself.
        g_LevelLibrary.callbacks = &s_Script;
        Heard().clear();
        point = g_pLevelInformation->GetSpawnPoint(0);
        ASSERT_NE(point, nullptr);
        player = g_pPlayerManager->GetPlayer(0);
        ASSERT_NE(player, nullptr);
        // The spawn pass measures its distance from the unit the player controls, so he is given
        // one whose position is known.
        player->m_pControlledUnit = g_pHLOManager->GetHLOByID(RIFLEMAN);
        g_pLevelInformation->SetSpawnAreaMode(0);
    }
    void TearDown() override
    {
        // Taken out before the level is torn down, so that nothing raised during the teardown
        // reaches the recorder.
        g_LevelLibrary.callbacks = nullptr;
        DemoLevelTestBase::TearDown();
    }
    // Walks each side's list of active grunts; the total tells how many places are already taken
    // when a case works out its reserved slots.
    static int32_t ActiveSoldiers()
    {
        int32_t count = 0;
        for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
            for (CHLO* soldier = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); soldier;
                 soldier = soldier->next)
                ++count;
        return count;
    }
    static int32_t GuardsActive()
    {
        int32_t count = 0;
        for (HLOID id : GUARDS)
            count += g_pHLOManager->GetHLOByID(id)->IsActive();
        return count;
    }
    // One pass, half a second after the last.
    static void Pass()
    {
        // The clock is moved by hand because passes closer together than 500 ms do nothing; this
        // step is just long enough.
        g_pGameClock->m_Time += 500;
        g_pLevelInformation->UpdateSpawnPoints();
    }

    SpawnPoint* point = nullptr;
    CLocalPlayer* player = nullptr;
};

// A case changes one condition on a point that would otherwise spawn; spawned is the number of
// guards expected active after one pass.
struct SpawnCase
{
    const char* name;
    std::function<void(SpawnPoint&, CLocalPlayer&)> arrange;
    int32_t spawned;
};
} // namespace

TEST_F(DemoSpawnPoints, AnOnPointSpawnsItsGroupOnlyWhenItFitsAndIsNearAPlayer)
{
    // With the guards out, room for exactly two more soldiers, or for one.
    const int32_t active = ActiveSoldiers();
    // Active soldiers and reserved slots together count against 16. With 6 active, reserving 16 -
    // 6 - 2 = 8 leaves two places and both guards come; reserving 9 leaves one, and neither comes,
    // since a group is not split. The distance limit is strict as well: 8000 is too far, 7990 is
    // near enough.
    const SpawnCase cases[] = {
        {"room for the group",
         [active](SpawnPoint&, CLocalPlayer&) { g_pLevelInformation->SetReservedSlots(16 - active - 2); }, 2},
        {"room for one of two",
         [active](SpawnPoint&, CLocalPlayer&) { g_pLevelInformation->SetReservedSlots(16 - active - 1); }, 0},
        {"8000 or more from the player",
         [](SpawnPoint& p, CLocalPlayer& who)
         { p.position = who.m_pControlledUnit->GetPosition() + FVEC3(8000.0f, 0.0f, 0.0f); },
         0},
        {"just nearer than 8000",
         [](SpawnPoint& p, CLocalPlayer& who)
         { p.position = who.m_pControlledUnit->GetPosition() + FVEC3(7990.0f, 0.0f, 0.0f); },
         2},
        {"the player plays no unit", [](SpawnPoint&, CLocalPlayer& who) { who.m_pControlledUnit = nullptr; },
         0},
        {"off for now", [](SpawnPoint& p, CLocalPlayer&) { p.state = 1; }, 0},
        {"no spawns left", [](SpawnPoint& p, CLocalPlayer&) { p.remaining = 0; }, 0},
        {"area mode, the player in no area",
         [](SpawnPoint&, CLocalPlayer&) { g_pLevelInformation->SetSpawnAreaMode(1); }, 0},
    };
    const FVEC3 home = point->position;
    for (const SpawnCase& c : cases)
    {
        // Everything an earlier case may have changed is put back before arrange runs: guards left
        // active would be counted as spawned, and a moved point or a player without a unit would
        // block the cases after it. State 2 is on, and -1 remaining lets the point spawn where 0
        // would not.
        for (HLOID id : GUARDS)
            g_pHLOManager->GetHLOByID(id)->SetActive(0);
        point->position = home;
        point->state = 2;
        point->remaining = -1;
        g_pLevelInformation->SetReservedSlots(0);
        g_pLevelInformation->SetSpawnAreaMode(0);
        player->m_pControlledUnit = g_pHLOManager->GetHLOByID(RIFLEMAN);
        c.arrange(*point, *player);
        Pass();
        EXPECT_EQ(GuardsActive(), c.spawned) << c.name;
    }
}

TEST_F(DemoSpawnPoints, APointWithOneSpawnLeftSpawnsOnceAndPassesComeHalfASecondApart)
{
    EXPECT_EQ(g_ScriptFunctionTable.EnableSpawnPoint(0), 1);
    // Switching the point on is heard as a single event carrying the point's index.
    EXPECT_EQ(Heard(), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_SPAWN_POINT_ENABLED, 0}}));
    point->remaining = 1;
    // The enabling event is dropped here, so the next comparison holds only what the pass raises.
    Heard().clear();
    g_pGameClock->m_Time += 500;
    g_pLevelInformation->UpdateSpawnPoints();
    EXPECT_EQ(GuardsActive(), 2);
    // Each guard is announced by his id first, then the point by its index: that it spawned, and
    // that its last spawn is used up. The comparison checks the order too.
    EXPECT_EQ(Heard(), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_SPAWNED_UNIT, GUARDS[0]},
                                                                 {EVENT_SPAWNED_UNIT, GUARDS[1]},
                                                                 {EVENT_SPAWN_POINT_SPAWNED, 0},
                                                                 {EVENT_SPAWN_POINT_EXHAUSTED, 0}}));
    EXPECT_EQ(point->state, 1u);
    EXPECT_EQ(g_ScriptFunctionTable.IsSpawnPointDisabled(0), 1);

    // Switched on again by force, a second pass within half a second spawns nothing.
    for (HLOID id : GUARDS)
        g_pHLOManager->GetHLOByID(id)->SetActive(0);
    // The one spawn allowed has been used, so the count is set back to -1; otherwise the point
    // would stay quiet for that reason and not because of the interval.
    point->remaining = -1;
    EXPECT_EQ(g_ScriptFunctionTable.ForceEnableSpawnPoint(0), 1);
    g_pGameClock->m_Time += 499;
    g_pLevelInformation->UpdateSpawnPoints();
    EXPECT_EQ(GuardsActive(), 0);
    // A pass that comes too early does not restart the interval: 499 ms and 1 ms more make the 500
    // since the last pass that ran, and the guards come.
    g_pGameClock->m_Time += 1;
    g_pLevelInformation->UpdateSpawnPoints();
    EXPECT_EQ(GuardsActive(), 2);
}

// After its spawn the point is off and its guards are in play, so a plain enable returns 0 and
// leaves the state at 1. The forced enable goes through with the same guards still active, even
// after the point was disabled with the second argument set, and puts the state back to 2.
TEST_F(DemoSpawnPoints, EnablingWaitsForTheGroupAndForceEnablesEvenAPointOffForGood)
{
    EXPECT_EQ(g_ScriptFunctionTable.EnableSpawnPoint(0), 1);
    Pass();
    ASSERT_EQ(GuardsActive(), 2);
    EXPECT_EQ(g_ScriptFunctionTable.EnableSpawnPoint(0), 0) << "his group is still in play";
    EXPECT_EQ(point->state, 1u);
    EXPECT_EQ(g_ScriptFunctionTable.DisableSpawnPoint(0, 1), 1);
    EXPECT_EQ(g_ScriptFunctionTable.IsSpawnPointDisabled(0), 1);
    EXPECT_EQ(g_ScriptFunctionTable.EnableSpawnPoint(0), 0);
    EXPECT_EQ(g_ScriptFunctionTable.ForceEnableSpawnPoint(0), 1);
    EXPECT_EQ(point->state, 2u);
    const SpawnPointRecord* record = g_ScriptFunctionTable.GetSpawnPoint(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->groupSize, 2);
    EXPECT_EQ(record->groups[0][1], GUARDS[1]);
    EXPECT_EQ(record->rearmDelay, 8);
}
