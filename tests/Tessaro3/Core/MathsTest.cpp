/*
 * Pins down the conventions of the maths code: angles in degrees, points as row vectors with the
 * translation in the fourth row, and planes as a normal plus an offset. Inputs run from plain
 * vectors and planes through matrices and quaternions to the matrix stack and the tracked value
 * table. Results that pass through trigonometry are mostly compared with a tolerance, while memcmp
 * is used where two routes must give identical bytes. The matrix stack and the tracked value table
 * are global, so their tests have to leave them empty.
 */
#include "Tessaro3/Core/geometry/Maths.h"

#include "support/ExpectMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
void ExpectVecNear(const FVEC3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

_MATRIX Identity()
{
    _MATRIX m;
    m.Identity();
    return m;
}

const FPLANE kGround = {0, 1, 0, 0}; // y = 0, front above
} // namespace

TEST(Angles, WrapRemovesWholeTurnsAndMinus360GivesPlus360)
{
    // Each pair is input and expected result. 360 and 720 give 0 but -360 and -720 give 360, so a
    // caller cannot assume the result is below 360.
    const float cases[][2] = {{-360, 360}, {0, 0},      {360, 0},    {720, 0},        {-10, 350},
                              {370, 10},   {-370, 350}, {-720, 360}, {359.5f, 359.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(WrapAngle360(c[0]), c[1]) << c[0];
}

TEST(Angles, DirectionAnglesAndBack)
{
    struct Case
    {
        FVEC3 direction;
        float pitch, yaw;
    };
    // Straight up is pitch 270 and straight down is 90, so a positive pitch tips downwards. Yaw
    // starts at +z and grows towards +x. The vertical directions have no horizontal part to take a
    // yaw from, and theirs is 0.
    const Case cases[] = {
        {{1, 0, 0}, 0, 90},   {{0, 1, 0}, 270, 0},  {{0, -1, 0}, 90, 0},
        {{-1, 0, 0}, 0, 270}, {{0, 0, -1}, 0, 180}, {{0, 0, 1}, 0, 0},
    };
    for (const Case& c : cases)
    {
        FVEC3 angles;
        GetDirectionAngles(c.direction, angles);
        EXPECT_NEAR(angles.x, c.pitch, 1e-4f);
        EXPECT_NEAR(angles.y, c.yaw, 1e-4f);
        EXPECT_EQ(angles.z, 0.0f);
        FVEC3 back;
        DirectionFromAngles(angles, back);
        ExpectVecNear(back, c.direction.x, c.direction.y, c.direction.z);
    }
    FVEC3 angles;
    // The direction runs from the second point to the first: (5,2,3) - (4,2,3) = (1,0,0), which
    // has yaw 90. The opposite reading would give 270.
    GetAnglesBetweenPoints(FVEC3(5, 2, 3), FVEC3(4, 2, 3), angles);
    EXPECT_NEAR(angles.y, 90.0f, 1e-4f);

    // Angles carry no length, so only a unit vector can survive the round trip unchanged.
    const FVEC3 slanted = Normalised(FVEC3(0.3f, -0.4f, 0.5f));
    GetDirectionAngles(slanted, angles);
    FVEC3 back;
    DirectionFromAngles(angles, back);
    ExpectVecNear(back, slanted.x, slanted.y, slanted.z);
}

TEST(Vectors, PackedNormals)
{
    // Each component is scaled by 127 into a signed byte, x lowest: 1 gives 7F, 0 gives 00 and -1
    // gives 81, with the top byte left at zero.
    EXPECT_EQ(PackNormal(1, 0, -1), 0x0081007Fu);
    // 0.5 * 127 = 63.5 is cut towards zero on both sides, giving 63 (3F) and -63 (C1).
    EXPECT_EQ(PackNormal(0.5f, -0.5f, 0), 0x0000C13Fu);
    EXPECT_EQ(PackNormal(0.999f, 0, 0), 0x0000007Eu); // truncated, not rounded
    FVEC3 v;
    // Byte 0x81 has to be sign-extended to -127 before scaling, or z would come back positive.
    UnpackNormal(v, 0x0081007F);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, -1.0f);
}

TEST(Vectors, SplineHitsItsEndsExactlyAndBlendsHalfway)
{
    // 16.1 and 0.3 have no exact binary form, so the exact comparisons at both ends would expose
    // rounding in the blend.
    const FVEC3 p0(0, 0, 0), p1(16.1f, 0.3f, 0), p2(32, 16, 0), p3(48, 0, 16);
    FVEC3 out;
    SplineInterpolate(p0, p1, p2, p3, 0.0f, out);
    EXPECT_EQ(out, p1);
    SplineInterpolate(p0, p1, p2, p3, 1.0f, out);
    EXPECT_EQ(out, p2);
    SplineInterpolate(p0, p1, p2, p3, 0.5f, out);
    // At the halfway point the weights are -1, 9, 9 and -1 sixteenths, which sum to 1. For x this
    // gives (144.9 + 288 - 48) / 16, about 24.06.
    const FVEC3 expected = (p0 * -1.0f + p1 * 9.0f + p2 * 9.0f - p3) / 16.0f;
    ExpectVecNear(out, expected.x, expected.y, expected.z);
}

TEST(Vectors, Rotate2D)
{
    const float in[4] = {1, 0, 2, 1};
    float out[4];
    const float offset[2] = {10, 20};
    // The last argument counts points, not floats. A 90 degree turn takes (x, y) to (y, -x), so
    // (1, 0) becomes (0, -1), and the offset is added after the turn to give (10, 19).
    Rotate2DVertices(in, out, offset, 90.0f, 1);
    EXPECT_NEAR(out[0], 10.0f, 1e-5f);
    EXPECT_NEAR(out[1], 19.0f, 1e-5f);
    Rotate2DVertices(in, out, nullptr, 90.0f, 2);
    EXPECT_NEAR(out[1], -1.0f, 1e-5f);
    EXPECT_NEAR(out[2], 1.0f, 1e-5f);
    EXPECT_NEAR(out[3], -2.0f, 1e-5f);
    const float centre[2] = {1, 1};
    // The point (2, 1) is (1, 0) relative to the centre. It turns to (0, -1), and adding the
    // centre back gives (1, 0).
    Rotate2DPoints(in + 2, out, centre, 90.0f, 1);
    EXPECT_NEAR(out[0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.0f, 1e-5f);
}

TEST(Vectors, SmallHelpers)
{
    FVEC3 v(-10, 370, 45);
    // Used as given, 360.7 would turn -10 into 350.7 and 370 into 9.3.
    WrapVectorComponents(v, 360.7f); // the period counts as a whole 360
    ExpectVecNear(v, 350, 10, 45);

    // The numbering runs backwards from the usual order: z is 0, y is 1 and x is 2. Signs are
    // ignored, and a tie between all three goes to x.
    EXPECT_EQ(GetDominantAxis(FVEC3(0, 0, 5)), 0);
    EXPECT_EQ(GetDominantAxis(FVEC3(1, -5, 2)), 1);
    EXPECT_EQ(GetDominantAxis(FVEC3(-5, 1, 1)), 2);
    EXPECT_EQ(GetDominantAxis(FVEC3(3, 3, 3)), 2);

    float offset = 0, segment = 0;
    // The segment angle follows the run from the second point to the third: towards (0, 10) it is
    // 90, towards (10, 0) in the next case it is 0.
    ComputeSegmentAngles({{5, 5, 0}, {0, 0, 0}, {0, 10, 0}}, offset, segment);
    EXPECT_NEAR(segment, 90.0f, 1e-4f);
    EXPECT_NEAR(offset, 0.0f, 1e-4f);
    ComputeSegmentAngles({{5, 10, 0}, {0, 0, 0}, {10, 0, 0}}, offset, segment);
    EXPECT_NEAR(segment, 0.0f, 1e-4f);
    EXPECT_NEAR(offset, -90.0f, 1e-4f);
    ComputeSegmentAngles({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, offset, segment); // zero vectors as they are
    EXPECT_NEAR(segment, 0.0f, 1e-4f);
    EXPECT_NEAR(offset, 0.0f, 1e-4f);
}

TEST(Vectors, FlatConvexPolygons)
{
    const FVEC3 square[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    EXPECT_EQ(IsPolygonFlatConvex(square, 4), 1);
    const FVEC3 lifted[] = {{0, 0, 0}, {1, 0, 0}, {1, 0.5f, 1}, {0, 0, 1}};
    EXPECT_EQ(IsPolygonFlatConvex(lifted, 4), 0);
    // All corners lie at y = 0, so only convexity can fail. The last corner is inside the triangle
    // formed by the other three.
    const FVEC3 dented[] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {1, 0, 0.5f}};
    EXPECT_EQ(IsPolygonFlatConvex(dented, 4), 0);
}

TEST(Vectors, HistoryAllocatesItsSamples)
{
    CFVEC3History history(16);
    EXPECT_EQ(history.m_Count, 16);
    EXPECT_EQ(history.m_Index0, 0);
    EXPECT_EQ(history.m_Index1, 0);
    ASSERT_NE(history.m_Samples, nullptr);
    history.m_Samples[15] = FVEC3(1, 2, 3);
    EXPECT_EQ(history.m_Samples[15], FVEC3(1, 2, 3));
}

TEST(Planes, FromPoints)
{
    FPLANE plane;
    // The order of the points sets the side the normal faces. The edges from the first point are
    // +z and +x, whose cross product is +y, so swapping the last two points would flip the plane.
    plane.FromPoints(FVEC3(0, 5, 0), FVEC3(0, 5, 1), FVEC3(1, 5, 0));
    EXPECT_FLOAT_EQ(plane.b, 1.0f);
    EXPECT_FLOAT_EQ(plane.d, -5.0f);
    EXPECT_FLOAT_EQ(plane.Distance(FVEC3(3, 7, 3)), 2.0f);

    // Points on one line span no plane, and the result is all zeros instead of a division by a
    // zero length.
    plane.FromPoints(FVEC3(0, 0, 0), FVEC3(1, 1, 1), FVEC3(2, 2, 2));
    EXPECT_EQ(plane.a, 0.0f);
    EXPECT_EQ(plane.b, 0.0f);
    EXPECT_EQ(plane.c, 0.0f);
    EXPECT_EQ(plane.d, 0.0f);

    // The normal keeps its length of 2, so d is -(2 * 3) = -6 and distances taken from this plane
    // come out doubled.
    plane.FromNormalAndPoint(FVEC3(0, 2, 0), FVEC3(0, 3, 0)); // not normalised
    EXPECT_FLOAT_EQ(plane.b, 2.0f);
    EXPECT_FLOAT_EQ(plane.d, -6.0f);
}

TEST(Planes, SegmentIntersections)
{
    struct Case
    {
        FVEC3 p0, p1;
        int32_t hit;
        float t;
    };
    // t is the fraction of the way from p0 to p1. A segment stopping at 1e-6 needs t of about
    // 1.000001, which is accepted and clamped to 1, while one stopping at 1e-4 needs about 1.0001
    // and is a miss.
    const Case cases[] = {
        {{0, 1, 0}, {0, -1, 0}, 1, 0.5f},    {{0, 1, 0}, {0, 0, 0}, 1, 1.0f}, // ends on the plane
        {{0, 1, 0}, {0, 1e-6f, 0}, 1, 1.0f},                                  // ends just short: clamped
        {{0, 1, 0}, {0, 1e-4f, 0}, 0, 0},                                     // too short
        {{0, 0, 0}, {0, 1, 0}, 1, 0.0f},                                      // starts on the plane
        {{0, -1, 0}, {0, -2, 0}, 0, 0},                                       // crossing behind the start
        {{0, 1, 0}, {5, 1, 0}, 0, 0},                                         // parallel
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        FVEC3 point(9, 9, 9);
        float t = -9;
        EXPECT_EQ(kGround.IntersectSegment(cases[i].p0, cases[i].p1, point, t), cases[i].hit) << "case " << i;
        // The outputs are checked on a hit only, so callers get no promise about point and t after
        // a miss.
        if (cases[i].hit)
        {
            EXPECT_FLOAT_EQ(t, cases[i].t) << "case " << i;
            const FVEC3 expected = cases[i].p0 + (cases[i].p1 - cases[i].p0) * cases[i].t;
            ExpectVecNear(point, expected.x, expected.y, expected.z);
        }
    }
}

TEST(Planes, RaysLinesAndFacing)
{
    FVEC3 point;
    float t = 0;
    // The ray points away from the plane and still hits it. t is counted in lengths of the
    // direction, so -1 is one step backwards, and a caller wanting forward hits must check the
    // sign.
    EXPECT_EQ(kGround.IntersectRay(FVEC3(0, 1, 0), FVEC3(0, 1, 0), point, t), 1);
    EXPECT_FLOAT_EQ(t, -1.0f); // any sign
    ExpectVecNear(point, 0, 0, 0);
    EXPECT_EQ(kGround.IntersectRay(FVEC3(0, 1, 0), FVEC3(1, 0, 0), point, t), 0);
    // The line is given by two points and has no end: y falls by 1 per unit of t from 2, so the
    // plane is met at t = 2, beyond the second point.
    EXPECT_EQ(kGround.IntersectLine(FVEC3(0, 2, 0), FVEC3(0, 1, 0), point, t), 1);
    EXPECT_FLOAT_EQ(t, 2.0f);

    // A crossing that starts behind the plane is rejected, though the same segment taken the other
    // way hits halfway.
    EXPECT_EQ(kGround.IntersectSegmentFrontFacing(FVEC3(0, -1, 0), FVEC3(0, 1, 0), point, t), 0);
    EXPECT_EQ(kGround.IntersectSegmentFrontFacing(FVEC3(0, 1, 0), FVEC3(0, -1, 0), point, t), 1);
    EXPECT_FLOAT_EQ(t, 0.5f);

    FPLANE flipped;
    kGround.Flip(flipped);
    EXPECT_EQ(flipped.b, -1.0f);
}

TEST(Planes, ClassifySegmentKeepsTheFrontPart)
{
    // Both ends are passed by reference. On a return of 1 the end behind the plane has been moved
    // onto the crossing and the other is left as it was.
    FVEC3 p0(0, 1, 0), p1(0, -1, 0);
    EXPECT_EQ(kGround.ClassifySegment(p0, p1), 1);
    ExpectVecNear(p0, 0, 1, 0);
    ExpectVecNear(p1, 0, 0, 0);

    p0 = FVEC3(0, -1, 0);
    p1 = FVEC3(0, 3, 0);
    EXPECT_EQ(kGround.ClassifySegment(p0, p1), 1);
    ExpectVecNear(p0, 0, 0, 0);
    ExpectVecNear(p1, 0, 3, 0);

    const FVEC3 unchanged[][2] = {{{0, 0, 0}, {0, 5, 0}},  // starts on the plane
                                  {{0, 1, 0}, {4, 1, 0}},  // parallel
                                  {{0, 1, 0}, {0, 2, 0}}}; // never crosses
    for (const auto& segment : unchanged)
    {
        FVEC3 a = segment[0], b = segment[1];
        EXPECT_EQ(kGround.ClassifySegment(a, b), 0);
        EXPECT_EQ(a, segment[0]);
        EXPECT_EQ(b, segment[1]);
    }
}

TEST(Matrices, ZeroRotationLeavesTheMatrixBitForBit)
{
    _MATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = 0.1f * float(i) + 1e-7f;
    _MATRIX before = m;
    m.RotateX(0.0f);
    m.RotateY(0.0f);
    m.RotateZ(0.0f);
    m.ScaleUniform(1.0f);
    // Comparing bytes leaves no tolerance and would even notice a zero that changed sign.
    EXPECT_EQ(std::memcmp(&m, &before, sizeof(m)), 0);
}

TEST(Matrices, QuarterTurnsAboutEachAxis)
{
    _MATRIX m = Identity();
    m.RotateY(90.0f);
    // With row vectors, each row shows where an axis lands: row 0 sends x to +z, and row 2 sends z
    // to -x.
    ExpectMatrixNear(m, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1});
    m = Identity();
    m.RotateX(90.0f);
    ExpectMatrixNear(m, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    m = Identity();
    m.RotateZ(90.0f);
    ExpectMatrixNear(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // m already holds a quarter turn about z. The unchanged result shows that SetRotationZX
    // replaces the rotation, since multiplying would have made a half turn.
    m.SetRotationZX(90.0f, 0.0f);
    ExpectMatrixNear(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(Matrices, ProductTransformAndInverse)
{
    _MATRIX move = Identity();
    move.SetTranslation(FVEC3(1, 0, 0));
    _MATRIX turn = Identity();
    turn.RotateZ(90.0f);
    _MATRIX product = move;
    product.Multiply(turn); // move first, then turn
    FVEC3 out;
    // The origin moves to (1, 0, 0) and is then turned to (0, -1, 0). In the opposite order it
    // would end at (1, 0, 0).
    product.TransformPoint(FVEC3(0, 0, 0), out);
    ExpectVecNear(out, 0, -1, 0);
    // Normals ignore the translation row; adding it would give (0, -2, 0).
    product.TransformNormal(FVEC3(1, 0, 0), out);
    ExpectVecNear(out, 0, -1, 0);

    _MATRIX inverse;
    ASSERT_EQ(product.Inverse(inverse), 1);
    FVEC3 back;
    inverse.TransformPoint(FVEC3(0, -1, 0), back);
    ExpectVecNear(back, 0, 0, 0);

    _MATRIX singular = Identity();
    // Flattening y makes the determinant zero, and Inverse reports this by returning 0.
    singular.Scale(1, 0, 1);
    EXPECT_EQ(singular.Inverse(inverse), 0);

    FVEC3 points[2] = {{1, 2, 3}, {0, 0, 0}};
    // Input and output are the same array, so each point has to be read completely before its
    // result is written.
    move.TransformPoints(2, points, points);
    ExpectVecNear(points[0], 2, 2, 3);
    ExpectVecNear(points[1], 1, 0, 0);
    FVEC3 a(0, 0, 0), b(1, 1, 1);
    move.TransformSegment(a, b);
    ExpectVecNear(a, 1, 0, 0);
    ExpectVecNear(b, 2, 1, 1);

    _MATRIX t;
    for (int i = 0; i < 16; ++i)
        t.m[i / 4][i % 4] = float(i);
    t.Transpose();
    // Elements were filled as 4 * row + column, so [0][3] now holds the old [3][0], which is 12.
    EXPECT_EQ(t.m[0][3], 12.0f);
    EXPECT_EQ(t.m[3][0], 3.0f);
    EXPECT_EQ(t.m[2][1], 6.0f);
}

TEST(Matrices, FourFloatRecords)
{
    _MATRIX m = Identity();
    m.Scale(2, 2, 2);
    m.SetTranslation(1, 1, 1);
    const float in[4] = {1, 2, 3, 3};
    // out[3] must be set before the call, because TransformPoint4 adds the input's fourth float to
    // it: 2 + 3 = 5. TransformNormal4 overwrites it with the input's 3 instead.
    float out[4] = {0, 0, 0, 2};
    m.TransformPoint4(in, out);
    EXPECT_FLOAT_EQ(out[0], 3.0f);
    EXPECT_FLOAT_EQ(out[2], 7.0f);
    EXPECT_FLOAT_EQ(out[3], 5.0f);
    m.TransformNormal4(in, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[3], 3.0f);
}

TEST(Matrices, FromQuaternionClearsTheTranslation)
{
    const float h = std::sqrt(0.5f);
    _MATRIX m = Identity();
    // Set first so that the zeros in the last row prove it was overwritten. A translation
    // therefore has to be set after FromQuaternion.
    m.SetTranslation(5, 5, 5);
    m.FromQuaternion(QUATERNION{0, 0, h, h});
    ExpectMatrixNear(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(Matrices, FromDirection)
{
    _MATRIX m;
    m.FromDirection(FVEC3(1, 0, 0));
    _MATRIX expected = Identity();
    expected.RotateY(90.0f);
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof(m)), 0);

    m.FromDirection(FVEC3(0, 0.6f, 0.8f));
    FVEC3 forward;
    m.TransformNormal(FVEC3(0, 0, 1), forward);
    ExpectVecNear(forward, 0, 0.6f, 0.8f);

    // A length of 2 puts x outside the range that inverse sines and square roots accept. The test
    // asks only that no element is NaN, not for a particular matrix.
    m.FromDirection(FVEC3(2, 0, 0)); // no y-z part and not of unit length
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(std::isnan(m.m[i / 4][i % 4]));

    // Facing +z needs no turn, so only the roll is left and the matrix equals a plain RotateZ.
    m.FromDirectionRoll(FVEC3(0, 0, 1), 90.0f);
    expected = Identity();
    expected.RotateZ(90.0f);
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof(m)), 0);
}

TEST(Matrices, Decompose)
{
    _MATRIX m = Identity();
    m.RotateY(30.0f);
    m.SetTranslation(1, 2, 3);
    FVEC3 position, angles, forward, up, right;
    m.Decompose(&position, &angles, &forward, &up, &right);
    ExpectVecNear(position, 1, 2, 3);
    ExpectVecNear(forward, -0.5f, 0, std::sqrt(0.75f));
    ExpectVecNear(up, 0, 1, 0);
    ExpectVecNear(right, std::sqrt(0.75f), 0, 0.5f);
    // The angles describe the forward vector, not the argument given to RotateY: (-0.5, 0, 0.87)
    // has yaw -30, wrapped to 330. The roll of 20 below reads as 340 in the same way.
    ExpectVecNear(angles, 0, 330, 0, 1e-3f);

    m = Identity();
    m.RotateZ(20.0f);
    // Each output is optional, and a null pointer skips it.
    m.Decompose(nullptr, &angles, nullptr, nullptr, nullptr);
    ExpectVecNear(angles, 0, 0, 340, 1e-3f);
    m.Decompose(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(Quaternions, ProductSlerpAndKeys)
{
    const float h = std::sqrt(0.5f);
    const QUATERNION quarterX{h, 0, 0, h}, quarterY{0, h, 0, h};
    QUATERNION* product = QuaternionMultiplyTemp(quarterX, quarterY);
    EXPECT_NEAR(product->x, 0.5f, 1e-6f);
    EXPECT_NEAR(product->y, 0.5f, 1e-6f);
    // The sign of z depends on the order of the factors: x times y gives +0.5, y times x would
    // give -0.5.
    EXPECT_NEAR(product->z, 0.5f, 1e-6f);
    EXPECT_NEAR(product->w, 0.5f, 1e-6f);
    // This call overwrites what product points to, so a result must be copied before the next
    // multiplication.
    EXPECT_EQ(QuaternionMultiplyTemp(quarterY, quarterX), product); // one shared result

    QUATERNION identity;
    identity.Reset();
    const POSROTKEY a{{0, 0, 0}, identity};
    const POSROTKEY b{{10, 20, 30}, QUATERNION{0, 0, h, h}};
    POSROTKEY key;
    _MATRIX m;
    InterpolateKeysToMatrix(a, b, 0.5f, m, &key);
    ExpectVecNear(key.position, 5, 10, 15);
    // Halfway to a 90 degree turn is 45 degrees, whose quaternion has z = sin(22.5 degrees), about
    // 0.383. Plain averaging without normalising would give 0.354.
    EXPECT_NEAR(key.rotation.z, std::sin(3.14159265f / 8.0f), 1e-6f);
    const float s = std::sqrt(0.5f);
    ExpectMatrixNear(m, {s, -s, 0, 0, s, s, 0, 0, 0, 0, 1, 0, 5, 10, 15, 1});

    POSROTKEY direct;
    InterpolatePositionRotation(a, b, 0.5f, direct);
    EXPECT_EQ(std::memcmp(&direct, &key, sizeof(key)), 0);
    InterpolateKeysToMatrix(a, b, 1.0f, m, nullptr);
    EXPECT_FLOAT_EQ(m.m[3][2], 30.0f);
}

TEST(Quaternions, FromMatrixUndoesFromQuaternion)
{
    // Turns small and large about each axis reach each way of reading the
    // matrix (the trace, or the largest of its diagonal).
    const float h = std::sqrt(0.5f);
    // The half turns have w = 0 and a trace of -1, so w cannot serve as the divisor there and the
    // largest diagonal element must be used.
    const QUATERNION cases[] = {
        {0, 0, 0, 1},
        {h, 0, 0, h},
        {0, h, 0, h},
        {0, 0, h, h},
        {1, 0, 0, 0},
        {0, 1, 0, 0},
        {0, 0, 1, 0},
        {0.5f, -0.5f, 0.5f, -0.5f},
        {0.9f, 0.3f, -0.3f, 0.1f},
        {-0.1f, 0.8f, 0.5f, 0.3f},
        {0.2f, -0.3f, 0.9f, 0.1f},
        {0.1f, 0.2f, 0.3f, 0.9f},
    };
    for (QUATERNION q : cases)
    {
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // The typed values are only roughly of unit length: the squares of 0.2, -0.3, 0.9 and 0.1
        // sum to 0.95.
        q = QUATERNION{q.x / n, q.y / n, q.z / n, q.w / n};
        _MATRIX m;
        m.FromQuaternion(q);
        // Has to follow FromQuaternion, which clears the translation, and shows that reading the
        // rotation back ignores it.
        m.SetTranslation(7.0f, 8.0f, 9.0f);
        QUATERNION back;
        QuaternionFromMatrix(m, back);
        // q and -q are the same turn.
        const float sign = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w < 0.0f ? -1.0f : 1.0f;
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        EXPECT_NEAR(sign * back.x, q.x, 1e-5f);
        EXPECT_NEAR(sign * back.y, q.y, 1e-5f);
        EXPECT_NEAR(sign * back.z, q.z, 1e-5f);
        EXPECT_NEAR(sign * back.w, q.w, 1e-5f);
    }
}

TEST(MatrixStack, SixteenAlignedScratchMatricesThatPairUp)
{
    // The stack is shared by the whole program, so the slot checks below hold only if earlier
    // users popped everything they pushed.
    ASSERT_EQ(MatrixStackDepth(), 0);
    _MATRIX* taken[MATRIX_STACK_SIZE];
    for (int i = 0; i < MATRIX_STACK_SIZE; ++i)
    {
        taken[i] = MatrixStackPush();
        ASSERT_NE(taken[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(taken[i]) % 16, 0u);
        if (i > 0)
        {
            EXPECT_EQ(taken[i], taken[i - 1] + 1);
        }
    }
    EXPECT_EQ(MatrixStackPush(), nullptr); // all in use
    EXPECT_EQ(MatrixStackDepth(), MATRIX_STACK_SIZE);
    MatrixStackPop();
    EXPECT_EQ(MatrixStackPush(), taken[MATRIX_STACK_SIZE - 1]);
    for (int i = 0; i < MATRIX_STACK_SIZE; ++i)
        MatrixStackPop();
    // One pop more than there were pushes is ignored, and the depth stays at 0 instead of going
    // negative.
    MatrixStackPop();
    EXPECT_EQ(MatrixStackDepth(), 0);
}

TEST(MatrixStack, KeyAndTransformHelpersGiveTheirScratchBack)
{
    const float h = std::sqrt(0.5f);
    _MATRIX out;
    MatrixStackPushFromKey(POSROTKEY{{1, 2, 3}, QUATERNION{0, 0, h, h}}, out);
    ExpectMatrixNear(out, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    // Despite the name, nothing stays pushed: the result is in out, and the caller must not pop.
    EXPECT_EQ(MatrixStackDepth(), 0);

    _MATRIX matrix = Identity();
    matrix.SetTranslation(4, 5, 6);
    MatrixStackPushTransform(matrix, ANGLETRANSFORM{90, 90, 0});
    _MATRIX rotation = Identity();
    rotation.RotateY(90.0f);
    rotation.RotateX(90.0f);
    _MATRIX expected = Identity();
    // The existing matrix comes first and the rotation, y before x, is applied after it, so the
    // translation is turned as well.
    expected.SetTranslation(4, 5, 6);
    expected.Multiply(rotation);
    EXPECT_EQ(std::memcmp(&matrix, &expected, sizeof(matrix)), 0);
    EXPECT_EQ(MatrixStackDepth(), 0);
}

TEST(TrackedValues, FrameFlagClearTouchesOnlyEntriesInUse)
{
    TRACKEDVALUETABLE* table = TrackedValuesCreate();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(g_pTrackedValues, table);
    for (const TRACKEDVALUE& entry : table->entries)
        EXPECT_EQ(entry.inUse, 0u);
    // Clearing removes only the bit worth 4, taking 0xF to 0xB. Entry 4 carries the same flags but
    // is not in use, so it must keep them.
    table->entries[3] = {1, 10, 20, 0xF};
    table->entries[4] = {0, 10, 20, 0xF};
    TrackedValuesClearFrameFlags(table);
    EXPECT_EQ(table->entries[3].flags, 0xBu);
    EXPECT_EQ(table->entries[4].flags, 0xFu);
    TrackedValuesClearFrameFlags(nullptr);
    TrackedValuesDelete();
    EXPECT_EQ(g_pTrackedValues, nullptr);
    // The first delete set the global pointer to null, which makes a second one harmless.
    TrackedValuesDelete();
}
