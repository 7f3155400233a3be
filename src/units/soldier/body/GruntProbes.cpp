// The two probes of a soldier under a player's control: the ground probe from
// above his position down to his head joint and, lying, the probe ahead of
// him. Each finds the nearest front-facing polygon around its end and keeps
// its distance and the direction from it to the probe's start; a lying
// soldier whose face is pressed against a wall is pushed back from it.

#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/SphereTriangles.h"

#include <cmath>

namespace
{
constexpr float NO_PROBE_DISTANCE = 3.4028235e38f;
constexpr float GROUND_PROBE_RADIUS = 30.000002f;
constexpr float PI = 3.14159265f;
// The joint the ground probe ends at (the head).
constexpr int32_t PROBE_JOINT = 21;
} // namespace

// The radius of the probe ahead (0 unless a setting raises it: a segment).
float g_GruntAheadProbeRadius = 0.0f;

int32_t GruntProbeCallback(SphereTriangleRequest& request, const FBSPPOLY& polygon, const FPLANE& plane)
{
    GruntProbe& probe = *static_cast<GruntProbe*>(request.user);
    // The start in the polygon's space.
    FVEC3 start = probe.start;
    if (request.instance)
        request.instance->InverseTransformPoint(probe.start, start);
    const float distanceToPlane = plane.Distance(start);
    const FVEC3 projected = start - plane.Normal() * distanceToPlane;
    FVEC3 nearest;
    float distance;
    FVEC3 direction;
    if (PointInPolygonProjected(plane, projected, polygon))
    {
        nearest = projected;
        distance = std::fabs(distanceToPlane);
        direction = plane.Normal();
    }
    else
    {
        ClosestPointOnPolygonEdges(nearest, polygon, start);
        distance = Length(start - nearest);
        direction = Normalised(start - nearest);
    }
    // Only a polygon whose face looks at the start counts.
    if (distance >= probe.distance || Dot(plane.Normal(), start - nearest) < 0.0f)
        return 0;
    probe.distance = distance;
    probe.hitInstance = request.instance;
    probe.hitPolygon = &polygon;
    probe.hit = &polygon;
    probe.normal = direction;
    if (request.instance)
        request.instance->m_Matrix.TransformNormal(direction, probe.normal);
    return 1;
}

void CHLOGrunt::RunProbe(GruntProbe& probe, const FVEC3& start, const FVEC3& end, float radius)
{
    probe.hit = nullptr;
    probe.hitInstance = probe.hitPolygon = nullptr;
    probe.start = start;
    probe.normal = FVEC3(0, 0, 0);
    probe.distance = NO_PROBE_DISTANCE;
    if (!g_pEnvironment)
        return;
    SphereTriangleRequest request;
    request.user = &probe;
    g_pEnvironment->VisitSphereTriangles(mover.m_pZone ? mover.m_pZone : zone, end, radius,
                                         GruntProbeCallback, request, 1.0f);
}

void CHLOGrunt::UpdateProbes()
{
    if (!player)
    {
        for (GruntProbe& probe : probes)
            probe.distance = NO_PROBE_DISTANCE;
        return;
    }
    const int32_t wasVisible = instance ? instance->SetVisible(0, 0) : 1;
    const FVEC3 position = GetPosition();
    const FVEC3 start = position + FVEC3(0.0f, 100.0f, 0.0f);
    FVEC3 head = start;
    GetBonePosition(PROBE_JOINT, &head);
    RunProbe(probes[0], start, head, GROUND_PROBE_RADIUS);
    if (GruntActionTable[action].posture == POSTURE_LYING)
    {
        FVEC3 rotation;
        GetRotation(rotation);
        // His body's axes face away from his yaw (the body frame is yaw + 180).
        const float yaw = (rotation.y + 180.0f) * PI / 180.0f;
        const FVEC3 bodyForward(std::sin(yaw), 0.0f, std::cos(yaw));
        // Face down against a wall: pushed back from it on the next frame.
        const bool levelBody = std::fabs(std::sin(groundSlope * PI / 180.0f)) <= 0.2f;
        if (levelBody && probes[0].distance < 20.0f &&
            Dot(probes[0].normal, bodyForward) > std::cos(20.0f * PI / 180.0f))
            flags3 |= GRUNT3_PROBE_PUSH;
        // The probe ahead: 55 up and 60 back along his body axes.
        RunProbe(probes[1], start, position + FVEC3(0.0f, 55.0f, 0.0f) - bodyForward * 60.000004f,
                 g_GruntAheadProbeRadius);
    }
    if (instance)
        instance->SetVisible(wasVisible, 0);
}

void CHLOGrunt::ApplyProbePush(const FVEC3& rotation, FVEC3& direction, float& speed) const
{
    // Into his body frame (facing yaw + 180): the forward part is raised to
    // at least 50, then turned back.
    const float yaw = (rotation.y + 180.0f) * PI / 180.0f;
    const float s = std::sin(yaw), c = std::cos(yaw);
    FVEC3 velocity = direction * speed;
    const float side = velocity.x * c - velocity.z * s;
    float forward = velocity.x * s + velocity.z * c;
    forward = std::fmax(forward, 50.0f);
    velocity = FVEC3(side * c + forward * s, velocity.y, -side * s + forward * c);
    speed = Length(velocity);
    direction = speed > 0.0f ? velocity * (1.0f / speed) : FVEC3(0, 0, 0);
}
