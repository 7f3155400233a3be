// The campaign played as a player plays it: "New Campaign" leads past the
// opening movies to the first mission; each mission is walked to its end
// (support/levels/MissionWalks.h), its result screens are left with the keys
// (the success screen's "continue", the squad's record, the results'
// "continue"), the campaign moves on past the next briefing to the next
// mission, which the shell enters, and the squad's record carries each
// mission over to the next, up to the campaign's last mission.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The result screens' entries and screens, as the menus number them.
constexpr int16_t CONTINUE_ENTRY = 3052;
constexpr int32_t SCREEN_SQUAD_RECORD = 21;
constexpr int32_t SCREEN_RESULTS = 24;
constexpr int32_t KEY_ESCAPE = 1;

struct CampaignMission
{
    const char* library;
    void (*walk)();
};

const CampaignMission kCampaign[] = {
    {"Tarvel01.dll", WalkTarvel01ToItsEnd}, {"Tarvel02.dll", WalkTarvel02ToItsEnd},
    {"Tarvel03.dll", WalkTarvel03ToItsEnd}, {"Tarvel04.dll", WalkTarvel04ToItsEnd},
    {"Tarvel05.dll", WalkTarvel05ToItsEnd}, {"Tarvel06.dll", WalkTarvel06ToItsEnd},
    {"Tarvel07.dll", WalkTarvel07ToItsEnd}, {"Tarvel08.dll", WalkTarvel08ToItsEnd},
    {"Tarvel09.dll", WalkTarvel09ToItsEnd}, {"Tarvel10.dll", nullptr},
};

// Movies the shell would play on the way (briefings, story) are passed as
// the player passes them, with a key.
void PassMovies()
{
    for (int32_t i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
    {
        const int32_t kind = g_pMissionSequence->GetEntryKind();
        if (kind != ENTRY_KIND_BRIEFING_MOVIE && kind != ENTRY_KIND_STORY_MOVIE &&
            kind != ENTRY_KIND_MULTI_PART_MOVIE)
            return;
        g_pMissionSequence->Advance();
    }
}

uint8_t LeaderMissions()
{
    return g_pMission ? g_pMission->m_Squad[0].missionCount : 0;
}

class CampaignWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        if (CLevelWalker::LongWalksSkipped())
            GTEST_SKIP() << "the campaign's walk runs in the release build";
    }
};
} // namespace

TEST_F(CampaignWalk, NewCampaignPlaysTheMissionsInOrderThroughTheirResultScreens)
{
    CLevelWalker walker("walk-campaign");
    walker.Start(kCampaign[0].library);
    ASSERT_FALSE(HasFatalFailure());
    // "New Campaign": the campaign's opening, then its first mission.
    g_pMissionSequence->SelectCampaignStart();
    PassMovies();
    ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), kCampaign[0].library);
    CLevelWalker::EnterCurrentEntry();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    const size_t count = sizeof(kCampaign) / sizeof(kCampaign[0]);
    for (size_t i = 0; i < count; ++i)
    {
        const CampaignMission& mission = kCampaign[i];
        SCOPED_TRACE(mission.library);
        // The last mission is entered and plays: its walk to the campaign's
        // end is its own walker's (Tarvel10WalkTest).
        if (!mission.walk)
        {
            CLevelWalker::Wait(2000);
            EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
            break;
        }
        mission.walk();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_STATE_COMPLETED);
        // The success screen's "continue" (some walks press it themselves)
        // shows the squad's record, which counts the mission for the leader;
        // back from it, the results.
        ASSERT_TRUE(CLevelWalker::Until(
            [] {
                return g_CurrentScreenId == CLevelWalker::SCREEN_SUCCESS ||
                       g_CurrentScreenId == SCREEN_SQUAD_RECORD;
            },
            30000))
            << "screen " << g_CurrentScreenId;
        if (g_CurrentScreenId == CLevelWalker::SCREEN_SUCCESS)
        {
            ASSERT_TRUE(CLevelWalker::ChooseEntry(CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
        }
        ASSERT_TRUE(CLevelWalker::UntilResultScreen(SCREEN_SQUAD_RECORD, 5000))
            << "screen " << g_CurrentScreenId;
        EXPECT_EQ(LeaderMissions(), i + 1) << "the leader's missions";
        // Back from the record (its panels settled first, as a player reads them).
        SettleScreenFades();
        for (int32_t frame = 0; frame < 20; ++frame)
            CLevelWalker::ScreenFrame();
        CLevelWalker::PressOnScreen(KEY_ESCAPE);
        ASSERT_TRUE(CLevelWalker::UntilResultScreen(SCREEN_RESULTS, 5000)) << "screen " << g_CurrentScreenId;
        const int32_t entry = g_pMissionSequence->GetCurrentIndex();
        ASSERT_TRUE(CLevelWalker::ChooseEntry(CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
        ASSERT_NE(g_pMissionSequence->GetCurrentIndex(), entry) << "the campaign moves on";
        PassMovies();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), kCampaign[i + 1].library);
        CLevelWalker::EnterCurrentEntry();
        ASSERT_EQ(AppState, APPSTATE_IN_LEVEL) << kCampaign[i + 1].library;
        EXPECT_EQ(LeaderMissions(), i + 1) << "the squad's record carried into the next mission";
    }
}
