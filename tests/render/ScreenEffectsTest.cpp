#include "render/screen/ScreenEffects.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/Colour.h"
#include "render/lights/Lights.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

namespace
{

class ScreenEffectsTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        effects.SetDevice(&device);
        effects.SetClocks(&first, &second);
        first.m_Time = 10000;
        second.m_Time = 20000;
    }
    // Clears to the colour, runs the overlays, reads back.
    void DrawOverlays(uint32_t clearColour)
    {
        device.SetClearColour(clearColour);
        device.BeginScene();
        device.Clear(1);
        effects.Update();
        device.EndScene();
    }
    // The back buffer has no alpha (X8R8G8B8): colour channels only.
    uint32_t Rgb(uint32_t x, uint32_t y) { return Pixel(x, y) | 0xFF000000u; }
    CGameClock first, second;
    CScreenEffects effects{-1};
};

TEST_F(ScreenEffectsTest, RectanglesFilledOutlinedBlendedAndAdded)
{
    device.SetClearColour(0xFF102030);
    device.BeginScene();
    device.Clear(1);
    effects.DrawRect(100, 100, 200, 100, 255, 0, 0, 255, 1, 0);     // opaque red
    effects.DrawRect(400, 100, 100, 100, 0, 0, 255, 128, 1, 0);     // half blue over the clear colour
    effects.DrawRect(100, 300, 100, 100, 0, 100, 0, 255, 1, 1);     // green added
    effects.DrawRect(400, 300, 100, 100, 255, 255, 255, 255, 0, 0); // outline only
    effects.DrawRect(600, 300, 0, 100, 255, 255, 255, 255, 1, 0);   // zero width: nothing
    effects.DrawRectFromRect(600, 100, 700, 200, 0xFFFFFF00, 1, 0);
    device.EndScene();
    EXPECT_TRUE(ColourNear(Rgb(150, 150), 0xFFFF0000));
    EXPECT_TRUE(ColourNear(Rgb(450, 150), 0xFF081097, 2));
    EXPECT_TRUE(ColourNear(Rgb(150, 350), 0xFF108430, 1));
    EXPECT_TRUE(ColourNear(Rgb(450, 350), 0xFF102030)); // inside the outline
    EXPECT_TRUE(ColourNear(Rgb(400, 350), 0xFFFFFFFF)); // on its left edge
    EXPECT_TRUE(ColourNear(Rgb(600, 350), 0xFF102030));
    EXPECT_TRUE(ColourNear(Rgb(650, 150), 0xFFFFFF00));
    EXPECT_TRUE(ColourNear(Rgb(50, 50), 0xFF102030));
}

TEST_F(ScreenEffectsTest, FlashPeaksHalfwayAndEnds)
{
    effects.Flash(1000, 200, 100, 0);
    effects.Flash(50, 255, 255, 255); // ignored while one runs
    ASSERT_EQ(effects.IsFlashing(), 1);
    first.m_Time += 500;
    effects.UpdatePlayerFade(0.0f, 0);
    DrawOverlays(0xFF000000);
    // Added at full strength at its peak.
    EXPECT_TRUE(ColourNear(Rgb(400, 300), 0xFFC86400, 2));
    first.m_Time += 250;
    DrawOverlays(0xFF000000);
    // sin(0.75 pi) = 0.707: 141, 70 added.
    EXPECT_TRUE(ColourNear(Rgb(400, 300), 0xFF8D4600, 2));
    first.m_Time += 251;
    effects.UpdatePlayerFade(0.0f, 0);
    EXPECT_EQ(effects.IsFlashing(), 0);
}

TEST_F(ScreenEffectsTest, FadesToAndFromColour)
{
    effects.FadeOutToColour(1000, 0, 255, 255); // black
    second.m_Time += 500;
    DrawOverlays(0xFFFFFFFF);
    // cos((1 - 0.5) pi / 2) = 0.707 of black over white.
    EXPECT_TRUE(ColourNear(Rgb(10, 10), 0xFF4B4B4B, 2));
    // The same fade asked again keeps its start.
    effects.FadeOutToColour(1000, 0, 255, 255);
    second.m_Time += 500;
    DrawOverlays(0xFFFFFFFF);
    EXPECT_TRUE(ColourNear(Rgb(10, 10), 0xFF000000));
    second.m_Time += 5000;
    DrawOverlays(0xFFFFFFFF);
    EXPECT_EQ(effects.IsFading(), 1); // a fade to the colour stays, covering the view
    EXPECT_TRUE(ColourNear(Rgb(790, 590), 0xFF000000));

    // Duration 0 to the picture ends at once.
    effects.FadeInFromColour(0, 255, 0, 0);
    DrawOverlays(0xFF0000FF);
    EXPECT_TRUE(ColourNear(Rgb(10, 10), 0xFF0000FF));
    EXPECT_EQ(effects.IsFading(), 0);
    // Duration 0 to the colour covers at once.
    effects.FadeOutToColour(0, 0, 255, 0);
    DrawOverlays(0xFF0000FF);
    EXPECT_TRUE(ColourNear(Rgb(10, 10), 0xFF00FF00));
}

TEST_F(ScreenEffectsTest, BlackoutBarsCloseOpenAndMirror)
{
    effects.SetBlackout(1);
    EXPECT_EQ(effects.GetBarState(), CScreenEffects::BARS_CLOSING);
    second.m_Time += 250;
    effects.UpdatePlayerFade(0.0f, 0);
    EXPECT_FLOAT_EQ(effects.GetBarAmount(), 0.0625f);
    // Toggled halfway, the bars open again from where they are.
    effects.ToggleBlackout();
    effects.UpdatePlayerFade(0.0f, 0);
    EXPECT_EQ(effects.GetBarState(), CScreenEffects::BARS_OPENING);
    EXPECT_FLOAT_EQ(effects.GetBarAmount(), 0.0625f);
    second.m_Time += 250;
    effects.UpdatePlayerFade(0.0f, 0);
    EXPECT_EQ(effects.GetBarState(), CScreenEffects::BARS_IDLE);
    EXPECT_FLOAT_EQ(effects.GetBarAmount(), 0.0f);

    effects.SetBlackout(1);
    second.m_Time += 600;
    effects.UpdatePlayerFade(0.0f, 0);
    EXPECT_EQ(effects.GetBarState(), CScreenEffects::BARS_CLOSED);
    DrawOverlays(0xFFFFFFFF);
    // 600 x 0.125 = 75 rows at the top and the bottom.
    EXPECT_TRUE(ColourNear(Rgb(400, 74), 0xFF010101));
    EXPECT_TRUE(ColourNear(Rgb(400, 75), 0xFFFFFFFF));
    EXPECT_TRUE(ColourNear(Rgb(400, 525), 0xFF010101));
    EXPECT_TRUE(ColourNear(Rgb(400, 524), 0xFFFFFFFF));

    // The second amount stops at 0.5: the whole screen.
    effects.SetFadeRate(1.0f);
    effects.UpdatePlayerFade(0.4f, 0);
    EXPECT_FLOAT_EQ(effects.GetBarAmount(), 0.4f);
    effects.UpdatePlayerFade(0.4f, 0);
    EXPECT_FLOAT_EQ(effects.GetSecondBarAmount(), 0.5f);
    DrawOverlays(0xFFFFFFFF);
    EXPECT_TRUE(ColourNear(Rgb(400, 300), 0xFF010101));
    effects.SetFadeRate(-1.0f);
    effects.UpdatePlayerFade(1.0f, 0);
    EXPECT_FLOAT_EQ(effects.GetSecondBarAmount(), 0.0f);
}

TEST_F(ScreenEffectsTest, ViewFadeMessageAndStops)
{
    CScreenEffects view(1);
    view.SetClocks(&first, &second);
    view.UpdatePlayerFade(0.25f, 1);
    EXPECT_FLOAT_EQ(view.GetViewFade(), 0.75f);
    view.UpdatePlayerFade(2.0f, 0);
    EXPECT_FLOAT_EQ(view.GetViewFade(), 1.0f);
    effects.UpdatePlayerFade(0.5f, 1); // the full-screen instance has no player
    EXPECT_FLOAT_EQ(effects.GetViewFade(), 1.0f);

    effects.ShowMessageA("Objective complete", 2000);
    EXPECT_EQ(effects.GetMessage()[0], u'O');
    first.m_Time += 2001;
    DrawOverlays(0xFF000000);
    EXPECT_EQ(effects.IsMessageActive(), 0);
    // Undrawn (a frame that draws nothing), a message is up for its time
    // and no longer.
    effects.ShowMessageA("The charge is defused", 5000);
    first.m_Time += 5000;
    EXPECT_EQ(effects.IsMessageActive(), 1);
    first.m_Time += 1;
    EXPECT_EQ(effects.IsMessageActive(), 0);

    FVEC3 eye = {0, 0, 0}, near = {0, 0, 750}, far = {0, 0, 1500};
    EXPECT_FLOAT_EQ(effects.FlashForPoint(far, 1000, 255, 255, 255, eye, 1), 0.0f);
    EXPECT_NEAR(effects.FlashForPoint(near, 1000, 255, 255, 255, eye, 1), 35.36f, 0.05f);
    EXPECT_EQ(effects.IsFlashing(), 1);
    EXPECT_FLOAT_EQ(effects.FlashForPoint(near, 1000, 255, 255, 255, eye, 1), 0.0f);

    for (int i = 0; i < 10; ++i)
        effects.QueueFlare(1, 2, 1, 0xFFFFFFFF);
    EXPECT_EQ(effects.GetQueuedFlareCount(), 8);
    effects.SetTint(1);
    effects.SetStaticOverlay(1);
    effects.SetBlackout(1);
    effects.StopAll();
    EXPECT_EQ(effects.IsFlashing(), 0);
    EXPECT_EQ(effects.GetBarState(), 0);
    EXPECT_EQ(effects.GetQueuedFlareCount(), 0);
}

TEST_F(ScreenEffectsTest, StaticNightVisionOverlaySpritesAndFlares)
{
    CoreInitRandomTables(7);
    // Static: light grey noise (a plain stage without the noise page) added, then (8, 8, 8) added.
    effects.SetStaticOverlay(1);
    DrawOverlays(0xFF000000);
    EXPECT_TRUE(ColourNear(Rgb(400, 300), 0xFFD4D4D4, 2));
    static int32_t played = -1;
    CScreenEffects::SetSoundHook([](void*, int32_t event) { played = event; });
    int32_t bank = 0;
    effects.SetNightVision(1, &bank, 40, 41); // night vision hides the static
    EXPECT_EQ(played, 40);
    CScreenEffects::SetSoundHook(nullptr);
    DrawOverlays(0xFF000000);
    EXPECT_TRUE(ColourNear(Rgb(400, 300), 0xFF000000));
    effects.StopAll();

    // Night vision at noon: noise in purple, then a green-white wash.
    device.BeginScene();
    device.SetClearColour(0xFF000000);
    device.Clear(1);
    effects.DrawNightVisionOverlay(0, 12.0f);
    device.EndScene();
    EXPECT_TRUE(ColourNear(Rgb(10, 10), 0xFFFFFFFF, 2)); // 0x7F + 204 and more, saturated
    device.BeginScene();
    device.Clear(1);
    effects.DrawNightVisionOverlay(1, 12.0f);
    device.EndScene();
    EXPECT_TRUE(ColourNear(Rgb(10, 10), 0xFF009F00, 2));

    effects.ScatterOverlayParticles(5);
    const CScreenEffects::OverlaySprite* sprites = effects.GetOverlaySprites();
    for (int i = 0; i < CScreenEffects::OVERLAY_SPRITES; ++i)
    {
        EXPECT_FLOAT_EQ(sprites[i].z, float(i) * 50.0f - 300.0f);
        EXPECT_GE(sprites[i].x, -150.0f);
        EXPECT_LE(sprites[i].x, 150.0f);
    }
    effects.Render(0.5f); // each moves 100 towards the camera; the first restarts far away
    EXPECT_FLOAT_EQ(sprites[0].z, 300.0f);
    EXPECT_FLOAT_EQ(sprites[5].z, -150.0f);

    // No flare in night vision; off screen with the edge fade, none either.
    static const LensFlareElement elements[1] = {{70, 0.5f, 1.0f, 1, 1, 1, 1}};
    effects.SetLensFlare(elements, 1, 4.0f);
    effects.SetNightVisionFlag(1);
    EXPECT_FLOAT_EQ(effects.UpdateLensFlare(FVEC3{0, 0, 100}, 0xFFFFFFFF, 1, 0, 0, 0, 0.1f), 0.0f);
    effects.SetNightVisionFlag(0);
    EXPECT_FLOAT_EQ(effects.UpdateLensFlare(FVEC3{0, 0, 100}, 0xFFFFFFFF, 1, 0, 1, 0, 0.1f), 0.0f);
    // Without a camera the point counts as off screen: the brightness falls by the rate.
    EXPECT_NEAR(effects.UpdateLensFlare(FVEC3{0, 0, 100}, 0xFFFFFFFF, 1, 0, 0, 0, 0.1f), 0.6f, 1e-5f);
    EXPECT_EQ(effects.GetQueuedFlareCount(), 0);
}

} // namespace

namespace
{
// Night vision recolours the device's lights for the world pass and gives
// them their base colours back after it; without night vision both do nothing.
TEST_F(ScreenEffectsTest, NightVisionLightsAreRecolouredAroundTheWorldPass)
{
    CLights lights(8);
    lights.CreateStandardLights();
    const CColour diffuse(1.0f, 0.5f, 0.25f, 1.0f), ambient(0.2f, 0.3f, 0.4f, 1.0f);
    const uint8_t lamp = lights.AddPointLight(FVEC3(0, 0, 0), diffuse, ambient, 500.0f, "lamp", LIGHT_NONE);
    ASSERT_NE(lamp, LIGHT_NONE);
    const uint8_t world = lights.GetAmbientWorldLight();
    ASSERT_NE(world, LIGHT_NONE);
    const D3DCOLORVALUE worldAmbient = lights.GetLight(world)->hardware.Ambient;
    device.SetLights(&lights);

    effects.ApplyNightVisionLights();
    EXPECT_FLOAT_EQ(lights.GetLight(lamp)->hardware.Diffuse.r, 1.0f) << "night vision is off";

    effects.SetNightVisionFlag(1);
    effects.ApplyNightVisionLights();
    CColour tinted = diffuse;
    tinted.ToNightVision();
    const D3DCOLORVALUE& d = lights.GetLight(lamp)->hardware.Diffuse;
    EXPECT_NEAR(d.r, tinted.r, 1e-5f);
    EXPECT_NEAR(d.g, tinted.g, 1e-5f);
    EXPECT_NEAR(d.b, tinted.b, 1e-5f);
    const LightRecord* w = lights.GetLight(world);
    EXPECT_FLOAT_EQ(w->hardware.Ambient.g, 0.1f);
    EXPECT_FLOAT_EQ(w->hardware.Ambient.r, 0.0f);
    EXPECT_FLOAT_EQ(w->hardware.Diffuse.g, 0.0f);

    effects.RestoreNightVisionLights();
    EXPECT_FLOAT_EQ(lights.GetLight(lamp)->hardware.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(lights.GetLight(lamp)->hardware.Ambient.b, 0.4f);
    EXPECT_FLOAT_EQ(lights.GetLight(world)->hardware.Ambient.g, worldAmbient.g);
    device.SetLights(nullptr);
}
} // namespace
