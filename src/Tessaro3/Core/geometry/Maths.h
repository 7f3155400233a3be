#pragma once
// The engine's plain geometry types and the free operations on them. Matrices
// are Direct3D-shaped: row vectors, element [row][column], translation in row 3.
// Angles are in degrees wherever the game's data uses them.

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstdint>

struct FVEC3
{
    float x, y, z;

    FVEC3() = default;
    constexpr FVEC3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

    constexpr FVEC3 operator+(const FVEC3& o) const { return FVEC3(x + o.x, y + o.y, z + o.z); }
    constexpr FVEC3 operator-(const FVEC3& o) const { return FVEC3(x - o.x, y - o.y, z - o.z); }
    constexpr FVEC3 operator-() const { return FVEC3(-x, -y, -z); }
    constexpr FVEC3 operator*(float s) const { return FVEC3(x * s, y * s, z * s); }
    constexpr FVEC3 operator/(float s) const { return FVEC3(x / s, y / s, z / s); }
    FVEC3& operator+=(const FVEC3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    FVEC3& operator-=(const FVEC3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    FVEC3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const FVEC3& o) const { return x == o.x && y == o.y && z == o.z; }
};
static_assert(sizeof(FVEC3) == 12);

constexpr FVEC3 operator*(float s, const FVEC3& v)
{
    return FVEC3(v.x * s, v.y * s, v.z * s);
}
constexpr float Dot(const FVEC3& a, const FVEC3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr FVEC3 Cross(const FVEC3& a, const FVEC3& b)
{
    return FVEC3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
constexpr float LengthSquared(const FVEC3& v)
{
    return Dot(v, v);
}
float Length(const FVEC3& v);
// Unit vector in the same direction; the zero vector stays zero.
FVEC3 Normalised(const FVEC3& v);
void Normalise(FVEC3& v);

// Rotation quaternion; (0, 0, 0, 1) is no rotation.
struct QUATERNION
{
    float x, y, z, w;

    void Reset()
    {
        x = 0.0f;
        y = 0.0f;
        z = 0.0f;
        w = 1.0f;
    }
};
static_assert(sizeof(QUATERNION) == 16);

// A keyframe: position, then rotation.
struct POSROTKEY
{
    FVEC3 position;
    QUATERNION rotation;
};
static_assert(sizeof(POSROTKEY) == 28);

// Three angles in degrees about X, Y and Z.
struct ANGLETRANSFORM
{
    float x, y, z;
};

// Plane n·p + d = 0; the side where the value is positive is the front.
struct FPLANE
{
    float a, b, c, d;

    FVEC3 Normal() const { return FVEC3(a, b, c); }
    float Distance(const FVEC3& p) const { return a * p.x + b * p.y + c * p.z + d; }

    void FromPoints(const FVEC3& p0, const FVEC3& p1, const FVEC3& p2);
    void FromNormalAndPoint(const FVEC3& normal, const FVEC3& point);
    void Flip(FPLANE& out) const
    {
        out.a = -a;
        out.b = -b;
        out.c = -c;
        out.d = -d;
    }
    int32_t IntersectRay(const FVEC3& origin, const FVEC3& direction, FVEC3& point, float& t) const;
    int32_t IntersectLine(const FVEC3& p0, const FVEC3& p1, FVEC3& point, float& t) const;
    int32_t IntersectSegment(const FVEC3& p0, const FVEC3& p1, FVEC3& point, float& t) const;
    int32_t IntersectSegmentFrontFacing(const FVEC3& p0, const FVEC3& p1, FVEC3& point, float& t) const;
    int32_t ClassifySegment(FVEC3& p0, FVEC3& p1) const;
};
static_assert(sizeof(FPLANE) == 16);

struct _MATRIX
{
    float m[4][4];

    void Identity();
    void Copy(const _MATRIX& other);
    void Transpose();
    int32_t Inverse(_MATRIX& out) const;
    void Multiply(const _MATRIX& other);
    void SetTranslation(float x, float y, float z);
    void SetTranslation(const FVEC3& v) { SetTranslation(v.x, v.y, v.z); }
    FVEC3 GetTranslation() const { return FVEC3(m[3][0], m[3][1], m[3][2]); }
    void Scale(float x, float y, float z);
    void Scale(const FVEC3& v) { Scale(v.x, v.y, v.z); }
    void ScaleUniform(float s);
    void RotateX(float degrees);
    void RotateY(float degrees);
    void RotateZ(float degrees);
    void SetRotationZX(float zDegrees, float xDegrees);
    void FromDirection(const FVEC3& direction);
    void FromDirectionRoll(const FVEC3& direction, float rollDegrees);
    void FromQuaternion(const QUATERNION& q);
    void TransformNormal(const FVEC3& in, FVEC3& out) const;
    void TransformPoint(const FVEC3& in, FVEC3& out) const;
    void TransformPoints(int32_t count, const FVEC3* in, FVEC3* out) const;
    void TransformSegment(FVEC3& a, FVEC3& b) const;
    // Four-float records: the first three as a point (out[3] gains in[3]) or as a
    // direction (out[3] is a copy of in[3]).
    void TransformPoint4(const float in[4], float out[4]) const;
    void TransformNormal4(const float in[4], float out[4]) const;
    // Any output may be null. Angles are pitch, yaw, roll in degrees.
    void Decompose(FVEC3* position, FVEC3* angles, FVEC3* forward, FVEC3* up, FVEC3* right) const;
    // Writes elements [1][0] and [1][2].
    void SetElements10And12(float m10, float m12)
    {
        m[1][0] = m10;
        m[1][2] = m12;
    }
};
static_assert(sizeof(_MATRIX) == 64);

// Vectors and angles. Angle records hold (pitch, yaw, roll) in x, y, z.
void SplineInterpolate(const FVEC3& p0, const FVEC3& p1, const FVEC3& p2, const FVEC3& p3, float t,
                       FVEC3& out);
// Points are (x, y) float pairs.
void Rotate2DVertices(const float* in, float* out, const float* offset, float degrees, int32_t count);
void Rotate2DPoints(const float* in, float* out, const float* centre, float degrees, int32_t count);
// Brings an angle in degrees into [0, 360] by removing whole turns (exactly -360 gives 360).
float WrapAngle360(float degrees);
void GetAnglesBetweenPoints(const FVEC3& a, const FVEC3& b, FVEC3& angles);
void GetDirectionAngles(const FVEC3& direction, FVEC3& angles);
void DirectionFromAngles(const FVEC3& angles, FVEC3& direction);
void WrapVectorComponents(FVEC3& v, float period);
int32_t GetDominantAxis(const FVEC3& v);

struct SEGMENTANGLEQUERY
{
    FVEC3 point;
    FVEC3 a;
    FVEC3 b;
};
void ComputeSegmentAngles(const SEGMENTANGLEQUERY& query, float& offsetAngle, float& segmentAngle);
int32_t IsPolygonFlatConvex(const FVEC3* points, int32_t count);
void RandomUnitCubeVector(FVEC3& out);
uint32_t PackNormal(float x, float y, float z);
void UnpackNormal(FVEC3& out, uint32_t packed);

// A ring of vector samples; which index is the newest is up to the user.
class CFVEC3History
{
public:
    explicit CFVEC3History(int32_t count);
    ~CFVEC3History();
    CFVEC3History(const CFVEC3History&) = delete;
    CFVEC3History& operator=(const CFVEC3History&) = delete;

    int32_t m_Count;
    int32_t m_Index0;
    int32_t m_Index1;
    TrackedArray<FVEC3> m_Samples;
};

// Quaternions and keys.
void QuaternionSlerp(const QUATERNION& a, const QUATERNION& b, float t, QUATERNION& out);
// The product a b (rotation b followed by a), in one static result that the next
// call overwrites.
QUATERNION* QuaternionMultiplyTemp(const QUATERNION& a, const QUATERNION& b);
// The unit quaternion of a rotation matrix, as FromQuaternion builds it
// (the translation and any last column are ignored).
void QuaternionFromMatrix(const _MATRIX& m, QUATERNION& out);
void InterpolatePositionRotation(const POSROTKEY& a, const POSROTKEY& b, float t, POSROTKEY& out);
void InterpolateKeysToMatrix(const POSROTKEY& a, const POSROTKEY& b, float t, _MATRIX& out,
                             POSROTKEY* outKey);

// Scratch matrices for the length of one computation; pushes and pops pair up.
constexpr int32_t MATRIX_STACK_SIZE = 16;
// The stack is made before the program's entry and released at exit; Create
// and Release are also callable directly (tests, a second start). Push gives
// null when all sixteen are in use.
int32_t MatrixStackCreate();
void MatrixStackRelease();
_MATRIX* MatrixStackPush();
void MatrixStackPop();
int32_t MatrixStackDepth();
void MatrixStackPushFromKey(const POSROTKEY& key, _MATRIX& out);
void MatrixStackPushTransform(_MATRIX& matrix, const ANGLETRANSFORM& transform);

// Tracked-value table.
struct TRACKEDVALUE
{
    uint32_t inUse;
    uint32_t value0;
    uint32_t value1;
    uint32_t flags;
};
constexpr int32_t TRACKED_VALUE_COUNT = 10;
struct TRACKEDVALUETABLE
{
    int32_t count;
    TRACKEDVALUE entries[TRACKED_VALUE_COUNT];
};
extern TRACKEDVALUETABLE* g_pTrackedValues;
TRACKEDVALUETABLE* TrackedValuesCreate();
void TrackedValuesDelete();
void TrackedValuesClearFrameFlags(TRACKEDVALUETABLE* table);
