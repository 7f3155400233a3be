#pragma once
// A light colour that flickers between two colours, or shimmers between them,
// in timed bursts: an active phase with random changes, then a rest.

#include "render/Colour.h"

#include <cstdint>

class CLightEffect
{
public:
    enum : uint32_t
    {
        FLICKER = 0x01,
        SHIMMER = 0x02,
        REST_ON_A = 0x04,
        SHOWING_B = 0x08,
        ACTIVE = 0x10,
    };

    void Start(const CColour& a, const CColour& b, float period, float activeLength, float restLength,
               uint32_t flags);
    const CColour& GetColour() const;
    // 1 when the colour to show changed.
    int32_t Step(float now);

    uint32_t GetFlags() const { return m_Flags; }

private:
    float m_LastChange = 0.0f;
    uint32_t m_Flags = 0;
    float m_Period = 0.0f;
    float m_PhaseStart = 0.0f;
    float m_ActiveLength = 0.0f;
    float m_RestLength = 0.0f;
    CColour m_A = {0, 0, 0, 0};
    CColour m_B = {0, 0, 0, 0};
    CColour m_Blended = {0, 0, 0, 0};
};
