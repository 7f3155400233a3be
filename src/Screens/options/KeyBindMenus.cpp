/*
 * Lets the player rebind controls and tune the mouse. The binding screen turns the mapper's slots
 * into a scrolling list, captures a new key or mouse button for the selected line, stores it and
 * rebuilds the list from the mapper, which stays the one source of truth. Bindings go through
 * g_MapperCalls, which starts out on a grid held in memory here. A small widget with two entries,
 * the defaults button and an undrawn list entry, decides which part has the focus. The mouse
 * screen is simpler: two sliders and two switches written straight to the menu profile.
 */
#include "Screens/options/KeyBindMenus.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/options/MenuProfile.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "world/ValueAnimator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t CONTROL_COUNT = 81;
// One past the last control number, so InGrid turns it down: reading it gives NO_INPUT and writing
// it does nothing. ControlOf returns it for a null name, which lets rows without a modifier
// compare equal to each other.
constexpr int32_t NO_CONTROL = 81;
// Size of the fixed pool of list items. RebuildList reuses these items instead of allocating, and
// its add step drops whatever would go past this number.
constexpr int32_t LIST_ITEMS = KEY_BIND_ROWS * MAPPER_SLOTS;
constexpr int16_t DEFAULTS_ID = 4081, LIST_FOCUS_ID = 4082, FIRST_LIST_ID = 4291;
// Stands in the upper half of an item's m_Value where a slot number would be, for headings and
// empty lines that have no mapper slot behind them.
constexpr uint32_t NO_SLOT = 0xFFFFu;
constexpr int32_t KEY_ESCAPE = 1, KEY_BACKSPACE = 14, KEY_TAB = 15, KEY_ENTER = 28, KEY_F1 = 59, KEY_UP = 328,
                  KEY_DOWN = 336;
constexpr uint32_t HEADING_COLOUR = 0xE0E0E55Du;
constexpr uint32_t CAPTURE_COLOUR = 0xFFF0F080u;
constexpr uint32_t ITEM_NORMAL = 0xFF8CB48Cu;
constexpr uint32_t ITEM_HIGHLIGHT = 0xFFC0E6C0u;
constexpr uint32_t TEXT_FIRST_BINDING = 0x0A6D7D50u;
constexpr uint32_t TEXT_OTHER_BINDING = 0x15DF74A1u;
constexpr uint8_t MEMCAT_SCREENS = 38;
constexpr int32_t SCREEN_PROFILE_OPTIONS = 7;
const char* const DEFAULT_KEYS = "default.key";
// No and yes; a choice item reads a full table.
constexpr int32_t NO_YES[CMenuItem::MAX_CHOICES] = {0x0001F3F3, 0x017E33D4, -1, -1, -1, -1, -1, -1};

// The order of the rows matters in two ways. The in-memory mapper uses the row index as the
// control number, and rows sharing a nonzero pair number (such as FORWARD and BACKWARD with 1)
// must stay adjacent, because AssignBinding looks for the second one directly after the first. A
// modifier name must also be the control name of a row here.
const KeyBindRow s_Rows[KEY_BIND_ROWS + 1] = {
    {"FORWARD", 0, 0xD09CB3A8u, nullptr, 1, 3},
    {"BACKWARD", 0, 0x6A952543u, nullptr, 1, 3},
    {"TURN_LEFT", 0, 0x8DB9DFB1u, nullptr, 2, 3},
    {"TURN_RIGHT", 0, 0x2268D45Fu, nullptr, 2, 3},
    {"STRAFE_LEFT", 0, 0xA53A09C2u, nullptr, 3, 3},
    {"STRAFE_RIGHT", 0, 0xA1BEA700u, nullptr, 3, 3},
    {"WALK", 0, 0x3E05983Fu, nullptr, 0, 1},
    {"STANCE", 0, 0x09947817u, nullptr, 0, 7},
    {"FIRE", 1, 0x0F0AED7Au, nullptr, 0, 7},
    {"ACTION", 1, 0xDD18E3F6u, nullptr, 0, 7},
    {"HEAD_TOGGLE", 1, 0xB0BC00E4u, nullptr, 0, 7},
    {"INVENTORY", 1, 0xF92AB4C8u, nullptr, 0, 7},
    {"INVENTORY_UP", 1, 0x41357D1Au, "INVENTORY", 0, 3},
    {"INVENTORY_DOWN", 1, 0x242B633Fu, "INVENTORY", 0, 3},
    {"INVENTORY_USE", 1, 0x29FD45C7u, "INVENTORY", 0, 7},
    {"GIVE_TAKE_WEAPON_AMMO", 1, 0x947C9E66u, "INVENTORY", 0, 3},
    {"GIVE_TAKE_AMMO", 1, 0x9A0037A1u, "INVENTORY", 0, 3},
    {"GRUNT_1", 2, 0x392675D4u, nullptr, 0, 3},
    {"GRUNT_2", 2, 0x39267562u, nullptr, 0, 3},
    {"GRUNT_3", 2, 0x392675B9u, nullptr, 0, 3},
    {"GRUNT_4", 2, 0x39267539u, nullptr, 0, 3},
    {"ORDER", 2, 0xC8DF2C1Eu, nullptr, 0, 7},
    {"ORDER_UP", 2, 0xB4FED974u, "ORDER", 4, 3},
    {"ORDER_DOWN", 2, 0x9EC1F311u, "ORDER", 4, 3},
    {"ORDER_ADVANCE", 2, 0x84AEC20Au, "ORDER", 0, 7},
    {"ORDER_ALL_FOLLOW_TOGGLE", 2, 0x5835A232u, "ORDER", 0, 7},
    {"ORDER_ALL_PRONE", 2, 0x8F6230F6u, "ORDER", 0, 7},
    {"GRUNT_FOLLOW_HALT_1", 2, 0x1780833Bu, "ORDER", 0, 3},
    {"GRUNT_FOLLOW_HALT_2", 2, 0xE5536D88u, "ORDER", 0, 3},
    {"GRUNT_FOLLOW_HALT_3", 2, 0xB9CE26AAu, "ORDER", 0, 3},
    {"GRUNT_FOLLOW_HALT_4", 2, 0x1C3A9AD1u, "ORDER", 0, 3},
    {"GO", 2, 0x983E28AAu, nullptr, 0, 7},
    {nullptr, 0, 0, nullptr, 0, 0},
};

// The screen's own grid of player 0's bindings.
std::array<std::array<int32_t, MAPPER_SLOTS>, CONTROL_COUNT> s_Grid = []
{
    // Value initialisation alone would leave zeros, and zero reads as a code of kind 0, a key. The
    // slots are therefore filled with NO_INPUT before the first use.
    std::array<std::array<int32_t, MAPPER_SLOTS>, CONTROL_COUNT> grid{};
    for (auto& slots : grid)
        slots.fill(NO_INPUT);
    return grid;
}();

bool InGrid(int32_t slot, int32_t control)
{
    return slot >= 0 && slot < MAPPER_SLOTS && control >= 0 && control < CONTROL_COUNT;
}
int32_t GridGet(int32_t, int32_t slot, int32_t control)
{
    return InGrid(slot, control) ? s_Grid[size_t(control)][size_t(slot)] : NO_INPUT;
}
void GridSet(int32_t, int32_t slot, int32_t control, int32_t code)
{
    if (InGrid(slot, control))
        s_Grid[size_t(control)][size_t(slot)] = code;
}
// A code holds its device kind in the upper 16 bits and the key or button number in the lower 16.
// With slots holding 17 and 0x40000, kind 0 finds 17 and kind 4 finds 0x40000; the lowest slot of
// the kind wins.
int32_t GridFind(int32_t, int32_t kind, int32_t control)
{
    for (int32_t slot = 0; slot < MAPPER_SLOTS; ++slot)
    {
        const int32_t code = GridGet(0, slot, control);
        if (code != NO_INPUT && (code >> 16) == kind)
            return code;
    }
    return NO_INPUT;
}
void GridClear(int32_t)
{
    for (auto& slots : s_Grid)
        slots.fill(NO_INPUT);
}
int32_t GridLoad(const char*, int32_t)
{
    return 0;
}
// Returns the row index as the control number, so KEY_BIND_ROWS must not exceed CONTROL_COUNT. A
// null or unknown name gives -1, which InGrid rejects.
int32_t GridControl(const char* name)
{
    for (int32_t row = 0; name && row < KEY_BIND_ROWS; ++row)
        if (std::strcmp(s_Rows[row].control, name) == 0)
            return row;
    return -1;
}
// Kind 0 takes the key's display name and kind 4 counts buttons from one, so 0x40000 becomes
// "Mouse 1". Other kinds and NO_INPUT keep the "-", which is what an empty line of the list shows.
void DefaultInputName(int32_t code, char16_t* out, int32_t size)
{
    if (!out || size <= 0)
        return;
    out[0] = 0;
    char text[32] = "-";
    if (code >= 0 && (code >> 16) == 0)
    {
        GetKeyDisplayName(code & 0xFFFF, out, size);
        return;
    }
    if ((code >> 16) == 4)
        std::snprintf(text, sizeof(text), "Mouse %d", (code & 0xFFFF) + 1);
    menuNameFromEdit(text, out, size);
}

int32_t ControlOf(const char* name)
{
    return name ? g_MapperCalls.controlFromName(name) : NO_CONTROL;
}

// A key of the game's numbering pressed this frame.
bool Pressed(int32_t key)
{
    return g_pfnSmallMenuKeyPressed(key) != 0;
}

// The list box: the mouse inside it gives the list the focus.
ScreenRect s_ListBox{};

// The item callbacks are plain functions without a user pointer, so they reach the screen through
// the registry. The cast relies on a CKeyBindMenu being registered under SCREEN_KEY_BINDINGS;
// callers must handle null.
CKeyBindMenu* Screen()
{
    return static_cast<CKeyBindMenu*>(getMenuScreen(SCREEN_KEY_BINDINGS));
}

void BindingCallback(int16_t id, int32_t, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    if (CKeyBindMenu* screen = Screen())
        screen->DrawBinding(id, y);
}

void DrawNothing(int16_t, int32_t, int32_t, int32_t, int32_t, uint16_t, int32_t) {}

// The defaults button's box, the mouse hit box of both screen entries.
int32_t DefaultsHit(COrvaneMenu* menu, int16_t)
{
    const CKeyBindMenu* screen = Screen();
    if (!screen || !menu)
        return 0;
    const ScreenRect box = screen->DefaultsBox();
    return g_CursorX >= box.left && g_CursorX <= box.right && g_CursorY >= box.top && g_CursorY <= box.bottom;
}

void DefaultsCallback(int16_t id, int32_t, int32_t, int32_t, int32_t, uint16_t, int32_t)
{
    if (CKeyBindMenu* screen = Screen())
    {
        const ScreenRect box = screen->DefaultsBox();
        screen->DrawItemBox(id, box.left, box.top, box.right - box.left);
    }
}

// An item's m_Value packs the row in the low half and the mapper slot in the high half: row 5 with
// slot 1 is 0x00010005. A missing item gives -1, which callers reject with their range check.
int32_t RowOf(const CMenuItem* item)
{
    return item ? int32_t(uint32_t(item->m_Value) & 0xFFFFu) : -1;
}
uint32_t SlotOf(const CMenuItem* item)
{
    return item ? uint32_t(item->m_Value) >> 16 : NO_SLOT;
}

// The row's listed items (bindings and empty items), counted from the list.
int32_t RowItems(COrvaneMenu* list, int32_t row)
{
    int32_t count = 0;
    for (int32_t i = 0; i < list->GetEntryCount(); ++i)
        if (CMenuItem* item = list->FindItem(int16_t(FIRST_LIST_ID + i)))
            count += RowOf(item) == row && !(item->m_Flags & CMenuItem::FLAG_DISABLED);
    return count;
}
} // namespace

MapperCalls inMemoryMapperCalls()
{
    return MapperCalls{GridGet, GridSet, GridFind, GridClear, GridLoad, GridControl, DefaultInputName};
}

MapperCalls g_MapperCalls = inMemoryMapperCalls();

const KeyBindRow* keyBindTable()
{
    return s_Rows;
}

// The scale runs backwards: sensitivity 100 gives 16, 200 gives 8 and 300 gives 0. The cast drops
// fractions, so 110 works out as 15.2 and shows as 15. The result is not clamped, so values
// outside 100 to 300 leave the slider's range.
int32_t mouseSliderValue(float sensitivity)
{
    return int32_t((1.0f - (sensitivity - 100.0f) * 0.005f) * 16.0f);
}

// The inverse of mouseSliderValue on whole steps: 16 gives 100, 8 gives 200, 4 gives 250 and 0
// gives 300. Change both together, or a setting would shift when the screen is opened again.
float mouseSensitivity(float sliderValue)
{
    return (1.0f - sliderValue / 16.0f) * 200.0f + 100.0f;
}

// The key binding screen.
CKeyBindMenu::~CKeyBindMenu()
{
    // The base destructor can no longer reach this class's Deallocate, so the list and its items
    // have to be released here.
    Deallocate();
}

bool CKeyBindMenu::Allocate()
{
    if (!AllocateItems(3, 2))
        return false;
    TrackedPtr<COrvaneMenu> list = TrackedNew<COrvaneMenu>("CKeyBindMenu::Allocate", MEMCAT_SCREENS,
                                                           g_MenuContext.mediumFont, g_MenuContext.sheet, 1);
    TrackedArray<CMenuItem*> array =
        TrackedNewArray<CMenuItem*>("CKeyBindMenu::Allocate", MEMCAT_SCREENS, size_t(LIST_ITEMS));
    // The list and the array stay in their owning pointers until all three steps have succeeded,
    // so a failure here releases both. After the release calls the raw members own them, and
    // Deallocate has to free them.
    if (!list || !array || !list->CreateMenuItems(LIST_ITEMS))
        return false;
    m_pList = list.release();
    m_ppListItems = array.release();
    m_pList->SetClocks(nullptr, nullptr);
    for (int32_t i = 0; i < LIST_ITEMS; ++i)
    {
        m_ppListItems[i] = TrackedNew<CMenuItem>("CKeyBindMenu::Allocate", MEMCAT_SCREENS).release();
        if (!m_ppListItems[i])
            return false;
        m_pList->AddItem(m_ppListItems[i]);
    }
    return true;
}

void CKeyBindMenu::Deallocate()
{
    // The items are deleted one by one before the array that holds their pointers; the array is
    // the only way to reach them.
    CMenuScreen::Deallocate();
    if (m_ppListItems)
        for (int32_t i = 0; i < LIST_ITEMS; ++i)
            if (m_ppListItems[i])
                TrackedDelete("CKeyBindMenu::Deallocate", m_ppListItems[i]);
    if (m_ppListItems)
        TrackedDeleteArray("CKeyBindMenu::Deallocate", m_ppListItems);
    if (m_pList)
        TrackedDelete("CKeyBindMenu::Deallocate", m_pList);
}

void CKeyBindMenu::SetRenderContext(CTextRender* font, CSpriteRender* sprites, CSoundBank* sounds)
{
    CMenuScreen::SetRenderContext(font, sprites, sounds);
    // The list is made in Allocate, so it gets its move sound only when this is called after
    // Allocate.
    if (m_pList)
        m_pList->SetMoveSound(sounds, SOUND_MENU_MOVE);
}

bool CKeyBindMenu::Setup()
{
    if (!widget || !m_pList)
        return false;
    BeginItemSetup();
    widget->SetInputCallbacks(menuSelectPressed, nullptr, nullptr, menuLeftPressed, menuRightPressed, 0, 0, 0,
                              0, 0);
    widget->SetCellWidth(512);
    widget->SetCellHeight(10);
    items[0]->Setup(DEFAULTS_ID, int32_t(0x6CFBF707u), 0, 0, 0x884, 0, 0, DefaultsCallback, 0, DefaultsHit,
                    96);
    // This entry draws nothing and exists to be selected: while it holds the widget's selection,
    // the keys act on the binding list instead of the defaults button.
    items[1]->Setup(LIST_FOCUS_ID, int32_t(0x29257EAEu), int32_t(0x66C69E69u), 0, 0x880, 0, 0, DrawNothing, 0,
                    DefaultsHit, 96);
    widget->CountEntry(items[0]);
    widget->CountEntry(items[1]);
    SetupFrame(0, 0xE443B70Bu, 0);
    // The buttons take no mouse: the mouse gives the list the focus.
    widget->SetUseMouse(0);

    m_pList->ResetSelection();
    m_pList->SetLayout(COrvaneMenu::LAYOUT_COLUMN, 1);
    m_pList->SetSprite(-1, -1);
    // The area ends at hintRight - 46, six pixels inside the right edge of s_ListBox at hintRight
    // - 40. The 40 pixels beyond that edge belong to the scroll bar's own frame.
    m_pList->SetArea(int16_t(hintLeft + 6), int16_t(listTop + 19), int16_t(hintRight - hintLeft - 52),
                     int16_t(listBottom - listTop - 46));
    // The list unrolls as its reveal grows and takes input once wholly shown.
    m_pList->SetState(COrvaneMenu::STATE_UNROLLING);
    m_pList->m_StayOpen = 1;
    m_pList->SetInputCallbacks(nullptr, menuUpPressed, menuDownPressed, nullptr, nullptr, 0, 0, 0, 0, 0);
    m_pList->SetCellWidth(int16_t(hintRight - hintLeft - 52));
    m_pList->SetCellHeight(17);
    // The animator is given the member's address and drives it towards 1, so the value has to be
    // reset before the start for the list to unroll on each entry.
    m_pList->m_RevealProgress = 0.0f;
    g_ValueAnimator.Start(&m_pList->m_RevealProgress, 1.0f, 0.6f, 0.5f, 0);
    s_ListBox = ScreenRect{hintLeft, listTop, hintRight - 40, listBottom - 37};
    if (float* grow =
            g_pFeEffects->AddFrame(s_ListBox.left, s_ListBox.top, s_ListBox.right, s_ListBox.bottom, 0))
        g_ValueAnimator.Start(grow, 1.0f, 0.3f, 0.3f, 0);
    if (float* grow = g_pFeEffects->AddFrame(hintRight - 40, listTop, hintRight, listBottom - 37, 0))
        g_ValueAnimator.Start(grow, 1.0f, 0.4f, 0.3f, 0);
    m_ScrollBar.Set(m_pList, hintRight - 20, listTop, listBottom - 37);
    // The list has the focus on entry, so the arrow keys and Enter work on bindings at once.
    widget->SetSelection(1, LIST_FOCUS_ID);
    m_Capturing = 0;
    return true;
}

ScreenRect CKeyBindMenu::DefaultsBox() const
{
    // 512 pixels centred between the hints, its bottom on the list's bottom:
    // below the list's box and inside the body's frame.
    const CSpriteRender* sheet = g_MenuContext.sheet;
    const int32_t height = sheet ? int32_t(sheet->GetHeight(SPRITE_BOX_LEFT)) : 34;
    const int32_t left = (hintLeft + hintRight) / 2 - 256;
    const int32_t bottom = std::min(listBottom, bodyBox.bottom - 1);
    return ScreenRect{left, bottom - height, left + 512, bottom};
}

void CKeyBindMenu::Enter()
{
    Setup();
    RebuildList(false);
}

// Refills the list from the mapper after a change. Each row gives a heading, one item per listed
// binding and enough empty items to make at least two lines. With keepPosition the selection and
// the scroll row are restored, otherwise the first enabled item is selected.
void CKeyBindMenu::RebuildList(bool keepPosition)
{
    if (!m_pList)
        return;
    const int32_t before = m_pList->GetSelection();
    const int32_t scrollRow = m_pList->GetFirstVisible();
    CMenuItem* selected = m_pList->FindItem(m_pList->GetSelectedId());
    // Read before the refill, because the items come from a reused pool: Setup below overwrites
    // m_Value, and the selected pointer may then describe another row. Afterwards that pointer
    // serves only to tell whether there was a selection.
    const int32_t selectedRow = RowOf(selected);
    const int32_t rowBefore = selected ? RowItems(m_pList, selectedRow) : 0;
    m_pList->ClearItems();
    int32_t n = 0;
    auto add = [&](uint32_t value, uint16_t flags)
    {
        if (n >= LIST_ITEMS)
            return;
        CMenuItem* item = m_ppListItems[n];
        item->Setup(int16_t(FIRST_LIST_ID + n), -1, 0, 0, flags, 0, int32_t(value), BindingCallback, 0,
                    nullptr, 15);
        m_pList->CountEntry(item);
        ++n;
    };
    for (int32_t row = 0; row < KEY_BIND_ROWS; ++row)
    {
        // The heading comes first and carries no slot. Its flags make it a disabled item, which
        // DrawBinding recognises and RowItems skips.
        add(uint32_t(row) | (NO_SLOT << 16), 0x82);
        const int32_t control = ControlOf(s_Rows[row].control);
        int32_t listed = 0;
        for (int32_t slot = 0; slot < MAPPER_SLOTS; ++slot)
        {
            const int32_t code = g_MapperCalls.getMapping(0, slot, control);
            // Kinds 0, 3 and 4 are listed. Codes of kinds 1 and 2 stay in the mapper but get no
            // line, so an item's slot number can differ from its place within the row.
            const bool shown = code >= 0 && (code < 0x10000 || (code >= 0x30000 && code <= 0x4FFFF));
            // Flag 0x2000 marks the first line of a row, which DrawBinding labels with
            // TEXT_FIRST_BINDING; later lines get TEXT_OTHER_BINDING.
            if (shown)
                add(uint32_t(row) | (uint32_t(slot) << 16), listed++ == 0 ? 0x2000 : 0);
        }
        // Without a listed binding two empty lines are added, with one binding a single empty
        // line, and from two on none.
        for (int32_t empty = listed == 0 ? 2 : listed == 1 ? 1 : 0; empty > 0; --empty)
            add(uint32_t(row) | (NO_SLOT << 16), listed++ == 0 ? 0x2000 : 0);
    }
    int32_t index = 0;
    if (keepPosition)
    {
        index = before;
        // Items move up when a row loses a line. If a row's lines are at 1 to 3 and the third is
        // cleared, index 3 becomes the next row's heading, so the selection steps back to 2.
        // Clearing one of two bindings leaves two lines, as an empty one fills in, and the index
        // stays.
        if (selected && RowItems(m_pList, selectedRow) < rowBefore)
            --index;
    }
    // The inner max keeps the upper bound from dropping below the lower one when the list is
    // empty, which std::clamp does not allow.
    index = std::clamp(index, 0, std::max(n - 1, 0));
    if (!keepPosition)
        m_pList->SelectFirstEnabled();
    else
    {
        if (CMenuItem* item = m_pList->FindItem(int16_t(FIRST_LIST_ID + index)))
            m_pList->SetSelection(index, item->m_Id);
        // The scroll row comes back, pulled back within the new item count.
        m_pList->SetFirstVisible(std::clamp(scrollRow, 0, m_ScrollBar.LastPageStart()));
    }
    m_pList->KeepSelectionVisible();
}

int32_t CKeyBindMenu::SelectedRow() const
{
    return RowOf(m_pList ? m_pList->FindItem(m_pList->GetSelectedId()) : nullptr);
}

void CKeyBindMenu::StartCapture()
{
    const int32_t row = SelectedRow();
    if (row < 0 || row >= KEY_BIND_ROWS)
        return;
    // The row's mask says which devices may answer. Controllers are taken out unless g_CheatMode
    // is set, so a row that lists them still accepts its other devices.
    int32_t mode = s_Rows[row].captureMode;
    if (!g_CheatMode)
        mode &= ~CAPTURE_CONTROLLERS;
    StartInputCapture(mode);
    m_Capturing = 1;
}

void CKeyBindMenu::HandleScreenKeys()
{
    const int32_t chosen = widget->Update();
    const bool mouseInList = g_CursorX >= s_ListBox.left && g_CursorX < s_ListBox.right &&
                             g_CursorY >= s_ListBox.top && g_CursorY < s_ListBox.bottom;
    if (Pressed(KEY_UP) || Pressed(KEY_DOWN) || (mouseInList && m_pList->HasMouseMoved()))
        widget->SetSelection(1, LIST_FOCUS_ID);
    if (Pressed(KEY_TAB))
    {
        if (widget->GetSelectedId() == DEFAULTS_ID)
            widget->SetSelection(1, LIST_FOCUS_ID);
        else
            widget->SetSelection(0, DEFAULTS_ID);
    }
    // The second test matters because the arrow keys, the mouse or Tab may have moved the focus
    // earlier in this same call; the defaults are then not applied.
    if (chosen == DEFAULTS_ID && widget->GetSelectedId() == DEFAULTS_ID)
    {
        // Clearing comes before loading so that old bindings do not remain in slots the file
        // leaves alone.
        g_MapperCalls.clearPlayer(0);
        g_MapperCalls.loadKeyFile(DEFAULT_KEYS, 0);
        RebuildList(true);
    }
    else if (!m_Capturing && widget->GetSelectedId() == LIST_FOCUS_ID && Pressed(KEY_ENTER))
        StartCapture();
    // Backspace empties the slot behind the selected line; headings and empty lines have none and
    // are ignored. The m_Capturing test here and on the back key leaves those keys free to be
    // captured as bindings.
    if (!m_Capturing && Pressed(KEY_BACKSPACE))
    {
        CMenuItem* item = m_pList->FindItem(m_pList->GetSelectedId());
        const int32_t row = RowOf(item);
        if (item && SlotOf(item) != NO_SLOT && row >= 0 && row < KEY_BIND_ROWS)
        {
            g_MapperCalls.setMapping(0, int32_t(SlotOf(item)), ControlOf(s_Rows[row].control), NO_INPUT);
            RebuildList(true);
        }
    }
    if (!m_Capturing && menuBackPressed(0))
        goToScreen(SCREEN_PROFILE_OPTIONS);
}

// Runs the scroll bar while no capture is open. During a capture it waits for the input layer to
// finish, then stores the result on the line that is selected at that moment.
void CKeyBindMenu::HandleList()
{
    if (!m_Capturing)
    {
        m_ScrollBar.Run();
        return;
    }
    if (IsCapturingInput())
        return;
    m_Capturing = 0;
    const int32_t key = GetCapturedKey();
    const int32_t button = GetCapturedMouseButton();
    // A key wins over a mouse button. Keys are kind 0 and pass unchanged, while button 1 becomes
    // 0x40001, shown as "Mouse 2".
    const int32_t code = key >= 0 ? key : button >= 0 ? 0x40000 + button : NO_INPUT;
    // Escape, Tab and F1 cannot be bound: the capture starts again and keeps waiting. Escape
    // therefore does not cancel it.
    if (code == KEY_ESCAPE || code == KEY_TAB || code == KEY_F1)
    {
        StartCapture();
        return;
    }
    if (code == NO_INPUT)
        return;
    const uint32_t slot = SlotOf(m_pList->FindItem(m_pList->GetSelectedId()));
    AssignBinding(SelectedRow(), code, slot == NO_SLOT ? -1 : int32_t(slot));
    RebuildList(true);
}

int32_t CKeyBindMenu::Process()
{
    if (!widget || !m_pList)
        return 0;
    // The order matters: in the frame a capture ends, the screen's keys are checked while
    // m_Capturing is still set. The key just captured, such as Backspace, is thus not also taken
    // as a command.
    HandleScreenKeys();
    HandleList();
    return 0;
}

// Stores a code for a row. An ordinary code is first removed from controls it would clash with and
// then put in the picked slot or the one setBinding finds. An axis code on a paired row sets both
// rows of the pair, and pickedSlot plays no part.
void CKeyBindMenu::AssignBinding(int32_t row, int32_t code, int32_t pickedSlot)
{
    if (row < 0 || row >= KEY_BIND_ROWS)
        return;
    const KeyBindRow& bound = s_Rows[row];
    // Keeps one code per device kind where it can. With key 17 in slot 0, a new key replaces it,
    // while a mouse button goes to the first free slot and leaves the key alone. When no slot
    // matches and none is free, nothing changes.
    auto setBinding = [](int32_t control, int32_t value)
    {
        int32_t free = -1;
        for (int32_t slot = 0; slot < MAPPER_SLOTS; ++slot)
        {
            const int32_t held = g_MapperCalls.getMapping(0, slot, control);
            if (held != NO_INPUT && (held >> 16) == (value >> 16))
            {
                g_MapperCalls.setMapping(0, slot, control, value);
                return;
            }
            if (held == NO_INPUT && free < 0)
                free = slot;
        }
        if (free >= 0)
            g_MapperCalls.setMapping(0, free, control, value);
    };
    const bool axis = code >= 0x10000 && code <= 0x1FFFF;
    if (bound.pair == 0 || !axis)
    {
        // A binding of the code's kind that the player picked is the one
        // replaced: a new alternative key leaves the first key in place.
        const int32_t own = ControlOf(bound.control);
        const int32_t picked = pickedSlot >= 0 && pickedSlot < MAPPER_SLOTS
                                   ? g_MapperCalls.getMapping(0, pickedSlot, own)
                                   : NO_INPUT;
        // Decided before the loop below, which may empty the picked slot if it already holds this
        // very code; the slot is then simply written again.
        const bool replacePicked = picked != NO_INPUT && (picked >> 16) == (code >> 16);
        // The code leaves every control of the same modifier set first.
        const int32_t modifier = ControlOf(bound.modifier);
        for (int32_t other = 0; other < KEY_BIND_ROWS; ++other)
        {
            const int32_t control = ControlOf(s_Rows[other].control);
            // The same key may serve under different modifiers. Binding a key to INVENTORY_UP
            // removes it from the other rows under INVENTORY and from INVENTORY itself, but leaves
            // it on FORWARD, which has no modifier.
            if (ControlOf(s_Rows[other].modifier) != modifier && control != modifier)
                continue;
            for (int32_t slot = 0; slot < MAPPER_SLOTS; ++slot)
                if (g_MapperCalls.getMapping(0, slot, control) == code)
                    g_MapperCalls.setMapping(0, slot, control, NO_INPUT);
        }
        if (replacePicked)
            g_MapperCalls.setMapping(0, pickedSlot, own, code);
        else
            setBinding(own, code);
        return;
    }
    int32_t first = 0;
    // The search ends inside the table, because the row being bound carries the pair number
    // itself. Starting from either row of a pair therefore gives the same result.
    while (first < KEY_BIND_ROWS && s_Rows[first].pair != bound.pair)
        ++first;
    // The two rows get neighbouring codes: 0x10005 puts 0x10003 on the pair's first row and
    // 0x10004 on its second.
    setBinding(ControlOf(s_Rows[first].control), code - 2);
    if (first + 1 < KEY_BIND_ROWS && s_Rows[first + 1].pair == bound.pair)
        setBinding(ControlOf(s_Rows[first + 1].control), code - 1);
}

void CKeyBindMenu::Render()
{
    CMenuScreen::Render();
    if (m_pList)
        m_pList->Draw();
    m_ScrollBar.Draw();
}

void CKeyBindMenu::DrawBinding(int16_t id, int32_t y)
{
    CMenuItem* item = m_pList ? m_pList->FindItem(id) : nullptr;
    CTextRender* font = g_MenuContext.mediumFont;
    const int32_t row = RowOf(item);
    if (!item || !font || row < 0 || row >= KEY_BIND_ROWS)
        return;
    const KeyBindRow& bound = s_Rows[row];
    if (item->m_Flags & CMenuItem::FLAG_DISABLED)
    {
        font->SetColour(HEADING_COLOUR);
        font->DrawString(MenuText(bound.text), float(hintLeft + 12), float(y + 3));
        font->SetColour(0xFFFFFFFFu);
        return;
    }
    // The list keeps its own selection while the defaults button has the focus, so the highlight
    // needs both tests.
    const bool selected = m_pList->GetSelectedId() == id && widget->GetSelectedId() != DEFAULTS_ID;
    if (selected && g_pScreenEffects)
    {
        const int32_t grey = frontEndPulseGrey();
        g_pScreenEffects->DrawRect(float(hintLeft + 6), float(y - 14), float(hintRight - hintLeft - 52),
                                   21.0f, grey, grey, grey, 255, 0, 1);
    }
    font->SetColour(selected ? ITEM_HIGHLIGHT : ITEM_NORMAL);
    font->DrawString(MenuText((item->m_Flags & 0x2000) ? TEXT_FIRST_BINDING : TEXT_OTHER_BINDING),
                     float(hintLeft + 20), float(y + 3));
    const uint32_t slot = SlotOf(item);
    const int32_t control = ControlOf(bound.control);
    const int32_t code = slot == NO_SLOT ? NO_INPUT : g_MapperCalls.getMapping(0, int32_t(slot), control);
    char16_t text[128] = {};
    if (bound.modifier)
    {
        // The modifier's binding of the device kind nearest this binding's.
        static const int32_t KEY_ORDER[5] = {0, 4, 3, 2, 1}, MOUSE_ORDER[5] = {4, 3, 0, 2, 1},
                             OTHER_ORDER[5] = {2, 1, 0, 4, 3};
        const int32_t kind = code == NO_INPUT ? 0 : code >> 16;
        // The order lists the device kinds to try for the modifier. For a mouse binding under
        // INVENTORY it tries kinds 4 and 3 before 0, so a modifier bound only to a key is still
        // shown. An empty line is treated as a key.
        const int32_t* order = kind == 0 ? KEY_ORDER : kind == 4 ? MOUSE_ORDER : OTHER_ORDER;
        int32_t modifierCode = NO_INPUT;
        for (int32_t i = 0; i < 5 && modifierCode == NO_INPUT; ++i)
            modifierCode = g_MapperCalls.findDeviceMapping(0, order[i], ControlOf(bound.modifier));
        g_MapperCalls.inputName(modifierCode, text, 60);
        const size_t length = std::char_traits<char16_t>::length(text);
        // Four units are copied so that the terminator comes along; the length taken below depends
        // on it. The limit of 60 on the modifier's name leaves more than half of the 128 units for
        // the binding's own name.
        std::char_traits<char16_t>::copy(text + length, u" + ", 4);
    }
    const size_t length = std::char_traits<char16_t>::length(text);
    g_MapperCalls.inputName(code, text + length, int32_t(128 - length));
    if (m_Capturing && selected)
        font->SetColour(CAPTURE_COLOUR);
    font->DrawString(text, float(hintRight - 250), float(y + 3));
    // The font is shared with other screens' drawing through g_MenuContext, so its colour goes
    // back to white on both ways out that changed it.
    font->SetColour(0xFFFFFFFFu);
}

// The mouse screen.
bool CMouseMenu::Setup()
{
    if (!widget)
        return false;
    BeginValueItemSetup(512);
    const uint32_t descriptions[4] = {0xFE80DCB9u, 0x0D287BC9u, 0xFF3B48B8u, 0xF273FE94u};
    const uint32_t labels[4] = {0x7ACAC9CCu, 0x305A9108u, 0x5E20DCABu, 0xEA791AADu};
    for (int32_t i = 0; i < 4; ++i)
    {
        CMenuItem* item = items[i];
        const bool slider = i < 2;
        if (slider)
            item->InitSlider();
        else
            item->InitChoice();
        item->Setup(int16_t(4071 + i), -1, int32_t(descriptions[i]), 0, 0x880, int32_t(labels[i]), 0,
                    slider ? drawSliderItemCallback : drawChoiceItemCallback, 0, nullptr, 96);
        if (slider)
        {
            // Must match the 16 steps in mouseSliderValue and mouseSensitivity.
            item->m_SliderMax = 16;
            item->m_SliderValue = float(mouseSliderValue(g_pMenuProfile->GetMouseSensitivity(i)));
        }
        else
        {
            item->SetChoices(NO_YES);
            // Items 2 and 3 are the profile's switches 0 and 1. The index picks from NO_YES, 0 for
            // no and 1 for yes.
            item->m_ChoiceIndex = uint8_t(g_pMenuProfile->GetMouseSwitch(i - 2) ? 1 : 0);
        }
        widget->CountEntry(item);
    }
    widget->SelectFirstEnabled();
    SetupFrame(1, 0xAC4ABB64u, 0);
    AddFillerItems(4075, 0, 8);
    return true;
}

int32_t CMouseMenu::Process()
{
    const int32_t chosen = widget ? widget->Update() : 0;
    // Back is checked before the chosen item, so a change reported in the same frame is not
    // written to the profile.
    if (menuBackPressed(0))
    {
        goToScreen(SCREEN_PROFILE_OPTIONS);
        return 0;
    }
    CMenuItem* item = chosen >= 4071 && chosen <= 4074 ? widget->FindItem(int16_t(chosen)) : nullptr;
    if (!item)
        return 0;
    // Ids 4071 and 4072 map to sensitivities 0 and 1, and 4073 and 4074 to switches 0 and 1,
    // following the order in which Setup numbers the items.
    if (chosen <= 4072)
        g_pMenuProfile->SetMouseSensitivity(chosen - 4071, mouseSensitivity(item->m_SliderValue));
    else
        g_pMenuProfile->SetMouseSwitch(chosen - 4073, item->m_ChoiceIndex > 0);
    return 0;
}

uint32_t CMouseMenu::GetRightHint()
{
    CMenuItem* item = widget && widget->GetSelectedId() ? widget->FindItem(widget->GetSelectedId()) : nullptr;
    // A selected slider gives 0 in place of the usual right hint; switches, or no selection, keep
    // g_MenuHintRight.
    return item && item->m_Kind == CMenuItem::KIND_SLIDER ? 0 : g_MenuHintRight;
}
