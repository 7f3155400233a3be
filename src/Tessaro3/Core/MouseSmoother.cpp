/*
 * Keeps the mouse movement of one frame with a weight made from its duration, and divides the two
 * on request. The ring holds a single sample, so AddSample replaces the last one and GetSmoothed
 * averages nothing.
 */
#include "Tessaro3/Core/MouseSmoother.h"

#include "Tessaro3/Base/MemoryTracker.h"

CMouseSmoother::CMouseSmoother()
    : m_OutputScale(2.0f), m_WeightScale(30.0f), m_Capacity(1), m_Count(0), m_Head(0)
{
    m_Samples = TrackedNewArray<Sample>("CMouseSmoother::CMouseSmoother", MEMCAT_DEFAULT, m_Capacity);
    if (!m_Samples)
    {
        m_Capacity = 0;
        return;
    }
    m_Samples[0] = {0.0f, 0.0f, 2.0f};
}

CMouseSmoother::~CMouseSmoother()
{
    m_Samples.reset();
    m_Capacity = 0;
    m_Count = 0;
}

void CMouseSmoother::AddSample(float dx, float dy, float frameDelta)
{
    // Capacity is zero after a failed allocation, and the modulo below needs it positive.
    if (m_Capacity <= 0)
        return;
    m_Head = (m_Head + 1) % m_Capacity;
    if (m_Count < m_Capacity)
        m_Count++;
    m_Samples[m_Head] = {dx, dy, frameDelta * m_WeightScale};
}

void CMouseSmoother::GetSmoothed(float* dx, float* dy) const
{
    float x = 0.0f, y = 0.0f;
    // A paused interface clock gives frames of zero weight: no velocity then,
    // rather than a division by zero.
    if (m_Capacity > 0 && m_Samples[m_Head].weight > 0.0f)
    {
        // A dx of 5 with a frameDelta of 1/60 has weight 0.5 and gives 2 * 5 / 0.5 = 20.
        x = m_OutputScale * m_Samples[m_Head].dx / m_Samples[m_Head].weight;
        y = m_OutputScale * m_Samples[m_Head].dy / m_Samples[m_Head].weight;
    }
    if (dx)
        *dx = x;
    if (dy)
        *dy = y;
}

CMouseSmoother g_MouseSmoother;
