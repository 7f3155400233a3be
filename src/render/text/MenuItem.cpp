/*
 * Keeps the state of one menu entry and changes it in response to steps and typed characters.
 * HandleTyping drains the text input queue, carries out editing codes itself or through the delete
 * methods, and passes printable codes through IsAllowedChar to InsertChar or OverwriteChar. Those
 * work in place on a caller's byte buffer, so SetEditBuffer has to run before typing has any
 * effect. The step methods clamp at their limits, and like HandleTyping they return the entry's id
 * whether or not anything changed.
 */
#include "render/text/MenuItem.h"

#include "Tessaro3/Core/Input.h"
#include "render/text/TextRender.h"

#include <cstring>

CMenuItem::CMenuItem()
    : m_Id(-1), m_Data(-1), m_pfnDraw(nullptr), m_Flags(0), m_CentredArrows(0), m_Value(0),
      m_pfnHitTest(nullptr), m_UserByte(0), m_User1(0), m_User2(0), m_PopIn(0.0f), m_Text{},
      m_Kind(KIND_PLAIN), m_ChoiceIndex(0),
      m_ChoiceCount(0), m_Choices{}, m_LeftBox{}, m_RightBox{}, m_ToggleBox{}, m_SliderMax(0),
      m_SliderValue(0.0f), m_MovedRight(0), m_MovedLeft(0), m_pEditBuffer(nullptr), m_CharMode(0),
      m_MaxLength(0), m_Cursor(0), m_InsertMode(EDIT_INSERT), m_BoxWidth(0), m_pfnStepLeft(nullptr),
      m_StepLeftData(0), m_pfnStepRight(nullptr), m_StepRightData(0), m_StepIndex(0), m_StepCount(0)
{
}

// The edit buffer is not freed here because it belongs to whoever passed it to SetEditBuffer.
CMenuItem::~CMenuItem() = default;

void CMenuItem::InitChoice()
{
    m_Kind = KIND_CHOICE;
    m_ChoiceIndex = 0;
    m_ChoiceCount = 2;
    // -1 marks an empty slot, yet the count above already starts at 2, as it does in SetChoices.
    for (int32_t& v : m_Choices)
        v = -1;
}

void CMenuItem::InitSlider()
{
    m_Kind = KIND_SLIDER;
    // With a maximum of 0, StepSlider pins the value to 0 until a real maximum is stored.
    m_SliderMax = 0;
    m_SliderValue = 0.0f;
    m_MovedLeft = m_MovedRight = 0;
}

void CMenuItem::InitEdit()
{
    m_Kind = KIND_EDIT;
    // Without a buffer the delete, insert and overwrite methods do nothing, and HandleTyping
    // discards what it pops.
    m_pEditBuffer = nullptr;
    m_CharMode = CHARS_ANY;
    m_MaxLength = 0;
    m_Cursor = 0;
    m_InsertMode = EDIT_INSERT;
    m_BoxWidth = 0;
}

// Fills the fields common to all kinds and returns user1 unchanged. The fourth argument is
// ignored. The kind and its own fields are left alone, so this can be called before or after an
// Init method.
int32_t CMenuItem::Setup(int16_t id, int32_t user1, int32_t data, int32_t, uint16_t flags,
                         int32_t centredArrows, int32_t value, MenuDrawFunction draw, int32_t user2,
                         MenuHitTest hitTest, uint8_t userByte)
{
    m_Id = id;
    m_User1 = user1;
    m_Data = data;
    m_Flags = flags;
    m_CentredArrows = centredArrows;
    m_Value = value;
    m_pfnDraw = draw;
    m_User2 = user2;
    m_pfnHitTest = hitTest;
    m_UserByte = userByte;
    // Empties the label, so SetText must be called after Setup, not before it.
    m_Text[0] = 0;
    return user1;
}

void CMenuItem::SetText(const char16_t* text)
{
    int32_t i = 0;
    // Stops at 63 units to leave room for the terminator; a null text gives an empty label.
    for (; text && i < TEXT_UNITS - 1 && text[i]; ++i)
        m_Text[i] = text[i];
    m_Text[i] = 0;
}

// Clears only these four fields; the label, kind, draw function and edit buffer keep their values.
void CMenuItem::Reset()
{
    m_Id = -1;
    m_Data = -1;
    m_Flags = 0;
    m_Value = 0;
}

void CMenuItem::SetChoices(const int32_t* values)
{
    m_ChoiceCount = 2;
    for (int32_t i = 0; i < MAX_CHOICES; ++i)
    {
        // A non-null array must have MAX_CHOICES readable values, since every slot is copied.
        m_Choices[i] = values ? values[i] : -1;
        // The first two slots are counted whatever they hold. For example 5, 9, 7 followed by five
        // times -1 gives a count of 3.
        if (i >= 2 && m_Choices[i] != -1)
            ++m_ChoiceCount;
    }
}

int32_t CMenuItem::SetEditBuffer(char* buffer, int32_t maximum, int16_t boxWidth)
{
    // The upper limit of 255 lets the maximum and the cursor fit in their 8-bit fields.
    if (!buffer || maximum > 255 || maximum < 1)
        return 0;
    m_pEditBuffer = buffer;
    m_MaxLength = uint8_t(maximum);
    // The buffer's text is kept within the maximum (terminator included).
    const size_t length = strnlen(buffer, size_t(maximum));
    // No terminator was found within the maximum, so the text is cut: with a maximum of 16, 15
    // characters remain. This must precede the strlen below, which needs a terminated text.
    if (length >= size_t(maximum))
        buffer[maximum - 1] = 0;
    m_Cursor = uint8_t(std::strlen(buffer));
    m_BoxWidth = boxWidth;
    return 1;
}

void CMenuItem::ClearEdit()
{
    m_Cursor = 0;
    if (m_pEditBuffer)
        m_pEditBuffer[0] = 0;
}

int16_t CMenuItem::StepChoice(int32_t forward)
{
    if (forward)
    {
        // The position stops at either end instead of wrapping, and a count of 0 leaves it where
        // it is.
        if (m_StepIndex < m_StepCount - 1)
            ++m_StepIndex;
    }
    else if (m_StepIndex > 0)
        --m_StepIndex;
    return m_Id;
}

int16_t CMenuItem::StepSlider(int32_t right, float amount)
{
    if (right)
    {
        m_SliderValue += amount;
        // Set even if the value was already at its limit; this method never clears it.
        m_MovedRight = 1;
    }
    else
    {
        m_SliderValue -= amount;
        m_MovedLeft = 1;
    }
    if (m_SliderValue < 0.0f)
        m_SliderValue = 0.0f;
    // Tested after the lower bound: with a maximum of 10, 9.5 plus 1 gives 10.5 and is stored as
    // 10.
    if (m_SliderValue > float(m_SliderMax))
        m_SliderValue = float(m_SliderMax);
    return m_Id;
}

int32_t CMenuItem::IsAllowedChar(int32_t code) const
{
    // Only the low byte is judged, which is also the byte that gets stored.
    const uint8_t c = uint8_t(code & 0xFF);
    // These three codes are refused in every mode, before the mode is looked at.
    if (c == '|' || c == 0xA3 || c == 0xAC)
        return 0;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    switch (m_CharMode)
    {
    case CHARS_LETTERS:
        return letter;
    case CHARS_DIGITS:
        return digit;
    case CHARS_LETTERS_DIGITS_SPACE:
        return letter || digit || c == ' ';
    case CHARS_NONE:
        return 0;
    default:
        return 1;
    }
}

void CMenuItem::DeleteBeforeCursor()
{
    if (!m_pEditBuffer || m_Cursor == 0)
        return;
    const size_t length = std::strlen(m_pEditBuffer);
    // The length includes the terminator. With "abcd" and the cursor at 2, three bytes move down
    // to index 1, giving "acd" and a cursor of 1. The cursor must not lie past the text, or the
    // unsigned size would wrap.
    std::memmove(m_pEditBuffer + m_Cursor - 1, m_pEditBuffer + m_Cursor, length - m_Cursor + 1);
    --m_Cursor;
}

void CMenuItem::DeleteAtCursor()
{
    if (!m_pEditBuffer)
        return;
    const size_t length = std::strlen(m_pEditBuffer);
    // The byte count covers the terminator, and the cursor stays put. At the end of the text there
    // is nothing to remove.
    if (m_Cursor < length)
        std::memmove(m_pEditBuffer + m_Cursor, m_pEditBuffer + m_Cursor + 1, length - m_Cursor);
}

int32_t CMenuItem::FitsBox(int32_t code, CTextRender* font) const
{
    // A zero width or a missing font switches the width limit off.
    if (!m_BoxWidth || !font)
        return 1;
    return font->GetStringWidthA(m_pEditBuffer) + font->GetCharWidthA(char(code & 0xFF)) <= m_BoxWidth;
}

int32_t CMenuItem::InsertChar(int32_t code, CTextRender* font)
{
    if (!m_pEditBuffer)
        return 0;
    const size_t length = std::strlen(m_pEditBuffer);
    // Room is needed for the new character and the terminator: with a maximum of 16, a text of 15
    // is full.
    if (length + 1 >= m_MaxLength || !FitsBox(code, font))
        return 0;
    // Opens a one-byte gap by moving the tail and its terminator up; memmove is needed because the
    // ranges overlap.
    std::memmove(m_pEditBuffer + m_Cursor + 1, m_pEditBuffer + m_Cursor, length - m_Cursor + 1);
    m_pEditBuffer[m_Cursor++] = char(code & 0xFF);
    return 1;
}

int32_t CMenuItem::OverwriteChar(int32_t code, CTextRender* font)
{
    if (!m_pEditBuffer)
        return 0;
    const size_t length = std::strlen(m_pEditBuffer);
    if (m_Cursor >= length)
    {
        // At the end the text grows, as an insertion does.
        if (length + 1 >= m_MaxLength || !FitsBox(code, font))
            return 0;
        m_pEditBuffer[m_Cursor] = char(code & 0xFF);
        // The old terminator was just overwritten, so a new one is written behind the advanced
        // cursor.
        m_pEditBuffer[++m_Cursor] = 0;
        return 1;
    }
    if (length + 1 >= m_MaxLength || !FitsBox(code, font))
        return 0;
    m_pEditBuffer[m_Cursor++] = char(code & 0xFF);
    return 1;
}

int16_t CMenuItem::HandleTyping(CTextRender* font)
{
    // A code of 0 ends the loop, as the queue is then empty.
    for (int32_t code = PopTextInputChar(); code != 0; code = PopTextInputChar())
    {
        // Popping goes on without a buffer, so old input does not pile up for a later field.
        if (!m_pEditBuffer)
            continue;
        // Measured afresh for each code, since the one before may have changed the text.
        const size_t length = std::strlen(m_pEditBuffer);
        switch (code)
        {
        case 8:
            DeleteBeforeCursor();
            continue;
        case 13:
            StopTextInput();
            continue;
        case TEXT_LEFT:
            if (m_Cursor > 0)
                --m_Cursor;
            continue;
        case TEXT_RIGHT:
            if (m_Cursor < length)
                ++m_Cursor;
            continue;
        case TEXT_HOME:
            m_Cursor = 0;
            continue;
        case TEXT_END:
            m_Cursor = uint8_t(length);
            continue;
        case TEXT_INSERT:
            m_InsertMode = m_InsertMode == EDIT_INSERT ? EDIT_OVERWRITE : EDIT_INSERT;
            continue;
        case TEXT_DELETE:
            DeleteAtCursor();
            continue;
        default:
            break;
        }
        if (code < 32 || code >= 0x10000)
            continue;
        // A space is refused at the start of the text, even in modes that allow spaces.
        if (!IsAllowedChar(code) || (code == ' ' && m_Cursor == 0))
            continue;
        if (m_InsertMode == EDIT_OVERWRITE)
            OverwriteChar(code, font);
        else
            InsertChar(code, font);
    }
    return m_Id;
}
