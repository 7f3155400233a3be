/*
 * Checks EaseCurve::Evaluate, whose default curve climbs from 0 to 1 by 0.4, holds until 0.6 and
 * falls back to 0 at 1.
 */
#include "Tessaro3/Core/EaseCurve.h"

#include <gtest/gtest.h>

namespace
{
TEST(EaseCurve, DefaultsRiseHoldAndFall)
{
    EaseCurve curve;
    EXPECT_EQ(curve.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(-3.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(0.4f), 1.0f);
    EXPECT_EQ(curve.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(curve.Evaluate(0.6f), 1.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.2f), 0.5f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.8f), 0.5f);
    // Constant acceleration: a quarter of the way into the acceleration share.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.4f * 0.15f), (1.0f / 1.4f) * 0.15f * 0.15f / 0.3f);
    float previous = 0.0f;
    // The steps stop at 0.40, where the rise ends.
    for (int i = 1; i <= 40; ++i)
    {
        float v = curve.Evaluate(i / 100.0f);
        EXPECT_GE(v, previous);
        previous = v;
    }
}

TEST(EaseCurve, SharesAboveOneAreScaledAndZeroSharesAreLinear)
{
    EaseCurve curve;
    curve.easeInAccel = 0.0f;
    curve.easeInDecel = 0.0f;
    // With no easing the rise is a straight line, so 0.1 of its 0.4 length gives 0.25.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.1f), 0.25f);
    curve.easeInAccel = 1.0f;
    curve.easeInDecel = 1.0f; // scaled to halves: accelerate, then decelerate
    // Equal halves are symmetric, so the middle of the rise gives 0.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.2f), 0.5f);
}
} // namespace
