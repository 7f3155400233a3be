// Night vision on the demo level's player view: with it on, the level's
// frame draws the world under the goggles' recoloured lights and lays their
// noise over the view, so most of the picture changes; with it off again the
// plain picture comes back.

#include "app/level/LevelFrame.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "support/demo/RecordedInput.h"
#include "support/devices/PictureBrightness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using namespace recorded_input;

class DemoNightVision : public PlayedDemoLevelTest
{
protected:
    DemoNightVision()
        : PlayedDemoLevelTest("demonightvision", "Demo.env", DemoDisplay::Full, DemoPixels::Filled)
    {
    }
};
} // namespace

TEST_F(DemoNightVision, TheGogglesChangeTheViewAndOffAgainBringItBack)
{
    CScreenEffects* view = g_pViewScreenEffects[0];
    ASSERT_NE(view, nullptr);
    RenderLevel(1);
    const std::vector<uint32_t> plain = DemoLevelSession::Picture();
    view->SetNightVisionFlag(1);
    RenderLevel(1);
    const std::vector<uint32_t> goggles = DemoLevelSession::Picture();
    view->SetNightVisionFlag(0);
    RenderLevel(1);
    const std::vector<uint32_t> again = DemoLevelSession::Picture();

    const int32_t pixels = int32_t(plain.size());
    EXPECT_GT(PixelsChanged(plain, goggles, 30), pixels / 2) << "most of the view changes";
    EXPECT_LT(PixelsChanged(plain, again, 30), pixels / 20) << "off again, the plain view";
}
