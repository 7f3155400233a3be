// Mission 7 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read, the
// opening watched. Won: the steps of Tarvel07Win.h, the same the campaign's
// play takes, from the level's start, with a game saved from the pause menu
// half way and loaded again, to the success screen, and "continue". Lost:
// the player walks the squad up the works standing, firing at nobody, until
// it has fallen.

#include "Tarvel07Win.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

namespace
{
class Tarvel07Play : public player_sees::PlayFixture
{
protected:
    Tarvel07Play() : PlayFixture("play-t07") {}

    std::string Here() const { return win.Here(); }

    tarvel07_play::CTarvel07Win win{player};
};
} // namespace

// The first minutes, from the mission list through the briefing and the
// opening: the opening and the fade after it cost the squad nothing, and he
// has his soldier back to kneel with (the sanitizer build plays this part).
TEST_F(Tarvel07Play, FirstMinutesFromMissionList)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.Stance(STANCE_KNEEL);
    EXPECT_TRUE(player_sees::StanceIn(STANCE_KNEEL, STANCE_KNEEL)) << Here();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << Here();
}

// The whole mission from the mission list, saved in the hall with two
// charges defused and loaded again, to the success screen and "continue".
// He takes the gate and the hall's doorway with the squad held on the
// landing, calls it up and defuses the hall's four charges with it; the
// hall's end is fought with the squad held at the foot of the way past its
// crates, looking up it; the squad goes up the way with him and holds at its
// north end; he blows the store from its front, fights its back room from
// behind its wall (waiting there until its men come) and its doorway, leaves
// the squad in the back room, pulls the lever and defuses the fifth charge
// in its bay behind the crates, and fights the control rooms' guards and
// then the loading yard's reinforcements from a knee in the bay's
// south-west corner as they come round its crates; the squad comes up and
// goes out with him by the way past the yard's crates.
// It wins the tests' roll, the second, third, sixth and seventh of the
// first eight, the tests' roll and the seventh with the whole squad. It
// loses the fourth (he falls in the gate to two men beyond it and the
// squad after him), the fifth (the squad falls in the gate's yard and in
// the store's back room, he on his way round the crates into the fifth
// charge's bay to the control rooms' guards) and the eighth (he falls before the store to the
// second runner at his post, who outshoots him across its front, and the
// squad to the control rooms' guards).
TEST_F(Tarvel07Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.FromMissionList();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel08.dll", 300000, [&] { return Here(); });
}

// After the opening he walks the squad up the works standing and fires at
// nobody: the squad falls and the mission fails with its failure screen.
TEST_F(Tarvel07Play, LostByWalkingIntoFire)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's middle runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.SquadFollows();
    const bool ended = player.Until(
        [&]
        {
            if (CPlayer::MissionState() != MISSION_RUNNING)
                return true;
            player.WalkTo(FVEC3(0, 0, 5000), 4000);
            return false;
        },
        600000);
    ASSERT_TRUE(ended) << Here();
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << Here();
}
