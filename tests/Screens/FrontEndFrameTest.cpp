// One front-end frame drawn on the real device and read back: the title and
// the selected item show where the layout puts them.
#include "Screens/MessageMenus.h"
#include "support/demo/MenuFrameFixture.h"

namespace
{
using FrontEndFrameTest = MenuFrameFixture;
} // namespace

TEST_F(FrontEndFrameTest, TheTitleAndTheSelectedItemAreDrawnWhereTheLayoutPutsThem)
{
    ASSERT_EQ(device.GetWidth(), 800u);
    goToScreen(SCREEN_MAIN_MENU);
    menus->Settle();
    menus->RunFor(600); // the emblem greys in from 1.4 s on
    CMenuScreen* screen = getMenuScreen(SCREEN_MAIN_MENU);
    ASSERT_EQ(screen->panelLeft, 80);
    ASSERT_EQ(screen->panelTop, 71);
    ASSERT_EQ(screen->GetWidget()->GetSelectedId(), 1021);

    auto draw = [&] { return Draw([] { renderCurrentScreen(); }); };
    const std::vector<uint32_t> px = draw();

    // The title's emblem: at the right end of the header box, in full grey;
    // a screen without a title draws no header (the header frame's outline
    // is dim).
    const ScreenRect header = screen->headerBox;
    EXPECT_GT(Brightest(px, header.right - kSpriteWidth - 8, header.top - 2, header.right, header.bottom + 2),
              0xF0u);
    screen->titleTextId = 0;
    const std::vector<uint32_t> untitled = draw();
    EXPECT_LT(
        Brightest(untitled, header.right - kSpriteWidth - 8, header.top - 2, header.right, header.bottom + 2),
        0x80u);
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

TEST_F(FrontEndFrameTest, TheMessageBoxShowsItsDarkBoxOnceItsAnswersBeginToOpen)
{
    CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(9));
    box->SetMessage(nullptr, nullptr, nullptr, 0x000128A8u, 0, 0, 0x656461C6u, 0);
    goToScreen(9);
    menus->Settle();
    const ScreenRect rect = box->m_MessageRect;
    ASSERT_GT(rect.bottom - rect.top, 20);
    auto inside = [&](const std::vector<uint32_t>& px)
    { return Pixel(px, (rect.left + rect.right) / 2, rect.bottom - 4); };

    // The gradient's colours lie between (51, 62, 23) and (106, 128, 46),
    // drawn at alpha 192 over black.
    const uint32_t shown = inside(Draw([] { renderCurrentScreen(); }));
    const uint32_t green = (shown >> 8) & 0xFF;
    EXPECT_GT(green, 35u) << std::hex << shown;
    EXPECT_LT(green, 110u) << std::hex << shown;
    EXPECT_GT(green, shown & 0xFF) << std::hex << shown;

    box->GetWidget()->m_RevealProgress = 0.1f;
    EXPECT_EQ(inside(Draw([] { renderCurrentScreen(); })), 0u);
}
