#pragma once
// The spatial questions of the units' senses, the script functions and the AI
// debug drawing: range, horizontal and vertical view cones, and the daylight
// scale. Headings are degrees about the vertical axis, direction (sin h, 0, cos h).

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CGameClock;

constexpr int32_t VIEW_CONE_FAN_POINTS = 24;

int32_t IsWithinRange(const FVEC3& a, const FVEC3& b, float radius);
int32_t IsInViewCone(const FVEC3& eye, float heading, const FVEC3& target, float coneAngle);
int32_t IsInVerticalCone(const FVEC3& eye, const FVEC3& target, float coneAngle, int32_t allowBelow);
// The vertical angle IsInVerticalCone compares: the arc tangent of the squared
// height difference over the squared horizontal distance, in degrees.
float GetVerticalConeAngle(const FVEC3& eye, const FVEC3& target, int32_t allowBelow);
int32_t IsCloseOrSteep(const FVEC3& offset, float distance, float steepness);
// The value scaled by the time of day at an hour.
float ScaleByDaylightAt(float hour, float value, float floor, float range);
// The same at the sky's current hour.
float ScaleByDaylight(float value, float floor, float range);
// The points of a view cone's fan: the eye, then 23 points on the arc.
void BuildViewConeFan(const FVEC3& eye, float heading, float coneAngle, float radius, float heightAngle,
                      int32_t signedHeight, const CGameClock* clock, FVEC3 points[VIEW_CONE_FAN_POINTS]);
void DrawViewConeFan(const FVEC3& eye, float heading, float coneAngle, float radius, float heightAngle,
                     int32_t signedHeight, uint32_t colour);
