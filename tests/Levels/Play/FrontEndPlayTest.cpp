// The test player's way to a mission and back, by the keys alone: the main
// menu's "New Campaign" on to the first mission, the mission list (behind the
// cheat code typed on the main menu, with no cheat switched on) on to the
// second, a game saved from the pause menu and loaded back from it.

#include "support/play/Player.h"

#include "game/GameOptions.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class FrontEndPlay : public ::testing::Test
{
protected:
    FrontEndPlay() : player("play-frontend") {}
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        player.StartFrontEnd();
    }
    static std::string Where()
    {
        return "state " + std::to_string(AppState) + ", screen " + std::to_string(g_CurrentScreenId) +
               ", entry " +
               (g_pMissionSequence->GetEntryName() ? g_pMissionSequence->GetEntryName() : "none");
    }
    static float Apart(const FVEC3& a, const FVEC3& b)
    {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
    }

    CPlayer player;
};
} // namespace

TEST_F(FrontEndPlay, NewCampaignStartsTheFirstMission)
{
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.StartCampaign()) << Where();
    EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel01.dll");
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    // Play goes on: the game's clock runs.
    const uint32_t time = g_pGameClock->m_Time;
    player.Wait(400);
    EXPECT_GT(g_pGameClock->m_Time, time);
}

// The mission list plays the second mission with no cheat switched on; a game
// saved there and loaded after his soldier walked on puts him back where he
// was saved, and the level runs on from it.
TEST_F(FrontEndPlay, TheMissionListStartsAMissionThatSavesAndLoads)
{
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.StartMission(2)) << Where();
    EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel02.dll");
    EXPECT_EQ(getCheatOption1(), 0);
    EXPECT_EQ(getCheatOption2(), 0);
    EXPECT_EQ(getCheatLevelBonus(), 0);
    EXPECT_EQ(getCheatOption4(), 0);

    player.Wait(1000);
    const FVEC3 saved = CPlayer::Where();
    ASSERT_TRUE(player.SaveGame()) << Where();
    player.Press("FORWARD", 2500);
    const FVEC3 walked = CPlayer::Where();
    ASSERT_GT(Apart(walked, saved), 50.0f) << "he walked on after the save";

    ASSERT_TRUE(player.LoadLastSave()) << Where();
    EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel02.dll");
    EXPECT_LT(Apart(CPlayer::Where(), saved), 20.0f) << "back where he was saved";
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    const uint32_t time = g_pGameClock->m_Time;
    player.Press("FORWARD", 1500);
    EXPECT_GT(g_pGameClock->m_Time, time) << "the level runs after the load";
    EXPECT_GT(Apart(CPlayer::Where(), saved), 30.0f) << "and he walks in it";
}
