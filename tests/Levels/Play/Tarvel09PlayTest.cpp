// Mission 9 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: started from the mission list (behind the cheat code
// typed on the main menu, no cheat switched on), the briefing read, the squad
// told to follow, through the motor yard's gate into the depot's lane, the
// patrol at the gate fought from a knee down the sights.

#include "support/play/MissionPlay.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

namespace
{
constexpr HLOID SQUAD[] = {0, 1, 2, 3};
// The lane begins past the yard's gate, a gap narrower than the routing
// grid's squares.
constexpr float LANE_START_Z = 2050.0f;
const FVEC3 YARD_GATE(0.0f, 0.0f, 1800.0f);
const FVEC3 INSIDE_THE_LANE(0.0f, 0.0f, 2500.0f);

using player_fights::Living;

class Tarvel09Play : public ::testing::Test
{
protected:
    Tarvel09Play() : player("play-t09"), play(player) {}
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }
    // The living squad members (but his own soldier) inside the lane.
    static int32_t FollowersInTheLane()
    {
        int32_t inside = 0;
        for (HLOID id : SQUAD)
            if (Living(id) && CPlayer::Object(id) != CPlayer::Soldier() &&
                CPlayer::Object(id)->GetPosition().z > LANE_START_Z)
                ++inside;
        return inside;
    }

    CPlayer player;
    CMissionPlay play;
};
} // namespace

// The first minutes, from the mission list through the briefing: the squad
// told to follow comes after him through the yard's gate into the lane
// (the sanitizer build plays this too).
TEST_F(Tarvel09Play, TheSquadFollowsThroughTheYardGateFromMissionList)
{
    play.StartFromMissionList(9, "Tarvel09.dll");
    ASSERT_FALSE(HasFatalFailure());
    player.Wait(3000);
    play.SquadFollows();
    ASSERT_TRUE(play.Advance(YARD_GATE, 120000)) << play.Here();
    ASSERT_TRUE(play.Advance(INSIDE_THE_LANE, 120000)) << play.Here();
    play.SquadFollows();
    EXPECT_TRUE(player.Until([] { return FollowersInTheLane() >= 2; }, 60000))
        << FollowersInTheLane() << " followers in the lane; " << play.Here();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}
