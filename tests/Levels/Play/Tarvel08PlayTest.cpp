// Mission 8 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read. Won: the
// steps of Tarvel08Win.h to the success screen and "continue". Lost: he, and
// each of his men after him, walks into the yard and stands in the
// garrison's sight, and the mission fails with its failure screen.

#include "Tarvel08Win.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

namespace
{
class Tarvel08Play : public player_sees::PlayFixture
{
protected:
    Tarvel08Play() : PlayFixture("play-t08") {}

    tarvel08_play::CTarvel08Win win{player};
};
} // namespace

// The whole mission from the mission list, a game saved from the pause menu
// with five charges defused and loaded again a little further on (he is
// back where he saved and plays on from there), to the success screen and
// "continue". It wins from the held dice and from Q2_PLAY_SEED 2, 3 and 4.
TEST_F(Tarvel08Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.FromMissionList();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel09.dll", 300000, [&] { return win.Here(); });
}

// The first minutes (the sanitizer build plays these): from the mission list
// the opening watched at the drop, where nobody shoots at the squad; in
// through the gateway, the forecourt's charge defused, and back to the squad
// behind the wall.
TEST_F(Tarvel08Play, FirstMinutesFromMissionList)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    // Standing at the drop a while after the opening, the squad is unhurt.
    player.Wait(15000);
    for (HLOID man : tarvel08_play::SQUAD)
    {
        auto* unit = dynamic_cast<CHLOUnit*>(CPlayer::Object(man));
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->health, unit->startHealth) << man;
    }
    ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    ASSERT_TRUE(win.Advance(tarvel08_play::GATEWAY)) << win.Here();
    ASSERT_TRUE(win.Defuse(0)) << win.Here();
    ASSERT_TRUE(win.Advance(tarvel08_play::BY_THE_SQUAD)) << win.Here();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// He walks into the yard past the screen wall and stands there in the
// garrison's sight, and so does each of his men whom he is given after him:
// the squad falls, the mission fails, and its failure screen shows.
TEST_F(Tarvel08Play, LostByWalkingIntoFire)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's middle runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    for (int32_t man = 0; man < 4 && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier(); ++man)
    {
        const HLOID soldier = CPlayer::Soldier()->id;
        for (const FVEC3& place : {tarvel08_play::GATEWAY, tarvel08_play::FORECOURT_WEST,
                                   tarvel08_play::WEST_PASSAGE, FVEC3(-1500.0f, 0.0f, -3000.0f)})
            player.WalkTo(place, 30000, 120.0f);
        player.Until([&] { return !CPlayer::Soldier() || CPlayer::Soldier()->id != soldier; }, 120000);
        player.Wait(2000);
    }
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << win.Here();
}
