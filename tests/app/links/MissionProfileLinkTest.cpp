// A finished mission's result in the current profile: the campaign-completed
// flag after the last campaign mission, which a saved profile keeps in its
// file in the user folder; the best time of a level on the timed mission
// list; the squad's tallies kept and taken back.

#include "app/links/MissionProfileLink.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "app/GameSystem.h"
#include "app/ProfileSettings.h"
#include "game/Game.h"
#include "game/GameCalls.h"
#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionProfile.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
int32_t s_Flow = 0;
int32_t s_SavesAsked = 0;

class MissionProfileLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(initUserFolder(), 1);
        g_pGame = TrackedNew<CGame>("MissionProfileLinkTest", MEMCAT_DEFAULT).release();
        g_pProfileSettings = TrackedNew<CProfileSettings>("MissionProfileLinkTest", MEMCAT_DEFAULT).release();
        ASSERT_NE(g_pGame, nullptr);
        ASSERT_NE(g_pProfileSettings, nullptr);
        std::memset(g_pProfileSettings->m_Tallies, 0, sizeof(g_pProfileSettings->m_Tallies));
        installMissionProfileLink();
        // The profile menus' save question is theirs to test.
        g_MissionProfileCalls.requestProfileSave = [] { ++s_SavesAsked; };
        s_SavesAsked = 0;
        keptCalls = g_GameCalls;
        g_GameCalls.menuFlow = [] { return s_Flow; };
        s_Flow = 0;
    }
    void TearDown() override
    {
        g_GameCalls = keptCalls;
        removeMissionProfileLink();
        TrackedDelete("MissionProfileLinkTest", g_pProfileSettings);
        TrackedDelete("MissionProfileLinkTest", g_pGame);
    }

    PrivateFolder data{"missionprofile", "XDG_DATA_HOME"};
    GameUpwardCalls keptCalls{};
    CMission mission;
};
} // namespace

TEST_F(MissionProfileLinkTest, TheLastCampaignMissionsEndMarksTheProfileAndItsFileKeepsTheMark)
{
    std::memcpy(g_pProfileSettings->m_Name, u"Ann", sizeof(u"Ann"));
    mission.m_LevelIndex = 9;
    // The mission's own end path: a completed state collects the squad's
    // results and stores them.
    mission.SetState(MISSION_STATE_COMPLETED);
    EXPECT_EQ(g_pProfileSettings->m_CampaignCompleted, 1);
    ASSERT_EQ(g_pProfileSettings->SaveProfile(u"Ann", 1), 1);

    CProfileSettings loaded;
    ASSERT_EQ(loaded.LoadProfile(u"Ann"), 1);
    EXPECT_EQ(loaded.m_CampaignCompleted, 1);
}

TEST_F(MissionProfileLinkTest, OtherMissionsAndTheTimedListLeaveTheCampaignMarkAlone)
{
    mission.m_LevelIndex = 8;
    mission.SetState(MISSION_STATE_COMPLETED);
    EXPECT_EQ(g_pProfileSettings->m_CampaignCompleted, 0);

    s_Flow = 14;
    CMission last;
    last.m_LevelIndex = 9;
    last.StoreProfileResult();
    EXPECT_EQ(g_pProfileSettings->m_CampaignCompleted, 0);
}

TEST_F(MissionProfileLinkTest, TheTimedListKeepsEachLevelsBestTime)
{
    s_Flow = 14;
    struct Case
    {
        int32_t stored;
        uint32_t times[3]; // three squad members' time rows
        int32_t expected;
    };
    // The squad's time is its largest row; the profile keeps the smaller of
    // it and what it held, and a level with no time yet takes the first.
    const Case cases[] = {
        {0, {4000, 5000, 0}, 5000},
        {3000, {4000, 5000, 0}, 3000},
        {8000, {4000, 5000, 0}, 5000},
        {8000, {0, 0, 0}, 8000},
    };
    for (const Case& c : cases)
    {
        mission.m_LevelIndex = 2;
        g_pProfileSettings->m_Progress[2] = c.stored;
        for (int32_t n = 0; n < 3; ++n)
            mission.m_Squad[n].tallies[8] = c.times[n];
        mission.StoreProfileResult();
        EXPECT_EQ(g_pProfileSettings->m_Progress[2], c.expected) << c.stored;
    }
    // A level outside the profile's table writes nothing.
    mission.m_LevelIndex = -1;
    mission.StoreProfileResult();
    mission.m_LevelIndex = 17;
    mission.StoreProfileResult();
    EXPECT_EQ(g_pProfileSettings->m_Progress[2], 8000);
}

TEST_F(MissionProfileLinkTest, KeptTalliesComeBackForACampaignBegunAgainFromTheMissionList)
{
    for (int32_t n = 0; n < CMission::SQUAD_SIZE; ++n)
        for (int32_t row = 0; row < 9; ++row)
            mission.m_Squad[n].tallies[row] = uint32_t(100 * n + row + 1);
    // The end screens keep the results in the profile.
    mission.LeaveMissionEnd(1);
    EXPECT_EQ(s_SavesAsked, 1);
    // Member 1's row 2 sits 36 bytes into the block, 8 more for the row.
    EXPECT_EQ(LoadLE32(g_pProfileSettings->m_Tallies + 36 + 8), 103u);

    CMission next;
    s_Flow = 13;
    next.LoadProfileTallies();
    EXPECT_EQ(next.m_Squad[1].tallies[2], 0u) << "the campaign is not completed";
    g_pProfileSettings->m_CampaignCompleted = 1;
    next.Reset();
    for (int32_t n = 0; n < CMission::SQUAD_SIZE; ++n)
    {
        for (int32_t row = 0; row < 8; ++row)
            EXPECT_EQ(next.m_Squad[n].tallies[row], uint32_t(100 * n + row + 1));
        EXPECT_EQ(next.m_Squad[n].tallies[8], 0u) << "the time row stays the mission's";
    }
}
