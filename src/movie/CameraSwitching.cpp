// The camera manager's switching between cameras around the watched object
// (regions, radius, hold time, a viewport's stored camera), its rails, pans
// and resets.

#include "Tessaro3/Core/GameClock.h"
#include "movie/CameraManager.h"
#include "movie/TimedCallbackRing.h"
#include "render/screen/ScreenEffects.h"
#include "routing/WaypointManager.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <cmath>
#include <initializer_list>

namespace
{
// Once this many crossings are stored, further ones are dropped, so RailPosition chooses by
// heading among the first eight met in chain order.
constexpr int32_t MAX_RAIL_HITS = 8;
constexpr float PAN_LOOK_DISTANCE = 1000.0f;

FVEC3 PositionOf(const CEnvInstance* object)
{
    return object->m_Matrix.GetTranslation();
}

// The object's heading in degrees, from the way its frame faces.
float HeadingOf(const CEnvInstance* object)
{
    FVEC3 angles;
    GetDirectionAngles(FVEC3(object->m_Matrix.m[2][0], object->m_Matrix.m[2][1], object->m_Matrix.m[2][2]),
                       angles);
    return angles.y;
}

// The shorter way round between two headings, so the result does not jump where 360 meets 0: 350
// and 10 are 340 apart, which becomes 20.
float HeadingDifference(float a, float b)
{
    float difference = std::fabs(WrapAngle360(a) - WrapAngle360(b));
    return difference > 180.0f ? 360.0f - difference : difference;
}

// The segment's points on the sphere (in [0, 1]) into hits; the nearest
// point of the segment kept when it is the nearest so far.
struct RailSearch
{
    FVEC3 centre;
    float radiusSquared;
    FVEC3 hits[MAX_RAIL_HITS];
    int32_t hitCount = 0;
    FVEC3 nearest{0.0f, 0.0f, 0.0f};
    // Negative until a segment has been looked at; RailPosition reads that as a rail without
    // segments.
    float nearestSquared = -1.0f;

    // Puts the point a + d * s into the sphere's equation and solves the quadratic for s. With a
    // (0,0,0), b (10,0,0), centre (4,3,0) and a squared radius of 25, the nearest point is at s =
    // 0.4, 9 away squared, and the crossings are at s = 0 and s = 0.8.
    void Segment(const FVEC3& a, const FVEC3& b)
    {
        const FVEC3 d = b - a;
        const FVEC3 f = a - centre;
        const float A = Dot(d, d);
        float s = 0.0f;
        if (A > 0.0f)
        {
            s = -Dot(f, d) / A;
            // Clamped to the segment, so a centre beyond one end gets that end as its nearest
            // point.
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
        }
        const FVEC3 closest = a + d * s;
        const float squared = LengthSquared(closest - centre);
        if (nearestSquared < 0.0f || squared < nearestSquared)
        {
            nearestSquared = squared;
            nearest = closest;
        }
        // Two waypoints at the same place still count for the nearest point, but have no direction
        // to cross the sphere along, and A divides the roots below.
        if (A <= 0.0f)
            return;
        const float B = 2.0f * Dot(f, d);
        const float C = Dot(f, f) - radiusSquared;
        const float discriminant = B * B - 4.0f * A * C;
        if (discriminant < 0.0f)
            return;
        const float root = std::sqrt(discriminant);
        const float roots[2] = {(-B - root) / (2.0f * A), (-B + root) / (2.0f * A)};
        // A segment that just touches the sphere has two equal roots; taking one keeps the same
        // point from being stored twice.
        for (int32_t i = 0; i < (discriminant == 0.0f ? 1 : 2); ++i)
            if (roots[i] >= 0.0f && roots[i] <= 1.0f && hitCount < MAX_RAIL_HITS)
                hits[hitCount++] = a + d * roots[i];
    }
};
} // namespace

int32_t CCameraManager::GetStoredCamera(int32_t viewport) const
{
    return viewport >= 0 && viewport < CAMERA_VIEWPORTS ? m_StoredCamera[viewport] : -1;
}

// Storing is a request: the viewport changes when SwitchCamera next runs for the stored camera. A
// camera without a record empties the slot.
void CCameraManager::SetStoredCamera(int32_t viewport, int32_t camera)
{
    if (viewport >= 0 && viewport < CAMERA_VIEWPORTS)
        m_StoredCamera[viewport] = GetRecord(camera) ? camera : -1;
}

void CCameraManager::BlackOut(const CameraRecord& camera) const
{
    if ((camera.flags & CAMFLAG_BLACK_OUT) && g_pScreenEffects)
        g_pScreenEffects->SetBlackout(1);
}

// The viewport goes back to the camera shown before this one. A stored
// camera that hands back is no longer stored, so it does not take the
// viewport again at once.
void CCameraManager::HandBack(int32_t viewport, CameraRecord& camera)
{
    // The camera must be an element of m_pCameras, not a copy, since its index comes from its
    // address.
    const int32_t index = int32_t(&camera - m_pCameras);
    if (m_StoredCamera[viewport] == index)
        m_StoredCamera[viewport] = -1;
    const int32_t previous = camera.previousCamera;
    // A camera that names itself as the previous one, or one without a record, has nothing to go
    // back to, and the viewport is left without a camera.
    if (previous != index && GetRecord(previous))
    {
        // The camera handed back to may be one that activates only once.
        CameraRecord& back = m_pCameras[previous];
        const uint32_t once = back.flags & CAMFLAG_ONCE;
        back.flags &= ~uint32_t(CAMFLAG_ONCE);
        ActivateCamera(viewport, previous);
        back.flags |= once;
    }
    else
        ClearViewportCamera(viewport);
}

// m_LastRegion is shared by all cameras. It changes the order of the tests and not the answer:
// when the remembered region does not match, the camera's whole list is still searched.
int32_t CCameraManager::WatchedInRegions(const CameraRecord& camera)
{
    if (!m_pWatched || !g_pRegionManager)
        return 0;
    const FVEC3 point = PositionOf(m_pWatched);
    // The region matched last is the likeliest.
    for (int32_t i = 0; i < camera.regionCount; ++i)
        if (camera.regions[i] == m_LastRegion &&
            CRegionManager::IsPointInRegion(g_pRegionManager->GetRegion(m_LastRegion), point))
            return 1;
    for (int32_t i = 0; i < camera.regionCount; ++i)
        if (const _REGION* region = g_pRegionManager->GetRegion(camera.regions[i]))
            if (CRegionManager::IsPointInRegion(region, point))
            {
                m_LastRegion = camera.regions[i];
                return 1;
            }
    return 0;
}

// Compares squares to save the root. An object exactly at the radius counts as outside: for radius
// 10 and distance 10, 100 > 100 fails.
int32_t CCameraManager::WatchedWithin(const CameraRecord& camera) const
{
    return m_pWatched &&
                   camera.radius * camera.radius > LengthSquared(PositionOf(m_pWatched) - camera.position)
               ? 1
               : 0;
}

// Decides for one camera, by whether it is current: a current camera is tested for giving its
// viewport up, another for taking one. Without a watched object neither happens, not even for
// stored cameras.
void CCameraManager::SwitchCamera(int32_t index)
{
    CameraRecord* camera = GetRecord(index);
    if (!camera || !m_pWatched)
        return;
    if (camera->flags & CAMFLAG_CURRENT)
    {
        const int32_t viewport = ViewportOf(index);
        if (viewport < 0)
            return;
        const int32_t stored = m_StoredCamera[viewport];
        // A different stored camera outranks the hold time, regions and radius. The viewport goes
        // to the previous camera first; the stored one stays stored and takes over in its own
        // call.
        if (stored >= 0 && stored != index)
            HandBack(viewport, *camera);
        else if ((camera->flags & CAMFLAG_HOLD_TIME) && m_AutoSwitching)
        {
            // Signed 64-bit arithmetic keeps an activation time later than now from looking like a
            // huge wait: 900 - 1000 is -100 and the camera stays, where unsigned 32-bit would give
            // 4294967196 and end the hold.
            if (int64_t(Now()) - int64_t(camera->activationTime) >= int64_t(camera->holdTime))
                HandBack(viewport, *camera);
        }
        else if (camera->flags & CAMFLAG_ACTIVATE_IN_REGION)
        {
            if (!WatchedInRegions(*camera))
                HandBack(viewport, *camera);
        }
        else if ((camera->flags & CAMFLAG_ACTIVATE_IN_RADIUS) && !WatchedWithin(*camera))
            HandBack(viewport, *camera);
        return;
    }
    // Tested before the stored cameras, so a camera that has had its one activation is refused
    // even when a viewport has it stored.
    if ((camera->flags & CAMFLAG_ONCE) && (camera->flags & CAMFLAG_ACTIVATED))
        return;
    // A stored camera needs neither automatic switching nor a region or radius match.
    for (int32_t viewport = 0; viewport < CAMERA_VIEWPORTS; ++viewport)
        if (m_StoredCamera[viewport] == index)
        {
            ActivateCamera(viewport, index);
            BlackOut(*camera);
            return;
        }
    // Regions and radii act on viewport 0 alone, and just while it shows camera 0 with nothing
    // stored, so one such camera does not push out another.
    if (m_ViewportCamera[0] != 0 || m_StoredCamera[0] >= 0 || !m_AutoSwitching)
        return;
    if (((camera->flags & CAMFLAG_ACTIVATE_IN_REGION) && WatchedInRegions(*camera)) ||
        ((camera->flags & CAMFLAG_ACTIVATE_IN_RADIUS) && WatchedWithin(*camera)))
    {
        ActivateCamera(0, index);
        BlackOut(*camera);
    }
}

int32_t CCameraManager::RailPosition(const CameraRecord& camera, const FVEC3& target, FVEC3& out) const
{
    const CameraPath& rail = camera.positionPath;
    if (!rail.rail || rail.railCount <= 0 || !m_pWaypoints)
        return 0;
    RailSearch search;
    search.centre = target;
    // A rail keeps its squared search radius in the path's speed field.
    search.radiusSquared = rail.speed;
    // A chain that comes back on itself is left once it has been walked.
    const int32_t limit = m_pWaypoints->GetCount();
    for (int32_t chain = 0; chain < rail.railCount; ++chain)
    {
        int32_t at = rail.rail[chain];
        if (!m_pWaypoints->GetWaypoint(at))
            continue;
        for (int32_t steps = 0; steps < limit; ++steps)
        {
            const int32_t next = Successor(at);
            if (next < 0 || !m_pWaypoints->GetWaypoint(next))
                break;
            search.Segment(m_pWaypoints->GetPosition(at), m_pWaypoints->GetPosition(next));
            at = next;
            // A closed chain ends here, after its closing segment has been searched. One that runs
            // back into its middle, such as A, B, C, B, does not meet its first waypoint again and
            // is ended by the step limit.
            if (at == rail.rail[chain])
                break;
        }
    }
    if (search.hitCount == 0)
    {
        // No chain gave a segment; out is left untouched.
        if (search.nearestSquared < 0.0f)
            return 0;
        out = search.nearest;
        return 1;
    }
    out = search.hits[0];
    if (search.hitCount < 2 || !m_pWatched)
        return 1;
    // Compares the heading from the look point to each hit with the object's own. With the object
    // at 60 and hits at 80 and 260, the differences are 20 and 160, and the first is taken. Equal
    // differences keep the earlier hit.
    const float heading = HeadingOf(m_pWatched);
    float best = 360.0f;
    for (int32_t i = 0; i < search.hitCount; ++i)
    {
        FVEC3 angles;
        GetAnglesBetweenPoints(target, search.hits[i], angles);
        const float difference = HeadingDifference(angles.y, heading);
        if (difference < best)
        {
            best = difference;
            out = search.hits[i];
        }
    }
    return 1;
}

// A target-object camera on a rail takes the rail's point for its look
// point, both smoothed by the viewport's rings.
void CCameraManager::MoveTargetObject(CameraRecord& camera, int32_t viewport, FVEC3& wanted)
{
    if (!(camera.flags & CAMFLAG_RAIL))
        return;
    FVEC3 onRail;
    // The rail is searched with the unsmoothed look point; the smoothing below then overwrites
    // camera.target, so the order matters.
    if (!RailPosition(camera, camera.target, onRail))
        return;
    wanted = onRail;
    // A camera shown in no viewport has no rings to smooth with and takes the rail point directly.
    if (viewport >= 0)
    {
        wanted = Smooth(viewport, 0, wanted);
        camera.target = Smooth(viewport, 1, camera.target);
    }
}

// Look point, view angles and field of view are left as they stand.
void CCameraManager::ResetCameraToStart(int32_t index)
{
    CameraRecord* camera = GetRecord(index);
    if (!camera)
        return;
    for (CameraPath* path : {&camera->positionPath, &camera->targetPath})
    {
        path->t = path->timeOffset;
        path->startTime = 0;
        path->flags &= ~uint32_t(PATHFLAG_FINISHED | PATHFLAG_END_REACHED);
    }
    camera->position = camera->startPosition;
    // A camera on a path starts from the path's first point, which replaces the start position.
    if (camera->flags & (CAMFLAG_POSITION_SPLINE | CAMFLAG_POSITION_LINEAR))
        camera->position = GetPathPoint(camera->positionPath, 0);
    if (camera->type == CAMERA_CHASE)
        camera->flags &= ~uint32_t(CAMFLAG_CHASE_READY);
    camera->shake.startTime = 0;
    camera->fovRamp.startTime = 0;
    camera->dolly.startTime = 0;
}

int32_t CCameraManager::ResetAllCameras()
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_pCameras[i].flags & CAMFLAG_IN_USE)
            ResetCameraToStart(i);
    ClearViewport(0);
    return m_Count;
}

void CCameraManager::AddRotation(int32_t index, const FVEC3& angles)
{
    CameraRecord* camera = GetRecord(index);
    if (!camera)
        return;
    FVEC3& view = camera->viewAngles;
    view = view + angles;
    for (float* angle : {&view.x, &view.y, &view.z})
    {
        *angle = std::fmod(*angle, 360.0f);
        // fmod keeps the sign, so a negative angle needs a full turn added: 10 - 30 gives -20,
        // then 340, while 350 + 20 gives 10 directly.
        if (*angle < 0.0f)
            *angle += 360.0f;
    }
}

void CCameraManager::SetLookAtObject(int32_t index, CEnvInstance* object)
{
    CameraRecord* camera = GetRecord(index);
    if (!camera)
        return;
    camera->type = CAMERA_TARGET_OBJECT;
    camera->targetObject = object;
    // Cleared so that an offset set for an earlier target does not carry over to this object.
    camera->targetOffset = FVEC3(0.0f, 0.0f, 0.0f);
    camera->flags |= CAMFLAG_SHAKE_AT_BASE;
}

// Turns the moving camera into a target-position camera with two timed straight paths, one for its
// position and one for its look point. Both paths point into the manager's own arrays, so there is
// one pan at a time: another call rewrites the points of the last.
void CCameraManager::PanBetweenCameras(int32_t moving, int32_t towards, float duration)
{
    CameraRecord* from = GetRecord(moving);
    CameraRecord* to = GetRecord(towards);
    if (!from || !to || moving == towards)
        return;
    // A camera that keeps no look point of its own looks ahead along its
    // view.
    auto lookPoint = [](const CameraRecord& camera, const FVEC3& position)
    {
        if (camera.type != CAMERA_FREE)
            return camera.target;
        FVEC3 direction;
        DirectionFromAngles(camera.viewAngles, direction);
        return position + direction * PAN_LOOK_DISTANCE;
    };
    m_PanPositions[0] = m_Override ? m_OverridePosition : from->position;
    m_PanTargets[0] = lookPoint(*from, m_PanPositions[0]);
    // The towards camera is shown and updated for a moment so that its position and look point are
    // current when read as the end of the pan; viewport 0 then returns to the moving camera.
    ActivateCamera(0, towards);
    UpdateCamera(towards);
    ActivateCamera(0, moving);
    m_PanPositions[1] = m_Override ? m_OverridePosition : to->position;
    m_PanTargets[1] = lookPoint(*to, m_PanPositions[1]);
    from->type = CAMERA_TARGET_POSITION;
    // All other flags go, so region, radius and hold-time switching, rails, shakes and attachment
    // no longer act on the camera. Nothing here puts the old type or flags back.
    from->flags = (from->flags & (CAMFLAG_IN_USE | CAMFLAG_CURRENT)) | CAMFLAG_POSITION_LINEAR |
                  CAMFLAG_TARGET_LINEAR | CAMFLAG_FOV_RAMP;
    CameraPath path{};
    path.flags = PATHFLAG_TIMED;
    path.count = 2;
    path.speed = duration;
    path.points = m_PanPositions;
    // The record owns the rail array, so its pointer is carried over the assignment of the new
    // path, which would otherwise lose it.
    int32_t* rail = from->positionPath.rail;
    const int32_t railCount = from->positionPath.railCount;
    from->positionPath = path;
    from->positionPath.rail = rail;
    from->positionPath.railCount = railCount;
    path.points = m_PanTargets;
    from->targetPath = path;
    // Runs for the same duration as the paths and without delay, so the zoom ends together with
    // the travel.
    from->fovRamp = {from->fieldOfView, to->fieldOfView, duration, 0.0f, 0};
    from->position = m_PanPositions[0];
    from->target = m_PanTargets[0];
}

void ActivateCameraCallback(TimedCallbackRecord* record)
{
    if (record && g_pCameraManager)
        g_pCameraManager->ActivateCamera(0, int32_t(record->userWords[TIMED_RECORD_OBJECT_WORD]));
}
