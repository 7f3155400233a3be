/*
 * Runs a light's colour effect. Start stores the colours and timings, Step alternates active
 * bursts with rests, and GetColour gives the colour to use after Step returns 1. Step takes
 * absolute times, and Start sets both time marks to 0, so the first phase is measured from time
 * zero.
 */
#include "render/lights/LightEffect.h"

#include "Tessaro3/Base/Random.h"

void CLightEffect::Start(const CColour& a, const CColour& b, float period, float activeLength,
                         float restLength, uint32_t flags)
{
    m_A = a;
    m_B = b;
    m_Period = period;
    m_ActiveLength = activeLength;
    m_RestLength = restLength;
    m_Flags = flags;
    m_LastChange = 0.0f;
    m_PhaseStart = 0.0f;
}

const CColour& CLightEffect::GetColour() const
{
    if (m_Flags & SHIMMER)
        return m_Blended;
    return (m_Flags & SHOWING_B) ? m_B : m_A;
}

int32_t CLightEffect::Step(float now)
{
    int32_t changed = 0;
    if ((m_Flags & ACTIVE) && now - m_LastChange >= m_Period)
    {
        if ((m_Flags & FLICKER) || !(m_Flags & SHIMMER))
        {
            // Values from 129 to 255 swap the colours, slightly under half the draws. On a miss
            // m_LastChange stays, so the next Step draws again.
            const int32_t r = Rand15() & 0xFF;
            if (r > 128)
            {
                m_Flags ^= SHOWING_B;
                m_LastChange = now;
                changed = 1;
            }
        }
        else
        {
            const float w = (float)(Rand15() & 0xFF) / 255.0f;
            m_A.Lerp(&m_Blended, m_B, w);
            m_LastChange = now;
            changed = 1;
        }
    }

    const float d = now - m_PhaseStart;
    if (m_Flags & ACTIVE)
    {
        if (d >= m_ActiveLength)
        {
            // The rest shows B, or A when asked to rest on A.
            m_Flags &= ~(ACTIVE | SHOWING_B);
            if (!(m_Flags & REST_ON_A))
                m_Flags |= SHOWING_B;
            m_PhaseStart = now;
            return 1;
        }
    }
    else if (d >= m_RestLength)
    {
        m_Flags |= ACTIVE;
        m_PhaseStart = now;
        return 1;
    }
    return changed;
}
