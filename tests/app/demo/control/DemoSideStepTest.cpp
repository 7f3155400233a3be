// The player's side-step in the demo level, through the player's keys: held,
// a strafe key moves the squad's first soldier sideways (his facing kept) with
// the side-step of his action; let go, he stops; pushing forward while held
// walks him instead.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoSideStep = PlayedDemoLevelIn<"demosidestep">;

TEST_F(DemoSideStep, AStrafeKeyMovesTheSoldierSidewaysUntilItIsLetGo)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_EQ(rifleman->player, player);
    FVEC3 rotation;
    rifleman->GetRotation(rotation);
    const float yaw = rotation.y * 3.14159265f / 180.0f;
    // His right hand side: his facing turned by 90 degrees.
    const FVEC3 right(std::sin(yaw + 1.5707964f), 0.0f, std::cos(yaw + 1.5707964f));
    const FVEC3 ahead(std::sin(yaw), 0.0f, std::cos(yaw));
    struct Case
    {
        int32_t key;
        int32_t coverMode;
        float sign;
    } cases[] = {{KEY_A, 0, -1.0f}, {KEY_D, 1, 1.0f}};
    for (const Case& c : cases)
    {
        const FVEC3 start = rifleman->GetPosition();
        // A few frames: the sniper stands 150 to his left.
        Play({{c.key}, {}});
        Frames(4);
        EXPECT_EQ(rifleman->coverMode, c.coverMode);
        const FVEC3 moved = rifleman->GetPosition() - start;
        EXPECT_GT(Dot(moved, right) * c.sign, 40.0f) << "key " << c.key;
        EXPECT_LT(std::fabs(Dot(moved, ahead)), 5.0f) << "key " << c.key;
        FVEC3 now;
        rifleman->GetRotation(now);
        EXPECT_NEAR(now.y, rotation.y, 0.01f) << "he keeps his facing";
        Play({{}, {c.key}});
        Frames(3);
        EXPECT_EQ(rifleman->coverMode, 2);
        const FVEC3 stopped = rifleman->GetPosition();
        Frames(5);
        EXPECT_LT(Length(rifleman->GetPosition() - stopped), 1.0f) << "let go, he stops";
    }
    // Walking forward with a strafe key held is no side-step.
    Play({{KEY_A, KEY_W}, {}});
    Frames(5);
    EXPECT_EQ(rifleman->coverMode, 2);
    Play({{}, {KEY_A, KEY_W}});
}
} // namespace
