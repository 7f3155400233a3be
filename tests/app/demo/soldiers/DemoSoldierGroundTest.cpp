// The demo level's lying soldier on room A's floor, through the level frame:
// each frame the world's platform carries his body for the mover step at the
// centre of the three points his body rests on, and after it he is back in
// his room's zone, level on the flat floor.

#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"

#include <gtest/gtest.h>

namespace
{
using namespace demo_ids;

class DemoSoldierGround : public DemoLevelTestBase
{
protected:
    DemoSoldierGround() : DemoLevelTestBase("demosoldierground") {}
};

TEST_F(DemoSoldierGround, TheLyingEngineerIsCarriedByThePlatformEachFrameAndStaysLevelInHisRoom)
{
    auto* engineer = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(ENGINEER));
    ASSERT_NE(engineer, nullptr);
    ASSERT_EQ(GruntActionTable[engineer->action].posture, POSTURE_LYING);
    const FVEC3 start = engineer->GetPosition();
    CEnvInstance* platform = g_pEnvironment->m_pPlatform;
    ASSERT_NE(platform, nullptr);
    for (int32_t frame = 0; frame < 25; ++frame)
    {
        DemoLevelSession::PlayFrame();
        ASSERT_FALSE(engineer->instance->IsOnPlatform()) << frame;
        ASSERT_EQ(platform->m_pFirstChild, nullptr) << frame;
        CEnvInstance* root = engineer->instance->GetRoot();
        ASSERT_TRUE(root && root->m_pZone) << "back in a zone after frame " << frame;
    }
    EXPECT_NEAR(engineer->groundSlope, 0.0f, 0.01f);
    EXPECT_NEAR(engineer->groundSlopeSide, 0.0f, 0.01f);
    EXPECT_NEAR(engineer->GetPosition().y, start.y, 0.5f);
    // He faces yaw 180: his head point 10 ahead of his position along his
    // body's axis, his feet 110 back and 40 to either side; the platform sat
    // at their centre on the floor, turned as he lies.
    FVEC3 centre;
    platform->GetPosition(centre);
    const FVEC3 at = engineer->GetPosition();
    EXPECT_NEAR(centre.x, at.x, 0.5f);
    EXPECT_NEAR(centre.z, at.z - 70.0f, 0.5f);
    EXPECT_NEAR(centre.y, start.y, 0.5f);
    EXPECT_NEAR(platform->m_Rotation.y, 180.0f, 0.01f);
}
} // namespace
