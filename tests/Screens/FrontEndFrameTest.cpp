// One front-end frame drawn on the real device and read back: the title and
// the selected item show where the layout puts them.
#include "support/MenuFrameFixture.h"

namespace
{
using FrontEndFrameTest = MenuFrameFixture;
} // namespace

TEST_F(FrontEndFrameTest, TheTitleAndTheSelectedItemAreDrawnWhereTheLayoutPutsThem)
{
    ASSERT_EQ(device.GetWidth(), 800u);
    goToScreen(SCREEN_MAIN_MENU);
    menus->Settle();
    CMenuScreen* screen = getMenuScreen(SCREEN_MAIN_MENU);
    ASSERT_EQ(screen->panelLeft, 80);
    ASSERT_EQ(screen->panelTop, 71);
    ASSERT_EQ(screen->GetWidget()->GetSelectedId(), 1021);

    auto draw = [&] { return Draw([] { renderCurrentScreen(); }); };
    const std::vector<uint32_t> px = draw();

    // The title's emblem: at the right end of the header box, in full grey;
    // a screen without a title draws no header.
    const ScreenRect header = screen->headerBox;
    EXPECT_GT(Brightest(px, header.right - kSpriteWidth - 8, header.top - 2, header.right, header.bottom + 2),
              0xF0u);
    screen->titleTextId = 0;
    const std::vector<uint32_t> untitled = draw();
    EXPECT_EQ(
        Brightest(untitled, header.right - kSpriteWidth - 8, header.top - 2, header.right, header.bottom + 2),
        0u);
    // The item list: the selected (first) item's box is drawn at alpha 192,
    // the other items' at their own alpha (96), the fillers' at 40.
    const int32_t top = screen->listTop;
    const int32_t pitch = screen->GetWidget()->GetRowPitch();
    auto boxLevel = [&](int32_t row)
    {
        return Brightest(px, screen->hintLeft + 1, top + row * pitch - 18, screen->hintLeft + 8,
                         top + row * pitch - 16);
    };
    EXPECT_NEAR(int32_t(boxLevel(0)), 192, 3);
    EXPECT_NEAR(int32_t(boxLevel(1)), 96, 3);
    EXPECT_NEAR(int32_t(boxLevel(6)), 40, 3);
    // Outside the panel nothing is drawn.
    EXPECT_EQ(Brightest(px, 0, 0, 60, 60), 0u);
}
