/*
 * Moves a caller's colour linearly to a target at rates fixed by Start. The pointer is borrowed,
 * so the colour must outlive the fade.
 */
#include "render/lights/LightFade.h"

void CLightFade::Start(const CColour& final, CColour* colour, float time)
{
    if (!colour)
        return;
    if (time <= 0.0f)
    {
        *colour = final;
        m_pColour = nullptr;
        return;
    }
    m_pColour = colour;
    m_Final = final;
    m_TimeLeft = time;
    // From 0.2 to 1.0 over 4 the rate is 0.2.
    m_Rate[0] = (final.r - colour->r) / time;
    m_Rate[1] = (final.g - colour->g) / time;
    m_Rate[2] = (final.b - colour->b) / time;
    m_Rate[3] = (final.a - colour->a) / time;
}

int32_t CLightFade::Step(float elapsed)
{
    if (!m_pColour)
        return 1;
    m_TimeLeft -= elapsed;
    // Copying the target at the end removes rounding error and overshoot.
    if (m_TimeLeft <= 0.0f)
    {
        *m_pColour = m_Final;
        m_pColour = nullptr;
        return 0;
    }
    m_pColour->r += elapsed * m_Rate[0];
    m_pColour->g += elapsed * m_Rate[1];
    m_pColour->b += elapsed * m_Rate[2];
    m_pColour->a += elapsed * m_Rate[3];
    return 0;
}
