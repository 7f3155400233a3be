#pragma once
// The one place where world units meet the physics kit's: world lengths are
// centimetres, the kit's are metres.

#include "Tessaro3/Core/geometry/Maths.h"

constexpr float KIT_METRES_PER_UNIT = 0.01f;
constexpr float KIT_UNITS_PER_METRE = 100.0f;

inline FVEC3 WorldToKit(const FVEC3& v)
{
    return v * KIT_METRES_PER_UNIT;
}

inline FVEC3 KitToWorld(const FVEC3& v)
{
    return v * KIT_UNITS_PER_METRE;
}

inline FVEC3 KitToWorld(const float v[3])
{
    return KitToWorld(FVEC3(v[0], v[1], v[2]));
}

// A ".dyn" triple (f1, f2, f3) enters the kit as (f3, f2, f1) in metres.
inline FVEC3 DynTripleToKit(const float f[3])
{
    return FVEC3(f[2], f[1], f[0]) * KIT_METRES_PER_UNIT;
}
