// The 2D sprite layer's scale by screen size, and the pause menu of the demo
// level rescaling the interface sheet as Escape opens it and as it gives the
// screen back to play.

#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "app/GameSystem.h"
#include "app/level/LevelFrame.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteRender.h"
#include "support/demo/RecordedInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace recorded_input;

// What the installed rescale left on the interface sheet, one entry a call.
struct Rescale
{
    int32_t screen;
    float x, y;
};
std::vector<Rescale> s_Rescales;
SpriteLayerRescale s_Installed = nullptr;

class PauseSpriteLayerTest : public PlayedDemoLevelTest
{
protected:
    PauseSpriteLayerTest() : PlayedDemoLevelTest("pausespritelayer") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        s_Rescales.clear();
        s_Installed = g_pfnRescaleSpriteLayer;
        g_pfnRescaleSpriteLayer = []
        {
            s_Installed();
            s_Rescales.push_back(
                Rescale{g_CurrentScreenId, g_pInterfaceSheet->GetScaleX(), g_pInterfaceSheet->GetScaleY()});
        };
    }
    void TearDown() override
    {
        if (s_Installed)
            g_pfnRescaleSpriteLayer = s_Installed;
        s_Installed = nullptr;
        PlayedDemoLevelTest::TearDown();
    }
    // Escape, then frames until the switch has faded (the fades run on real
    // time; at most 1000 frames).
    bool EscapeTo(int32_t screen)
    {
        Tap(KEY_ESC);
        for (int32_t i = 0; i < 1000 && (g_FadeInPending || g_FadeOutPending || g_CurrentScreenId != screen);
             ++i)
            Frames(1);
        return g_CurrentScreenId == screen;
    }
};
} // namespace

TEST(PauseSpriteLayerScaleTest, NarrowScreensShrinkTheLayerOnlyInALevel)
{
    struct Case
    {
        int32_t width, height, inLevel;
        int32_t x, y;
    };
    const Case cases[] = {
        {640, 480, 1, 80, 80},   {320, 240, 1, 40, 40},    {799, 600, 1, 99, 100},  {700, 900, 1, 87, 100},
        {800, 600, 1, 100, 100}, {1024, 768, 1, 100, 100}, {640, 480, 0, 100, 100}, {0, 0, 1, 100, 100},
    };
    for (const Case& c : cases)
    {
        const SpriteLayerScale scale = spriteLayerScale(c.width, c.height, c.inLevel);
        EXPECT_EQ(scale.x, c.x) << c.width << "x" << c.height << " " << c.inLevel;
        EXPECT_EQ(scale.y, c.y) << c.width << "x" << c.height << " " << c.inLevel;
    }
}

TEST_F(PauseSpriteLayerTest, ThePauseMenuRescalesTheInterfaceSheetGoingInAndBackToPlay)
{
    ASSERT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);
    ASSERT_NE(g_pInterfaceSheet, nullptr);
    const SpriteLayerScale expected =
        spriteLayerScale(int32_t(g_pRenderDevice->GetWidth()), int32_t(g_pRenderDevice->GetHeight()), 1);

    ASSERT_TRUE(EscapeTo(SCREEN_PAUSE));
    ASSERT_EQ(s_Rescales.size(), 1u);
    EXPECT_FLOAT_EQ(s_Rescales[0].x, float(expected.x) * 0.01f);
    EXPECT_FLOAT_EQ(s_Rescales[0].y, float(expected.y) * 0.01f);

    // Back to play: once more as the pause menu is left.
    ASSERT_TRUE(EscapeTo(SCREEN_IN_GAME));
    ASSERT_EQ(s_Rescales.size(), 2u);
    EXPECT_FLOAT_EQ(s_Rescales[1].x, float(expected.x) * 0.01f);
    EXPECT_FLOAT_EQ(s_Rescales[1].y, float(expected.y) * 0.01f);
}
