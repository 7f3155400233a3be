// The value animator: its curves at their key times, repeats, a full table
// and the spans that pass at once.

#include "world/ValueAnimator.h"
#include "Tessaro3/Core/GameClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class ValueAnimatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.m_Time = 10000;
        animator->SetClock(&clock);
    }
    // Updates the table at a time in ms after the start (10 s).
    void At(uint32_t ms)
    {
        clock.m_Time = 10000 + ms;
        animator->Update();
    }

    CGameClock clock;
    std::unique_ptr<CValueAnimator> animator = std::make_unique<CValueAnimator>();
};

struct CurvePoint
{
    uint32_t ms;
    float value;
    int32_t state;
};

struct CurveCase
{
    const char* name;
    float target, delay, duration;
    CurvePoint points[6];
};

// Each curve is updated at its points in order; the first update is at 0 ms.
const CurveCase kCurves[] = {
    {"no delay, half a second",
     256.0f,
     0.0f,
     0.5f,
     {{0, 0.0f, CValueAnimator::RAMPING},
      {125, 64.0f, CValueAnimator::RAMPING},
      {250, 128.0f, CValueAnimator::RAMPING},
      {499, 256.0f * 499.0f / 500.0f, CValueAnimator::RAMPING},
      {500, 256.0f, CValueAnimator::FREE},
      {900, 256.0f, CValueAnimator::FREE}}},
    // The header frame of a menu panel: 0.13 s at 0, then 0.3 s to 1.
    {"delay then ramp",
     1.0f,
     0.13f,
     0.3f,
     {{0, 0.0f, CValueAnimator::WAITING},
      {100, 0.0f, CValueAnimator::WAITING},
      {130, 0.0f, CValueAnimator::RAMPING},
      {280, 0.5f, CValueAnimator::RAMPING},
      {430, 1.0f, CValueAnimator::FREE},
      {1000, 1.0f, CValueAnimator::FREE}}},
    // A title revealed at 32 characters a second after a tenth of a second.
    {"slow reveal",
     256.0f,
     0.1f,
     8.0f,
     {{0, 0.0f, CValueAnimator::WAITING},
      {100, 0.0f, CValueAnimator::RAMPING},
      {1100, 32.0f, CValueAnimator::RAMPING},
      {4100, 128.0f, CValueAnimator::RAMPING},
      {8099, 256.0f * 7999.0f / 8000.0f, CValueAnimator::RAMPING},
      {8100, 256.0f, CValueAnimator::FREE}}},
    {"target 0 finishes in the first ramp update",
     0.0f,
     0.0f,
     2.0f,
     {{0, 0.0f, CValueAnimator::FREE},
      {10, 0.0f, CValueAnimator::FREE},
      {20, 0.0f, CValueAnimator::FREE},
      {30, 0.0f, CValueAnimator::FREE},
      {40, 0.0f, CValueAnimator::FREE},
      {50, 0.0f, CValueAnimator::FREE}}},
    {"zero duration reaches its target at once",
     5.0f,
     0.0f,
     0.0f,
     {{0, 5.0f, CValueAnimator::FREE},
      {10, 5.0f, CValueAnimator::FREE},
      {20, 5.0f, CValueAnimator::FREE},
      {30, 5.0f, CValueAnimator::FREE},
      {40, 5.0f, CValueAnimator::FREE},
      {50, 5.0f, CValueAnimator::FREE}}},
};

TEST_F(ValueAnimatorTest, CurvesAtTheirKeyTimes)
{
    for (const CurveCase& c : kCurves)
    {
        SCOPED_TRACE(c.name);
        animator->Clear();
        float value = -1.0f;
        const int32_t slot = animator->Start(&value, c.target, c.delay, c.duration, 0);
        EXPECT_EQ(slot, 0);
        EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(animator->GetSlot(slot).state, CValueAnimator::STARTING);
        for (const CurvePoint& p : c.points)
        {
            At(p.ms);
            EXPECT_NEAR(value, p.value, 1e-3f) << "at " << p.ms << " ms";
            EXPECT_EQ(animator->GetSlot(slot).state, p.state) << "at " << p.ms << " ms";
        }
    }
}

TEST_F(ValueAnimatorTest, RepeatWaitsItsDelayBeforeEachRamp)
{
    float value = 0.0f;
    const int32_t slot = animator->Start(&value, 10.0f, 0.2f, 0.1f, 1);
    At(0);   // the delay starts
    At(200); // the ramp starts
    EXPECT_EQ(value, 0.0f);
    At(300); // the target, and the slot starts again
    EXPECT_EQ(value, 10.0f);
    EXPECT_EQ(animator->GetSlot(slot).state, CValueAnimator::STARTING);
    At(310); // the second delay starts: the value holds
    EXPECT_EQ(animator->GetSlot(slot).state, CValueAnimator::WAITING);
    At(500);
    EXPECT_EQ(value, 10.0f);
    EXPECT_EQ(animator->GetSlot(slot).state, CValueAnimator::WAITING);
    At(510); // the second ramp starts from 0
    EXPECT_EQ(value, 0.0f);
    At(560);
    EXPECT_NEAR(value, 5.0f, 1e-4f);
}

TEST_F(ValueAnimatorTest, RestartAndClear)
{
    float a = 0.0f, b = 0.0f;
    const int32_t first = animator->Start(&a, 1.0f, 0.0f, 1.0f, 0);
    const int32_t second = animator->Start(&b, 1.0f, 0.0f, 1.0f, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    At(0);
    At(500);
    EXPECT_NEAR(a, 0.5f, 1e-4f);
    animator->Restart(first);
    EXPECT_EQ(a, 0.0f);
    At(600);
    At(850);
    EXPECT_NEAR(a, 0.25f, 1e-4f);
    EXPECT_NEAR(b, 0.85f, 1e-4f);
    animator->Restart(-1); // outside the table: nothing
    animator->Restart(VALUE_ANIMATOR_SLOTS);
    animator->Clear();
    EXPECT_EQ(animator->CountBusy(), 0);
    At(2000);
    EXPECT_NEAR(a, 0.25f, 1e-4f); // a cleared slot writes nothing
}

TEST_F(ValueAnimatorTest, FullTableStartsNothingAndAnswersZero)
{
    float values[VALUE_ANIMATOR_SLOTS] = {};
    for (int32_t i = 0; i < VALUE_ANIMATOR_SLOTS; ++i)
        EXPECT_EQ(animator->Start(&values[i], 1.0f, 1.0f, 1.0f, 0), i);
    At(0);
    At(1000);
    At(1500);
    const CValueAnimator::Slot before = animator->GetSlot(0);
    float extra = 7.0f;
    EXPECT_EQ(animator->Start(&extra, 3.0f, 0.0f, 1.0f, 0), 0);
    EXPECT_EQ(extra, 7.0f);
    EXPECT_EQ(animator->GetSlot(0).output, before.output);
    EXPECT_EQ(animator->GetSlot(0).target, 1.0f);
    EXPECT_NEAR(values[0], 0.5f, 1e-4f);
    // Slots come free as they finish.
    At(2000);
    EXPECT_EQ(animator->CountBusy(), 0);
    EXPECT_EQ(animator->Start(&extra, 3.0f, 0.0f, 1.0f, 0), 0);
}

TEST_F(ValueAnimatorTest, AClockSetBackHoldsTheRampAtZero)
{
    float value = 0.0f;
    animator->Start(&value, 4.0f, 0.0f, 1.0f, 0);
    At(500);
    clock.m_Time = 100;
    animator->Update();
    EXPECT_EQ(value, 0.0f);
}
} // namespace
