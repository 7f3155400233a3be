// The soldier review's figures as the start-up links them: the shown
// soldier's counters for the mission and the squad records' tallies, which
// take the mission's counters in only while it runs.

#include "app/links/ReviewLink.h"
#include "Screens/ingame/MissionMenu.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "support/world/SquadWorld.h"

#include <gtest/gtest.h>

namespace
{
// Fixture that puts its own mission in g_pMission and installs the review's calls. Both globals
// are saved first and put back afterwards, so that no later test is left with a pointer to this
// fixture's destroyed mission.
class ReviewLinkTest : public SquadPlayerWorld
{
protected:
    void SetUp() override
    {
        SquadPlayerWorld::SetUp();
        saved = g_ReviewCalls;
        savedMission = g_pMission;
        g_pMission = &mission;
        installReviewLink();
    }
    void TearDown() override
    {
        g_pMission = savedMission;
        g_ReviewCalls = saved;
        SquadPlayerWorld::TearDown();
    }
    ReviewCalls saved{};
    CMission mission;
    CMission* savedMission = nullptr;
};
} // namespace

TEST_F(ReviewLinkTest, TheFiguresAreTheSoldiersCountersAndTheSquadsTallies)
{
    SoldierFigures figures{};
    // Before the test gives the player a unit to control, the call answers 0.
    EXPECT_EQ(g_ReviewCalls.figures(&figures), 0);

    CHLOGrunt* soldier = Soldier("SAS_Rifleman", 0, 7);
    ASSERT_NE(soldier, nullptr);
    player->m_pControlledUnit = soldier;
    // Each counter holds its row plus one, so a figure taken from the wrong row shows: row 0 holds
    // 1 and row 7 holds 8.
    for (int32_t row = 0; row < 8; ++row)
        soldier->counters[row] = uint32_t(row + 1);
    clock.m_Time = 90000;
    struct Case
    {
        const char* name;
        int32_t state;
        bool member;
        uint32_t totalShots, totalTime;
    };
    const Case cases[] = {
        {"a member while the mission runs", MISSION_RUNNING, true, 100 + 1, 5000 + 90000},
        {"a member after the mission", MISSION_STATE_COMPLETED, true, 100, 5000},
        {"not a member: this mission alone", MISSION_STATE_COMPLETED, false, 1, 90000},
    };
    for (const Case& c : cases)
    {
        mission.m_State = c.state;
        // Id 7 matches the 7 passed to Soldier above. With 0 the record is not his, yet its
        // tallies stay filled, so counting them by mistake would show in the totals.
        mission.m_Squad[2].unitId = c.member ? 7u : 0u;
        mission.m_Squad[2].tallies[0] = 100;
        mission.m_Squad[2].tallies[8] = 5000;
        ASSERT_EQ(g_ReviewCalls.figures(&figures), 1) << c.name;
        EXPECT_EQ(figures.mission[0], 1u) << c.name;
        EXPECT_EQ(figures.mission[7], 8u) << c.name;
        // Row 8 is not among the counters filled above: it follows the clock's 90000.
        EXPECT_EQ(figures.mission[8], 90000u) << c.name;
        EXPECT_EQ(figures.total[0], c.totalShots) << c.name;
        EXPECT_EQ(figures.total[8], c.totalTime) << c.name;
    }
}
