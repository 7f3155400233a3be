/*
 * Builds and combines 4x4 matrices and quaternions for row vectors, v x M, so a translation sits
 * in row 3 and a product applies its left matrix first. Functions whose output may share memory
 * with an input finish reading it, or copy it, before they write. The view matrix rests on the
 * small vector helpers in the middle, while the other functions stand alone. Angles are in
 * radians.
 */
#include "platform/d3dx/D3DXMath.h"

#include <cmath>

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    // Collected apart because out may be m1 or m2, whose elements are still needed for later sums.
    // With two translations along x by 1 and 2, result[3][0] is 1 * 1 + 1 * 2 = 3.
    float result[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[r][c] = m1->m[r][0] * m2->m[0][c] + m1->m[r][1] * m2->m[1][c] + m1->m[r][2] * m2->m[2][c] +
                           m1->m[r][3] * m2->m[3][c];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = result[r][c];
    return out;
}

// Computes the adjugate divided by the determinant. The s minors come from rows 0 and 1, the c
// minors from rows 2 and 3, and both the determinant and the elements reuse them.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* matrix)
{
    const float(*a)[4] = matrix->m;
    // Cofactors through the 2x2 minors of the top and bottom row pairs.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    // Each s minor meets the c minor of the two columns it leaves out: s0 covers columns 0 and 1,
    // c5 columns 2 and 3. For a diagonal of 2, 2, 2, 1, s0 = 4 and c5 = 2 give 8, and r[0][0]
    // becomes 2 * 2 / 8 = 0.5.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Stored before the test, so the caller sees the value even when null is returned.
    if (determinant)
        *determinant = det;
    // Only an exact zero, an infinity or a NaN is refused. A tiny determinant passes and yields
    // very large elements.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    const float k = 1.0f / det;

    // A local result, because a still points into matrix, which may be out.
    float r[4][4];
    r[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
    r[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
    r[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
    r[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
    r[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
    r[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
    r[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
    r[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
    r[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
    r[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
    r[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
    r[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
    r[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
    r[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
    r[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
    r[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = r[i][j];
    return out;
}

namespace
{
D3DXVECTOR3 Subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}
D3DXVECTOR3 CrossProduct(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float DotProduct(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector comes back unchanged instead of being divided by zero. (3, 0, 4) has length 5 and
// becomes (0.6, 0, 0.8).
D3DXVECTOR3 Unit(const D3DXVECTOR3& v)
{
    const float length = std::sqrt(DotProduct(v, v));
    if (length == 0.0f)
        return v;
    return D3DXVECTOR3(v.x / length, v.y / length, v.z / length);
}
} // namespace

// The eye must differ from the target and up must not be parallel to the view direction; otherwise
// a cross product is zero, Unit leaves it so, and the matrix is singular.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    const D3DXVECTOR3 zAxis = Unit(Subtract(*at, *eye));
    const D3DXVECTOR3 xAxis = Unit(CrossProduct(*up, zAxis));
    // Needs no Unit: the cross product of two perpendicular unit vectors already has length 1.
    const D3DXVECTOR3 yAxis = CrossProduct(zAxis, xAxis);
    const D3DXVECTOR3 e = *eye;
    float(*m)[4] = out->m;
    // The camera's axes fill the columns, so a row vector times the matrix gives its dot product
    // with each axis.
    m[0][0] = xAxis.x;
    m[0][1] = yAxis.x;
    m[0][2] = zAxis.x;
    m[0][3] = 0.0f;
    m[1][0] = xAxis.y;
    m[1][1] = yAxis.y;
    m[1][2] = zAxis.y;
    m[1][3] = 0.0f;
    m[2][0] = xAxis.z;
    m[2][1] = yAxis.z;
    m[2][2] = zAxis.z;
    m[2][3] = 0.0f;
    // Moves the eye to the origin. With the eye at (0, 0, -5) looking at the origin, m[3][2] is 5,
    // so the world origin ends up 5 units ahead.
    m[3][0] = -DotProduct(xAxis, e);
    m[3][1] = -DotProduct(yAxis, e);
    m[3][2] = -DotProduct(zAxis, e);
    m[3][3] = 1.0f;
    return out;
}

// The aspect must not be zero and the two plane distances must differ, as both lead to divisions.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar)
{
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    // View depth zNear maps to 0 and zFar to 1 after the division by w. For planes 1 and 101,
    // depth is 1.01 and m[3][2] is -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1.
    const float depth = zFar / (zFar - zNear);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = 0.0f;
    out->m[0][0] = xScale;
    out->m[1][1] = yScale;
    out->m[2][2] = depth;
    // Copies view z into w, which makes the later division shrink distant things.
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zNear * depth;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // Read first, since out may be v. Row 3 is left out, so translation has no effect, and the
    // result is not normalised.
    const float x = v->x, y = v->y, z = v->z;
    out->x = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0];
    out->y = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1];
    out->z = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2];
    return out;
}

// Expects unit quaternions, as their dot product is taken for the cosine of the angle between
// them. Nothing is normalised here.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t)
{
    float cosine = q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
    float sign = 1.0f;
    if (cosine < 0.0f)
    {
        // A quaternion and its negative are the same rotation, so a negative cosine means the
        // other sign of q2 is nearer. The flip is carried by the weight w2.
        cosine = -cosine;
        sign = -1.0f;
    }
    float w1 = 1.0f - t;
    float w2 = t;
    // Nearly equal rotations: the sine below would vanish, and a straight blend is as good.
    if (1.0f - cosine > 1e-6f)
    {
        // A cosine that rounding pushed just above 1 fails the test above, so acos stays within
        // its domain. At cosine 0.5 and t = 0.5, theta is 60 degrees and both weights are about
        // 0.577.
        const float theta = std::acos(cosine);
        const float sine = std::sin(theta);
        w1 = std::sin((1.0f - t) * theta) / sine;
        w2 = std::sin(t * theta) / sine;
    }
    w2 *= sign;
    // Copies, because out may be q1 or q2 and each component is written before the next is
    // computed.
    const D3DXQUATERNION a = *q1, b = *q2;
    out->x = w1 * a.x + w2 * b.x;
    out->y = w1 * a.y + w2 * b.y;
    out->z = w1 * a.z + w2 * b.z;
    out->w = w1 * a.w + w2 * b.w;
    return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                       const D3DXQUATERNION* q2)
{
    // Hamilton product q2 q1.
    const D3DXQUATERNION a = *q2, b = *q1;
    out->x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    out->y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    out->z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    out->w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    return out;
}
