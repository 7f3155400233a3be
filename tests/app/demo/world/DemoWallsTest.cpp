// The demo level's walls and its closed door hold the player's soldier,
// through the player's keys: backed into them and then side-stepping along
// them, diagonally as well, he never leaves room A.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;
// Room A's inside faces (x 0 to 990 and 995 at the closed door, z 0 to 1000),
// less the 35 units of his spheres.
constexpr float ROOM_LOW = 35.0f - 1.0f;
constexpr float ROOM_EAST = 995.0f - 35.0f + 1.0f;
constexpr float ROOM_NORTH = 1000.0f - 35.0f + 1.0f;

using DemoWalls = PlayedDemoLevelIn<"demowalls">;

TEST_F(DemoWalls, BackedIntoAWallAndSideSteppingTheSoldierStaysInTheRoom)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    struct Case
    {
        FVEC3 at;
        float yaw;
        int32_t strafe;
    } cases[] = {
        {{800, 0, 500}, 270, KEY_A}, // backed into the closed door, then along it
        {{800, 0, 500}, 250, KEY_D}, // into the door at a slant
        {{850, 0, 850}, 220, KEY_A}, // into the north-east corner, then along the east wall past the door
        {{500, 0, 500}, 320, KEY_D}, // into the south wall, then slanting into the east wall
        {{150, 0, 150}, 340, KEY_D}, // the length of the south wall
        {{500, 0, 500}, 90, KEY_A},  // into the west wall
        {{500, 0, 500}, 180, KEY_D}, // into the north wall
    };
    for (const Case& c : cases)
    {
        rifleman->instance->SetPosition(c.at, 0);
        rifleman->mover.m_Position = c.at;
        rifleman->SetRotation(FVEC3(0, c.yaw, 0));
        Frames(2);
        FVEC3 low = c.at, high = c.at;
        auto track = [&](int32_t frames)
        {
            for (int32_t i = 0; i < frames; ++i)
            {
                Frames(1);
                const FVEC3 p = rifleman->GetPosition();
                low = FVEC3(std::min(low.x, p.x), 0, std::min(low.z, p.z));
                high = FVEC3(std::max(high.x, p.x), 0, std::max(high.z, p.z));
            }
        };
        Play({{KEY_S}, {}});
        track(40);
        Play({{c.strafe}, {KEY_S}});
        track(100);
        Play({{}, {c.strafe}});
        Frames(2);
        EXPECT_GE(low.x, ROOM_LOW) << "yaw " << c.yaw;
        EXPECT_GE(low.z, ROOM_LOW) << "yaw " << c.yaw;
        EXPECT_LE(high.x, ROOM_EAST) << "yaw " << c.yaw;
        EXPECT_LE(high.z, ROOM_NORTH) << "yaw " << c.yaw;
        // He did move: backed up to the wall and along it.
        EXPECT_GT(Length(high - low), 100.0f) << "yaw " << c.yaw;
    }
}
} // namespace
