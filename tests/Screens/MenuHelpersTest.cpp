// The menu drawing helpers on the real device, read back: the boxes, bevels,
// arrows, frames and the check box land where and in the colours the menus
// expect, and the slider and choice items show their values.
#include "Screens/MenuHelpers.h"

#include "render/text/Locale.h"
#include "render/text/MenuItem.h"
#include "support/demo/MenuFrameFixture.h"
#include "tools/common/LocWriter.h"

#include <cmath>
#include <fstream>

namespace
{
constexpr uint32_t kTextId = 0x3F00C0DEu;

struct Rgb
{
    int32_t r, g, b;
};
Rgb Split(uint32_t pixel)
{
    return {int32_t((pixel >> 16) & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t(pixel & 0xFF)};
}
// The colour blended at alpha over black.
Rgb Over(Rgb c, int32_t alpha)
{
    return {c.r * alpha / 255, c.g * alpha / 255, c.b * alpha / 255};
}
void ExpectNear(Rgb got, Rgb want, const char* where)
{
    EXPECT_NEAR(got.r, want.r, 3) << where;
    EXPECT_NEAR(got.g, want.g, 3) << where;
    EXPECT_NEAR(got.b, want.b, 3) << where;
}

// A screen with a slider and a choice entry, drawn by the base's callbacks.
class ValueScreen final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 2); }
    bool Setup() override
    {
        SetupItems(nullptr, 0, 7100, 0, 0, 0, 0);
        COrvaneMenu* menu = GetWidget();
        menu->CreateMenuItems(8);
        CMenuItem* slider = GetOwnedItem(0);
        CMenuItem* choice = GetOwnedItem(1);
        slider->InitSlider();
        slider->Setup(7001, -1, 0, 0, 0x80, 0, 0, drawSliderItemCallback, 0, nullptr, 96);
        slider->m_SliderMax = 16;
        slider->m_SliderValue = 8.0f;
        choice->InitChoice();
        choice->Setup(7002, -1, 0, 0, 0x80, 0, 0, drawChoiceItemCallback, 0, nullptr, 96);
        const int32_t choices[] = {int32_t(kTextId), int32_t(kTextId), int32_t(kTextId), -1};
        choice->SetChoices(choices);
        menu->AddItem(slider);
        menu->AddItem(choice);
        menu->CountEntry(slider);
        menu->CountEntry(choice);
        // Open at once: these tests drive the widget directly.
        menu->SetState(COrvaneMenu::STATE_ACTIVE);
        return true;
    }
    int32_t Process() override { return 0; }
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
};

class MenuHelpersTest : public MenuFrameFixture
{
protected:
    void SetUp() override
    {
        MenuFrameFixture::SetUp();
        // The interface sheet: every sprite an 8 x 20 block drawn at its
        // point, the arrows each of their own width, the frame corner 6 x 6
        // and the frame edge 20 x 3.
        std::vector<SheetSprite> sprites(140, SheetSprite{0, 16, 16, 8, 20, 0, 0});
        sprites[SPRITE_ARROW_UP].width = 3;
        sprites[SPRITE_ARROW_RIGHT].width = 5;
        sprites[SPRITE_ARROW_DOWN].width = 7;
        sprites[SPRITE_ARROW_LEFT].width = 9;
        sprites[SPRITE_FRAME_CORNER] = SheetSprite{0, 16, 16, 6, 6, 0, 0};
        sprites[SPRITE_FRAME_EDGE] = SheetSprite{0, 16, 16, 20, 3, 0, 0};
        ReadSheet(interface, sprites);
        SetMenuFonts(&font, &font, &font, &interface);
    }

    // How many lit pixels a row has from x onward before the first dark one.
    static int32_t LitRun(const std::vector<uint32_t>& px, int32_t x, int32_t y)
    {
        int32_t n = 0;
        while (x + n < 800 && Pixel(px, x + n, y) != 0)
            ++n;
        return n;
    }

    CSpriteRender interface {
        &spriteDevice
    };
};
} // namespace

TEST_F(MenuHelpersTest, ItemBoxesSpanFromLeftToRightAtTheirAlpha)
{
    // Unhighlighted boxes keep the alpha the caller set; highlighted soft
    // boxes take 192 and solid ones 255.
    const struct
    {
        int32_t highlighted, solid;
        uint32_t callerAlpha, expected;
    } cases[] = {{0, 0, 96, 96}, {1, 0, 96, 192}, {1, 1, 96, 255}, {0, 1, 40, 40}};
    for (const auto& c : cases)
    {
        const auto px = Draw(
            [&]
            {
                interface.SetAlpha(c.callerAlpha);
                drawItemFrame(100, 100, 200, c.highlighted, c.solid);
                interface.SetAlpha(255);
            });
        for (int32_t x : {101, 150, 200, 298})
            EXPECT_NEAR(int32_t(Pixel(px, x, 110) & 0xFF), int32_t(c.expected), 2) << x;
        EXPECT_EQ(Pixel(px, 99, 110), 0u);
        EXPECT_EQ(Pixel(px, 301, 110), 0u);
        EXPECT_EQ(Pixel(px, 150, 121), 0u); // one sprite high
    }
}

TEST_F(MenuHelpersTest, BevelsAreLightTopLeftWhenRaisedAndTheReverseWhenSunken)
{
    const auto raised = Draw([] { drawBevelRect(100, 100, 50, 40, 1); });
    ExpectNear(Split(Pixel(raised, 120, 100)), {160, 220, 160}, "raised top");
    ExpectNear(Split(Pixel(raised, 100, 120)), {160, 220, 160}, "raised left");
    ExpectNear(Split(Pixel(raised, 150, 120)), {32, 64, 32}, "raised right");
    ExpectNear(Split(Pixel(raised, 120, 140)), {32, 64, 32}, "raised bottom");
    EXPECT_EQ(Pixel(raised, 120, 120), 0u);

    const auto sunken = Draw([] { drawBevelRectOf(BevelRect{100, 100, 150, 140}, 0); });
    ExpectNear(Split(Pixel(sunken, 120, 100)), Over({30, 14, 14}, 192), "sunken top");
    ExpectNear(Split(Pixel(sunken, 150, 120)), Over({193, 143, 143}, 192), "sunken right");
}

TEST_F(MenuHelpersTest, DarkBoxHasLightTopLeftDarkBottomRightAndAGradientInside)
{
    const auto px = Draw([] { drawDarkBox(100, 100, 300, 200, 255); });
    ExpectNear(Split(Pixel(px, 200, 100)), {193, 211, 143}, "top");
    ExpectNear(Split(Pixel(px, 300, 150)), {30, 36, 14}, "right");
    ExpectNear(Split(Pixel(px, 102, 102)), {106, 128, 46}, "top-left inside");
    ExpectNear(Split(Pixel(px, 297, 102)), {51, 62, 23}, "top-right inside");
    ExpectNear(Split(Pixel(px, 297, 197)), {106, 128, 46}, "bottom-right inside");
    EXPECT_EQ(Pixel(px, 305, 150), 0u);
}

TEST_F(MenuHelpersTest, ArrowsPickTheirSpriteByIndexAndDrawAtTheAlpha)
{
    const int32_t widths[4] = {3, 5, 7, 9}; // up, right, down, left
    for (int32_t index = 0; index < 4; ++index)
    {
        const auto px = Draw(
            [&]
            {
                drawArrow(200, 200, index, 127);
                interface.SetAlpha(255);
            });
        EXPECT_EQ(LitRun(px, 200, 210), widths[index]) << index;
        EXPECT_NEAR(int32_t(Pixel(px, 200, 210) & 0xFF), 127, 2);
    }
    const auto none = Draw([] { drawArrow(200, 200, 4, 255); });
    EXPECT_EQ(Pixel(none, 200, 210), 0u);
}

TEST_F(MenuHelpersTest, SpriteFrameDrawsCornersEdgesAndOptionalFillAndRestoresFiltering)
{
    device.SetBilinearFilter(1);
    const auto open = Draw(
        [] { drawSpriteFrame(SPRITE_FRAME_EDGE, SPRITE_FRAME_CORNER, 100.5f, 100.5f, 199.5f, 179.5f, -1); });
    EXPECT_EQ(device.GetBilinearFilter(), 1);
    // Rounded out to (100, 100) - (200, 180): corners, edges 3 thick, no fill.
    for (auto [x, y] : {std::pair{101, 101},
                        {198, 101},
                        {198, 178},
                        {101, 178},
                        {150, 102},
                        {150, 178},
                        {101, 140},
                        {198, 140}})
        EXPECT_NE(Pixel(open, x, y), 0u) << x << "," << y;
    EXPECT_EQ(Pixel(open, 150, 104), 0u);
    EXPECT_EQ(Pixel(open, 104, 140), 0u);
    EXPECT_EQ(Pixel(open, 150, 140), 0u);
    EXPECT_EQ(Pixel(open, 99, 140), 0u);
    EXPECT_EQ(Pixel(open, 201, 140), 0u);

    const auto filled =
        Draw([] { drawSpriteFrame(SPRITE_FRAME_EDGE, SPRITE_FRAME_CORNER, 100, 100, 200, 180, 0); });
    for (auto [x, y] : {std::pair{150, 140}, {104, 140}, {196, 140}, {150, 104}})
        EXPECT_NE(Pixel(filled, x, y), 0u) << x << "," << y;

    // The menu frame grows the rectangle by the edge's height.
    const auto menu = Draw([] { drawMenuFrame(100, 100, 200, 180); });
    EXPECT_NE(Pixel(menu, 98, 140), 0u);
    EXPECT_EQ(Pixel(menu, 95, 140), 0u);
    EXPECT_EQ(Pixel(menu, 150, 140), 0u);
}

TEST_F(MenuHelpersTest, CheckBoxSitsInsideTheCellsRightEndAndTicksInYellow)
{
    COrvaneMenu widget(&font, &interface, 0);
    widget.SetArea(200, 100, 256, 200);
    widget.SetCellWidth(256);
    widget.SetCellHeight(24);
    // The cell as the entry's draw function gets it: at the area's x.
    const auto empty = Draw([&] { drawCheckBox(&widget, 200, 300, 0); });
    // The sunken box: 16 x 16 at (200 + 256 - 28, 300 + 4), inside the
    // cell's right end; nothing left of the cell, where the panel ends.
    ExpectNear(Split(Pixel(empty, 436, 304)), Over({30, 14, 14}, 192), "box top");
    ExpectNear(Split(Pixel(empty, 444, 312)), Over({193, 143, 143}, 192), "box right");
    for (int32_t x : {172, 180, 188, 198})
        EXPECT_EQ(Pixel(empty, x, 312), 0u) << "left of the cell at " << x;

    const auto ticked = Draw([&] { drawCheckBox(&widget, 200, 300, 5); });
    ExpectNear(Split(Pixel(ticked, 436, 312)), {254, 254, 0}, "tick in the box");
    EXPECT_EQ(interface.GetColour(), 0xFFFFFFFFu);
}

TEST_F(MenuHelpersTest, TextBoxesDrawTheLocaleTextAndNothingForTheNoTextIds)
{
    const std::string path = folder.Path() + "/Helpers.loc";
    std::ofstream(path, std::ios::binary)
        << MakeLocBytes({{0, "English"}}, {{kTextId, "HELPER_TEXT", {u"Hello"}}}, 0x100, -1);
    CLocale locale;
    locale.SetLocaleFile(path.c_str(), 0);
    CLocale* saved = g_pLocale;
    g_pLocale = &locale;

    float height = -1.0f;
    const auto none = Draw(
        [&]
        {
            height = DrawLocalisedTextBox(0, 100, 400, 100, 0);
            drawMenuText(-1, 100, 300, 300, 0);
        });
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(Brightest(none, 0, 0, 800, 600), 0u);

    const auto shown = Draw(
        [&]
        {
            DrawLocalisedTextBox(kTextId, 100, 400, 100, 0);
            drawMenuText(int32_t(kTextId), 100, 300, 300, 0);
        });
    // Both in white, inside their boxes.
    EXPECT_EQ(Brightest(shown, 100, 80, 400, 200, 16), 0xFFu);
    EXPECT_EQ(Brightest(shown, 100, 310, 400, 520, 16), 0xFFu);
    EXPECT_EQ(Brightest(shown, 0, 0, 100, 600), 0u);
    g_pLocale = saved;
}

TEST_F(MenuHelpersTest, SliderFillsToItsValueAndChoiceArrowsShowWhereItCanMove)
{
    ValueScreen screen;
    ASSERT_TRUE(screen.Allocate());
    screen.Setup();
    COrvaneMenu* widget = screen.GetWidget();
    widget->SetCellHeight(24);
    widget->SetInputCallbacks(menuSelectPressed, menuUpPressed, menuDownPressed, menuLeftPressed,
                              menuRightPressed, 0, 0, 0, 0, 0);
    widget->SelectFirstEnabled();
    ASSERT_EQ(widget->GetSelectedId(), 7001);
    CMenuItem* slider = widget->FindItem(7001);
    CMenuItem* choice = widget->FindItem(7002);

    // The slider at (100, 200): a 256-wide value box, the sunken bevel from
    // 3 g to 256 - 3 g, 16 high in the 24-pixel cell, filled from its left
    // + 2 for value / maximum of its width less 6.
    const int32_t g = int32_t(std::max(font.GetCharWidth(u'-'), font.GetCharWidth(u'+')));
    const int32_t bevelLeft = 100 + 3 * g, bevelRight = 356 - 3 * g;
    auto fillLength = [&](float value)
    {
        slider->m_SliderValue = value;
        const auto px = Draw([&] { screen.DrawSliderItem(7001, 100, 200); });
        // The fill is yellow over the grey box: its blue stays well below the box's.
        int32_t n = 0;
        for (int32_t x = bevelLeft + 2; x < bevelRight; ++x)
            n += (Pixel(px, x, 212) & 0xFF) < 150 && ((Pixel(px, x, 212) >> 16) & 0xFF) > 200 ? 1 : 0;
        return n;
    };
    EXPECT_NEAR(fillLength(8.0f), (bevelRight - bevelLeft - 6) / 2, 1);
    EXPECT_NEAR(fillLength(16.0f), bevelRight - bevelLeft - 6, 1);
    EXPECT_EQ(fillLength(0.0f), 0);
    EXPECT_NEAR(fillLength(0.01f), 2, 1);

    // The choice at (100, 250) with three choices: arrows 1.5 sprite widths
    // in from each end of the value box, dim unless highlighted and movable.
    const float arrow = interface.GetWidth(SPRITE_ARROW_LEFT);
    const int32_t leftX = 100 + int32_t(std::ceil(1.5f * arrow)), rightX = 356 - int32_t(1.5f * arrow) + 1;
    auto arrows = [&]
    {
        const auto px = Draw([&] { screen.DrawChoiceItem(7002, 100, 250); });
        return std::pair{int32_t(Pixel(px, leftX, 262) & 0xFF), int32_t(Pixel(px, rightX, 262) & 0xFF)};
    };
    const auto unselected = arrows();
    EXPECT_LT(unselected.first, 200);
    EXPECT_LT(unselected.second, 200);
    // Selected by driven input: down to the choice, then right moves it on.
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    widget->Update();
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = 0;
    ASSERT_EQ(widget->GetSelectedId(), 7002);
    const auto atFirst = arrows();
    EXPECT_LT(atFirst.first, 240); // 127 over the highlighted box
    EXPECT_GT(atFirst.second, 250);
    menus->Advance(300);
    MenuDriver::s_Controls[0][CONTROL_MENU_RIGHT] = CONTROL_PRESSED | CONTROL_HELD;
    widget->Update();
    MenuDriver::s_Controls[0][CONTROL_MENU_RIGHT] = 0;
    ASSERT_EQ(choice->m_ChoiceIndex, 1);
    const auto middle = arrows();
    EXPECT_GT(middle.first, 250);
    EXPECT_GT(middle.second, 250);
}

namespace
{
struct RecordingTicker final : CMessageTicker
{
    struct Call
    {
        const char16_t* text;
        CTextRender* font;
        int32_t left, top, right, bottom;
    };
    int32_t SetText(const char16_t* text, CTextRender* f, int32_t l, int32_t t, int32_t r, int32_t b) override
    {
        calls.push_back({text, f, l, t, r, b});
        return 1;
    }
    std::vector<Call> calls;
};
} // namespace

TEST_F(MenuHelpersTest, DescriptionPanelHandsTheSelectedItemsTextToTheTickerOnce)
{
    RecordingTicker ticker;
    CMessageTicker* saved = g_pMessageTicker;
    g_pMessageTicker = &ticker;
    ValueScreen screen;
    ASSERT_TRUE(screen.Allocate());
    screen.Setup();
    screen.SetupFrame(1, 0, 0);
    COrvaneMenu* widget = screen.GetWidget();
    widget->SelectFirstEnabled();
    widget->FindItem(7002)->m_Data = int32_t(kTextId);

    // The slider has no description: the ticker is cleared.
    screen.Render();
    ASSERT_EQ(ticker.calls.size(), 1u);
    EXPECT_EQ(ticker.calls[0].text, nullptr);

    // The choice's description goes to the ticker in the small font inside
    // the extra box, once while it stays selected.
    widget->SetInputCallbacks(menuSelectPressed, menuUpPressed, menuDownPressed, nullptr, nullptr, 0, 0, 0, 0,
                              0);
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    widget->Update();
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = 0;
    ASSERT_EQ(widget->GetSelectedId(), 7002);
    g_FadePhase = 1; // no new text while a fade-out runs
    screen.Render();
    EXPECT_EQ(ticker.calls.size(), 1u);
    g_FadePhase = 0;
    ticker.calls.clear();
    screen.Render();
    screen.Render();
    ASSERT_EQ(ticker.calls.size(), 1u);
    EXPECT_EQ(ticker.calls[0].text, MenuText(kTextId));
    EXPECT_EQ(ticker.calls[0].font, g_MenuContext.smallFont);
    EXPECT_EQ(ticker.calls[0].left, screen.extraBox.left + 6);
    EXPECT_EQ(ticker.calls[0].top, screen.extraBox.top);
    EXPECT_EQ(ticker.calls[0].right, screen.extraBox.right - 6);
    EXPECT_EQ(ticker.calls[0].bottom, screen.extraBox.bottom);
    g_pMessageTicker = saved;
}

namespace
{
// Two plain items with texts (and a label on the second), revealed, as the screens set them up.
class PlainScreen final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 2); }
    bool Setup() override
    {
        static const ItemDef defs[] = {{7051, kTextId, 0, 0x880}, {7052, kTextId, 0, 0x880}};
        SetupItems(defs, 2, 7053, 0, 0, 0, 0);
        return true;
    }
    int32_t Process() override { return 0; }
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
};
} // namespace

TEST_F(MenuHelpersTest, ItemTextIsDrawnInItsBoxInTheNormalColourOrBesideItsLabel)
{
    const std::string path = folder.Path() + "/Items.loc";
    std::ofstream(path, std::ios::binary)
        << MakeLocBytes({{0, "English"}}, {{kTextId, "ITEM", {u"Go"}}}, 0x100, -1);
    CLocale locale;
    locale.SetLocaleFile(path.c_str(), 0);
    CLocale* saved = g_pLocale;
    g_pLocale = &locale;
    PlainScreen screen;
    ASSERT_TRUE(screen.Allocate());
    screen.Setup();
    menus->FinishAnimations(); // the items' texts have popped in
    ASSERT_EQ(screen.GetWidget()->GetSelectedId(), 7051);

    // The unselected item's text, in the normal colour, inside its box.
    auto normalPixels = [&](const std::vector<uint32_t>& px, int32_t left, int32_t right)
    {
        int32_t n = 0;
        for (int32_t y = 190; y < 240; ++y)
            for (int32_t x = left; x < right; ++x)
                n += Pixel(px, x, y) == 0x8CB48Cu ? 1 : 0;
        return n;
    };
    const auto plain = Draw([&] { screen.DrawItemBox(7052, 100, 200, 256); });
    EXPECT_GT(normalPixels(plain, 106, 356), 0);
    EXPECT_EQ(normalPixels(plain, 0, 100), 0);

    // With a label: the label's text in the 256-wide label box, the value box
    // 12 pixels right of it.
    screen.GetWidget()->FindItem(7052)->m_CentredArrows = int32_t(kTextId);
    const auto labelled = Draw([&] { screen.DrawItemBox(7052, 100, 200, 100); });
    EXPECT_GT(normalPixels(labelled, 106, 356), 0);
    EXPECT_NE(Pixel(labelled, 370, 205), 0u); // the value box
    EXPECT_EQ(Pixel(labelled, 361, 205), 0u); // the gap
    EXPECT_EQ(Pixel(labelled, 470, 205), 0u); // past the value box's 100 pixels
    g_pLocale = saved;
}
