// The overlay over each player's view: the level script's timed images run
// out on the game clock (placed through the script function table), the
// satellite frame is drawn in its colour (read back from the real device),
// the crosshair's run of sighted frames and the range read-out.

#include "game/player/PlayerViewOverlay.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "records/StatRecords.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/MenuFrameFixture.h"
#include "support/world/HeldRifle.h"
#include "support/world/SquadWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Puts a game clock that steps half a second a frame and a separate frame counter in the place of
// the global ones, and hands the saved ones back in TearDown, since these live in the fixture. The
// 800 x 600 viewport is what the expected pixel positions are worked out from.
class PlayerViewOverlayTest : public MenuFrameFixture
{
protected:
    void SetUp() override
    {
        MenuFrameFixture::SetUp();
        // The pulse of the designator reads the sine table the start-up makes.
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        savedClock = g_pGameClock;
        savedSecond = g_pInterfaceClock;
        g_pGameClock = &clock;
        g_pInterfaceClock = &second;
        clock.m_Time = 1000;
        clock.m_FrameDelta = 0.5f;
        second.m_FrameCount = 100;
        clearTimedImages();
        clearOverlayEntries();
        satelliteOverlay = {0, 0xB2B2B2B2u};
        g_HudSheets = {&sheet, &sheet, &font};
        *device.GetViewportRecord(0) = D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f};
    }
    void TearDown() override
    {
        g_HudSheets = {};
        CoreShutdownTrigLookupTable();
        clearTimedImages();
        satelliteOverlay = {0, 0xB2B2B2B2u};
        g_pInterfaceClock = savedSecond;
        g_pGameClock = savedClock;
        MenuFrameFixture::TearDown();
    }
    // The rectangle is given as x, width, y, height in shares of the view. On 800 x 600 that makes
    // x 0.25 x 800 = 200, width 400, y 0.1 x 600 = 60 and height 120. Returns the script
    // function's answer: 1 when an entry was free, 0 when none was.
    int32_t Place(int32_t image, int32_t seconds)
    {
        const float rectangle[4] = {0.25f, 0.5f, 0.1f, 0.2f};
        return g_ScriptFunctionTable.DisplayOverlaySprite(image, rectangle, seconds);
    }

    CGameClock clock, second;
    CGameClock* savedClock = nullptr;
    CGameClock* savedSecond = nullptr;
    CLocalPlayer player;
};
// A player looking through his soldier's eyes with a rifle in hand.
class OverlayFirstPersonTest : public PlayerViewOverlayTest, public HeldRifleWorld
{
protected:
    void SetUp() override
    {
        PlayerViewOverlayTest::SetUp();
        Start();
        TakeRifle(player, "PlayerViewOverlayTest", WEAPON_ASSAULT_RIFLE, 30);
        viewOverlayRecords[0].stanceFactor = viewOverlayRecords[0].displayFactor = 0.5f;
    }
    void TearDown() override
    {
        DropRifle(player);
        Stop();
        PlayerViewOverlayTest::TearDown();
    }
};
} // namespace

TEST_F(OverlayFirstPersonTest, OverlayAGunShowsItsCrosshairTicksAroundTheViewsCentre)
{
    // Ticks 9 pixels long (18 x 0.5) whose outer ends lie 18 pixels from (400, 300).
    auto px = Draw([&] { drawPlayerViewOverlay(&player); });
    // The left tick covers about 382 to 391 and the right one 409 to 418, so 384 and 415 fall
    // inside them; the upper and lower ticks follow the same sums around 300. 380 lies beyond the
    // outer end at 382 and stays black.
    EXPECT_EQ(Pixel(px, 384, 300), 0xFFFFFFu);
    EXPECT_EQ(Pixel(px, 415, 300), 0xFFFFFFu);
    EXPECT_EQ(Pixel(px, 400, 285), 0xFFFFFFu);
    EXPECT_EQ(Pixel(px, 400, 315), 0xFFFFFFu);
    EXPECT_EQ(Pixel(px, 400, 300), 0u) << "the centre stays open";
    EXPECT_EQ(Pixel(px, 380, 300), 0u);

    soldier->health = 0.0f;
    px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_EQ(Brightest(px, 370, 270, 430, 330), 0u) << "a dead soldier's view has no crosshair";
    soldier->health = 1.0f;
    camera.m_Mode = PLAYER_CAMERA_FREE;
    px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_EQ(Brightest(px, 370, 270, 430, 330), 0u) << "nor has the free camera";
    px = Draw(
        [&]
        {
            // SetZEnable hands back the state it replaces: the test sets 1, draws, and reads 1
            // again if the overlay restored it.
            device.SetZEnable(1);
            drawPlayerViewOverlay(&player);
            EXPECT_EQ(device.SetZEnable(1), 1u) << "the depth test is back as it was";
        });
}

TEST_F(PlayerViewOverlayTest, OverlayTimedImagesFillTwoEntriesAndRunOutOnTheGameClock)
{
    EXPECT_EQ(Place(5, 1), 1);
    EXPECT_EQ(Place(6, 3), 1);
    EXPECT_EQ(Place(7, 1), 0) << "both entries are in use";
    EXPECT_EQ(timedImages[0].x, 200);
    EXPECT_EQ(timedImages[0].width, 400);
    EXPECT_EQ(timedImages[0].y, 60);
    EXPECT_EQ(timedImages[0].height, 120);

    // Half a second a frame: the one-second image lasts while its time is
    // not below 0, so it goes in the third frame.
    for (int32_t frame = 0; frame < 2; ++frame)
        Draw([&] { drawPlayerViewOverlay(&player); });
    // Image 5 goes from 1 second to 0.5 and then to 0, which still counts as running; the next
    // frame takes it to -0.5 and frees the entry, marked by image number -1.
    EXPECT_EQ(timedImages[0].imageId, 5);
    const auto px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_EQ(timedImages[0].imageId, -1);
    EXPECT_EQ(timedImages[1].imageId, 6);
    EXPECT_EQ(Brightest(px, 200, 60, 600, 180), 255u) << "the remaining image is still drawn";

    // Each local player's overlay counts it down once.
    CLocalPlayer other;
    Draw(
        [&]
        {
            drawPlayerViewOverlay(&player);
            drawPlayerViewOverlay(&other);
        });
    // Image 6 began with 3 seconds and had 1.5 left after three frames; the two overlays of this
    // frame take 0.5 each, which leaves 0.5.
    EXPECT_EQ(timedImages[1].secondsLeft, 0.5f);
    clearTimedImages();
    EXPECT_NE(findFreeTimedImage(), nullptr);
}

TEST_F(PlayerViewOverlayTest, OverlaySatelliteFrameInTheScriptsColour)
{
    g_ScriptFunctionTable.SatelliteOverlayColour(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(satelliteOverlay.colour, 0xFF00FF00u);
    g_ScriptFunctionTable.SatelliteOverlayActivate();
    // The top-left bracket runs from (120, 90) to (216, 90) on 800 x 600.
    const auto on = Draw([&] { drawPlayerViewOverlay(&player); });
    // The last argument of Brightest is the bit shift of the colour channel it looks at: 8 is
    // green, 16 red. Green bright and red dark shows that the frame takes the script's colour and
    // is not plain white.
    EXPECT_GT(Brightest(on, 150, 88, 200, 93, 8), 200u);
    EXPECT_EQ(Brightest(on, 150, 88, 200, 93, 16), 0u);
    g_ScriptFunctionTable.SatelliteOverlayDeactivate();
    EXPECT_EQ(Brightest(Draw([&] { drawPlayerViewOverlay(&player); }), 150, 88, 200, 93, 8), 0u);
}

TEST_F(PlayerViewOverlayTest, OverlaySightPointsCountConsecutiveFramesAndAGapStartsAgain)
{
    const FVEC3 point(1.0f, 2.0f, 3.0f);
    // The first sighting starts the count at 0 and the eight that follow, one frame apart, add 1
    // each, so nine frames give 8.
    for (int32_t n = 0; n < 9; ++n)
    {
        ++second.m_FrameCount;
        clearOverlayEntries();
        setOverlaySightPoint(point, 0);
    }
    EXPECT_EQ(viewOverlayRecords[0].hasPoint, 1);
    EXPECT_EQ(viewOverlayRecords[0].consecutiveFrames, 8u) << "eased from here on";
    // A step of 2 leaves one frame without a sighting, which is enough to start the run over at 0.
    second.m_FrameCount += 2;
    clearOverlayEntries();
    EXPECT_EQ(viewOverlayRecords[0].hasPoint, 0);
    setOverlaySightPoint(point, 0);
    EXPECT_EQ(viewOverlayRecords[0].consecutiveFrames, 0u);
    setOverlaySightPoint(point, 4);
    resetPlayerOverlay(0);
    EXPECT_EQ(viewOverlayRecords[0].hasPoint, 0);
    EXPECT_EQ(viewOverlayRecords[0].lastFrame, 0u);
}

TEST(PlayerViewOverlayText, OverlayRangeReadout)
{
    char text[32];
    // 1000 units read as 13.30, a factor of 0.0133; by it 99900 would come to 1328.67, more than
    // the three digits before the point that the masked text has room for.
    formatRangeReadout(99900.0f, text, sizeof text);
    EXPECT_STREQ(text, "XXX.XXm");
    formatRangeReadout(1000.0f, text, sizeof text);
    EXPECT_STREQ(text, "13.30m");
}
