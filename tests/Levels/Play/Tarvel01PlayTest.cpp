// Mission 1 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: the campaign started from the front end's "New
// Campaign", the briefing read, the ride up the valley sat out in the truck,
// out of it at the stop, the squad told to follow, and on foot up the road
// through the village, the enemies in his view fought from a knee down the
// sights; the jeep at the narrows shot with the rifle's launcher, the hill's
// sniper sought out and shot, the men left behind walked in by the convoy,
// to the success screen and "continue" into mission 2. A game saved from the
// pause menu half way (the jeep burnt) and loaded again plays on to the same
// end. He holds his fire while a friend stands in his line of fire. Lost:
// he walks the squad up the road into the enemies' fire without a shot until
// all of it falls, and the mission fails with its failure screen.

#include "Tarvel01Win.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

namespace
{
class Tarvel01Play : public ::testing::Test
{
protected:
    Tarvel01Play() : player("play-t01") {}
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }

    CPlayer player;
    tarvel01_play::CTarvel01Win win{player};
};
} // namespace

// From "New Campaign" the whole mission, a game saved from the pause menu
// at the narrows and loaded again a little further on (he is back where he
// saved and plays on from there), to the success screen and "continue" into
// mission 2.
TEST_F(Tarvel01Play, WonFromNewCampaign)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel02.dll", 300000, [&] { return win.Here(); });
}

// The first minutes (the sanitizer build plays these): from "New Campaign"
// the ride to the truck's stop, out of it, the squad told to follow, and up
// the road to the village.
TEST_F(Tarvel01Play, FirstMinutesFromNewCampaign)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.Ride();
    ASSERT_FALSE(HasFatalFailure());
    win.SquadFollows();
    ASSERT_TRUE(win.Advance(CPlayer::RegionPlace(tarvel01_play::PAST_THE_STOP))) << win.Here();
    ASSERT_TRUE(win.Advance(CPlayer::RegionPlace(tarvel01_play::VILLAGE_GATE))) << win.Here();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    // He waits at the village's edge for his men to come up from the stop.
    player.Until(
        []
        {
            for (const HLOID man :
                 {tarvel01_play::SQUAD[1], tarvel01_play::SQUAD[2], tarvel01_play::SQUAD[3]})
                if (CPlayer::Object(man)->GetPosition().z <= 7000.0f)
                    return false;
            return true;
        },
        30000);
    // The squad came on behind him from the stop.
    for (const HLOID man : {tarvel01_play::SQUAD[1], tarvel01_play::SQUAD[2], tarvel01_play::SQUAD[3]})
        EXPECT_GT(CPlayer::Object(man)->GetPosition().z, 7000.0f) << man;
}

// Out of the truck, the squad told to follow, he walks up the road through
// the village and on past the narrows without a shot and stands in the
// enemies' sight; the squad falls about him, and so does he (and each man
// he is given after him, who walks in the same way), and the mission fails
// with its failure screen.
TEST_F(Tarvel01Play, LostByWalkingIntoFire)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's middle runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.Ride();
    ASSERT_FALSE(HasFatalFailure());
    win.SquadFollows();
    const auto failed = [] { return g_CurrentScreenId == SCREEN_FAILED; };
    for (int32_t man = 0; man < 4 && !failed() && CPlayer::Soldier(); ++man)
    {
        const HLOID soldier = CPlayer::Soldier()->id;
        const auto his = [soldier] { return CPlayer::Soldier() && CPlayer::Soldier()->id == soldier; };
        for (const FVEC3& place :
             {CPlayer::RegionPlace(tarvel01_play::PAST_THE_STOP),
              CPlayer::RegionPlace(tarvel01_play::VILLAGE_GATE),
              CPlayer::RegionPlace(tarvel01_play::VILLAGE_MIDDLE),
              CPlayer::RegionPlace(tarvel01_play::PAST_THE_VILLAGE),
              CPlayer::RegionPlace(tarvel01_play::HILL_FOOT), tarvel01_play::NARROWS_VIEW,
              tarvel01_play::NARROWS_VIEW + FVEC3(0.0f, 0.0f, 1500.0f)})
            if (his() && !failed())
                player.WalkTo(place, 60000, 150.0f);
        player.Until([&] { return failed() || !his(); }, 900000);
    }
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << win.Here();
}
