/*
 * Keeps up to ten messages in a ring and stacks them on the screen, the newest lowest, fading each
 * in and out by the clock. AddMessage fills the tail slot; Draw is the frame step, which first
 * drops finished messages at the head, then works out the colours, then adds the lines. A slot
 * leaves the new state inside Draw and passes through fading in, shown and fading out by elapsed
 * time. Without a clock the time reads 0 and no fade moves on.
 */
#include "render/text/FadeMessages.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"

#include <cstring>

CFadeMessages::CFadeMessages(int32_t lines)
    : CScreenText(lines), m_Slots{}, m_MessageCount(0), m_BaseY(0.85f), m_Head(0), m_Tail(0),
      m_pClock(nullptr)
{
}

CFadeMessages::~CFadeMessages() = default;

uint32_t CFadeMessages::Now() const
{
    CGameClock* clock = m_pClock ? m_pClock : g_pGameClock;
    return clock ? clock->m_Time : 0;
}

void CFadeMessages::AddMessage(const char16_t* text, uint32_t colour)
{
    if (!text)
        return;
    if (m_MessageCount >= SLOTS)
    {
        // In a full ring the tail stands on the head, so moving the head on drops the oldest
        // message and frees the very slot written next.
        m_Head = (m_Head + 1) % SLOTS;
        --m_MessageCount;
    }
    Slot& slot = m_Slots[m_Tail];
    int32_t i = 0;
    for (; i < LINE_UNITS - 1 && text[i]; ++i)
        slot.text[i] = text[i];
    slot.text[i] = 0;
    slot.state = STATE_NEW;
    slot.stateTime = Now();
    slot.shownSince = slot.stateTime;
    slot.colour = colour;
    slot.displayed = 0;
    m_Tail = (m_Tail + 1) % SLOTS;
    ++m_MessageCount;
}

void CFadeMessages::RemoveAll()
{
    m_MessageCount = 0;
    m_Head = m_Tail = 0;
}

void CFadeMessages::UpdateFades()
{
    const uint32_t now = Now();
    for (int32_t k = 0; k < m_MessageCount; ++k)
    {
        Slot& slot = m_Slots[(m_Head + k) % SLOTS];
        // The unsigned difference is read as signed, so it stays right when the clock's count
        // wraps.
        if (slot.state == STATE_SHOWN && int32_t(now - slot.shownSince) > SHOWN_MS)
        {
            slot.state = STATE_FADING_OUT;
            slot.stateTime = now;
        }
        else if (slot.state == STATE_FADING_IN && int32_t(now - slot.stateTime) > FADE_MS)
        {
            slot.state = STATE_SHOWN;
            slot.shownSince = now;
        }
        if (slot.state == STATE_FADING_IN || slot.state == STATE_FADING_OUT)
        {
            float x = float(int32_t(now - slot.stateTime)) / float(FADE_MS);
            x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
            const float f = slot.state == STATE_FADING_IN ? x : 1.0f - x;
            uint32_t out = 0;
            // Scales the four bytes one by one: 750 ms into a fade f is 0.5, and 0xFF804020
            // becomes 0x7F402010.
            for (int32_t shift = 0; shift < 32; shift += 8)
                out |= uint32_t(float((slot.colour >> shift) & 0xFF) * f) << shift;
            slot.displayed = out;
        }
        else
            slot.displayed = slot.colour;
    }
}

void CFadeMessages::Advance()
{
    const uint32_t now = Now();
    while (m_MessageCount > 0)
    {
        const Slot& slot = m_Slots[m_Head];
        // Messages leave only at the head, so a finished one waits behind an older one that still
        // shows.
        if (slot.text[0] != 0 && !(slot.state == STATE_FADING_OUT && int32_t(now - slot.stateTime) > FADE_MS))
            break;
        m_Head = (m_Head + 1) % SLOTS;
        --m_MessageCount;
    }
}

void CFadeMessages::Draw()
{
    Advance();
    UpdateFades();
    const uint32_t now = Now();
    float y = m_BaseY;
    for (int32_t k = m_MessageCount - 1; k >= 0; --k)
    {
        Slot& slot = m_Slots[(m_Head + k) % SLOTS];
        if (slot.text[0] == 0)
        {
            y -= 0.015f;
            continue;
        }
        if (slot.state != STATE_NEW)
        {
            AddLine(slot.text, 0.0f, y, PLACE_CENTRE_X, 100.0f, slot.displayed, 0,
                    slot.displayed & 0xFF000000u);
            if (y < 0.96f && slot.state == STATE_SHOWN && int32_t(now - slot.shownSince) > SHOWN_MS)
            {
                slot.state = STATE_FADING_OUT;
                slot.stateTime = now;
            }
        }
        else if (y < 0.99f)
        {
            // The line is first added on the next call: displayed still holds the full colour here
            // and would flash before the fade.
            slot.state = STATE_FADING_IN;
            slot.stateTime = now;
        }
        y -= 0.035f;
    }
    if (m_BaseY > 0.85f)
    {
        CGameClock* clock = m_pClock ? m_pClock : g_pGameClock;
        m_BaseY -= 0.027f * (clock ? clock->GetFrameDelta() : 0.0f);
    }
}

CFadeMessages* g_pFadeMessages = nullptr;
