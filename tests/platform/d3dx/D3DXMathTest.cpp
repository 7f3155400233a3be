/*
 * Checks matrix, vector and quaternion functions against results worked out by hand. Matrices are
 * written row by row and act on row vectors, so translation sits in the last row. Each test builds
 * its own inputs, calls the function under test and compares within a tolerance, through
 * ExpectMatrixNear for matrices and ExpectQuaternionNear for quaternions. The tests share no state
 * and can run in any order.
 */
#include "platform/d3dx/D3DXMath.h"

#include "support/ExpectMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// Maps a flat list to rows and columns: index 14 goes to row 14 / 4 = 3, column 14 % 4 = 2, the z
// translation. A list shorter than 16 compiles and leaves the rest zero.
D3DXMATRIX MakeMatrix(const float (&values)[16])
{
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = values[i];
    return m;
}

// Compares component by component, so q and -q do not match even though they describe the same
// rotation.
void ExpectQuaternionNear(const D3DXQUATERNION& q, float x, float y, float z, float w)
{
    EXPECT_NEAR(q.x, x, 1e-5f);
    EXPECT_NEAR(q.y, y, 1e-5f);
    EXPECT_NEAR(q.z, z, 1e-5f);
    EXPECT_NEAR(q.w, w, 1e-5f);
}
} // namespace

TEST(D3DXMath, MultiplyIsRowByColumnAndMayAliasItsInput)
{
    const D3DXMATRIX a = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const D3DXMATRIX b = MakeMatrix({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1});
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, &a, &b);
    // Column c of b scales column c of a; row 3 of b adds a[r][3] x (10, 20, 30).
    ExpectMatrixNear(out, {41, 84, 129, 4, 85, 172, 261, 8, 129, 260, 393, 12, 173, 348, 525, 16});

    D3DXMATRIX aliased = a;
    D3DXMatrixMultiply(&aliased, &aliased, &b);
    ExpectMatrixNear(aliased, {41, 84, 129, 4, 85, 172, 261, 8, 129, 260, 393, 12, 173, 348, 525, 16});
}

TEST(D3DXMath, InverseOfScaleAndTranslation)
{
    // The determinant is the diagonal product 2 x 4 x 8 x 1 = 64. The inverse's translation is the
    // negated offset over the scale: -1/2, -2/4, -3/8.
    const D3DXMATRIX m = MakeMatrix({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1});
    D3DXMATRIX inverse;
    float determinant = 0.0f;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
    EXPECT_FLOAT_EQ(determinant, 64.0f);
    ExpectMatrixNear(inverse, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1});
}

TEST(D3DXMath, InverseTimesMatrixIsIdentity)
{
    const D3DXMATRIX m = MakeMatrix({4, 7, 2, 3, 0, 5, -1, 2, 1, 0, 3, -2, 2, 1, 0, 6});
    D3DXMATRIX inverse, product;
    float determinant = 0.0f;
    // A fatal assertion, because the product below would otherwise read an inverse that was never
    // filled in.
    ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &m), nullptr);
    D3DXMatrixMultiply(&product, &m, &inverse);
    ExpectMatrixNear(product, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-5f);
    // Cofactor expansion along the first row gives 175.
    EXPECT_NEAR(determinant, 175.0f, 1e-3f);
}

TEST(D3DXMath, InverseOfSingularMatrixIsNullAndLeavesOutputAlone)
{
    // Row 1 is twice row 0, which makes the determinant zero.
    const D3DXMATRIX m = MakeMatrix({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
    D3DXMATRIX out = MakeMatrix({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    // Starts nonzero so that the later check for 0 proves the determinant is written even when
    // inversion fails.
    float determinant = 5.0f;
    EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &m), nullptr);
    EXPECT_EQ(determinant, 0.0f);
    EXPECT_EQ(out.m[0][0], 9.0f);
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &m), nullptr);
}

TEST(D3DXMath, LookAtLHAlongPositiveZ)
{
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The last row holds the negated dot products of the eye with the camera axes; for z that is
    // -(-5) = 5.
    ExpectMatrixNear(view, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1});
}

TEST(D3DXMath, LookAtLHAlongPositiveXFromAnOffsetEye)
{
    // Looking down +x with y up: the camera's right is -z, its forward +x.
    const D3DXVECTOR3 eye(2, 0, 0), at(10, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // Right, up and forward fill the first three columns, not rows, so right's -z appears at
    // m[2][0].
    ExpectMatrixNear(view, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -2, 1});
}

TEST(D3DXMath, PerspectiveFovLHMapsNearToZeroAndFarToOne)
{
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 2.0f, 2.0f, 1.0f, 11.0f);
    // The y scale is cot(45 degrees) = 1 and the x scale is that over the aspect, 0.5. Depth uses
    // 11 / (11 - 1) = 1.1 and -1 x 1.1.
    ExpectMatrixNear(projection, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0});
    for (float z : {1.0f, 11.0f})
    {
        // Transforms the row vector (0, 0, z, 1). At z = 11 depth is 12.1 - 1.1 = 11 and w is 11,
        // giving 1.
        const float depth = z * projection.m[2][2] + projection.m[3][2];
        const float w = z * projection.m[2][3];
        EXPECT_NEAR(depth / w, z == 1.0f ? 0.0f : 1.0f, 1e-6f);
    }
}

TEST(D3DXMath, TransformNormalIgnoresTranslation)
{
    const D3DXMATRIX m = MakeMatrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 100, 200, 300, 1});
    D3DXVECTOR3 v(1, 2, 3);
    // Input and output are the same vector: y needs the original x of 1, and reading the new x of
    // -2 would give -2.
    D3DXVec3TransformNormal(&v, &v, &m);
    EXPECT_FLOAT_EQ(v.x, -2.0f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    EXPECT_FLOAT_EQ(v.z, 6.0f);
}

TEST(D3DXMath, SlerpHalfwayAndEnds)
{
    const float h = std::sqrt(0.5f);
    const D3DXQUATERNION identity{0, 0, 0, 1};
    const D3DXQUATERNION quarterY{0, h, 0, h}; // 90 degrees about y
    D3DXQUATERNION out;
    D3DXQuaternionSlerp(&out, &identity, &quarterY, 0.5f);
    // Halfway is 45 degrees about y, and a quaternion stores half the angle, hence pi / 8.
    ExpectQuaternionNear(out, 0, std::sin(kPi / 8.0f), 0, std::cos(kPi / 8.0f));
    D3DXQuaternionSlerp(&out, &identity, &quarterY, 0.0f);
    ExpectQuaternionNear(out, 0, 0, 0, 1);
    D3DXQuaternionSlerp(&out, &identity, &quarterY, 1.0f);
    ExpectQuaternionNear(out, 0, h, 0, h);
}

TEST(D3DXMath, SlerpTakesTheShorterArc)
{
    const float h = std::sqrt(0.5f);
    const D3DXQUATERNION identity{0, 0, 0, 1};
    const D3DXQUATERNION negatedQuarterY{0, -h, 0, -h}; // the same rotation, other hemisphere
    D3DXQUATERNION out;
    // The dot product of the inputs is negative, so one must be negated first. Without that, the
    // halfway point would be about (0, -0.924, 0, 0.383).
    D3DXQuaternionSlerp(&out, &identity, &negatedQuarterY, 0.5f);
    ExpectQuaternionNear(out, 0, std::sin(kPi / 8.0f), 0, std::cos(kPi / 8.0f));
}

TEST(D3DXMath, SlerpOfEqualRotationsIsThatRotation)
{
    // The squares of x, y and z sum to 0.14, so this w gives unit length.
    const D3DXQUATERNION q{0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f)};
    D3DXQUATERNION out;
    // The usual slerp weights divide by the sine of the angle between the inputs, which is zero or
    // nearly so here.
    D3DXQuaternionSlerp(&out, &q, &q, 0.3f);
    ExpectQuaternionNear(out, q.x, q.y, q.z, q.w);
}

TEST(D3DXMath, MultiplyIsFirstRotationThenSecond)
{
    const float h = std::sqrt(0.5f);
    const D3DXQUATERNION quarterX{h, 0, 0, h};
    const D3DXQUATERNION quarterY{0, h, 0, h};
    D3DXQUATERNION out;
    D3DXQuaternionMultiply(&out, &quarterX, &quarterY);
    // Only the sign of z depends on the order: x then y gives -0.5, y then x gives 0.5.
    ExpectQuaternionNear(out, 0.5f, 0.5f, -0.5f, 0.5f);
    D3DXQuaternionMultiply(&out, &quarterY, &quarterX);
    ExpectQuaternionNear(out, 0.5f, 0.5f, 0.5f, 0.5f);
}
