/*
 * Turns a mover's wanted motion, pushes and fall into one displacement per Step, sweeps its
 * spheres through the world and settles what it stands on. Step first lets pushes decay, then
 * builds the displacement, either steered or ballistic, and rests or moves. After a move,
 * ProbeFloor finds the floor height and the gap decides between falling and standing. Falls carry
 * over between frames in m_FallSpeed and the ballistic fields, and Settle ends them. Position,
 * zone and gravity must be set after Clear, which zeroes them.
 */
#include "world/WorldMover.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "render/textures/SurfaceManager.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/FloorContact.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t FLOOR_PROBE_FLAGS = 0x9000000;
constexpr float FLOOR_PROBE_DEPTH = 4000.0f;
// Surface flags: a floor the mover may stand on at any height, and one it
// slides down without bouncing.
constexpr uint32_t SURFACE_STANDABLE = 0x2;
constexpr uint32_t SURFACE_NO_BOUNCE = 0x2000;

CGameClock* MoverClock()
{
    // The environment's own clock comes first; the result can still be null when neither clock
    // exists.
    if (g_pEnvironment && g_pEnvironment->m_pClock1)
        return g_pEnvironment->m_pClock1;
    return g_pGameClock;
}

uint32_t SurfaceFlagsOf(const FBSPPOLY* polygon)
{
    if (!polygon || !g_pSurfaceManager)
        return 0;
    const _SURFACEPROP* surface = g_pSurfaceManager->Find(polygon->surface);
    return surface ? surface->m_Flags : 0;
}

// Moves a value toward 0 by step, never past it.
float TowardZero(float value, float step)
{
    if (value > 0.0f)
        return value > step ? value - step : 0.0f;
    return value < -step ? value + step : 0.0f;
}

} // namespace

void CWorldMover::Clear()
{
    // Wipes the object as raw bytes, so the class must stay free of virtual functions and of
    // members that own memory.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_SphereCount = 1;
    m_Spheres[0].radius = 30.0f;
    m_LastFloorTime = -1.0f;
    m_Flags = MOVER_CLEAR_FLAGS;
    m_StillnessCounter = 1;
}

void CWorldMover::Reset()
{
    // Only the fall and floor state goes back to rest; position, spheres, flags and push velocity
    // stay.
    m_BallisticDirection = FVEC3(0, 0, 0);
    m_BallisticSpeed = 0.0f;
    m_FallSpeed = 0.0f;
    m_LastFloorTime = -1.0f;
    m_OnFloor = 1;
    m_HeightAboveFloor = 0.0f;
    m_FallStartHeight = 0.0f;
    m_LastFallHeight = 0.0f;
}

void CWorldMover::SetMode(uint32_t bits)
{
    // Only the two lowest bits are the mode. A real change raises MOVER_MODE_CHANGED, which keeps
    // the next Step from resting.
    if ((bits & 3u) != (m_Flags & 3u))
        m_Flags = (m_Flags & ~3u) | (bits & 3u) | MOVER_MODE_CHANGED;
}

void CWorldMover::SetPoint(int32_t index, const FVEC3& offset, float radius)
{
    // m_SphereCount is not raised here, so a sphere past the count is stored but not moved by
    // Step.
    if (index < 0 || index >= MAX_SPHERES)
        return;
    m_Spheres[index].offset = offset;
    m_Spheres[index].radius = radius;
}

void CWorldMover::SetPushVelocity(const FVEC3& velocity)
{
    // A vertical push still under way is kept, so pushes don't stack in height: (0, 200, 0)
    // followed by (50, 300, 0) gives (50, 200, 0).
    if (m_PushVelocity.y == 0.0f)
        m_PushVelocity = velocity;
    else
    {
        m_PushVelocity.x = velocity.x;
        m_PushVelocity.z = velocity.z;
    }
    m_Flags |= MOVER_PUSHED;
}

void CWorldMover::StampFloorTime()
{
    CGameClock* clock = MoverClock();
    m_LastFloorTime = clock ? float(clock->m_Time) : 0.0f;
}

_SURFACEPROP* CWorldMover::GetFloorSurface() const
{
    if (!m_OnFloor || m_FloorCount <= 0 || !g_pSurfaceManager)
        return nullptr;
    // The last entry wins: Step adds the probed floor after any contact, so the floor underfoot
    // hides a wall that was touched.
    return g_pSurfaceManager->Find(uint32_t(m_FloorSurfaces[m_FloorCount - 1]));
}

void CWorldMover::RecordFloorHit(const CollisionResult& hit)
{
    FVEC3 normal = hit.plane.Normal();
    // A hit on an instance has its plane in the instance's own space, so the normal is turned into
    // world space.
    if (hit.instance)
        hit.instance->m_Matrix.TransformNormal(hit.plane.Normal(), normal);
    AddFloorEntry(hit.polygon ? hit.polygon->surface : 0, hit.instance, normal);
}

void CWorldMover::AddFloorEntry(int32_t surface, CEnvInstance* instance, const FVEC3& normal)
{
    // Entries beyond the fourth are dropped. Step empties the list at its start.
    if (m_FloorCount >= MAX_FLOOR_ENTRIES)
        return;
    m_FloorSurfaces[m_FloorCount] = surface;
    m_pFloorInstances[m_FloorCount] = instance;
    m_FloorNormals[m_FloorCount] = normal;
    m_FloorCount++;
}

void CWorldMover::Settle(float now)
{
    // Clears m_FallStartHeight too, so a landing must work out its fall height before calling
    // this. The push velocity is left alone.
    m_FallSpeed = 0.0f;
    m_HeightAboveFloor = 0.0f;
    m_FallStartHeight = 0.0f;
    m_OnFloor = 1;
    m_LastFloorTime = now;
    m_BallisticDirection = FVEC3(0, 0, 0);
    m_BallisticSpeed = 0.0f;
}

int32_t CWorldMover::TestLineFromPoint(CEnvInstance* instance, int32_t index, const FVEC3& target)
{
    if (!g_pEnvironment || index < 0 || index >= MAX_SPHERES)
        return 0;
    const Sphere& s = m_Spheres[index];
    BSPHERE sphere;
    sphere.Set(m_Position + s.offset, s.radius);
    // Hidden during the sweep so that the mover doesn't meet its own instance; the earlier state
    // is put back afterwards.
    const int32_t wasVisible = instance ? instance->SetVisible(0, 0) : 1;
    CollisionResult result;
    // Taking off the offset makes the sphere's centre end at position + target: an offset of (0,
    // 50, 0) and a target of (100, 50, 0) sweep by (100, 0, 0).
    const int32_t hit =
        g_pEnvironment->SweepSphere(m_pZone, sphere, target - s.offset, &result, m_LineTestFlags, 0);
    if (instance)
        instance->SetVisible(wasVisible, 0);
    return hit;
}

int32_t CWorldMover::ReprojectFloor(const FVEC3& point, float* heightOut)
{
    // The polygon belongs to the object the instance had when it was hit. If the instance now
    // shows another object, the cached polygon no longer describes it.
    if (!m_pFloorInstance || !m_pFloorPolygon || !m_pFloorObject ||
        m_pFloorInstance->m_pObject != m_pFloorObject)
        return 0;
    FVEC3 hit;
    if (!ProjectPointOntoFloor(*m_pFloorInstance, *m_pFloorPolygon, m_FloorPlane, point, hit))
        return 0;
    if (heightOut)
        *heightOut = hit.y;
    return 1;
}

int32_t CWorldMover::ProbeFloor(const FVEC3& point, int32_t* surfaceOut, float* floorHeightOut)
{
    // This way out gives no height and returns 0, so callers need a height of their own to fall
    // back on.
    if (!(m_Flags & MOVER_PROBE_ALWAYS) && (m_Flags & MOVER_FLOOR_CACHED))
    {
        if (surfaceOut)
            *surfaceOut = m_pFloorPolygon ? m_pFloorPolygon->surface : 0;
        return 0;
    }
    if (m_Flags & MOVER_FORGET_FLOOR)
    {
        m_pFloorInstance = nullptr;
        m_pFloorObject = nullptr;
        m_pFloorPolygon = nullptr;
        m_Flags &= ~MOVER_FORGET_FLOOR;
    }
    float height = 0.0f;
    // The remembered polygon is tried first, which spares a line test while the mover stays over
    // it.
    if (ReprojectFloor(point, &height))
    {
        if (surfaceOut)
            *surfaceOut = m_pFloorPolygon->surface;
        if (floorHeightOut)
            *floorHeightOut = height;
        return 1;
    }
    if (!g_pEnvironment)
        return 0;
    CollisionResult hit;
    const FVEC3 below = point - FVEC3(0.0f, FLOOR_PROBE_DEPTH, 0.0f);
    if (!g_pEnvironment->LineTest(m_pZone, point, below, &hit, m_LineTestFlags | FLOOR_PROBE_FLAGS,
                                  nullptr) ||
        !hit.polygon)
        return 0;
    // Instance, object, polygon and plane are stored together, as ReprojectFloor needs them all
    // from the same hit.
    m_pFloorInstance = hit.instance;
    m_pFloorObject = hit.object;
    m_pFloorPolygon = hit.polygon;
    m_FloorPlane = hit.plane;
    if (surfaceOut)
        *surfaceOut = hit.polygon->surface;
    if (floorHeightOut)
        *floorHeightOut = hit.GetWorldPoint().y;
    if (!(m_Flags & MOVER_PROBE_ALWAYS))
        m_Flags |= MOVER_FLOOR_CACHED;
    return 1;
}

int32_t CWorldMover::Step(CEnvInstance* instance, MoverLandedCallback landed, void* userData,
                          uint32_t collisionMask, float* slideOut)
{
    // The sphere sweeps keep no collection mask of their own: what the mover
    // meets follows its line-test flags.
    (void)collisionMask;
    CEnvironment* world = g_pEnvironment;
    CGameClock* clock = MoverClock();
    // Leaves before anything is hidden, so there is nothing to restore.
    if (!world || !clock)
        return MOVER_MOVED;
    const FVEC3 oldPosition = m_Position;
    if (m_OnFloor && m_PushVelocity.y == 0.0f)
        m_Flags &= ~MOVER_NOT_RESTING;
    else
        m_Flags |= MOVER_NOT_RESTING;
    // The mover's own instance is taken out of the world for the whole step, or its spheres would
    // collide with it. An early return added below would have to restore both states.
    const int32_t wasCollidable = instance ? instance->SetCollidable(0, 0) : 1;
    const int32_t wasVisible = instance ? instance->SetVisible(0, 0) : 1;
    m_FloorCount = 0;

    const float timeScale = clock->GetTimeScale();
    const float dt = clock->GetFrameDelta() * timeScale;
    const float now = float(clock->m_Time);
    // The speed that gravity changes in this frame; with m_Gravity 10 and dt 0.02 it is 20.
    const float a = m_Gravity * 100.0f * dt;
    if (m_OnFloor && m_PushVelocity.y == 0.0f)
    {
        // Ground friction is shared out by direction so that both axes reach 0 together. With a of
        // 20, a push of (30, 40) in x and z loses 24 and 32 and becomes (6, 8).
        const FVEC3 h = Normalised(FVEC3(m_PushVelocity.x, 0.0f, m_PushVelocity.z));
        m_PushVelocity.x = TowardZero(m_PushVelocity.x, 2.0f * a * std::fabs(h.x));
        m_PushVelocity.z = TowardZero(m_PushVelocity.z, 2.0f * a * std::fabs(h.z));
    }
    m_PushVelocity.y = TowardZero(m_PushVelocity.y, a);

    // A floor follower with any fall speed flies on its stored heading and ignores the wanted
    // direction until it lands.
    const bool ballistic =
        (m_Flags & MOVER_BALLISTIC) || ((m_Flags & MOVER_FLOOR_FOLLOWING) && m_FallSpeed != 0.0f);
    FVEC3 D(0, 0, 0);
    FVEC3 w(0, 0, 0);
    float s = 0.0f;
    if (ballistic)
    {
        D = m_BallisticDirection * (m_BallisticSpeed * dt);
        D.y += m_FallSpeed * dt;
        m_LastStepLength = 0.0f;
    }
    else
    {
        // A negative speed flips the direction here, which is why s below takes the absolute
        // value.
        const FVEC3 u = Normalised(m_WantedDirection * m_WantedSpeed);
        const FVEC3 u2 = Normalised(u + m_DirectionBias);
        w = Normalised(u2 + m_SteeringVector * m_SteeringWeight + m_ExtraDirection);
        s = std::max(std::fabs(m_WantedSpeed), m_MinimumSpeed);
        D = w * (s * dt) + m_OneStepDisplacement;
        // Used up by one steered step; a ballistic step leaves it waiting.
        m_OneStepDisplacement = FVEC3(0, 0, 0);
        m_LastStepLength = s * dt;
    }
    // Holds for one step only; a bounce below sets it again.
    m_Flags &= ~MOVER_BALLISTIC;
    D += m_PushVelocity * dt;
    // The displacement asked for, before collisions; GetDirection and GetSpeed read this, while
    // m_LastMovement holds what was made.
    m_LastDisplacement = D;

    const float moved = Length(D);
    // After a real move the counter is 2, so it takes two nearly still steps in a row to reach 0
    // and rest.
    if (moved > 0.1f * timeScale)
        m_StillnessCounter = 2;
    else
        m_StillnessCounter--;

    int32_t result = MOVER_MOVED;
    // Resting skips the sweep and the floor probe, so a pushed mover, a changed mode or a slow
    // mover in the air rules it out.
    const bool resting = !(m_Flags & MOVER_PUSHED) && moved <= 0.1f * timeScale &&
                         !(moved < 0.1f && !m_OnFloor) && !(m_Flags & MOVER_MODE_CHANGED) &&
                         m_StillnessCounter <= 0;
    if (resting)
    {
        if (m_FallSpeed != 0.0f)
        {
            result = MOVER_LANDED;
            // Measured before Settle clears the start height. The callback runs with the instance
            // still hidden.
            m_LastFallHeight = m_FallStartHeight - m_Position.y;
            if (landed)
                landed(userData, m_LastFallHeight);
        }
        m_PushVelocity.y = 0.0f;
        Settle(now);
    }
    else
    {
        // The contact is shared by all sphere moves, so an old one must go before this move's
        // contact is read.
        CEnvironment::ClearLastSphereContact();
        const int32_t count = std::clamp(m_SphereCount, 1, int32_t(MAX_SPHERES));
        BSPHERE spheres[MAX_SPHERES];
        for (int32_t i = 0; i < count; i++)
            spheres[i].Set(m_Position + m_Spheres[i].offset, m_Spheres[i].radius);
        const FVEC3 start0 = spheres[0].centre;
        CEnvInstance* zone = m_pZone;
        if (m_Flags & MOVER_COLLIDES)
        {
            zone = count == 1 ? world->MoveSphere(m_pZone, spheres[0], D, 0, m_LineTestFlags, nullptr)
                              : world->MoveSpheres(m_pZone, spheres, count, D, 0, m_LineTestFlags, nullptr);
        }
        else
        {
            // Without collisions only the zone is traced; the spheres take the whole displacement.
            FVEC3 traced = start0;
            zone = world->TraceZoneAfterMove(m_pZone, traced, D);
            for (int32_t i = 0; i < count; i++)
                spheres[i].centre += D;
        }
        // A collision that throws the mover back against its wanted way cancels the move: with D
        // (10, 0, 0) and a made move of (-1, 0, 2) the dot product is -10, and spheres and zone
        // return to the start.
        if (!ballistic && Dot(spheres[0].centre - start0, D) < 0.0f)
        {
            for (int32_t i = 0; i < count; i++)
                spheres[i].centre = m_Position + m_Spheres[i].offset;
            zone = m_pZone;
        }
        // With these pointers null ReprojectFloor refuses, so a floor from the old zone is not
        // reused.
        if (zone != m_pZone)
        {
            m_pZone = zone;
            m_pFloorObject = nullptr;
            m_pFloorPolygon = nullptr;
        }
        // The position follows sphere 0 alone, less its offset.
        const FVEC3 feet = spheres[0].centre - m_Spheres[0].offset;
        int32_t surfaceId = 0;
        float floorHeight = feet.y;
        // The probe starts at the sphere's centre, not at the feet, so a floor slightly above the
        // feet is found as well.
        const int32_t found =
            ProbeFloor(FVEC3(feet.x, spheres[0].centre.y, feet.z), &surfaceId, &floorHeight);
        // Makes the gap 0, so a mover with no floor height counts as standing.
        if (!found)
            floorHeight = feet.y;
        m_pFloorSurface =
            (surfaceId && g_pSurfaceManager) ? g_pSurfaceManager->Find(uint32_t(surfaceId)) : nullptr;
        const float h = feet.y - floorHeight;
        const float threshold = 5.0f * timeScale;

        CollisionResult contact = CEnvironment::GetLastSphereContact();
        uint32_t hitSurfaceFlags = 0;
        if (contact.hit)
        {
            hitSurfaceFlags = SurfaceFlagsOf(contact.polygon);
            RecordFloorHit(contact);
            result = MOVER_HIT;
        }

        if (m_Flags & MOVER_FLOOR_FOLLOWING)
        {
            m_HeightAboveFloor = h;
            // A fall waits until the vertical push has decayed. Standing on a surface marked
            // standable also counts as floor, whatever the gap.
            const bool inAir = h > threshold && m_PushVelocity.y == 0.0f &&
                               !(contact.hit && (hitSurfaceFlags & SURFACE_STANDABLE));
            if (inAir)
            {
                // The fall begins: the walking heading and speed are kept, so the mover leaves an
                // edge in an arc.
                if (m_FallSpeed == 0.0f)
                {
                    m_BallisticDirection = FVEC3(w.x, 0.0f, w.z);
                    m_BallisticSpeed = s;
                    m_FallStartHeight = m_Position.y;
                    m_OnFloor = 0;
                }
                else if (contact.hit && contact.instance && !(hitSurfaceFlags & SURFACE_NO_BOUNCE))
                {
                    // A falling mover bounces off an instance, away from the contact and upward.
                    // An offset of (60, 5, 0) becomes (60, 80, 0), which gives speed 100 along
                    // (0.6, 0.8, 0).
                    FVEC3 away = m_Position - contact.GetWorldPoint();
                    away.y += 75.0f;
                    m_BallisticSpeed = Length(away);
                    m_BallisticDirection = Normalised(away);
                    m_Flags |= MOVER_BALLISTIC;
                    m_PushVelocity = FVEC3(0.0f, 1.3f * m_Gravity, 0.0f);
                }
                const float madeY = spheres[0].centre.y - start0.y;
                // The fall is blocked although the floor is further down, as on a ledge. The mover
                // stands there, and no landing is reported.
                if (!contact.instance && std::fabs(madeY) <= 0.05f && m_FallSpeed != 0.0f)
                {
                    m_PushVelocity.y = 0.0f;
                    m_FallSpeed = 0.0f;
                    m_OnFloor = 1;
                    m_LastFloorTime = now;
                }
                else
                {
                    if (m_FallSpeed > 0.0f)
                        m_FallSpeed = 0.0f;
                    // Falling is negative: with gravity 10 and dt 0.02 the speed goes from 0 to
                    // -20, then -40.
                    m_FallSpeed -= m_Gravity * 100.0f * dt;
                    m_OnFloor = 0;
                }
            }
            else
            {
                if (surfaceId)
                    AddFloorEntry(surfaceId, nullptr, FVEC3(0, 0, 0));
                if (m_FallSpeed != 0.0f)
                {
                    m_Flags &= ~MOVER_PUSHED;
                    // Replaces MOVER_HIT, so slideOut is not written on a landing.
                    result = MOVER_LANDED;
                    m_LastFallHeight = m_FallStartHeight - m_Position.y;
                    if (landed)
                        landed(userData, m_LastFallHeight);
                }
                Settle(now);
                // Closes the remaining gap in the next steered step: feet at 103 over a floor at
                // 100 give -3.
                if (m_PushVelocity.y == 0.0f)
                    m_OneStepDisplacement = FVEC3(0.0f, floorHeight - feet.y, 0.0f);
            }
        }
        else
            Settle(now);

        m_Position = feet;
        m_Flags |= MOVER_FULL_STEP;
        // Compares squared horizontal lengths: wanting (3, 4) and making (3, 0) gives 9 / 25 =
        // 0.36. Without a hit slideOut keeps the caller's value.
        if (result == MOVER_HIT && slideOut)
        {
            const FVEC3 made = m_Position - oldPosition;
            const float wanted = D.x * D.x + D.z * D.z;
            const float slide = wanted > 0.0f ? (made.x * made.x + made.z * made.z) / wanted : 1.0f;
            *slideOut = std::min(slide, 1.0f);
        }
    }

    if (instance)
    {
        instance->SetVisible(wasVisible, 0);
        instance->SetCollidable(wasCollidable, 0);
    }
    // Cleared last, since the resting test above still needs it.
    m_Flags &= ~MOVER_MODE_CHANGED;
    m_LastMovement = m_Position - oldPosition;
    return result;
}
