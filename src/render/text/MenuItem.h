/*
 * Declares a menu entry that holds the fields of every kind side by side, with m_Kind telling
 * which group counts. The Init methods select a kind and reset its group, while Setup fills the
 * common part. The edit methods share the buffer, its maximum and the cursor, and the caller must
 * keep the buffer alive while the entry points to it.
 */
#pragma once
// One entry of a menu widget: plain, a choice of up to eight values, a
// slider, an edit field over the screen's text buffer, or a stepper. The
// entry draws itself through its draw function; the menu moves between them.

#include <cstdint>

class CTextRender;
class COrvaneMenu;

using MenuDrawFunction = void (*)(int16_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint16_t flags, int32_t user);
using MenuHitTest = int32_t (*)(COrvaneMenu* menu, int16_t id);
using MenuInputTest = int32_t (*)(int32_t data);

struct MenuBox
{
    int32_t left, top, right, bottom;
};

class CMenuItem
{
public:
    // Separate bits, so several can be combined in m_Flags.
    enum : uint16_t
    {
        FLAG_DISABLED = 0x2,
        FLAG_REVEALING = 0x400,
        FLAG_POP_IN = 0x800,
        FLAG_POP_IN_NOW = 0x1000,
    };
    enum : int32_t
    {
        KIND_PLAIN = 0,
        KIND_CHOICE = 1,
        KIND_SLIDER = 2,
        KIND_EDIT = 3,
        KIND_STEPPER = 4,
    };
    // Filters applied by IsAllowedChar; a value outside this list behaves like CHARS_ANY.
    enum : int32_t
    {
        CHARS_ANY = 0,
        CHARS_LETTERS = 1,
        CHARS_DIGITS = 2,
        CHARS_LETTERS_DIGITS_SPACE = 3,
        CHARS_NONE = 4,
    };
    enum : uint8_t
    {
        EDIT_INSERT = 1,
        EDIT_OVERWRITE = 2,
    };
    enum
    {
        // Includes the terminator, so a label holds at most 63 UTF-16 units.
        TEXT_UNITS = 64,
        MAX_CHOICES = 8,
    };

    CMenuItem();
    virtual ~CMenuItem();

    void InitChoice();
    void InitSlider();
    void InitEdit();
    int32_t Setup(int16_t id, int32_t user1, int32_t data, int32_t unused, uint16_t flags,
                  int32_t centredArrows, int32_t value, MenuDrawFunction draw, int32_t user2,
                  MenuHitTest hitTest, uint8_t userByte);
    void SetText(const char16_t* text);
    void Reset();
    void SetChoices(const int32_t* values);
    int32_t SetEditBuffer(char* buffer, int32_t maximum, int16_t boxWidth);
    void ClearEdit();
    // Moves m_StepIndex of the stepper group, not m_ChoiceIndex.
    int16_t StepChoice(int32_t forward);
    int16_t StepSlider(int32_t right, float amount);
    int16_t HandleTyping(CTextRender* font);

    void DeleteBeforeCursor();
    void DeleteAtCursor();
    int32_t InsertChar(int32_t code, CTextRender* font);
    int32_t OverwriteChar(int32_t code, CTextRender* font);
    int32_t IsAllowedChar(int32_t code) const;

    // -1 until Setup gives an id, and again after Reset.
    int16_t m_Id;
    int32_t m_Data;
    MenuDrawFunction m_pfnDraw;
    uint16_t m_Flags;
    int32_t m_CentredArrows;
    int32_t m_Value;
    MenuHitTest m_pfnHitTest;
    uint8_t m_UserByte;
    int32_t m_User1, m_User2;
    float m_PopIn;
    char16_t m_Text[TEXT_UNITS];
    int32_t m_Kind;

    // Choice.
    uint8_t m_ChoiceIndex;
    uint8_t m_ChoiceCount;
    // Slots 2 to 7 holding -1 are empty and not counted by SetChoices.
    int32_t m_Choices[MAX_CHOICES];
    MenuBox m_LeftBox, m_RightBox, m_ToggleBox;
    // Slider.
    int16_t m_SliderMax;
    float m_SliderValue;
    uint8_t m_MovedRight, m_MovedLeft;
    // Edit field.
    char* m_pEditBuffer;
    int32_t m_CharMode;
    // Buffer size in bytes with the terminator, 1 to 255 once SetEditBuffer has accepted a buffer.
    uint8_t m_MaxLength;
    // Byte offset from 0 to the text length. The move sizes in the edit methods depend on this
    // range, so reset it whenever the buffer is changed from outside.
    uint8_t m_Cursor;
    uint8_t m_InsertMode;
    // Measured in the font's width units; 0 means no limit.
    int16_t m_BoxWidth;
    // Stepper.
    MenuInputTest m_pfnStepLeft;
    int32_t m_StepLeftData;
    MenuInputTest m_pfnStepRight;
    int32_t m_StepRightData;
    int16_t m_StepIndex;
    // Positions run from 0 to one less than this.
    int16_t m_StepCount;

private:
    int32_t FitsBox(int32_t code, CTextRender* font) const;
};
