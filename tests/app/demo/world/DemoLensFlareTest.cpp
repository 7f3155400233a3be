// A drifting flare on the demo level, started as a flare gun's round ends and
// flown by the level frame: its step puts
// a lens flare on the player's screen, and the frame draws the game's seven
// flare elements from the effects sheet along the line from the flare
// through the view's centre.

#include "app/level/LevelFrame.h"
#include "app/level/LevelLensFlares.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "support/demo/DemoLevelSession.h"
#include "support/devices/LensFlareLine.h"
#include "support/devices/PictureBrightness.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/effects/ParticleGroupManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class DemoLensFlare : public DemoLevelTestBase
{
protected:
    DemoLensFlare() : DemoLevelTestBase("demolensflare", "Demo.env", DemoDisplay::Full, DemoPixels::Filled) {}
};
} // namespace

TEST_F(DemoLensFlare, ADriftingFlaresLensFlareIsDrawnAcrossThePlayersView)
{
    DemoLevelSession::PlayFrames(2);
    CCamera* camera = CCamera::GetCurrent();
    ASSERT_NE(camera, nullptr);
    // A flare fired up into the room, ahead of the player and up to the left
    // of his view's centre.
    const FVEC3 point = camera->GetPosition() + camera->GetForward() * 400.0f + camera->GetUp() * 60.0f -
                        camera->GetRight() * 120.0f;
    const LensFlareLine aimed(*camera, point);
    ASSERT_LT(aimed.screen.x, aimed.cx - 40.0f);
    ASSERT_LT(aimed.screen.y, aimed.cy - 20.0f);
    ASSERT_GT(aimed.screen.x, aimed.cx * 0.5f) << "clear of the edge fade";
    ASSERT_GT(aimed.screen.y, aimed.cy * 0.5f) << "clear of the edge fade";

    CParticleGroup* drifting = StartDriftingFlare(nullptr, point);
    ASSERT_NE(drifting, nullptr);

    // The flare's step queues its lens flare and the frame draws it; the same
    // world drawn again without the step shows the picture under it.
    DemoLevelSession::PlayFrame();
    const std::vector<uint32_t> lit = DemoLevelSession::Picture();
    RenderLevel(1);
    const std::vector<uint32_t> plain = DemoLevelSession::Picture();

    const LensFlareLine line(*camera, drifting->m_Position);
    EXPECT_GT(line.Brighter(lit, plain, g_GameLensFlare[4].position), 30)
        << "the dim orange flash two thirds along";
    EXPECT_GT(line.Brighter(lit, plain, g_GameLensFlare[5].position), 60) << "the white spot past the centre";
    EXPECT_GT(line.Brighter(lit, plain, g_GameLensFlare[2].position), 10) << "the wide halo near the flare";
    // Away from the flare's line nothing changes.
    EXPECT_EQ(PictureBrighter(lit, plain, line.cx * 0.2f, line.cy * 1.8f), 0);
    EXPECT_EQ(PictureBrighter(lit, plain, line.cx * 1.8f, line.cy * 0.2f), 0);
}
