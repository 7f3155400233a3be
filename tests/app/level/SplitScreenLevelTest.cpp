// Split screen on the demo level as the level frame draws it: with two local
// players the render device lays out two views, top and bottom, and each is
// drawn through its own viewport's camera; the one-player game keeps one
// full view.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/level/LevelFrame.h"
#include "engine/EngineRoot.h"
#include "game/GameServices.h"
#include "movie/CameraManager.h"
#include "platform/time/PlatformTime.h"
#include "render/RenderDevice.h"
#include "support/demo/DemoLevelSession.h"
#include "units/InputLabels.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class SplitScreenLevel : public DemoLevelTestBase
{
protected:
    explicit SplitScreenLevel(DemoPixels pixels = DemoPixels::Unfilled)
        : DemoLevelTestBase("splitscreen", "Demo.env", DemoDisplay::Full, pixels)
    {
    }
    // The level's clocks run on a counter the test moves, so the frames
    // last what they say however busy the machine is (the unattended
    // mission ends after a second of game time).
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        int64_t now = 0;
        ASSERT_EQ(QueryPerformanceFrequency(&frequency), 1);
        ASSERT_EQ(QueryPerformanceCounter(&now), 1);
        PlatformTimeUseManualCounter(frequency, now);
    }
    void TearDown() override
    {
        PlatformTimeUseRealCounter();
        g_SplitScreenSettings = CSplitScreenSettings{};
        DemoLevelTestBase::TearDown();
    }
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; i++)
        {
            PlatformTimeAdvanceCounter(frequency * 40 / 1000);
            LevelFrame();
        }
    }
    // Split screen with a second local player, three frames in.
    void StartTwoPlayers()
    {
        g_SplitScreenSettings.m_SplitScreen = 1;
        g_SplitScreenSettings.m_LocalPlayers = 2;
        ASSERT_NE(g_pPlayerManager->AddPlayer(), nullptr);
        Frames(3);
    }
    int64_t frequency = 1000;
    // The frame's picture, top row first.
    static std::vector<uint32_t> Picture() { return DemoLevelSession::Picture(); }
    // The share of pixels (in per cent) where the top view and the bottom
    // view differ, row by row, in the middle of each view (the game screen's
    // frame and panels are drawn over the whole screen, not per view).
    static int32_t HalvesDiffer(const std::vector<uint32_t>& pixels)
    {
        const uint32_t width = g_pRenderDevice->GetWidth();
        const uint32_t half = g_pRenderDevice->GetHeight() / 2;
        size_t differ = 0;
        size_t compared = 0;
        for (uint32_t y = half / 5; y < half * 4 / 5; ++y)
            for (uint32_t x = width / 4; x < width * 3 / 4; ++x, ++compared)
                differ += (pixels[size_t(y) * width + x] & 0xFFFFFFu) !=
                          (pixels[size_t(y + half) * width + x] & 0xFFFFFFu);
        return int32_t(differ * 100 / compared);
    }
    // How many different colours one view shows (from its first row, in the
    // columns from left to right, the whole width unless given), up to 17: a
    // drawn world, not a cleared rectangle or flat blocks.
    static size_t Colours(const std::vector<uint32_t>& pixels, uint32_t firstRow, uint32_t left = 0,
                          uint32_t right = 0)
    {
        const uint32_t width = g_pRenderDevice->GetWidth();
        right = right ? right : width;
        std::vector<uint32_t> seen;
        for (uint32_t y = firstRow; y < firstRow + g_pRenderDevice->GetHeight() / 2; y += 7)
            for (uint32_t x = left; x < right; x += 7)
            {
                const uint32_t colour = pixels[size_t(y) * width + x] & 0xFFFFFFu;
                bool known = false;
                for (uint32_t c : seen)
                    known = known || c == colour;
                if (!known)
                    seen.push_back(colour);
                if (seen.size() > 16)
                    return seen.size();
            }
        return seen.size();
    }
};
// The same, for the tests that read the picture.
class SplitScreenLevelSeen : public SplitScreenLevel
{
protected:
    SplitScreenLevelSeen() : SplitScreenLevel(DemoPixels::Filled) {}
};
} // namespace

TEST_F(SplitScreenLevelSeen, TheOnePlayerGameDrawsOneFullView)
{
    Frames(3);
    ASSERT_EQ(g_pPlayerManager->m_PlayerCount, 1);
    LayOutPlayerViewports();
    EXPECT_EQ(g_pRenderDevice->GetViewportCount(), 1);
    EXPECT_EQ(g_pRenderDevice->GetViewportRecord(0)->Height, g_pRenderDevice->GetHeight());
    const std::vector<uint32_t> pixels = Picture();
    EXPECT_GT(Colours(pixels, 0), 2u);
    EXPECT_GT(Colours(pixels, g_pRenderDevice->GetHeight() / 2), 2u);
}

TEST_F(SplitScreenLevelSeen, TwoPlayersSeeTheLevelThroughTheirOwnCameras)
{
    ASSERT_NO_FATAL_FAILURE(StartTwoPlayers());
    // Each frame lays the views out before it uses them.
    CRenderDevice* device = g_pRenderDevice;
    LayOutPlayerViewports();
    ASSERT_EQ(device->GetViewportCount(), 2);
    EXPECT_EQ(device->GetViewportRecord(1)->Y, device->GetHeight() / 2);
    CCameraManager* manager = g_pCameraManager;
    const int32_t first = manager->GetViewportCamera(0);
    const int32_t second = manager->GetViewportCamera(1);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_NE(first, second);

    // The second view's camera stands where the first player's camera is:
    // the two views show the same picture.
    manager->SetPosition(second, *manager->GetCamera(first));
    manager->SetViewAngles(second, *manager->GetViewAngles(first));
    manager->SetFieldOfView(second, manager->GetFieldOfView(first));
    manager->SetTargetObject(second, manager->GetZone(first));
    RenderLevel(1);
    std::vector<uint32_t> pixels = Picture();
    EXPECT_GT(Colours(pixels, 0), 2u);
    EXPECT_LT(HalvesDiffer(pixels), 5) << "the same camera in both views";

    // Turned round, the second view shows another part of the room.
    FVEC3 turned = *manager->GetViewAngles(first);
    turned.y += 180.0f;
    manager->SetViewAngles(second, turned);
    RenderLevel(1);
    pixels = Picture();
    EXPECT_GT(Colours(pixels, device->GetHeight() / 2), 2u);
    EXPECT_GT(HalvesDiffer(pixels), 20) << "a camera of its own in the second view";
    // The first view is still the first player's.
    EXPECT_EQ(manager->GetViewportCamera(0), first);
}

TEST_F(SplitScreenLevelSeen, ASecondPlayerWithNoSoldierSeesTheLevelFromItsStartView)
{
    ASSERT_NO_FATAL_FAILURE(StartTwoPlayers());
    const uint32_t width = g_pRenderDevice->GetWidth();
    // The inner left quarter of the second view, clear of the heads-up
    // display's panel: from inside the wall at the world's origin it was two
    // flat colours (the wall's side and the fog).
    EXPECT_GT(Colours(Picture(), g_pRenderDevice->GetHeight() / 2, width * 3 / 10, width / 2), 16u)
        << "a drawn room, not flat blocks";
}

// The heads-up display is drawn after the views, over the whole screen: the
// first player's parts (his squad column's anchor, his read-out, his radar)
// stand in his own view, the top half, not at the whole screen's places.
TEST_F(SplitScreenLevel, TheFirstPlayersHeadsUpDisplayStandsInHisOwnView)
{
    ASSERT_NO_FATAL_FAILURE(StartTwoPlayers());
    CRenderDevice* device = g_pRenderDevice;
    // As the frame left it, when the screens drew.
    ASSERT_EQ(device->GetViewportCount(), 2);
    const float half = float(device->GetHeight()) / 2.0f;
    for (int32_t slot : {0, 1, 5, 7})
    {
        HudPoint point = {};
        GetIconTexCoords(&point, 0, slot);
        EXPECT_LT(point.y, half) << "slot " << slot;
        GetIconTexCoords(&point, 1, slot);
        EXPECT_GE(point.y, half) << "slot " << slot;
    }
}
