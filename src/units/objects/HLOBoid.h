#pragma once
// Flocks of birds: a level script asks for a flock in a region; its members
// keep together, keep apart and steer towards a few wandering points inside
// the region, and a member a round hits or passes drops and tumbles for a
// moment. A flock moves only while a player's camera is near it.

#include "units/objects/HLO.h"

#include <cstdint>

class CEnvObject;
struct FeatureStats;

// One wandering point a flock steers towards, inside the flock's box.
struct CBoidAttractor
{
    FVEC3 point;
    uint32_t nextMove;
    FVEC3 boxMin;
    FVEC3 boxMax;

    // A new point anywhere in the box, and the time of the next move 5 to 10 s on.
    void Move();
};

class CBoidBox
{
public:
    CBoidBox() = default;
    ~CBoidBox();
    CBoidBox(const CBoidBox&) = delete;
    CBoidBox& operator=(const CBoidBox&) = delete;

    // One flock's step: whether a camera is near, the attractors' moves and
    // the regrouping of one member every 1 to 2 s.
    void Update();
    // A player's camera lies within the squared distance of the centre.
    int32_t IsViewerNear(float distanceSquared) const;

    CBoidAttractor* attractors = nullptr;
    uint32_t attractorCount = 0;
    FVEC3 centre;
    uint32_t nextRegroup = 0;
    uint32_t memberCount = 0;
    int32_t active = 0;
    CBoidBox* next = nullptr;
    // The ground under the region's centre, which a falling member does not
    // pass; valid when groundFound.
    float groundHeight = 0.0f;
    int32_t groundFound = 0;
};

enum : uint32_t
{
    BOID_STARTLED = 0x1,
};

class CBoid : public CHLO
{
public:
    CBoid(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash);
    ~CBoid() override;

    // Over the other active members of the flock that steer to the same
    // attractor: the offset to their mean position, the difference to their
    // mean velocity, and the push away from those closer than 60 units. A
    // member without such neighbours feels no cohesion or alignment.
    void ComputeFlockForces(FVEC3& cohesion, FVEC3& alignment, FVEC3& separation);
    // Hit or passed by a round: it drops and spins for 1 to 1.5 s.
    void Startle();

    FVEC3 velocity;
    int32_t target = 0;
    uint32_t boidFlags = 0;
    uint32_t startleEnd = 0;
    float topSpeed = 0.0f;
    CBoidBox* flock = nullptr;
};

// What the flock code asks of the game rules: the first BIRD feature record
// and the model a record names (null entries: none).
struct BoidLinks
{
    const FeatureStats* (*birdFeature)();
    CEnvObject* (*statModel)(const char* name);
};
extern BoidLinks g_BoidLinks;

// A flock of at least 10 members in the region (by index); the flock, or
// null with a message when the region, the bird record or every member is
// missing.
CBoidBox* putBoidsIntoRegion(int32_t region, int32_t count);
// The newest flock; each flock's next is the one made before it.
CBoidBox* GetFirstBoidBox();
// Every flock member within the radius of a round's path (from its start to
// where it came down, hit or not) is startled: a near miss scatters birds.
void StartleBoidsNearPath(const FVEC3& from, const FVEC3& to, float radius);
// The flock-member step over an active list of flock members: the pre-update
// hook of the object type.
void UpdateBoids(CHLO* head);
// Frees every flock (the members go with the other objects).
void boidManagerShutDown();
