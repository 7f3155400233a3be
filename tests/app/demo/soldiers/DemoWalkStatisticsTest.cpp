// The distance the player's soldier walks in the demo level reaches the
// game's statistics frame by frame, as his movement step moves him.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/GameStats.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

class DemoWalkStatistics : public PlayedDemoLevelTest
{
protected:
    DemoWalkStatistics() : PlayedDemoLevelTest("demowalkstatistics") {}
    static float PlayerDistance()
    {
        // The array holds only the distance statistics, so the statistic's id is shifted down by
        // the first one's to give the index.
        return g_pGameStats->distances[CGameStats::DISTANCE_PLAYER - CGameStats::FIRST_DISTANCE];
    }
};

TEST_F(DemoWalkStatistics, WalkingForwardAddsHisPathToThePlayersDistance)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_EQ(rifleman->player, player);
    ASSERT_NE(g_pGameStats, nullptr);
    // Standing still he walks nowhere.
    Frames(5);
    const float before = PlayerDistance();
    Frames(5);
    // Only differences of the running total are compared, so whatever was counted before does not
    // matter.
    EXPECT_LT(PlayerDistance() - before, 1.0f);

    const float standing = PlayerDistance();
    const FVEC3 start = rifleman->GetPosition();
    FVEC3 last = start;
    float path = 0.0f;
    Play({{KEY_W}, {}});
    // The position is sampled after every Play, so path sums the single steps and a bend in his
    // way is not cut short.
    path += Length(rifleman->GetPosition() - last);
    last = rifleman->GetPosition();
    for (int32_t i = 0; i < 20; ++i)
    {
        Play({});
        path += Length(rifleman->GetPosition() - last);
        last = rifleman->GetPosition();
    }
    // The step of the release is added too, or path would miss movement that the counter has.
    Play({{}, {KEY_W}});
    path += Length(rifleman->GetPosition() - last);
    EXPECT_GT(Length(rifleman->GetPosition() - start), 100.0f) << "he walked";
    const float counted = PlayerDistance() - standing;
    // The tolerance grows with the path: 2 for a path of 200.
    EXPECT_NEAR(counted, path, 0.01f * path) << "every frame's step counts";
    EXPECT_GE(counted, 0.99f * Length(rifleman->GetPosition() - start));
}
} // namespace
