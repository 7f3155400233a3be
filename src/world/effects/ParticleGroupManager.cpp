/*
 * Flies a fixed pool of groups (rounds, sparks, tracers, debris) along straight lines, free paths
 * or arcs. StartGroup claims a free slot and works out the launch; Update then steps each live
 * group, which moves it, tests the stretch just flown and feeds its trail, smoke and light.
 * Arrival, impact and time-out go through Hit, which tells the owner by callback, and the callback
 * may send the group on again with Restart. An ended group keeps its slot until a later Update
 * cleans it up. Nothing starts before Allocate has succeeded and a running clock is set.
 */
#include "world/effects/ParticleGroupManager.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/lights/Lights.h"
#include "world/WorldGlobals.h"
#include "world/effects/AATracerManager.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/LevelRecords.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CParticleGroupManager* g_pParticleGroupManager = nullptr;

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float DEGREES = 180.0f / PI;
constexpr float RADIANS = PI / 180.0f;
constexpr uint32_t TRAIL_KIND_GROUP = 12;
constexpr uint32_t LAUNCH_LIFETIME_MS = 300;
constexpr uint32_t RAY_FLAGS = 0x100001c;
constexpr uint32_t RAY_FLAGS_VARIANT = 0x500001c;
constexpr uint8_t NO_CODE = 255;
// An aimed arc lives at most its flight down to the target's height and a
// second more, and never longer than this.
constexpr uint32_t ARC_GRACE_MS = 1000;
constexpr uint32_t ARC_LONGEST_MS = 20000;

// The space a group may fly in: the level's box, with the open sky above it
// and a margin around it as high and as wide as the level itself. False when
// no level is loaded.
bool FlightSpace(FVEC3& low, FVEC3& high)
{
    // The comparisons are written negated so that a bound that is not a number fails them too,
    // just as an inverted box does.
    const CEnvironment* world = g_pEnvironment;
    if (!world || !(world->m_BoundsMin.x <= world->m_BoundsMax.x) ||
        !(world->m_BoundsMin.y <= world->m_BoundsMax.y) || !(world->m_BoundsMin.z <= world->m_BoundsMax.z))
        return false;
    const float margin =
        std::max(world->m_BoundsMax.x - world->m_BoundsMin.x, world->m_BoundsMax.z - world->m_BoundsMin.z);
    // The floor gets no margin. A level 1000 wide, 3000 deep and from 0 to 200 high has a margin
    // of 3000, so the space runs from -3000 to 4000 across and from 0 to 3200 in height.
    low = FVEC3(world->m_BoundsMin.x - margin, world->m_BoundsMin.y, world->m_BoundsMin.z - margin);
    high = world->m_BoundsMax + FVEC3(margin, margin, margin);
    return true;
}

bool OutsideFlightSpace(const FVEC3& point)
{
    FVEC3 low, high;
    if (!FlightSpace(low, high))
        return false;
    // A point that is no number at all has left every space.
    return !(point.x >= low.x && point.x <= high.x && point.y >= low.y && point.y <= high.y &&
             point.z >= low.z && point.z <= high.z);
}

// The highest point of an arc launched upward at the speed and pitch (radians).
float ApexHeight(float startHeight, float speed, float pitch, float gravity)
{
    // The rise is the square of the upward speed over twice the gravity: straight up at 100 under
    // gravity 10 climbs 500. A level or downward launch is highest at its start.
    const float up = std::sin(pitch) * speed;
    return up > 0.0f && gravity > 0.0f ? startHeight + up * up / (2.0f * gravity) : startHeight;
}

float Wrap360(float degrees)
{
    // fmod keeps the sign of its argument, so -90 stays -90 here and becomes 270 in the next step.
    degrees = std::fmod(degrees, 360.0f);
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

int32_t HLOIdOf(const CHLO* object)
{
    return object ? g_pfnHLOId(object) : -1;
}

// A particle linked to a group ends with it unless it keeps a lifetime of its own.
void LetGo(CParticle* particle)
{
    if (particle && particle->GetState() == PF_STATE_LIVE && !particle->m_Lifetime)
        particle->Release();
}
} // namespace

void ParticleGroupRequest::Clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void CParticleGroup::SetLifetime(uint32_t milliseconds)
{
    // The end is counted from m_StartTime, not from the moment of the call: a group started at
    // 5000 and given 300 ends at 5300. Restart moves m_StartTime but leaves m_EndTime alone, so a
    // bounce does not lengthen a life set earlier.
    m_Flags |= PGFLAG_TIMED;
    m_Lifetime = milliseconds;
    m_EndTime = m_StartTime + milliseconds;
}

void CParticleGroup::ReleaseParticle()
{
    // Unlike LetGo, this releases the particle even when it has a lifetime of its own.
    if (m_pParticle)
        m_pParticle->Release();
    m_pParticle = nullptr;
}

void CParticleGroup::ReleaseTrail()
{
    m_Flags &= ~PGFLAG_TRAIL;
    if (m_pTrail)
        m_pTrail->StartFade();
    m_pTrail = nullptr;
}

void CParticleGroup::Release()
{
    // Ends the group without running its hit callback. The state becomes ended rather than free,
    // because CleanUp in the next Update has to give the slot back and lower m_LiveCount. The
    // group must not be free already, or the count would drop for a group that was never counted.
    ReleaseTrail();
    ReleaseParticle();
    ClearLight();
    m_pUserData = nullptr;
    m_UpdateCallback = nullptr;
    m_pOwner = nullptr;
    m_pShooter = nullptr;
    m_pLastHit = nullptr;
    m_HitCallback = nullptr;
    m_Flags &= ~PGFLAG_DEBRIS;
    m_State = PGSTATE_ENDED;
}

void CParticleGroup::SetState(int32_t state)
{
    // Other states are silently ignored, so a group cannot be ended from here; Hit and Release do
    // that.
    if (state == PGSTATE_LIVE || state == PGSTATE_FREE)
        m_State = state;
}

void CParticleGroup::Hit(CollisionResult* hit)
{
    // The state is set before the callback runs, so that a callback which calls Restart leaves the
    // group live. Set afterwards, it would undo the restart. The hit is null when the group
    // arrived, landed or ran out of time without striking anything.
    m_State = PGSTATE_ENDED;
    if (m_HitCallback)
        m_HitCallback(this, hit);
}

void CParticleGroup::Restart(const FVEC3& point, float speedFactor, float yaw, float pitch)
{
    m_State = PGSTATE_LIVE;
    m_Yaw = yaw;
    // One turn is added or taken off at most, which covers pitches from -360 up to 720: -30
    // becomes 330. HitNormalToAngles gives negative pitches for downward directions, and they are
    // brought into range here.
    m_Pitch = pitch < 0.0f ? pitch + 360.0f : (pitch >= 360.0f ? pitch - 360.0f : pitch);
    m_Speed *= speedFactor;
    // The new start lies half a unit back towards where the group came from, so that the next ray
    // does not begin on the very surface that was struck.
    const FVEC3 back = m_PrevPosition - point;
    m_Start = point + Normalised(back) * 0.5f;
    m_Position = m_Start;
    m_PrevPosition = m_Start;
    if (m_pTrail)
    {
        // The trail gets the exact point of impact, so its corner sits on the surface and not at
        // the set-back start. Each restart dims it to 70 percent: 1, then 0.7, then 0.49.
        m_pTrail->AddPoint(point);
        m_pTrail->m_Colour.a *= 0.7f;
    }
    const CParticleGroupManager* manager = g_pParticleGroupManager;
    // Arc positions are computed from the time since m_StartTime, so it has to move together with
    // m_Start. m_StartTime2 stays behind and keeps the age since the first launch.
    m_StartTime = manager ? manager->GetNow() : m_StartTime;
    if (m_Kind != PGKIND_FREE_FLIGHT)
    {
        m_HorizontalSpeed = FastCos(m_Pitch * RADIANS) * m_Speed;
        m_VerticalSpeed = FastSin(m_Pitch * RADIANS) * m_Speed;
    }
}

void CParticleGroup::SetLight(uint8_t index)
{
    // The keep flag stays on the light for as long as the group holds it. ClearLight takes it off
    // again, and CleanUp calls that before the slot is reused.
    m_Light = index;
    if (index != LIGHT_NONE && g_pLights)
        if (LightRecord* light = g_pLights->GetLight(index))
            light->flags |= LIGHTFLAG_KEEP;
}

void CParticleGroup::ClearLight()
{
    if (m_Light != LIGHT_NONE && g_pLights)
        if (LightRecord* light = g_pLights->GetLight(m_Light))
            light->flags &= ~LIGHTFLAG_KEEP;
    m_Light = LIGHT_NONE;
}

// The pool itself does not exist until Allocate. A negative capacity becomes 0, which makes
// StartGroup refuse every request.
CParticleGroupManager::CParticleGroupManager(int32_t capacity, float gravity)
    : m_pGroups(nullptr), m_NextIndex(0), m_Capacity(std::max(capacity, 0)), m_Gravity(gravity),
      m_ArrivalThreshold(ARRIVAL_THRESHOLD), m_FullReported(0), m_BallisticStepped(0), m_NotFree(0),
      m_LiveCount(0), m_CodeOf(nullptr), m_CallbackOf(nullptr), m_pClock(nullptr), m_pCurrent(nullptr)
{
}

CParticleGroupManager::~CParticleGroupManager() = default;

void CParticleGroupManager::SetGameCallbacks(GameCallbackLookup lookup, GameCallbackKeyLookup keyLookup)
{
    // The two lookups are inverses: Save turns a callback into a code with one, Load turns the
    // code back into a callback with the other. Without them callbacks are saved as NO_CODE and
    // come back as null.
    m_CallbackOf = lookup;
    m_CodeOf = keyLookup;
}

uint32_t CParticleGroupManager::GetNow() const
{
    return m_pClock ? m_pClock->m_Time : 0;
}

int32_t CParticleGroupManager::Allocate(CLinearBuffer* buffer)
{
    // When the buffer has no room the pool pointer ends up null, and the methods that walk the
    // pool then return early.
    m_pGroups = AllocateLevelRecords<CParticleGroup>(buffer, m_Capacity);
    if (!m_pGroups)
        return 0;
    Clear();
    return 1;
}

void CParticleGroupManager::Clear()
{
    if (m_pGroups)
        for (int32_t i = 0; i < m_Capacity; i++)
        {
            // Particles are released before the record is wiped, since the pointer to them would
            // be lost. State and light are then written explicitly instead of relying on what a
            // zero means for them.
            CParticleGroup& g = m_pGroups[i];
            if (g.m_State != PGSTATE_FREE && g.m_pParticle)
                g.m_pParticle->Release();
            std::memset(static_cast<void*>(&g), 0, sizeof g);
            g.m_State = PGSTATE_FREE;
            g.m_Light = LIGHT_NONE;
        }
    m_NextIndex = 0;
    m_FullReported = 0;
    m_BallisticStepped = 0;
    m_NotFree = 0;
    m_LiveCount = 0;
    m_pCurrent = nullptr;
    if (g_pAttachedEmitters)
        g_pAttachedEmitters->Clear();
}

int32_t CParticleGroupManager::IndexOf(const CParticleGroup* group) const
{
    // A null group or a pointer from elsewhere gives -1. The state is not looked at, so a free
    // slot has an index as well.
    if (!m_pGroups || group < m_pGroups || group >= m_pGroups + m_Capacity)
        return -1;
    return int32_t(group - m_pGroups);
}

void CParticleGroupManager::AttachParticle(CParticleGroup* group, CParticle* particle)
{
    if (!group)
        return;
    // The particle held so far goes through LetGo, so one with its own lifetime lives on by
    // itself. Passing null just detaches it.
    LetGo(group->m_pParticle);
    group->m_pParticle = particle;
}

CParticleGroup* StartSpark(CParticleGroupManager* groups, CEnvInstance* zone, const FVEC3& at,
                           const FVEC3& lowColour, const FVEC3& highColour)
{
    if (!groups)
        return nullptr;
    ParticleGroupRequest r;
    r.Clear();
    r.startInstance = zone;
    r.start = at;
    // Speeds run from 50 to 300. Each colour channel below is drawn separately between its low and
    // high value, so sparks vary in hue as well as in brightness.
    r.speed = RandomFloatRange(0.5f, 3.0f) * 100.0f;
    r.yaw = RandomFloatRange(0.0f, 359.0f);
    r.pitch = RandomFloatRange(10.0f, 50.0f);
    r.kind = PGKIND_LAUNCH;
    r.flags = PGFLAG_TRAIL;
    r.trailRed = RandomFloatRange(lowColour.x, highColour.x);
    r.trailGreen = RandomFloatRange(lowColour.y, highColour.y);
    r.trailBlue = RandomFloatRange(lowColour.z, highColour.z);
    r.trailAlpha = 1.0f;
    CParticleGroup* spark = groups->StartGroup(r);
    if (!spark)
        return nullptr;
    // A launch that does not collide leaves StartGroup with a life of 300 ms; this replaces it
    // with 100 to 500 ms.
    spark->SetLifetime(uint32_t(RandomFloatRange(0.1f, 0.5f) * 1000.0f));
    if (CTrail* trail = spark->m_pTrail)
    {
        trail->m_Header |= TRAIL_BLEND_1;
        trail->m_Width = RandomFloatRange(1.0f, 2.0f);
    }
    return spark;
}

CParticleGroup* CParticleGroupManager::StartGroup(const ParticleGroupRequest& r)
{
    if (!m_pGroups || !m_pClock || !m_pClock->m_Running || m_Capacity <= 0)
        return nullptr;
    // An effect that is only there to be seen (a chip, a spark, a streak: no
    // callback, nothing it hits) leaves the last groups to the rounds,
    // grenades and cartridges: the eight chips of every hit in view would
    // otherwise fill the pool in a fire fight and the next rounds fired
    // would be lost. It goes without, as when no group is free.
    const bool onlySeen = !r.hitCallback && !r.updateCallback &&
                          !(r.flags & (PGFLAG_COLLIDES | PGFLAG_SMOKE_TRAIL | PGFLAG_AFTERBURNER));
    // With a capacity of 100 and a reserve of, say, 10, such an effect is refused once 90 groups
    // are in use. Ended groups count as in use until they are cleaned up.
    if (onlySeen && m_Capacity - m_LiveCount <= SeenOnlyReserve())
        return nullptr;
    CParticleGroup* found = nullptr;
    // The search begins just after the slot handed out last and wraps round: with 4 slots and a
    // next index of 3 it looks at 3, 0, 1, 2.
    int32_t index = m_NextIndex % m_Capacity;
    for (int32_t step = 0; step < m_Capacity; step++)
    {
        if (m_pGroups[index].m_State == PGSTATE_FREE)
        {
            found = &m_pGroups[index];
            break;
        }
        index = (index + 1) % m_Capacity;
    }
    if (!found)
    {
        // The new group gives way; whoever asked goes without. Said once a
        // level: a pool that stays full would say it every frame.
        if (!m_FullReported)
            LogWarning(
                "CParticleGroupManager::StartGroup",
                "all %d particle groups are in flight: new rounds and effects are dropped until one ends",
                m_Capacity);
        m_FullReported = 1;
        return nullptr;
    }
    m_NextIndex = (index + 1) % m_Capacity;
    CParticleGroup& g = *found;
    AttachParticle(&g, nullptr);
    const uint32_t now = GetNow();
    g.m_Kind = r.kind;
    g.m_pStartInstance = r.startInstance;
    g.m_Flags = r.flags;
    // The previous position also begins at the start, so the first stretch tested does not run
    // from wherever the slot's last group was.
    g.m_Position = g.m_PrevPosition = g.m_Start = r.start;
    g.m_StartTime = g.m_StartTime2 = now;
    g.m_EndTime = 0;
    g.m_Lifetime = 0;
    g.m_TargetHeight = r.target.y;
    g.m_Target = r.target;
    g.m_pTargetObject = r.targetObject;
    const FVEC3 d = r.target - r.start;
    // An aimed arc takes its yaw from the target and ignores the one in the request. Yaw 0 points
    // along +z and 90 along +x, so a target straight along -x gives -90, stored as 270.
    if (r.kind == PGKIND_BALLISTIC)
        g.m_Yaw = (d.x == 0.0f && d.z == 0.0f) ? 0.0f : Wrap360(std::atan2(d.x, d.z) * DEGREES);
    else
    {
        g.m_Yaw = r.yaw;
        g.m_Pitch = r.pitch;
    }
    g.m_Speed = r.speed;
    g.m_LastDistanceSquared = 0.0f;
    // StepStraight ends a group whose distance has grown since the last step. Left at zero, this
    // value would make the first step look like an overshoot and end the flight at once.
    if (r.kind == PGKIND_STRAIGHT)
        g.m_LastDistanceSquared = LengthSquared(d);
    if (r.kind == PGKIND_BALLISTIC)
    {
        const float h2 = d.x * d.x + d.z * d.z;
        float e = 0.0f;
        float h = 0.0f;
        if (h2 == 0.0f)
            e = d.y < 0.0f ? -PI / 2.0f : PI / 2.0f;
        else
        {
            g.m_LastDistanceSquared = h2;
            h = std::sqrt(h2);
            e = std::atan2(d.y, h);
        }
        // For a target at the same height the sine is 0, k is plain gravity and the reach is v * v
        // / k: speed 100 under gravity 10 reaches 1000.
        const float k = (std::sin(e) + 1.0f) * m_Gravity;
        const float v = g.m_Speed;
        float pitch = e;
        if (k <= 0.0f || h <= v * v / k)
        {
            // A quadratic in the tangent of the pitch, from the arc's height at distance h. The
            // factor 1e-6 on all three terms leaves the roots alone and keeps the numbers small.
            // Speed 100, gravity 10 and a level target 500 away give -2.5, 10 and -2.5, with roots
            // 0.268 and 3.732: a flat shot at 15 degrees and a steep one at 75. If SolveQuadratic
            // finds no roots, the pitch stays on the line to the target.
            const float a = -m_Gravity * h * h * 1e-6f;
            const float b = 2.0f * v * v * h * 1e-6f;
            const float c = (-m_Gravity * h * h - 2.0f * v * v * d.y) * 1e-6f;
            float t1 = 0.0f;
            float t2 = 0.0f;
            if (SolveQuadratic(a, b, c, t1, t2))
            {
                const float p1 = std::atan(t1);
                const float p2 = std::atan(t2);
                // Flat and steep are told apart by the size of the angle and not by the order of
                // the roots, which may come either way round.
                const bool firstSmaller = std::fabs(p1) <= std::fabs(p2);
                const float low = firstSmaller ? p1 : p2;
                const float steep = firstSmaller ? p2 : p1;
                pitch = r.highArc ? steep : low;
                // A steep arc that would climb out of the level's sky is not
                // taken: the round would fly for hours.
                FVEC3 spaceLow, spaceHigh;
                if (r.highArc && FlightSpace(spaceLow, spaceHigh) &&
                    ApexHeight(r.start.y, v, steep, m_Gravity) > spaceHigh.y)
                {
                    // At such speeds the flat root comes out of the formula
                    // as the difference of two nearly equal numbers; the
                    // product of the roots (c / a) gives it whole.
                    const float tSteep = firstSmaller ? t2 : t1;
                    // In the example above the product of the roots is 1, so 1 / 3.732 gives back
                    // 0.268 and the pitch falls from 75 to 15 degrees.
                    pitch = tSteep != 0.0f ? std::atan(c / (a * tSteep)) : low;
                }
            }
        }
        else
        {
            // Out of reach: half-way between the line to the target and straight
            // up, at the speed that reaches that far.
            pitch = e + (PI / 2.0f - e) / 2.0f;
            // A level target 4000 away under gravity 10 gets a pitch of 45 degrees and a speed of
            // 200, whatever speed was asked for.
            g.m_Speed = std::sqrt(k * h);
        }
        if (pitch < 0.0f)
            pitch += 2.0f * PI;
        g.m_Pitch = pitch * DEGREES;
    }
    // A straight group moves by its speed and target alone and has no use for the two components.
    if (r.kind != PGKIND_STRAIGHT)
    {
        g.m_HorizontalSpeed = FastCos(g.m_Pitch * RADIANS) * g.m_Speed;
        g.m_VerticalSpeed = FastSin(g.m_Pitch * RADIANS) * g.m_Speed;
    }
    // m_LiveCount covers live and ended groups alike. Update stops its walk after that many, so a
    // group missing from the count could leave the last slots without a step.
    if (g.m_State == PGSTATE_FREE)
        m_LiveCount++;
    g.m_State = PGSTATE_LIVE;
    g.m_HitCallback = r.hitCallback;
    g.m_UpdateCallback = r.updateCallback;
    g.m_pUserData = r.userData;
    g.m_pOwner = r.owner;
    g.m_pShooter = r.shooter;
    g.m_pParticle = nullptr;
    // Without collision nothing else would end a launch: the landing test applies to aimed arcs
    // only. SetLifetime adds to m_StartTime and sets a flag, so it has to come after both fields
    // are filled in.
    if (r.kind == PGKIND_LAUNCH && !(r.flags & PGFLAG_COLLIDES))
        g.SetLifetime(LAUNCH_LIFETIME_MS);
    if (r.kind == PGKIND_BALLISTIC)
        BoundArcLife(g);
    g.m_TrailRed = r.trailRed;
    g.m_TrailGreen = r.trailGreen;
    g.m_TrailBlue = r.trailBlue;
    g.m_TrailAlpha = r.trailAlpha;
    g.m_GravityFactor = 1.0f;
    g.m_pTrail = nullptr;
    if ((r.flags & PGFLAG_TRAIL) && g_pTrailManager)
    {
        g.m_pTrail = g_pTrailManager->StartTrail(TRAIL_KIND_GROUP, r.trailRed, r.trailGreen, r.trailBlue,
                                                 r.trailAlpha, &r.start);
        if (g.m_pTrail)
            g.m_pTrail->m_Header |= TRAIL_AMBIENT;
    }
    g.m_pLastHit = nullptr;
    g.m_Light = LIGHT_NONE;
    return &g;
}

void CParticleGroupManager::StepStraight(CParticleGroup& g, uint32_t now, float dt)
{
    // Free flight adds up frame by frame from the current yaw and pitch, so changing either in
    // mid-flight steers the group. The straight kind below works out its place anew from the
    // start, which keeps rounding from piling up.
    if (g.m_Kind == PGKIND_FREE_FLIGHT)
    {
        FVEC3 direction;
        DirectionFromAngles(FVEC3(-g.m_Pitch, g.m_Yaw, 0.0f), direction);
        g.m_Position += direction * (dt * g.m_Speed);
        return;
    }
    const float units = m_pClock && m_pClock->m_UnitsPerSecond ? float(m_pClock->m_UnitsPerSecond) : 1000.0f;
    const float t = float(now - g.m_StartTime) / units;
    // The target is read again at each step while m_Start stays, so when the target moves the
    // whole line swings with it.
    if ((g.m_Flags & PGFLAG_HOMING) && g.m_pTargetObject)
        g.m_Target = g_pfnHLOPosition(g.m_pTargetObject);
    const FVEC3 d = g.m_Target - g.m_Start;
    // With an offset of (300, 50, 400) the flat distance is 500; at speed 100 one second covers a
    // fifth of it, (60, 10, 80). The height keeps pace with the horizontal way.
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // The speed is a horizontal one: a group with no way to go across arrives at once.
    g.m_Position = flat > 0.0f ? g.m_Start + d * (t * g.m_Speed / flat) : g.m_Target;
    // Both sides are squared distances, m_ArrivalThreshold included. The second test catches a
    // fast group that jumps past its target: 30 short before the step and 40 beyond after it
    // compares 1600 with 900 and ends the flight.
    const float s = LengthSquared(g.m_Position - g.m_Target);
    if (s < m_ArrivalThreshold || s > g.m_LastDistanceSquared)
        g.Hit(nullptr);
    g.m_LastDistanceSquared = s;
}

void CParticleGroupManager::BoundArcLife(CParticleGroup& g) const
{
    // A group that already has a lifetime keeps it, so Load can call this for restored arcs
    // without changing those that were bounded before they were saved.
    if (g.m_Flags & PGFLAG_TIMED)
        return;
    const float gravity = m_Gravity * g.m_GravityFactor;
    uint32_t life = ARC_LONGEST_MS;
    if (gravity > 0.0f)
    {
        // Up and back down to the target's height; one that never comes that
        // high falls from its apex.
        const float up = g.m_VerticalSpeed;
        const float rise = g.m_TargetHeight - g.m_Start.y;
        // An upward speed of 50 under gravity 10 and a target 80 higher give 2500 - 1600 = 900, so
        // (50 + 30) / 10 = 8 seconds and a life of 9000 ms with the grace. When d is not positive
        // the target's height is never reached, and the time to the apex counts.
        const float d = up * up - 2.0f * gravity * rise;
        const float seconds = (up + (d > 0.0f ? std::sqrt(d) : 0.0f)) / gravity;
        // The time is negative for a downward launch at a target above the start; the longest life
        // then stands. Comparing in floating point first keeps the conversion to an integer within
        // range.
        if (seconds >= 0.0f && seconds * 1000.0f < float(ARC_LONGEST_MS - ARC_GRACE_MS))
            life = uint32_t(seconds * 1000.0f) + ARC_GRACE_MS;
    }
    g.SetLifetime(life);
}

int32_t CParticleGroupManager::StepBallistic(CParticleGroup& g, uint32_t now)
{
    // In the tick of the launch no time has passed, so there is no way to cover and no landing to
    // report.
    if (now == g.m_StartTime)
        return 0;
    m_BallisticStepped++;
    const float units = m_pClock && m_pClock->m_UnitsPerSecond ? float(m_pClock->m_UnitsPerSecond) : 1000.0f;
    const float t = float(now - g.m_StartTime) / units;
    const float distance = t * g.m_HorizontalSpeed;
    const float yaw = g.m_Yaw * RADIANS;
    g.m_Position.x = g.m_Start.x + FastSin(yaw) * distance;
    g.m_Position.z = g.m_Start.z + FastCos(yaw) * distance;
    // An upward speed of 50 under gravity 10 stands at (50 - 10) * 2 = 80 above the start after 2
    // seconds.
    g.m_Position.y = g.m_Start.y + (g.m_VerticalSpeed - m_Gravity * g.m_GravityFactor * t / 2.0f) * t;
    const float dx = g.m_Target.x - g.m_Position.x;
    const float dz = g.m_Target.z - g.m_Position.z;
    g.m_LastDistanceSquared = dx * dx + dz * dz;
    // Landing needs a falling step as well as the height. Without that, a round aimed at a higher
    // target would count as landed in its first step, while still climbing from below. Launches
    // never report a landing.
    return g.m_Kind == PGKIND_BALLISTIC && g.m_Position.y < g.m_PrevPosition.y &&
           g.m_Position.y <= g.m_TargetHeight;
}

void CParticleGroupManager::TestPath(CParticleGroup& g)
{
    if (!g_pEnvironment || g.m_State != PGSTATE_LIVE)
        return;
    uint32_t flags = (g.m_Flags & PGFLAG_RAY_VARIANT) ? RAY_FLAGS_VARIANT : RAY_FLAGS;
    if (g.m_Flags & PGFLAG_RAY_1)
        flags |= 0x1;
    flags |= (g.m_Flags & PGFLAG_RAY_40) ? 0x40u : 0x100u;
    // Copies to put back if the hit turns out to be ignored, so that the group flies on as though
    // nothing had been there.
    const FVEC3 before = g.m_Position;
    const FVEC3 beforePrevious = g.m_PrevPosition;
    CollisionResult* record = nullptr;
    CEnvInstance* zone = nullptr;
    FVEC3 point = g.m_Position;
    // A non-zero result means the way was clear. Otherwise the zone that comes back becomes the
    // starting instance of the next cast.
    if (g_pEnvironment->RayCast(g.m_pStartInstance, g.m_PrevPosition, g.m_Position, flags, &point, &record,
                                &zone))
        return;
    if (zone)
        g.m_pStartInstance = zone;
    // A hit without an owning object skips the exceptions below and always ends the flight.
    CHLO* object = record ? record->owner : nullptr;
    if (object)
    {
        // Rounds fired from a vehicle, by its mounts or its riders, pass
        // through it whatever their flags: a mount's line of fire may cross
        // the vehicle's own body at its lowest pitch.
        const bool ignored = (g.m_pShooter && object == g_pfnHLOVehicle(g.m_pShooter)) ||
                             ((g.m_Flags & PGFLAG_SKIP_OWNER) && object == g.m_pOwner) ||
                             ((g.m_Flags & PGFLAG_SKIP_OWNER_SIDE) && g.m_pOwner &&
                              g_pfnHLOSide(object) == g_pfnHLOSide(g.m_pOwner)) ||
                             ((g.m_Flags & PGFLAG_SKIP_LAST_HIT) && object == g.m_pLastHit);
        if (ignored)
        {
            g.m_Position = before;
            g.m_PrevPosition = beforePrevious;
            return;
        }
        // Remembered before Hit, so the callback can already read it. With PGFLAG_SKIP_LAST_HIT a
        // group restarted by that callback then passes through the same object.
        g.m_pLastHit = object;
    }
    g.Hit(record);
}

void CParticleGroupManager::EmitSmokeTrail(const CParticleGroup& g)
{
    if (!g_pParticleSystem)
        return;
    const FVEC3 step = g.m_Position - g.m_PrevPosition;
    // One puff for every 50 units flown, but at least 1 and at most 6: 170 units give 3, and 1000
    // units still give 6.
    const int32_t n = std::clamp(int32_t(0.02f * Length(step)), 1, 6);
    const bool launch = g.m_Kind == PGKIND_LAUNCH;
    const float spread = launch ? 20.0f : 30.0f;
    // Counting from 1 leaves out the previous position, which was the end of the last step and had
    // its puff then.
    for (int32_t i = 1; i <= n; i++)
    {
        CParticle* p = g_pParticleSystem->Spawn(g.m_PrevPosition + step * (float(i) / float(n)),
                                                PT_ALPHA_SMOKE, nullptr);
        if (!p)
            return;
        p->m_Direction = FVEC3(RandomFloatRange(-spread, spread), RandomFloatRange(-spread, spread),
                               RandomFloatRange(-spread, spread));
        p->m_Speed = 1.0f;
        p->SetTargetSize(launch ? 500.0f : 1000.0f);
        p->m_Flags |= PF_MOVING;
    }
}

void CParticleGroupManager::EmitAfterburner(const CParticleGroup& g, float dt)
{
    if (!g_pParticleSystem)
        return;
    const FVEC3 delta = g.m_Position - g.m_PrevPosition;
    // Points lie at most 34 units apart: a step of 100 is cut into 3 pieces of about 33.
    const int32_t n = 1 + int32_t(Length(delta) / 34.0f);
    const FVEC3 step = delta / float(n);
    // The life left at each point, as if it had been lit the moment the group passed. For a frame
    // of 0.04 s and 2 points it starts at 0.06 and gives 80 ms, then 100 ms at the newest point;
    // the sizes, 64 and 80, shrink with it.
    float a = 0.1f - dt;
    for (int32_t i = 1; i <= n; i++)
    {
        a += dt / float(n);
        // After a long frame the points passed more than a tenth of a second ago would have burnt
        // out already and are left out.
        if (a <= 0.0f)
            continue;
        CParticle* p = g_pParticleSystem->Spawn(g.m_PrevPosition + step * float(i), PT_AFTERBURNER, nullptr);
        if (!p)
            return;
        p->SetLifetime(uint32_t(a * 1000.0f));
        p->SetSize(800.0f * a);
        p->SetTargetSize(400.0f * a);
        p->StartGrowth();
    }
}

void CParticleGroupManager::Step(CParticleGroup& g, uint32_t now, float dt)
{
    // Has to be taken before the move: the path test, the smoke and the afterburner all work on
    // the stretch from here to the new position.
    g.m_PrevPosition = g.m_Position;
    int32_t cameDown = 0;
    if (g.m_Kind == PGKIND_STRAIGHT || g.m_Kind == PGKIND_FREE_FLIGHT)
        StepStraight(g, now, dt);
    else
        cameDown = StepBallistic(g, now);
    // A fast aimed round may pass its target's height within one step: what
    // lies on that last stretch is hit before the round counts as landed.
    if (g.m_Flags & PGFLAG_COLLIDES)
        TestPath(g);
    // The state is checked again because TestPath may have ended the group; a second Hit would run
    // the callback twice.
    if (cameDown && g.m_State == PGSTATE_LIVE)
        g.Hit(nullptr);
    if (g.m_Light != LIGHT_NONE && g_pLights)
        g_pLights->SetPosition(g.m_Light, g.m_Position);
    if (g.m_Flags & PGFLAG_SMOKE_TRAIL)
        EmitSmokeTrail(g);
    if (g.m_pTrail)
    {
        // A trail that is no longer live must not get more points, so the link is dropped and the
        // group flies on without one.
        if (g.m_pTrail->GetState() == TRAIL_LIVE)
            g.m_pTrail->AddPoint(g.m_Position);
        else
            g.m_pTrail = nullptr;
    }
    if (g.m_Flags & PGFLAG_AFTERBURNER)
        EmitAfterburner(g, dt);
    // Out of the level and its sky there is nothing left to hit: the group
    // ends without a word to its owner.
    if (g.m_State == PGSTATE_LIVE && OutsideFlightSpace(g.m_Position))
    {
        g.m_HitCallback = nullptr;
        g.ReleaseParticle();
        g.m_State = PGSTATE_ENDED;
        return;
    }
    // The signed difference still works when the clock wraps: a time of 5 against an end of
    // 0xFFFFFFF0 gives 21, which is past the end.
    if (g.m_State == PGSTATE_LIVE && (g.m_Flags & PGFLAG_TIMED) && int32_t(now - g.m_EndTime) >= 0)
    {
        // Launches, arcs and straight groups that do not collide time out silently, their callback
        // removed before Hit. Colliding ones and free flight do tell their owner, with a null hit.
        if (g.m_Kind != PGKIND_FREE_FLIGHT && !(g.m_Flags & PGFLAG_COLLIDES))
        {
            g.m_HitCallback = nullptr;
            g.ReleaseParticle();
        }
        g.Hit(nullptr);
    }
}

void CParticleGroupManager::CleanUp(CParticleGroup& g)
{
    // LetGo and not Release: smoke or fire with its own lifetime outlives the group it was linked
    // to.
    LetGo(g.m_pParticle);
    g.m_pParticle = nullptr;
    g.ClearLight();
    if (g.m_pTrail)
        g.m_pTrail->StartFade();
    g.m_pTrail = nullptr;
    // For debris the user data is an emitter slot, and this flag is what says so. The slot is
    // handed back before flag and pointer are cleared, since both are needed to find it.
    if ((g.m_Flags & PGFLAG_DEBRIS) && g_pAttachedEmitters)
        g_pAttachedEmitters->ReleaseSlot(static_cast<CAttachedEmitters::Slot*>(g.m_pUserData));
    g.m_Flags &= ~PGFLAG_DEBRIS;
    g.m_pUserData = nullptr;
    g.m_HitCallback = nullptr;
    g.m_UpdateCallback = nullptr;
    g.m_State = PGSTATE_FREE;
    m_LiveCount--;
}

void CParticleGroupManager::Update()
{
    if (!m_pGroups || !m_pClock || !m_pClock->m_Running)
        return;
    const uint32_t now = GetNow();
    const float dt = m_pClock->GetFrameDelta();
    m_BallisticStepped = 0;
    int32_t met = 0;
    // Taken once before the walk, because CleanUp lowers m_LiveCount on the way; tested directly,
    // it would stop the loop before the last groups. With groups in slots 0, 5 and 9 the walk ends
    // after slot 9.
    const int32_t live = m_LiveCount;
    for (int32_t i = 0; i < m_Capacity && met < live; i++)
    {
        CParticleGroup& g = m_pGroups[i];
        if (g.m_State == PGSTATE_FREE)
            continue;
        met++;
        // Names the group being worked on, so that code called from its callbacks can ask
        // GetCurrentAgeFraction about it.
        m_pCurrent = &g;
        if (g.m_State == PGSTATE_ENDED)
            CleanUp(g);
        else
            Step(g, now, dt);
    }
    m_pCurrent = nullptr;
    m_NotFree = met;
}

void CParticleGroupManager::RunCallbacks()
{
    if (!m_pGroups)
        return;
    int32_t calls = 0;
    // The walk starts at slot 0 each time, so when more groups have callbacks than the limit
    // allows, those in the higher slots go without for that round.
    for (int32_t i = 0; i < m_Capacity && calls < MAX_CALLBACK_CALLS; i++)
    {
        CParticleGroup& g = m_pGroups[i];
        if (g.m_State != PGSTATE_LIVE || !g.m_UpdateCallback)
            continue;
        m_pCurrent = &g;
        g.m_UpdateCallback(&g);
        calls++;
    }
    m_pCurrent = nullptr;
}

float CParticleGroupManager::GetCurrentAgeFraction() const
{
    // Has a meaning only while Update or RunCallbacks is working on a group; at other times, and
    // for groups without a lifetime, the answer is 1. With 125 of 500 ms gone it is 0.25. The age
    // counts from m_StartTime2, so a restart does not make the group young again.
    const CParticleGroup* g = m_pCurrent;
    if (!g || !(g->m_Flags & PGFLAG_TIMED) || !g->m_Lifetime)
        return 1.0f;
    const uint32_t elapsed = GetNow() - g->m_StartTime2;
    return elapsed < g->m_Lifetime ? float(elapsed) / float(g->m_Lifetime) : 1.0f;
}

int32_t CParticleGroupManager::HasBlockingGroup(const CHLO* object) const
{
    if (!m_pGroups)
        return 0;
    for (int32_t i = 0; i < m_Capacity; i++)
    {
        const CParticleGroup& g = m_pGroups[i];
        // Groups the object owns do not count against it; those without an owner do, for any
        // object passed in.
        if (g.m_State == PGSTATE_LIVE && (g.m_Flags & PGFLAG_COLLIDES) && g.m_pOwner != object)
            return 1;
    }
    return 0;
}

int32_t CParticleGroupManager::TestSphere(const BSPHERE& sphere, const CHLO* object,
                                          CParticleGroup** outGroup) const
{
    if (!m_pGroups)
        return 0;
    for (int32_t i = 0; i < m_Capacity; i++)
    {
        CParticleGroup& g = m_pGroups[i];
        if (g.m_State != PGSTATE_LIVE || !(g.m_Flags & PGFLAG_COLLIDES) || g.m_pOwner == object)
            continue;
        BSPHERE moved = sphere;
        moved.centre += g.m_Position - g.m_PrevPosition;
        if (moved.IntersectSegment(g.m_PrevPosition, g.m_Position))
        {
            // The first match in slot order is returned, which need not be the nearest. Without a
            // match outGroup is left as it was.
            if (outGroup)
                *outGroup = &g;
            return 1;
        }
    }
    return 0;
}

void HitNormalToAngles(CollisionResult& hit, const FVEC3& previous, float* yaw, float* pitch)
{
    const FVEC3 point = hit.GetWorldPoint();
    FVEC3 normal = hit.plane.Normal();
    // The plane belongs to the instance's own space, so its normal is turned into world space. It
    // is normalised again afterwards, as the matrix may not keep its length.
    if (hit.instance)
        hit.instance->m_Matrix.TransformNormal(hit.plane.Normal(), normal);
    normal = Normalised(normal);
    const FVEC3 d = Normalised(point - previous);
    // The direction of flight mirrored at the surface. Coming in along (0.6, -0.8, 0) onto a floor
    // with normal (0, 1, 0), the product is -0.8 and the result (0.6, 0.8, 0): yaw 90, pitch about
    // 53. The normal enters twice, so it does not matter which side it points to.
    const FVEC3 r = Normalised(d - normal * (2.0f * Dot(d, normal)));
    if (yaw)
        *yaw = Wrap360(std::atan2(r.x, r.z) * DEGREES);
    if (pitch)
        *pitch = std::atan2(r.y, std::sqrt(r.x * r.x + r.z * r.z)) * DEGREES;
}

void CParticleGroupManager::FireTracer(const AATracerShot& shot, void* context)
{
    // Static, with the manager passed through the context pointer, so that it can be handed out as
    // a plain function.
    CParticleGroupManager* manager = static_cast<CParticleGroupManager*>(context);
    if (!manager)
        return;
    ParticleGroupRequest r;
    r.Clear();
    r.start = shot.from;
    r.target = shot.to;
    r.kind = shot.kind;
    r.speed = shot.speed;
    r.flags = shot.flags;
    r.trailRed = shot.trailRed;
    r.trailGreen = shot.trailGreen;
    r.trailBlue = shot.trailBlue;
    r.trailAlpha = shot.trailAlpha;
    CParticleGroup* g = manager->StartGroup(r);
    if (!g)
        return;
    g->SetLifetime(shot.lifetime);
    if (CTrail* trail = g->m_pTrail)
    {
        trail->m_Width = shot.trailWidth;
        // Swaps the kind bits alone; the other bits of the header, among them those StartGroup
        // set, stay.
        trail->m_Header = uint16_t((trail->m_Header & ~TRAIL_KIND_MASK) | (shot.trailKind & TRAIL_KIND_MASK));
        // The trail keeps at least one point: a capacity of 40 divided by 3 gives 13, and divided
        // by 50 gives 1 rather than 0.
        if (shot.ringDivisor > 0)
            trail->m_Capacity = uint8_t(std::max(1, trail->m_Capacity / shot.ringDivisor));
    }
}

uint8_t* CParticleGroupManager::Save(uint8_t* cursor) const
{
    for (int32_t i = 0; i < m_Capacity; i++)
    {
        // The buffer must hold SAVE_RECORD_SIZE bytes for each slot, free ones included, so that a
        // record's place gives its slot. Wiping first gives the unused bytes a fixed value.
        uint8_t* r = cursor + size_t(i) * SAVE_RECORD_SIZE;
        std::memset(r, 0, SAVE_RECORD_SIZE);
        const CParticleGroup* g = m_pGroups ? &m_pGroups[i] : nullptr;
        if (!g || g->m_State == PGSTATE_FREE)
        {
            r[1] = uint8_t(PGSTATE_FREE);
            continue;
        }
        r[0] = uint8_t(g->m_Kind);
        r[1] = uint8_t(g->m_State);
        StoreLE32(r + 4, g->m_Flags);
        const FVEC3* vectors[4] = {&g->m_Position, &g->m_PrevPosition, &g->m_Start, &g->m_Target};
        for (int32_t v = 0; v < 4; v++)
        {
            // The four vectors are not contiguous: two lie at 8 and 20, the starting instance's
            // hash takes 32, and the others follow at 36 and 48.
            uint8_t* w = r + (v < 2 ? 8 + 12 * v : 36 + 12 * (v - 2));
            StoreLEFloat(w, vectors[v]->x);
            StoreLEFloat(w + 4, vectors[v]->y);
            StoreLEFloat(w + 8, vectors[v]->z);
        }
        StoreLE32(r + 32, g->m_pStartInstance ? g->m_pStartInstance->m_NameHash : 0);
        StoreLE32(r + 60, uint32_t(HLOIdOf(g->m_pTargetObject)));
        // The zeros hold places for integers. Entries 3, 4, 5 and 10 land at offsets 76, 80, 84
        // and 104 and are overwritten right after the loop, so those stores must stay behind it.
        // Blue comes before green, and Load reads them in the same order.
        const float floats[] = {g->m_Pitch,
                                g->m_Yaw,
                                g->m_Speed,
                                0.0f,
                                0.0f,
                                0.0f,
                                g->m_TargetHeight,
                                g->m_HorizontalSpeed,
                                g->m_VerticalSpeed,
                                g->m_GravityFactor,
                                0.0f,
                                g->m_LastDistanceSquared,
                                g->m_TrailRed,
                                g->m_TrailBlue,
                                g->m_TrailGreen,
                                g->m_TrailAlpha};
        for (int32_t f = 0; f < 16; f++)
            StoreLEFloat(r + 64 + 4 * f, floats[f]);
        StoreLE32(r + 76, g->m_StartTime);
        StoreLE32(r + 80, g->m_StartTime2);
        StoreLE32(r + 84, g->m_EndTime);
        StoreLE32(r + 104, g->m_Lifetime);
        // Function addresses mean nothing in another run of the program, so the callbacks are
        // stored as codes.
        r[128] = m_CodeOf ? uint8_t(m_CodeOf(reinterpret_cast<void*>(g->m_HitCallback))) : NO_CODE;
        r[129] = m_CodeOf ? uint8_t(m_CodeOf(reinterpret_cast<void*>(g->m_UpdateCallback))) : NO_CODE;
        // User data has no general saved form and is written as no object; for debris the emitter
        // slot's index is kept at 152 instead.
        StoreLE32(r + 132, uint32_t(-1));
        StoreLE32(r + 136, uint32_t(HLOIdOf(g->m_pOwner)));
        StoreLE32(r + 140, uint32_t(g_pParticleSystem ? g_pParticleSystem->IndexOf(g->m_pParticle) : -1));
        StoreLE32(r + 144,
                  uint32_t(g_pTrailManager && g->m_pTrail ? g_pTrailManager->IndexOf(g->m_pTrail) : -1));
        StoreLE32(r + 148, uint32_t(HLOIdOf(g->m_pLastHit)));
        if ((g->m_Flags & PGFLAG_DEBRIS) && g_pAttachedEmitters)
            r[152] =
                uint8_t(g_pAttachedEmitters->IndexOf(static_cast<CAttachedEmitters::Slot*>(g->m_pUserData)));
    }
    return cursor + size_t(m_Capacity) * SAVE_RECORD_SIZE;
}

const uint8_t* CParticleGroupManager::Load(const uint8_t* cursor, const uint8_t* end, int32_t count)
{
    // Cleared before the length check, so that data cut short leaves an empty pool and not the
    // groups of the previous game.
    Clear();
    const int32_t records = std::clamp(count, 0, m_Capacity);
    if (!cursor || !end || end < cursor || size_t(end - cursor) < size_t(records) * SAVE_RECORD_SIZE)
    {
        LogError("CParticleGroupManager::Load", "the saved groups are cut short");
        return nullptr;
    }
    for (int32_t i = 0; i < records && m_pGroups; i++)
    {
        const uint8_t* r = cursor + size_t(i) * SAVE_RECORD_SIZE;
        CParticleGroup& g = m_pGroups[i];
        g.m_Light = LIGHT_NONE;
        // A free or unknown state leaves the slot as Clear made it, and the rest of the record is
        // not read.
        const int32_t state = r[1];
        if (state != PGSTATE_LIVE && state != PGSTATE_ENDED)
            continue;
        g.m_State = state;
        g.m_Kind = r[0];
        g.m_Flags = LoadLE32(r + 4);
        FVEC3* vectors[4] = {&g.m_Position, &g.m_PrevPosition, &g.m_Start, &g.m_Target};
        for (int32_t v = 0; v < 4; v++)
        {
            const uint8_t* w = r + (v < 2 ? 8 + 12 * v : 36 + 12 * (v - 2));
            *vectors[v] = FVEC3(LoadLEFloat(w), LoadLEFloat(w + 4), LoadLEFloat(w + 8));
        }
        // Instances are found again by the hash of their name, with 0 standing for none.
        const uint32_t hash = LoadLE32(r + 32);
        g.m_pStartInstance = (hash && g_pEnvironment) ? g_pEnvironment->FindInstanceByHash(hash) : nullptr;
        g.m_pTargetObject = g_pfnGetHLOByID(LoadLES32(r + 60));
        g.m_Pitch = LoadLEFloat(r + 64);
        g.m_Yaw = LoadLEFloat(r + 68);
        g.m_Speed = LoadLEFloat(r + 72);
        g.m_StartTime = LoadLE32(r + 76);
        g.m_StartTime2 = LoadLE32(r + 80);
        g.m_EndTime = LoadLE32(r + 84);
        g.m_TargetHeight = LoadLEFloat(r + 88);
        g.m_HorizontalSpeed = LoadLEFloat(r + 92);
        g.m_VerticalSpeed = LoadLEFloat(r + 96);
        g.m_GravityFactor = LoadLEFloat(r + 100);
        g.m_Lifetime = LoadLE32(r + 104);
        g.m_LastDistanceSquared = LoadLEFloat(r + 108);
        g.m_TrailRed = LoadLEFloat(r + 112);
        g.m_TrailBlue = LoadLEFloat(r + 116);
        g.m_TrailGreen = LoadLEFloat(r + 120);
        g.m_TrailAlpha = LoadLEFloat(r + 124);
        // Read as signed, NO_CODE (255) turns into -1 and fails the test below, which leaves codes
        // 0 to 127 for real callbacks.
        const int8_t hitCode = int8_t(r[128]);
        const int8_t updateCode = int8_t(r[129]);
        g.m_HitCallback = (hitCode >= 0 && m_CallbackOf)
                              ? reinterpret_cast<ParticleGroupHitCallback>(m_CallbackOf(hitCode))
                              : nullptr;
        g.m_UpdateCallback = (updateCode >= 0 && m_CallbackOf)
                                 ? reinterpret_cast<ParticleGroupUpdateCallback>(m_CallbackOf(updateCode))
                                 : nullptr;
        g.m_pUserData = g_pfnGetHLOByID(LoadLES32(r + 132));
        g.m_pOwner = g_pfnGetHLOByID(LoadLES32(r + 136));
        // The save record keeps no shooter: a restored round credits nobody.
        g.m_pShooter = nullptr;
        g.m_pParticle = g_pParticleSystem ? g_pParticleSystem->GetParticle(LoadLES32(r + 140)) : nullptr;
        g.m_pTrail = g_pTrailManager ? g_pTrailManager->GetTrail(LoadLES32(r + 144)) : nullptr;
        g.m_pLastHit = g_pfnGetHLOByID(LoadLES32(r + 148));
        // A game saved with an aimed arc that had no bound gets one now.
        if (g.m_Kind == PGKIND_BALLISTIC && g.m_State == PGSTATE_LIVE)
            BoundArcLife(g);
        if (g.m_Flags & PGFLAG_DEBRIS)
        {
            CAttachedEmitters::Slot* slot =
                g_pAttachedEmitters ? g_pAttachedEmitters->GetSlot(r[152]) : nullptr;
            g.m_pUserData = slot;
            // Without a slot the flag has to go as well, or CleanUp would hand a null pointer to
            // ReleaseSlot.
            if (!slot)
                g.m_Flags &= ~PGFLAG_DEBRIS;
        }
        // Ended groups are counted too, since the next Update has to reach them to clean them up.
        m_LiveCount++;
    }
    return cursor + size_t(records) * SAVE_RECORD_SIZE;
}
