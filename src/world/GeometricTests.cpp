/*
 * Answers whether a target is in range or inside a horizontal or vertical view cone, scales a
 * value by the hour, and builds or draws a cone as a fan of triangles. Cone angles are full widths
 * in degrees, so the tests compare with half of them. DrawViewConeFan takes its points from
 * BuildViewConeFan, and ScaleByDaylight passes the sky's hour, or noon without a sky, to
 * ScaleByDaylightAt.
 */
#include "world/GeometricTests.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "render/text/DebugDraw.h"
#include "world/Sky.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
} // namespace

int32_t IsWithinRange(const FVEC3& a, const FVEC3& b, float radius)
{
    return LengthSquared(a - b) < radius * radius;
}

int32_t IsInViewCone(const FVEC3& eye, float heading, const FVEC3& target, float coneAngle)
{
    // Height is ignored. A target straight above or at the eye has no direction, so the dot
    // product is 0 and the angle 90 degrees: it is inside only cones wider than 180.
    FVEC3 d(target.x - eye.x, 0.0f, target.z - eye.z);
    if (d.x != 0.0f || d.z != 0.0f)
        d = Normalised(d);
    else
        d = FVEC3(0, 0, 0);
    const float radians = heading * 0.0027777778f * kTwoPi;
    const FVEC3 direction = Normalised(FVEC3(FastSin(radians), 0.0f, FastCos(radians)));
    const float dot = std::min(Dot(direction, d), 1.0f);
    const float angle = std::acos(std::max(dot, -1.0f)) * 360.0f * 0.15915494f;
    return angle < coneAngle * 0.5f;
}

float GetVerticalConeAngle(const FVEC3& eye, const FVEC3& target, int32_t allowBelow)
{
    const FVEC3 d = target - eye;
    const float h = d.x * d.x + d.z * d.z;
    float dy = d.y;
    if (dy < 0.0f)
    {
        if (!allowBelow)
            return -1.0f;
        // The caller's -1 for a refused lower target cannot be mistaken for an angle, since the
        // result here is never negative.
        dy = -dy;
    }
    return std::atan2(dy * dy, h) * 360.0f * 0.15915494f;
}

int32_t IsInVerticalCone(const FVEC3& eye, const FVEC3& target, float coneAngle, int32_t allowBelow)
{
    const float angle = GetVerticalConeAngle(eye, target, allowBelow);
    return angle >= 0.0f && angle < coneAngle * 0.5f;
}

int32_t IsCloseOrSteep(const FVEC3& offset, float distance, float steepness)
{
    const float length = Length(offset);
    if (length < distance)
        return 1;
    // Offset (3, 4, 0) has length 5, so distance 2 and steepness 0.7 pass: 5 - 4 is under 2 and 4
    // / 5 is over 0.7.
    return length - offset.y < distance && offset.y / length > steepness;
}

float ScaleByDaylightAt(float hour, float value, float floor, float range)
{
    if (hour > 8.0f && hour < 16.0f)
        return value;
    // Hour 18 with range 4 gives 1 - (6 - 4) / 4 = 0.5, unless floor is higher.
    const float factor = 1.0f - (std::fabs(hour - 12.0f) - 4.0f) / range;
    return value * std::max(floor, factor);
}

float ScaleByDaylight(float value, float floor, float range)
{
    return ScaleByDaylightAt(g_pSky ? g_pSky->GetHour() : 12.0f, value, floor, range);
}

void BuildViewConeFan(const FVEC3& eye, float heading, float coneAngle, float radius, float heightAngle,
                      int32_t signedHeight, const CGameClock* clock, FVEC3 points[VIEW_CONE_FAN_POINTS])
{
    float height = 0.0f;
    if (heightAngle != 0.0f)
    {
        // Without a clock the phase is 0, which gives the full height.
        const float phase = clock ? float(clock->GetCyclePhase(10000, 1000)) * 0.001f * kTwoPi : 0.0f;
        const float halfAngle = heightAngle * 0.5f * kTwoPi / 360.0f;
        height = radius * std::tan(halfAngle) * std::cos(phase);
        if (!signedHeight)
            height = std::fabs(height);
    }
    points[0] = eye;
    for (int32_t i = 1; i < VIEW_CONE_FAN_POINTS; i++)
    {
        float angle = (heading + coneAngle * 0.5f - float(i - 1) * coneAngle / 24.0f) * kTwoPi / 360.0f;
        angle = std::fmod(angle, kTwoPi);
        if (angle < 0.0f)
            angle += kTwoPi;
        points[i] = FVEC3(eye.x + radius * std::sin(angle), eye.y + height, eye.z + radius * std::cos(angle));
    }
}

void DrawViewConeFan(const FVEC3& eye, float heading, float coneAngle, float radius, float heightAngle,
                     int32_t signedHeight, uint32_t colour)
{
    FVEC3 points[VIEW_CONE_FAN_POINTS];
    BuildViewConeFan(eye, heading, coneAngle, radius, heightAngle, signedHeight, g_pGameClock, points);
    for (int32_t i = 0; i < VIEW_CONE_FAN_POINTS; i++)
    {
        // The first and last triangles collapse to a line, because points[0] is the eye itself.
        const FVEC3 triangle[3] = {eye, points[i], points[(i + 1) % VIEW_CONE_FAN_POINTS]};
        drawDebugPolygon3D(triangle, 3, colour, 0);
    }
}
