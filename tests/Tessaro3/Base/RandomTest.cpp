/*
 * Exercises seeded random sources, small math helpers and a sine lookup table by comparing their
 * results with worked values. The random tables and the sine table are global state: a test seeds
 * or builds them first, then reads, and the results depend on how many reads came before. For that
 * reason the random table tests start with their own seed, and the sine tests build the table
 * before each test and release it after. The scalar helpers keep no state that these tests set up,
 * so they run from plain tables of cases.
 */
#include "Tessaro3/Base/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
}

TEST(Rand15, StaysInTheFifteenBitRangeAndFillsIt)
{
    SeedRand15(12345);
    int32_t lowest = RAND15_MAX, highest = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const int32_t value = Rand15();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RAND15_MAX);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // With 100000 draws over 32768 possible values, each value comes up about three times on
    // average, so missing the whole bottom or top stretch would mean the generator does not cover
    // its range.
    EXPECT_LT(lowest, 100);
    EXPECT_GT(highest, 32600);

    SeedRand15(7);
    const int32_t first = Rand15();
    SeedRand15(7);
    EXPECT_EQ(Rand15(), first);
}

TEST(RandomTables, SameSeedSameSequenceAndTheTablesWrapAfter2048Reads)
{
    CoreInitRandomTables(99);
    const float firstFloat = RandomFloat(1.0f);
    const int32_t firstInt = RandomInt();
    // The loop starts at 1 because one float and one integer were already read above. After it,
    // each table has been read RANDOM_TABLE_SIZE times, which brings both positions back to 0.
    for (int i = 1; i < RANDOM_TABLE_SIZE; ++i)
    {
        RandomFloat(1.0f);
        RandomInt();
    }
    EXPECT_EQ(RandomFloatPosition(), 0);
    EXPECT_EQ(RandomIntPosition(), 0);
    EXPECT_EQ(RandomFloat(1.0f), firstFloat);
    EXPECT_EQ(RandomInt(), firstInt);

    // One read past the wrap has moved the positions off 0, so this also shows that seeding resets
    // them.
    CoreInitRandomTables(99);
    EXPECT_EQ(RandomFloatPosition(), 0);
    EXPECT_EQ(RandomFloat(1.0f), firstFloat);
}

TEST(RandomTables, FloatEntriesAreFifteenBitValuesOver32767)
{
    CoreInitRandomTables(3);
    for (int i = 0; i < RANDOM_TABLE_SIZE; ++i)
    {
        const float entry = RandomFloat(1.0f);
        ASSERT_GE(entry, 0.0f);
        ASSERT_LE(entry, 1.0f);
        // An entry made as n / 32767 gives back nearly n here; the 0.01 allows only for
        // single-precision rounding.
        const float scaled = entry * 32767.0f;
        ASSERT_NEAR(scaled, std::round(scaled), 0.01f);
    }
}

TEST(RandomTables, ReadsStayInTheirRanges)
{
    CoreInitRandomTables(2024);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < RANDOM_TABLE_SIZE; ++i)
    {
        const int32_t value = RandomInt();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        const float f = RandomFloat(10.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 10.0f);
        const float r = RandomFloatRange(-1.0f, 1.0f);
        ASSERT_GE(r, -1.0f);
        ASSERT_LE(r, 1.0f);
        // Both ends belong to this range, so seven results are possible and the two flags prove
        // that -3 and 3 really occur. RandomIntBelow, in contrast, excludes its bound.
        const int32_t ranged = RandomIntRange(-3, 3);
        ASSERT_GE(ranged, -3);
        ASSERT_LE(ranged, 3);
        sawLow |= ranged == -3;
        sawHigh |= ranged == 3;
        const int32_t below = RandomIntBelow(6);
        ASSERT_GE(below, 0);
        ASSERT_LT(below, 6);
    }
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
}

TEST(RandomTables, DegenerateRanges)
{
    CoreInitRandomTables(5);
    RandomInt();
    const int32_t position = RandomIntPosition();
    // A bound of 0 returns 0 without using up a table entry, while a bound of 1 can also only give
    // 0 but does use one. The difference matters because the position decides every later result
    // of the sequence.
    EXPECT_EQ(RandomIntBelow(0), 0);
    EXPECT_EQ(RandomIntPosition(), position);
    EXPECT_EQ(RandomIntBelow(1), 0);
    EXPECT_EQ(RandomIntPosition(), position + 1);
    EXPECT_EQ(RandomIntRange(5, 5), 5);
    EXPECT_EQ(RandomFloatRange(2.0f, 2.0f), 2.0f);
}

TEST(MathHelpers, ScalarHelpers)
{
    struct Case
    {
        float got, expected;
    };
    // Angles are in degrees. A sum of exactly 360 stays 360, and a difference is the signed short
    // way from the first angle to the second, with a half turn counted as +180. Turning from 2
    // towards 350 is a way of -12, cut to a step of -5: the result is -3 when the last argument is
    // 0 and 357 when it is 1. From 358 to 2 the way is only 4, so the turn lands on the target. A
    // way of 0.5 leaves the angle alone.
    const Case cases[] = {
        {AngleAddWrapped(350, 20), 10},
        {AngleAddWrapped(350, 10), 360},
        {AngleAddWrapped(-10, 0), 350},
        {AngleAddWrapped(0, 0), 0},
        {AngleDifference(350, 10), 20},
        {AngleDifference(10, 350), -20},
        {AngleDifference(0, 180), 180},
        {TurnAngleTowards(350, 10, 5, 1, 1), 355},
        {TurnAngleTowards(358, 2, 5, 1, 1), 2},
        {TurnAngleTowards(0, 0.5f, 5, 1, 1), 0},
        {TurnAngleTowards(0, 0.5f, 5, 1, 0), 0},
        {TurnAngleTowards(2, 350, 5, 1, 0), -3},
        {TurnAngleTowards(2, 350, 5, 1, 1), 357},
        {TurnAngleTowards(358, 20, 5, 1, 1), 3},
        {ApproachValue(0, 10, 3), 3},
        {ApproachValue(9, 10, 3), 10},
        {ApproachValue(10, 0, 4), 6},
        {ApproachValue(1, 0, 4), 0},
        {ApproachValue(5, 5, 1), 5},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FLOAT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(MathHelpers, TolerancesAndQuadratics)
{
    EXPECT_EQ(FloatNearlyEqual(1.0f, 1.0f + 5e-6f), 1);
    EXPECT_EQ(FloatNearlyEqual(1.0f, 1.0001f), 0);
    // The limit itself still counts as within; 1.0, 1.5 and 0.5 are exact in binary, so rounding
    // cannot blur this case.
    EXPECT_EQ(FloatWithin(1.0f, 1.5f, 0.5f), 1);
    EXPECT_EQ(SignWithTolerance(-1e-5f), -1);
    EXPECT_EQ(SignWithTolerance(1e-5f), 1);
    EXPECT_EQ(SignWithTolerance(7e-6f), 0);
    EXPECT_EQ(SignWithTolerance(-7e-6f), 0);

    float r1 = -1, r2 = -1;
    // x² - 3x + 2 has the roots 1 and 2, and the smaller one comes first.
    EXPECT_EQ(SolveQuadratic(1, -3, 2, r1, r2), 1);
    EXPECT_FLOAT_EQ(r1, 1.0f);
    EXPECT_FLOAT_EQ(r2, 2.0f);
    // The -7 shows that a failed solve leaves r1 as it was. The first failure has no square term,
    // the second has the discriminant -4.
    r1 = r2 = -7;
    EXPECT_EQ(SolveQuadratic(0, 1, 1, r1, r2), 0);
    EXPECT_EQ(SolveQuadratic(1, 0, 1, r1, r2), 0);
    EXPECT_EQ(r1, -7.0f);
}

TEST(MathHelpers, StripFolders)
{
    EXPECT_STREQ(StripFolders("data\\FMV\\intro.bik"), "intro.bik");
    EXPECT_STREQ(StripFolders("data/levels/a.txt"), "a.txt");
    // A backslash takes precedence: the cut is made there even though a slash follows later.
    EXPECT_STREQ(StripFolders("a\\b/c"), "b/c");
    EXPECT_STREQ(StripFolders("plain"), "plain");
    EXPECT_STREQ(StripFolders("ends\\"), "");
}

class FastTrig : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CoreInitTrigLookupTable(32768), 1); }
    void TearDown() override { CoreShutdownTrigLookupTable(); }
};

TEST_F(FastTrig, TableShape)
{
    EXPECT_EQ(FastTrigEntryCount(), 7920);
    EXPECT_EQ(FastTrigQuarter(), 1980);
    EXPECT_EQ(FastTrigEntry(0), 0.0f);
    EXPECT_NEAR(FastTrigEntry(1980), 1.0f, 1e-6f);
}

TEST_F(FastTrig, ReadsTruncateTowardZeroWithoutBlending)
{
    // One table step is about 0.00079 radians, so -1e-4 is an eighth of a step and must read entry
    // 0. Cosine reads a quarter turn further on: 4.9 steps truncate to 4, and 4 + 1980 gives 1984.
    const float step = float(2.0 * M_PI / 7920.0);
    struct Case
    {
        float got;
        int32_t entry;
    };
    const Case cases[] = {
        {FastSin(kPi / 2.0f), 1980},
        {FastCos(0.0f), 1980},
        {FastSin(-1e-4f), 0},              // toward zero, not down to entry 7919
        {FastSin(4.9f * step), 4},         // no rounding up to entry 5
        {FastSin(-4.9f * step), 7920 - 4}, // -4 wrapped
        {FastSin(-kPi / 2.0f), 5940},
        {FastCos(4.9f * step), 1984},
    };
    // The comparison is exact because a read has to return a stored entry; mixing two neighbours
    // would give another number.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, FastTrigEntry(cases[i].entry)) << "case " << i;
}

TEST_F(FastTrig, NegativeAnglesDownToSixteenTurns)
{
    EXPECT_NEAR(FastSin(-15.0f * 2.0f * kPi - kPi / 2.0f), -1.0f, 1e-3f);
    EXPECT_NEAR(FastCos(-15.5f * 2.0f * kPi), -1.0f, 1e-3f);
}

TEST(FastTrigTable, RefusesSizesItCannotServe)
{
    EXPECT_EQ(CoreInitTrigLookupTable(65537), 0);
    EXPECT_EQ(FastTrigEntryCount(), 0);
    // Fewer than 1440 would make an empty table that every read divides by.
    EXPECT_EQ(CoreInitTrigLookupTable(1000), 0);
    ASSERT_EQ(CoreInitTrigLookupTable(65536), 1);
    EXPECT_EQ(FastTrigEntryCount(), 360 * 45);
    CoreShutdownTrigLookupTable();
    // A second shutdown finds no table left and must leave the count at 0.
    CoreShutdownTrigLookupTable();
    EXPECT_EQ(FastTrigEntryCount(), 0);
}
