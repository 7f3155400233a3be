#include "Screens/MenuScreen.h"

#include "Screens/MenuInput.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "render/text/Locale.h"
#include "render/text/OrvaneMenu.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"

#include <algorithm>

uint32_t g_MenuHintRight = 0x5208B500u;
uint32_t g_MenuHintLeft = 0x909CA272u;

namespace
{
constexpr uint32_t TITLE_COLOUR = 0xFFC4C49Cu;
constexpr uint32_t ITEM_NORMAL = 0xFF8CB48Cu;
constexpr uint32_t ITEM_HIGHLIGHT = 0xFFC0E6C0u;
constexpr uint32_t ITEM_DISABLED = 0x8060B460u;
constexpr uint32_t TITLE_TAIL_TEXT = 0x4CAF4A91u;
constexpr uint16_t FLAG_DISABLED = 0x2;

// The screen whose widget is drawing (the item callbacks draw into it).
CMenuScreen* s_pDrawing = nullptr;

void DrawMenuBox(CSpriteRender* sheet, float left, float top, float right)
{
    float w = sheet->GetWidth(2);
    float h = sheet->GetHeight(2);
    sheet->DrawSprite(2, left, top);
    sheet->DrawSprite(4, right - w, top);
    if (right - w > left + w)
        sheet->DrawSpriteStretched(0, left + w, top, right - w, top + h);
}
} // namespace

const char16_t* MenuText(uint32_t id)
{
    const char16_t* text = g_pLocale ? g_pLocale->GetString(id) : nullptr;
    return text ? text : u"";
}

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

void CMenuScreen::SetupFrame(int32_t extraPanel, uint32_t title, int32_t frameMode)
{
    for (int32_t i = 0; i < itemCount; ++i)
        items[i]->m_PopIn = 0.0f;
    hasExtraPanel = extraPanel;
    titleTextId = title;
    mode = frameMode;
    m_ShownDescription = nullptr;
    SetLayout(1);
    // The opening animations end at these values.
    titleReveal = 256.0f;
    emblemGrey = 255.0f;
    leftHintReveal = middleHintReveal = rightHintReveal = 256.0f;
    pictureGrow = frameMode == 1 ? 1.0f : 0.0f;
    if (widget)
    {
        widget->m_RevealProgress = 1.0f;
        widget->SetState(COrvaneMenu::STATE_ACTIVE);
    }
}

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

void CMenuScreen::SetupItems(const ItemDef* defs, int32_t count, int16_t fillerFirst, int16_t fillers,
                             int32_t extraPanel, uint32_t title, int32_t frameMode)
{
    if (!widget)
        return;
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
    for (int32_t i = 0; i < count && i < itemCount; ++i)
    {
        items[i]->Setup(defs[i].id, int32_t(defs[i].text), int32_t(defs[i].description), 0, defs[i].flags,
                        0, 0, drawMenuItemCallback, 0, nullptr, 96);
        widget->CountEntry(items[i]);
    }
    widget->SelectFirstEnabled();
    AddFillerItems(fillerFirst, 0, fillers);
    SetupFrame(extraPanel, title, frameMode);
}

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
    font->DrawString(text, float(innerLeft + 6), lineY);
    if (!sheet)
        return;
    float w = sheet->GetWidth(9);
    float h = sheet->GetHeight(9);
    uint32_t grey = uint32_t(std::clamp(emblemGrey, 0.0f, 255.0f));
    sheet->SetColour(0xFF000000u | (grey << 16) | (grey << 8) | grey);
    sheet->DrawSprite(9, float(headerBox.right) - w - 6, float(headerBox.top + headerBox.bottom) / 2 - h / 2);
    sheet->SetColour(0xFFFFFFFFu);
    if (titleReveal > 30.0f)
    {
        const char16_t* tail = MenuText(TITLE_TAIL_TEXT);
        font->DrawString(tail, float(innerRight) - w - 6 - float(font->GetStringWidth(tail)), lineY);
    }
}

void CMenuScreen::DrawTitleText(uint32_t textId)
{
    DrawTitle(MenuText(textId));
}

void CMenuScreen::DrawItemBox(int16_t id, int32_t x, int32_t y, int32_t width)
{
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (!item)
        return;
    bool disabled = (item->m_Flags & FLAG_DISABLED) != 0;
    bool highlighted = widget->GetSelectedId() == id || (item->m_Flags & 0x400);
    if (sheet)
    {
        sheet->SetAlpha(disabled ? 40u : (highlighted ? 255u : 192u));
        DrawMenuBox(sheet, float(x), float(y), float(x + width));
        sheet->SetAlpha(255u);
    }
    CTextRender* font = (item->m_Flags & 0x40) ? g_MenuContext.smallFont : g_MenuContext.mediumFont;
    if (!font || item->m_User1 == -1)
        return;
    uint32_t colour =
        disabled ? ITEM_DISABLED : (highlighted && g_SelectionHighlight ? ITEM_HIGHLIGHT : ITEM_NORMAL);
    font->SetColour(colour);
    const char16_t* text = item->m_Text[0] ? item->m_Text : MenuText(uint32_t(item->m_User1));
    float cell = sheet ? sheet->GetHeight(2) : 20.0f;
    float g = font == g_MenuContext.largeFont ? 19.0f : 10.0f;
    font->DrawString(text, float(x + 6), float(y) + (cell - g) / 2 + g + 1);
    font->SetColour(0xFFFFFFFFu);
}

void drawMenuItemCallback(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    if (s_pDrawing)
        s_pDrawing->DrawItemBox(id, x, y, 256);
}

void CMenuScreen::Render()
{
    if (hasExtraPanel)
        m_ShownDescription = nullptr;
    if (titleTextId)
        DrawTitleText(titleTextId);
    if (widget)
    {
        CMenuScreen* before = s_pDrawing;
        s_pDrawing = this;
        widget->Draw();
        s_pDrawing = before;
    }
}
