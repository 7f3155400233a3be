// Mission 3 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the opening watched, the
// squad told to follow, held back at the street's south end while the shells
// of the street fall, then after the leader up the street, through the lane
// and up the road between its garden walls, the enemies in his view fought
// from a knee down the sights; the two hurt demolition men found on the
// road, the squad left holding behind the wall across the road's end, the
// far square held before their posts while they set their charges down and
// the leader goes on to the yard; when the way out opens the vehicles
// reached up the yard's west side, behind the yard's wall, the finale
// completes the mission, to the success screen and "continue"; his wounds
// treated and a man with rounds taken over when his rifle is spent, on the
// way. A game saved from the pause menu half way and loaded again plays on
// to the same end.
// Lost: the player shoots the leader he escorts, and the mission fails with
// its failure screen.

#include "Tarvel03Win.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

namespace
{
class Tarvel03Play : public player_sees::PlayFixture
{
protected:
    Tarvel03Play() : PlayFixture("play-t03") {}

    tarvel03_play::CTarvel03Win win{player};
};
} // namespace

// The first minutes, from the mission list through the opening: the squad
// follows him up the street behind the leader once the shells have fallen
// (the sanitizer build plays this part).
TEST_F(Tarvel03Play, FirstMinutesFromMissionList)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.WaitForTheStreetShells();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(win.FollowTheLeader(
        [] { return CPlayer::Object(tarvel03_play::LEADER)->GetPosition().z > -7600.0f; }, 60000))
        << win.Where();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole mission from the mission list, a game saved from the pause menu
// by the lane and loaded again a little further on (he is back where he
// saved and plays on from there), to the success screen and "continue".
TEST_F(Tarvel03Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.FromMissionList();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel04.dll", 300000, [&] { return win.Where(); });
}

// As the leader he escorts sets off up the street after the opening, he
// turns on him and shoots him: the mission fails, and its failure screen
// shows.
TEST_F(Tarvel03Play, LostByShootingTheLeader)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's middle runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player_fights::Living(tarvel03_play::LEADER))
        << "the leader alive when he turns on him; " << win.Where();
    // Down the sights from a knee, closing on him when he has run on or his
    // rounds miss, the magazine changed when it is spent.
    int32_t shots = 0;
    int32_t misses = 0;
    for (int32_t i = 0; i < 150 && player_fights::Living(tarvel03_play::LEADER); ++i)
    {
        auto* leader = static_cast<CHLOUnit*>(CPlayer::Object(tarvel03_play::LEADER));
        if (player_fights::Apart(CPlayer::Where(), leader->GetPosition()) > tarvel03_play::CLOSE_ENOUGH ||
            misses >= 3)
        {
            misses = 0;
            player_fights::Sights(player, false);
            player_fights::Stance(player, STANCE_WALK);
            player.WalkTo(CPlayer::Object(tarvel03_play::LEADER)->GetPosition(), 5000,
                          tarvel03_play::CLOSE_ENOUGH - 200.0f);
        }
        player_fights::Stance(player, STANCE_KNEEL);
        player_fights::Sights(player, true);
        player_fights::ReloadIfEmpty(player);
        const float before = leader->health;
        shots += player.ShootAt(tarvel03_play::LEADER, 3000) ? 1 : 0;
        player.Wait(200);
        misses = leader->health < before ? 0 : misses + 1;
    }
    EXPECT_GT(shots, 0) << win.Where();
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << win.Where();
}
