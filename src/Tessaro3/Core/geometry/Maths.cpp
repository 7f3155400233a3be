/*
 * Implements plane tests, row-vector 4x4 matrices, quaternions, angle conversions and two small
 * global stores. Matrix inversion, multiplication and direction transforms, and the quaternion
 * blend and product, go through D3DX by copying values into its types and back, while the other
 * operations are worked out here. The Rotate calls and FromQuaternion share one sense of rotation,
 * which QuaternionFromMatrix and Decompose depend on. Keyframes flow from interpolation to a
 * quaternion, then to a matrix, with the translation written last. The scratch matrix stack, the
 * shared quaternion result and the tracked-value table are unguarded global state, so their
 * callers must not overlap.
 */
#include "Tessaro3/Core/geometry/Maths.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "platform/d3dx/D3DXMath.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979323846f;
constexpr int32_t kMatrixStackCategory = 69;

// The engine's types and the maths library's are the same bytes; copying keeps
// the compiler's aliasing rules intact at no real cost.
D3DXMATRIX ToD3DX(const _MATRIX& m)
{
    D3DXMATRIX out;
    std::memcpy(out.m, m.m, sizeof(out.m));
    return out;
}
void FromD3DX(_MATRIX& out, const D3DXMATRIX& m)
{
    std::memcpy(out.m, m.m, sizeof(out.m));
}
D3DXQUATERNION ToD3DX(const QUATERNION& q)
{
    return D3DXQUATERNION{q.x, q.y, q.z, q.w};
}
QUATERNION FromD3DX(const D3DXQUATERNION& q)
{
    return QUATERNION{q.x, q.y, q.z, q.w};
}

// acos that tolerates a dot product a rounding step outside [-1, 1].
float AcosDegrees(float cosine)
{
    // std::acos gives NaN outside [-1, 1], and the dot of two normalised vectors can come out as
    // 1.0000001, so the input is clamped first.
    if (cosine > 1.0f)
        cosine = 1.0f;
    else if (cosine < -1.0f)
        cosine = -1.0f;
    return std::acos(cosine) * kRadiansToDegrees;
}

// Removes whole periods by truncation. A negative value is measured down from the period, so -30
// with period 360 gives 360 - 30 = 330. An exact negative multiple gives the period itself, not 0.
float WrapPositive(float v, float period)
{
    if (v >= 0.0f)
        return v - period * std::trunc(v / period);
    const float magnitude = std::fabs(v);
    return period - (magnitude - period * std::trunc(magnitude / period));
}

// Maps [-1, 1] to a signed byte, truncating toward zero: 0.5 becomes 63 and -1 becomes -127,
// stored as 0x81. The caller must keep v in that range, because a larger one does not fit the
// byte.
uint8_t PackComponent(float v)
{
    return uint8_t(int8_t(int32_t(v * 127.0f)));
}

// The cast through int8_t restores the sign: 0x81 reads as -127 and gives -1. Higher bits are
// masked off, so callers can pass a shifted word.
float UnpackComponent(uint32_t bits)
{
    return float(int8_t(uint8_t(bits & 0xFFu))) / 127.0f;
}

// The address as allocated, which is the one to free. s_MatrixStackBase is the aligned address
// inside the same block and must not be passed to the deallocator.
uint8_t* s_MatrixStackBlock = nullptr;
_MATRIX* s_MatrixStackBase = nullptr;
int32_t s_MatrixStackCount = 0;

// Holds the result of QuaternionMultiplyTemp; its address is handed out, so each call changes what
// earlier callers see.
QUATERNION s_QuaternionTemp = {0.0f, 0.0f, 0.0f, 1.0f};

// The scratch matrices exist before the program's entry and go at exit.
struct MatrixStackLifetime
{
    MatrixStackLifetime() { MatrixStackCreate(); }
    ~MatrixStackLifetime() { MatrixStackRelease(); }
};
// Declared after the stack's variables. Those have constant initialisers, set before any
// constructor runs, so they cannot wipe out what MatrixStackCreate stores here.
MatrixStackLifetime s_MatrixStackLifetime;
} // namespace

TRACKEDVALUETABLE* g_pTrackedValues = nullptr;

float Length(const FVEC3& v)
{
    return std::sqrt(Dot(v, v));
}

FVEC3 Normalised(const FVEC3& v)
{
    const float length = Length(v);
    // Guards the division. A vector so short that its squares underflow to zero also comes back
    // unchanged, so callers cannot assume a unit result.
    if (length == 0.0f)
        return v;
    return FVEC3(v.x / length, v.y / length, v.z / length);
}

void Normalise(FVEC3& v)
{
    v = Normalised(v);
}

// ---------------------------------------------------------------- planes

void FPLANE::FromPoints(const FVEC3& p0, const FVEC3& p1, const FVEC3& p2)
{
    // The winding sets the front: (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1). Points on one
    // line give a zero normal, and the ray test then reports no hit.
    const FVEC3 normal = Normalised(Cross(p1 - p0, p2 - p0));
    a = normal.x;
    b = normal.y;
    c = normal.z;
    d = -Dot(normal, p0);
}

// The normal is stored as given, so Distance is a true length only if it is a unit vector. With
// normal (0,1,0) and point (3,2,5), d is -2, and a point at y = 5 lies 3 in front.
void FPLANE::FromNormalAndPoint(const FVEC3& normal, const FVEC3& point)
{
    a = normal.x;
    b = normal.y;
    c = normal.z;
    d = -Dot(normal, point);
}

// Treats the ray as an endless line: t is counted in lengths of direction and may be negative. For
// the plane z = 0, origin z = 5 and direction z = -2, t = -5 / -2 = 2.5. A parallel ray returns 0
// even when it lies in the plane, and the outputs are then untouched.
int32_t FPLANE::IntersectRay(const FVEC3& origin, const FVEC3& direction, FVEC3& point, float& t) const
{
    const float along = Dot(Normal(), direction);
    if (along == 0.0f)
        return 0;
    const float distance = Distance(origin);
    // An origin that is already on the plane within tolerance is returned exactly, which avoids
    // moving it by a tiny rounded step.
    if (std::fabs(distance) < FLOAT_TOLERANCE)
    {
        point = origin;
        t = 0.0f;
        return 1;
    }
    t = -distance / along;
    point = origin + direction * t;
    return 1;
}

int32_t FPLANE::IntersectLine(const FVEC3& p0, const FVEC3& p1, FVEC3& point, float& t) const
{
    return IntersectRay(p0, p1 - p0, point, t);
}

int32_t FPLANE::IntersectSegment(const FVEC3& p0, const FVEC3& p1, FVEC3& point, float& t) const
{
    // The hit goes to locals first, so point and t keep their old values when the segment misses.
    FVEC3 hit;
    float hitT;
    if (!IntersectLine(p0, p1, hit, hitT))
        return 0;
    if (hitT < -FLOAT_TOLERANCE || hitT > 1.0f + FLOAT_TOLERANCE)
        return 0;
    // A hit accepted through the tolerance may lie just past an end. Clamping t and rebuilding the
    // point from it keeps the result on the segment.
    if (hitT < 0.0f)
        hitT = 0.0f;
    else if (hitT > 1.0f)
        hitT = 1.0f;
    t = hitT;
    point = p0 + (p1 - p0) * hitT;
    return 1;
}

int32_t FPLANE::IntersectSegmentFrontFacing(const FVEC3& p0, const FVEC3& p1, FVEC3& point, float& t) const
{
    // Accepts only segments that run against the normal, from front to back. Writing the test as a
    // negated less-than also rejects NaN.
    if (!(Dot(Normal(), p1 - p0) < 0.0f))
        return 0;
    return IntersectSegment(p0, p1, point, t);
}

// Cuts a crossing segment in place. A negative side moves p0 to the crossing, a positive one moves
// p1. With p0 at z = -1, p1 at z = 3 and the plane z = 0, t = 1 / 4 and p0 moves to z = 0. A
// result of 0 means nothing was changed; it does not tell which side the segment is on.
int32_t FPLANE::ClassifySegment(FVEC3& p0, FVEC3& p1) const
{
    const float distance = Distance(p0);
    const int32_t side = SignWithTolerance(distance);
    if (side == 0)
        return 0;
    const FVEC3 direction = p1 - p0;
    const float along = Dot(Normal(), direction);
    if (along == 0.0f)
        return 0;
    const float t = -distance / along;
    if (t < 0.0f || t > 1.0f)
        return 0;
    const FVEC3 crossing = p0 + direction * t;
    if (side < 0)
        p0 = crossing;
    else
        p1 = crossing;
    return 1;
}

// ---------------------------------------------------------------- matrices

void _MATRIX::Identity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

void _MATRIX::Copy(const _MATRIX& other)
{
    // memmove, unlike memcpy, permits copying a matrix onto itself.
    std::memmove(m, other.m, sizeof(m));
}

void _MATRIX::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
        {
            const float value = m[r][c];
            m[r][c] = m[c][r];
            m[c][r] = value;
        }
}

int32_t _MATRIX::Inverse(_MATRIX& out) const
{
    const D3DXMATRIX source = ToD3DX(*this);
    D3DXMATRIX result;
    // D3DX returns null for a matrix that has no inverse, and out is then left alone. The source
    // is a copy, so out may be this same matrix.
    if (!D3DXMatrixInverse(&result, nullptr, &source))
        return 0;
    FromD3DX(out, result);
    return 1;
}

// Stores this times other. With row vectors that means other takes effect after what the matrix
// already does.
void _MATRIX::Multiply(const _MATRIX& other)
{
    D3DXMATRIX self = ToD3DX(*this);
    const D3DXMATRIX right = ToD3DX(other);
    D3DXMatrixMultiply(&self, &self, &right);
    FromD3DX(*this, self);
}

void _MATRIX::SetTranslation(float x, float y, float z)
{
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
}

// Touches just the three diagonal elements, so it acts as a plain axis scale when the upper 3x3
// part is still diagonal. Call it before rotating.
void _MATRIX::Scale(float x, float y, float z)
{
    m[0][0] *= x;
    m[1][1] *= y;
    m[2][2] *= z;
}

void _MATRIX::ScaleUniform(float s)
{
    if (s == 1.0f)
        return;
    Scale(s, s, s);
}

// Multiplies a rotation on the right, so it follows the transforms already present. The loop
// includes row 3, which means an existing translation is rotated too. At 90 degrees the y axis
// goes to -z and z goes to +y.
void _MATRIX::RotateX(float degrees)
{
    if (degrees == 0.0f)
        return;
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    for (int r = 0; r < 4; ++r)
    {
        const float m1 = m[r][1], m2 = m[r][2];
        m[r][1] = c * m1 + s * m2;
        m[r][2] = c * m2 - s * m1;
    }
}

// Same scheme in the x-z columns: at 90 degrees the x axis goes to +z and z goes to -x.
void _MATRIX::RotateY(float degrees)
{
    if (degrees == 0.0f)
        return;
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    for (int r = 0; r < 4; ++r)
    {
        const float m0 = m[r][0], m2 = m[r][2];
        m[r][0] = c * m0 - s * m2;
        m[r][2] = c * m2 + s * m0;
    }
}

// Same scheme in the x-y columns: at 90 degrees the x axis goes to -y and y goes to +x.
void _MATRIX::RotateZ(float degrees)
{
    if (degrees == 0.0f)
        return;
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    for (int r = 0; r < 4; ++r)
    {
        const float m0 = m[r][0], m1 = m[r][1];
        m[r][0] = c * m0 + s * m1;
        m[r][1] = c * m1 - s * m0;
    }
}

void _MATRIX::SetRotationZX(float zDegrees, float xDegrees)
{
    // The Rotate calls accumulate, so old contents must be cleared first. The z rotation is
    // applied before the x rotation.
    Identity();
    RotateZ(zDegrees);
    RotateX(xDegrees);
}

void _MATRIX::FromDirection(const FVEC3& direction)
{
    Identity();
    // Close to the x axis the y-z part is nearly zero, and dividing by it would turn rounding
    // noise into a large tilt. A quarter turn is used directly instead.
    if (std::fabs(direction.x - 1.0f) <= 0.0001f)
    {
        RotateY(90.0f);
        return;
    }
    if (std::fabs(direction.x + 1.0f) <= 0.0001f)
    {
        RotateY(-90.0f);
        return;
    }
    // A direction along x that is not of unit length has no y-z part: no tilt then.
    const float yz = std::sqrt(direction.y * direction.y + direction.z * direction.z);
    const float length = Length(direction);
    // The zero vector gives 0 for both angles and leaves the identity. For (0.6, 0, 0.8) the tilt
    // is 0 and the turn is asin(0.6), about 36.9 degrees.
    const float tilt = yz > 0.0f ? std::asin(direction.y / yz) * kRadiansToDegrees : 0.0f;
    const float turn = length > 0.0f ? std::asin(direction.x / length) * kRadiansToDegrees : 0.0f;
    RotateX(tilt);
    RotateY(turn);
}

void _MATRIX::FromDirectionRoll(const FVEC3& direction, float rollDegrees)
{
    FromDirection(direction);
    RotateZ(rollDegrees);
}

// Expects a unit quaternion: element [3][3] is its squared length, and any other length scales the
// matrix. (0, 0, 0.7071, 0.7071) gives [0][1] = -1 and [1][0] = 1, the same as RotateZ(90). Row 3
// is zeroed, so a translation must be set afterwards.
void _MATRIX::FromQuaternion(const QUATERNION& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    m[0][0] = xx - yy - zz + ww;
    m[0][1] = 2.0f * (x * y - z * w);
    m[0][2] = 2.0f * (x * z + y * w);
    m[0][3] = 0.0f;
    m[1][0] = 2.0f * (x * y + z * w);
    m[1][1] = yy + ww - xx - zz;
    m[1][2] = 2.0f * (y * z - x * w);
    m[1][3] = 0.0f;
    m[2][0] = 2.0f * (x * z - y * w);
    m[2][1] = 2.0f * (y * z + x * w);
    m[2][2] = zz + ww - xx - yy;
    m[2][3] = 0.0f;
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = xx + yy + zz + ww;
}

// Row 3 takes no part, so directions are rotated and scaled but not moved. in and out may be the
// same vector.
void _MATRIX::TransformNormal(const FVEC3& in, FVEC3& out) const
{
    const D3DXMATRIX matrix = ToD3DX(*this);
    const D3DXVECTOR3 v(in.x, in.y, in.z);
    D3DXVECTOR3 result;
    D3DXVec3TransformNormal(&result, &v, &matrix);
    out = FVEC3(result.x, result.y, result.z);
}

void _MATRIX::TransformPoint(const FVEC3& in, FVEC3& out) const
{
    // The input is read in full before out is written, which TransformSegment needs because it
    // passes the same vector as both. Column 3 is not used and there is no divide by w.
    const float x = in.x, y = in.y, z = in.z;
    out.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    out.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    out.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
}

void _MATRIX::TransformPoints(int32_t count, const FVEC3* in, FVEC3* out) const
{
    for (int32_t i = 0; i < count; ++i)
        TransformPoint(in[i], out[i]);
}

void _MATRIX::TransformSegment(FVEC3& a, FVEC3& b) const
{
    TransformPoint(a, a);
    TransformPoint(b, b);
}

void _MATRIX::TransformPoint4(const float in[4], float out[4]) const
{
    const float fourth = in[3];
    FVEC3 point;
    TransformPoint(FVEC3(in[0], in[1], in[2]), point);
    out[0] = point.x;
    out[1] = point.y;
    out[2] = point.z;
    // This adds to what is there, so the caller must have given out[3] a value beforehand.
    out[3] += fourth;
}

void _MATRIX::TransformNormal4(const float in[4], float out[4]) const
{
    // Read before out is written, so in and out may be the same array.
    const float fourth = in[3];
    FVEC3 direction;
    TransformNormal(FVEC3(in[0], in[1], in[2]), direction);
    out[0] = direction.x;
    out[1] = direction.y;
    out[2] = direction.z;
    out[3] = fourth;
}

void _MATRIX::Decompose(FVEC3* position, FVEC3* angles, FVEC3* forward, FVEC3* up, FVEC3* right) const
{
    FVEC3 axisForward, axisUp, axisRight;
    // Transforming the unit axes yields rows 2, 1 and 0 of the matrix, so any scale in it stays in
    // the returned axes.
    TransformNormal(FVEC3(0.0f, 0.0f, 1.0f), axisForward);
    TransformNormal(FVEC3(0.0f, 1.0f, 0.0f), axisUp);
    TransformNormal(FVEC3(1.0f, 0.0f, 0.0f), axisRight);
    if (position)
        *position = GetTranslation();
    if (forward)
        *forward = axisForward;
    if (up)
        *up = axisUp;
    if (right)
        *right = axisRight;
    if (!angles)
        return;

    FVEC3 result;
    GetDirectionAngles(axisForward, result);
    // Builds the orientation with the same forward axis but no roll. The signs are negated because
    // pitch and yaw run opposite to the Rotate calls. Roll is then the angle between this up axis
    // and the real one.
    _MATRIX unturn;
    unturn.Identity();
    unturn.RotateX(-result.x);
    unturn.RotateY(-result.y);
    FVEC3 turnedUp, turnedRight;
    unturn.TransformNormal(FVEC3(0.0f, 1.0f, 0.0f), turnedUp);
    unturn.TransformNormal(FVEC3(1.0f, 0.0f, 0.0f), turnedRight);
    const float cosine = Dot(turnedUp, axisUp);
    float roll = (cosine < -1.0f || cosine > 1.0f) ? 0.0f : std::acos(cosine) * kRadiansToDegrees;
    // The cosine gives only 0 to 180 degrees; the side the up axis leans to decides the other
    // half. After RotateZ(30) on an identity matrix, up is (0.5, 0.866, 0), the dot with right is
    // 0.5, and roll becomes 360 - 30 = 330.
    if (Dot(turnedRight, axisUp) > 0.0f)
        roll = 360.0f - roll;
    result.z = roll;
    // fmod turns a full 360 into 0, and fabs drops the sign of a negative zero.
    angles->x = std::fabs(std::fmod(result.x, 360.0f));
    angles->y = std::fabs(std::fmod(result.y, 360.0f));
    angles->z = std::fabs(std::fmod(result.z, 360.0f));
}

// ---------------------------------------------------------------- vectors and angles

void SplineInterpolate(const FVEC3& p0, const FVEC3& p1, const FVEC3& p2, const FVEC3& p3, float t,
                       FVEC3& out)
{
    // The ends are returned exactly, free of rounding, so neighbouring pieces of a curve meet at
    // the same point.
    if (t == 0.0f)
    {
        out = p1;
        return;
    }
    if (t == 1.0f)
    {
        out = p2;
        return;
    }
    const float t2 = t * t;
    const float t3 = t2 * t;
    // Catmull-Rom weights, which add up to 1. At t = 0.5 they are -0.0625, 0.5625, 0.5625 and
    // -0.0625, so the outer points only bend the curve between p1 and p2.
    const float w0 = t2 - t3 * 0.5f - t * 0.5f;
    const float w1 = 1.5f * t3 - 2.5f * t2 + 1.0f;
    const float w2 = t * 0.5f + 2.0f * t2 - 1.5f * t3;
    const float w3 = t3 * 0.5f - t2 * 0.5f;
    out = p0 * w0 + p1 * w1 + p2 * w2 + p3 * w3;
}

// Rotates about the origin and then adds the offset; a null offset means none. At 90 degrees (1,
// 0) becomes (0, -1) plus the offset. Each pair is read before it is written, so in and out may be
// the same array.
void Rotate2DVertices(const float* in, float* out, const float* offset, float degrees, int32_t count)
{
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    const float ox = offset ? offset[0] : 0.0f;
    const float oy = offset ? offset[1] : 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float x = in[2 * i], y = in[2 * i + 1];
        out[2 * i] = ox + c * x + s * y;
        out[2 * i + 1] = oy + c * y - s * x;
    }
}

// Differs from Rotate2DVertices in that the centre is subtracted first and stays fixed. At 90
// degrees about (1, 1), the point (2, 1) goes to (1, 0).
void Rotate2DPoints(const float* in, float* out, const float* centre, float degrees, int32_t count)
{
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    const float cx = centre ? centre[0] : 0.0f;
    const float cy = centre ? centre[1] : 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float x = in[2 * i] - cx, y = in[2 * i + 1] - cy;
        out[2 * i] = cx + c * x + s * y;
        out[2 * i + 1] = cy + c * y - s * x;
    }
}

float WrapAngle360(float degrees)
{
    return WrapPositive(degrees, 360.0f);
}

// Yaw is measured from +z toward +x, so (1, 0, 0) has yaw 90. Pitch is negative upward before
// wrapping, so (0, 1, 0) gives 270. The length does not matter, and the zero vector gives zero
// angles.
void GetDirectionAngles(const FVEC3& direction, FVEC3& angles)
{
    const float yaw = std::atan2(direction.x, direction.z) * kRadiansToDegrees;
    const float flat = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const float pitch = -std::atan2(direction.y, flat) * kRadiansToDegrees;
    angles.x = WrapAngle360(pitch);
    angles.y = WrapAngle360(yaw);
    angles.z = 0.0f;
}

void GetAnglesBetweenPoints(const FVEC3& a, const FVEC3& b, FVEC3& angles)
{
    // The angles are those of looking from b toward a; swapping the points reverses the direction.
    GetDirectionAngles(a - b, angles);
}

// Undoes GetDirectionAngles up to length: pitch 270 gives y = sin(-270 degrees) = 1. The result is
// a unit vector.
void DirectionFromAngles(const FVEC3& angles, FVEC3& direction)
{
    const float yaw = angles.y * kDegreesToRadians;
    const float p = -angles.x * kDegreesToRadians;
    const float cp = std::cos(p);
    direction.x = std::sin(yaw) * cp;
    direction.y = std::sin(p);
    direction.z = cp * std::cos(yaw);
}

void WrapVectorComponents(FVEC3& v, float period)
{
    // The fraction of the period is dropped before use, so 10.7 wraps by 10 and a component of -3
    // becomes 7. The period must not be negative, since it is converted to unsigned.
    const float whole = float(uint32_t(period));
    // A period below one whole unit cannot wrap anything.
    if (whole == 0.0f)
        return;
    v.x = WrapPositive(v.x, whole);
    v.y = WrapPositive(v.y, whole);
    v.z = WrapPositive(v.z, whole);
}

// The codes run backwards: 0 is z, 1 is y and 2 is x. z must beat both others strictly and y must
// beat x, so the zero vector and a tie of x with y as the largest give 2.
int32_t GetDominantAxis(const FVEC3& v)
{
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (az > ax && az > ay)
        return 0;
    if (ay > ax)
        return 1;
    return 2;
}

// segmentAngle is the elevation of a to b: 90 straight up, 0 level, -90 straight down. offsetAngle
// uses the opposite sign, so a point directly above the middle gives -90. Coinciding points
// normalise to zero and give an angle of about 0.
void ComputeSegmentAngles(const SEGMENTANGLEQUERY& query, float& offsetAngle, float& segmentAngle)
{
    const FVEC3 along = Normalised(query.b - query.a);
    segmentAngle = 90.0f - AcosDegrees(along.y);
    const FVEC3 middle = (query.a + query.b) * 0.5f;
    const FVEC3 across = Normalised(query.point - middle);
    offsetAngle = AcosDegrees(across.y) - 90.0f;
}

// Compares each corner's normal with the one before it, allowing about 2.2 degrees between them. A
// corner turning the other way flips its normal and fails. Three points in a row on one line give
// a zero normal, whose dot of 0 also fails. Fewer than three points pass.
int32_t IsPolygonFlatConvex(const FVEC3* points, int32_t count)
{
    if (count < 3)
        return 1;
    FVEC3 previous{};
    for (int32_t i = 0; i < count; ++i)
    {
        const FVEC3& p = points[i];
        const FVEC3& q = points[(i + 1) % count];
        const FVEC3& r = points[(i + 2) % count];
        const FVEC3 normal = Normalised(Cross(q - p, r - q));
        if (i > 0 && Dot(normal, previous) < 0.99924f)
            return 0;
        previous = normal;
    }
    return 1;
}

// Each component is drawn separately, so the result lies in a cube and is not of unit length.
void RandomUnitCubeVector(FVEC3& out)
{
    out.x = RandomFloatRange(-1.0f, 1.0f);
    out.y = RandomFloatRange(-1.0f, 1.0f);
    out.z = RandomFloatRange(-1.0f, 1.0f);
}

// x takes the low byte, then y, then z, and the top byte stays 0. (1, 0, -1) packs to 0x0081007F.
// The components are unsigned bytes when widened, so a negative one cannot spill ones into its
// neighbours.
uint32_t PackNormal(float x, float y, float z)
{
    return uint32_t(PackComponent(x)) | (uint32_t(PackComponent(y)) << 8) |
           (uint32_t(PackComponent(z)) << 16);
}

void UnpackNormal(FVEC3& out, uint32_t packed)
{
    out.x = UnpackComponent(packed);
    out.y = UnpackComponent(packed >> 8);
    out.z = UnpackComponent(packed >> 16);
}

CFVEC3History::CFVEC3History(int32_t count) : m_Count(0), m_Index0(0), m_Index1(0)
{
    if (count <= 0)
        return;
    m_Samples =
        TrackedNewArray<FVEC3>({"Vectors", "CFVEC3History::CFVEC3History"}, MEMCAT_DEFAULT, size_t(count));
    // The count is set only once the samples exist, so a non-positive request or a failed
    // allocation leaves an empty history with m_Count 0.
    if (m_Samples)
        m_Count = count;
}

CFVEC3History::~CFVEC3History() = default;

// ---------------------------------------------------------------- quaternions and keys

void QuaternionSlerp(const QUATERNION& a, const QUATERNION& b, float t, QUATERNION& out)
{
    const D3DXQUATERNION qa = ToD3DX(a), qb = ToD3DX(b);
    D3DXQUATERNION result;
    D3DXQuaternionSlerp(&result, &qa, &qb, t);
    out = FromD3DX(result);
}

QUATERNION* QuaternionMultiplyTemp(const QUATERNION& a, const QUATERNION& b)
{
    const D3DXQUATERNION qa = ToD3DX(a), qb = ToD3DX(b);
    D3DXQUATERNION result;
    // D3DXQuaternionMultiply computes its second operand times its first, so the arguments are
    // swapped to get a b. Both inputs were copied above, so an earlier result of this function can
    // be passed in again.
    D3DXQuaternionMultiply(&result, &qb, &qa);
    s_QuaternionTemp = FromD3DX(result);
    return &s_QuaternionTemp;
}

void InterpolatePositionRotation(const POSROTKEY& a, const POSROTKEY& b, float t, POSROTKEY& out)
{
    // Position is blended linearly and rotation along the arc. The sources are read before the
    // matching part of out is written, so out may be a or b.
    QUATERNION rotation;
    QuaternionSlerp(a.rotation, b.rotation, t, rotation);
    out.position = a.position + (b.position - a.position) * t;
    out.rotation = rotation;
}

void QuaternionFromMatrix(const _MATRIX& m, QUATERNION& out)
{
    // The largest of w, x, y and z is taken from the diagonal, the rest from
    // the off-diagonal sums, so no component is found by dividing by a small one.
    const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
    if (trace > 0.0f)
    {
        // For a rotation matrix trace + 1 is 4w², so s is 4w. The identity has trace 3, which
        // gives s = 4 and w = 1. Scale must be removed beforehand, because it would distort these
        // sums.
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        out = QUATERNION{(m.m[2][1] - m.m[1][2]) / s, (m.m[0][2] - m.m[2][0]) / s,
                         (m.m[1][0] - m.m[0][1]) / s, 0.25f * s};
    }
    else if (m.m[0][0] > m.m[1][1] && m.m[0][0] > m.m[2][2])
    {
        // Here s is 4x. A half turn about x has the diagonal (1, -1, -1): the trace is -1, s is 4
        // and x is 1, where the first branch would have divided by zero.
        const float s = std::sqrt(1.0f + m.m[0][0] - m.m[1][1] - m.m[2][2]) * 2.0f;
        out = QUATERNION{0.25f * s, (m.m[0][1] + m.m[1][0]) / s, (m.m[0][2] + m.m[2][0]) / s,
                         (m.m[2][1] - m.m[1][2]) / s};
    }
    else if (m.m[1][1] > m.m[2][2])
    {
        const float s = std::sqrt(1.0f + m.m[1][1] - m.m[0][0] - m.m[2][2]) * 2.0f;
        out = QUATERNION{(m.m[0][1] + m.m[1][0]) / s, 0.25f * s, (m.m[1][2] + m.m[2][1]) / s,
                         (m.m[0][2] - m.m[2][0]) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + m.m[2][2] - m.m[0][0] - m.m[1][1]) * 2.0f;
        out = QUATERNION{(m.m[0][2] + m.m[2][0]) / s, (m.m[1][2] + m.m[2][1]) / s, 0.25f * s,
                         (m.m[1][0] - m.m[0][1]) / s};
    }
}

void InterpolateKeysToMatrix(const POSROTKEY& a, const POSROTKEY& b, float t, _MATRIX& out, POSROTKEY* outKey)
{
    POSROTKEY key;
    InterpolatePositionRotation(a, b, t, key);
    out.FromQuaternion(key.rotation);
    // Must follow FromQuaternion, which clears row 3.
    out.SetTranslation(key.position);
    if (outKey)
        *outKey = key;
}

// ---------------------------------------------------------------- scratch matrices

int32_t MatrixStackCreate()
{
    // A repeated call keeps the existing block and the current depth.
    if (s_MatrixStackBlock)
        return 1;
    const size_t bytes = MATRIX_STACK_SIZE * sizeof(_MATRIX) + 63;
    uint8_t* block = TrackedNewArray<uint8_t>("MatrixStack", kMatrixStackCategory, bytes).release();
    if (!block)
        return 0;
    // Rounds up to a multiple of 16, so 0x1008 becomes 0x1010. The step is at most 15 bytes, which
    // the extra 63 cover.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 15u) & ~uintptr_t(15u);
    s_MatrixStackBlock = block;
    s_MatrixStackBase = reinterpret_cast<_MATRIX*>(aligned);
    s_MatrixStackCount = 0;
    return 1;
}

// Pointers obtained from MatrixStackPush are invalid after this.
void MatrixStackRelease()
{
    if (!s_MatrixStackBlock)
        return;
    TrackedDeleteArray("MatrixStack", s_MatrixStackBlock);
    s_MatrixStackBase = nullptr;
    s_MatrixStackCount = 0;
}

// Creates the stack on demand. The matrix still holds whatever its last user left, so the caller
// must fill it, and must check for null.
_MATRIX* MatrixStackPush()
{
    if (!s_MatrixStackBase && !MatrixStackCreate())
        return nullptr;
    if (s_MatrixStackCount >= MATRIX_STACK_SIZE)
        return nullptr;
    return &s_MatrixStackBase[s_MatrixStackCount++];
}

// Only the depth changes. The next push hands out the same matrix again, so a popped pointer must
// not be kept.
void MatrixStackPop()
{
    if (s_MatrixStackCount > 0)
        --s_MatrixStackCount;
}

int32_t MatrixStackDepth()
{
    return s_MatrixStackCount;
}

void MatrixStackPushFromKey(const POSROTKEY& key, _MATRIX& out)
{
    _MATRIX local;
    _MATRIX* scratch = MatrixStackPush();
    // With no scratch matrix available the local one takes over, so the result is the same. The
    // depth on return equals the depth on entry.
    _MATRIX* work = scratch ? scratch : &local;
    work->FromQuaternion(key.rotation);
    work->SetTranslation(key.position);
    out.Copy(*work);
    if (scratch)
        MatrixStackPop();
}

// Rotates matrix in place by y, then x, then z, after its existing transform; the order matters.
// The scratch matrix is popped again, so nothing stays on the stack.
void MatrixStackPushTransform(_MATRIX& matrix, const ANGLETRANSFORM& transform)
{
    _MATRIX local;
    _MATRIX* scratch = MatrixStackPush();
    _MATRIX* work = scratch ? scratch : &local;
    work->Identity();
    work->RotateY(transform.y);
    work->RotateX(transform.x);
    work->RotateZ(transform.z);
    matrix.Multiply(*work);
    if (scratch)
        MatrixStackPop();
}

// ---------------------------------------------------------------- tracked values

TRACKEDVALUETABLE* TrackedValuesCreate()
{
    // Repeated calls share one table and do not clear it again.
    if (g_pTrackedValues)
        return g_pTrackedValues;
    TRACKEDVALUETABLE* table = TrackedNew<TRACKEDVALUETABLE>("TrackedValuesCreate", MEMCAT_DEFAULT).release();
    if (!table)
        return nullptr;
    // Zeroing marks each entry as not in use. The global is set afterwards, so it never points to
    // an uncleared table.
    std::memset(table, 0, sizeof(*table));
    g_pTrackedValues = table;
    return table;
}

void TrackedValuesDelete()
{
    if (!g_pTrackedValues)
        return;
    TrackedDelete("TrackedValuesDelete", g_pTrackedValues);
}

void TrackedValuesClearFrameFlags(TRACKEDVALUETABLE* table)
{
    if (!table)
        return;
    for (TRACKEDVALUE& entry : table->entries)
        if (entry.inUse != 0)
            entry.flags &= ~uint32_t(4);
}
