// Mission 5 played by the test player (support/play/Player.h), by the keys
// and the mouse alone, started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read. The
// squad starts in the jeep's yard beside the leader's post behind the wall
// by the yard's gate, out of the road's sight; the leader meets the road
// in's first men there as they come out of their barrack, then takes the
// spare charges and their detonator from the yard. Won: he wakes the road
// with a step out through the gate and meets its wave from the same post,
// and leaves the squad in the yard to keep the jeep; he goes up the road, a
// short stride at a time, fighting whom he meets (a man he has left be a
// while is no one to turn toward; with no round left he fights no one),
// takes up the medical kit and magazines left behind each blast wall,
// wakes the checkpoint from behind its blast wall and meets its men there
// as they come round its end, and the radar site's in the nook of the
// blast wall before it; he sets a charge by each dish and fires it with the
// detonator from behind the nook's wall, saves by the radar site and loads
// again, blows the generator, wakes the guards' yard from its nook, goes up
// the walled lane to the depot, sets a charge by each of its tanks, and
// fires the three from the lane, where he meets the last wave; he comes
// back down the road to the jeep, to the success screen and "continue"; he
// treats himself with his medical kit after each fight. Lost: he shoots the
// squad's jeep; the view turns to it and the mission fails.

#include "Tarvel05Win.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/player/PlayerCamera.h"

#include <gtest/gtest.h>

namespace
{
class Tarvel05Play : public player_sees::PlayFixture
{
protected:
    Tarvel05Play() : PlayFixture("play-t05") {}

    tarvel05_play::CTarvel05Win win{player};
};
} // namespace

// The first minutes: the road in's first men met from the post by the gate
// without a man of the squad lost, the jeep unharmed, the charges
// taken (the sanitizer build plays this part).
TEST_F(Tarvel05Play, FirstMinutesFromMissionList)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.TheYard();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    for (HLOID id : {tarvel05_play::LEADER, HLOID(47), HLOID(43), HLOID(45)})
        EXPECT_TRUE(player_fights::Living(id)) << id;
    EXPECT_TRUE(player_fights::Living(tarvel05_play::JEEP));
    for (HLOID id : {HLOID(239), HLOID(240)})
        EXPECT_FALSE(player_fights::Living(id)) << "the road in's first men fought at the gate: " << id;
    for (HLOID charge : tarvel05_play::CHARGES)
        EXPECT_TRUE(player_sees::Carries(charge)) << charge;
}

// The whole mission from the mission list: the squad left to keep the
// jeep, the checkpoint held from behind its blast wall, the dishes blown, a game saved by the radar site and
// loaded again a little further down the road (he is back where he saved and plays on from there), the
// generator and the depot's tanks blown, the last wave met from the lane, looking down it as far as he sees,
// back to the jeep, the success screen and "continue".
TEST_F(Tarvel05Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.FromMissionList();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel06.dll", 60000, [&] { return win.Here(); });
}

// The squad's jeep lost: the leader walks up to it in the yard and shoots it
// until it burns. The view turns to the wreck, his control is taken from
// him, and a moment later the mission fails with its failure screen.
TEST_F(Tarvel05Play, LostWithTheSquadsJeep)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.WalkTo(tarvel05_play::BESIDE_THE_JEEP, 30000, 60.0f)) << win.Here();
    win.Sights(true);
    ASSERT_TRUE(player.Until(
        [&]
        {
            player.ShootAt(tarvel05_play::JEEP, 3000);
            return !player_fights::Living(tarvel05_play::JEEP);
        },
        60000))
        << win.Here();
    CHLO* jeep = CPlayer::Object(tarvel05_play::JEEP);
    EXPECT_TRUE(player.Until(
        [jeep]
        {
            CLocalPlayer* local = CPlayer::Local();
            return local && !local->m_pControlledUnit && local->m_pCamera &&
                   local->m_pCamera->m_pTarget == jeep;
        },
        1000))
        << "the view on the lost jeep";
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << win.Here();
}
