#pragma once
// Turns the mouse's movement per frame into a movement per thirtieth of a
// second, so that aiming speed does not depend on the frame rate.

#include "Tessaro3/Base/MemoryTracker.h"
#include <cstdint>

class CMouseSmoother
{
public:
    CMouseSmoother();
    ~CMouseSmoother();
    CMouseSmoother(const CMouseSmoother&) = delete;
    CMouseSmoother& operator=(const CMouseSmoother&) = delete;

    // One frame's movement; the weight is the interface clock's frame delta x 30.
    void AddSample(float dx, float dy, float frameDelta);
    // Output scale x movement / weight of the newest sample; 0 for a sample
    // without weight (a frame in which the interface clock did not move).
    void GetSmoothed(float* dx, float* dy) const;

    struct Sample
    {
        float dx, dy, weight;
    };

    TrackedArray<Sample> m_Samples;
    float m_OutputScale;
    float m_WeightScale;
    int32_t m_Capacity;
    int32_t m_Count;
    int32_t m_Head;
};

// The one smoother, made before the program's entry.
extern CMouseSmoother g_MouseSmoother;
