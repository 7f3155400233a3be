/*
 * Implements the base of the menu screens: it owns a widget and its items, computes the panel
 * layout, starts the opening animations and draws title, items, sliders, choices and the
 * description panel. A screen first allocates through AllocateItems, then sets up its items and
 * frame, and is then drawn by Render each frame. During Render the widget calls back into free
 * functions, which find the screen through s_pDrawing and pass the item on to its draw method. The
 * reveal values are members written by g_ValueAnimator, and drawing only reads them. Fonts, sheet
 * and sounds come mostly from the shared g_MenuContext.
 */
#include "Screens/MenuScreen.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "render/RenderDevice.h"
#include "render/screen/RetainedFrame.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "world/ValueAnimator.h"

#include <algorithm>
#include <cmath>
#include <optional>

// Shared by the screens that use the base GetRightHint and GetLeftHint, so a change here shows on
// all of those at once. createGameMenus sets both back to these same values.
uint32_t g_MenuHintRight = 0x5208B500u;
uint32_t g_MenuHintLeft = 0x909CA272u;

namespace
{
constexpr uint32_t TITLE_COLOUR = 0xFFC4C49Cu;
constexpr uint32_t ITEM_NORMAL = 0xFF8CB48Cu;
constexpr uint32_t ITEM_HIGHLIGHT = 0xFFC0E6C0u;
constexpr uint32_t ITEM_DISABLED = 0x8060B460u;

// The width of a slider's "-" and "+" cells: the wider of the two signs.
float SliderSignWidth()
{
    CTextRender* medium = g_MenuContext.mediumFont;
    return medium ? std::max(medium->GetCharWidth(u'-'), medium->GetCharWidth(u'+')) : 8.0f;
}
constexpr uint32_t TITLE_TAIL_TEXT = 0x4CAF4A91u;
constexpr uint16_t FLAG_DISABLED = 0x2;

// The screen whose widget is drawing (the item callbacks draw into it).
CMenuScreen* s_pDrawing = nullptr;

} // namespace

// Gives an empty string, never null, when there is no locale or no such text, so callers can walk
// the result without a test.
const char16_t* MenuText(uint32_t id)
{
    const char16_t* text = g_pLocale ? g_pLocale->GetString(id) : nullptr;
    return text ? text : u"";
}

// Cuts a text to its first `count` characters, dropping any fraction: "Options" at 3.7 gives
// "Opt", and a count of zero or less gives an empty text. Once the count reaches the end, the
// result points at the caller's text without a copy, so that text must outlive it. A prefix
// shorter than ROOM goes into the object's own array and only a longer one into the string.
RevealedText revealedText(const char16_t* text, float count)
{
    const char16_t* whole = text ? text : u"";
    const size_t n = count <= 0.0f ? 0 : size_t(count);
    size_t length = 0;
    while (length < n && whole[length])
        ++length;
    RevealedText shown;
    if (!whole[length])
        shown.whole = whole;
    else if (length < RevealedText::ROOM)
        std::copy(whole, whole + length, shown.held);
    else
        shown.cut.assign(whole, length);
    return shown;
}

// AllocateItems sets widget and items together, so testing the widget alone is enough to know that
// there is something to free.
CMenuScreen::~CMenuScreen()
{
    if (widget)
        FreeAllocation();
}

void CMenuScreen::Deallocate()
{
    if (widget)
        FreeAllocation();
}

uint32_t CMenuScreen::GetExtraHint1()
{
    return 0;
}
uint32_t CMenuScreen::GetRightHint()
{
    return g_MenuHintRight;
}
uint32_t CMenuScreen::GetExtraHint2()
{
    return 0;
}
uint32_t CMenuScreen::GetExtraHint3()
{
    return 0;
}
uint32_t CMenuScreen::GetExtraHint4()
{
    return 0;
}
uint32_t CMenuScreen::GetLeftHint()
{
    return g_MenuHintLeft;
}

void CMenuScreen::SetRenderContext(CTextRender* font, CSpriteRender*, CSoundBank*)
{
    m_pFont = font;
}

// Derives each box from the screen size and h, the height of sprite 2. At 800 by 600 with h = 32
// the panel runs from 80 to 720 and from 71 to 529, the list from 145 to 429, and the body box
// ends at 458 with the footer starting at 464. A screen narrower than 640 is filled from edge to
// edge, while the height stays 458. Without a sheet h is 0 and the header box has no height.
void CMenuScreen::ComputeLayout()
{
    int32_t W = g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
    int32_t H = g_pRenderDevice ? int32_t(g_pRenderDevice->GetHeight()) : 600;
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (sheet)
        sheet->SetScale(100);
    int32_t h = sheet ? int32_t(sheet->GetHeight(2)) : 0;
    panelLeft = (W - std::min(W, 640)) / 2;
    panelRight = W - panelLeft;
    panelTop = (H - 458) / 2;
    panelBottom = panelTop + 458;
    innerLeft = panelLeft + 48;
    innerRight = panelRight - 49;
    contentTop = panelTop + h;
    contentBottom = panelBottom - h;
    hintLeft = panelLeft + 58;
    hintRight = panelRight - 59;
    listTop = panelTop + 2 * h + 10;
    listBottom = listTop + 8 * h + 28;
    headerBox = {innerLeft, panelTop + h, innerRight, panelTop + 2 * h};
    bodyBox = {innerLeft, panelTop + 2 * h + 6, innerRight, panelBottom - 2 * h - 7};
    footerBox = {innerLeft, panelBottom - 2 * h - 1, innerRight, panelBottom - h - 1};
    pictureBox = {panelRight - 315, listTop, panelRight - 59, listTop + 260};
    extraBox = {panelRight - 315, listTop + 266, panelRight - 59, listBottom};
}

// Recomputes the boxes for the current screen size. The widget gets its new area only when `apply`
// is set. The picture's growth goes back to 0, so SetupFrame must call this before it starts that
// animation.
void CMenuScreen::SetLayout(int32_t apply)
{
    ComputeLayout();
    areaLeft = float(hintLeft);
    areaTop = float(listTop);
    areaRight = float(innerRight);
    areaBottom = float(listBottom);
    if (apply && widget)
        widget->SetArea(int16_t(hintLeft), int16_t(listTop), int16_t(innerRight - innerLeft),
                        int16_t(contentBottom - contentTop));
    pictureGrow = 0.0f;
}

// Puts a screen into its opening state and starts its animations; the items must be set up before.
// It needs g_pFeEffects to exist. Frame mode 1 adds the picture box, and `extraPanel` adds the
// description box.
void CMenuScreen::SetupFrame(int32_t extraPanel, uint32_t title, int32_t frameMode)
{
    // The entries' reveal starts with no character shown.
    for (int32_t i = 0; i < itemCount; ++i)
        items[i]->m_PopIn = 0.0f;
    hasExtraPanel = extraPanel;
    titleTextId = title;
    mode = frameMode;
    m_ShownDescription = nullptr;
    SetLayout(1);
    // The panel frames of this screen, each growing in after its delay; then
    // the opening animations, each from 0 (delay, then duration in seconds).
    CValueAnimator& animator = g_ValueAnimator;
    CFeEffects* effects = g_pFeEffects;
    auto frame = [&](const ScreenRect& box, int32_t description, float delay, float duration)
    {
        // A frame that could not be added gives null and simply gets no animation.
        if (float* grow = effects->AddFrame(box.left, box.top, box.right, box.bottom, description))
            animator.Start(grow, 1.0f, delay, duration, 0);
    };
    effects->ClearFrames();
    frame(headerBox, 0, 0.13f, 0.3f);
    frame(bodyBox, 0, 0.3f, 0.3f);
    frame(footerBox, 0, 0.4f, 0.3f);
    if (frameMode == 1)
        frame(pictureBox, 0, 0.4f, 0.4f);
    if (extraPanel)
        frame(extraBox, 1, 0.5f, 0.5f);
    else if (g_pMessageTicker)
        g_pMessageTicker->SetLineCount(0);
    // The target of 256 is a character count beyond the length of a usual title; revealedText
    // shows the whole text as soon as the count passes its end.
    animator.Start(&titleReveal, 256.0f, 0.1f, 8.0f, 0);
    if (frameMode == 1)
        animator.Start(&pictureGrow, 1.0f, 1.0f, 0.25f, 0);
    animator.Start(&emblemGrey, 255.0f, 1.4f, 0.15f, 0);
    animator.Start(&leftHintReveal, 256.0f, 0.2f, 6.0f, 0);
    animator.Start(&middleHintReveal, 256.0f, 0.3f, 6.0f, 0);
    animator.Start(&rightHintReveal, 256.0f, 0.4f, 6.0f, 0);
    // The widget unrolls as its open value grows and takes input once open.
    if (widget)
    {
        // Starts at 0.6 seconds, just when the body frame, delayed by 0.3 and growing for 0.3, is
        // complete.
        animator.Start(&widget->m_RevealProgress, 1.0f, 0.6f, 0.5f, 0);
        SetValueMouseBoxes();
    }
}

void CMenuScreen::SetValueMouseBoxes()
{
    // Measured in from the ends of a value box, one cell high: a slider's
    // "-" and "+" take the room beside its bevel, a choice's arrows the
    // room of one and a half arrows and the arrow itself; a choice of two
    // toggles anywhere on its value box.
    const int32_t cell = widget->GetCellHeight();
    // The factor 3 must match DrawSliderItem, which starts the bevel 3 sign widths in from the
    // box's edge. With a sign 8 wide, the mouse box and the room beside the bevel are both 24.
    const int32_t sign = int32_t(3.0f * SliderSignWidth());
    CSpriteRender* sheet = g_MenuContext.sheet;
    const int32_t arrow = int32_t(3.0f * (sheet ? sheet->GetWidth(SPRITE_ARROW_LEFT) : 8.0f));
    widget->SetArrowBoxes(MenuBox{0, 0, arrow, cell}, MenuBox{0, 0, sign, cell});
}

// Creates the widget, the item array and up to `count` items, then tops up with fillers. `room`
// limits the total, fillers included. The screen must hold no allocation yet, since the members
// are overwritten.
bool CMenuScreen::AllocateItems(int32_t room, int32_t count)
{
    TrackedPtr<COrvaneMenu> menu = TrackedNew<COrvaneMenu>("CMenuScreen::Allocate", MEMCAT_DEFAULT,
                                                           g_MenuContext.mediumFont, g_MenuContext.sheet, 1);
    if (!menu)
        return false;
    if (!menu->CreateMenuItems(room))
        return false;
    TrackedArray<CMenuItem*> array =
        TrackedNewArray<CMenuItem*>("CMenuScreen::Allocate", MEMCAT_DEFAULT, size_t(std::max(room, 1)));
    if (!array)
        return false;
    // Ownership moves to the members only when widget and array both exist, so an earlier failure
    // leaves the screen untouched. If an item fails later, itemCount covers just the ones made and
    // FreeAllocation still releases them.
    widget = menu.release();
    items = array.release();
    itemRoom = room;
    itemCount = 0;
    widget->SetClocks(g_pGameClock, g_pInterfaceClock);
    for (int32_t i = 0; i < count && i < room; ++i)
    {
        CMenuItem* item = TrackedNew<CMenuItem>("CMenuScreen::Allocate", MEMCAT_DEFAULT).release();
        if (!item)
            return false;
        items[itemCount++] = item;
        widget->AddItem(item);
    }
    allocate_remaining_transparent_boxes();
    return true;
}

// Tops the items up to 8 so that a short menu still shows a full column. With 5 items and room for
// 6, fillerCount becomes 3 but only one filler is made; AddFillerItems therefore also stops at
// itemCount.
void CMenuScreen::allocate_remaining_transparent_boxes()
{
    if (!widget || itemCount >= 8)
        return;
    fillerCount = 8 - itemCount;
    for (int32_t k = 0; k < fillerCount && itemCount < itemRoom; ++k)
    {
        CMenuItem* item =
            TrackedNew<CMenuItem>("CMenuScreen::allocate_remaining_transparent_boxes", MEMCAT_DEFAULT)
                .release();
        if (!item)
            return;
        items[itemCount++] = item;
        widget->AddItem(item);
    }
}

CMenuItem* CMenuScreen::GetOwnedItem(int32_t index) const
{
    return index >= 0 && index < itemCount ? items[index] : nullptr;
}

// Sets up the spare items as disabled entries behind those already counted. `count` is the total
// of entries wanted, not the number of fillers: with 5 counted and a count of 8, three are added
// with ids firstId to firstId + 2. A count of 0 adds fillerCount of them. The entry count serves
// as the index into items, so the real entries must have been counted in array order from index 0.
void CMenuScreen::AddFillerItems(int16_t firstId, int32_t flags, int16_t count)
{
    if (!widget)
        return;
    int32_t counted = widget->GetEntryCount();
    int32_t upTo = count ? count : counted + fillerCount;
    for (int32_t k = 0; counted < upTo && counted < itemCount; ++k, ++counted)
    {
        CMenuItem* item = items[counted];
        item->Setup(int16_t(firstId + k), -1, 0, 0, uint16_t(flags | FLAG_DISABLED), 0, 40,
                    drawMenuItemCallback, 0, nullptr, 96);
        widget->CountEntry(item);
    }
}

// Brings the widget back to a state in which the items can be set up anew; the widget must exist.
// Every owned item is added again, but each becomes an entry only when CountEntry is called for
// it. No left and right callbacks are given here.
void CMenuScreen::BeginItemSetup()
{
    widget->ResetSelection();
    widget->ClearAnimations();
    // The widget counts its entries afresh.
    widget->CreateMenuItems(itemRoom);
    for (int32_t i = 0; i < itemCount; ++i)
        widget->AddItem(items[i]);
    widget->SetLayout(COrvaneMenu::LAYOUT_COLUMN, 1);
    widget->SetSprite(-1, -1);
    widget->SetState(COrvaneMenu::STATE_UNROLLING);
    widget->m_StayOpen = 1;
    widget->SetInputCallbacks(menuSelectPressed, menuUpPressed, menuDownPressed, nullptr, nullptr, 0, 0, 0, 0,
                              0);
    widget->SetCellWidth(256);
    widget->SetCellHeight(int16_t(getMenuItemHeight()));
    widget->SetMoveSound(g_MenuContext.sounds, SOUND_MENU_MOVE);
}

// Must set its callbacks and cell width after BeginItemSetup, which would otherwise overwrite them
// with its own. The left and right callbacks are what lets sliders and choices change.
void CMenuScreen::BeginValueItemSetup(int16_t cellWidth)
{
    BeginItemSetup();
    widget->SetInputCallbacks(menuSelectPressed, menuUpPressed, menuDownPressed, menuLeftPressed,
                              menuRightPressed, 0, 0, 0, 0, 0);
    widget->SetCellWidth(cellWidth);
}

// Definitions beyond the allocated items are dropped. The fillers come after the real entries
// because their index continues from the entry count, and SetupFrame comes last since it starts
// the animations.
void CMenuScreen::SetupItems(const ItemDef* defs, int32_t count, int16_t fillerFirst, int16_t fillers,
                             int32_t extraPanel, uint32_t title, int32_t frameMode)
{
    if (!widget)
        return;
    BeginItemSetup();
    for (int32_t i = 0; i < count && i < itemCount; ++i)
    {
        items[i]->Setup(defs[i].id, int32_t(defs[i].text), int32_t(defs[i].description), 0, defs[i].flags, 0,
                        0, drawMenuItemCallback, 0, nullptr, 96);
        widget->CountEntry(items[i]);
    }
    widget->SelectFirstEnabled();
    AddFillerItems(fillerFirst, 0, fillers);
    SetupFrame(extraPanel, title, frameMode);
}

// itemCount includes the fillers, so they are deleted here as well.
void CMenuScreen::FreeAllocation()
{
    for (int32_t i = 0; i < itemCount; ++i)
        TrackedDelete("CMenuScreen::FreeAllocation", items[i]);
    TrackedDeleteArray("CMenuScreen::FreeAllocation", items);
    itemCount = 0;
    itemRoom = 0;
    TrackedDelete("CMenuScreen::FreeAllocation", widget);
}

void CMenuScreen::DrawTitle(const char16_t* text)
{
    CTextRender* font = g_MenuContext.largeFont;
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (!font || !text)
        return;
    font->SetColour(TITLE_COLOUR);
    float lineY = float(contentTop + font->GetTopOffset() + 2);
    font->DrawString(revealedText(text, titleReveal).c_str(), float(innerLeft + 6), lineY);
    if (!sheet)
        return;
    // Sprite 9 fades in from black: emblemGrey is used for red, green and blue alike, so 128 gives
    // 0xFF808080. The sheet goes back to white afterwards, or later sprites would keep the tint.
    float w = sheet->GetWidth(9);
    float h = sheet->GetHeight(9);
    uint32_t grey = uint32_t(std::clamp(emblemGrey, 0.0f, 255.0f));
    sheet->SetColour(0xFF000000u | (grey << 16) | (grey << 8) | grey);
    sheet->DrawSprite(9, float(headerBox.right) - w - 6, float(headerBox.top + headerBox.bottom) / 2 - h / 2);
    sheet->SetColour(0xFFFFFFFFu);
    // The second text starts once the title's count has passed 30, so a count of 40 shows its
    // first 10 characters. Its place comes from the width of the whole text and so does not move
    // as characters appear.
    if (titleReveal > 30.0f)
    {
        // Right-aligned as a whole; its characters appear from the left.
        const char16_t* tail = MenuText(TITLE_TAIL_TEXT);
        const float x = float(innerRight) - w - 6 - float(font->GetStringWidth(tail));
        font->DrawString(revealedText(tail, titleReveal - 30.0f).c_str(), x, lineY);
    }
}

void CMenuScreen::DrawTitleText(uint32_t textId)
{
    DrawTitle(MenuText(textId));
}

namespace
{
constexpr uint16_t FLAG_CENTRED = 0x4;
constexpr uint16_t FLAG_SMALL_FONT = 0x40;
constexpr uint16_t FLAG_LABEL_TEXT = 0x200;
constexpr uint16_t FLAG_ALWAYS_HIGHLIGHTED = 0x400;
constexpr uint16_t FLAG_REVEAL = 0x800;
constexpr float LABEL_BOX_WIDTH = 256.0f;
constexpr float VALUE_BOX_WIDTH = 256.0f;

// m_CentredArrows holds the text id of the item's label; 0 and -1 both mean that it has none.
bool HasLabel(const CMenuItem* item)
{
    return item->m_CentredArrows != 0 && item->m_CentredArrows != -1;
}

CTextRender* ItemFont(const CMenuItem* item)
{
    return (item->m_Flags & FLAG_SMALL_FONT) ? g_MenuContext.smallFont : g_MenuContext.mediumFont;
}

// Falls back to the common item height when there is no widget or its cell height is still 0.
float CellHeight(const COrvaneMenu* widget)
{
    return widget && widget->GetCellHeight() ? float(widget->GetCellHeight()) : getMenuItemHeight();
}

constexpr int32_t MAX_FITTED_LINES = 8;
constexpr int32_t MAX_FITTED_LINE = 256;
constexpr char16_t ELLIPSIS[] = u"...";

float WidthOf(CTextRender* font, const char16_t* text, int32_t length)
{
    float width = 0.0f;
    for (int32_t i = 0; i < length; ++i)
        width += font->GetCharWidth(text[i]);
    return width;
}

// A text set into the lines of a box by its words: each line no wider than
// the box (a word wider than the box alone is cut), at most `room` lines;
// a text that needs more ends its last line with "...". Each line keeps
// where it starts in the text, for the reveal count.
struct FittedLines
{
    char16_t text[MAX_FITTED_LINES][MAX_FITTED_LINE];
    int32_t start[MAX_FITTED_LINES];
    int32_t count = 0;

    // Fills lines greedily. With characters 10 wide and a box of 100, "ONE TWO THREE" gives "ONE
    // TWO" (70 wide) and then "THREE", which starts at index 8, because only 20 were left after
    // the space. A newline counts as a space and forces no break. Gaps are skipped before the room
    // is tested, so trailing spaces alone bring no dots.
    void Fit(CTextRender* font, const char16_t* source, float width, int32_t room)
    {
        room = std::clamp(room, 1, MAX_FITTED_LINES);
        const auto isGap = [](char16_t c) { return c == u' ' || c == u'\n'; };
        int32_t at = 0, length = 0;
        char16_t* line = nullptr;
        count = 0;
        while (source[at])
        {
            while (isGap(source[at]))
                ++at;
            if (!source[at])
                break;
            int32_t end = at;
            while (source[end] && !isGap(source[end]))
                ++end;
            // The space before the word takes width as well, so it is taken off what is left in
            // the line.
            const float spare = line ? width - WidthOf(font, line, length) - font->GetCharWidth(u' ') : 0.0f;
            if (line && WidthOf(font, source + at, end - at) <= spare &&
                length + 1 + (end - at) < MAX_FITTED_LINE)
            {
                line[length++] = u' ';
                for (int32_t i = at; i < end; ++i)
                    line[length++] = source[i];
                line[length] = 0;
                at = end;
                continue;
            }
            if (count == room)
            {
                EndWithEllipsis(font, width);
                return;
            }
            line = text[count];
            start[count++] = at;
            length = 0;
            // A word wider than the box is cut where the box ends.
            while (at < end && length < MAX_FITTED_LINE - 1 &&
                   (length == 0 || WidthOf(font, line, length) + font->GetCharWidth(source[at]) <= width))
                line[length++] = source[at++];
            line[length] = 0;
        }
    }

private:
    // Needs at least one line, which Fit ensures by keeping `room` at 1 or more. With characters
    // 10 wide, "ONE TWO" in a box of 90 would need 100 with the dots, so it is cut at the space to
    // "ONE...". A line of a single word loses one letter at a time instead.
    void EndWithEllipsis(CTextRender* font, float width)
    {
        char16_t* line = text[count - 1];
        int32_t length = 0;
        while (line[length])
            ++length;
        const float dots = WidthOf(font, ELLIPSIS, 3);
        // Whole words go first, then letters, until the dots fit.
        while (length > 0 && WidthOf(font, line, length) + dots > width)
        {
            int32_t cut = length - 1;
            while (cut > 0 && line[cut] != u' ')
                --cut;
            length = cut > 0 ? cut : length - 1;
        }
        while (length > 0 && line[length - 1] == u' ')
            --length;
        for (int32_t i = 0; i < 3 && length < MAX_FITTED_LINE - 1; ++i)
            line[length++] = ELLIPSIS[i];
        line[length] = 0;
    }
};

// A revealed item text that one line cannot hold: its lines centred in the
// rectangle's height as one block, each revealed as far as the item's reveal
// count reaches into it.
void DrawFittedText(CTextRender* font, const char16_t* text, const ScreenRect& rect, int32_t alignment,
                    float reveal)
{
    // At least 1, as the height of the rectangle is divided by it below.
    const int32_t lineHeight = std::max<int32_t>(1, font->GetFontHeight());
    FittedLines lines;
    lines.Fit(font, text, float(rect.right - rect.left), (rect.bottom - rect.top) / lineHeight);
    // Takes the place a single line would have and moves up by half the height of the additional
    // lines: three lines of 20 start 20 higher.
    int32_t y = rect.top + font->GetTopOffset() +
                (rect.bottom - font->GetBottom() - font->GetTopOffset() - rect.top) / 2 -
                ((lines.count - 1) * lineHeight) / 2;
    // Subtracting the line's start makes the reveal run on from line to line: a line that starts
    // at 8 gets a count of 2 when the item's count is 10.
    for (int32_t n = 0; n < lines.count; ++n, y += lineHeight)
        font->DrawTextInRect(lines.text[n], TextBox{rect.left, y, rect.right, y}, alignment,
                             reveal - float(lines.start[n]), 3, 0);
}
} // namespace

// The part shared by box, slider and choice: finds the item, draws its label and the frame of its
// value, and reports where the value starts. With a label at x = 100 and scale 1, that is 100 +
// 256 + 12 = 368; without one it is x. On null nothing is drawn and the outputs are untouched.
// Otherwise the sheet keeps the item's alpha, so the caller has to set it back to 255.
CMenuItem* CMenuScreen::BeginItem(int16_t id, int32_t x, int32_t y, float valueWidth, bool* highlighted,
                                  float* valueLeft)
{
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    if (!item)
        return nullptr;
    const bool disabled = (item->m_Flags & FLAG_DISABLED) != 0;
    *highlighted = widget->GetSelectedId() == id || (item->m_Flags & FLAG_ALWAYS_HIGHLIGHTED);
    *valueLeft = float(x);
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (sheet)
        sheet->SetAlpha(disabled ? 40u : item->m_UserByte);
    if (HasLabel(item))
    {
        drawItemBoxSolid(float(x), float(y), float(x) + LABEL_BOX_WIDTH, *highlighted);
        const ScreenRect rect{x + 6, y, x + int32_t(LABEL_BOX_WIDTH), y + int32_t(CellHeight(widget))};
        DrawItemText(item, rect, ItemFont(item), *highlighted, item->m_Flags,
                     MenuText(uint32_t(item->m_CentredArrows)));
        // Set again so that the value's frame gets the item's alpha whatever drawing the label
        // left in the sheet.
        if (sheet)
            sheet->SetAlpha(disabled ? 40u : item->m_UserByte);
        *valueLeft = float(x) + LABEL_BOX_WIDTH + 12.0f * (sheet ? sheet->GetScaleX() : 1.0f);
    }
    drawItemFrame(*valueLeft, float(y), valueWidth, *highlighted, 0);
    return item;
}

// A negative `textWidth` means the width of the box. An item's own m_Text wins over its text id;
// if it is empty, null makes DrawItemText look the text up.
void CMenuScreen::DrawItemBox(int16_t id, int32_t x, int32_t y, int32_t width, int32_t textWidth)
{
    bool highlighted = false;
    float left = 0.0f;
    CMenuItem* item = BeginItem(id, x, y, float(width), &highlighted, &left);
    if (!item)
        return;
    const int32_t textLeft = int32_t(left) + ((item->m_Flags & FLAG_CENTRED) ? 0 : 6);
    const ScreenRect rect{textLeft, y, textLeft + (textWidth < 0 ? width : textWidth),
                          y + int32_t(CellHeight(widget))};
    DrawItemText(item, rect, ItemFont(item), highlighted,
                 uint16_t(item->m_Flags | (HasLabel(item) ? FLAG_CENTRED : 0)),
                 item->m_Text[0] ? item->m_Text : nullptr);
    if (g_MenuContext.sheet)
        g_MenuContext.sheet->SetAlpha(255u);
}

void CMenuScreen::DrawSliderItem(int16_t id, int32_t x, int32_t y)
{
    bool highlighted = false;
    float left = 0.0f;
    CMenuItem* item = BeginItem(id, x, y, VALUE_BOX_WIDTH, &highlighted, &left);
    if (!item)
        return;
    CSpriteRender* sheet = g_MenuContext.sheet;
    CTextRender* medium = g_MenuContext.mediumFont;
    CTextRender* large = g_MenuContext.largeFont;
    const float g = SliderSignWidth();
    const float scaleY = sheet ? sheet->GetScaleY() : 1.0f;
    const float cell = CellHeight(widget);
    const float bevelHeight = 16.0f * scaleY;
    const BevelRect bevel{left + 3.0f * g, float(y) + (cell - bevelHeight) / 2.0f,
                          left + VALUE_BOX_WIDTH - 3.0f * g, float(y) + (cell + bevelHeight) / 2.0f};
    drawBevelRectOf(bevel, 0);
    // With a sign width of 8 the bevel is 256 - 48 = 208 wide and the bar at most 202, so a value
    // of 5 out of 10 fills 101. A maximum of 0 skips the division, and a value other than zero
    // shows at least 2 pixels.
    const float inner = bevel.right - bevel.left - 6.0f;
    float fill = item->m_SliderMax > 0 ? item->m_SliderValue / float(item->m_SliderMax) * inner : 0.0f;
    if (item->m_SliderValue != 0.0f)
        fill = std::max(fill, 2.0f);
    if (g_pScreenEffects && fill > 0.0f)
        g_pScreenEffects->DrawRect(bevel.left + 2.0f, bevel.top + 3.0f, fill, bevelHeight - 6.0f, 226, 226,
                                   96, 192, 1, 0);
    if (large)
    {
        const float middle = (bevel.top + bevel.bottom) / 2.0f + float(medium ? medium->GetTopOffset() : 0);
        const float minusWidth = large->GetCharWidth(u'-'), plusWidth = large->GetCharWidth(u'+');
        large->SetColour(item->m_MovedLeft ? ITEM_HIGHLIGHT : ITEM_NORMAL);
        large->DrawString(u"-", left + g + (g - minusWidth) / 2.0f, middle - 12.0f * scaleY);
        large->SetColour(item->m_MovedRight ? ITEM_HIGHLIGHT : ITEM_NORMAL);
        large->DrawString(u"+", bevel.right + g + (g - plusWidth) / 2.0f, middle - 10.0f * scaleY);
        large->SetColour(0xFFFFFFFFu);
    }
    // Drawing uses up the move marks, so a sign is lit only in the next draw after a move.
    item->m_MovedLeft = item->m_MovedRight = 0;
    if (sheet)
        sheet->SetAlpha(255u);
}

void CMenuScreen::DrawChoiceItem(int16_t id, int32_t x, int32_t y)
{
    bool highlighted = false;
    float left = 0.0f;
    CMenuItem* item = BeginItem(id, x, y, VALUE_BOX_WIDTH, &highlighted, &left);
    if (!item)
        return;
    const float cell = CellHeight(widget);
    const ScreenRect rect{int32_t(left) + 6, y, int32_t(left + VALUE_BOX_WIDTH), y + int32_t(cell)};
    DrawItemText(item, rect, ItemFont(item), highlighted, uint16_t(item->m_Flags | FLAG_CENTRED), nullptr);
    CSpriteRender* sheet = g_MenuContext.sheet;
    // Two choices get no arrows, as a click anywhere on the value toggles them. From three on, the
    // arrow toward an end already reached is dimmed to 127: at index 0 of 3 the left one is, at
    // index 2 the right one.
    if (sheet && item->m_ChoiceCount >= 3)
    {
        const float w = sheet->GetWidth(SPRITE_ARROW_LEFT);
        const float top = float(y) + (cell - sheet->GetHeight(SPRITE_ARROW_LEFT)) / 2.0f;
        const bool more = item->m_ChoiceIndex + 1 < item->m_ChoiceCount;
        drawArrow(left + 1.5f * w, top, 3, highlighted && item->m_ChoiceIndex > 0 ? 255u : 127u);
        drawArrow(left + VALUE_BOX_WIDTH - 1.5f * w, top, 1, highlighted && more ? 255u : 127u);
    }
    if (sheet)
        sheet->SetAlpha(255u);
}

// Without a given text the item's kind decides: a choice shows the text of its current index, a
// slider its label id, others m_User1. An id of -1, or an index beyond MAX_CHOICES, draws nothing.
// The font's colour is put back at the end.
void CMenuScreen::DrawItemText(CMenuItem* item, const ScreenRect& rect, CTextRender* font, bool highlighted,
                               uint16_t flags, const char16_t* text)
{
    if (!item || !font)
        return;
    if (!text)
    {
        int32_t id = item->m_User1;
        if (item->m_Kind == CMenuItem::KIND_CHOICE)
            id = item->m_ChoiceIndex < CMenuItem::MAX_CHOICES ? item->m_Choices[item->m_ChoiceIndex] : -1;
        else if (item->m_Kind == CMenuItem::KIND_SLIDER)
            id = item->m_CentredArrows;
        if (id == -1)
            return;
        text = MenuText(uint32_t(id));
    }
    CSpriteRender* fontSheet = font->GetSheet();
    const uint32_t before = fontSheet ? fontSheet->GetColour() : 0xFFFFFFFFu;
    const bool disabled = (flags & FLAG_DISABLED) != 0;
    font->SetColour(disabled ? ITEM_DISABLED
                             : (highlighted && g_SelectionHighlight ? ITEM_HIGHLIGHT : ITEM_NORMAL));
    // The highlighted item pulses toward white over a 750 ms cycle: a moving
    // part of a kept front-end frame.
    std::optional<CMovingDraw> pulsing;
    if (highlighted && !disabled)
    {
        // Lives until the function returns, so the text drawn below falls within it.
        pulsing.emplace();
        // The phase runs from 0 to 100 and the sine is mapped to 0 to 1: half brightened at 0 ms,
        // fully about 188 ms in, not at all near 563 ms.
        const float phase = float(RealTimeNow() % 750u) * 100.0f / 750.0f;
        font->SetColourBrightened((1.0f + std::sin(2.0f * 3.14159265f * phase / 100.0f)) / 2.0f);
    }
    if (flags & FLAG_REVEAL)
    {
        if ((flags & FLAG_LABEL_TEXT) && HasLabel(item))
            text = MenuText(uint32_t(item->m_CentredArrows));
        const TextBox box{rect.left, rect.top, rect.right, rect.bottom};
        const int32_t alignment = (flags & FLAG_CENTRED) ? 1 : 0;
        int32_t length = 0;
        while (text[length])
            ++length;
        if (WidthOf(font, text, length) <= float(rect.right - rect.left))
            font->DrawTextInRect(text, box, alignment, item->m_PopIn, 3, 0);
        else
            DrawFittedText(font, text, rect, alignment, item->m_PopIn);
    }
    else
    {
        const float height = float(rect.bottom - rect.top);
        const float g = font == g_MenuContext.largeFont ? 19.0f : 10.0f;
        // With a height of 32 the text is drawn at top + 22 in the small and medium fonts and at
        // top + 26.5 in the large one.
        font->DrawString(text, float(rect.left), float(rect.top) + (height - g) / 2.0f + g + 1.0f);
    }
    font->SetColour(before);
}

// Hands the selected item's description to the ticker only when it changes. An id of 0 means that
// nothing is selected.
void CMenuScreen::DrawDescriptionPanel()
{
    if (!widget || !widget->GetSelectedId())
        return;
    CMenuItem* item = widget->FindItem(widget->GetSelectedId());
    if (!item || !g_pMessageTicker)
        return;
    if (g_pRenderDevice)
        g_pRenderDevice->SetRenderMode(3);
    if (item->m_Data == 0 || item->m_Data == -1)
    {
        g_pMessageTicker->SetText(nullptr, nullptr, 0, 0, 0, 0);
        m_ShownDescription = nullptr;
        return;
    }
    const char16_t* text = MenuText(uint32_t(item->m_Data));
    // Compares pointers, not characters, to tell whether this text is already shown. During fade
    // phase 1 the change waits for a later frame.
    if (g_FadePhase == 1 || text == m_ShownDescription)
        return;
    // The text is remembered only if the ticker took it; otherwise the next frame tries again.
    if (g_pMessageTicker->SetText(text, g_MenuContext.smallFont, extraBox.left + 6, extraBox.top,
                                  extraBox.right - 6, extraBox.bottom))
        m_ShownDescription = text;
}

// The widget passes no screen along, so this and the two callbacks below rely on s_pDrawing and do
// nothing outside of Render.
void drawMenuItemCallback(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    if (s_pDrawing)
        s_pDrawing->DrawItemBox(id, x, y, 256);
}

void drawSliderItemCallback(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    if (s_pDrawing)
        s_pDrawing->DrawSliderItem(id, x, y);
}

void drawChoiceItemCallback(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    if (s_pDrawing)
        s_pDrawing->DrawChoiceItem(id, x, y);
}

// The description, title and items come before the frames, which are drawn last. The band fills
// the 5 rows that ComputeLayout leaves between body and footer. A title id of 0 draws no title.
void CMenuScreen::Render()
{
    // The dark band between the body and the footer.
    if (g_pScreenEffects)
        g_pScreenEffects->DrawRect(float(footerBox.left), float(bodyBox.bottom + 1),
                                   float(innerRight - innerLeft), float(footerBox.top - bodyBox.bottom - 1),
                                   1, 1, 1, 255, 1, 0);
    if (hasExtraPanel)
        DrawDescriptionPanel();
    if (titleTextId)
        DrawTitleText(titleTextId);
    if (widget)
    {
        // The previous screen is put back afterwards, so a Render nested inside another leaves the
        // outer one's callbacks working.
        CMenuScreen* before = s_pDrawing;
        s_pDrawing = this;
        widget->Draw();
        s_pDrawing = before;
    }
    g_pFeEffects->DrawFrames();
}
