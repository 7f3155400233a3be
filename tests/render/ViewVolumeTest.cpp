/*
 * Exercises CViewVolume as a box, a camera frustum, a transformed box and a decal volume, then
 * puts points, spheres, segments, polygons and decal triangles through it. The volumes are convex:
 * planes face inward, and the containment and clipping results all depend on that direction. Most
 * tests start from the same axis-aligned box, so expected answers can be worked out by hand. The
 * camera test must set the view and call UpdateViewVolume before it reads the volume. Clipping
 * tests also pin down what happens when a result does not fit its buffer.
 */
#include "render/ViewVolume.h"

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "render/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The box 0..10 on each axis: near plane (index 4) is z = 10, far (5) is z = 0.
CViewVolume Box()
{
    CViewVolume v;
    const float box[6] = {0, 0, 0, 10, 10, 10};
    v.FromBox(box, nullptr);
    return v;
}

MESHVERTEX ColouredVertex(float x, float y, float z, uint32_t colour = 0xFF000000u, float u = 0, float v = 0)
{
    MESHVERTEX m{};
    m.position = FVEC3(x, y, z);
    m.normal = FVEC3(0, 0, 1);
    m.colour = colour;
    m.u = u;
    m.v = v;
    return m;
}

TEST(ViewVolumeTest, BoxPlanesPointInwardAndPointsOnThemAreInside)
{
    const CViewVolume v = Box();
    EXPECT_EQ(v.m_PlaneCount, 6);
    EXPECT_EQ(v.m_PointCount, 8);
    EXPECT_EQ(v.m_NearPlane, 4);
    EXPECT_EQ(v.m_FarPlane, 5);
    struct Case
    {
        FVEC3 p;
        int32_t inside;
        // Index of the plane that rejected the point, or 6, the plane count, when none did.
        int32_t plane;
    } cases[] = {
        {{5, 5, 5}, 1, 6},         {{0, 5, 5}, 1, 6},         {{-1e-5f, 5, 5}, 0, 3}, {{5, -1e-5f, 5}, 0, 0},
        {{-7e-6f, 5, 5}, 1, 6},    {{-8e-6f, 5, 5}, 0, 3}, // the inside rule's -7.6e-6 slack
        {{10.00001f, 5, 5}, 0, 1}, {{5, 5, 10.00001f}, 0, 4}, {{5, 5, -1e-5f}, 0, 5},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a call that left the output unwritten would fail.
        int32_t plane = -1;
        EXPECT_EQ(v.ContainsPoint(c.p, &plane), c.inside);
        EXPECT_EQ(plane, c.plane);
    }
}

void ExpectVec(const FVEC3& v, const FVEC3& want, float tol)
{
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

// A camera at (1, 2, 3) turned to look along +x, 640 x 480, field of view 90,
// far distance 100: one unit ahead the volume is 2 x 1.3333 wide and 2 high.
TEST(ViewVolumeTest, CameraVolumeCornersAndPlanes)
{
    CCamera camera;
    ASSERT_EQ(camera.SetFov(90, 8, 10000), 1);
    camera.SetFarDistance(100);
    const FVEC3 eye(1, 2, 3);
    camera.SetView(eye, FVEC3(0, 90, 0));
    camera.UpdateViewVolume();
    const CViewVolume& v = camera.GetViewVolume();
    EXPECT_EQ(v.m_PlaneCount, 6);
    EXPECT_EQ(v.m_PointCount, 8);
    EXPECT_EQ(v.m_NearPlane, 4);
    EXPECT_EQ(v.m_FarPlane, 5);

    const FVEC3 f = camera.GetForward(), r = camera.GetRight(), u = camera.GetUp();
    ExpectVec(f, FVEC3(1, 0, 0), 1e-6f);
    // Half the width one unit ahead: a 90 degree field of view gives a half height of tan 45 = 1,
    // and the aspect ratio scales that to 1.3333.
    const float h = 640.0f / 480.0f;
    const FVEC3 ahead = eye + f;
    // Corners run lower left, lower right, upper right, upper left. Side plane i therefore spans
    // corners i and i + 1: corners 0 and 1 give the lower plane 0, corners 1 and 2 the right plane
    // 1.
    const FVEC3 near[4] = {ahead - r * h - u, ahead + r * h - u, ahead + r * h + u, ahead - r * h + u};
    for (int32_t i = 0; i < 4; ++i)
    {
        ExpectVec(v.m_Points[i], near[i], 1e-5f);
        // Far corners lie on the same rays from the eye at 100 times the distance, so the
        // tolerance is 100 times wider too.
        ExpectVec(v.m_Points[4 + i], eye + (near[i] - eye) * 100.0f, 1e-3f);
    }
    // Near: normal forward through the eye; far: normal back through eye + 100 forward.
    ExpectVec(v.m_Planes[4].Normal(), f, 1e-6f);
    // The near plane goes through the eye although the near corners sit one unit ahead, so those
    // corners do not lie on it.
    EXPECT_NEAR(v.m_Planes[4].Distance(eye), 0.0f, 1e-5f);
    ExpectVec(v.m_Planes[5].Normal(), -f, 1e-6f);
    EXPECT_NEAR(v.m_Planes[5].Distance(eye + f * 100.0f), 0.0f, 1e-4f);
    // Side planes pass through the eye and the two corners they were built from.
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(v.m_Planes[i].Distance(eye), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(v.m_Planes[i].Distance(v.m_Points[i]), 0.0f, 1e-5f) << i;
        // The modulo closes the ring: plane 3 uses corners 3 and 0.
        EXPECT_NEAR(v.m_Planes[i].Distance(v.m_Points[(i + 1) % 4]), 0.0f, 1e-5f) << i;
    }

    // Which plane a point outside lies behind: below 0, right 1, above 2, left 3, beyond far 5.
    struct Case
    {
        // Ten units ahead the half height is 10 and the half width 13.33, so offsets of 10.5 up
        // and 13.5 sideways are just out, while 9.9 and 13.3 together are just in.
        FVEC3 p;
        int32_t inside, plane;
    } cases[] = {
        {eye + f * 10.0f, 1, 6},
        {eye + f * 10.0f - u * 10.5f, 0, 0},
        {eye + f * 10.0f + r * 13.5f, 0, 1},
        {eye + f * 10.0f + u * 10.5f, 0, 2},
        {eye + f * 10.0f - r * 13.5f, 0, 3},
        {eye + f * 100.01f, 0, 5},
        {eye + f * 10.0f + r * 13.3f + u * 9.9f, 1, 6},
    };
    for (const Case& c : cases)
    {
        int32_t plane = -1;
        EXPECT_EQ(v.ContainsPoint(c.p, &plane), c.inside);
        EXPECT_EQ(plane, c.plane);
    }
    // A plane's fourth number is added to the dot product, so this one is x = 50. Corners at x = 2
    // and x = 101 fall on both sides, which gives 0.
    EXPECT_EQ(v.SideOfPlane(FPLANE{1, 0, 0, -50}), 0);
    EXPECT_EQ(v.SideOfPlane(FPLANE{1, 0, 0, 0}), 1); // the whole volume lies at x >= 1
}

TEST(ViewVolumeTest, BoxTransformedByAMatrix)
{
    _MATRIX m;
    m.Identity();
    // Has to follow Identity, which would wipe the translation.
    m.SetTranslation(100, 0, 0);
    CViewVolume v;
    const float box[6] = {0, 0, 0, 10, 10, 10};
    v.FromBox(box, &m);
    // Point 0 is the low x, low y corner of the near face at z = 10, and point 6 the opposite
    // corner of the far face, the same order as for a camera. Whole numbers add exactly, hence a
    // tolerance of 0.
    ExpectVec(v.m_Points[0], FVEC3(100, 0, 10), 0);
    ExpectVec(v.m_Points[6], FVEC3(110, 10, 0), 0);
    EXPECT_EQ(v.ContainsPoint(FVEC3(105, 5, 5), nullptr), 1);
    EXPECT_EQ(v.ContainsPoint(FVEC3(5, 5, 5), nullptr), 0);
}

TEST(ViewVolumeTest, SphereFlagsAndSegments)
{
    const CViewVolume v = Box();
    int32_t crossing = -1, nearCrossing = -1;
    // The centre is 0.5 from the near plane at z = 10, equal to the radius, so merely touching a
    // plane counts as crossing it.
    EXPECT_EQ(v.TestSphere(FVEC3(5, 5, 9.5f), 0.5f, &crossing, &nearCrossing), 1);
    EXPECT_EQ(crossing, 1);
    EXPECT_EQ(nearCrossing, 1);
    // Two units beyond the far plane with a radius of 1 is a miss. Both flags held 1 from the call
    // before, so this also shows that a miss clears them.
    EXPECT_EQ(v.TestSphere(FVEC3(5, 5, -2), 1.0f, &crossing, &nearCrossing), 0);
    EXPECT_EQ(crossing, 0);
    EXPECT_EQ(nearCrossing, 0);
    // A radius of 2 just reaches the far plane and turns the miss into a hit. The near flag is
    // optional and may be null.
    EXPECT_EQ(v.TestSphere(FVEC3(5, 5, -2), 2.0f, &crossing, nullptr), 1);
    EXPECT_EQ(crossing, 1);
    EXPECT_EQ(v.TestSphere(FVEC3(5, 5, 5), 1.0f, &crossing, &nearCrossing), 1);
    EXPECT_EQ(crossing, 0);

    // The line meets the box at parameters 20..30; the range is +-(length + 1).
    EXPECT_EQ(v.TestSegment(FVEC3(-20, 5, 5), FVEC3(1, 0, 0), 19), 1);
    EXPECT_EQ(v.TestSegment(FVEC3(-20, 5, 5), FVEC3(1, 0, 0), 18.9f), 0);
    EXPECT_EQ(v.TestSegment(FVEC3(40, 5, 5), FVEC3(1, 0, 0), 29), 1);   // behind the point counts too
    EXPECT_EQ(v.TestSegment(FVEC3(-20, 15, 5), FVEC3(1, 0, 0), 50), 0); // parallel, outside
    // x is inside for parameters 20..30 but y only for 200..300; the ranges do not overlap, so no
    // length would make this a hit.
    EXPECT_EQ(v.TestSegment(FVEC3(-20, -20, 5), FVEC3(1, 0.1f, 0), 10), 0);
    // A zero direction leaves only the point itself to test, whatever the length.
    EXPECT_EQ(v.TestSegment(FVEC3(5, 5, 5), FVEC3(0, 0, 0), 10), 1);
    EXPECT_EQ(v.TestSegment(FVEC3(15, 5, 5), FVEC3(0, 0, 0), 10), 0);

    EXPECT_EQ(v.SideOfPlane(FPLANE{1, 0, 0, -5}), 0);
    EXPECT_EQ(v.SideOfPlane(FPLANE{1, 0, 0, 1}), 1);
    // Distances run from -11 to -21, so the whole box is behind and the result is -1.
    EXPECT_EQ(v.SideOfPlane(FPLANE{-1, 0, 0, -11}), -1);
}

TEST(ViewVolumeTest, ClipPolygonHalvesPassesAndStaysWithinItsCapacity)
{
    const CViewVolume v = Box();
    CLIPPOLYGON quad{};
    quad.count = 4;
    quad.points[0] = FVEC3(-5, 2, 5);
    quad.points[1] = FVEC3(5, 2, 5);
    quad.points[2] = FVEC3(5, 8, 5);
    quad.points[3] = FVEC3(-5, 8, 5);
    CLIPPOLYGON out{};
    // The cut at x = 0 replaces the two left corners with (0, 2, 5) and (0, 8, 5), so the count
    // stays 4.
    ASSERT_EQ(v.ClipPolygon(&quad, &out), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_GE(out.points[i].x, -1e-5f);

    CLIPPOLYGON inside{};
    inside.count = 3;
    inside.points[0] = FVEC3(1, 1, 5);
    inside.points[1] = FVEC3(9, 1, 5);
    inside.points[2] = FVEC3(5, 9, 5);
    ASSERT_EQ(v.ClipPolygon(&inside, &out), 3);
    // No plane cuts this triangle, so its points come through bit for bit and can be compared
    // exactly.
    EXPECT_EQ(out.points[2], inside.points[2]);
    // Without an output polygon the call still returns the count.
    EXPECT_EQ(v.ClipPolygon(&inside, nullptr), 3);

    CLIPPOLYGON outside = inside;
    for (FVEC3& p : outside.points)
        p.x += 20;
    // A result of 0 covers three situations in this test: a polygon wholly outside, a result too
    // large to store and an input count that is too large.
    EXPECT_EQ(v.ClipPolygon(&outside, &out), 0);

    // A 32-gon whose four extreme vertices poke out of the sides would need 36.
    CLIPPOLYGON round{};
    round.count = 32;
    for (int32_t i = 0; i < 32; ++i)
    {
        const float a = float(i) * 6.2831853f / 32.0f;
        // Vertex 0 lies at x = 10.05 and its neighbours at about 9.95, so cutting it off trades
        // one vertex for two. The same happens at vertices 8, 16 and 24.
        round.points[i] = FVEC3(5 + 5.05f * std::cos(a), 5 + 5.05f * std::sin(a), 5);
    }
    EXPECT_EQ(v.ClipPolygon(&round, &out), 0);
    CLIPPOLYGON tooMany = inside;
    tooMany.count = 40;
    EXPECT_EQ(v.ClipPolygon(&tooMany, &out), 0);

    FBSPPOLY poly{};
    poly.count = 3;
    // The polygon only points at the array, which has to outlive the call.
    poly.points = inside.points;
    EXPECT_TRUE(v.PolygonVisible(poly));
    poly.points = outside.points;
    EXPECT_FALSE(v.PolygonVisible(poly));
    poly.points = round.points;
    poly.count = 32;
    EXPECT_TRUE(v.PolygonVisible(poly)); // too large to clip: counted visible
}

TEST(ViewVolumeTest, DecalClipInterpolatesAndAppliesOnlyTheFirstPlaneOfSmallVolumes)
{
    CViewVolume v;
    v.FromDecalBox(FVEC3(0, 0, 0), FVEC3(1, 0, 0), FVEC3(0, 1, 0), FVEC3(0, 0, 1), 5, 5);
    // This volume ends up with no planes, so the triangle below passes through uncut.
    EXPECT_EQ(v.m_PlaneCount, 0);
    DECALPOLYGON tri{};
    tri.count = 3;
    tri.vertices[0] = ColouredVertex(-4, 0, 0, 0xFF112233u, 0, 0);
    tri.vertices[1] = ColouredVertex(4, 0, 0, 0x80445566u, 1, 0);
    tri.vertices[2] = ColouredVertex(4, 4, 0, 0x80445566u, 1, 1);
    DECALPOLYGON out{};
    EXPECT_EQ(v.ClipDecalPolygon(&tri, &out), 3);

    v.m_PlaneCount = 1;
    v.m_Planes[0] = FPLANE{1, 0, 0, 0}; // keep x >= 0
    // The edges 0 -> 1 and 2 -> 0 cross x = 0 at (0, 0) and (0, 2). These two points replace
    // vertex 0, giving 4.
    ASSERT_EQ(v.ClipDecalPolygon(&tri, &out), 4);
    // The new vertex on edge 0 -> 1 is halfway: u 0.5, colour of vertex 0.
    EXPECT_FLOAT_EQ(out.vertices[0].position.x, 0.0f);
    // The crossing is 4 of 8 units along the edge, so u is 0 + 0.5 x 1. The colour is not blended.
    EXPECT_FLOAT_EQ(out.vertices[0].u, 0.5f);
    EXPECT_EQ(out.vertices[0].colour, 0xFF112233u);
}

TEST(ViewVolumeTest, DecalTrianglesSkipClearAndFacingAwayAndStopWhenFull)
{
    const CViewVolume v = Box();
    MESHVERTEX src[8] = {ColouredVertex(1, 1, 5),
                         ColouredVertex(9, 1, 5),
                         ColouredVertex(9, 9, 5),
                         ColouredVertex(1, 9, 5),
                         ColouredVertex(1, 1, 6, 0x00FFFFFFu),
                         ColouredVertex(9, 1, 6, 0x00FFFFFFu),
                         ColouredVertex(9, 9, 6, 0x00FFFFFFu),
                         ColouredVertex(5, 5, 5)};
    // Quad as two triangles facing +z, a fully transparent one, one facing -z.
    uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 0, 2, 1};
    MESHVERTEX outVerts[16];
    uint16_t outIdx[32];
    DECALCLIPRECORD rec{};
    rec.direction = FVEC3(0, 0, 1);
    rec.maxVertices = 16;
    rec.maxIndices = 32;
    rec.source = DECALMESH{12, 8, src, indices};
    // The buffers belong to the caller; the clipper fills them and reports how much it used
    // through the two counts, which start at 0 for each run here.
    rec.output = DECALMESH{0, 0, outVerts, outIdx};
    v.ClipDecalTriangles(&rec);
    EXPECT_EQ(rec.output.vertexCount, 4); // the shared corners are welded
    EXPECT_EQ(rec.output.indexCount, 6);
    // The second triangle reuses output vertices 0 and 2 and adds only vertex 3.
    EXPECT_EQ(outIdx[3], 0);
    EXPECT_EQ(outIdx[4], 2);
    EXPECT_EQ(outIdx[5], 3);

    rec.output = DECALMESH{0, 0, outVerts, outIdx};
    // Room is judged before welding: 3 + 3 = 6 exceeds 5, although welding would have left only 4.
    // The triangle that does not fit is dropped whole, leaving a valid list.
    rec.maxVertices = 5; // the second triangle would need 6
    v.ClipDecalTriangles(&rec);
    EXPECT_EQ(rec.output.vertexCount, 3);
    EXPECT_EQ(rec.output.indexCount, 3);

    // With the angle limit, a wall seen edge-on is skipped; out-of-range indices too.
    MESHVERTEX wall[3] = {ColouredVertex(5, 1, 1), ColouredVertex(5, 9, 1), ColouredVertex(5, 1, 9)};
    // The first triangle lies in the plane x = 5, so its geometric normal is at right angles to
    // the direction even though ColouredVertex gives its vertices a +z normal. The second names
    // vertex 9 of a mesh that has 3.
    uint16_t wallIdx[6] = {0, 1, 2, 0, 1, 9};
    rec.flags = DECALCLIP_LIMIT_ANGLE;
    rec.angleLimit = 0.5f;
    rec.source = DECALMESH{6, 3, wall, wallIdx};
    rec.output = DECALMESH{0, 0, outVerts, outIdx};
    // Restores the room, so a full buffer cannot be the reason for the empty result.
    rec.maxVertices = 16;
    v.ClipDecalTriangles(&rec);
    EXPECT_EQ(rec.output.indexCount, 0);
}

} // namespace
