/*
 * Runs the name entry screen. Open fills the edit buffer from the target, records the target and
 * callbacks in s_State and switches screens; Enter then has Setup bind the buffer to an edit item.
 * Process either writes the text back and runs accept, or runs cancel without writing the target.
 * Separately, a key table built once at start-up tells MoveKey where each direction leads. s_State
 * holds a single request, so a second Open replaces the first.
 */
#include "Screens/options/VirtualKeyboardMenu.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/options/MenuProfile.h"
#include "Tessaro3/Core/Input.h"
#include "game/GameServices.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/TextRender.h"
#include "world/ValueAnimator.h"

#include <array>
#include <cstring>

namespace
{
constexpr int16_t ENTRY_ID = 5201;
// These are not key indices: they mark the wide key's up and down, which MoveKey replaces with an
// entry of m_Stored.
constexpr int16_t ABOVE_WIDE = 133, BELOW_WIDE = 134;
constexpr int16_t KEY_DONE = 40, KEY_WIDE = 39;
constexpr uint32_t TEXT_HELP = 0xC52B2D81u;
constexpr uint32_t TEXT_COLOUR = 0xFFC4C49Cu;

// What Open hands over: the target, its length and the callbacks.
struct KeyboardState
{
    char16_t* target = nullptr;
    // One less than the clamped length, so a buffer with its terminator takes highest + 2 units.
    int32_t highest = 0;
    KeyboardCallback accept = nullptr;
    KeyboardCallback cancel = nullptr;
    int32_t returnScreen = 0;
    uint8_t needText = 0;
};
KeyboardState s_State;

// The key of a row and column: rows 0-2 hold ten narrow keys and a special
// key at column 10; row 3 six letters, the wide key (columns 6-9) and key 40.
int16_t KeyAt(int32_t row, int32_t column)
{
    if (row < 3)
        return int16_t(row * 11 + (column >= 10 ? 10 : column));
    if (column < 6)
        return int16_t(33 + column);
    return column < 10 ? KEY_WIDE : KEY_DONE;
}

std::array<KeyboardKey, KEYBOARD_KEY_COUNT + 1> MakeLayout()
{
    std::array<KeyboardKey, KEYBOARD_KEY_COUNT + 1> keys{};
    for (int16_t index = 0; index < KEYBOARD_KEY_COUNT; ++index)
    {
        KeyboardKey& key = keys[size_t(index)];
        const int16_t row = index < 33 ? int16_t(index / 11) : 3;
        const int16_t column = row < 3             ? int16_t(index % 11)
                               : index < 39        ? int16_t(index - 33)
                               : index == KEY_WIDE ? int16_t(6)
                                                   : int16_t(10);
        key.index = index;
        key.row = row;
        key.column = column;
        key.width = column == 10 ? 3 : index == KEY_WIDE ? 4 : 1;
        key.kind = column == 10        ? (row == 0   ? 129
                                          : row == 1 ? 131
                                          : row == 2 ? 130
                                                     : 132)
                   : index == KEY_WIDE ? 135
                                       : 128;
        const int32_t last = 10;
        // Only the wide key spans several columns when moving: from column 6 its right neighbour
        // is column 10, key 40. The width of 3 in column 10 plays no part, because one step past
        // that column wraps to column 0.
        const int32_t span = key.width == 4 ? 4 : 1;
        key.left = KeyAt(row, column == 0 ? last : column - 1);
        key.right = KeyAt(row, column + span > last ? 0 : column + span);
        // Adding 3 modulo 4 steps up without a negative row, so row 0 leads up to row 3.
        key.up = KeyAt((row + 3) % 4, column);
        key.down = KeyAt((row + 1) % 4, column);
        key.remembered[0] = key.remembered[1] = -1;
    }
    // This must follow the loop, which gave the wide key the fixed neighbours 28 and 6 of its
    // first column.
    keys[KEY_WIDE].up = ABOVE_WIDE;
    keys[KEY_WIDE].down = BELOW_WIDE;
    // Keys of columns 6-9 in rows 0 and 2 remember the column's row-2 and
    // row-0 keys, so the wide key leads back to where the cursor came from.
    for (int16_t column = 6; column <= 9; ++column)
        for (int16_t index : {column, int16_t(22 + column)})
        {
            keys[size_t(index)].remembered[0] = int16_t(22 + column);
            keys[size_t(index)].remembered[1] = column;
        }
    // Setup puts the cursor on key 0, so the first move resets the pair to column 6. The wide key
    // then has a way up and down even when it is reached along row 3.
    keys[0].remembered[0] = 28;
    keys[0].remembered[1] = 6;
    // The extra last element, with index -1, marks the end for code that walks the table.
    keys[KEYBOARD_KEY_COUNT].index = -1;
    return keys;
}

const std::array<KeyboardKey, KEYBOARD_KEY_COUNT + 1> s_Layout = MakeLayout();

int32_t RunCallback(KeyboardCallback callback)
{
    // Without a callback the screen still has to be left; Open sets returnScreen to 0.
    if (callback)
        return callback();
    goToScreen(s_State.returnScreen);
    return 0;
}

// The entry draws nothing: the screen draws the edited text in its box.
void EntryCallback(int16_t, int32_t, int32_t, int32_t, int32_t, uint16_t, int32_t) {}
} // namespace

const KeyboardKey* keyboardLayout()
{
    return s_Layout.data();
}

void CVirtualKeyboardMenu::Open(int32_t maxLength, char16_t* target, KeyboardCallback accept,
                                KeyboardCallback cancel, int32_t needText)
{
    auto* menu = static_cast<CVirtualKeyboardMenu*>(getMenuScreen(SCREEN_KEYBOARD));
    if (!menu)
        return;
    // The limit keeps the text and its terminator within the 256 bytes of m_Text: 300 becomes 255,
    // and 0 becomes 1.
    const int32_t length = maxLength < 1 ? 1 : maxLength > 255 ? 255 : maxLength;
    menuNameToEdit(target, menu->m_Text, length + 1);
    menu->m_Cursor = 0;
    // Stored before the screen change, because Setup sizes the edit field from highest. With
    // maxLength 15, highest is 14 and the field gets 16.
    s_State = KeyboardState{target, length - 1, accept, cancel, 0, uint8_t(needText ? 1 : 0)};
    goToScreen(SCREEN_KEYBOARD);
}

bool CVirtualKeyboardMenu::Setup()
{
    if (!widget)
        return false;
    BeginValueItemSetup(256);
    ComputeLayout();
    CMenuItem* entry = items[0];
    entry->InitEdit();
    entry->Setup(ENTRY_ID, -1, 0, 0, 0x840, 0, 0, EntryCallback, 0, nullptr, 15);
    entry->SetEditBuffer(m_Text, s_State.highest + 2, 256);
    widget->CountEntry(entry);
    widget->SelectFirstEnabled();
    SetupFrame(0, 0x0105850Eu, 0);
    m_Box = {panelLeft + 128, panelTop + 234, panelLeft + 128 + 384, panelTop + 234 + 48};
    // Starting from 0 keeps the text hidden until Render sees a value above 88.
    m_Reveal = 0.0f;
    g_ValueAnimator.Start(&m_Reveal, 128.0f, 0.0f, 1.0f, 0);
    if (float* grow = g_pFeEffects->AddFrame(m_Box.left, m_Box.top, m_Box.right, m_Box.bottom, 0))
        g_ValueAnimator.Start(grow, 1.0f, 0.3f, 0.3f, 0);
    m_Key = 0;
    return true;
}

void CVirtualKeyboardMenu::Enter()
{
    keySetMappingsEnabled(0);
    StartTextInput();
    Setup();
}

int32_t CVirtualKeyboardMenu::MoveKey(int32_t direction)
{
    const KeyboardKey& here = s_Layout[size_t(m_Key)];
    // Keys that remember nothing leave the pair alone. Going down from key 30 stores 30 and 8 and
    // reaches the wide key; from there up returns to 30 and down goes on to 8.
    for (int32_t i = 0; i < 2; ++i)
        if (here.remembered[i] >= 0)
            m_Stored[i] = here.remembered[i];
    auto step = [&](int16_t from) -> int16_t
    {
        const KeyboardKey& key = s_Layout[size_t(from)];
        const int16_t next = direction == 0   ? key.left
                             : direction == 1 ? key.right
                             : direction == 2 ? key.up
                                              : key.down;
        if (next == ABOVE_WIDE)
            return m_Stored[0];
        if (next == BELOW_WIDE)
            return m_Stored[1];
        return next;
    };
    int16_t next = step(m_Key);
    // While a needed text is empty the cursor passes over key 40 in the same direction: right from
    // the wide key lands on 33, and down from 32 lands on 10.
    if (next == KEY_DONE && s_State.needText && !m_Text[0])
        next = step(KEY_DONE);
    if (next == m_Key)
        return 0;
    m_Key = next;
    return 1;
}

int32_t CVirtualKeyboardMenu::Process()
{
    const int32_t chosen = widget ? widget->Update() : 0;
    if (CMenuItem* entry = widget ? widget->FindItem(ENTRY_ID) : nullptr)
        m_Cursor = entry->m_Cursor;
    if (chosen == ENTRY_ID && m_Text[0])
    {
        // The target is written before accept runs, so the callback can already read the new name.
        if (s_State.target)
            menuNameFromEdit(m_Text, s_State.target, s_State.highest + 2);
        return RunCallback(s_State.accept);
    }
    if (menuBackPressed(0))
        return RunCallback(s_State.cancel);
    const int32_t directions[4] = {menuLeftPressed(0), menuRightPressed(0), menuUpPressed(0),
                                   menuDownPressed(0)};
    // Each pressed direction is applied in turn, so left and up in the same frame move the cursor
    // two steps.
    for (int32_t direction = 0; direction < 4; ++direction)
        if (directions[direction] && MoveKey(direction))
            playInterfaceSound(SOUND_MENU_MOVE);
    // Choosing an empty text counts as a cancel, whatever needText says.
    if (chosen == ENTRY_ID && !m_Text[0])
        return RunCallback(s_State.cancel);
    return 0;
}

void CVirtualKeyboardMenu::Render()
{
    CMenuScreen::Render();
    CTextRender* font = g_MenuContext.mediumFont;
    drawTextInDarkBox(font, MenuText(TEXT_HELP), float(m_Box.left), float(m_Box.top - 64), float(m_Box.right),
                      float(m_Box.top - 4), 192);
    if (!font || m_Reveal <= 88.0f)
        return;
    char16_t text[256];
    menuNameFromEdit(m_Text, text, 256);
    font->SetColour(TEXT_COLOUR);
    font->DrawStringWithCursor(text, float(m_Box.left + 6), float(m_Box.top + 32), m_Cursor, 3);
    // The font is shared through g_MenuContext, so its colour goes back to white for whatever is
    // drawn next.
    font->SetColour(0xFFFFFFFFu);
}
