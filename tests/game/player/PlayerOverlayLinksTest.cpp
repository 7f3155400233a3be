// The overlay's links to the players as the start-up installs them: the
// pointing arrow of an ADVANCE order (blinking while a facing is given) and
// the sway marks of a sniper scope, read back from the real device; and the
// end of a cut-scene freeing the timed images and the satellite frame.

#include "game/player/PlayerViewOverlay.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "movie/CutSceneEnd.h"
#include "records/StatRecords.h"
#include "support/demo/MenuFrameFixture.h"
#include "support/world/HeldRifle.h"
#include "support/world/SquadWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class OverlayLinksTest : public MenuFrameFixture, public HeldRifleWorld
{
protected:
    void SetUp() override
    {
        MenuFrameFixture::SetUp();
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        // Effects sprites up to 99, centred on their point: the arrow (91)
        // shows, the scope's masks and centre mark (101, 103) are not there.
        ReadSheet(effectsSheet, std::vector<SheetSprite>(100, SheetSprite{0, 16, 16, 8, 20, -4, -10}));
        savedClock = g_pGameClock;
        savedSecond = g_pInterfaceClock;
        savedCalls = g_OverlayPlayerCalls;
        savedEnd = g_CutSceneEndCalls;
        InstallPlayerOverlayLinks();
        Start();
        g_pGameClock = &clock;
        g_pInterfaceClock = &second;
        clock.m_Time = 1300;
        clock.m_FrameDelta = 0.02f;
        clearTimedImages();
        clearOverlayEntries();
        g_HudSheets = {&effectsSheet, &sheet, &font};
        *device.GetViewportRecord(0) = D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f};
        TakeRifle(player, "OverlayLinksTest", WEAPON_SNIPER_RIFLE, 5);
    }
    void TearDown() override
    {
        DropRifle(player);
        Stop();
        g_HudSheets = {};
        clearTimedImages();
        satelliteOverlay = {0, 0xB2B2B2B2u};
        g_CutSceneEndCalls = savedEnd;
        g_OverlayPlayerCalls = savedCalls;
        g_pInterfaceClock = savedSecond;
        g_pGameClock = savedClock;
        CoreShutdownTrigLookupTable();
        MenuFrameFixture::TearDown();
    }

    CSpriteRender effectsSheet{&spriteDevice};
    CGameClock clock, second;
    CGameClock* savedClock = nullptr;
    CGameClock* savedSecond = nullptr;
    OverlayPlayerCalls savedCalls{};
    CutSceneEndCalls savedEnd{};
    CLocalPlayer player;
};
} // namespace

TEST_F(OverlayLinksTest, OverlayLinksThePointingArrowShowsAndBlinksWhileAFacingIsGiven)
{
    auto px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_EQ(Brightest(px, 396, 290, 405, 311), 0u) << "no pointing view: the scope has no arrow";

    player.m_PointingView = 1;
    player.m_SightPoint = FVEC3(100.0f, 0.0f, 100.0f);
    px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_EQ(Pixel(px, 400, 300), 0xFFFFFFu) << "the arrow at the view's centre, white on a valid point";

    player.m_AdvanceFacing = 90.0f;
    clock.m_Time = 1100; // 1100 mod 500 is below 250: the blink's dark half
    px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_EQ(Brightest(px, 380, 280, 421, 321), 0u);
    clock.m_Time = 1400;
    px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_EQ(Pixel(px, 400, 300), 0xFFFFFFu);
}

TEST_F(OverlayLinksTest, OverlayLinksTheSwayMarksFollowThePlayersSwayTarget)
{
    player.m_FirstPersonTime = clock.m_Time;
    player.m_SwayTarget = FVEC3(0.0f, 1.0f, 0.0f); // one unit of yaw: 20 pixels right
    auto px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_GE(Brightest(px, 417, 299, 424, 302, 16), 190u) << "the yaw mark, faded by its 20 pixels";
    EXPECT_EQ(Brightest(px, 417, 299, 424, 302, 8), 0u) << "red";
    EXPECT_GE(Brightest(px, 399, 297, 402, 304, 16), 250u) << "the pitch mark stays at the centre";

    player.m_SwayTarget = FVEC3(0.0f, 0.0f, 0.0f);
    px = Draw([&] { drawPlayerViewOverlay(&player); });
    EXPECT_EQ(Brightest(px, 417, 299, 424, 302, 16), 0u);
}

TEST_F(OverlayLinksTest, OverlayLinksTheEndOfACutSceneFreesTheTimedImagesAndTheSatelliteFrame)
{
    const float rectangle[4] = {0.25f, 0.5f, 0.1f, 0.2f};
    setTimedImage(findFreeTimedImage(), 5, 10.0f, rectangle);
    setTimedImage(findFreeTimedImage(), 6, 10.0f, rectangle);
    satelliteOverlay.enabled = 1;
    ASSERT_EQ(findFreeTimedImage(), nullptr);
    RestoreGameAfterCutScene();
    EXPECT_EQ(timedImages[0].imageId, -1);
    EXPECT_EQ(timedImages[1].imageId, -1);
    EXPECT_EQ(satelliteOverlay.enabled, 0);
}
