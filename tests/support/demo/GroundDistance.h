#pragma once
// How far apart two points are over the ground (x and z; height left out).

#include "Tessaro3/Core/geometry/Maths.h"

#include <cmath>

inline float GroundDistance(const FVEC3& a, const FVEC3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}
