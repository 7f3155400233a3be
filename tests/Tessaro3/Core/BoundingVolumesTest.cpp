/*
 * Pins down the geometry tests at the distances where their answers change: boxes and spheres
 * against points, planes and each other, points in polygons, and a sphere swept along a motion.
 * The sweep tests share one pattern: a query is set from a start sphere and a move, passed to a
 * sweep function, and then read for the hit it recorded. A query can go through several sweeps in
 * turn, and the last argument decides whether an earlier, nearer hit is kept. Touching counts as
 * contact in some tests and as a miss in others, so the cases state it for each.
 */
#include "Tessaro3/Core/geometry/BoundingVolumes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The tolerance applies to each component separately; callers loosen it to 1e-4 where rotations or
// longer sums add rounding.
void ExpectVec(const FVEC3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

BSPHERE Sphere(float x, float y, float z, float r)
{
    BSPHERE s;
    s.Set(FVEC3(x, y, z), r);
    return s;
}

// A 10 x 10 square in the plane y = 0, facing up.
struct Square
{
    FVEC3 points[4] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    FBSPPOLY poly{};
    FPLANE plane{0, 1, 0, 0};
    // The polygon points at this object's own corner array, so changing the corners changes the
    // polygon, while a copied Square would still refer to the corners of the first.
    Square()
    {
        poly.count = 4;
        poly.boundCentre = FVEC3(0, 0, 0);
        // The bound is kept as a squared radius: a corner lies 5 * 5 + 5 * 5 = 50 from the centre.
        poly.boundValue = 50.0f;
        poly.points = points;
    }
};

TEST(AABBOXTest, SetClampsHalfExtentsAfterTheCentre)
{
    AABBOX box;
    // With min equal to max the half extents would be 0; they are raised to 1 while the centre
    // stays put.
    box.Set(FVEC3(2, 3, 4), FVEC3(2, 3, 4));
    ExpectVec(box.halfExtents, 1, 1, 1);
    ExpectVec(box.centre, 2, 3, 4);

    box.Set(FVEC3(0, 0, 0), FVEC3(10, 4, 6));
    ExpectVec(box.halfExtents, 5, 2, 3);
    ExpectVec(box.centre, 5, 2, 3);
    // Planes point into the box: -z through max has d = 6.
    EXPECT_FLOAT_EQ(box.planes[1].c, -1.0f);
    EXPECT_FLOAT_EQ(box.planes[1].d, 6.0f);
    EXPECT_FLOAT_EQ(box.planes[2].a, 1.0f);
    EXPECT_FLOAT_EQ(box.planes[2].d, 0.0f);
}

TEST(AABBOXTest, OverlapsAndContainsAtTouchingAndJustMissing)
{
    AABBOX a, b;
    // The half extents of 0.5 are raised to 1, so box against box the reach is 1 + 1 = 2 between
    // centres. An offset of 2.0 touches and counts as overlap; 2.01 does not.
    a.Set(FVEC3(0, 0, 0), FVEC3(1, 1, 1));
    struct Case
    {
        float offset;
        int32_t overlaps;
    } cases[] = {{1.5f, 1}, {2.0f, 1}, {2.01f, 0}, {-2.0f, 1}, {-2.01f, 0}};
    for (const Case& c : cases)
    {
        b.Set(FVEC3(c.offset, 0, 0), FVEC3(c.offset + 1, 1, 1));
        EXPECT_EQ(a.Overlaps(b), c.overlaps) << c.offset;
    }

    // Point and sphere tests go by the given max of 1, not the raised half extent: 1 + 0.5 = 1.5
    // is still inside.
    EXPECT_EQ(a.ContainsPoint(FVEC3(1.5f, 0.5f, 0.5f), 0.5f), 1);
    EXPECT_EQ(a.ContainsPoint(FVEC3(1.51f, 0.5f, 0.5f), 0.5f), 0);
    // The limit is 1 + 1 = 2 with a little slack: 0.00005 beyond it still counts, 0.001 beyond
    // does not.
    EXPECT_EQ(a.OverlapsSphere(Sphere(2.00005f, 0.5f, 0.5f, 1.0f)), 1);
    EXPECT_EQ(a.OverlapsSphere(Sphere(2.001f, 0.5f, 0.5f, 1.0f)), 0);
}

TEST(AABBOXTest, FromOBBOXAndClassifySegment)
{
    OBBOX o;
    _MATRIX m;
    m.Identity();
    m.RotateY(90.0f);
    m.SetTranslation(10, 0, 0);
    o.FromMinMax(FVEC3(-4, -1, -2), FVEC3(4, 1, 2), &m);
    AABBOX box;
    box.FromOBBOX(o);
    // The quarter turn swaps the half extents 4 and 2 between x and z, so x spans 10 - 2 to 10 + 2
    // and z spans -4 to 4.
    ExpectVec(box.min, 8, -1, -4, 1e-4f);
    ExpectVec(box.max, 12, 1, 4, 1e-4f);

    // A segment entering through the +x min face is cut at it.
    AABBOX unit;
    unit.Set(FVEC3(0, 0, 0), FVEC3(10, 10, 10));
    FVEC3 a(-5, 5, 5), b(5, 5, 5);
    // The call may move both ends, which is why they are variables: a goes from x = -5 to the face
    // at x = 0, and b, already inside, stays.
    EXPECT_NE(unit.ClassifySegment(a, b), 0);
    ExpectVec(a, 0, 5, 5);
    ExpectVec(b, 5, 5, 5);
}

TEST(OBBOXTest, ContainsPointHasFiveUnitsOfSlack)
{
    OBBOX o;
    o.FromMinMax(FVEC3(-2, -2, -2), FVEC3(2, 2, 2), nullptr);
    // The half extent 2 plus the slack of 5 puts the limit at 7, between the tested 6.9 and 7.1.
    EXPECT_EQ(o.ContainsPoint(FVEC3(2 + 4.9f, 0, 0)), 1);
    EXPECT_EQ(o.ContainsPoint(FVEC3(2 + 5.1f, 0, 0)), 0);
    // The sphere test has no such slack: 2 + 1 = 3 touches and counts, and 3.01 misses.
    EXPECT_EQ(o.OverlapsSphere(Sphere(0, 3.0f, 0, 1.0f)), 1);
    EXPECT_EQ(o.OverlapsSphere(Sphere(0, 3.01f, 0, 1.0f)), 0);
}

TEST(OBBOXTest, PushMatrixTurnsByNegatedAnglesAndReleasesTheScratchMatrix)
{
    // The box is built with the help of the shared matrix stack, so the depth must be the same
    // afterwards or later users would work on the wrong matrix.
    const int32_t depth = MatrixStackDepth();
    OBBOX o;
    o.PushMatrix(FVEC3(0, 0, 0), FVEC3(4, 2, 2), FVEC3(100, 0, 0), FVEC3(0, 90, 0));
    EXPECT_EQ(MatrixStackDepth(), depth);
    _MATRIX m;
    m.Identity();
    m.RotateY(-90.0f);
    FVEC3 x;
    m.TransformNormal(FVEC3(1, 0, 0), x);
    ExpectVec(o.axisX, x.x, x.y, x.z);
    FVEC3 c;
    // The middle of the extents, (2, 1, 1), is turned first and moved by 100 afterwards; the other
    // order would swing the offset round as well.
    m.TransformPoint(FVEC3(2, 1, 1), c);
    ExpectVec(o.centre, c.x + 100, c.y, c.z, 1e-4f);
}

TEST(BSPHERETest, ConstructionAndPlaneSides)
{
    BSPHERE s;
    s.FromTriangle(FVEC3(0, 0, 0), FVEC3(3, 0, 0), FVEC3(0, 3, 0));
    ExpectVec(s.centre, 1, 1, 0);
    // The centre is the mean of the corners, and the radius reaches the farthest one: from (1, 1)
    // to (3, 0) is the root of 4 + 1.
    EXPECT_NEAR(s.radius, std::sqrt(5.0f), 1e-5f);

    BSPHERE a = Sphere(0, 0, 0, 1), b = Sphere(4, 0, 0, 2);
    // Together the spheres cover x from -1 to 6, which gives the centre 2.5 and the radius 3.5.
    a.Enclose(b);
    ExpectVec(a.centre, 2.5f, 0, 0);
    EXPECT_FLOAT_EQ(a.radius, 3.5f);

    const FPLANE ground{0, 1, 0, 0};
    // Side 0 means touching or crossing. The slack lies between 0.00005, which still counts as
    // touching, and 0.0005, which puts the sphere wholly on one side.
    struct Case
    {
        float y;
        int32_t side;
    } cases[] = {{1.0f, 0}, {1.00005f, 0}, {1.0005f, 1}, {-1.0005f, -1}, {0.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Sphere(0, c.y, 0, 1).ClassifyPlane(ground), c.side) << c.y;
}

TEST(BSPHERETest, SegmentAndRayAtTouchingAndJustMissing)
{
    const BSPHERE s = Sphere(0, 0, 10, 1);
    struct Case
    {
        FVEC3 a, b;
        int32_t hit;
    } cases[] = {
        {{0, 0, 10.5f}, {50, 0, 0}, 1}, // an end inside
        {{-5, 0.99f, 10}, {5, 0.99f, 10}, 1},
        {{-5, 1.0f, 10}, {5, 1.0f, 10}, 0}, // tangent: not strictly inside
        {{-5, 0, 10}, {-3, 0, 10}, 0},      // closest approach past the end
        {{3, 0, 10}, {3, 0, 10}, 0},        // a point outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.IntersectSegment(c.a, c.b), c.hit);

    float d = -1;
    EXPECT_EQ(s.IntersectRay(FVEC3(0, 0, 0), FVEC3(0, 0, 1), &d), 1);
    // The nearer of the two crossings is reported: the centre is 10 away and the radius is 1.
    EXPECT_FLOAT_EQ(d, 9.0f);
    // Grazing: k between -0.0001 and 0 hits at the closest approach.
    EXPECT_EQ(s.IntersectRay(FVEC3(1.00004f, 0, 0), FVEC3(0, 0, 1), &d), 1);
    EXPECT_FLOAT_EQ(d, 10.0f);
    // Here 1 - 1.0001 * 1.0001 is about -0.0002, beyond the slack, whereas 1.00004 gave about
    // -0.00008.
    EXPECT_EQ(s.IntersectRay(FVEC3(1.0001f, 0, 0), FVEC3(0, 0, 1), &d), 0);
}

TEST(BSPHERETest, PolygonBoundTestNeverRejectsAReachablePolygon)
{
    FBSPPOLY p{};
    p.boundCentre = FVEC3(0, 0, 0);
    p.boundValue = 1.0f; // radius 1
    EXPECT_EQ(Sphere(1.9f, 0, 0, 1).Overlaps(p), 1);
    // Exact touching at 1 + 1 = 2 must pass, since a bound test that is too strict would drop
    // polygons the sphere can still reach.
    EXPECT_EQ(Sphere(2.0f, 0, 0, 1).Overlaps(p), 1);
    EXPECT_EQ(Sphere(2.01f, 0, 0, 1).Overlaps(p), 0);
}

TEST(SolveQuadratic2Test, RootsAndNoRoots)
{
    float r1, r2;
    // x * x - 3x + 2 has the roots 2 and 1, and the larger comes first. A return of 0 means no
    // real roots, and the outputs are then not to be relied on.
    ASSERT_EQ(SolveQuadratic2(1, -3, 2, &r1, &r2), 1);
    EXPECT_FLOAT_EQ(r1, 2.0f);
    EXPECT_FLOAT_EQ(r2, 1.0f);
    EXPECT_EQ(SolveQuadratic2(1, 0, 1, &r1, &r2), 0);
}

TEST(PolygonTest, EvenOddInsideOutsideAndConcave)
{
    // An L shape in the x-z plane; the notch is at x, z in 5..10.
    FVEC3 l[6] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 5}, {5, 0, 5}, {5, 0, 10}, {0, 0, 10}};
    FBSPPOLY poly{};
    poly.count = 6;
    poly.points = l;
    // The point (8, 8) lies within the outline's overall extent but in the notch, so it tells a
    // true outline test from a check of extents.
    struct Case
    {
        FVEC3 p;
        int32_t inside;
    } cases[] = {{{2, 0, 2}, 1}, {{8, 0, 2}, 1},  {{2, 0, 8}, 1},
                 {{8, 0, 8}, 0}, {{-1, 0, 2}, 0}, {{2, 0, 11}, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(PointInPolygon(c.p, poly), c.inside);
        // The variants differ in where the plane comes from, but must agree on the same outline.
        EXPECT_EQ(PointInPolygonProjected(FPLANE{0, 1, 0, 0}, c.p, poly), c.inside);
        PLANARPOLY planar{FPLANE{0, 1, 0, 0}, 6, l};
        EXPECT_EQ(PointInPlanarPolygon(c.p, planar), c.inside);
    }

    // A wall facing x drops x and tests y, z.
    FVEC3 tri[3] = {{0, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    const FVEC3* const ptrs[3] = {&tri[0], &tri[1], &tri[2]};
    const FPLANE wall{1, 0, 0, 0};
    // The point is 3 units off the wall and still counts as inside: the test looks at the
    // projection and does not check the distance to the plane.
    EXPECT_EQ(PointInTriangle(wall, FVEC3(3, 2, 2), tri), 1);
    // The slanted edge is y + z = 10, and 6 + 6 = 12 lies beyond it.
    EXPECT_EQ(PointInTriangle(wall, FVEC3(0, 6, 6), tri), 0);
    EXPECT_EQ(PointInTriangleByPointers(wall, FVEC3(0, 2, 2), ptrs), 1);
}

TEST(PolygonTest, ListsAndClosestPoints)
{
    Square sq;
    FVEC3 far[3] = {{20, 0, 20}, {30, 0, 20}, {20, 0, 30}};
    // The last entry stays zeroed and ends the list; without it, stepping on from the second
    // polygon would read past the array.
    FBSPPOLY list[3] = {sq.poly, {}, {}};
    list[1].count = 3;
    list[1].points = far;
    EXPECT_EQ(NextPolygon(&list[0]), &list[1]);
    EXPECT_EQ(NextPolygon(&list[1]), nullptr);
    EXPECT_EQ(FindPolygonContainingPoint(sq.plane, list, FVEC3(22, 0, 22)), &list[1]);
    EXPECT_EQ(FindPolygonContainingPoint(sq.plane, list, FVEC3(1, 0, 1)), &list[0]);
    EXPECT_EQ(FindPolygonContainingPoint(sq.plane, list, FVEC3(15, 0, 1)), nullptr);

    FVEC3 out;
    // The three points project to x = -3, 13 and 4 on a segment from 0 to 10, so the first two are
    // held at its ends.
    ClosestPointOnSegment(out, FVEC3(0, 0, 0), FVEC3(10, 0, 0), FVEC3(-3, 4, 0));
    ExpectVec(out, 0, 0, 0);
    ClosestPointOnSegment(out, FVEC3(0, 0, 0), FVEC3(10, 0, 0), FVEC3(13, 4, 0));
    ExpectVec(out, 10, 0, 0);
    ClosestPointOnSegment(out, FVEC3(0, 0, 0), FVEC3(10, 0, 0), FVEC3(4, 4, 0));
    ExpectVec(out, 4, 0, 0);
    ClosestPointOnPolygonEdges(out, sq.poly, FVEC3(8, 0, 1));
    ExpectVec(out, 5, 0, 1);
}

TEST(PolygonTest, IntersectSegmentPlane)
{
    const FPLANE ground{0, 1, 0, 0};
    SEGMENTPLANEHIT hit;
    // The result 0 covers both a start on the plane and no crossing at all; hit.hit is what tells
    // them apart.
    EXPECT_EQ(IntersectSegmentPlane(FVEC3(0, 0, 0), FVEC3(0, 5, 0), ground, hit), 0);
    EXPECT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.t, 0.0f);

    // The sign gives the direction: 1 from front to back, -1 from back to front. Falling from 1 to
    // -3 meets the plane after 1 / 4 of the way.
    EXPECT_EQ(IntersectSegmentPlane(FVEC3(0, 1, 0), FVEC3(0, -3, 0), ground, hit), 1);
    EXPECT_FLOAT_EQ(hit.t, 0.25f);
    EXPECT_EQ(IntersectSegmentPlane(FVEC3(0, -1, 0), FVEC3(0, 3, 0), ground, hit), -1);
    EXPECT_EQ(IntersectSegmentPlane(FVEC3(0, 1, 0), FVEC3(5, 1, 0), ground, hit), 0);
    EXPECT_EQ(hit.hit, 0);
    EXPECT_EQ(IntersectSegmentPlane(FVEC3(0, 2, 0), FVEC3(0, 1, 0), ground, hit), 0);
    EXPECT_EQ(hit.hit, 0);
}

TEST(SphereOverlapTest, TrianglesAndPolygonsAtTouchingAndJustMissing)
{
    const FVEC3 tri[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const FVEC3* const ptrs[3] = {&tri[0], &tri[1], &tri[2]};
    const FPLANE plane{0, 0, 1, 0};
    FBSPPOLY poly{};
    poly.count = 3;
    poly.points = tri;
    // Touching is a miss here, at the face and at an edge. The corner lies the root of 0.5, about
    // 0.707, from the centre, between the radii 0.71 and 0.70.
    struct Case
    {
        BSPHERE s;
        int32_t hit;
    } cases[] = {
        {Sphere(2, 2, 0.99f, 1), 1},         // over the face
        {Sphere(2, 2, 1.0f, 1), 0},          // plane distance equal to the radius
        {Sphere(-0.5f, -0.5f, 0, 0.71f), 1}, // reaches the corner
        {Sphere(-0.5f, -0.5f, 0, 0.70f), 0}, {Sphere(5, -0.9f, 0, 1), 1}, // reaches an edge
        {Sphere(5, -1.0f, 0, 1), 0},         {Sphere(20, 20, 0, 1), 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SphereTriangleOverlap(c.s, tri, plane), c.hit);
        EXPECT_EQ(SphereTriangleOverlapByPointers(c.s, ptrs, plane), c.hit);
        EXPECT_EQ(SpherePolygonOverlap(c.s, plane, poly), c.hit);
    }
}

SWEEPQUERY Query(const BSPHERE& s, const FVEC3& move)
{
    SWEEPQUERY q;
    q.Set(s, move);
    return q;
}

TEST(SweepTest, QuerySetEnclosesTheWholeMotion)
{
    const SWEEPQUERY q = Query(Sphere(0, 0, 0, 1), FVEC3(10, 0, 0));
    ExpectVec(q.direction, 1, 0, 0);
    EXPECT_FLOAT_EQ(q.length, 10.0f);
    ExpectVec(q.pathBound.centre, 5, 0, 0);
    // Half the length of the motion plus the sphere's own radius: 5 + 1.
    EXPECT_FLOAT_EQ(q.pathBound.radius, 6.0f);
    EXPECT_EQ(q.hit, 0);
}

TEST(SweepTest, PlaneHeadOnParallelAwayAndTouching)
{
    const FPLANE ground{0, 1, 0, 0};
    SWEEPQUERY q = Query(Sphere(0, 5, 0, 1), FVEC3(0, -10, 0));
    ASSERT_EQ(SweepSphereAgainstPlane(q.start, q, ground, 0), 1);
    // The centre starts 5 above the plane and stops 1 above it, so it travels 4.
    EXPECT_FLOAT_EQ(q.hitDistance, 4.0f);
    ExpectVec(q.contact, 0, 0, 0);
    EXPECT_EQ(q.hitKind, SWEEPHIT_FPLANE);
    // The query keeps the address of the plane and not a copy, so the plane must outlive the
    // query.
    EXPECT_EQ(q.hitPlane, &ground);

    for (const FVEC3& move : {FVEC3(10, 0, 0), FVEC3(0, 10, 0)})
    {
        SWEEPQUERY other = Query(Sphere(0, 5, 0, 1), move);
        EXPECT_EQ(SweepSphereAgainstPlane(other.start, other, ground, 0), 0);
        EXPECT_EQ(other.hit, 0);
    }
    // Behind the plane and moving further behind: nothing ahead to hit.
    SWEEPQUERY behind = Query(Sphere(0, -5, 0, 1), FVEC3(0, -10, 0));
    EXPECT_EQ(SweepSphereAgainstPlane(behind.start, behind, ground, 0), 0);

    SWEEPQUERY touching = Query(Sphere(0, 0.5f, 0, 1), FVEC3(0, -10, 0));
    ASSERT_EQ(SweepSphereAgainstPlane(touching.start, touching, ground, 0), 1);
    // When the sphere already overlaps the plane, the distance is that of its centre, 0.5, and not
    // 0.5 - 1 as the polygon sweep reports.
    EXPECT_FLOAT_EQ(touching.hitDistance, 0.5f);
    ExpectVec(touching.contact, 0, 0, 0);
}

TEST(SweepTest, PlaneKeepNearest)
{
    // A plane holds where y + d = 0, so d = 2 puts it at y = -2 and d = -2 at y = 2.
    const FPLANE at0{0, 1, 0, 0}, atMinus2{0, 1, 0, 2}, at2{0, 1, 0, -2}, at0Again{0, 1, 0, 0};
    SWEEPQUERY q = Query(Sphere(0, 5, 0, 1), FVEC3(0, -10, 0));
    ASSERT_EQ(SweepSphereAgainstPlane(q.start, q, at0, 1), 1);
    EXPECT_EQ(SweepSphereAgainstPlane(q.start, q, atMinus2, 1), 0);
    // An equal distance does not replace the hit, so of two coinciding planes the first one swept
    // is kept.
    EXPECT_EQ(SweepSphereAgainstPlane(q.start, q, at0Again, 1), 0);
    EXPECT_EQ(q.hitPlane, &at0);
    ASSERT_EQ(SweepSphereAgainstPlane(q.start, q, at2, 1), 1);
    EXPECT_FLOAT_EQ(q.hitDistance, 2.0f);
    EXPECT_EQ(q.hitPlane, &at2);
}

TEST(SweepTest, PolygonFaceEdgeGrazeMissAndStartInside)
{
    Square sq;
    // For the edge case the centre is 0.6 beside the edge and touches it when the root of 1 - 0.36
    // = 0.8 above, after 5 - 0.8 = 4.2. At 6 the height is 0, which gives 5; at 6.01 the edge is
    // out of reach.
    struct Case
    {
        const char* name;
        BSPHERE start;
        int32_t hit;
        float distance;
        FVEC3 contact;
        int32_t inside;
    } cases[] = {
        {"face", Sphere(0, 5, 0, 1), 1, 4.0f, {0, 0, 0}, 0},
        {"edge", Sphere(5.6f, 5, 0, 1), 1, 4.2f, {5, 0, 0}, 0},
        {"graze", Sphere(6, 5, 0, 1), 1, 5.0f, {5, 0, 0}, 0},
        {"miss", Sphere(6.01f, 5, 0, 1), 0, 0, {0, 0, 0}, 0},
        {"inside", Sphere(0, 0.5f, 0, 1), 1, -0.5f, {0, 0, 0}, 1},
        {"too far", Sphere(0, 50, 0, 1), 0, 0, {0, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SWEEPQUERY q = Query(c.start, FVEC3(0, -10, 0));
        EXPECT_EQ(SweepSphereAgainstPolygon(q, sq.plane, sq.poly, 0), c.hit);
        EXPECT_EQ(q.hit, c.hit);
        if (!c.hit)
        {
            EXPECT_EQ(q.hitPolygon, nullptr);
            continue;
        }
        EXPECT_EQ(q.hitKind, SWEEPHIT_FBSPPOLY);
        EXPECT_EQ(q.hitPolygon, &sq.poly);
        EXPECT_NEAR(q.hitDistance, c.distance, 1e-4f);
        ExpectVec(q.contact, c.contact.x, c.contact.y, c.contact.z, 1e-4f);
        // The contact carried back along the motion to the start position. For the inside case, 0
        // - 0.5 = -0.5 is the lowest point of the starting sphere.
        ExpectVec(q.contactAtStart, c.contact.x, c.contact.y + c.distance, c.contact.z, 1e-4f);
        EXPECT_EQ(q.startedInside, c.inside);
    }
}

TEST(SweepTest, PolygonKeepNearestAndPathBoundRejection)
{
    Square nearSq, farSq, sameSq;
    for (FVEC3& p : farSq.points)
        p.y = -2;
    // The bound has to follow the moved corners, because the sweep rejects polygons by it. Its
    // radius is unchanged.
    farSq.poly.boundCentre = FVEC3(0, -2, 0);
    const FPLANE farPlane{0, 1, 0, 2};

    SWEEPQUERY q = Query(Sphere(0, 5, 0, 1), FVEC3(0, -10, 0));
    ASSERT_EQ(SweepSphereAgainstPolygon(q, farPlane, farSq.poly, 1), 1);
    EXPECT_FLOAT_EQ(q.hitDistance, 6.0f);
    ASSERT_EQ(SweepSphereAgainstPolygon(q, nearSq.plane, nearSq.poly, 1), 1);
    EXPECT_FLOAT_EQ(q.hitDistance, 4.0f);
    EXPECT_EQ(SweepSphereAgainstPolygon(q, sameSq.plane, sameSq.poly, 1), 0);
    EXPECT_EQ(q.hitPolygon, &nearSq.poly);
    EXPECT_EQ(SweepSphereAgainstPolygon(q, farPlane, farSq.poly, 1), 0);
    EXPECT_EQ(q.hitPolygon, &nearSq.poly);
    EXPECT_FLOAT_EQ(q.hitDistance, 4.0f);

    SWEEPQUERY away = Query(Sphere(0, 5, 0, 1), FVEC3(0, -10, 0));
    // The motion would hit the square, but a path bound placed far away makes the sweep give up,
    // which shows that the bound is consulted.
    away.pathBound = Sphere(100, 100, 100, 1);
    EXPECT_EQ(SweepSphereAgainstPolygon(away, nearSq.plane, nearSq.poly, 0), 0);
}

TEST(SweepTest, BoxFacesAndSpheres)
{
    OBBOX box;
    box.FromMinMax(FVEC3(-1, -1, -1), FVEC3(1, 1, 1), nullptr);
    SWEEPQUERY q = Query(Sphere(5, 0, 0, 1), FVEC3(-10, 0, 0));
    ASSERT_EQ(SweepSphereAgainstOBBOX(q.start, q, box, 0), 1);
    EXPECT_EQ(q.hitKind, SWEEPHIT_OBBOX);
    // 5 less the radius 1 less the face at x = 1 leaves 3.
    EXPECT_FLOAT_EQ(q.hitDistance, 3.0f);
    ExpectVec(q.contact, 1, 0, 0);
    EXPECT_EQ(q.hitPlane, nullptr);

    SWEEPQUERY viaRecord = Query(Sphere(0, 0, -6, 1), FVEC3(0, 0, 10));
    BOXRECORD record{FVEC3(-1, -1, -1), FVEC3(1, 1, 1)};
    ASSERT_EQ(SweepSphereAgainstBox(viaRecord, record, 0), 1);
    EXPECT_FLOAT_EQ(viaRecord.hitDistance, 4.0f);
    ExpectVec(viaRecord.contact, 0, 0, -1);

    SWEEPQUERY past = Query(Sphere(5, 3.5f, 0, 1), FVEC3(-10, 0, 0));
    // At y = 3.5 the sphere passes above the box, whose top at 1 plus the radius 1 reaches only 2.
    EXPECT_EQ(SweepSphereAgainstOBBOX(past.start, past, box, 0), 0);

    // Keeping the nearest: a farther box records nothing and answers 0, though
    // the query still holds the earlier hit; a nearer one replaces it.
    OBBOX farBox, nearBox;
    farBox.FromMinMax(FVEC3(-5, -1, -1), FVEC3(-3, 1, 1), nullptr);
    nearBox.FromMinMax(FVEC3(2, -1, -1), FVEC3(3, 1, 1), nullptr); // half extent 1: x 1.5 .. 3.5
    EXPECT_EQ(SweepSphereAgainstOBBOX(q.start, q, farBox, 1), 0);
    EXPECT_EQ(q.hit, 1);
    EXPECT_FLOAT_EQ(q.hitDistance, 3.0f);
    ASSERT_EQ(SweepSphereAgainstOBBOX(q.start, q, nearBox, 1), 1);
    EXPECT_FLOAT_EQ(q.hitDistance, 0.5f);
    ExpectVec(q.contact, 3.5f, 0, 0);

    // The limit is 2 between centres. Exact grazing and a contact at the very end of the motion,
    // 12 - 2 = 10, both count; spheres that overlap at the start give no hit.
    struct Case
    {
        BSPHERE other;
        int32_t hit;
        float distance;
    } cases[] = {
        {Sphere(5, 0, 0, 1), 1, 3.0f},   {Sphere(5, 2.0f, 0, 1), 1, 5.0f}, // grazing
        {Sphere(5, 2.01f, 0, 1), 0, 0},  {Sphere(1.5f, 0, 0, 1), 0, 0},    // already touching
        {Sphere(12, 0, 0, 1), 1, 10.0f}, {Sphere(12.01f, 0, 0, 1), 0, 0},
    };
    for (const Case& c : cases)
    {
        SWEEPQUERY s = Query(Sphere(0, 0, 0, 1), FVEC3(10, 0, 0));
        EXPECT_EQ(SweepSphereAgainstSphere(s, c.other, 0), c.hit);
        if (c.hit)
        {
            EXPECT_NEAR(s.hitDistance, c.distance, 1e-3f);
            EXPECT_EQ(s.hitKind, SWEEPHIT_BSPHERE);
            EXPECT_NEAR(Length(s.contactAtStart - s.start.centre), 1.0f, 1e-4f);
        }
    }
}

// A sweep's reach is the capsule of its moving sphere: a long motion along a
// plane stays on its side, where the sphere around the whole motion touches
// the plane; spheres and boxes beside the path are not reached.
TEST(SweepTest, ReachIsTheCapsuleOfTheMotion)
{
    BSPHERE sphere;
    sphere.Set(FVEC3(0, 5, 0), 1.0f);
    SWEEPQUERY query;
    query.Set(sphere, FVEC3(100, 0, 0));
    SWEEPREACH reach;
    reach.Set(query);
    FPLANE floor;
    floor.FromNormalAndPoint(FVEC3(0, 1, 0), FVEC3(0, 0, 0));
    FPLANE wall;
    wall.FromNormalAndPoint(FVEC3(-1, 0, 0), FVEC3(50, 0, 0));
    // The bound of the whole motion has the radius 50 + 1 = 51 about (50, 5, 0) and so crosses the
    // floor, although the sphere never comes lower than 4.
    EXPECT_EQ(query.pathBound.ClassifyPlane(floor), 0);
    EXPECT_EQ(reach.ClassifyPlane(floor), 1);
    EXPECT_EQ(reach.ClassifyPlane(wall), 0);
    FPLANE ceiling;
    ceiling.FromNormalAndPoint(FVEC3(0, -1, 0), FVEC3(0, 5.5f, 0));
    EXPECT_EQ(reach.ClassifyPlane(ceiling), 0);
    struct Case
    {
        FVEC3 centre;
        float radius;
        int32_t reached;
    };
    // Reach is the distance to the path against 1 plus the radius: 3 against 3.05 touches and 3
    // against 2.9 does not; past the end, 4 against 4.5 touches.
    const Case spheres[] = {
        {FVEC3(50, 5, 3), 2.05f, 1},  // beside the middle of the path, touching
        {FVEC3(50, 5, 3), 1.9f, 0},   // the same, just short
        {FVEC3(104, 5, 0), 3.5f, 1},  // past the end, reaching back
        {FVEC3(-3, 5, 0), 1.0f, 0},   // behind the start
        {FVEC3(50, 20, 0), 10.0f, 0}, // above, inside the path bound
    };
    for (const Case& c : spheres)
    {
        EXPECT_EQ(reach.ReachesSphere(c.centre, c.radius), c.reached) << c.centre.x << " " << c.radius;
        FBSPPOLY polygon{};
        polygon.boundCentre = c.centre;
        polygon.boundValue = c.radius * c.radius;
        EXPECT_EQ(reach.Reaches(polygon), c.reached);
    }
    // The capsule's top is at 5 + 1 = 6: a box starting at 5.9 is reached and one at 6.5 is not.
    EXPECT_EQ(reach.ReachesBox(FVEC3(40, 5.9f, -1), FVEC3(60, 9, 1)), 1);
    EXPECT_EQ(reach.ReachesBox(FVEC3(40, 6.5f, -1), FVEC3(60, 9, 1)), 0);
    EXPECT_EQ(reach.ReachesBox(FVEC3(40, 0, 2.5f), FVEC3(60, 9, 4)), 0);
    EXPECT_EQ(reach.ReachesBox(FVEC3(120, 0, -1), FVEC3(130, 9, 1)), 0);
    // A sweep without motion reaches what its sphere touches.
    SWEEPQUERY still;
    // No motion means no direction to go by, so the reach has to shrink to the sphere itself.
    still.Set(sphere, FVEC3(0, 0, 0));
    reach.Set(still);
    EXPECT_EQ(reach.ReachesBox(FVEC3(-1, 5.5f, -1), FVEC3(1, 7, 1)), 1);
    EXPECT_EQ(reach.ReachesBox(FVEC3(2, 0, 0), FVEC3(3, 9, 1)), 0);
    EXPECT_EQ(reach.ClassifyPlane(floor), 1);
}

} // namespace
