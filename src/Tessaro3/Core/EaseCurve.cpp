/*
 * Evaluates the envelope by mapping either ease onto a 0 to 1 progress and running both through
 * one speed profile.
 */
#include "Tessaro3/Core/EaseCurve.h"

namespace
{
float Shape(float x, float a, float b)
{
    if (x == 0.0f || x == 1.0f)
        return x;
    float s = a + b;
    if (s == 0.0f)
        return x;
    if (s > 1.0f)
    {
        a /= s;
        b /= s;
    }
    // The middle speed is 2m. With a = b = 0.3, m is 0.714 and x = 0.5 gives 0.714 * 0.7 = 0.5.
    float m = 1.0f / (2.0f - a - b);
    if (x < a)
        return m * x * x / a;
    if (x < 1.0f - b)
        return m * (2.0f * x - a);
    return 1.0f - m * (1.0f - x) * (1.0f - x) / b;
}
} // namespace

float EaseCurve::Evaluate(float t) const
{
    if (t < 0.0f)
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    if (t < easeInEnd)
        return Shape(t / easeInEnd, easeInAccel, easeInDecel);
    if (t > easeOutStart)
        return Shape((1.0f - t) / (1.0f - easeOutStart), easeOutAccel, easeOutDecel);
    return 1.0f;
}
