// The squad's engineer starts the demo level lying on the floor of room A:
// from there he moves like any soldier, following the player's soldier when
// ordered and crawling forward under the player's keys.

#include "support/demo/DemoIds.h"
#include "support/demo/GroundDistance.h"
#include "support/demo/RecordedInput.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoCrawlingSoldier = PlayedDemoLevelIn<"democrawling">;

TEST_F(DemoCrawlingSoldier, TheEngineerPlacedLyingFollowsWhenOrdered)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* engineer = Soldier(ENGINEER);
    ASSERT_TRUE(rifleman && engineer);
    ASSERT_EQ(engineer->stance, STANCE_CRAWL) << "placed lying";
    const FVEC3 start = engineer->GetPosition();
    rifleman->OrderFollow(engineer, 1);
    ASSERT_EQ(engineer->leader, rifleman);
    for (int32_t frame = 0; frame < 300 && GroundDistance(engineer->GetPosition(), start) < 100.0f; ++frame)
        Frames(1);
    EXPECT_GE(GroundDistance(engineer->GetPosition(), start), 100.0f) << "he gets up and goes";
    for (int32_t frame = 0;
         frame < 400 && GroundDistance(engineer->GetPosition(), rifleman->GetPosition()) > 250.0f; ++frame)
        Frames(1);
    EXPECT_LE(GroundDistance(engineer->GetPosition(), rifleman->GetPosition()), 250.0f) << "to his leader";
}

TEST_F(DemoCrawlingSoldier, TheEngineerPlacedLyingCrawlsUnderThePlayersKeys)
{
    CHLOGrunt* engineer = Soldier(ENGINEER);
    ASSERT_NE(engineer, nullptr);
    Tap(KEY_4);
    Frames(2);
    ASSERT_EQ(player->m_pControlledUnit, engineer);
    const FVEC3 start = engineer->GetPosition();
    Hold(KEY_W, 50);
    EXPECT_GE(GroundDistance(engineer->GetPosition(), start), 30.0f) << "W crawls him forward";
    EXPECT_EQ(engineer->stance, STANCE_CRAWL);
}
} // namespace
