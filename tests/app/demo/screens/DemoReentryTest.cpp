// The demo level after the menus (the pause menu, as on the way to a
// restart): the front end's scenes (the menus' globe and monitor surround)
// take their lights with them, so the level looks as it did before.

#include "Screens/FrontEnd.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "app/level/LevelFrame.h"
#include "render/RenderDevice.h"
#include "support/demo/DemoLevelSession.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using DemoReentry = DemoLevelIn<"demoreentry", DemoDisplay::Full, DemoPixels::Filled>;

// Room A from its start view corner, drawn by the level's view pass alone.
std::vector<uint32_t> RoomView()
{
    return DemoLevelSession::ViewFrom(FVEC3(60.0f, 180.0f, 60.0f), FVEC3(15.0f, 45.0f, 0.0f));
}

// The picture's mean brightness (red + green + blue, 0 to 765).
double MeanBrightness(const std::vector<uint32_t>& pixels)
{
    double sum = 0.0;
    for (uint32_t p : pixels)
        sum += double(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
    return pixels.empty() ? 0.0 : sum / double(pixels.size());
}
} // namespace

TEST_F(DemoReentry, TheLevelIsAsBrightAfterThePauseMenu)
{
    const double first = MeanBrightness(RoomView());
    ASSERT_GT(first, 20.0) << "a drawn level";

    goToScreen(SCREEN_PAUSE);
    DemoLevelSession::PlayFrames(5);
    goToScreen(SCREEN_IN_GAME);
    DemoLevelSession::PlayFrames(2);
    EXPECT_NEAR(MeanBrightness(RoomView()), first, first * 0.03) << "after the pause menu";
}
