/*
 * Makes flocks of birds and moves their members. putBoidsIntoRegion builds a CBoidBox with its
 * attractors, creates the members through the object manager and puts the flock at the head of a
 * static list. CBoidBox::Update decides whether the flock is active and moves its attractors, and
 * UpdateBoids then steers the members of active flocks only. A flock keeps no member list: members
 * point to their flock and are found by walking the manager's active boids. Startle replaces
 * steering with a fall until its end time passes. The flocks belong to this code, the members to
 * the object manager.
 */
#include "units/objects/HLOBoid.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/GameStats.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "world/Sky.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Both entries start null and are tested before they are called. Without birdFeature no flock is
// made; without statModel the members' placements carry a null model.
BoidLinks g_BoidLinks = {nullptr, nullptr};

namespace
{
// Head of a singly linked list with the newest flock first. A flock on it stays allocated until
// boidManagerShutDown.
CBoidBox* s_FirstBoidBox = nullptr;

constexpr int32_t MIN_MEMBERS = 10;
// The attractor count follows from this by whole division: 23 members get 23 / 5 = 4 attractors.
constexpr int32_t MEMBERS_PER_ATTRACTOR = 5;
constexpr uint8_t BOID_SIDE = 1;
constexpr float START_ANIM_RATE = 16.0f;
constexpr float BASE_TOP_SPEED = 800.0f;
constexpr float TOP_SPEED_SPREAD = 300.0f;
constexpr int32_t BIRD_STATISTIC = 14;
// Compared with a squared distance, which spares a square root for each pair of members.
constexpr float SEPARATION_RANGE_SQUARED = 3600.0002f;
constexpr float GRAVITY = 981.00006f;
constexpr float COHESION_WEIGHT = 0.005f;
constexpr float ALIGNMENT_WEIGHT = 0.005f;
constexpr float ATTRACTOR_WEIGHT = 0.004f;
constexpr float GLIDE_RATE = 2.0f;
constexpr float FLAP_RATE = 25.0f;
constexpr float GLIDE_FRAME_LIMIT = 1.5f;
constexpr float SPIN_DEGREES_PER_SECOND = 1000.0f;
constexpr float NEAR_VIEW_FACTOR = 1.41f;
// The view distance without a sky's fog.
constexpr float DEFAULT_VIEW_DISTANCE = 7000.0f;
constexpr int32_t MAX_VIEWERS = 8;

uint32_t Now()
{
    return HLOGameTime();
}

// Milliseconds from now for a span given in seconds, truncated.
uint32_t MillisecondsFromNow(float low, float high)
{
    return Now() + uint32_t(RandomFloatRange(low, high) * 1000.0f);
}

// A point anywhere in the box.
FVEC3 RandomPointIn(const FVEC3& low, const FVEC3& high)
{
    return FVEC3(low.x + RandomFloatRange(0.0f, high.x - low.x),
                 low.y + RandomFloatRange(0.0f, high.y - low.y),
                 low.z + RandomFloatRange(0.0f, high.z - low.z));
}

// A fog end of 0 counts as no fog and gives the same default as having no sky.
float ViewDistance()
{
    const float fog = g_pSky ? g_pSky->GetFogEnd() : 0.0f;
    return fog > 0.0f ? fog : DEFAULT_VIEW_DISTANCE;
}

// Calls the function for each active boid whose flock pointer matches. The next link is read after
// the call, so the function must not take the object off the active list.
template <typename F> void ForEachMember(const CBoidBox* flock, F function)
{
    if (!g_pHLOManager)
        return;
    for (CHLO* object = g_pHLOManager->GetFirstActive(BOID_SIDE, HLOTYPE_BOID); object; object = object->next)
        if (static_cast<CBoid*>(object)->flock == flock)
            function(static_cast<CBoid*>(object));
}
} // namespace

// ---- Attractors and flocks ----

void CBoidAttractor::Move()
{
    point = RandomPointIn(boxMin, boxMax);
    nextMove = MillisecondsFromNow(5.0f, 10.0f);
}

CBoidBox::~CBoidBox()
{
    TrackedDeleteArray("CBoidBox::~CBoidBox", attractors);
}

// Without the viewer callback no viewer is near, which leaves the flock inactive. The array's
// capacity goes with the call, as count is used below as the loop bound.
int32_t CBoidBox::IsViewerNear(float distanceSquared) const
{
    if (!g_pfnUnitViewerPositions)
        return 0;
    FVEC3 viewers[MAX_VIEWERS];
    const int32_t count = g_pfnUnitViewerPositions(viewers, MAX_VIEWERS);
    for (int32_t i = 0; i < count; ++i)
        if (LengthSquared(viewers[i] - centre) < distanceSquared)
            return 1;
    return 0;
}

void CBoidBox::Update()
{
    // With the default distance the reach is 1.41 * 7000 = 9870 units from the flock's centre. It
    // is squared for the test, since IsViewerNear compares squared lengths.
    const float reach = NEAR_VIEW_FACTOR * ViewDistance();
    active = IsViewerNear(reach * reach);
    if (!active)
        return;
    const uint32_t now = Now();
    // The signed difference keeps the test right when the millisecond clock wraps: with nextMove
    // at 0xFFFFFFF0 and now at 5 the difference is 21, so the move is due.
    for (uint32_t i = 0; i < attractorCount; ++i)
        if (int32_t(now - attractors[i].nextMove) >= 0)
            attractors[i].Move();
    if (attractorCount < 2 || int32_t(now - nextRegroup) < 0)
        return;
    // One member, chosen among those of the flock that are still active,
    // turns to another attractor.
    int32_t members = 0;
    // The first walk counts the members and the second finds the chosen one. Nothing between them
    // changes the active list, so the drawn index is sure to be reached.
    ForEachMember(this, [&](CBoid*) { ++members; });
    if (members > 0)
    {
        int32_t k = RandomIntBelow(members);
        ForEachMember(this,
                      [&](CBoid* member)
                      {
                          // k falls by one for each member passed, so a draw of 2 picks the third.
                          // The new target is drawn from all attractors and may be the one the
                          // member already had.
                          if (k-- == 0)
                              member->target = RandomIntBelow(int32_t(attractorCount));
                      });
    }
    nextRegroup = MillisecondsFromNow(1.0f, 2.0f);
}

CBoidBox* GetFirstBoidBox()
{
    return s_FirstBoidBox;
}

void boidManagerShutDown()
{
    while (CBoidBox* flock = s_FirstBoidBox)
    {
        // The head moves on before the delete because the link is stored in the flock being freed.
        s_FirstBoidBox = flock->next;
        TrackedDelete("boidManagerShutDown", flock);
    }
}

// ---- Members ----

CBoid::CBoid(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash)
    : CHLO(placement, statRecord, statNameHash)
{
    velocity =
        FVEC3(RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f));
    // Between 800 and 1100 units a second, so members differ in pace. It stays above zero, which
    // UpdateBoids needs when it divides by it.
    topSpeed = BASE_TOP_SPEED + RandomFloatRange(0.0f, TOP_SPEED_SPREAD);
    if (instance)
    {
        instance->SetVertexAnimParam(START_ANIM_RATE);
        instance->m_AnimRate = START_ANIM_RATE;
        instance->SetCollidable(1, 0);
        instance->m_Flags |= EIFLAG_ALWAYS_DRAWN;
    }
    if (g_pSoundManager)
        soundBank = g_pSoundManager->LoadSoundBank("Boid.sbk", 0);
    if (g_pGameStats)
        g_pGameStats->Add(BIRD_STATISTIC);
}

CBoid::~CBoid() = default;

// Walks the whole active boid list for one member, so a step over a flock costs roughly the square
// of the boid count. All three results are cleared first and are valid even when no neighbour is
// found.
void CBoid::ComputeFlockForces(FVEC3& cohesion, FVEC3& alignment, FVEC3& separation)
{
    cohesion = alignment = separation = FVEC3(0, 0, 0);
    FVEC3 positions(0, 0, 0), velocities(0, 0, 0);
    int32_t neighbours = 0;
    const FVEC3 here = GetPosition();
    ForEachMember(flock,
                  [&](CBoid* other)
                  {
                      // Members heading for another attractor are ignored even for separation, so
                      // a flock splits into groups that do not push each other apart.
                      if (other == this || other->target != target)
                          return;
                      const FVEC3 there = other->GetPosition();
                      positions = positions + there;
                      velocities = velocities + other->velocity;
                      ++neighbours;
                      // The raw offset is added, so a neighbour 50 units off pushes harder than
                      // one 10 units off; beyond 60 units the push stops.
                      if (LengthSquared(here - there) < SEPARATION_RANGE_SQUARED)
                          separation = separation + (here - there);
                  });
    if (neighbours == 0)
        return;
    const float share = 1.0f / float(neighbours);
    cohesion = positions * share - here;
    alignment = velocities * share - velocity;
}

void CBoid::Startle()
{
    // A second hit during the fall neither restarts it nor extends its time.
    if (boidFlags & BOID_STARTLED)
        return;
    boidFlags |= BOID_STARTLED;
    // Climb or dive is dropped so that the fall starts level; the horizontal velocity is kept.
    velocity.y = 0.0f;
    startleEnd = MillisecondsFromNow(1.0f, 1.5f);
}

// Measures from the nearest point of the segment, not of the endless line, so birds beyond either
// end count only within the radius of that end.
void StartleBoidsNearPath(const FVEC3& from, const FVEC3& to, float radius)
{
    if (!g_pHLOManager)
        return;
    const float radius2 = radius * radius;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; side++)
        g_pHLOManager->ForEachActive(side, HLOTYPE_BOID,
                                     [&](CHLO* object)
                                     {
                                         const FVEC3 at = object->GetPosition();
                                         FVEC3 nearest;
                                         ClosestPointOnSegment(nearest, from, to, at);
                                         if (LengthSquared(at - nearest) <= radius2)
                                             static_cast<CBoid*>(object)->Startle();
                                     });
}

void UpdateBoids(CHLO* head)
{
    const float step = GameFrameDelta();
    const uint32_t now = Now();
    for (CHLO* object = head; object; object = object->next)
    {
        if (object->type != HLOTYPE_BOID)
            continue;
        auto* boid = static_cast<CBoid*>(object);
        CBoidBox* flock = boid->flock;
        // Members of a flock with no viewer near stay frozen in place, and this skip also leaves
        // their startle time unchecked until the flock is active again.
        if (!flock || !flock->active || !boid->instance)
            continue;
        // The cast turns a negative target into a huge number, so one comparison catches both bad
        // ends and falls back to attractor 0.
        const uint32_t target = uint32_t(boid->target) < flock->attractorCount ? uint32_t(boid->target) : 0;
        const FVEC3 attractor = flock->attractors[target].point;
        const FVEC3 p = boid->GetPosition();
        if ((boid->boidFlags & BOID_STARTLED) && int32_t(now - boid->startleEnd) >= 0)
            boid->boidFlags &= ~BOID_STARTLED;
        const int32_t startled = (boid->boidFlags & BOID_STARTLED) ? 1 : 0;
        if (startled)
            boid->velocity.y -= GRAVITY * step;
        else
        {
            FVEC3 cohesion, alignment, separation;
            boid->ComputeFlockForces(cohesion, alignment, separation);
            // The weights apply once per call. A mean position 200 units away adds 200 * 0.005 = 1
            // to the velocity and an attractor 1000 units away adds 4, while separation goes in
            // unweighted and outweighs both at close range.
            boid->velocity = boid->velocity + cohesion * COHESION_WEIGHT + separation +
                             alignment * ALIGNMENT_WEIGHT + (attractor - p) * ATTRACTOR_WEIGHT;
        }
        const float speed = Length(boid->velocity);
        // Scales the whole vector, so the direction is kept. The limit holds for falling members
        // too.
        if (speed > boid->topSpeed)
            boid->velocity = boid->velocity * (boid->topSpeed / speed);
        const float f = std::min(speed, boid->topSpeed) / boid->topSpeed;
        CEnvInstance* body = boid->instance;
        // A sinking bird early in its wing cycle plays slowly as a glide; otherwise it flaps. Both
        // rates scale with speed: at half of top speed they are 1 and 12.5.
        body->m_AnimRate = boid->velocity.y < 0.0f && body->m_AnimFrameTime <= GLIDE_FRAME_LIMIT
                               ? GLIDE_RATE * f
                               : FLAP_RATE * f;
        body->AdvanceAnimFrame(g_pGameClock);
        FVEC3 moved = p + boid->velocity * step;
        // A falling member lands on the ground under its flock rather than
        // dropping through it.
        if (flock->groundFound && moved.y < flock->groundHeight)
        {
            moved.y = flock->groundHeight;
            if (boid->velocity.y < 0.0f)
                boid->velocity.y = 0.0f;
        }
        body->SetPosition(moved, 0);
        FVEC3 rotation;
        // A startled member turns about Y at 1000 degrees a second, 20 degrees in a step of 0.02
        // s. Otherwise the angles come from the old and new positions, so the bird faces its path.
        if (startled)
        {
            boid->GetRotation(rotation);
            rotation.y += step * SPIN_DEGREES_PER_SECOND;
        }
        else
            GetAnglesBetweenPoints(moved, p, rotation);
        boid->SetRotation(rotation);
    }
}

// ---- Making a flock ----

CBoidBox* putBoidsIntoRegion(int32_t regionIndex, int32_t count)
{
    const _REGION* region = g_pRegionManager ? g_pRegionManager->GetRegion(regionIndex) : nullptr;
    if (!region)
    {
        LogError("putBoidsIntoRegion", "no region %d: no flock is made", regionIndex);
        return nullptr;
    }
    const FeatureStats* bird = g_BoidLinks.birdFeature ? g_BoidLinks.birdFeature() : nullptr;
    if (!bird || !g_pHLOManager)
    {
        LogError("putBoidsIntoRegion", "no BIRD feature record: no flock is made");
        return nullptr;
    }
    CEnvObject* model = g_BoidLinks.statModel ? g_BoidLinks.statModel(bird->ModelName) : nullptr;
    // The requested count is a lower bound only above 10: smaller, zero or negative requests still
    // make 10 members.
    const int32_t n = count > MIN_MEMBERS ? count : MIN_MEMBERS;
    CBoidBox* flock = TrackedNew<CBoidBox>("putBoidsIntoRegion", MEMCAT_DEFAULT).release();
    if (!flock)
        return nullptr;
    const uint32_t m = uint32_t(n / MEMBERS_PER_ATTRACTOR > 1 ? n / MEMBERS_PER_ATTRACTOR : 1);
    flock->attractors = TrackedNewArray<CBoidAttractor>("putBoidsIntoRegion", MEMCAT_DEFAULT, m).release();
    if (!flock->attractors)
    {
        // The flock is not on the list yet, so this path has to free it here.
        TrackedDelete("putBoidsIntoRegion", flock);
        return nullptr;
    }
    // A box region keeps its middle in its box; a sphere gives the box round it.
    const FVEC3 centre = region->kind == REGION_BOX ? region->box.centre : region->centre;
    const FVEC3 half = region->kind == REGION_BOX ? region->box.halfExtents
                                                  : FVEC3(region->radius, region->radius, region->radius);
    const FVEC3 boxMin = centre - half, boxMax = centre + half;
    flock->centre = centre;
    flock->nextRegroup = 0;
    flock->attractorCount = m;
    CollisionResult ground;
    ground.Clear();
    const int32_t onGround = g_pEnvironment && g_pEnvironment->FindGroundXZ(centre.x, centre.z, &ground);
    // One ground probe at the region's centre serves the whole flock; its height is the floor for
    // every member wherever it flies.
    if (onGround)
    {
        flock->groundFound = 1;
        flock->groundHeight = ground.hitPoint.y;
    }
    for (uint32_t i = 0; i < m; ++i)
    {
        flock->attractors[i].boxMin = boxMin;
        flock->attractors[i].boxMax = boxMax;
        // Called at once so that each attractor has a point inside the box, and a next move time,
        // before any member steers to it.
        flock->attractors[i].Move();
    }
    uint32_t made = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        HLOPlacement placement{};
        placement.id = -1;
        placement.bytes[0] = BOID_SIDE;
        placement.objectType = HLOTYPE_BOID;
        // The placement was zeroed and one byte less than the field is copied, so a name that is
        // too long is cut but still ends in a null.
        std::strncpy(placement.statName, bird->name ? bird->name : "", sizeof placement.statName - 1);
        placement.statType = STAT_FEATURE;
        std::strncpy(placement.objectName, bird->ModelName, sizeof placement.objectName - 1);
        placement.object = model;
        CHLO* object = g_pHLOManager->CreateHLO(&placement);
        // A failed creation skips just this member, so the flock may end up smaller than n. The
        // type is checked before the cast to CBoid.
        if (!object || object->type != HLOTYPE_BOID)
            continue;
        auto* boid = static_cast<CBoid*>(object);
        boid->target = RandomIntBelow(int32_t(m));
        boid->flock = flock;
        if (boid->instance)
            boid->instance->SetPosition(RandomPointIn(boxMin, boxMax), 0);
        g_pHLOManager->Activate(boid);
        if (boid->instance)
            boid->instance->ShowTree();
        if (onGround && ground.instance)
        {
            boid->SetZone(ground.instance);
            boid->SetRegionLink(ground.instance);
            boid->SyncZoneLink();
        }
        ++made;
    }
    // Freed only when no member was made; once one exists it holds a pointer to the flock, which
    // must then stay.
    if (made == 0)
    {
        LogError("putBoidsIntoRegion", "no flock member could be made in region %d", regionIndex);
        TrackedDelete("putBoidsIntoRegion", flock);
        return nullptr;
    }
    flock->memberCount = made;
    flock->next = s_FirstBoidBox;
    s_FirstBoidBox = flock;
    return flock;
}
