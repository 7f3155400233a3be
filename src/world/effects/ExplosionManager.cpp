/*
 * Runs the level's explosions from a fixed table of records that Allocate takes from a linear
 * buffer. AddExplosion fills a record and sets off its one-time effects: the world event, the
 * flash, the sound. Update then advances the live records each frame through UpdateOne, which
 * widens the blast front, lets Blast deal damage and break glass, and spawns fire, smoke, debris
 * or water by the record's flags. The front radius and end time in the record steer which effects
 * appear when. m_Lingering counts live smoke-screen records, so any code that ends or overwrites
 * one has to keep it in step for IsLineClear.
 */
#include "world/effects/ExplosionManager.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "render/lights/Lights.h"
#include "render/textures/SurfaceManager.h"
#include "world/WorldGlobals.h"
#include "world/WorldParts.h"
#include "world/effects/LevelRecords.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/SphereTriangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CExplosionManager* g_pExplosionManager = nullptr;

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr uint32_t MIN_LIFE_MS = 1000;
constexpr float LINGER_FACTOR = 25.0f;
constexpr uint32_t EVENT_MS = 1000;
constexpr uint32_t BIG_DURATION_MS = 2500;
constexpr float POLYGON_STEP = 0.02f;
constexpr uint32_t SURFACE_DUST = 0x40;
constexpr uint32_t SURFACE_IMPACT = 0x400;

// One random draw serves all three channels, so the result stays neutral: Grey(120, 0xC8) lies
// between 0xC8787878 and 0xC8818181. A base above 246 could carry into the next channel.
uint32_t Grey(int32_t base, int32_t alpha)
{
    const uint32_t v = uint32_t(base + RandomIntBelow(10));
    return (uint32_t(alpha) << 24) | (v << 16) | (v << 8) | v;
}

// Unlike Grey, each channel draws its own offset of 0 to 9, so the hue varies a little between
// puffs.
uint32_t Tint(int32_t r, int32_t g, int32_t b, int32_t alpha)
{
    return (uint32_t(alpha) << 24) | (uint32_t(r + RandomIntBelow(10)) << 16) |
           (uint32_t(g + RandomIntBelow(10)) << 8) | uint32_t(b + RandomIntBelow(10));
}

FVEC3 RandomCube(float scale)
{
    FVEC3 v;
    RandomUnitCubeVector(v);
    return v * scale;
}

// The values of a blast that must not change between runs of the game: a
// sequence seeded by the centre, each value the mantissa of the running square.
class CCentreHash
{
public:
    // Only the absolute sum of the coordinates seeds the sequence, so (1, 2, 3) and (3, 2, 1) give
    // the same values.
    explicit CCentreHash(const FVEC3& centre) : m_Value(std::fabs(centre.x + centre.y + centre.z)) {}
    float Next()
    {
        // The low 23 bits of the float, divided by 2^23, give a value from 0 up to but not
        // including 1. From a seed of 0 the square is 9.8696, which is 1.2337 times 8, so the
        // first value is about 0.2337.
        m_Value = (m_Value + PI) * (m_Value + PI);
        uint32_t bits;
        std::memcpy(&bits, &m_Value, sizeof bits);
        const float mantissa = float(bits & 0x7FFFFFu) / 8388608.0f;
        // Squaring grows fast: from a seed of 0 the sixth square is already about 6e35. Past the
        // limit the sequence goes on from the mantissa, which is 0 for an infinite square, so it
        // never sticks at infinity.
        if (m_Value > 3.4028234e35f)
            m_Value = mantissa;
        return mantissa;
    }

private:
    float m_Value;
};

struct Puff
{
    // Callers zero the whole struct first. A size, target, lifetime or colour left at 0 keeps what
    // the particle type gives.
    int32_t type;
    FVEC3 start;
    float pitch;
    float yaw;
    float speed;
    float size;
    float target;
    float lifetime; // seconds; 0 keeps the type's
    uint32_t colour;
    uint32_t flags;
    int32_t fitted;
};

// Turns a Puff into a particle, or returns null when there is no particle system or it yields
// none; callers that tune the particle further must test the result. StartGrowth comes after size,
// target size and lifetime have been set.
CParticle* SpawnPuff(const Puff& f)
{
    CParticleSystem* system = g_pParticleSystem;
    CParticle* p = system ? system->Spawn(f.start, f.type, nullptr) : nullptr;
    if (!p)
        return nullptr;
    DirectionFromAngles(FVEC3(f.pitch, f.yaw, 0.0f), p->m_Direction);
    p->m_Speed = f.speed;
    if (f.size > 0.0f)
        p->SetSize(f.size);
    if (f.target > 0.0f)
        p->SetTargetSize(f.target);
    if (f.lifetime > 0.0f)
        p->SetLifetime(uint32_t(f.lifetime * 1000.0f));
    if (f.fitted)
        p->StartGrowth();
    if (f.colour)
        p->SetColour(f.colour);
    p->m_Flags |= PF_MOVING | f.flags;
    return p;
}

// Where an explosion's effects are thrown: a directional blast throws them
// along its heading.
void Aim(const Explosion& e, float& pitch, float& yaw)
{
    // Without the flag the angles stay as passed in, so callers pick their random pitch and yaw
    // before calling this, and work out anything based on the direction after it.
    if (e.flags & EXPFLAG_DIRECTIONAL)
    {
        yaw = e.heading;
        pitch = RandomFloatRange(-50.0f, 0.0f);
    }
}

float BlastSpeed(uint32_t flags)
{
    // AddExplosion derives the lifetime from this speed and UpdateOne moves the front with it;
    // both must use the same value, or a record could expire before its front reaches the radius.
    return (flags & EXPFLAG_SLOW) ? CExplosionManager::SLOW_SPEED : CExplosionManager::SPEED;
}

// What the blast callback works on for one explosion.
struct BlastWalk
{
    Explosion* explosion;
    // Null until BlastPolygon finds an instance that qualifies. The first one found is kept, so
    // one sweep damages at most one instance.
    CEnvInstance* damaged;
    float damage;
};

// Walks the polygon's edges, clips each one to the blast sphere and scatters dust along the part
// inside, in the colour of the surface.
void RaiseDust(const Explosion& e, const SphereTriangleRequest& request, const FBSPPOLY& polygon,
               const FPLANE& plane, const _SURFACEPROP& surface)
{
    const int32_t dusty = (e.flags & EXPFLAG_DUSTY) ? 1 : 0;
    uint32_t colour = surface.m_Colours[0];
    // Dusty explosions triple the surface's alpha, capped at full: 64 becomes about 192, while 128
    // ends at 255.
    const float alpha = std::min(float(colour >> 24) / 255.0f * (dusty ? 3.0f : 1.0f), 1.0f);
    colour = (colour & 0x00FFFFFFu) | (uint32_t(alpha * 255.0f) << 24);
    // Scales the dust's lifetime: 50 to 150 ms normally, 350 to 1050 ms for dusty explosions or
    // once the front is in the last tenth of its radius.
    const float k = (dusty || e.currentRadius > 0.9f * e.radius) ? 7.0f : 1.0f;
    // A front still at radius 0 gives density 0 and a huge spacing, so the particle count becomes
    // 0 and nothing is divided by zero.
    const float density = e.currentRadius > 0.0f ? 100.0f / e.currentRadius : 0.0f;
    const float spacing = density > 0.0f ? 1.0f / (0.005f * density) : 1e30f;
    CEnvInstance* instance = request.instance;
    FVEC3 normal = plane.Normal();
    if (instance)
        instance->m_Matrix.TransformNormal(plane.Normal(), normal);
    // The instance's matrix may scale the normal, so its length is restored before it serves as a
    // direction and a 20-unit offset.
    normal = Normalised(normal);
    const BSPHERE& sphere = request.sphere;
    for (uint32_t i = 0; i < polygon.count; i++)
    {
        const FVEC3& a = polygon.points[i];
        const FVEC3& b = polygon.points[(i + 1) % polygon.count];
        // The part of the edge inside the sphere.
        const FVEC3 d = b - a;
        const FVEC3 m = a - sphere.centre;
        // Solves |m + d*t| = radius for t, the fraction along the edge. With a 10 units left of
        // the centre, b 10 units right and radius 5, qa is 400, qb -400 and qc 75; the root is
        // 200, giving t0 = 0.25 and t1 = 0.75.
        const float qa = Dot(d, d);
        const float qb = 2.0f * Dot(m, d);
        const float qc = Dot(m, m) - sphere.radius * sphere.radius;
        const float disc = qb * qb - 4.0f * qa * qc;
        // Skips edges of zero length, which would divide by zero below, and edges whose line
        // misses the sphere.
        if (qa <= 0.0f || disc < 0.0f)
            continue;
        const float root = std::sqrt(disc);
        const float t0 = std::max((-qb - root) / (2.0f * qa), 0.0f);
        const float t1 = std::min((-qb + root) / (2.0f * qa), 1.0f);
        // Clamping to the edge's own 0 to 1 range leaves nothing when the line meets the sphere
        // only beyond the edge's ends.
        if (t1 <= t0)
            continue;
        FVEC3 from = a + d * t0;
        FVEC3 to = a + d * t1;
        // Clipping works in the polygon's own space; the two ends are then carried into the world,
        // where the length is measured and the particles are placed.
        if (instance)
        {
            instance->TransformPoint(a + d * t0, from);
            instance->TransformPoint(a + d * t1, to);
        }
        const int32_t count = int32_t(Length(to - from) / spacing);
        for (int32_t n = 0; n < count; n++)
        {
            const FVEC3 at = from + (to - from) * RandomFloatRange(0.0f, 1.0f) + normal * 20.0f;
            CParticle* p = g_pParticleSystem ? g_pParticleSystem->Spawn(at, PT_DUST_SWIRL, nullptr) : nullptr;
            // A failed spawn gives up on the rest of the polygon, not just this edge.
            if (!p)
                return;
            // Both sizes are capped at the blast's diameter, so a small blast does not raise
            // oversized clouds: with radius 200 the dust starts and ends at 400.
            p->SetSize(std::min(RandomFloatRange(500.0f, 800.0f), 2.0f * e.radius));
            p->SetTargetSize(std::min(RandomFloatRange(1000.0f, 1500.0f), 2.0f * e.radius));
            p->SetLifetime(uint32_t(RandomFloatRange(0.1f, 0.3f) * 0.5f * k * 1000.0f));
            p->StartGrowth();
            p->SetColour(colour);
            p->m_Direction = normal;
            p->m_Speed = RandomFloatRange(100.0f, 200.0f);
            p->m_Flags |= PF_MOVING;
            if (surface.m_Flags & SURFACE_IMPACT)
                surface.m_Effect.Spawn(at, normal, 0);
        }
    }
}

// Called for the polygons the environment finds in the blast sphere. It picks the instance to
// damage, which Blast applies after the walk, and raises dust on surfaces flagged for it.
int32_t BlastPolygon(SphereTriangleRequest& request, const FBSPPOLY& polygon, const FPLANE& plane)
{
    BlastWalk& walk = *static_cast<BlastWalk*>(request.user);
    Explosion& e = *walk.explosion;
    CEnvInstance* instance = request.instance;
    // When the explosion is limited to one instance but has no data object, this stays null and no
    // instance can match, so none is damaged.
    CEnvInstance* only = nullptr;
    if ((e.flags & EXPFLAG_ONE_INSTANCE) && e.data)
        only = g_pfnHLOInstance(e.data);
    // The sweep repeats each frame while the front grows. The serial that Blast leaves on the
    // instance, compared in its low 16 bits, keeps the same explosion from hurting it again, and
    // lets a later sweep pick another instance.
    if (!walk.damaged && instance && (!(e.flags & EXPFLAG_ONE_INSTANCE) || instance == only) &&
        !instance->m_pOwner && instance->m_LastExplosionSerial != uint16_t(e.serial))
    {
        // Damage falls off linearly with distance and uses the full radius, not the current front,
        // so the frame of the hit doesn't matter. With an instance radius of 100, a blast radius
        // of 400, a distance of 250 and damage 50, the instance takes 25.
        const float reach = instance->m_Sphere.radius + e.radius;
        const float distance = Length(instance->m_Sphere.centre - e.centre);
        if (distance <= reach && reach > 0.0f)
        {
            walk.damaged = instance;
            walk.damage = (1.0f - distance / reach) * e.damage;
        }
    }
    const _SURFACEPROP* surface = g_pSurfaceManager ? g_pSurfaceManager->Find(polygon.surface) : nullptr;
    if (surface && (surface->m_Flags & SURFACE_DUST))
        RaiseDust(e, request, polygon, plane, *surface);
    return 0;
}
} // namespace

// Adds a dynamic point light, switches it on and returns its index, or LIGHT_NONE when there is no
// light manager or no light could be added.
uint8_t AddEffectLight(const FVEC3& position, float range, const CColour& colour)
{
    CLights* lights = g_pLights;
    if (!lights)
        return LIGHT_NONE;
    const uint8_t index = lights->AddDynamicLight(0, D3DLIGHT_POINT);
    if (index == LIGHT_NONE)
        return index;
    if (LightRecord* light = lights->GetLight(index))
        light->flags |= LIGHTFLAG_ON;
    lights->SetPosition(index, position);
    lights->SetRange(index, range);
    lights->SetBaseColours(index, colour, colour);
    lights->SetDiffuse(index, colour, 0.0f);
    return index;
}

// A negative capacity becomes 0. The records come later from Allocate, and a flash timer below
// zero means no flash is running.
CExplosionManager::CExplosionManager(int32_t capacity)
    : m_pRecords(nullptr), m_Capacity(std::max(capacity, 0)), m_NextIndex(0), m_Serial(0),
      m_SoundHook(nullptr), m_LoopingSoundHook(nullptr), m_Lingering(0), m_BigFlag(0), m_BigPosition(0, 0, 0),
      m_BigRadius(0.0f), m_BigDuration(BIG_DURATION_MS), m_pClock(nullptr), m_FlashTimer(-1.0f),
      m_FlashPosition(0, 0, 0)
{
}

CExplosionManager::~CExplosionManager() = default;

// The manager's own clock takes precedence over the global one; without either the time is 0.
uint32_t CExplosionManager::GetNow() const
{
    const CGameClock* clock = m_pClock ? m_pClock : g_pGameClock;
    return clock ? clock->m_Time : 0;
}

// Returns 0 when the buffer yields no table; AddExplosion then stores nothing and Update runs no
// explosions.
int32_t CExplosionManager::Allocate(CLinearBuffer* buffer)
{
    m_pRecords = AllocateLevelRecords<Explosion>(buffer, m_Capacity);
    if (!m_pRecords)
        return 0;
    Clear();
    return 1;
}

void CExplosionManager::Clear()
{
    // Zeroed flags lack EXPFLAG_LIVE, so this frees each slot.
    if (m_pRecords)
        std::memset(static_cast<void*>(m_pRecords), 0, sizeof(Explosion) * size_t(m_Capacity));
    m_NextIndex = 0;
    m_Serial = 0;
    m_Lingering = 0;
    m_FlashTimer = -1.0f;
}

void CExplosionManager::SetSoundHook(ExplosionSoundHook hook)
{
    // A null hook is ignored and the current one stays in place.
    if (hook)
        m_SoundHook = hook;
}

void CExplosionManager::SetLoopingSoundHook(LoopingSoundHook hook)
{
    if (hook)
        m_LoopingSoundHook = hook;
}

// Returns 1 for a lingering explosion and 0 otherwise, even when there is no table to store it in,
// so the result doesn't tell whether a record was made.
int32_t CExplosionManager::AddExplosion(const FVEC3& centre, CEnvInstance* instance, float radius,
                                        float damage, CHLO* owner, int32_t notify, uint32_t flags, CHLO* data,
                                        float heading, float coneAngle)
{
    if (!m_pRecords || m_Capacity <= 0)
        return (flags & EXPFLAG_LINGERING) ? 1 : 0;
    // Searches for a free slot from m_NextIndex round the table: with 4 slots, m_NextIndex 2 and
    // slots 2 and 3 live, it takes slot 0 if that is free. When all are live, the one at
    // m_NextIndex is overwritten.
    int32_t index = m_NextIndex % m_Capacity;
    for (int32_t step = 0; step < m_Capacity && (m_pRecords[index].flags & EXPFLAG_LIVE); step++)
        index = (index + 1) % m_Capacity;
    if (m_pRecords[index].flags & EXPFLAG_LIVE)
        index = m_NextIndex % m_Capacity;
    Explosion& e = m_pRecords[index];
    // An overwritten smoke screen never reaches its expiry in UpdateOne, so it must leave the
    // count here.
    if ((e.flags & EXPFLAG_LIVE) && (e.flags & EXPFLAG_LINGERING))
        m_Lingering--;
    e.centre = centre;
    e.heading = heading;
    e.coneAngle = coneAngle;
    e.radius = radius;
    e.currentRadius = 0.0f;
    e.damage = damage;
    e.owner = owner;
    e.data = data;
    e.instance = instance;
    e.flags = flags | EXPFLAG_LIVE;
    e.serial = m_Serial++;
    // The time the front needs to reach the radius, but at least a second: at a speed of 1000,
    // radius 500 needs 500 ms and gets 1000. The clamp keeps the cast to an integer in range.
    uint32_t life =
        std::max(uint32_t(std::clamp(radius / BlastSpeed(flags) * 1000.0f, 0.0f, 1.0e8f)), MIN_LIFE_MS);
    if (flags & EXPFLAG_LINGERING)
        life = uint32_t(float(life) * LINGER_FACTOR);
    // The extra second matches the window in UpdateOne for late effects, which closes 1000 ms
    // before the end. A life of 1000 ms ends at 2000 ms, with late effects from 400 to 1000 ms
    // after the start.
    e.endTime = GetNow() + 1000 + life;
    // The event is posted only with an owner and notify equal to 1, and reaches five times the
    // blast radius: 2000 for a blast of 400.
    if (owner && notify == 1 && g_pWorldEventRing)
    {
        WorldEventRequest event = {};
        event.position = centre;
        event.kind = 0;
        event.duration = EVENT_MS;
        event.radius = 5.0f * radius;
        event.owner = owner;
        event.priority = 3;
        g_pWorldEventRing->Add(event);
    }
    if (flags & EXPFLAG_FIERY)
    {
        // There is one flash for all explosions; a newer fiery one moves it and restarts its
        // timer.
        m_FlashTimer = FLASH_SECONDS;
        m_FlashPosition = centre;
    }
    if (flags & EXPFLAG_BIG)
    {
        // Likewise a single set of values, overwritten by the latest big explosion.
        m_BigFlag = 1;
        m_BigPosition = centre;
        m_BigRadius = radius;
        m_BigDuration = BIG_DURATION_MS;
    }
    if ((flags & EXPFLAG_SOUND) && m_SoundHook)
        m_SoundHook(centre);
    m_NextIndex = (index + 1) % m_Capacity;
    if (flags & EXPFLAG_LINGERING)
        m_Lingering++;
    return (flags & EXPFLAG_LINGERING) ? 1 : 0;
}

// Returns 0 when the segment touches the smoke of a lingering explosion, otherwise 1. The smoke
// blocks to 0.7 of its current radius, so a front at 1000 hides what lies within 700.
int32_t CExplosionManager::IsLineClear(const FVEC3& from, const FVEC3& to) const
{
    if (!m_pRecords || m_Lingering <= 0)
        return 1;
    for (int32_t i = 0; i < m_Capacity; i++)
    {
        const Explosion& e = m_pRecords[i];
        if (!(e.flags & EXPFLAG_LIVE) || !(e.flags & EXPFLAG_LINGERING))
            continue;
        BSPHERE smoke;
        smoke.Set(e.centre, 0.7f * e.currentRadius);
        if (smoke.IntersectSegment(from, to))
            return 0;
    }
    return 1;
}

void CExplosionManager::SpawnFlameRing(const FVEC3& centre, float radius, float density,
                                       const uint32_t* lifetime)
{
    if (!g_pParticleSystem)
        return;
    // The count is the disc's area times the density, scaled down and rounded up: radius 100 and
    // density 10 give 3.14, so four flames.
    for (float n = PI * radius * radius * density * 0.00001f; n > 0.0f; n -= 1.0f)
    {
        const float angle = RandomFloatRange(-PI, PI);
        // Distances are drawn evenly, not by area, so flames crowd towards the centre. A flame 100
        // units out also sits 10 lower in y.
        const float distance = RandomFloatRange(0.0f, radius);
        const FVEC3 at =
            centre + FVEC3(std::sin(angle) * distance, -0.1f * distance, std::cos(angle) * distance);
        CParticle* p = g_pParticleSystem->Spawn(at, PT_FLAME, nullptr);
        if (!p)
            return;
        // A null lifetime keeps the one of the flame type.
        if (lifetime)
            p->SetLifetime(*lifetime);
    }
}

// Sweeps the sphere at the front's current radius. UpdateOne calls this on each frame in which the
// front grows.
void CExplosionManager::Blast(Explosion& e)
{
    BlastWalk walk = {&e, nullptr, 0.0f};
    SphereTriangleRequest request;
    request.user = &walk;
    if (g_pEnvironment)
        g_pEnvironment->VisitSphereTriangles(e.instance, e.centre, e.currentRadius, BlastPolygon, request,
                                             POLYGON_STEP);
    // Damage waits until the walk is over, so it doesn't run while polygons are still being
    // visited. The serial is stored first, marking the instance as hit by this explosion.
    if (walk.damaged)
    {
        walk.damaged->m_LastExplosionSerial = uint16_t(e.serial);
        walk.damaged->Damage(walk.damage, 0);
    }
    if (g_pGlazier)
        g_pGlazier->BreakInSphere(e.centre, e.currentRadius);
}

void CExplosionManager::SpawnFireball(const Explosion& e)
{
    Puff f = {};
    f.type = (e.flags & EXPFLAG_ADDITIVE) ? PT_ADDITIVE_EXPLOSION : PT_EXPLOSION;
    f.start = e.centre + RandomCube(0.1f * e.currentRadius);
    f.pitch = RandomFloatRange(-70.0f, -20.0f);
    f.yaw = RandomFloatRange(0.0f, 360.0f);
    Aim(e, f.pitch, f.yaw);
    // This direction only serves to set the speed; SpawnPuff derives the particle's own from the
    // same angles. A steeper rise in y is faster: 100 at dir.y = 0, 730 at 0.9.
    FVEC3 dir;
    DirectionFromAngles(FVEC3(f.pitch, f.yaw, 0.0f), dir);
    f.speed = (dir.y * 7.0f + 1.0f) * 100.0f;
    f.flags = PF_DECELERATING;
    f.fitted = 1;
    SpawnPuff(f);
}

// With late set, spawns one closing puff. Otherwise the lingering, coloured and grey flags each
// add a puff of their own, and an explosion with none of them gets no smoke.
void CExplosionManager::SpawnSmoke(const Explosion& e, int32_t late)
{
    Puff f = {};
    f.type = PT_ALPHA_SMOKE;
    f.start = e.centre + RandomCube(0.1f * e.currentRadius);
    f.pitch = late ? RandomFloatRange(-70.0f, -20.0f) : RandomFloatRange(-90.0f, -20.0f);
    f.yaw = RandomFloatRange(0.0f, 360.0f);
    Aim(e, f.pitch, f.yaw);
    FVEC3 dir;
    DirectionFromAngles(FVEC3(f.pitch, f.yaw, 0.0f), dir);
    f.size = RandomFloatRange(300.0f, 1000.0f) * 1.25f;
    f.target = RandomFloatRange(1700.0f, 2400.0f);
    f.flags = PF_DECELERATING;
    if (late)
    {
        f.speed = (dir.y * 2.0f + 0.5f) * 120.0f;
        f.lifetime = RandomFloatRange(2.0f, 4.0f) * 0.75f;
        // Pale smoke wins over black when both flags are set; without either the puff is brownish.
        f.colour = (e.flags & EXPFLAG_PALE_SMOKE)    ? 0x28FFFFFFu
                   : (e.flags & EXPFLAG_BLACK_SMOKE) ? Grey(10, 0xC8)
                                                     : Tint(139, 130, 104, 0xC8);
        SpawnPuff(f);
        return;
    }
    if (e.flags & EXPFLAG_LINGERING)
    {
        // Past 0.7 of the radius the smoke thins to one frame in 32, and none in the last 5 seconds.
        const uint32_t now = GetNow();
        // This return leaves the whole function, so a thinned-out frame also drops the coloured
        // and grey puffs below.
        if (e.currentRadius > 0.7f * e.radius && (RandomIntBelow(32) != 0 || int32_t(e.endTime - now) < 5000))
            return;
        // Each kind of smoke changes a copy, so f keeps the shared start, angles and sizes for the
        // next kind.
        Puff l = f;
        if (e.flags & EXPFLAG_LARGE_EFFECTS)
        {
            // Large effects double the sideways spread but hold the start at the centre's height,
            // making a flatter cloud.
            l.start = e.centre + RandomCube(0.2f * e.currentRadius);
            l.start.y = e.centre.y;
        }
        l.speed = (dir.y * 2.0f + 0.5f) * 100.0f * 0.3f;
        l.lifetime = RandomFloatRange(2.0f, 4.0f) * 5.0f;
        l.colour = Grey(108, 182 + RandomIntBelow(21));
        SpawnPuff(l);
    }
    if (e.flags & EXPFLAG_COLOURED_SMOKE)
    {
        Puff c = f;
        c.type = (e.flags & EXPFLAG_PALE_SMOKE) ? PT_ADDITIVE_ALPHASMOKE : PT_ALPHA_SMOKE;
        c.speed = (dir.y * 2.0f + 0.5f) * 100.0f * 1.2f;
        c.target = RandomFloatRange(2400.0f, 3400.0f);
        c.lifetime = RandomFloatRange(1.0f, 1.5f);
        c.colour = (e.flags & EXPFLAG_PALE_SMOKE)    ? Grey(50, 128)
                   : (e.flags & EXPFLAG_BLACK_SMOKE) ? Grey(10, 0xC8)
                                                     : Tint(139, 130, 104, 0xC8);
        SpawnPuff(c);
    }
    if (e.flags & EXPFLAG_GREY_SMOKE)
    {
        Puff g = f;
        g.speed = (dir.y * 2.0f + 0.5f) * 100.0f * 1.2f;
        g.lifetime = RandomFloatRange(2.0f, 4.0f) * 0.75f;
        g.colour = Grey(120, 0xC8);
        SpawnPuff(g);
    }
}

void CExplosionManager::SpawnDebrisStreak(const Explosion& e)
{
    CParticleGroupManager* groups = g_pParticleGroupManager;
    if (!groups)
        return;
    // The start lies in a box over the centre: with the front at 400, up to 200 either way in x
    // and z and 0 to 100 up in y.
    const float h = 0.5f * e.currentRadius;
    ParticleGroupRequest r;
    r.Clear();
    r.startInstance = e.instance;
    r.start =
        e.centre + FVEC3(RandomFloatRange(-h, h), RandomFloatRange(0.0f, h / 2.0f), RandomFloatRange(-h, h));
    r.pitch = RandomFloatRange(10.0f, 50.0f);
    r.yaw = RandomFloatRange(0.0f, 359.0f);
    // Aim is not used here because its pitch runs from -50 to 0, while these launches take
    // positive pitches.
    if (e.flags & EXPFLAG_DIRECTIONAL)
    {
        r.yaw = e.heading;
        r.pitch = RandomFloatRange(0.0f, 50.0f);
    }
    r.speed = RandomFloatRange(10.0f, 30.0f) * 100.0f;
    r.kind = PGKIND_LAUNCH;
    r.flags = PGFLAG_TRAIL;
    const float grey = RandomFloatRange(0.3f, 0.8f);
    r.trailRed = r.trailGreen = r.trailBlue = grey;
    r.trailAlpha = 1.0f;
    if (CParticleGroup* g = groups->StartGroup(r))
    {
        g->SetLifetime(uint32_t(RandomFloatRange(0.5f, 1.25f) * 1000.0f));
        if (g->m_pTrail)
            g->m_pTrail->m_Width = RandomFloatRange(5.0f, 15.0f);
    }
}

void CExplosionManager::SpawnSpark(const Explosion& e)
{
    Puff f = {};
    f.type = PT_LIGHT_DEBRIS;
    f.start = e.centre;
    f.pitch = RandomFloatRange(-90.0f, -50.0f);
    f.yaw = RandomFloatRange(0.0f, 360.0f);
    Aim(e, f.pitch, f.yaw);
    f.speed = RandomFloatRange(100.0f, 175.0f);
    f.size = RandomFloatRange(100.0f, 260.0f) * 1.25f;
    f.target = RandomFloatRange(1000.0f, 2000.0f);
    f.lifetime = RandomFloatRange(6.0f, 9.0f);
    f.flags = PF_BALLISTIC | PF_DECELERATING;
    if (CParticle* p = SpawnPuff(f))
    {
        // Tripling x and z after SpawnPuff has set the direction spreads the steeply thrown sparks
        // outwards.
        p->m_Direction.x *= 3.0f;
        p->m_Direction.z *= 3.0f;
        p->m_Deceleration = 8.0f;
    }
}

// While the front grows, throws up a column of debris and smoke that weakens with time; once it
// has reached the radius, only slow smoke follows until the record expires.
void CExplosionManager::SpawnWater(Explosion& e)
{
    const CGameClock* clock = m_pClock ? m_pClock : g_pGameClock;
    // Counting elapsed periods ties the number of puffs to game time rather than to the frame
    // rate. Without a clock there are none.
    auto periods = [clock](uint32_t ms) { return clock ? int32_t(clock->CountPeriodsElapsed(ms)) : 0; };
    // Falls from 1 towards 0 as the front advances, and shrinks speeds and lifetimes with it. At
    // 250 of a radius of 1000 it is 0.75, so heavy debris starts at 1275 and lives 2.625 s.
    const float left = e.radius > 0.0f ? 1.0f - e.currentRadius / e.radius : 0.0f;
    // A zero radius ends up here too, so the code below can divide by the radius and never passes
    // SpawnPuff a lifetime of 0, which would mean the type's default.
    if (e.currentRadius >= e.radius)
    {
        for (int32_t i = periods(300); i > 0; i--)
        {
            Puff f = {};
            f.type = PT_ALPHA_SMOKE;
            f.start = e.centre + RandomCube(0.1f * e.currentRadius);
            f.pitch = RandomFloatRange(-45.0f, 0.0f);
            f.yaw = RandomFloatRange(0.0f, 360.0f);
            Aim(e, f.pitch, f.yaw);
            FVEC3 dir;
            DirectionFromAngles(FVEC3(f.pitch, f.yaw, 0.0f), dir);
            f.speed = (dir.y * 2.0f + 0.5f) * 100.0f * 1.2f;
            f.size = RandomFloatRange(200.0f, 400.0f) * 1.25f;
            f.target = RandomFloatRange(2000.0f, 2400.0f);
            f.lifetime = RandomFloatRange(2.0f, 4.0f) * 0.75f;
            f.colour = Tint(120, 110, 100, 0xC8);
            f.flags = PF_DECELERATING;
            f.fitted = 1;
            SpawnPuff(f);
        }
        return;
    }
    // Rebuilt from the same centre on each call, so the first debris puff of each frame takes the
    // same direction and the column keeps its shape. The smoke loop continues the sequence, so its
    // angles depend on how many debris puffs came before.
    CCentreHash hash(e.centre);
    for (int32_t i = periods(25); i > 0; i--)
    {
        Puff f = {};
        f.type = PT_HEAVY_DEBRIS;
        f.start = e.centre;
        f.pitch = 7.0f * hash.Next() - 87.0f;
        f.yaw = 360.0f * hash.Next();
        Aim(e, f.pitch, f.yaw);
        f.speed = left * e.radius * 1.7f;
        f.size = RandomFloatRange(200.0f, 400.0f) * 1.25f;
        f.target = RandomFloatRange(2800.0f, 3500.0f) * 1.8f;
        f.lifetime = left * 3.5f;
        f.flags = PF_BALLISTIC | PF_DECELERATING;
        if (CParticle* p = SpawnPuff(f))
            p->m_Deceleration = 8.0f;
        if (e.flags & EXPFLAG_LATE_SPARKS)
        {
            Puff l = f;
            l.type = PT_LIGHT_DEBRIS;
            l.pitch = RandomFloatRange(-82.0f, -70.0f);
            l.yaw = RandomFloatRange(0.0f, 360.0f);
            // Sparks slow down less than the debris, to no less than 0.6 of their starting speed:
            // halfway through a radius of 1000 they leave at 1360 to 1768.
            l.speed =
                (1.0f - 0.4f * e.currentRadius / e.radius) * e.radius * 1.7f * RandomFloatRange(1.0f, 1.3f);
            l.size = RandomFloatRange(100.0f, 260.0f) * 1.25f;
            l.target = RandomFloatRange(2000.0f, 2500.0f);
            l.lifetime = left * 9.0f;
            l.colour = Grey(30, 0xFF);
            if (CParticle* p = SpawnPuff(l))
                p->m_Deceleration = 8.0f;
        }
    }
    for (int32_t i = periods(50); i > 0; i--)
    {
        Puff f = {};
        f.type = PT_ALPHA_SMOKE;
        f.start = e.centre;
        f.pitch = 5.0f * hash.Next() - 90.0f;
        f.yaw = 360.0f * hash.Next();
        Aim(e, f.pitch, f.yaw);
        f.speed = left * e.radius * 1.7f;
        // Smoke from the first tenth of the blast is 1.4 times larger.
        const float wide = e.currentRadius < 0.1f * e.radius ? 1.4f : 1.0f;
        f.size = 2.0f * RandomFloatRange(200.0f, 400.0f) * wide;
        f.target = RandomFloatRange(1600.0f, 1800.0f) * wide;
        f.lifetime = left * 7.0f;
        f.colour = Tint(120, 110, 100, 0x64);
        f.flags = PF_DECELERATING | PF_SPINNING;
        f.fitted = 1;
        if (CParticle* p = SpawnPuff(f))
        {
            p->m_Deceleration = 950.0f;
            const float spin = RandomFloatRange(110.0f, 130.0f);
            p->m_Sprite.spin = RandomIntBelow(2) ? spin : -spin;
        }
    }
    SpawnDebrisStreak(e);
}

void CExplosionManager::UpdateOne(Explosion& e, float dt, int32_t rounds)
{
    const uint32_t now = GetNow();
    // The signed difference stays right when the millisecond clock wraps: an end of 0xFFFFFFF0 and
    // a time of 0x10 give 32, so the record has expired.
    if (int32_t(now - e.endTime) > 0)
    {
        if (e.flags & EXPFLAG_LINGERING)
            m_Lingering--;
        e.flags = 0;
        return;
    }
    // Runs on each frame of the record's life, also after the front has stopped; lingering smoke
    // doesn't shake the camera.
    if (!(e.flags & EXPFLAG_LINGERING) && m_CameraShakeHook)
        m_CameraShakeHook(e.centre, 5.0f * e.radius, 10.0f, 0.0f, 200.0f);
    const float speed = BlastSpeed(e.flags);
    if (e.currentRadius < e.radius)
    {
        // The front stops at the radius; the step that reaches it still
        // sweeps the last band, however long the frame was.
        e.currentRadius = std::min(e.currentRadius + speed * dt, e.radius);
        if ((e.flags & EXPFLAG_HARMFUL) && e.instance)
            Blast(e);
    }
    CParticleSystem* system = g_pParticleSystem;
    // The scale belongs to the shared particle system, so it must be set back to 1 at the end of
    // this function; a return in between would enlarge later particles elsewhere.
    if (system && (e.flags & EXPFLAG_LARGE_EFFECTS))
        system->SetSizeScale(1.75f);
    if (!(e.flags & EXPFLAG_WATER))
    {
        // Ordinary explosions stop their main effects at 0.7 of the radius, while lingering ones
        // go on until they expire. With rounds at 1 or 2 the loop runs 2 or 4 times: fire on each
        // pass, smoke on every second one.
        if (e.currentRadius < 0.7f * e.radius || (e.flags & EXPFLAG_LINGERING))
            for (int32_t round = 0; round < 2 * rounds; round++)
            {
                if ((e.flags & EXPFLAG_FIERY) && e.currentRadius < 0.6f * e.radius)
                    SpawnFireball(e);
                if (round & 1)
                    SpawnSmoke(e, 0);
            }
        if ((e.flags & EXPFLAG_DEBRIS_STREAKS) && e.instance && e.currentRadius < 0.6f * e.radius)
            SpawnDebrisStreak(e);
        const int32_t toEnd = int32_t(e.endTime - now);
        // The late effects fill the 600 ms before the final second that AddExplosion adds to the
        // life.
        if (toEnd <= 1600 && toEnd >= 1000)
        {
            if (e.flags & EXPFLAG_LATE_SMOKE)
                SpawnSmoke(e, 1);
            if (e.flags & EXPFLAG_LATE_SPARKS)
            {
                const CGameClock* clock = m_pClock ? m_pClock : g_pGameClock;
                for (uint32_t i = clock ? clock->CountPeriodsElapsed(50) : 0; i > 0; i--)
                    SpawnSpark(e);
            }
        }
    }
    else
        SpawnWater(e);
    if (system)
        system->SetSizeScale(1.0f);
}

void CExplosionManager::Update()
{
    const CGameClock* clock = m_pClock ? m_pClock : g_pGameClock;
    const float dt = clock ? clock->GetFrameDelta() : 0.0f;
    // The flash is handled before the table check, as it doesn't depend on the records. Its timer
    // dropping below zero ends it.
    if (m_FlashTimer >= 0.0f)
    {
        m_FlashTimer -= dt;
        if (m_FlashTimer >= 0.0f)
        {
            // k runs from 1 down to 0, and the range is zero at both ends: about 3712 at k = 0.75
            // and 3500 at k = 0.5, so the light swells quickly and then fades.
            const float k = m_FlashTimer / FLASH_SECONDS;
            AddEffectLight(m_FlashPosition, 7000.0f * std::sin(PI * k) * k, CColour(0.9f, 0.7f, 0.4f, 1.0f));
        }
    }
    if (!m_pRecords)
        return;
    // Drawn once per frame and shared by all live explosions, so they thicken or thin together.
    const int32_t rounds = 1 + RandomIntBelow(2);
    for (int32_t i = 0; i < m_Capacity; i++)
        if (m_pRecords[i].flags & EXPFLAG_LIVE)
            UpdateOne(m_pRecords[i], dt, rounds);
}
