#pragma once
// The triangles of the instances near a sphere: the request a caller gives
// the world's sphere-triangle walk and the function called for each polygon.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;

// Request flags: which movable instances the walk takes besides the zones' scenery.
enum : uint32_t
{
    // Movables whose state marks them as moving bodies (state bit 0x1).
    STREQ_MOVING = 0x1,
    // Also movables with the movable state bit (0x8).
    STREQ_MOVABLE = 0x2,
    // Also movables with state bit 0x8000.
    STREQ_STATE_8000 = 0x4,
    // Also movables with state bit 0x4000000.
    STREQ_STATE_4000000 = 0x8,
};

struct SphereTriangleRequest
{
    uint32_t flags = 0;
    // The walk leaves a set once the function has answered non-zero for this
    // many of its polygons; 0 for no limit.
    int32_t limit = 0;
    // The caller's own data.
    void* user = nullptr;
    // The sphere's velocity in the world (the swept-polygon count sweeps along it).
    FVEC3 velocity{0, 0, 0};
    // Set by the function to end the walk.
    int32_t stop = 0;
    // Filled for each set before its polygons are walked: the instance, the
    // object level, and the sphere in the instance's space.
    CEnvInstance* instance = nullptr;
    CEnvObject* node = nullptr;
    BSPHERE sphere{};
};

// Called for each polygon near the sphere (the polygons of the collision-tree
// planes the sphere touches), with its plane as it faces; a non-zero answer
// counts towards the request's limit. It runs inside the collision tree's
// walk, which is not reentrant: it may not query collision trees itself.
using SphereTriangleFn = int32_t (*)(SphereTriangleRequest& request, const FBSPPOLY& polygon,
                                     const FPLANE& plane);
