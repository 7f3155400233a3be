#pragma once
// The on-screen keyboard (screen 52): the name entry of the profile menus.
// The text comes from typed characters through its edit field; the key
// layout under it is navigated with the menu directions.

#include "Screens/MenuScreen.h"

#include <cstdint>

constexpr int32_t SCREEN_KEYBOARD = 52;
constexpr int32_t KEYBOARD_KEY_COUNT = 41;

using KeyboardCallback = int32_t (*)();

// One key of the layout: its place, its neighbours (left, right, above,
// below; 133 and 134 above and below the wide key name its remembered
// keys), its width and its two remembered keys (-1 none).
struct KeyboardKey
{
    int16_t index, column, row;
    int16_t left, right, up, down;
    int16_t width;
    int32_t kind;
    int16_t remembered[2];
};
const KeyboardKey* keyboardLayout();

class CVirtualKeyboardMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 1); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override;

    // Edits target (up to maxLength characters; the target holds
    // maxLength + 1 units) and goes to screen 52; accept runs once a
    // non-empty text is chosen, cancel on MENU_BACK.
    static void Open(int32_t maxLength, char16_t* target, KeyboardCallback accept, KeyboardCallback cancel,
                     int32_t needText);

    // The key cursor moved one step (0 left, 1 right, 2 up, 3 down); 1 when it changed.
    int32_t MoveKey(int32_t direction);
    int32_t GetKey() const { return m_Key; }
    char* GetText() { return m_Text; }

private:
    char m_Text[256] = {};
    int16_t m_Key = 0;
    int16_t m_Stored[2] = {28, 6};
    float m_Reveal = 0.0f;
    int32_t m_Cursor = 0;
    ScreenRect m_Box{};
};
