#pragma once
// What routing asks of the level's world: the world box, the quad-tree build's
// square probe and ground line, the markers' drop to the ground, the route
// memories' sight lines, the ground instance under a point and the instances
// that cover points belong to. The level's world answers through
// EnvironmentRouting(); a test puts a small world of its own in its place.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;

class CRoutingWorld
{
public:
    virtual ~CRoutingWorld() = default;
    virtual void GetWorldBox(FVEC3& min, FVEC3& max) = 0;
    // The route builder's box test of the square column (kind 8, which counts
    // walls but not the floors and roofs the column passes through): 0 open,
    // non-zero blocked; *partly tells whether the square is only partly covered.
    // What only touches the square's edge is not in it.
    virtual int32_t BoxTest(const FVEC3& min, const FVEC3& max, int32_t* partly) = 0;
    // A segment against all zones; 1 on a hit with an instance, with the hit
    // point in world space.
    virtual int32_t LineTestSimple(const FVEC3& from, const FVEC3& to, uint32_t flags, FVEC3* worldHit) = 0;
    // 1 when the segment from the zone is clear.
    virtual int32_t RayCast(CEnvInstance* zone, const FVEC3& from, const FVEC3& to, uint32_t flags) = 0;
    // The top instance under the point, or null.
    virtual CEnvInstance* FindGround(const FVEC3& point) = 0;
    // The name hash of the instance of that name, 0 when the world has none.
    virtual uint32_t FindInstanceHash(const char* name) = 0;
    virtual CEnvInstance* FindInstanceByHash(uint32_t hash) = 0;
    // 1 for a damageable instance whose health fell below 0.
    virtual int32_t IsDestroyed(const CEnvInstance* instance) = 0;
};

// The level's world (g_pEnvironment) as routing sees it; with no world every
// square is blocked and every line misses.
CRoutingWorld& EnvironmentRouting();

// The world the run-time routing asks (route memories, cover points): the
// level's world unless a test installed its own. Never null.
extern CRoutingWorld* g_pRoutingWorld;

// The game clock's time (ms) as routing reads it: 0 before the engine made
// the clock.
uint32_t RoutingGameTime();
