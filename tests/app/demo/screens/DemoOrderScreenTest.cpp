// The order screen of the demo level as the program draws it: each order's
// name stands beside its own cell (the one with its icon), at that cell's
// height, and nothing of the names stands between or below the cells.

#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerScreens.h"
#include "render/RenderDevice.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "support/demo/DemoLevelSession.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using DemoOrderScreen = DemoLevelIn<"demoorderscreen", DemoDisplay::Full, DemoPixels::Filled>;
constexpr int32_t CELL_SPRITE = 155;
} // namespace

TEST_F(DemoOrderScreen, EachOrdersNameStandsBesideItsOwnCell)
{
    CLocalPlayer& player = g_pPlayerManager->m_Players[0];
    ASSERT_NE(player.m_pOrderScreen, nullptr);
    ASSERT_NE(g_HudSheets.interfaceSheet, nullptr);
    player.LayoutOrderScreen();
    COrvaneMenu& menu = *player.m_pOrderScreen->menu;
    menu.SetState(COrvaneMenu::STATE_ACTIVE);
    ASSERT_EQ(menu.GetEntryCount(), 4);

    CRenderDevice* device = g_pRenderDevice;
    device->SetClearColour(0xFF000000u);
    device->Clear(1);
    device->BeginScene();
    menu.Draw();
    device->EndScene();
    const std::vector<uint32_t> pixels = DemoLevelSession::Picture();
    const int32_t width = int32_t(device->GetWidth()), height = int32_t(device->GetHeight());

    // The cells stand in a column from the area's top, a row pitch apart.
    const int32_t left = menu.GetAreaX(), top = menu.GetAreaY();
    const int32_t cell = int32_t(g_HudSheets.interfaceSheet->GetHeight(CELL_SPRITE));
    ASSERT_GT(left, 160);
    int32_t beside[4] = {}, elsewhere = 0;
    for (int32_t y = top - 40; y < top + 4 * menu.GetRowPitch() + 120 && y < height; ++y)
        for (int32_t x = left - 160; x < left; ++x)
        {
            if (y < 0 || x < 0 || x >= width || !(pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu))
                continue;
            const int32_t row = (y - top) / menu.GetRowPitch();
            const bool inCell = y >= top && row < 4 && y < top + row * menu.GetRowPitch() + cell;
            ++(inCell ? beside[row] : elsewhere);
        }
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_GT(beside[row], 20) << "the name of order " << row;
    EXPECT_EQ(elsewhere, 0);
}
