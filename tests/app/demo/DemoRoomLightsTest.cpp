// The demo level's rooms are open to the sky: the crates stacked in room A
// are lit by the sun as well as by the room's lamp, as the room and the crate
// dropped into it are, so their face turned from the lamp shows in the
// picture, not as a black block.

#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "support/RecordedInput.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;

constexpr HLOID RIFLEMAN = 401;

using DemoRoomLights = PlayedDemoLevelIn<"demoroomlights">;

int32_t Brightness(uint32_t pixel)
{
    return int32_t((pixel >> 16) & 0xFF) + int32_t((pixel >> 8) & 0xFF) + int32_t(pixel & 0xFF);
}

TEST_F(DemoRoomLights, TheStackedCratesFaceTurnedFromTheLampIsLitByTheSun)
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
    // The lower crate's north face, and for comparison the dropped crate's
    // (a box on the floor round 650, 450 whose lights are the room's).
    struct Face
    {
        FVEC3 point;
        const char* what;
    } faces[] = {{{300.0f, 50.0f, 351.0f}, "stacked crate"}, {{650.0f, 50.0f, 501.0f}, "dropped crate"}};
    for (const Face& f : faces)
    {
        ASSERT_FALSE(camera->IsBehindEye(f.point)) << f.what;
        FVEC3 screen;
        camera->ProjectPoints(&f.point, &screen, 1, nullptr);
        ASSERT_GT(screen.x, 0.0f) << f.what;
        ASSERT_LT(screen.x, width) << f.what;
        ASSERT_GT(screen.y, 0.0f) << f.what;
        ASSERT_LT(screen.y, height) << f.what;
        const uint32_t pixel = picture[size_t(int32_t(screen.y)) * size_t(width) + size_t(int32_t(screen.x))];
        // A lit crate face reads about 250 (red, green and blue summed).
        EXPECT_GT(Brightness(pixel), 120) << f.what << " " << std::hex << pixel;
    }
}
} // namespace
