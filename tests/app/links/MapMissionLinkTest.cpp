// The map screens' view of the mission: the briefing's title is the title
// text the level script gives the mission (kind 0), while the mission runs
// and after it ended, and none before the script gives one.

#include "app/links/MapMissionLink.h"

#include "Screens/ingame/MapViewScreens.h"
#include "game/mission/Mission.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t TITLE = 0x72F31057u;
constexpr uint32_t RUNNING_SAVE_TITLE = 0x11u;

class MapMissionLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keptCalls = g_MapMissionCalls;
        keptMission = g_pMission;
        g_pMission = &mission;
        installMapMissionLink();
    }
    void TearDown() override
    {
        g_MapMissionCalls = keptCalls;
        g_pMission = keptMission;
    }

    MapMissionCalls keptCalls{};
    CMission* keptMission = nullptr;
    CMission mission;
};
} // namespace

TEST_F(MapMissionLinkTest, TheBriefingsTitleIsTheTitleTheScriptGivesTheMission)
{
    mission.Reset();
    // The saves' own title is not the briefing's.
    mission.m_RunningTitleTextId = RUNNING_SAVE_TITLE;
    EXPECT_EQ(g_MapMissionCalls.titleTextId(), 0u) << "no title given yet";
    mission.SetTextId(TITLE, 0);
    EXPECT_EQ(g_MapMissionCalls.titleTextId(), TITLE);
    mission.m_State = MISSION_STATE_COMPLETED;
    EXPECT_EQ(g_MapMissionCalls.titleTextId(), TITLE) << "after the mission ended";
    g_pMission = nullptr;
    EXPECT_EQ(g_MapMissionCalls.titleTextId(), 0u) << "without a mission";
}
