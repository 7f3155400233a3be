/*
 * Keeps a ring of message lines and draws those still showing as a stack on a panel. AddMessage
 * and AddMessageA check that a text fits across the screen, then Store writes it into the ring and
 * stamps it with the game time. Update hides lines by age, so it has to run regularly for them to
 * disappear. A hidden slot keeps its text and time, which lets m_ShowOld bring it back.
 */
#include "render/text/Terminal.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/TextRender.h"

#include <cstring>

CTerminal* g_pTerminal = nullptr;

CTerminalMessage::CTerminalMessage() : m_pText(nullptr), m_Shown(0), m_TimeWritten(-1), m_Narrow(0)
{
    // release() hands the buffer to the raw pointer, so the destructor has to free it. After a
    // failed allocation the pointer is null, and Store and Render pass the slot by.
    m_pText =
        TrackedNewArray<char16_t>("CTerminalMessage::CTerminalMessage", MEMCAT_DEFAULT, TEXT_UNITS).release();
    if (m_pText)
        m_pText[0] = 0;
}

CTerminalMessage::~CTerminalMessage()
{
    TrackedDeleteArray("CTerminalMessage::~CTerminalMessage", m_pText);
}

CTerminal::CTerminal(CRenderDevice* device, CGameClock* gameClock, CGameClock* interfaceClock,
                     CTextRender* font, CScreenEffects* effects, int32_t lines)
    : m_ShowOld(0), m_Enabled(1), m_Background(1), m_Centred(1), m_KeepColour(0), m_pDevice(device),
      m_pGameClock(gameClock), m_pInterfaceClock(interfaceClock), m_pFont(font), m_pEffects(effects),
      m_pMessages(nullptr), m_Count(0), m_Position(0), m_LastWritten(0), m_PanelWidth(0), m_X(100), m_Y(24),
      m_Lift(10), m_ShownCount(0)
{
    if (lines > 0)
    {
        m_pMessages = TrackedNewArray<CTerminalMessage>("CTerminal::CTerminal", MEMCAT_DEFAULT, size_t(lines))
                          .release();
        // m_Count stays 0 without an array, which keeps the loops off a null pointer and the
        // modulo in Store off a zero divisor.
        if (m_pMessages)
            m_Count = lines;
    }
    m_PanelWidth = ScreenWidth() - 200;
}

CTerminal::~CTerminal()
{
    TrackedDeleteArray("CTerminal::~CTerminal", m_pMessages);
}

void CTerminal::SetContext(CRenderDevice* device, CGameClock* gameClock, CGameClock* interfaceClock,
                           CTextRender* font, CScreenEffects* effects)
{
    m_pDevice = device;
    m_pGameClock = gameClock;
    m_pInterfaceClock = interfaceClock;
    m_pFont = font;
    m_pEffects = effects;
}

int32_t CTerminal::ScreenWidth() const
{
    return m_pDevice ? int32_t(m_pDevice->GetWidth()) : 800;
}
int32_t CTerminal::Now() const
{
    return m_pGameClock ? int32_t(m_pGameClock->m_Time) : 0;
}

void CTerminal::Clear()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        m_pMessages[i].m_Shown = 0;
        // Resetting the time as well hides the line from m_ShowOld.
        m_pMessages[i].m_TimeWritten = -1;
    }
}

void CTerminal::Store(const void* text, int32_t narrow)
{
    if (m_Count == 0)
        return;
    CTerminalMessage& slot = m_pMessages[m_Position];
    if (!slot.m_pText)
        return;
    if (narrow)
    {
        // 8-bit text is kept as bytes in the same buffer, cut to fit.
        char* out = reinterpret_cast<char*>(slot.m_pText);
        // 255 units give 510 bytes: up to 509 characters and the terminator, which strncpy leaves
        // out when it cuts.
        const size_t room = CTerminalMessage::TEXT_UNITS * sizeof(char16_t);
        std::strncpy(out, static_cast<const char*>(text), room - 1);
        out[room - 1] = 0;
    }
    else
    {
        const char16_t* in = static_cast<const char16_t*>(text);
        int32_t i = 0;
        for (; i < CTerminalMessage::TEXT_UNITS - 1 && in[i]; ++i)
            slot.m_pText[i] = in[i];
        slot.m_pText[i] = 0;
    }
    slot.m_Shown = 1;
    slot.m_Narrow = narrow;
    slot.m_TimeWritten = Now();
    m_LastWritten = m_Position;
    // The position now names the oldest slot, or an unused one until the ring has filled. Render
    // starts from it, so the newest line comes last.
    m_Position = (m_Position + 1) % m_Count;
}

void CTerminal::AddMessage(const char16_t* text)
{
    // Too wide a text is dropped, not cut: on a screen of 800, from 768 up. Without a font there
    // is no width check.
    if (!text || (m_pFont && m_pFont->GetStringWidth(text) >= ScreenWidth() - 32))
        return;
    Store(text, 0);
}

void CTerminal::AddMessageA(const char* text)
{
    if (!text || (m_pFont && m_pFont->GetStringWidthA(text) >= ScreenWidth() - 32))
        return;
    Store(text, 1);
}

void CTerminal::Update()
{
    const int32_t now = Now();
    // A line written at 5000 still shows at 7000 and is hidden from 7001 on.
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_pMessages[i].m_Shown && now - m_pMessages[i].m_TimeWritten > EXPIRY_MS)
            m_pMessages[i].m_Shown = 0;
}

void CTerminal::Render()
{
    if (!m_Enabled)
        return;
    auto showing = [&](const CTerminalMessage& m)
    { return m.m_Shown || (m_ShowOld && m.m_TimeWritten != -1); };
    int32_t n = 0;
    // Counted ahead of the drawing because the panel goes down first, under the text, and its
    // height depends on the count.
    for (int32_t i = 0; i < m_Count; ++i)
        n += showing(m_pMessages[i]) ? 1 : 0;
    m_ShownCount = n;
    if (n == 0 || !m_pFont)
        return;
    const int32_t fontHeight = m_pFont->GetFontHeight();
    if (m_Background && m_pEffects)
        m_pEffects->DrawRectTwoTone(float(m_X - 2), float(m_Y - m_Lift), float(m_PanelWidth + 2),
                                    float(n * fontHeight), 0xFF34571Bu, 0xFF587145u, 0);
    if (!m_KeepColour)
        m_pFont->SetColour(0xFFFFFFFFu);
    // The box is 11 taller than the font, and DrawTextBox centres the line in it because no
    // vertical flag is passed: at font height 16 it runs from 5 to 32.
    TextBox box = {m_X - 2, m_Y - m_Lift - 9, m_X + m_PanelWidth, m_Y + fontHeight - m_Lift + 2};
    const uint32_t alignment = m_Centred ? CTextRender::ALIGN_CENTRE : CTextRender::ALIGN_LEFT;
    for (int32_t k = 0; k < m_Count; ++k)
    {
        const CTerminalMessage& m = m_pMessages[(m_Position + k) % m_Count];
        if (!showing(m) || !m.m_pText)
            continue;
        if (m.m_Narrow)
            m_pFont->DrawTextBoxA(reinterpret_cast<const char*>(m.m_pText), &box, alignment, 0, 1, nullptr,
                                  0);
        else
            m_pFont->DrawTextBox(m.m_pText, &box, alignment, 0, 1, nullptr, 0, nullptr, -1);
        // Moves on after a drawn line, so hidden slots leave no gap.
        box.top += fontHeight;
        box.bottom += fontHeight;
    }
}
