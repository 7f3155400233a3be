// Mission 6 played by the test player (support/play/Player.h), by the keys
// and the mouse alone, started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on): the wounded leader wakes
// crawling in his cell, stands, kicks his door open and, while the two
// guards still talk in their room, goes down the corridor to the store and
// takes his men's rifle (the weapons found). Standing before the guard room
// holds them in; from the store's dark he shoots them as they come out into
// the corridor, waits a while for the guardhouse's two the shots may bring,
// and kicks his three men's doors open. He takes the store's kit and
// weapons and hands a use of the kit to his engineer, who treats him.
// Won: his rifle handed to 66 and the sniper's rifle to 52, out across the
// yard (by the shed, whose men then stay in) and through the camp, holding
// at each opening, to the road, whose machine-gun posts give him rounds, the
// village and the truck; he treats his own wound with his kit when it runs
// low.
// Lost: he waits in his cell until the guards are out and walks down the
// corridor into their fire; the squad is lost and the failure screen shows.

#include "Tarvel06Win.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
class Tarvel06Play : public player_sees::PlayFixture
{
protected:
    Tarvel06Play() : PlayFixture("play-t06") {}

    tarvel06_play::CTarvel06Win win{player};
};
} // namespace

// The first minute: out of the cell and down the corridor while the guards
// talk, the store kicked open and the rifle taken; the weapons' objective is
// done and the guards are not yet out (the sanitizer build plays this part).
// The pack has the level's loading picture.
TEST_F(Tarvel06Play, FirstMinuteToTheStoreWhileTheGuardsTalk)
{
    EXPECT_TRUE(
        std::filesystem::exists(DemoLevelSession::PackFolder() / "data" / "Images" / "Tarvel06Load.bmp"))
        << "the level's loading picture";
    win.StartAndLeaveTheCell();
    ASSERT_FALSE(HasFatalFailure());
    win.ToTheStore();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(player.Until(
        [] { return level_walk::StatusOf(tarvel06_play::OBJECTIVE_WEAPONS) == OBJECTIVE_STATUS_COMPLETED; },
        3000));
    EXPECT_FALSE(tarvel06_play::GuardOut()) << "the guards still talk in their room";
    EXPECT_TRUE(player_fights::Living(tarvel06_play::LEADER));
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// He waits in his cell with the door open until the guards are out, and
// walks down the corridor at them without a shot: they shoot
// him, the squad is lost and the mission fails with its failure screen.
TEST_F(Tarvel06Play, LostWalkingIntoTheGuards)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's failure runs in the release build";
    win.StartAndLeaveTheCell();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Until(tarvel06_play::GuardOut, 120000)) << "the guards come out; " << Here();
    player.WalkThrough({tarvel06_play::BEFORE_HIS_CELL, tarvel06_play::CORRIDOR_EAST}, 60000, 60.0f);
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << Here();
    EXPECT_FALSE(player_fights::Living(tarvel06_play::LEADER));
}

// Out of the cell and to the store's rifle while the guards talk, held in
// their room while he stands before it, and shot one after the other as
// they come out at him; then his three men's doors kicked open, and each
// joins him. The store's medical kit and weapons taken; a use of the kit
// given to his engineer, who (taken by the next-soldier key) treats the
// leader's wound.
TEST_F(Tarvel06Play, BeatsTheGuardsAndFreesTheSquad)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's middle runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.FreedAndFollowed();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(player_fights::Living(tarvel06_play::LEADER));
    EXPECT_GT(static_cast<CHLOUnit*>(CPlayer::Object(tarvel06_play::LEADER))->health, 50.0f)
        << "his wound treated";
    EXPECT_EQ(CPlayer::Soldier()->id, tarvel06_play::LEADER) << "the leader taken back";
    EXPECT_EQ(player_sees::Holds(), tarvel06_play::MACHINE_GUN);
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole mission from the mission list: the guards beaten, the squad
// freed and the leader treated; two of his men armed by his give list; out
// of the block, by the shed and across the yard, holding before the camp's
// gate and in it, up the camp's east side out of the towers' sight to the
// north gateway, where he holds for the road's men and takes the gateway
// post's rounds; a game saved there and loaded again after a walk back into
// the camp (he is back where he saved, his kit's uses with him, and plays
// on from there); up the road, holding by each machine-gun post for the
// huts' men, to the village's square, round the chapel to the truck: the
// closing, the success screen and "continue" to the next mission.
TEST_F(Tarvel06Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel07.dll", 180000, [&] { return win.Here(); });
}
