/*
 * Builds, draws and runs two menu columns of four entries that stand side by side, and holds the
 * one-frame step that starts play. createSmallMenus fills s_Menus, the static pair of widgets and
 * items that the menu functions work on. Each frame smallMenuFrame updates one widget and passes
 * its chosen id to SmallMenuProcess, which decides on the next screen. Both columns are drawn
 * together, and DrawSmallMenuEntry, the draw callback of the items, finds out from the current
 * screen which of them may show a highlight. Keys, level events and the front-end test go through
 * function pointers that start with defaults.
 */
#include "Screens/ingame/InGameMenus.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "render/RenderDevice.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"

#include <algorithm>
#include <array>

const uint32_t g_SmallMenuTexts[2][SMALL_MENU_ENTRIES] = {
    {0x5C1A3071u, 0x5C1A3072u, 0x5C1A3073u, 0x5C1A3074u},
    {0x5C1A3081u, 0x5C1A3082u, 0x5C1A3083u, 0x5C1A3084u},
};

namespace
{
constexpr uint8_t MEMCAT_SCREENS = 38;
constexpr int32_t SCREEN_GAME_OPTIONS = 6;
constexpr int32_t EVENT_PLAY_STARTS = 50;
constexpr uint32_t ITEM_NORMAL = 0xFF8CB48Cu;
constexpr uint32_t ITEM_HIGHLIGHT = 0xFFC0E6C0u;

int32_t NoLevelScript(int32_t, int32_t*)
{
    return 0;
}
int32_t InTheFrontEnd()
{
    return 1;
}

struct SmallMenu
{
    COrvaneMenu* widget = nullptr;
    std::array<CMenuItem*, SMALL_MENU_ENTRIES> items{};
};
std::array<SmallMenu, 2> s_Menus;

// The two id ranges do not overlap, so an id alone names its menu: 3074 gives 0, 3081 gives 1.
int32_t MenuOf(int16_t id)
{
    return id >= SMALL_MENU_B_FIRST_ID ? 1 : 0;
}

// An entry: its box, highlighted while its menu is current and it is
// selected, and its text in the medium font.
void DrawSmallMenuEntry(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    const int32_t which = MenuOf(id);
    COrvaneMenu* widget = s_Menus[size_t(which)].widget;
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    if (!item)
        return;
    // Relies on the two screen ids being consecutive, 16 and 17, in menu order.
    const bool current = g_CurrentScreenId == SCREEN_SMALL_MENU_A + which;
    const bool highlighted = current && widget->GetSelectedId() == id;
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (sheet)
        sheet->SetAlpha(item->m_UserByte);
    drawItemFrame(float(x), float(y), 256.0f, highlighted, 0);
    if (sheet)
        sheet->SetAlpha(255u);
    CTextRender* font = g_MenuContext.mediumFont;
    if (!font)
        return;
    font->SetColour(highlighted ? ITEM_HIGHLIGHT : ITEM_NORMAL);
    // The text moves down by half of what the cell gains: a cell of 30 puts it at y + 21, one of
    // 40 at y + 26.
    const float cell = float(widget->GetCellHeight());
    font->DrawString(MenuText(uint32_t(item->m_User1)), float(x + 6),
                     float(y) + (cell - 10.0f) / 2.0f + 11.0f);
    font->SetColour(0xFFFFFFFFu);
}

// Lays a widget out: one column of four entries, side by side with the other menu.
void LayOut(int32_t which)
{
    SmallMenu& menu = s_Menus[size_t(which)];
    COrvaneMenu* widget = menu.widget;
    widget->SetClocks(g_pGameClock, g_pInterfaceClock);
    widget->SetLayout(COrvaneMenu::LAYOUT_COLUMN, 1);
    widget->SetSprite(-1, -1);
    widget->SetInputCallbacks(menuSelectPressed, menuUpPressed, menuDownPressed, nullptr, nullptr, 0, 0, 0, 0,
                              0);
    widget->SetCellWidth(256);
    // The height is raised to at least 1 before the cast, so a line height of 0 cannot give a flat
    // cell.
    widget->SetCellHeight(int16_t(std::max(getMenuItemHeight(), 1.0f)));
    widget->SetMoveSound(g_MenuContext.sounds, SOUND_MENU_MOVE);
    widget->m_StayOpen = 1;
    widget->m_RevealProgress = 1.0f;
    widget->SetState(COrvaneMenu::STATE_ACTIVE);
    const int16_t x = int16_t(which == 0 ? 120 : 424);
    widget->SetArea(x, 260, 256, int16_t(SMALL_MENU_ENTRIES * 40));
    const int16_t first = which == 0 ? SMALL_MENU_A_FIRST_ID : SMALL_MENU_B_FIRST_ID;
    for (int32_t i = 0; i < SMALL_MENU_ENTRIES; ++i)
    {
        // createSmallMenus stops at the first item it cannot make, so a null here means that no
        // later one exists either.
        CMenuItem* item = menu.items[size_t(i)];
        if (!item)
            return;
        item->Setup(int16_t(first + i), int32_t(g_SmallMenuTexts[which][i]), 0, 0, 0x80, 0, 0,
                    DrawSmallMenuEntry, 0, nullptr, 96);
        widget->CountEntry(item);
    }
    widget->SelectFirstEnabled();
}

// Tab hands the selection to the other menu and goes there; a choice or
// MENU_BACK opens the options of the front end or of the level.
int32_t SmallMenuProcess(int32_t which, int32_t chosen)
{
    const int16_t first = which == 0 ? SMALL_MENU_A_FIRST_ID : SMALL_MENU_B_FIRST_ID;
    if (g_pfnSmallMenuKeyPressed(SMALL_MENU_SWITCH_KEY))
    {
        COrvaneMenu* from = s_Menus[size_t(which)].widget;
        COrvaneMenu* to = s_Menus[size_t(1 - which)].widget;
        if (from && to)
        {
            // The row carries over, not the id: row 2 of the first menu, id 3073, becomes row 2 of
            // the second, id 3083.
            const int32_t index = from->GetSelection();
            const int16_t otherFirst = which == 0 ? SMALL_MENU_B_FIRST_ID : SMALL_MENU_A_FIRST_ID;
            to->SetSelection(index, int16_t(index + otherFirst));
        }
        goToScreen(which == 0 ? SCREEN_SMALL_MENU_B : SCREEN_SMALL_MENU_A);
    }
    // Only this menu's own ids count, so the 0 for no choice falls out. The Tab branch above does
    // not return, so a choice in the same frame still asks for the options screen, after the
    // switch.
    const bool chose = chosen >= first && chosen < first + SMALL_MENU_ENTRIES;
    if (chose || menuBackPressed(0))
        goToScreen(g_pfnMenusInFrontEnd() ? SCREEN_OPTIONS : SCREEN_GAME_OPTIONS);
    return SCREEN_RESULT_NONE;
}
} // namespace

SmallMenuKeyTest g_pfnSmallMenuKeyPressed = KeyPressed;
LevelEventSender g_pfnSendLevelEvent = NoLevelScript;
FrontEndTest g_pfnMenusInFrontEnd = InTheFrontEnd;

void createSmallMenus()
{
    for (int32_t which = 0; which < 2; ++which)
    {
        SmallMenu& menu = s_Menus[size_t(which)];
        // A menu that already has its widget is passed over, so a repeated call does not lay it
        // out again.
        if (menu.widget)
            continue;
        // release() hands the raw pointer to s_Menus, which holds it until shutDownSmallMenus
        // deletes it.
        menu.widget = TrackedNew<COrvaneMenu>("createGameMenus", MEMCAT_SCREENS, g_MenuContext.mediumFont,
                                              g_MenuContext.sheet, 1)
                          .release();
        if (!menu.widget)
            return;
        if (!menu.widget->CreateMenuItems(SMALL_MENU_ENTRIES))
            continue;
        for (CMenuItem*& item : menu.items)
        {
            item = TrackedNew<CMenuItem>("createGameMenus", MEMCAT_SCREENS).release();
            if (!item)
                break;
            menu.widget->AddItem(item);
        }
        LayOut(which);
    }
}

void shutDownSmallMenus()
{
    // The items go before the widget that lists them.
    for (SmallMenu& menu : s_Menus)
    {
        for (CMenuItem*& item : menu.items)
            if (item)
                TrackedDelete("shutDownGameMenus", item);
        if (menu.widget)
            TrackedDelete("shutDownGameMenus", menu.widget);
    }
}

void setSmallMenuRenderContexts()
{
    for (SmallMenu& menu : s_Menus)
        if (menu.widget)
        {
            menu.widget->SetMoveSound(g_MenuContext.sounds, SOUND_MENU_MOVE);
            menu.widget->SetCellHeight(int16_t(std::max(getMenuItemHeight(), 1.0f)));
        }
}

COrvaneMenu* getSmallMenu(int32_t which)
{
    return which == 0 || which == 1 ? s_Menus[size_t(which)].widget : nullptr;
}

int32_t smallMenuAProcess(int32_t chosen)
{
    return SmallMenuProcess(0, chosen);
}

int32_t smallMenuBProcess(int32_t chosen)
{
    return SmallMenuProcess(1, chosen);
}

int32_t smallMenuFrame(int32_t which)
{
    // Without a widget the chosen id is 0, so Tab and MENU_BACK still lead off the screen.
    COrvaneMenu* widget = getSmallMenu(which);
    const int32_t chosen = widget ? widget->Update() : 0;
    return which == 0 ? smallMenuAProcess(chosen) : smallMenuBProcess(chosen);
}

void renderSmallMenus()
{
    for (SmallMenu& menu : s_Menus)
        if (menu.widget)
            menu.widget->Draw();
    // The text above them, placed on an 800-pixel-wide layout that grows
    // with wider screens.
    CSpriteRender* sheet = g_MenuContext.sheet;
    const float scaleX = sheet ? sheet->GetScaleX() : 1.0f;
    const float scaleY = sheet ? sheet->GetScaleY() : 1.0f;
    const int32_t width = g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
    // Both coordinates scale with the width: 1600 pixels give 200 and 300 before scaleX and
    // scaleY, while 800 or fewer give 100 and 150.
    const float w = float(std::max(width, 800));
    drawMenuText(int32_t(SMALL_MENU_TEXT), scaleX * (w * 100.0f / 800.0f), scaleY * (w * 150.0f / 800.0f),
                 scaleX * 600.0f, 1);
}

int32_t playStartsProcess()
{
    // The default sender drops the event and returns 0; the result is not looked at, so the
    // in-game screen opens either way.
    g_pfnSendLevelEvent(EVENT_PLAY_STARTS, nullptr);
    goToScreen(SCREEN_IN_GAME);
    return SCREEN_RESULT_NONE;
}
