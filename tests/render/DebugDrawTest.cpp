/*
 * Checks the on-screen debug text and the debug shapes through return values, stored vertices and
 * pixels read back from a headless device. The text test works on the shared text buffer alone,
 * while the shape tests use a fixture that brings up the device first and the trigonometry table
 * second. After a draw, debugDrawLastVertices hands out the vertices of the latest shape, so it
 * has to be asked before the next one is drawn.
 */
#include "render/text/DebugDraw.h"

#include "Tessaro3/Base/Random.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

TEST(DebugText, MessagesThatWouldFillTheBufferAreDroppedWhole)
{
    debugTextClear();
    const std::string thousand(1000, 'x');
    debugTextPrintf("%s", thousand.c_str());
    // 1000 + 23 = 1023 characters is refused as a whole, so the length stays 1000; 22 more
    // characters then fit and give 1022.
    debugTextPrintf("%s", std::string(23, 'a').c_str());
    EXPECT_EQ(std::strlen(debugTextGet()), 1000u);
    debugTextPrintf("%s", std::string(22, 'b').c_str());
    EXPECT_EQ(std::strlen(debugTextGet()), 1022u);
    debugTextClear();
    debugTextPrintf("%s", std::string(2000, 'c').c_str()); // larger than the local text
    EXPECT_STREQ(debugTextGet(), "");
    debugTextPrintf("Flare Screen Ratio %0.2f\n", 0.5);
    EXPECT_STREQ(debugTextGet(), "Flare Screen Ratio 0.50\n");
}

class DebugDrawTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
    }
};

TEST_F(DebugDrawTest, ArcPointsUpAndTurnsClockwiseWithClampedSegments)
{
    // Two segments over 90 degrees make steps of 45, so the fan is the centre and three rim
    // points. The middle one lies 100 * sin 45 = 70.71 from the centre on both axes.
    EXPECT_EQ(drawScreenArc(400, 300, 0, 0, 90, 100, 2, 0xFFFFFFFF), 2);
    int32_t n = 0;
    const DebugScreenVertex* v = debugDrawLastVertices(&n);
    ASSERT_EQ(n, 4);
    EXPECT_NEAR(v[1].x, 400, 0.1);
    EXPECT_NEAR(v[1].y, 200, 0.1); // up
    EXPECT_NEAR(v[2].x, 400 + 70.71, 0.1);
    EXPECT_NEAR(v[2].y, 300 - 70.71, 0.1); // up-right
    EXPECT_NEAR(v[3].x, 500, 0.1);
    EXPECT_NEAR(v[3].y, 300, 0.1); // right
    EXPECT_EQ(v[0].rhw, 0.5f);
    EXPECT_EQ(v[1].rhw, 1.0f);
    // More segments than the vertex array holds are clamped, the last rim point at the end angle.
    EXPECT_EQ(drawScreenArc(400, 300, 0, 0, 360, 100, 50, 0xFFFFFFFF), MAX_ARC_SEGMENTS);
    v = debugDrawLastVertices(&n);
    // The centre plus one rim point more than there are segments; at 360 degrees the last one is
    // back at the top, y = 300 - 100.
    EXPECT_EQ(n, MAX_ARC_SEGMENTS + 2);
    EXPECT_NEAR(v[MAX_ARC_SEGMENTS + 1].y, 200, 0.1);
    EXPECT_EQ(drawScreenArc(400, 300, 0, 0, 90, 100, 0, 0xFFFFFFFF), 0);
}

TEST_F(DebugDrawTest, RectanglesFilledAndOutlinedAndLightingStaysOff)
{
    device.SetClearColour(0xFF000000);
    device.BeginScene();
    device.Clear(1);
    // Switched on beforehand so that the check below proves the rectangle call turns it off.
    device.SetLighting(1);
    drawScreenRect(100, 100, 200, 150, 0xFF00FF00, 1);
    EXPECT_EQ(device.GetLighting(), 0u);
    drawScreenRect(300, 100, 400, 150, 0xFFFF0000, 0);
    int32_t n = 0;
    const DebugScreenVertex* v = debugDrawLastVertices(&n);
    ASSERT_EQ(n, 5); // four segments back to the first corner
    EXPECT_EQ(v[4].x, v[0].x);
    EXPECT_EQ(v[4].y, v[0].y);
    device.EndScene();
    EXPECT_TRUE(ColourNear(Pixel(150, 125) | 0xFF000000u, 0xFF00FF00));
    EXPECT_TRUE(ColourNear(Pixel(350, 125) | 0xFF000000u, 0xFF000000));
    EXPECT_TRUE(ColourNear(Pixel(300, 125) | 0xFF000000u, 0xFFFF0000));
}

TEST_F(DebugDrawTest, PolygonPointCountIsClamped)
{
    FVEC3 points[40];
    for (int i = 0; i < 40; ++i)
        points[i] = {std::cos(float(i)), std::sin(float(i)), 5.0f};
    EXPECT_EQ(drawDebugPolygon3D(points, 40, 0xFFFFFFFF, 0), MAX_DEBUG_POLYGON_POINTS);
    EXPECT_EQ(drawDebugPolygon3D(points, 5, 0xFFFFFFFF, 0), 5);
    // Fewer than three points, or no points at all, give 0.
    EXPECT_EQ(drawDebugPolygon3D(points, 2, 0xFFFFFFFF, 0), 0);
    EXPECT_EQ(drawDebugPolygon3D(nullptr, 5, 0xFFFFFFFF, 0), 0);
    drawDebugLine3D(points[0], points[1], 0xFFFFFFFF, 0xFF000000, 1);
}

} // namespace
