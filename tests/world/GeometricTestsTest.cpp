/*
 * Checks range, view cone, slope and daylight helpers against values worked out by hand, many of
 * them chosen just on either side of a limit. The fixture builds the trigonometry table before
 * each test and drops it afterwards, so no test leans on a table left by another. Angles are in
 * degrees, heading 0 looks along +z and heading 90 along +x.
 */
#include "world/GeometricTests.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
class GeometricTestsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CoreInitTrigLookupTable(32768), 1); }
    void TearDown() override { CoreShutdownTrigLookupTable(); }
};

TEST_F(GeometricTestsTest, RangeIsStrict)
{
    // The offset (3, 4, 0) is exactly 5 long, and a distance equal to the range counts as outside;
    // so does 0 against 0.
    EXPECT_EQ(IsWithinRange(FVEC3(0, 0, 0), FVEC3(3, 4, 0), 5.0f), 0);
    EXPECT_EQ(IsWithinRange(FVEC3(0, 0, 0), FVEC3(3, 4, 0), 5.001f), 1);
    EXPECT_EQ(IsWithinRange(FVEC3(1, 1, 1), FVEC3(1, 1, 1), 0.0f), 0);
}

TEST_F(GeometricTestsTest, ViewConeComparesHalfTheConeAngle)
{
    const FVEC3 eye(0, 0, 0);
    // A target at (100, 0, 100) is 45 degrees off: outside a cone of 80 (half is 40), inside one
    // of 100 (half is 50). The limit itself is outside, so a target straight behind, at 180, fails
    // even a cone of 360. One straight above counts as 90 degrees off.
    struct Case
    {
        float heading;
        FVEC3 target;
        float cone;
        int32_t inside;
    } cases[] = {
        {0, FVEC3(0, 0, 100), 10, 1},  {0, FVEC3(100, 0, 100), 80, 0}, {0, FVEC3(100, 0, 100), 100, 1},
        {90, FVEC3(100, 0, 1), 10, 1}, {0, FVEC3(0, 0, -100), 360, 0}, {0, FVEC3(10, 0, -100), 360, 1},
        {0, FVEC3(0, 0, 100), 0, 0},   {0, FVEC3(0, 50, 0), 180, 0},   {0, FVEC3(0, 50, 0), 181, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInViewCone(eye, c.heading, c.target, c.cone), c.inside)
            << c.heading << " " << c.target.x << "," << c.target.z << " cone " << c.cone;
}

TEST_F(GeometricTestsTest, VerticalConeUsesSquaredHeightsAndBelowOnlyWhenAllowed)
{
    const FVEC3 eye(0, 0, 0);
    EXPECT_NEAR(GetVerticalConeAngle(eye, FVEC3(10, 10, 0), 0), 45.0f, 1e-3f);
    const float rise = std::tan(30.0f * 3.14159265f / 180.0f) * 100.0f;
    // The angle comes from the squares: rise / 100 is tan 30, its square is 1/3, and atan(1/3) is
    // 18.43. That lies under half of 60 but over half of 30, which decides the two cone checks
    // below.
    EXPECT_NEAR(GetVerticalConeAngle(eye, FVEC3(100, rise, 0), 0), 18.43f, 0.01f);
    EXPECT_EQ(IsInVerticalCone(eye, FVEC3(100, rise, 0), 60.0f, 0), 1);
    EXPECT_EQ(IsInVerticalCone(eye, FVEC3(100, rise, 0), 30.0f, 0), 0);
    EXPECT_EQ(IsInVerticalCone(eye, FVEC3(100, -rise, 0), 60.0f, 0), 0);
    EXPECT_EQ(IsInVerticalCone(eye, FVEC3(100, -rise, 0), 60.0f, 1), 1);
}

TEST_F(GeometricTestsTest, CloseOrSteep)
{
    EXPECT_EQ(IsCloseOrSteep(FVEC3(3, 0, 0), 5.0f, 0.5f), 1);
    EXPECT_EQ(IsCloseOrSteep(FVEC3(30, 0, 0), 5.0f, 0.5f), 0);
    // Too far at a length of 40.05, but its upward share 40 / 40.05 = 0.9988 passes 0.5 and, on
    // the next line, misses 0.9999.
    EXPECT_EQ(IsCloseOrSteep(FVEC3(2, 40, 0), 5.0f, 0.5f), 1);
    EXPECT_EQ(IsCloseOrSteep(FVEC3(2, 40, 0), 5.0f, 0.9999f), 0);
}

TEST_F(GeometricTestsTest, DaylightScalesOutsideTheDay)
{
    EXPECT_FLOAT_EQ(ScaleByDaylightAt(12.0f, 100.0f, 0.5f, 4.0f), 100.0f);
    EXPECT_FLOAT_EQ(ScaleByDaylightAt(20.0f, 100.0f, 0.5f, 4.0f), 50.0f);
    // Hour 18 is halfway into the evening change, so a night factor of 0 gives 100 x 0.5 = 50; by
    // hour 20 the night factor applies in full.
    EXPECT_FLOAT_EQ(ScaleByDaylightAt(18.0f, 100.0f, 0.0f, 4.0f), 50.0f);
    EXPECT_FLOAT_EQ(ScaleByDaylightAt(8.0f, 100.0f, 0.0f, 4.0f), 100.0f);
}

TEST_F(GeometricTestsTest, ViewConeFanSpansTheConeFromTheEye)
{
    FVEC3 points[VIEW_CONE_FAN_POINTS];
    // The rim starts at half the cone, +48 degrees, and steps back by 4: point 23 is at 48 - 22 x
    // 4 = -40.
    BuildViewConeFan(FVEC3(1, 2, 3), 0.0f, 96.0f, 100.0f, 0.0f, 0, nullptr, points);
    EXPECT_EQ(points[0], FVEC3(1, 2, 3));
    EXPECT_NEAR(points[1].x, 1 + 100 * std::sin(48.0f * 3.14159265f / 180.0f), 1e-3f);
    EXPECT_NEAR(points[1].z, 3 + 100 * std::cos(48.0f * 3.14159265f / 180.0f), 1e-3f);
    EXPECT_NEAR(points[23].x, 1 + 100 * std::sin((48.0f - 22 * 4.0f) * 3.14159265f / 180.0f), 1e-3f);
    for (const FVEC3& p : points)
        EXPECT_EQ(p.y, 2.0f);
    CGameClock clock;
    BuildViewConeFan(FVEC3(0, 0, 0), 0.0f, 90.0f, 100.0f, 90.0f, 0, &clock, points);
    EXPECT_NEAR(points[5].y, 100.0f, 1e-3f) << "tan 45 at phase 0";
}
} // namespace
