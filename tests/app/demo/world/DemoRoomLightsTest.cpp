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

using DemoRoomLights = PlayedDemoLevelIn<"demoroomlights", DemoDisplay::Full, DemoPixels::Filled>;

int32_t Brightness(uint32_t pixel)
{
    return int32_t((pixel >> 16) & 0xFF) + int32_t((pixel >> 8) & 0xFF) + int32_t(pixel & 0xFF);
}

// The player's soldier stood at a point facing a yaw, 25 frames on: the
// drawn picture's brightness (red, green and blue summed) at each world
// point, which must lie on the screen in front of the camera (-1 where one
// does not).
std::vector<int32_t> BrightnessSeenFrom(const FVEC3& at, float yaw, const std::vector<FVEC3>& points)
{
    CHLOGrunt* rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    EXPECT_NE(rifleman, nullptr);
    if (!rifleman)
        return {};
    rifleman->instance->SetPosition(at, 0);
    rifleman->mover.m_Position = at;
    rifleman->SetRotation(FVEC3(0.0f, yaw, 0.0f));
    Frames(25);
    CCamera* camera = CCamera::GetCurrent();
    EXPECT_NE(camera, nullptr);
    if (!camera)
        return {};
    const float width = float(g_pRenderDevice->GetWidth()), height = float(g_pRenderDevice->GetHeight());
    const std::vector<uint32_t> picture = DemoLevelSession::Picture();
    std::vector<int32_t> brightness;
    for (size_t k = 0; k < points.size(); ++k)
    {
        FVEC3 screen;
        camera->ProjectPoints(&points[k], &screen, 1, nullptr);
        const bool shown = !camera->IsBehindEye(points[k]) && screen.x > 0.0f && screen.x < width &&
                           screen.y > 0.0f && screen.y < height;
        EXPECT_TRUE(shown) << "point " << k << " is off the screen";
        brightness.push_back(
            shown ? Brightness(picture[size_t(int32_t(screen.y)) * size_t(width) + size_t(int32_t(screen.x))])
                  : -1);
    }
    return brightness;
}

TEST_F(DemoRoomLights, TheStackedCratesFaceTurnedFromTheLampIsNotBlack)
{
    // He stands north-east of the stack (the lower crate's box spans x 250 to
    // 350 and z 250 to 350 on the floor) facing south, so his camera sees the
    // stack's north face to the right of him; room A's lamp hangs south-west
    // of the stack. The lower stacked crate's north face, and the dropped
    // crate's (a box on the floor round 650, 450) in the same light from the
    // sky.
    const std::vector<int32_t> brightness = BrightnessSeenFrom(
        {450.0f, 0.0f, 750.0f}, 180.0f, {{300.0f, 50.0f, 351.0f}, {650.0f, 50.0f, 501.0f}});
    ASSERT_EQ(brightness.size(), 2u);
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
    // Points on the wall's face to either side of him, at his head's height.
    const std::vector<int32_t> brightness =
        BrightnessSeenFrom({2250.0f, 0.0f, 250.0f}, 0.0f,
                           {{2100.0f, 180.0f, 999.0f}, {2400.0f, 180.0f, 999.0f}, {2600.0f, 180.0f, 999.0f}});
    ASSERT_EQ(brightness.size(), 3u);
    // The sun and the sky alone give the wall about 110; the lamp reaching it
    // about 180.
    EXPECT_GT(*std::min_element(brightness.begin(), brightness.end()), 150);
}
} // namespace
