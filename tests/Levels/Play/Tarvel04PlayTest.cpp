// Mission 4 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read. Won: the
// leader crosses the base unseen, on a knee along its west edge behind the
// compounds' sentries (who watch the road), takes the north-west gun pit,
// saves there and loads again, goes back the same way to the squad's jeep
// and drives it up the base's east edge, behind the east compound and the
// barracks, to the extraction point, to the success screen and "continue".
// Lost: the leader walks up the road into the west compound's sight, which
// raises the alarm, and into the east compound, whose guard area calls its
// reinforcements in; each soldier of the squad in turn walks up the road
// into the fire, and the mission fails with its failure screen.

#include "Tarvel04Win.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

namespace
{
class Tarvel04Play : public player_sees::PlayFixture
{
protected:
    Tarvel04Play() : PlayFixture("play-t04") {}

    tarvel04_play::CTarvel04Win win{player};
};
} // namespace

// The first minutes, from the mission list through the briefing: the leader
// creeps on a knee past the west compound's back unseen (the sanitizer build
// plays this part).
TEST_F(Tarvel04Play, FirstMinutesUnseenFromMissionList)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.Creep(tarvel04_play::WEST_EDGE, 3);
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole mission from the mission list: the north-west gun pit taken
// unseen, a game saved there from the pause menu and loaded again a little
// further on (he is back where he saved and plays on from there), the jeep
// driven out to the extraction point, the success screen and "continue".
TEST_F(Tarvel04Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.FromMissionList();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel05.dll", 60000, [&] { return Here(); });
}

// The leader walks upright up the road into the west compound's sight: its
// alarm is raised. He turns into the east compound, and its guard area, with
// the alarm sounding, calls its reinforcements in. Then each soldier of the
// squad in turn walks up the road into the fire; the squad lost, the mission
// fails with its failure screen.
TEST_F(Tarvel04Play, LostWalkingUpTheRoadIntoFire)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Until(
        [&]
        {
            player.WalkTo(tarvel04_play::UP_THE_ROAD, 2000, 100.0f);
            return tarvel04_play::AlarmsRaised() > 0;
        },
        120000))
        << Here();
    ASSERT_FALSE(player_fights::Living(tarvel04_play::EAST_REINFORCEMENTS[0]) ||
                 player_fights::Living(tarvel04_play::EAST_REINFORCEMENTS[1]));
    player.WalkTo(tarvel04_play::INTO_THE_EAST_COMPOUND, 60000, 150.0f);
    EXPECT_TRUE(player.Until(
        []
        {
            return player_fights::Living(tarvel04_play::EAST_REINFORCEMENTS[0]) &&
                   player_fights::Living(tarvel04_play::EAST_REINFORCEMENTS[1]);
        },
        10000))
        << "the east compound's reinforcements come; " << Here();

    const bool ended = player.Until(
        [&]
        {
            if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::LevelRuns())
                return true;
            player.WalkTo(tarvel04_play::UP_THE_ROAD, 4000, 100.0f);
            return false;
        },
        900000);
    ASSERT_TRUE(ended) << Here();
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << Here();
}
