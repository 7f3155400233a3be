// Mission 9 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read, the squad
// told to follow, through the motor yard's gate into the depot's lane, the
// patrol at the gate fought from a knee down the sights. Won: the steps
// shared with the campaign's play (Tarvel09Win.h), to the success screen and
// "continue". Lost: each soldier in turn walks down the lane into the
// sentries' fire.

#include "Tarvel09Win.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "units/objects/HLOCorpse.h"

#include <gtest/gtest.h>

namespace
{

// The patrol inside the yard's gate.
constexpr HLOID PATROL[] = {13, 118, 117};
// The lane begins past the yard's gate, a gap narrower than the routing
// grid's squares.
constexpr float LANE_START_Z = 2050.0f;
const FVEC3 INSIDE_THE_LANE(0.0f, 0.0f, 2500.0f);

class Tarvel09Play : public player_sees::PlayFixture
{
protected:
    Tarvel09Play() : PlayFixture("play-t09") {}

    // The living squad members (but his own soldier) inside the lane.
    static int32_t FollowersInTheLane()
    {
        int32_t inside = 0;
        for (HLOID id : tarvel09_play::SQUAD)
            if (player_fights::Living(id) && CPlayer::Object(id) != CPlayer::Soldier() &&
                CPlayer::Object(id)->GetPosition().z > LANE_START_Z)
                ++inside;
        return inside;
    }
    // The body the soldier left, and where it lies; whether one lies.
    static bool BodyOf(HLOID soldier, FVEC3& at)
    {
        bool found = false;
        g_pHLOManager->ForEachActiveOfType(HLOTYPE_CORPSE,
                                           [&](CHLO* object)
                                           {
                                               auto* body = static_cast<CHLOCorpse*>(object);
                                               if (body->soldier && body->soldier->id == soldier)
                                               {
                                                   at = body->GetPosition();
                                                   found = true;
                                               }
                                           });
        return found;
    }

    tarvel09_play::CTarvel09Win win{player};
};
} // namespace

// The first minutes, from the mission list through the briefing: the squad
// told to follow comes after him through the yard's gate into the lane
// (the sanitizer build plays this too).
TEST_F(Tarvel09Play, TheSquadFollowsThroughTheYardGateFromMissionList)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.ToTheYardGate();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(win.play.Advance(INSIDE_THE_LANE, 120000)) << win.Here();
    win.play.SquadFollows();
    EXPECT_TRUE(player.Until([] { return FollowersInTheLane() >= 2; }, 60000))
        << FollowersInTheLane() << " followers in the lane; " << win.Here();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole mission from the mission list (CTarvel09Win::Won), to the
// success screen and "continue". Not yet won on every roll: won on the held
// roll and the second to the fourth, the sixth and the seventh; on the fifth
// and the eighth the leader falls in the lane or at the garage's front, and
// the one or two men left fall on the loading strip or in the lobby to the
// two men the store's opening brings.
TEST_F(Tarvel09Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.FromMissionList();
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel10.dll", 180000,
                             [&] { return win.Here() + tarvel09_play::CTarvel09Win::Squad(); });
}

// The leader walks upright down the lane past the sentries without a shot,
// into their fire; each soldier of the squad in turn does the same, and with
// the squad lost the mission fails with its failure screen.
TEST_F(Tarvel09Play, LostWalkingDownTheLaneIntoFire)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    const bool ended = player.Until(
        [&]
        {
            if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::LevelRuns())
                return true;
            player.WalkTo(FVEC3(0, 0, 6500), 4000, 100.0f);
            return false;
        },
        900000);
    ASSERT_TRUE(ended) << win.Here() << tarvel09_play::CTarvel09Win::Squad();
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << win.Here();
}

// A patrol man shot at the yard's gate: a game saved there (while his body
// lies, before it fades) and loaded again after a walk back into the yard
// still has his body lying where he fell.
TEST_F(Tarvel09Play, AFallenEnemysBodyLiesWhereHeFellAfterALoad)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    win.ToTheYardGate();
    ASSERT_FALSE(HasFatalFailure());
    FVEC3 fell;
    HLOID fallen = -1;
    ASSERT_TRUE(player.Until(
        [&]
        {
            win.play.FaceAndFight(2500.0f);
            for (HLOID id : PATROL)
                if (BodyOf(id, fell))
                    fallen = id;
            return fallen >= 0;
        },
        120000))
        << win.Here();

    player.SaveWalkOnAndLoad([&] { ASSERT_TRUE(player.WalkTo(FVEC3(0, 0, 900), 60000, 100.0f)) << win.Here(); },
                             [&] { return win.Here(); });
    ASSERT_FALSE(HasFatalFailure());
    FVEC3 lies;
    ASSERT_TRUE(BodyOf(fallen, lies)) << "the body of " << fallen << " is gone";
    EXPECT_LT(player_fights::Apart(lies, fell), 50.0f) << "where he fell";
    EXPECT_FALSE(player_fights::Living(fallen)) << "he does not rise";
}
