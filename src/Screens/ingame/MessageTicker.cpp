/*
 * Shows one message at a time in a text box, character by character. SetText stores the text, font
 * and box and sets the reveal back to 0. Render, meant to run once a frame, draws as many
 * characters as the reveal has reached, then moves it on by the interface clock. IsFinished lets a
 * caller wait before it sends the next message.
 */
#include "Screens/FrontEnd.h"
#include "Screens/Menus.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/text/TextRender.h"

// The start-up makes the ticker and the shut-down frees it.
CMessageTicker* g_pMessageTicker = nullptr;
int32_t g_MessageTickerLines = 0;

CMessageTicker::CMessageTicker(uint32_t colour, int32_t mode) : m_Mode(mode), m_Colour(colour) {}

int32_t CMessageTicker::HasText()
{
    return m_Text[0] != 0;
}

int32_t CMessageTicker::SetText(const char16_t* text, CTextRender* font, int32_t left, int32_t top,
                                int32_t right, int32_t bottom)
{
    // Refused during a fade: the old text stays, and the 0 tells the caller to try again.
    if (g_FadeProgress != 0.0f)
        return 0;
    Clear();
    if (text)
    {
        int32_t n = 0;
        while (n < TEXT_CAPACITY - 1 && text[n])
        {
            m_Text[n] = text[n];
            ++n;
        }
        m_Text[n] = 0;
    }
    m_pFont = font;
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    return 1;
}

void CMessageTicker::Clear()
{
    m_Text[0] = 0;
    m_Revealed = 0.0f;
}

void CMessageTicker::ClearText()
{
    SetText(nullptr, g_MenuContext.smallFont, 0, 0, 0, 0);
}

int32_t CMessageTicker::IsFinished() const
{
    int32_t length = 0;
    while (m_Text[length])
        ++length;
    // No text counts as finished; five characters are finished once the reveal has passed 5.
    return length == 0 || m_Revealed > float(length);
}

void CMessageTicker::Render()
{
    if (g_FadeOutPending)
        m_Text[0] = 0;
    if (!m_Text[0] || !m_pFont)
        return;
    m_pFont->SetColour(m_Colour);
    const TextBox box{m_Left, m_Top, m_Right, m_Bottom};
    const float lastLine =
        m_pFont->DrawTextClipped(m_Text, &box, m_Mode, m_LineSetting, 1, int32_t(m_Revealed));
    const float height = float(m_pFont->GetFontHeight());
    g_MessageTickerLines = height > 0.0f ? int32_t((lastLine - float(m_Top)) / height) + 1 : 0;
    m_Revealed +=
        (g_pInterfaceClock ? g_pInterfaceClock->GetSmoothedFrameDelta() : 0.0f) * CHARACTERS_PER_SECOND;
}
