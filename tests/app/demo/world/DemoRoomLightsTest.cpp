// The crates stacked in room A are lit by the room's lamp alone: its ambient
// part lights their faces turned from it, so the stack does not show as a
// black block beside the crate dropped into the room, which the sun lights too;
// room C's lamp reaches its walls from end to end.

#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoRoomLights = PlayedDemoLevelIn<"demoroomlights", DemoDisplay::Full>;

int32_t Brightness(uint32_t pixel)
{
    return int32_t((pixel >> 16) & 0xFF) + int32_t((pixel >> 8) & 0xFF) + int32_t(pixel & 0xFF);
}

TEST_F(DemoRoomLights, TheStackedCratesFaceTurnedFromTheLampIsNotBlack)
{
    // He stands north-east of the stack (the lower crate's box spans x 250 to
    // 350 and z 250 to 350 on the floor) facing south, so his camera sees the
    // stack's north face to the right of him; room A's lamp hangs south-west
    // of the stack.
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    const FVEC3 at(450.0f, 0.0f, 750.0f);
    rifleman->instance->SetPosition(at, 0);
    rifleman->mover.m_Position = at;
    rifleman->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
    Frames(25);
    CCamera* camera = CCamera::GetCurrent();
    ASSERT_NE(camera, nullptr);
    const float width = float(g_pRenderDevice->GetWidth()), height = float(g_pRenderDevice->GetHeight());
    const std::vector<uint32_t> picture = DemoLevelSession::Picture();
    // The lower stacked crate's north face, and the dropped crate's (a box on
    // the floor round 650, 450) in the same light from the sky.
    const FVEC3 faces[] = {{300.0f, 50.0f, 351.0f}, {650.0f, 50.0f, 501.0f}};
    int32_t brightness[2] = {};
    for (int32_t k = 0; k < 2; ++k)
    {
        ASSERT_FALSE(camera->IsBehindEye(faces[k])) << k;
        FVEC3 screen;
        camera->ProjectPoints(&faces[k], &screen, 1, nullptr);
        ASSERT_GT(screen.x, 0.0f) << k;
        ASSERT_LT(screen.x, width) << k;
        ASSERT_GT(screen.y, 0.0f) << k;
        ASSERT_LT(screen.y, height) << k;
        brightness[k] =
            Brightness(picture[size_t(int32_t(screen.y)) * size_t(width) + size_t(int32_t(screen.x))]);
    }
    // Without the lamp's ambient part the stacked face reads under a fifth of
    // the dropped crate's (50 against 287, red, green and blue summed); with
    // it about a third.
    EXPECT_GT(brightness[1], 200) << "the dropped crate's face is lit";
    EXPECT_GT(brightness[0] * 5, brightness[1]) << brightness[0] << " against " << brightness[1];
}

// Room C's walls are lit by the room's lamp from end to end: a wall's corners
// lie 750 from the lamp, and a lamp that falls short of them leaves the whole
// wall dark, as the views of the room's soldiers showed it.
TEST_F(DemoRoomLights, RoomCsNorthWallIsLitByTheRoomsLamp)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    const FVEC3 at(2250.0f, 0.0f, 250.0f);
    rifleman->instance->SetPosition(at, 0);
    rifleman->mover.m_Position = at;
    rifleman->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    Frames(25);
    CCamera* camera = CCamera::GetCurrent();
    ASSERT_NE(camera, nullptr);
    const float width = float(g_pRenderDevice->GetWidth()), height = float(g_pRenderDevice->GetHeight());
    const std::vector<uint32_t> picture = DemoLevelSession::Picture();
    // Points on the wall's face to either side of him, at his head's height.
    const FVEC3 wall[] = {{2100.0f, 180.0f, 999.0f}, {2400.0f, 180.0f, 999.0f}, {2600.0f, 180.0f, 999.0f}};
    int32_t least = 3 * 255;
    for (const FVEC3& point : wall)
    {
        ASSERT_FALSE(camera->IsBehindEye(point));
        FVEC3 screen;
        camera->ProjectPoints(&point, &screen, 1, nullptr);
        ASSERT_GT(screen.x, 0.0f);
        ASSERT_LT(screen.x, width);
        ASSERT_GT(screen.y, 0.0f);
        ASSERT_LT(screen.y, height);
        least = std::min(
            least,
            Brightness(picture[size_t(int32_t(screen.y)) * size_t(width) + size_t(int32_t(screen.x))]));
    }
    // The sun and the sky alone give the wall about 110 (red, green and blue
    // summed); the lamp reaching it about 180.
    EXPECT_GT(least, 150) << least;
}
} // namespace
