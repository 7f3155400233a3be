// Spheres moving through the world: sweeps against the instances near their
// path through zones and portals, sliding along what they meet, and instances
// that change zone after a move.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/CollisionResult.h"
#include "world/space/OcTree.h"
#include "world/space/Portal.h"
#include "world/space/QueryState.h"

#include <cmath>

namespace
{
struct SphereCandidate
{
    CEnvInstance* instance;
    CEnvObject* node;
};

// What the steps of one sweep share: SweepSphere fills it, the collection and the tests read it.
// There is a single one, so a sweep must finish before the next begins, and two threads must not
// sweep at once.
struct SweepState
{
    SphereCandidate candidates[MAX_COLLISION_CANDIDATES];
    int32_t count = 0;
    BSPHERE sphere{};
    FVEC3 velocity{0, 0, 0};
    // What the sweep can reach in the world: instances beyond it are not candidates.
    SWEEPREACH reach{};
    uint32_t testFlags = 0;
    // Gets the value 1 when a tested candidate already held the sphere at its start, even if that
    // candidate is not the nearest contact.
    uint32_t contactKinds = 0;
    CollisionResult lastContact{};
};
SweepState s_Sweep;

const FBSPTree* LevelTree(const CEnvObject* level)
{
    return level->m_pTreeInUse ? level->m_pTreeInUse : level->m_pTree;
}

bool SolidLevel(const CEnvObject* level)
{
    // Only the first solid type counts: 5 is a tree and needs one to be present, 3 a box and 4 a
    // sphere, as in the switch of CEnvInstance::TestSolidCollision.
    const int32_t type = level->m_SolidTypes[0];
    return (type == 5 && LevelTree(level)) || type == 3 || type == 4;
}

void OfferSphere(CEnvInstance* instance)
{
    WorldQueryState& q = GetWorldQueryState();
    // An instance can be listed in several leaves, and the stamp lets only its first offer
    // through. It is set before the other checks, so a rejected instance is not examined again in
    // the same walk.
    if (instance->m_QueryStamp == q.walkStamp)
        return;
    instance->m_QueryStamp = q.walkStamp;
    CEnvObject* object = instance->m_pObject;
    if (!object || (instance->m_Flags & (EIFLAG_HIDDEN | EIFLAG_NO_SPHERE_TESTS)))
        return;
    instance->UpdateBounds();
    const BSPHERE& bounds = instance->m_Sphere;
    if (!s_Sweep.reach.ReachesSphere(bounds.centre, bounds.radius))
        return;
    // A transform-animated object collides with its static levels in their pose.
    const bool posed = object->m_Type == OTYPE_TRANSFORMANIM;
    for (CEnvObject* level = object; level; level = level->m_pNextLevel)
        if (SolidLevel(level) && (!posed || IsPosedCollisionLevel(level)) &&
            s_Sweep.count < MAX_COLLISION_CANDIDATES)
            s_Sweep.candidates[s_Sweep.count++] = SphereCandidate{instance, level};
}

void OfferSphereLeaf(COcTree* leaf, void*)
{
    const OcLeaf* contents = leaf->GetLeafContents();
    if (!contents || !contents->entries)
        return;
    for (uint32_t i = 0; i < contents->count; i++)
        OfferSphere(contents->entries[i]);
}

// The box a level's box collision answers with: the second box of a
// transform-animated object without box collision, else the first.
const AABBOX& SolidBox(const CEnvInstance& instance, const CEnvObject* level)
{
    const CEnvObject* object = instance.m_pObject;
    return object && object->m_Type == OTYPE_TRANSFORMANIM && !(object->m_Flags & EOFLAG_BOX_COLLISION)
               ? level->m_BoxB
               : level->m_BoxA;
}

int32_t TestSolidCollision(const SphereCandidate& candidate, CollisionResult& result)
{
    CEnvInstance* instance = candidate.instance;
    const CEnvObject* level = candidate.node;
    _MATRIX toWorld;
    _MATRIX toLocal;
    GetLevelMatrices(*instance, level, toWorld, toLocal);
    BSPHERE local;
    toLocal.TransformPoint(s_Sweep.sphere.centre, local.centre);
    // The largest axis scale sets the local radius: 50 at scale 2 becomes 25. A scale of zero or
    // less leaves the radius as it is.
    const float scale = std::fmax(instance->m_Scale.x, std::fmax(instance->m_Scale.y, instance->m_Scale.z));
    local.radius = scale > 0.0f ? s_Sweep.sphere.radius / scale : s_Sweep.sphere.radius;
    FVEC3 velocity;
    toLocal.TransformNormal(s_Sweep.velocity, velocity);
    SWEEPQUERY query;
    query.Set(local, velocity);
    // What the moving sphere can reach against the level's box first: most
    // candidates end here.
    const AABBOX& box = SolidBox(*instance, level);
    SWEEPREACH reach;
    reach.Set(query);
    if (!reach.ReachesBox(box.min, box.max))
        return 0;
    if (!instance->TestSolidCollision(query, level, s_Sweep.testFlags))
        return 0;
    if (!query.hit)
        return 0;
    if (query.startedInside)
        s_Sweep.contactKinds |= 1;
    const float worldLength = Length(s_Sweep.velocity);
    // Hit distances are measured in the level's space but compared between candidates, so they are
    // scaled back: a world move of 100 that is 50 long locally gives 2, and a hit at 20 becomes
    // 40. A zero move has no such ratio and uses the scale.
    const float ratio = query.length > 0.0f ? worldLength / query.length : scale;
    const float distance = query.hitDistance * ratio;
    // Only a strictly nearer hit replaces the result, so the first of two equal hits stays.
    if (!(distance < result.distance))
        return 0;
    result.hit = 1;
    result.contactType = query.hitKind;
    result.hitPoint = query.contact;
    result.secondPoint = query.contactAtStart;
    result.polygon = query.hitPolygon;
    result.flags |= 0x1002 | 0xA01;
    // The contact points are still in the level's space, so the flag must not claim world
    // coordinates.
    result.flags &= ~CRFLAG_WORLD_POINT;
    if (query.hitPolygon)
        result.flags |= CRFLAG_POLYGON;
    if (query.hitPlane)
        result.plane = *query.hitPlane;
    result.distance = distance;
    result.instance = instance;
    result.object = const_cast<CEnvObject*>(level);
    // A sphere contact pushes away from the origin of the level's frame.
    if (query.hitKind == SWEEPHIT_BSPHERE)
    {
        result.flags |= CRFLAG_FEATURE;
        result.featurePoint = toWorld.GetTranslation();
    }
    if (instance->m_Flags & EIFLAG_WORLD_POSE)
    {
        result.owner = instance->m_pOwner;
        result.flags |= CRFLAG_OWNER;
    }
    return 1;
}

// Tests one zone, then follows its portals, keeping the nearest hit in the shared result. A null
// zone stands for the current root. With collected set, the starting zone reuses the candidates
// already in the table; zones reached through portals are collected afresh. A zone already visited
// in this sweep gives 0.
int32_t ZoneWalk(CEnvironment& world, CEnvInstance* zoneInstance, CollisionResult& result, int32_t collected,
                 int32_t depth)
{
    if (!zoneInstance)
        zoneInstance = world.m_pCurrentRoot;
    if (!zoneInstance || !zoneInstance->m_pZone)
        return 0;
    CZone* zone = zoneInstance->m_pZone;
    WorldQueryState& q = GetWorldQueryState();
    if (zone->m_SweepStamp == q.sphereStamp)
        return 0;
    zone->m_SweepStamp = q.sphereStamp;
    if (!collected)
    {
        s_Sweep.count = 0;
        // A new stamp for each zone lets an instance be offered again in the next zone's walk.
        q.walkStamp++;
        if (zone->GetOcTree())
            zone->GetOcTree()->VisitSphere(q.querySphere.centre, q.querySphere.radius, OfferSphereLeaf,
                                           nullptr);
        for (CEnvInstance* instance = zone->GetMovables(); instance; instance = instance->m_pNextMovable)
            OfferSphere(instance);
    }
    // The candidates must be tested before a portal is followed, because the walk into the
    // neighbour refills the same table.
    for (int32_t i = 0; i < s_Sweep.count; i++)
        TestSolidCollision(s_Sweep.candidates[i], result);
    if (s_Sweep.velocity == FVEC3(0, 0, 0) || depth >= MAX_PORTAL_DEPTH)
        return result.hit;
    for (CPortal* portal = zone->GetPortals(); portal; portal = portal->m_pNext)
    {
        if (portal->m_QueryStamp == q.portalStamp)
            continue;
        portal->m_QueryStamp = q.portalStamp;
        if (portal->m_Closed || !portal->m_pNeighbour || portal->m_pNeighbour == zoneInstance)
            continue;
        const FPLANE& plane = portal->m_Polygon.plane;
        const float reach = q.querySphere.radius + portal->m_Bounds.radius;
        // The normal points into the owning zone, so a negative product means the sphere is moving
        // out through the portal. The sphere around the whole move must also come near the
        // portal's own sphere and touch its plane or lie behind it.
        if (Dot(plane.Normal(), s_Sweep.velocity) < 0.0f &&
            LengthSquared(q.querySphere.centre - portal->m_Bounds.centre) < reach * reach &&
            plane.Distance(q.querySphere.centre) < q.querySphere.radius)
            ZoneWalk(world, portal->m_pNeighbour, result, 0, depth + 1);
    }
    return result.hit;
}

// The world point a contact pushes away from: the feature point of a sphere
// contact, the glass point (already in the world) of a pane, else the contact point.
FVEC3 ContactWorldPoint(CollisionResult& result)
{
    if (result.contactType == SWEEPHIT_BSPHERE && (result.flags & CRFLAG_FEATURE))
        return result.featurePoint;
    if (result.contactType == SWEEPHIT_GLASS)
        return result.glassPoint;
    return result.GetWorldPoint();
}
} // namespace

int32_t CEnvInstance::TestCollisionTree(SWEEPQUERY& query, const CEnvObject* level, uint32_t flags)
{
    const FBSPTree* tree = level ? LevelTree(level) : nullptr;
    if (!tree)
        return 0;
    QueryFBSPTreeSphere2(tree, query, flags & 0xffffu);
    return query.hit ? 1 : 0;
}

int32_t CEnvInstance::TestSolidCollision(SWEEPQUERY& query, const CEnvObject* level, uint32_t flags)
{
    if (!level)
        return 0;
    switch (level->m_SolidTypes[0])
    {
    case 5:
        return TestCollisionTree(query, level, flags);
    case 3:
    {
        const AABBOX& box = SolidBox(*this, level);
        SweepSphereAgainstBox(query, BOXRECORD{box.min, box.max}, 1);
        return query.hit ? 1 : 0;
    }
    case 4:
        SweepSphereAgainstSphere(query, level->m_SphereA, 1);
        return query.hit ? 1 : 0;
    default:
        DebugTrace("Unknown or unsupported solid collision type\n");
        return 0;
    }
}

void ProjectOntoPlane(const FVEC3& normal, const FVEC3& vector, FVEC3& out, float factor)
{
    // The normal must have unit length. Factor 1 removes the whole part along it: (3, -4, 0)
    // against (0, 1, 0) gives (3, 0, 0), while factor 2 mirrors the vector to (3, 4, 0).
    const float g = Dot(normal, vector) * factor;
    out = vector - normal * g;
    if (std::fabs(out.x) < 0.0001f)
        out.x = 0.0f;
    if (std::fabs(out.y) < 0.0001f)
        out.y = 0.0f;
    if (std::fabs(out.z) < 0.0001f)
        out.z = 0.0f;
}

// The reference is to shared state that the next slide with a contact overwrites, so copy what has
// to last. A slide without contact leaves the older contact standing, and SweepSphere alone does
// not record one.
const CollisionResult& CEnvironment::GetLastSphereContact()
{
    return s_Sweep.lastContact;
}

void CEnvironment::ClearLastSphereContact()
{
    s_Sweep.lastContact.Clear();
}

int32_t CEnvironment::SweepSphere(CEnvInstance* zone, const BSPHERE& sphere, const FVEC3& velocity,
                                  CollisionResult* result, uint32_t testFlags, int32_t collected)
{
    WorldQueryState& q = GetWorldQueryState();
    q.portalStamp++;
    BSPHERE end;
    end.Set(sphere.centre + velocity, sphere.radius);
    q.querySphere = sphere;
    // The enlarged sphere covers both ends of the move and so the path between them. It serves the
    // octree and portal checks; the exact tests use the original sphere and velocity.
    q.querySphere.Enclose(end);
    result->Clear();
    result->distance = COLLISION_NO_HIT;
    s_Sweep.sphere = sphere;
    s_Sweep.velocity = velocity;
    SWEEPQUERY whole;
    whole.Set(sphere, velocity);
    s_Sweep.reach.Set(whole);
    s_Sweep.testFlags = testFlags;
    s_Sweep.contactKinds = 0;
    q.sphereStamp++;
    const int32_t a = ZoneWalk(*this, m_pGlobalZoneInstance, *result, collected, 0);
    result->contactKinds |= s_Sweep.contactKinds;
    // Both walks share one zone stamp and one result, so a zone the first walk covered is not
    // tested again, and a hit in the second has to be nearer than the first walk's.
    const int32_t b = ZoneWalk(*this, zone, *result, collected, 0);
    result->contactKinds |= s_Sweep.contactKinds;
    return (a || b) ? 1 : 0;
}

int32_t CEnvironment::SweepSpheres(CEnvInstance* zone, const BSPHERE* spheres, int32_t count,
                                   const FVEC3& velocity, CollisionResult* result, uint32_t testFlags)
{
    if (!spheres || count < 1)
        return -1;
    result->Clear();
    result->distance = COLLISION_NO_HIT;
    int32_t index = -1;
    for (int32_t i = 0; i < count; i++)
    {
        // Each sphere needs its own result, because SweepSphere clears the one it is given. On a
        // tie the earlier sphere keeps the index.
        CollisionResult scratch;
        if (SweepSphere(zone, spheres[i], velocity, &scratch, testFlags, 0) &&
            scratch.distance < result->distance)
        {
            *result = scratch;
            index = i;
        }
    }
    return index;
}

namespace
{
// One slide for one or several spheres moved together.
int32_t Slide(CEnvironment& world, CEnvInstance* zone, BSPHERE* spheres, int32_t count, const FVEC3& w,
              uint32_t moveFlags, uint32_t testFlags)
{
    // A step shorter than 0.1 units (0.01 squared) is dropped. It returns 0 just as a blocked
    // slide does, so the value does not tell whether the spheres moved.
    FVEC3 v = w;
    if (LengthSquared(v) < 0.01f)
        return 0;
    const int32_t passes = (moveFlags & 4) ? 1 : 6;
    FVEC3 n(0, 0, 0);
    FVEC3 s0(0, 0, 0);
    const FVEC3 nw = Normalised(w);
    auto moveAll = [spheres, count](const FVEC3& by)
    {
        for (int32_t i = 0; i < count; i++)
            spheres[i].centre += by;
    };
    for (int32_t pass = 0; pass < passes; pass++)
    {
        CollisionResult result;
        int32_t index = 0;
        if (count == 1)
            index = world.SweepSphere(zone, spheres[0], v, &result, testFlags, 0) ? 0 : -1;
        else
            index = world.SweepSpheres(zone, spheres, count, v, &result, testFlags);
        if (index < 0)
        {
            // The path is free, but a deflected step is taken only while it still leads along the
            // requested direction, which keeps a slide from carrying the spheres backwards. The
            // length is checked first because v can be zero by now.
            if (LengthSquared(v) > 0.0f && Dot(Normalised(v), nw) > 0.0f)
                moveAll(v);
            return int32_t(result.contactKinds);
        }
        s_Sweep.lastContact = result;
        const FVEC3 nv = Normalised(v);
        // Spheres that began inside something do not advance; they only take the step back below.
        if (result.contactKinds == 0)
            moveAll(nv * result.distance);
        if (moveFlags & 4)
        {
            // Flag 4 stops at the first contact instead of sliding, 0.1 short of it.
            moveAll(nv * -0.1f);
            return 0;
        }
        if (result.contactType >= 2 && result.contactType <= 6)
        {
            // This has to follow the advance, when the centre is where the contact happens, and
            // precede the step back. n points at the obstacle, and its sign does not matter to the
            // projection. A centre exactly on the contact point gives a zero n, which leaves v
            // unchanged.
            const FVEC3 towards = ContactWorldPoint(result) - spheres[index].centre;
            n = LengthSquared(towards) > 0.0f ? Normalised(towards) : FVEC3(0, 0, 0);
        }
        FVEC3 s;
        ProjectOntoPlane(n, v, s, 1.0f);
        // The small step back along the motion leaves a gap, so that the next sweep does not start
        // in touch with the same surface.
        moveAll(nv * -0.1f);
        if (pass == 0)
        {
            s0 = s;
            v = s;
        }
        else if (pass == 1)
        {
            FVEC3 c = Cross(s0, s);
            c = LengthSquared(c) > 0.0f ? Normalised(c) : FVEC3(0, 0, 0);
            if (std::fabs(c.x) < 0.01f)
                c.x = 0.0f;
            if (std::fabs(c.y) < 0.01f)
                c.y = 0.0f;
            if (std::fabs(c.z) < 0.01f)
                c.z = 0.0f;
            v = c * Dot(c, nv) * Length(s);
        }
        else
            return 0;
        // Flag 1 forbids sliding upwards and flag 2 downwards. Both act on deflected steps only,
        // not on the velocity first asked for.
        if ((moveFlags & 1) && v.y > 0.0f)
            v.y = 0.0f;
        if ((moveFlags & 2) && v.y < 0.0f)
            v.y = 0.0f;
    }
    return 0;
}
} // namespace

int32_t CEnvironment::SlideSphere(CEnvInstance* zone, BSPHERE& sphere, const FVEC3& velocity,
                                  uint32_t moveFlags, uint32_t testFlags)
{
    return Slide(*this, zone, &sphere, 1, velocity, moveFlags, testFlags);
}

int32_t CEnvironment::SlideSpheres(CEnvInstance* zone, BSPHERE* spheres, int32_t count, const FVEC3& velocity,
                                   uint32_t moveFlags, uint32_t testFlags)
{
    if (!spheres || count < 1)
        return 0;
    return Slide(*this, zone, spheres, count, velocity, moveFlags, testFlags);
}

// Slides the sphere in place and returns the zone it ends in: the neighbour of the portal crossed
// between the old centre and the new one, else the zone passed in. A step over 2000 units is
// reported but still carried out.
CEnvInstance* CEnvironment::MoveSphere(CEnvInstance* zone, BSPHERE& sphere, const FVEC3& velocity,
                                       uint32_t moveFlags, uint32_t testFlags, int32_t* outResult)
{
    if (LengthSquared(velocity) > 2000.0f * 2000.0f)
        DebugTrace("MoveSphere velocity large!\n");
    const FVEC3 start = sphere.centre;
    const int32_t slid = SlideSphere(zone, sphere, velocity, moveFlags, testFlags);
    if (outResult)
        *outResult = slid;
    CPortal* portal = FindCrossedPortal(zone, start, sphere.centre);
    return portal && portal->m_pNeighbour ? portal->m_pNeighbour : zone;
}

CEnvInstance* CEnvironment::MoveSpheres(CEnvInstance* zone, BSPHERE* spheres, int32_t count,
                                        const FVEC3& velocity, uint32_t moveFlags, uint32_t testFlags,
                                        int32_t* outResult)
{
    if (!spheres || count < 1)
    {
        if (outResult)
            *outResult = 0;
        return zone;
    }
    // The first sphere alone decides the zone for the group, and its start is copied because the
    // slide moves the spheres in place.
    const FVEC3 start = spheres[0].centre;
    const int32_t slid = SlideSpheres(zone, spheres, count, velocity, moveFlags, testFlags);
    if (outResult)
        *outResult = slid;
    CPortal* portal = FindCrossedPortal(zone, start, spheres[0].centre);
    return portal && portal->m_pNeighbour ? portal->m_pNeighbour : zone;
}

// Shortens displacement to what a sphere of radius 25 can travel before its first contact. The
// sphere starts 25 ahead, with its back touching the point, and moves the rest. For a displacement
// of 100 that is 75; a contact after 30 leaves the centre at 55, less the 0.1 step back, so 54.9.
void CEnvironment::ClipMoveWithSphere(CEnvInstance* zone, const FVEC3& point, FVEC3& displacement,
                                      CEnvInstance* hide)
{
    if (!zone)
        zone = m_pCurrentRoot;
    if (zone)
        zone = zone->GetRoot();
    const float length = Length(displacement);
    const FVEC3 d = length > 0.0f ? displacement * (25.0f / length) : FVEC3(0, 0, 0);
    BSPHERE sphere;
    sphere.Set(point + d, 25.0f);
    // The instance is invisible for this one move and gets its earlier state back afterwards, so
    // no return may come in between.
    const int32_t wasVisible = hide ? hide->SetVisible(0, 0) : 1;
    int32_t slid = 0;
    MoveSphere(zone, sphere, displacement - d, 4, 0, &slid);
    if (hide)
        hide->SetVisible(wasVisible, 0);
    displacement = sphere.centre - point;
}

namespace
{
// Steps 1 to 3 of both re-homings: 0 when the instance fell out of the world.
int32_t Rehome(CEnvironment& world, CEnvInstance* instance, const FVEC3& oldPosition,
               const FVEC3& newPosition, uint32_t flags, bool onlyWhenZoneChanged, CEnvInstance** outZone)
{
    CEnvInstance* root = instance->GetRoot();
    // Both points are raised by 100 so that the trace and the test downwards start above the
    // positions, not at the level of the ground.
    const FVEC3 a = oldPosition + FVEC3(0, 100, 0);
    const FVEC3 b = newPosition + FVEC3(0, 100, 0);
    CEnvInstance* zone = world.TraceZone(root, a, b);
    *outZone = zone;
    // With a lower bound of -500, a new height of -600 or less counts as fallen. The instance
    // keeps its parent, and collision has not been switched off yet, so nothing needs restoring.
    if (!(world.m_BoundsMin.y < b.y))
    {
        world.m_pFallenOwner = instance->m_pOwner;
        return 0;
    }
    // The line straight down starts above the instance and would otherwise be able to hit it; the
    // earlier setting is put back before the return.
    const int32_t collidable = instance->SetCollidable(0, 1);
    CollisionResult result;
    const int32_t hit =
        world.LineTest(zone, b, FVEC3(b.x, world.m_BoundsMin.y, b.z), &result, flags, nullptr);
    // Landing on another instance makes that one the parent; if it already is, nothing is
    // relinked. With nothing below, the traced zone becomes the parent when it differs from the
    // old root.
    if (hit && result.instance && result.instance != instance->m_pParent && result.instance != instance)
    {
        if (!onlyWhenZoneChanged || zone != root)
        {
            instance->Detach();
            result.instance->AttachChild(instance);
        }
    }
    else if (!hit && zone && zone != root)
    {
        instance->Detach();
        zone->AttachChild(instance);
    }
    instance->SetCollidable(collidable, 1);
    return 1;
}

// Outdoors no portal leads from one landscape tile to the next: the tile
// whose ground lies under the point, when the root's own does not.
CEnvInstance* TileUnder(const CEnvironment& world, CEnvInstance* root, const FVEC3& point)
{
    // The root's own ground has priority, so where two tiles both cover the point the instance
    // stays on its own.
    if (!IsPortalless(root) || root->CoversPoint(point))
        return nullptr;
    CEnvInstance* tile = world.FindZoneAt(point);
    return tile != root && IsPortalless(tile) && tile->CoversPoint(point) ? tile : nullptr;
}

// A neighbouring tile that an instance standing on the edge of its own
// reaches over, so that what it stands on there still holds it.
CEnvInstance* TileReachedOver(const CEnvironment& world, CEnvInstance* root, const FVEC3& centre,
                              float radius)
{
    const FVEC3 reach[4] = {FVEC3(radius, 0, 0), FVEC3(-radius, 0, 0), FVEC3(0, 0, radius),
                            FVEC3(0, 0, -radius)};
    for (const FVEC3& offset : reach)
        if (CEnvInstance* tile = TileUnder(world, root, centre + offset))
            return tile;
    return nullptr;
}
} // namespace

// Puts the instance under what it stands on and returns a further zone it reaches into: the
// neighbour of a portal it touches, or else a neighbouring tile. Null means there is none, the
// instance fell out of the world, or none was given.
CEnvInstance* CEnvironment::RehomeDynamicInstance(CEnvInstance* instance, const FVEC3& oldPosition,
                                                  const FVEC3& newPosition)
{
    if (!instance)
        return nullptr;
    // The tile change comes first because Rehome starts its trace from the instance's current
    // root.
    if (CEnvInstance* tile = TileUnder(*this, instance->GetRoot(), newPosition))
    {
        instance->Detach();
        tile->AttachChild(instance);
    }
    CEnvInstance* zone = nullptr;
    if (!Rehome(*this, instance, oldPosition, newPosition, 0x80000000u, false, &zone))
        return nullptr;
    CEnvInstance* root = instance->GetRoot();
    CPortal* portal = root->m_pZone ? root->m_pZone->FindPortalTouchingInstance(instance) : nullptr;
    if (!portal)
        return TileReachedOver(*this, root, newPosition, instance->m_Sphere.radius);
    if (!(instance->m_State & EISTATE_GLOBAL_ZONE) && instance->m_pParent)
    {
        CEnvInstance* parent = instance->m_pParent;
        instance->Detach();
        parent->AttachChild(instance);
    }
    return portal->m_pNeighbour;
}

int32_t CEnvironment::RehomeMovedInstance(CEnvInstance* instance, const FVEC3& oldPosition,
                                          const FVEC3& newPosition)
{
    if (!instance)
        return 0;
    // Read before Rehome, which can change the root. The result tells whether the trace ended in
    // another zone; an instance that fell out of the world also gives 0.
    CEnvInstance* before = instance->GetRoot();
    CEnvInstance* zone = nullptr;
    if (!Rehome(*this, instance, oldPosition, newPosition, 0, false, &zone))
        return 0;
    return zone != before ? 1 : 0;
}
