// The sun's lens flare on the demo level: the level's view pass, seen from
// the yard looking up past the afternoon sun, brightens the flare over its
// frames and the view's effects draw the game's flare elements along the
// line from the sun through the view's centre; with the flare switched off
// the same view shows none.

#include "app/level/LevelFrame.h"
#include "app/level/LevelLensFlares.h"
#include "engine/EngineRoot.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "render/lights/Lights.h"
#include "render/screen/ScreenEffects.h"
#include "support/demo/DemoLevelSession.h"
#include "support/devices/LensFlareLine.h"
#include "support/devices/PictureBrightness.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// In the open yard, head high.
const FVEC3 EYE(1000.0f, 170.0f, -2600.0f);

class DemoSunFlare : public DemoLevelTestBase
{
protected:
    DemoSunFlare() : DemoLevelTestBase("demosunflare", "Demo.env", DemoDisplay::Full, DemoPixels::Filled) {}

    // The direction the sun shines along.
    static FVEC3 SunDirection()
    {
        const LightRecord* sun = g_pLights->GetLight(g_pLights->GetSunLight());
        EXPECT_NE(sun, nullptr);
        return sun ? FVEC3(sun->hardware.Direction.x, sun->hardware.Direction.y, sun->hardware.Direction.z)
                   : FVEC3(0.0f, -1.0f, 0.0f);
    }
    // The level's view pass of viewport 0 from the eye at the angles, drawn
    // with the view's effects, as many times as asked; the last picture.
    static std::vector<uint32_t> Views(const FVEC3& angles, int32_t times)
    {
        CCamera* camera = g_pCamera;
        for (int32_t i = 0; i < times; i++)
        {
            camera->SetView(EYE, angles);
            camera->UpdateViewVolume();
            camera->ApplyView();
            camera->ApplyProjection();
            if (CEnvInstance* zone = g_pEnvironment->FindZoneAt(EYE))
                g_pEnvironment->SetCurrentRoot(zone);
            g_pRenderDevice->BeginScene();
            g_pRenderDevice->Clear(1);
            RenderView(0);
            g_pViewScreenEffects[0]->Update();
            g_pRenderDevice->EndScene();
        }
        return DemoLevelSession::Picture();
    }
};
} // namespace

TEST_F(DemoSunFlare, TheSunsFlareIsDrawnAcrossTheViewOnlyWhileSwitchedOn)
{
    DemoLevelSession::PlayFrames(2);
    ASSERT_NE(g_pViewScreenEffects[0], nullptr);
    const FVEC3 toSun = -SunDirection();
    ASSERT_GT(toSun.y, 0.3f) << "an afternoon sun up in the sky";
    const FVEC3 sun = EYE + toSun * 1e6f;
    ASSERT_EQ(g_pEnvironment->RayCast(nullptr, EYE, sun, 0, nullptr, nullptr, nullptr), 1)
        << "nothing of the level between the yard and the sun";
    // Looking a little to the right of and below the sun puts it up and to
    // the left of the view's centre, clear of the edges.
    FVEC3 angles;
    GetDirectionAngles(toSun, angles);
    const FVEC3 looking = angles + FVEC3(-8.0f, 12.0f, 0.0f);
    Views(looking, 1);
    const LensFlareLine line(*g_pCamera, sun);
    const FVEC3& screen = line.screen;
    ASSERT_GT(screen.x, line.cx * 0.4f);
    ASSERT_LT(screen.x, line.cx * 1.6f);
    ASSERT_GT(screen.y, line.cy * 0.4f);
    ASSERT_LT(screen.y, line.cy * 1.6f);
    ASSERT_GT(std::abs(screen.x - line.cx) + std::abs(screen.y - line.cy), 60.0f);

    // The flare brightens over the frames it is seen in.
    const std::vector<uint32_t> lit = Views(looking, 12);
    EXPECT_GT(g_pViewScreenEffects[0]->GetFlareBrightness(), 0.5f);
    g_pViewScreenEffects[0]->EnableLensFlare(0);
    const std::vector<uint32_t> plain = Views(looking, 1);
    g_pViewScreenEffects[0]->EnableLensFlare(1);

    EXPECT_GT(line.Brighter(lit, plain, g_GameLensFlare[5].position), 60) << "the white spot past the centre";
    EXPECT_GT(line.Brighter(lit, plain, g_GameLensFlare[3].position), 30) << "the ring at the centre";
    // Away from the flare's line nothing changes.
    EXPECT_EQ(PictureBrighter(lit, plain, line.cx * 1.8f, line.cy * 0.2f), 0);
    EXPECT_EQ(PictureBrighter(lit, plain, line.cx * 0.2f, line.cy * 1.8f), 0);
}
