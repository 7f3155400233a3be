#pragma once
// Moves a colour towards a final colour over a time, a little every step.

#include "render/Colour.h"

#include <cstdint>

class CLightFade
{
public:
    // With time <= 0 the colour becomes the final colour at once.
    void Start(const CColour& final, CColour* colour, float time);
    // 1 when no fade is running; 0 while one runs (also on the step that ends it).
    int32_t Step(float elapsed);

    bool IsRunning() const { return m_pColour != nullptr; }

private:
    CColour* m_pColour = nullptr;
    CColour m_Final = {0, 0, 0, 0};
    float m_Rate[4] = {0, 0, 0, 0};
    float m_TimeLeft = 0.0f;
};
