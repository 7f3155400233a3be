#pragma once
// The hit record of the world's segment and sphere queries. Every test clears
// the whole record first and fills what it found.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;
class CHLO;
struct FBSPPOLY;

// Flags the tests set.
enum : uint32_t
{
    CRFLAG_TRIANGLE_A = 0x1,
    CRFLAG_TRIANGLE_B = 0x2,
    CRFLAG_FROM_CANDIDATE = 0x4,
    CRFLAG_SURFACE = 0x40,
    CRFLAG_POLYGON = 0x80,
    CRFLAG_POINT = 0x200,
    CRFLAG_OWNER = 0x400,
    CRFLAG_ZONE_TEST = 0x800,
    CRFLAG_FEATURE = 0x2000,
    CRFLAG_GLASS_A = 0x4000,
    CRFLAG_GLASS_B = 0x8000,
    CRFLAG_GLASS_FRONT = 0x10000,
    CRFLAG_WORLD_POINT = 0x20000,
};

// Query flags: the caller's word, passed down to the collection and the instance tests.
enum : uint32_t
{
    QFLAG_FIRST_CANDIDATE = 0x200000,
    QFLAG_NO_SURFACE = 0x400000,
    QFLAG_ZONE_CALLER = 0x1000000,
    QFLAG_SKIP_20000000 = 0x2000000,
    QFLAG_SKIP_NOT_IN_BOUNDS = 0x8000000,
    QFLAG_NO_GLASS = 0x2200002,
};

// Distances: before the first hit, and after a zone test that found nothing.
constexpr float COLLISION_NO_HIT = 1e8f;
constexpr float COLLISION_ZONE_MISS = 1e10f;

struct CollisionResult
{
    int32_t reserved[6];
    int32_t hit;
    uint32_t contactKinds;
    int32_t contactType;
    uint32_t flags;
    // In the space of the hit instance.
    FVEC3 hitPoint;
    FVEC3 worldPoint;
    FVEC3 entryPoint;
    int32_t contactData[3];
    int32_t moreWords[6];
    FVEC3 secondPoint;
    FVEC3 featurePoint;
    int32_t words[3];
    FVEC3 surface;
    CEnvInstance* instance;
    CEnvObject* object;
    const FBSPPOLY* polygon;
    FPLANE plane;
    int32_t zero;
    CHLO* owner;
    // The segment parameter of the hit (line tests) or the distance along the
    // velocity (sphere sweeps).
    float distance;
    int32_t glassPane;
    FVEC3 glassPoint;

    void Clear();
    // The hit point in world space, cached.
    const FVEC3& GetWorldPoint();
};
