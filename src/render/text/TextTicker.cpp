/*
 * Types queued lines out character by character with a blinking cursor, and stacks older lines
 * above the newest. Lines sit in a ring of slots: AddText splits text, AddLine queues each piece,
 * NewLine starts the next waiting one, and Update draws, types, retires and blinks by the frame's
 * delta. m_Queued counts shown and waiting lines together, m_Shown only those on screen, and
 * m_Current is the newest shown slot.
 */
#include "render/text/TextTicker.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/text/ScreenText.h"

#include <cstring>

namespace
{
constexpr char16_t CURSOR = u'_';
}

CTextTicker::CTextTicker(CScreenText* screenText, int32_t centreLayout)
    : m_Colour(0xFF2FFF2F), m_Background(0), m_X(0.08f), m_Y(0.85f), m_Scale(1.0f),
      m_CharInterval(1.0f / 30.0f), m_LineLifetime(1.3333f), m_BlinkInterval(0.2f), m_BlinkEnabled(1),
      m_BackgroundEnabled(0), m_Current(0), m_TypePos(0), m_Queued(0), m_Shown(0), m_CursorVisible(1),
      m_BlinkTimer(0.0f), m_CharTimer(0.0f), m_LineTimers{}, m_Pending(0), m_Next(0), m_Lines{},
      m_pScreenText(screenText), m_pClock(nullptr), m_Rest{}, m_RestPos(0)
{
    SetDefaults(centreLayout);
}

CTextTicker::~CTextTicker() = default;

// The constructor calls this last, so these values replace the m_Y and m_Scale of its initialiser
// list.
void CTextTicker::SetDefaults(int32_t centreLayout)
{
    m_Y = centreLayout ? 0.5f : 0.85f;
    m_Scale = centreLayout ? 1.25f : 1.0f;
}

void CTextTicker::SetColour(float red, float green, float blue)
{
    // Components run from 0 to 1 and are truncated: 0.5 gives 127.5, stored as 0x7F. Alpha stays
    // opaque.
    m_Colour =
        0xFF000000u | uint32_t(red * 255.0f) << 16 | uint32_t(green * 255.0f) << 8 | uint32_t(blue * 255.0f);
}

float CTextTicker::FrameDelta() const
{
    // With neither clock the delta is 0, so lines are drawn but typing, expiry and blinking stand
    // still.
    CGameClock* clock = m_pClock ? m_pClock : g_pGameClock;
    return clock ? clock->GetFrameDelta() : 0.0f;
}

void CTextTicker::Clear()
{
    if (m_pScreenText)
        m_pScreenText->Clear();
    // The slots keep their old text; with the counts at zero nothing reads them until AddLine
    // refills them.
    m_Current = m_TypePos = m_Queued = m_Shown = 0;
    m_BlinkTimer = m_CharTimer = 0.0f;
    for (float& t : m_LineTimers)
        t = 0.0f;
    m_Pending = m_Next = 0;
    m_RestPos = 0;
    m_Rest[0] = 0;
    m_CursorVisible = 1;
}

void CTextTicker::AddText(const char16_t* text)
{
    if (!text)
        return;
    const char16_t* start = text;
    for (const char16_t* p = text;; ++p)
    {
        if (*p == u'\n' || *p == 0)
        {
            AddLine(start, int32_t(p - start));
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
    // A long frame can leave the timer negative when typing runs out; new text would otherwise
    // type extra characters to make up that time.
    if (m_CharTimer < 0.0f)
        m_CharTimer = 0.0f;
}

void CTextTicker::AddLine(const char16_t* text, int32_t length)
{
    if (!text || length < 0)
        return;
    // A full ring takes no more lines: their slots hold lines still showing.
    if (m_Queued >= LINES)
        return;
    // The ring fills downwards, behind lines already waiting. With m_Current 0 and one line shown
    // and queued, this gives LINES - 1, the slot NewLine steps to next.
    const int32_t slot = (m_Current + LINES + m_Shown - m_Queued - 1) % LINES;
    ++m_Queued;
    const int32_t n = length < LINE_UNITS - 1 ? length : LINE_UNITS - 1;
    std::memcpy(m_Lines[slot], text, size_t(n) * sizeof(char16_t));
    m_Lines[slot][n] = 0;
    if (m_Shown == 0)
        NewLine();
}

void CTextTicker::NewLine()
{
    // Cuts the previous line at its typed end, which removes its cursor before it moves up.
    if (m_Shown > 0)
        m_Lines[m_Current][m_TypePos] = 0;
    ++m_Shown;
    m_TypePos = 0;
    m_Current = (m_Current + LINES - 1) % LINES;
    char16_t* line = m_Lines[m_Current];
    // The queued text moves aside; the line then grows as it is typed.
    std::memcpy(m_Rest, line, sizeof m_Rest);
    m_Pending = m_Rest[0];
    m_Next = m_Pending ? m_Rest[1] : 0;
    m_RestPos = m_Pending ? 1 : 0;
    line[0] = m_CursorVisible ? CURSOR : 0;
    line[1] = 0;
    // Keeps the line from expiring while it is typed; Update sets the real lifetime after the last
    // character.
    m_LineTimers[m_Current] = 100000.0f;
}

void CTextTicker::Update()
{
    if (m_Queued <= 0)
        return;
    const float dt = FrameDelta();
    for (int32_t k = 0; k < m_Shown; ++k)
    {
        // Newest (the current line) at the bottom.
        const int32_t index = (m_Current + k) % LINES;
        if (m_pScreenText)
            m_pScreenText->AddLine(m_Lines[index], m_X, m_Y - 0.035f * m_Scale * float(k),
                                   CScreenText::PLACE_AT, m_Scale * 100.0f, m_Colour, 0,
                                   m_BackgroundEnabled ? m_Background : 0);
        m_LineTimers[index] -= dt;
    }
    if (m_Pending)
    {
        m_CharTimer -= dt;
        char16_t* line = m_Lines[m_Current];
        // Catches up after slow frames: from 0, a delta of 0.05 at 1/30 per character types two.
        while (m_Pending && m_CharTimer < 0.0f)
        {
            m_CharTimer += m_CharInterval;
            if (m_TypePos < LINE_UNITS - 1)
            {
                line[m_TypePos++] = m_Pending;
                // The cursor follows while there is room for it and the end.
                if (m_TypePos < LINE_UNITS - 1)
                {
                    line[m_TypePos] = CURSOR;
                    line[m_TypePos + 1] = 0;
                }
                else
                    line[m_TypePos] = 0;
            }
            m_Pending = m_Next;
            // For "AB", typing A makes B pending and reads the terminator into m_Next, so typing B
            // ends the line.
            m_Next = m_Pending && m_RestPos + 1 < LINE_UNITS ? m_Rest[++m_RestPos] : 0;
        }
        if (!m_Pending)
        {
            m_LineTimers[m_Current] = m_LineLifetime;
            if (m_Queued > m_Shown)
                NewLine();
        }
    }
    else
    {
        if (m_BackgroundEnabled)
            m_BlinkEnabled = 0;
        if (m_Queued > m_Shown)
            NewLine();
    }
    // Only the oldest line is tested, so at most one retires per call, which frees its slot for
    // AddLine.
    const int32_t oldest = (m_Current + m_Shown - 1) % LINES;
    if (m_Shown > 0 && m_LineTimers[oldest] < 0.0f)
    {
        --m_Queued;
        --m_Shown;
    }
    if (m_BlinkEnabled)
    {
        m_BlinkTimer -= dt;
        if (m_BlinkTimer < 0.0f)
        {
            m_BlinkTimer = m_BlinkInterval;
            m_CursorVisible = !m_CursorVisible;
            // A full line has no room for both cursor and terminator.
            if (m_TypePos < LINE_UNITS - 1)
            {
                char16_t* line = m_Lines[m_Current];
                line[m_TypePos] = m_CursorVisible ? CURSOR : 0;
                if (m_CursorVisible)
                    line[m_TypePos + 1] = 0;
            }
        }
    }
}

CTextTicker* g_pTextTicker[2] = {};
