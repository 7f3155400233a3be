#pragma once
// The state the world's line tests and sphere sweeps share: the stamps that
// keep a walk from visiting a portal, zone or instance twice, and the
// candidate table the collection fills.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;
struct CollisionResult;

// The candidate table holds at most this many entries; a full table ends the collection.
constexpr int32_t MAX_COLLISION_CANDIDATES = 128;
// Portals followed by one test, one behind the other.
constexpr int32_t MAX_PORTAL_DEPTH = 64;

struct CollisionCandidate
{
    CEnvInstance* instance;
    CEnvObject* node;
    // The segment in the instance's space (line tests).
    FVEC3 start;
    FVEC3 end;
    // The sort key: the segment parameter where the segment meets the box.
    float distance;
};

struct WorldQueryState
{
    uint32_t queryCounter = 0;
    uint32_t portalStamp = 0;
    uint32_t walkStamp = 0;
    uint16_t sphereStamp = 0;
    FVEC3 segmentStart{0, 0, 0};
    CollisionCandidate candidates[MAX_COLLISION_CANDIDATES];
    int32_t candidateCount = 0;
    BSPHERE querySphere{};
};

WorldQueryState& GetWorldQueryState();

// Offers an instance's levels to the segment collection (hidden and
// non-collidable instances left out as the flags say). 0 once the table is full.
int32_t CollectSegmentCandidates(CEnvInstance* instance, const FVEC3& from, const FVEC3& to, uint32_t flags);
// The instance level's collision tree against the candidate's segment: 1 with the hit in result's
// hitPoint, polygon, plane and distance (the segment parameter).
int32_t TestCandidateSegment(const CollisionCandidate& candidate, uint32_t flags, CollisionResult& hit);

// The matrices that take one level of the instance's object to the world and
// back: the instance's own, or for a transform-animated object the level's node
// in its current pose (the object's rest pose when the animation gives none).
void GetLevelMatrices(const CEnvInstance& instance, const CEnvObject* level, _MATRIX& toWorld,
                      _MATRIX& toLocal);
// 1 for a level of a transform-animated object that collides in its pose: a
// static mesh or collision-only level, not a connector.
int32_t IsPosedCollisionLevel(const CEnvObject* level);
