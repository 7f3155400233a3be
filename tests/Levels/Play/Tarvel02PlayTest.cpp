// Mission 2 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read, the squad
// told to follow, up the valley's quiet east side far from the camp, the gun
// and the barrage field, across to the hamlet, the enemies there fought from
// a knee, the squad gathered at the extraction point until the end cut-scene
// completes the mission, to the success screen and "continue". A game saved
// from the pause menu half way and loaded again plays on to the same end.
// Lost: the player shoots the contact he came to bring out, and the mission
// fails with its failure screen.

#include "Tarvel02Win.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

namespace
{
class Tarvel02Play : public ::testing::Test
{
protected:
    Tarvel02Play() : player("play-t02") {}
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }

    CPlayer player;
    tarvel02_play::CTarvel02Win win{player};
};
} // namespace

// The first minutes, from the mission list through the briefing: the squad
// follows him through the south gate and up the east side (the sanitizer
// build plays this part).
TEST_F(Tarvel02Play, FirstMinutesFromMissionList)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(win.Advance(tarvel02_play::EAST_SIDE[0])) << win.Here();
    ASSERT_TRUE(win.Advance(tarvel02_play::EAST_SIDE[1])) << win.Here();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole mission from the mission list, a game saved from the pause menu
// on the east side and loaded again a little further on (he is back where he
// saved and plays on from there), to the success screen and "continue".
TEST_F(Tarvel02Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.FromMissionList();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel03.dll", 300000, [&] { return win.Here(); });
}

// Up to the hamlet and into the contacts' yard, where he turns on the
// contact he came for and shoots him: the mission fails, and its failure
// screen shows.
TEST_F(Tarvel02Play, LostByShootingTheContact)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's middle runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.UpTheEastSide();
    ASSERT_FALSE(HasFatalFailure());
    for (const FVEC3& place : tarvel02_play::NORTH_EAST)
        ASSERT_TRUE(win.Advance(place)) << win.Here();
    ASSERT_TRUE(win.Advance(CPlayer::RegionPlace(tarvel02_play::HAMLET))) << win.Here();
    ASSERT_TRUE(player.Until([] { return player_fights::Living(tarvel02_play::CONTACT); }, 10000))
        << win.Here();
    // Into the contacts' yard by its way in behind the screen.
    ASSERT_TRUE(player.WalkThrough({FVEC3(3725, 0, 10350), FVEC3(3725, 0, 10700), FVEC3(3350, 0, 10700)}, 30000))
        << win.Here();
    win.Stance(STANCE_KNEEL);
    win.Sights(true);
    for (int32_t i = 0; i < 40 && player_fights::Living(tarvel02_play::CONTACT); ++i)
    {
        win.ReloadIfEmpty();
        player.ShootAt(tarvel02_play::CONTACT, 3000);
    }
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << win.Here();
}
