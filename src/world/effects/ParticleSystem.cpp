/*
 * Runs a fixed pool of particles: takes a slot, fills it from a table of types, moves and ages it
 * each update, draws it and stores it in a save. Spawn picks the slot and InitFromType sets its
 * defaults, which the setters on the particle may then change. Update marks an ended particle as
 * dying and frees it one update later; Draw queues sprites in the order table by distance and
 * passes meshes to DrawMesh, which renders them at once. The methods share m_LiveCount, the number
 * of live and dying slots, which lets the loops stop early and so must follow each change of
 * state. Spawn returns null until Allocate has succeeded.
 */
#include "world/effects/ParticleSystem.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/OrderTable.h"
#include "render/RenderDevice.h"
#include "render/RenderModes.h"
#include "render/ViewVolume.h"
#include "render/lights/Lights.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <cmath>
#include <cstring>

// clang-format off
const ParticleTypeDef g_ParticleTypes[PT_COUNT] = {
    {1, 70, 70, 300, -150, 225, 1, 1, 1, 1, 0, 4, 250, 0x420000},
    {1, 70, 70, 50, 0, 0, 0.9f, 0.9f, 0.9f, 0.2f, 0, 4, 0, 0x400000},
    {1, 70, 70, 1000, 0, 0, 0.1f, 0.1f, 0.1f, 0.2f, 0, 4, 0, 0x400000},
    {1, 70, 70, 1000, 0, 0, 0.1f, 0.1f, 0.1f, 0.2f, 0, 4, 0, 0x400000},
    {1, 34, 47, 600, 1.40625f, 1500, 1, 1, 1, 0.8f, 1.5f, 3, 480, 0x528109},
    {1, 36, 41, 50, 150, 400, 0.6f, 0.6f, 0.3f, 0.1f, 0, 4, 0, 0x120108},
    {1, 6, 25, 75, 75, 200, 0.7f, 0.7f, 0.7f, 0.3f, 4, 3, 2000, 0x428919},
    {1, 6, 25, 20, 500, 600, 0.8f, 0, 0.1f, 0.2f, 1, 3, 1500, 0x428b18},
    {1, 6, 25, 75, 75, 200, 0.75f, 0.75f, 0.75f, 0.2f, 1, 3, 750, 0x428918},
    {1, 33, 33, 40, 40, 100, 0.8f, 0.6f, 0.4f, 0.3f, 1, 3, 1500, 0x428b00},
    {1, 33, 33, 60, 100, 200, 0.2f, 0.2f, 0.2f, 0.5f, 1, 3, 2000, 0x428b00},
    {1, 48, 67, 300, 0, 0, 1, 1, 1, 1, 4, 3, 5000, 0x50c019},
    {1, 48, 67, 300, 0, 0, 1, 1, 1, 1, 4, 3, 5000, 0x50c019},
    {1, 0, 0, 50, 0, 0, 1, 1, 1, 1, 2, 3, 660, 0x400b00},
    {2, 0, 0, 100, 0, 0, 1, 1, 1, 1, 4, 2, 0, 0x8801},
    {2, 0, 0, 100, 0, 0, 0.5f, 0.5f, 0.5f, 1, 0, 4, 0, 0x100001},
    {2, 0, 0, 100, 0, 0, 0.5f, 0.5f, 0.5f, 1, 0, 1, 0, 0x1},
    {2, 0, 0, 100, 0, 0, 0.5f, 0.5f, 0.5f, 1, 2, 2, 0, 0x8801},
    {1, 6, 25, 75, 75, 200, 0.7f, 0.7f, 0.7f, 0.3f, 1, 12, 2000, 0x528119},
    {1, 33, 33, 50, 0, 0, 0, 0, 0, 0, 4, 3, 10000, 0x4cb20},
    {1, 68, 69, 20, 0, 0, 1, 1, 1, 1, 4, 3, 10000, 0x4cb20},
    {1, 33, 33, 50, 0, 0, 1, 1, 1, 1, 4, 3, 10000, 0x4cb20},
    {1, 95, 95, 10, 90, 280, 1, 1, 1, 1, 1, 12, 3000, 0x402cb00},
    {1, 6, 25, 75, 75, 200, 8, 8, 1, 1, 4, 3, 4000, 0x2eb02},
    {2, 0, 0, 100, 0, 0, 1, 1, 1, 1, 4, 2, 0, 0x801},
    {1, 80, 82, 40, 40, 100, 0.8f, 0.6f, 0.4f, 0.3f, 1, 3, 1500, 0x428900},
    {1, 72, 74, 75, 75, 200, 1, 1, 1, 1, 8, 3, 2000, 0x428801},
    {1, 34, 47, 600, 1.40625f, 1500, 1, 1, 1, 0.8f, 2, 12, 640, 0x1528109},
};

// Pairs each type code with its text. The last row, -1 with a null name, closes the list, so a
// walk can end there without knowing the count.
const ParticleTypeName g_ParticleTypeNames[PT_COUNT + 1] = {
    {PT_AFTERBURNER, "PT_AFTERBURNER"}, {PT_LENSFLARE, "PT_LENSFLARE"},
    {PT_FLASH, "PT_FLASH"}, {PT_FLASH_RED, "PT_FLASH_RED"},
    {PT_EXPLOSION, "PT_EXPLOSION"}, {PT_FLAME_EXPLOSION, "PT_FLAME_EXPLOSION"},
    {PT_ALPHA_SMOKE, "PT_ALPHA_SMOKE"}, {PT_BLOOD_CLOUD, "PT_BLOOD_CLOUD"},
    {PT_GUN_SMOKE, "PT_GUN_SMOKE"}, {PT_DUST_SWIRL, "PT_DUST_SWIRL"},
    {PT_LANDING_DUST, "PT_LANDING_DUST"}, {PT_FLAME, "PT_FLAME"},
    {PT_SCALEABLE_FLAME, "PT_SCALEABLE_FLAME"}, {PT_SURFACECHUNK, "PT_SURFACECHUNK"},
    {PT_SPENTCARTRIDGE, "PT_SPENTCARTRIDGE"}, {PT_MUZZLEFLASH, "PT_MUZZLEFLASH"},
    {PT_GRENADE, "PT_GRENADE"}, {PT_GIB, "PT_GIB"},
    {PT_ADDITIVE_ALPHASMOKE, "PT_ADDITIVE_ALPHASMOKE"}, {PT_LEAF, "PT_LEAF"},
    {PT_FIRE_MOTE, "PT_FIRE_MOTE"}, {PT_FEATHER, "PT_FEATHER"},
    {PT_SPLASH, "PT_SPLASH"}, {PT_WATER_SPRAY, "PT_WATER_SPRAY"},
    {PT_FRAGMENT, "PT_FRAGMENT"}, {PT_LIGHT_DEBRIS, "PT_LIGHT_DEBRIS"},
    {PT_HEAVY_DEBRIS, "PT_HEAVY_DEBRIS"}, {PT_ADDITIVE_EXPLOSION, "PT_ADDITIVE_EXPLOSION"},
    {-1, nullptr},
};
// clang-format on

namespace
{
// Units per second squared, taken off the vertical velocity of ballistic particles in Update.
constexpr float GRAVITY = 980.0f;
constexpr float TWO_PI = 6.2831853f;
constexpr float PI = 3.14159265f;
// The types whose update has a step of its own.
constexpr uint32_t TYPES_WITH_BEHAVIOUR = (1u << PT_AFTERBURNER) | (1u << PT_FLASH) | (1u << PT_FLASH_RED) |
                                          (1u << PT_FLAME_EXPLOSION) | (1u << PT_FLAME) |
                                          (1u << PT_SCALEABLE_FLAME);

// Each component x 255 truncated, its low 8 bits kept (so 8.0 packs as 248).
uint32_t PackByte(float component)
{
    // The step through a signed integer matters for a negative component: -1.0 gives -255, whose
    // low byte is 1, while converting a negative float straight to unsigned is undefined.
    return uint32_t(int32_t(component * 255.0f)) & 0xFFu;
}

// Alpha sits in the top byte, then red, green and blue: (1, 0.5, 0, 1) packs as 0xFFFF7F00, since
// 127.5 truncates to 127.
uint32_t PackColour(float r, float g, float b, float a)
{
    return (PackByte(a) << 24) | (PackByte(r) << 16) | (PackByte(g) << 8) | PackByte(b);
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Age over lifetime, at most 1 (0 without a lifetime).
float LifeFraction(const CParticle& p, uint32_t now)
{
    if (p.m_Lifetime == 0)
        return 0.0f;
    // The subtraction is unsigned, so it holds across a wrap of the clock. A start later than now
    // gives a huge age, which the next line turns into 1.
    const float t = float(now - p.m_StartTime) / float(p.m_Lifetime);
    return t > 1.0f ? 1.0f : t;
}

// The ambient colour as three factors in 1/256ths, taken once per draw.
struct AmbientScale
{
    uint32_t r, g, b;
};

// The range is 0 to 256, not 255, so that full ambient leaves a channel exact: 255 * 256 >> 8 is
// 255, where a factor of 255 would give 254.
uint32_t ScaleFactor(float component)
{
    const float c = component < 0.0f ? 0.0f : (component > 1.0f ? 1.0f : component);
    return uint32_t(c * 256.0f + 0.5f);
}

// With factors of at most 256 no channel can spill into its neighbour: 200 at a factor of 128
// becomes 100. Alpha is kept, as ambient light must not change how transparent a particle is.
uint32_t ScaleColour(uint32_t argb, const AmbientScale& by)
{
    const uint32_t r = (((argb >> 16) & 0xFFu) * by.r) >> 8;
    const uint32_t g = (((argb >> 8) & 0xFFu) * by.g) >> 8;
    const uint32_t b = ((argb & 0xFFu) * by.b) >> 8;
    return (argb & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Only the three colour channels come from the conversion; alpha is copied from the input, so a
// fade already worked into it survives.
uint32_t NightTint(uint32_t argb)
{
    CColour c;
    c.FromARGB(argb);
    c.ToNightVision();
    return (argb & 0xFF000000u) | (PackByte(c.r) << 16) | (PackByte(c.g) << 8) | PackByte(c.b);
}
} // namespace

// Milliseconds since the start on the system's clock; a particle that has not been given a system
// reports 0.
uint32_t CParticle::GetAge() const
{
    return m_pSystem ? m_pSystem->GetNow() - m_StartTime : 0;
}

// Also restarts the age from now, so calling it on a running particle gives it the whole time
// again. Zero does not clear PF_TIMED: a particle that is already timed then ends at its next
// update, because any age is at least 0.
void CParticle::SetLifetime(uint32_t milliseconds)
{
    m_Lifetime = milliseconds;
    if (milliseconds)
        m_Flags |= PF_TIMED;
    m_StartTime = m_pSystem ? m_pSystem->GetNow() : 0;
}

void CParticle::SetSize(float size)
{
    m_Size = size * (m_pSystem ? m_pSystem->GetSizeScale() : 1.0f);
    // 100 is the mesh's own size, for which DrawMesh needs no scaling. The flag is not taken back
    // when the size returns to 100; the mesh is then scaled by 1.
    if (m_Size != 100.0f)
        m_Flags |= PF_SCALED;
}

void CParticle::SetTargetSize(float size)
{
    m_TargetSize = size * (m_pSystem ? m_pSystem->GetSizeScale() : 1.0f);
}

// Needs the size, target size and lifetime to be set first, as the rate is worked out here once.
// From 300 to 30 in 600 ms gives -270 * 1000 / 600 = -450 a second.
void CParticle::StartGrowth()
{
    // A particle without a lifetime has no end to reach its target at.
    m_GrowthRate = m_Lifetime ? (m_TargetSize - m_Size) * 1000.0f / float(m_Lifetime) : 0.0f;
    m_Flags |= PF_GROWING;
}

void CParticle::SetColourRGBA(float r, float g, float b, float a)
{
    // The alpha is kept as a float as well, because the fade in Update computes each new alpha
    // from this base and not from the packed colour, which it overwrites.
    m_BaseAlpha = a;
    m_Colour = PackColour(r, g, b, a);
    m_Flags |= PF_COLOURED;
}

// Same effect as SetColourRGBA from a packed value: the base alpha is recovered from the top byte,
// so 0x80 gives 128 / 255, about 0.502.
void CParticle::SetColour(uint32_t argb)
{
    m_Colour = argb;
    m_BaseAlpha = float(argb >> 24) / 255.0f;
    m_Flags |= PF_COLOURED;
}

// A null table selects the built-in one, and a capacity of zero or less becomes 0, which makes
// Allocate fail. The fail time is 64 bits wide so that -1 can mean none without matching a 32-bit
// clock time.
CParticleSystem::CParticleSystem(const ParticleTypeDef* typeTable, int32_t capacity, CGameClock* clock)
    : m_pParticles(nullptr), m_pTypes(typeTable ? typeTable : g_ParticleTypes),
      m_Capacity(capacity > 0 ? uint32_t(capacity) : 0), m_NextIndex(0), m_InUse(0), m_Drawn(0),
      m_FrameDelta(0.0f), m_LiveCount(0), m_SizeScale(1.0f), m_pClock(clock), m_FailTime(-1), m_Refused(0),
      m_Scanned(0), m_NightVision(0)
{
}

CParticleSystem::~CParticleSystem()
{
    // The array belongs to the level's linear buffer.
    m_pParticles = nullptr;
}

uint32_t CParticleSystem::GetNow() const
{
    return m_pClock ? m_pClock->m_Time : 0;
}

// Takes the whole pool from the buffer in one block and returns 1, or 0 with no pool. The
// particles are zeroed bytes marked free; their system pointer is filled in by Clear or when a
// slot is spawned. The live count and ring position are left to Clear.
int32_t CParticleSystem::Allocate(CLinearBuffer* buffer)
{
    m_pParticles = nullptr;
    if (!buffer || m_Capacity == 0)
        return 0;
    // Multiplied in 64 bits so that a large capacity is caught by the next test instead of
    // overflowing the 32-bit size that Alloc takes.
    const int64_t bytes = int64_t(m_Capacity) * int64_t(sizeof(CParticle));
    if (bytes > INT32_MAX)
        return 0;
    void* memory = buffer->Alloc(int32_t(bytes), int32_t(alignof(CParticle)));
    if (!memory)
        return 0;
    std::memset(memory, 0, size_t(bytes));
    m_pParticles = static_cast<CParticle*>(memory);
    for (uint32_t i = 0; i < m_Capacity; ++i)
        m_pParticles[i].m_Flags = PF_STATE_FREE;
    return 1;
}

// Frees each slot without erasing its other data, so a pointer held from before still points into
// the pool but at a free particle. The flags in PF_KEPT_WHEN_FREE survive.
void CParticleSystem::Clear()
{
    if (!m_pParticles)
        return;
    for (uint32_t i = 0; i < m_Capacity; ++i)
    {
        CParticle& p = m_pParticles[i];
        p.m_Flags = (p.m_Flags & PF_KEPT_WHEN_FREE) | PF_STATE_FREE;
        p.m_pSystem = this;
    }
    m_NextIndex = 0;
    m_LiveCount = 0;
    m_SizeScale = 1.0f;
    m_FailTime = -1;
    m_Refused = 0;
}

// Gives a slot the defaults of its type. The type indexes the table unchecked, so the caller must
// have tested it, as Spawn does. Position, previous position and the live state are set by Spawn,
// not here.
void CParticleSystem::InitFromType(CParticle& p, int32_t type)
{
    const ParticleTypeDef& def = m_pTypes[type];
    p.m_Type = uint8_t(type);
    // Copied before the rest because the starting angle and spin at the end of this method depend
    // on flags of the type.
    p.m_Flags = (p.m_Flags & ~PF_BEHAVIOUR_MASK) | (def.flags & PF_BEHAVIOUR_MASK);
    p.m_pObject = nullptr;
    p.m_pSystem = this;
    p.m_Colour = PackColour(def.red, def.green, def.blue, def.alpha);
    p.m_AngularVelocity = FVEC3(0, 0, 0);
    p.m_Angles = FVEC3(0, 0, 0);
    p.m_Direction = FVEC3(0, 0, 0);
    p.m_Speed = 1.0f;
    p.m_Deceleration = 1.0f;
    p.m_BaseAlpha = def.alpha;
    p.m_FadeFactor = def.fadeFactor;
    p.m_Size = def.size * m_SizeScale;
    if (def.size != 100.0f)
        p.m_Flags |= PF_SCALED;
    p.m_TargetSize = def.targetSize * m_SizeScale;
    p.m_GrowthRate = def.growthRate;
    // Set even for a type whose growth rate is 0; Update then either snaps the size to its target
    // or leaves it alone.
    p.m_Flags |= PF_GROWING;
    // The draw mode fills two bits, 28 and 29: mode 1 becomes 0x10000000 and mode 2 becomes
    // 0x20000000.
    p.m_Flags = (p.m_Flags & ~PF_MODE_MASK) | (uint32_t(def.drawMode & 3) << 28);
    p.m_Lifetime = def.lifetime;
    if (def.lifetime)
        p.m_Flags |= PF_TIMED;
    p.m_StartTime = GetNow();
    // A whole number of degrees from 0 to 359. The spin below is in degrees a second, either way
    // round, and Update varies it from there.
    p.m_Sprite.angle = (p.m_Flags & PF_RANDOM_ANGLE) ? float(RandomIntBelow(360)) : 0.0f;
    p.m_Sprite.spin = (p.m_Flags & PF_SPINNING) ? RandomFloatRange(-30.0f, 30.0f) : 0.0f;
}

// Takes the first usable slot from the ring position on: a free one, or an unprotected one even if
// it is still live. A caller that keeps a pointer to an unprotected particle may therefore find
// another particle in it later. Returns null without a pool, for a type outside the table, or when
// each slot is held by a protected particle.
CParticle* CParticleSystem::Spawn(const FVEC3& position, int32_t type, CEnvObject* object)
{
    if (!m_pParticles || type < 0 || type >= PT_COUNT)
        return nullptr;
    const uint32_t now = GetNow();
    // A search that found nothing is not repeated at the same clock time. With 1000 protected
    // slots and 50 spawns in one frame, 1000 slots are looked at instead of 50000. The refusals
    // last until the clock moves on, or until Clear.
    if (m_FailTime == int64_t(now))
    {
        ++m_Refused;
        return nullptr;
    }
    // A protected particle is never taken over, live or dying: a full pool
    // refuses the new particle and leaves every held one as it is.
    CParticle* taken = nullptr;
    uint32_t index = m_NextIndex < m_Capacity ? m_NextIndex : 0;
    for (uint32_t visited = 0; visited < m_Capacity; ++visited)
    {
        ++m_Scanned;
        CParticle& candidate = m_pParticles[index];
        if (!(candidate.m_Flags & PF_PROTECTED) || candidate.GetState() == PF_STATE_FREE)
        {
            taken = &candidate;
            break;
        }
        index = index + 1 < m_Capacity ? index + 1 : 0;
    }
    if (!taken)
    {
        m_FailTime = int64_t(now);
        return nullptr;
    }
    CParticle& p = *taken;
    // Must be read before the slot is refilled. A slot taken from a live or dying particle is
    // already in m_LiveCount, so counting it again would leave the loops looking for a particle
    // that does not exist.
    const bool wasFree = p.GetState() == PF_STATE_FREE;
    m_NextIndex = index;
    p.m_Position = position;
    p.m_PrevPosition = position;
    m_FailTime = -1;
    m_Refused = 0;
    InitFromType(p, type);
    // Comes after InitFromType, which clears the object.
    if (object)
        p.m_pObject = object;
    if (wasFree)
        ++m_LiveCount;
    const ParticleTypeDef& def = m_pTypes[type];
    if ((p.m_Flags & PF_MODE_MASK) == PF_MODE_SPRITE)
    {
        p.m_Sprite.frame = 0.0f;
        if (p.m_Flags & PF_ANIMATED)
        {
            // Both ends count: frames 34 to 47 make 14, which at 25 frames a second last 0.56 s.
            p.m_Sprite.frameCount = uint32_t(def.lastFrame - def.firstFrame + 1);
            p.m_Sprite.frameRate = 30;
        }
        else
        {
            p.m_Sprite.frameCount = 1;
        }
        if (type == PT_LEAF || type == PT_FIRE_MOTE || type == PT_LIGHT_DEBRIS || type == PT_HEAVY_DEBRIS)
        {
            // These types cover several frames without animating through them.
            const int32_t frames = def.lastFrame - def.firstFrame + 1;
            // The offset is added to the first frame when drawing: frames 72 to 74 give 0, 1 or 2.
            // The guard keeps the random range at least 1 if the table's ends are reversed.
            p.m_Sprite.frame = float(RandomIntBelow(frames > 0 ? frames : 1));
        }
    }
    p.m_Flags = (p.m_Flags & ~PF_STATE_MASK) | PF_STATE_LIVE;
    // The next search starts behind this slot, so the particle just made is among the last to be
    // taken over.
    m_NextIndex = index + 1 < m_Capacity ? index + 1 : 0;
    p.m_StartTime = now;
    p.m_EmitterIndex = 255;
    p.m_Size *= m_SizeScale;
    return &p;
}

// Start and target size are equal, so the flash keeps one size. Its colour starts at nothing
// because TypeBehaviour sets the brightness from the age at each update.
CParticle* CParticleSystem::SpawnFlash(const FVEC3& position, float size, uint32_t lifetime)
{
    CParticle* p = Spawn(position, PT_FLASH, nullptr);
    if (!p)
        return nullptr;
    p->m_Size = size * m_SizeScale;
    p->m_TargetSize = size * m_SizeScale;
    p->SetLifetime(lifetime);
    p->m_StartTime = GetNow();
    p->SetColourRGBA(0, 0, 0, 0);
    return p;
}

int32_t CParticleSystem::IndexOf(const CParticle* particle) const
{
    if (!particle || !m_pParticles || particle < m_pParticles || particle >= m_pParticles + m_Capacity)
        return -1;
    return int32_t(particle - m_pParticles);
}

// Leaves a smaller, shorter-lived flame where the parent is now. The child lives between half and
// the whole of the parent's remaining time, counted as at most 1000 ms: a parent of 5000 ms at age
// 4300 has 700 left, so the child gets 350 to 700.
void CParticleSystem::SpawnFlameChild(const CParticle& parent, uint32_t now)
{
    uint32_t age = now - parent.m_StartTime;
    uint32_t remaining = parent.m_Lifetime > age ? parent.m_Lifetime - age : 0;
    if (remaining > 1000)
        remaining = 1000;
    // A parent within 400 ms of its end leaves no more children, nor does one whose lifetime is
    // over or 0.
    if (remaining <= 400)
        return;
    // Copy what the child takes: the spawn may move the ring past the parent.
    const FVEC3 position = parent.m_Position;
    const uint8_t emitter = parent.m_EmitterIndex;
    const float size = parent.m_Size;
    const uint32_t colour = parent.m_Colour;
    const int32_t type = parent.m_Type;
    CParticle* child = Spawn(position, type, nullptr);
    if (!child)
        return;
    child->m_EmitterIndex = emitter;
    child->SetLifetime(uint32_t(RandomFloatRange(float(remaining) * 0.5f, float(remaining))));
    child->m_Size = size;
    child->m_TargetSize = size * 0.1f;
    // Must follow the lifetime and both sizes, from which the rate is taken; the child shrinks to
    // a tenth over its life.
    child->StartGrowth();
    child->m_Colour = colour;
    // Marks the child so that TypeBehaviour lets it spawn none of its own; otherwise flames would
    // multiply.
    child->m_Flags |= PF_CHILD_FLAME;
}

// The step particular to a type, run by Update before the shared sprite steps. What it adds to
// frame or size is therefore still subject to the frame limit and growth test there.
int32_t CParticleSystem::TypeBehaviour(CParticle& p, float dt, uint32_t now)
{
    switch (p.m_Type)
    {
    case PT_AFTERBURNER:
        if (m_NightVision)
        {
            p.m_Colour = 0xFFFFFFFFu;
        }
        else
        {
            // Red and green fall from 76 to 0 over the life while blue stays at 76, so the colour
            // goes from grey to blue. At half life they are 0.5 * 0.3 * 255, truncated to 38.
            const uint32_t rg = uint32_t(int32_t((1.0f - LifeFraction(p, now)) * 0.3f * 255.0f)) & 0xFFu;
            p.m_Colour = 0xFF000000u | (rg << 16) | (rg << 8) | 76u;
        }
        return 0;
    case PT_FLASH:
    {
        // Half a sine wave over the life: dark at both ends and brightest in the middle, at 0.66 *
        // 255 = 168. The same value goes into all four bytes.
        const float b = std::sin(PI * LifeFraction(p, now)) * 0.66f;
        const uint32_t v = PackByte(b);
        p.m_Colour = (v << 24) | (v << 16) | (v << 8) | v;
        return 0;
    }
    case PT_FLASH_RED:
    {
        const float b = std::sin(PI * LifeFraction(p, now)) * 0.5f;
        const uint32_t full = PackByte(b);
        // Green and blue get a quarter of the red, at the peak 31 against 127. Under night vision
        // the three are equal.
        const uint32_t quarter = m_NightVision ? full : PackByte(b * 0.25f);
        p.m_Colour = (full << 24) | (full << 16) | (quarter << 8) | quarter;
        return 0;
    }
    case PT_FLAME_EXPLOSION:
        if (p.m_Speed > 0.0f)
        {
            // Slows by 150 units a second each second. At rest the direction is cleared too, so
            // nothing is left to move along.
            p.m_Speed -= 150.0f * dt;
            if (p.m_Speed < 0.0f)
            {
                p.m_Speed = 0.0f;
                p.m_Direction = FVEC3(0, 0, 0);
            }
        }
        return 0;
    case PT_FLAME:
    case PT_SCALEABLE_FLAME:
        // Takes off the even 25 frames a second and puts back 1 to 1.25 times as much, a net gain
        // of 0 to 6.25 frames a second. It comes on top of the normal animation step, so
        // neighbouring flames drift out of step.
        p.m_Sprite.frame -= 25.0f * dt;
        p.m_Sprite.frame += RandomFloatRange(1.0f, 1.25f) * 25.0f * dt;
        if (p.m_Type == PT_FLAME)
        {
            // Flickers by up to 500 units a second either way, at most 10 in a step of 0.02 s, and
            // is held at 100 or more.
            p.m_Size += RandomFloatRange(-1.0f, 1.0f) * dt * 500.0f;
            if (p.m_Size < 100.0f)
                p.m_Size = 100.0f;
        }
        // A chance of one in 32 at each update, so the number of children rises with the frame
        // rate.
        if (!(p.m_Flags & PF_CHILD_FLAME) && (RandomInt() & 31) == 0)
            SpawnFlameChild(p, now);
        return 0;
    default:
        return 0;
    }
}

// Runs once a frame. The order within a particle matters: velocity, then position, then age, the
// type's own step and the sprite's animation, fade and growth, with the change to dying last.
void CParticleSystem::Update()
{
    if (!m_pParticles || !m_pClock)
        return;
    const float dt = m_pClock->GetFrameDelta();
    const uint32_t now = GetNow();
    m_FrameDelta = dt;
    m_InUse = 0;
    uint32_t met = 0;
    // Stops once the counted particles have been met. Freeing a dying one lowers m_LiveCount
    // instead of raising met, so the bound stays right: with a count of 3 and one dying, the count
    // drops to 2 and the loop ends after two live ones.
    for (uint32_t i = 0; i < m_Capacity && met < m_LiveCount; ++i)
    {
        CParticle& p = m_pParticles[i];
        const uint32_t state = p.GetState();
        if (state == PF_STATE_FREE)
            continue;
        ++m_InUse;
        // Marked at an earlier update and freed now, so the dying state can be seen between the
        // two.
        if (state == PF_STATE_DYING)
        {
            p.m_Flags = (p.m_Flags & PF_KEPT_WHEN_FREE) | PF_STATE_FREE;
            --m_LiveCount;
            continue;
        }
        ++met;
        uint32_t flags = p.m_Flags;
        if (flags & PF_BALLISTIC)
        {
            // Direction and speed are joined into a velocity, gravity is added and the result is
            // split again. A level 100 with a step of 0.1 s becomes (100, -98), a speed of about
            // 140. At a speed of zero the old direction stays, which avoids a division by zero.
            FVEC3 v = p.m_Direction * p.m_Speed;
            v.y -= GRAVITY * dt;
            const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            p.m_Speed = speed;
            if (speed > 0.0f)
                p.m_Direction = v / speed;
        }
        else if (flags & PF_FLUTTERING)
        {
            // Here the direction is used as a velocity and is not kept at length 1; the default
            // speed of 1 leaves it unchanged. Random pushes average out except for the -0.3, which
            // pulls down at about 45 units per second squared. The limits are 70 sideways and 100
            // up or down.
            FVEC3& v = p.m_Direction;
            v.x += 150.0f * dt * FastSin(RandomFloat(TWO_PI));
            v.y += 150.0f * dt * (FastSin(RandomFloat(TWO_PI)) - 0.3f);
            v.z += 150.0f * dt * FastSin(RandomFloat(TWO_PI));
            v.x = v.x < -70.0f ? -70.0f : (v.x > 70.0f ? 70.0f : v.x);
            v.y = v.y < -100.0f ? -100.0f : (v.y > 100.0f ? 100.0f : v.y);
            v.z = v.z < -70.0f ? -70.0f : (v.z > 70.0f ? 70.0f : v.z);
        }
        if (flags & PF_MOVING)
        {
            // Keeps the start of this step, so the last stretch of the path is known.
            p.m_PrevPosition = p.m_Position;
            p.m_Position += p.m_Direction * (p.m_Speed * dt);
            if (flags & PF_DECELERATING)
            {
                p.m_Speed -= p.m_Deceleration * dt;
                if (p.m_Speed < 0.0f)
                    p.m_Speed = 0.0f;
            }
        }
        if (flags & PF_ROTATING)
            p.m_Angles += p.m_AngularVelocity * dt;
        const uint32_t age = now - p.m_StartTime;
        bool dies = false;
        // TIMED_CAP_MS is an upper limit for a timed particle, however long its lifetime. One
        // without PF_TIMED is not ended by age.
        if ((flags & PF_TIMED) && (age >= p.m_Lifetime || age > TIMED_CAP_MS))
            dies = true;
        // The shift needs a type below 32. The mask spares the other types the call.
        if (((1u << p.m_Type) & TYPES_WITH_BEHAVIOUR) && TypeBehaviour(p, dt, now))
            dies = true;
        // Read again because a flame that spawns a child may have its own slot taken over, which
        // changes its flags.
        flags = p.m_Flags;
        if (!dies && (flags & PF_MODE_MASK) == PF_MODE_SPRITE)
        {
            ParticleSprite& s = p.m_Sprite;
            if (flags & PF_SPINNING)
            {
                s.spin += RandomFloatRange(-180.0f, 180.0f) * dt;
                float k = 1.0f;
                if ((flags & PF_TIMED) && p.m_Lifetime)
                    k = Clamp01(1.0f - float(age) / float(p.m_Lifetime));
                // The turning slows as the particle ages: at half its lifetime it turns at half
                // its spin. An untimed one keeps the full rate.
                s.angle += s.spin * dt * k;
            }
            if (flags & PF_ANIMATED)
            {
                s.frame += ((flags & PF_SLOW_ANIMATION) ? 10.0f : 25.0f) * dt;
                if (s.frame >= float(s.frameCount))
                {
                    if (flags & PF_LOOPING)
                    {
                        s.frame = 0.0f;
                    }
                    else
                    {
                        // Steps back to the last frame because Draw still shows a dying particle
                        // while the clock stands, and the frame must then be a valid one.
                        s.frame = s.frameCount ? float(s.frameCount - 1) : 0.0f;
                        dies = true;
                    }
                }
            }
            if (flags & PF_FADING)
            {
                // The fade starts late when the factor is above 1, as the fraction is limited to
                // 1. With a factor of 4 and a lifetime of 1000 ms, the particle is at full alpha
                // until 750 ms, at 0.4 by 900 and at 0 at the end.
                const float lost = p.m_Lifetime ? float(age) * p.m_FadeFactor / float(p.m_Lifetime) : 0.0f;
                const float fraction = Clamp01(p.m_FadeFactor - lost);
                const uint32_t alpha = uint32_t(int32_t(fraction * p.m_BaseAlpha * 255.0f)) & 0xFFu;
                p.m_Colour = (p.m_Colour & 0x00FFFFFFu) | (alpha << 24);
            }
            if (flags & PF_GROWING)
            {
                p.m_Size += p.m_GrowthRate * dt;
                // The direction of growth decides the test. A rate of 0 falls under the second: a
                // size at or below the target jumps to it at once, and a larger one stays as it
                // is.
                const bool reached =
                    p.m_GrowthRate > 0.0f ? p.m_Size >= p.m_TargetSize : p.m_Size <= p.m_TargetSize;
                if (reached)
                {
                    p.m_Size = p.m_TargetSize;
                    p.m_Flags &= ~PF_GROWING;
                }
            }
        }
        if (dies)
            p.m_Flags = (p.m_Flags & ~PF_STATE_MASK) | PF_STATE_DYING;
    }
}

// Reads the state Update left and changes only the drawn flag and counter. Sprites are queued for
// the order table to draw by depth; meshes are drawn inside the loop, before that queue.
void CParticleSystem::Draw(const ParticleDrawView& view)
{
    m_Drawn = 0;
    if (!m_pParticles || !view.orderTable || !view.camera)
        return;
    const bool clockRuns = m_pClock && m_pClock->m_Running;
    const int32_t buckets = view.orderTable->GetBucketCount();
    const float far = view.camera->GetFarDistance();
    const float depthPerBucket = buckets > 0 ? far / float(buckets) : 0.0f;
    // The order table's depth buckets (distance over the far distance times
    // the bucket count), with the view's constants taken once.
    const FVEC3 eye = view.camera->GetPosition();
    // Without a usable far distance the factor is negative, so a particle away from the eye gets a
    // negative place and is skipped below.
    const float bucketsPerUnit = far > 0.0f ? float(buckets) / far : -1.0f;
    // The camera's near plane, as CCamera::IsBehindEye tests it.
    const CViewVolume& volume = view.camera->GetViewVolume();
    const FPLANE nearPlane = volume.m_Planes[volume.m_NearPlane];
    const AmbientScale ambient = {ScaleFactor(view.ambient.r), ScaleFactor(view.ambient.g),
                                  ScaleFactor(view.ambient.b)};
    const uint32_t now = GetNow();
    uint32_t met = 0;
    for (uint32_t i = 0; i < m_Capacity && met < m_LiveCount; ++i)
    {
        CParticle& p = m_pParticles[i];
        const uint32_t state = p.GetState();
        if (state == PF_STATE_FREE)
            continue;
        // Dying particles count here, unlike in Update, because they are still part of m_LiveCount
        // and nothing is freed in this loop.
        ++met;
        // While the clock runs an ended particle disappears at once; while it stands the particle
        // stays, so a paused picture does not lose it.
        if (state == PF_STATE_DYING && clockRuns)
            continue;
        const uint32_t flags = p.m_Flags;
        if ((flags & PF_NIGHT_ONLY) && !view.nightVision)
            continue;
        if ((flags & PF_MODE_MASK) == PF_MODE_MESH)
        {
            DrawMesh(p, view, now);
            continue;
        }
        if ((flags & PF_MODE_MASK) != PF_MODE_SPRITE)
            continue;
        if (nearPlane.Distance(p.m_Position) < 0.0f)
            continue;
        const FVEC3 d = p.m_Position - eye;
        const float place = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * bucketsPerUnit;
        // Written as a negated comparison so that a place that is not a number is rejected too.
        if (!(place >= 0.0f) || place >= float(buckets))
            continue;
        // With 500 buckets up to a far distance of 10000, a particle 1234 away has the place 61.7
        // and goes into bucket 61. Bucket 0 is not used: the nearest go into 1.
        int32_t bucket = int32_t(place);
        if (bucket <= 0)
            bucket = 1;
        const ParticleTypeDef& def = m_pTypes[p.m_Type];
        int32_t frame = def.firstFrame + int32_t(p.m_Sprite.frame);
        if (p.m_Sprite.frameCount > 1 && frame > def.lastFrame)
            frame = frame - 1 < def.firstFrame ? def.firstFrame : frame - 1;
        int32_t blend = def.blendMode;
        uint32_t colour = p.m_Colour;
        if (flags & PF_LIT)
        {
            colour = ScaleColour(colour, ambient);
            if (view.nightVision)
                colour = NightTint(colour);
        }
        else if (view.nightVision)
        {
            if (flags & PF_NIGHT_GLOW)
            {
                CColour c;
                c.FromARGB(colour);
                // The brightest channel becomes the green and half of it the red and blue, so a
                // pure red particle shows as bright as a pure green one: 127, 255, 127.
                const float value = c.r > c.g ? (c.r > c.b ? c.r : c.b) : (c.g > c.b ? c.g : c.b);
                colour = (colour & 0xFF000000u) | (PackByte(value * 0.5f) << 16) | (PackByte(value) << 8) |
                         PackByte(value * 0.5f);
                blend = 13;
            }
            else
            {
                colour = NightTint(colour);
            }
        }
        if (flags & PF_DISTANCE_FADE)
        {
            // Uses the depth of the bucket, not the exact distance, so particles in one bucket
            // fade alike. With a fade start of 5000 and a slope of 0.001, a depth of 5500 keeps
            // half: alpha 200 becomes 100.
            const float depth = float(bucket) * depthPerBucket;
            if (depth > view.fadeStart)
            {
                const float keep = Clamp01(1.0f - view.fadeSlope * (depth - view.fadeStart));
                const uint32_t alpha = uint32_t(float(colour >> 24) * keep) & 0xFFu;
                colour = (colour & 0x00FFFFFFu) | (alpha << 24);
            }
        }
        const bool turned = (flags & (PF_RANDOM_ANGLE | PF_ROTATING)) != 0;
        int32_t itemType = ORDER_BILLBOARD;
        // Orientation wins over turning. The additive flag then only chooses between the forms
        // with and without depth, so it has no effect on an oriented sprite's type.
        if (flags & PF_ORIENTED)
            itemType = ORDER_ORIENTED_SPRITE;
        else if (turned)
            itemType = (flags & PF_ADDITIVE) ? ORDER_TURNED_BILLBOARD_NO_DEPTH : ORDER_TURNED_BILLBOARD;
        else
            itemType = (flags & PF_ADDITIVE) ? ORDER_BILLBOARD_NO_DEPTH : ORDER_BILLBOARD;
        OrderSpriteItem* item = COrderTable::NewItem<OrderSpriteItem>(view.arena, itemType);
        // Without room for an item the particle is left out of this frame only; its state is
        // unchanged.
        if (!item)
            continue;
        item->sprites = view.sheet;
        item->index = frame;
        item->renderMode = blend;
        item->position = p.m_Position;
        // A turned billboard's size is a percentage of the sheet's scale:
        // it shows as large as an unturned billboard of the particle's size.
        item->size = itemType == ORDER_TURNED_BILLBOARD || itemType == ORDER_TURNED_BILLBOARD_NO_DEPTH
                         ? p.m_Size * 100.0f
                         : p.m_Size;
        item->colour = colour;
        item->angles[0] = p.m_Angles.x;
        item->angles[1] = p.m_Angles.y;
        item->angles[2] = p.m_Angles.z;
        // An oriented sprite uses three angles, the third replaced by the sprite's own when it
        // turns. The billboards carry their single angle in the first place.
        if (itemType == ORDER_ORIENTED_SPRITE)
        {
            if (turned)
                item->angles[2] = p.m_Sprite.angle;
        }
        else
        {
            item->angles[0] = p.m_Sprite.angle;
        }
        view.orderTable->Insert(bucket, item);
        p.m_Flags |= PF_DRAWN;
        ++m_Drawn;
    }
}

// Renders the object's mesh straight away, without a place in the order table. A particle without
// an object, or whose object has no mesh, draws nothing and is not counted.
void CParticleSystem::DrawMesh(CParticle& p, const ParticleDrawView& view, uint32_t now)
{
    CVBufferObject* mesh = p.m_pObject ? p.m_pObject->m_pVBuffer : nullptr;
    if (!mesh || !view.device)
        return;
    const uint32_t flags = p.m_Flags;
    _MATRIX world;
    if (flags & PF_OWNER_MATRIX)
    {
        // The owner's matrix replaces the position, angles and size of the particle, which are
        // then not looked at.
        std::memcpy(&world, p.m_Matrix, sizeof world);
    }
    else
    {
        world.Identity();
        if (flags & PF_SCALED)
            world.ScaleUniform(p.m_Size / 100.0f);
        world.RotateZ(-p.m_Angles.z);
        world.RotateX(-p.m_Angles.x);
        world.RotateY(-p.m_Angles.y);
        world.SetTranslation(p.m_Position);
    }
    view.device->SetWorldMatrix(&world);
    const bool lit = (flags & PF_LIT) && view.lights;
    if (lit)
    {
        // Clears lights left active by earlier drawing, so that the sun alone lights the mesh;
        // they are cleared again after the render so the sun does not carry over into the next
        // draw.
        view.lights->DeactivateAll();
        view.lights->Activate(view.lights->GetSunLight());
    }
    view.device->SetLighting(lit ? 1 : 0);
    // The colour state: the particle's colour, or white fading with the age.
    CDrawOptions options{};
    const CDrawOptions* state = nullptr;
    // A set colour comes before the fade: it already holds the faded alpha that Update wrote for
    // sprites, or the alpha the caller chose for a mesh. With neither flag the state stays null.
    if (flags & PF_COLOURED)
    {
        options.renderMode = m_pTypes[p.m_Type].blendMode == RENDERMODE_ADDITIVE_TEXTURE_ALPHA
                                 ? RENDERMODE_ADDITIVE_FACTOR_MODULATE
                                 : RENDERMODE_FACTOR_MODULATE;
        options.colour = p.m_Colour;
        state = &options;
    }
    else if ((flags & PF_FADING) && (flags & PF_TIMED))
    {
        // A straight fade over the life that does not use the type's fade factor: with a quarter
        // left, alpha is 63. A particle past its end gives a negative value, which is held at 0
        // before the conversion to unsigned.
        const float left = p.m_Lifetime ? 1.0f - float(now - p.m_StartTime) / float(p.m_Lifetime) : 0.0f;
        options.renderMode = RENDERMODE_FACTOR_MODULATE;
        options.colour = (uint32_t(255.0f * (left > 0.0f ? left : 0.0f)) << 24) | 0x00FFFFFFu;
        state = &options;
    }
    mesh->Render(nullptr, state, nullptr, nullptr);
    if (lit)
        view.lights->DeactivateAll();
    p.m_Flags |= PF_DRAWN;
    ++m_Drawn;
}

// Writes one fixed-size record for each slot, free ones included, so a slot's index is its place
// in the save. The caller must provide room for capacity records; nothing here checks it. Values
// are stored little-endian at fixed offsets that Load repeats, so the two must change together.
uint8_t* CParticleSystem::Save(uint8_t* cursor) const
{
    for (uint32_t i = 0; i < m_Capacity; ++i)
    {
        uint8_t* r = cursor + size_t(i) * SAVE_RECORD_SIZE;
        // Zeroed first so that the gaps, the reserved word and the unused parts of a record have a
        // fixed content.
        std::memset(r, 0, SAVE_RECORD_SIZE);
        if (!m_pParticles)
        {
            StoreLE32(r + 132, PF_STATE_FREE);
            continue;
        }
        const CParticle& p = m_pParticles[i];
        const uint32_t state = p.GetState();
        if (state != PF_STATE_LIVE)
        {
            // A free or dying slot needs just its state and draw mode; the rest of the record
            // stays zero.
            StoreLE32(r + 132, p.m_Flags & (PF_STATE_MASK | PF_MODE_MASK));
            continue;
        }
        const FVEC3* vectors[5] = {&p.m_Position, &p.m_PrevPosition, &p.m_Direction, &p.m_Angles,
                                   &p.m_AngularVelocity};
        uint8_t* w = r;
        // The five vectors fill bytes 0 to 59 and the five words after them 60 to 79. The reserved
        // word is at 80, which puts the fade factor at 84 and the lifetime at 96.
        for (const FVEC3* v : vectors)
        {
            StoreLEFloat(w, v->x);
            StoreLEFloat(w + 4, v->y);
            StoreLEFloat(w + 8, v->z);
            w += 12;
        }
        const float words[5] = {p.m_Speed, p.m_Deceleration, p.m_Size, p.m_TargetSize, p.m_GrowthRate};
        for (float f : words)
        {
            StoreLEFloat(w, f);
            w += 4;
        }
        w += 4; // the reserved word
        StoreLEFloat(w, p.m_FadeFactor);
        StoreLEFloat(w + 4, p.m_BaseAlpha);
        // An absolute clock time, so the age after loading is right only if the clock is brought
        // back to the saved time as well.
        StoreLE32(w + 8, p.m_StartTime);
        StoreLE32(w + 12, p.m_Lifetime);
        StoreLE32(r + 100, p.m_Colour);
        // A pointer would mean nothing in a later run, so the object is stored by the hash of its
        // name, with 0 for none.
        StoreLE32(r + 104, p.m_pObject ? p.m_pObject->m_NameHash : 0);
        // A particle with an owner's matrix stores neither the sprite fields nor the matrix, so
        // the matrix is not restored by Load.
        if (!(p.m_Flags & PF_OWNER_MATRIX))
        {
            StoreLEFloat(r + 108, p.m_Sprite.angle);
            StoreLEFloat(r + 112, p.m_Sprite.spin);
            StoreLEFloat(r + 116, p.m_Sprite.frame);
            StoreLE32(r + 120, p.m_Sprite.frameRate);
            StoreLE32(r + 124, p.m_Sprite.frameCount);
        }
        r[128] = p.m_Type;
        r[129] = p.m_EmitterIndex;
        StoreLE32(r + 132, p.m_Flags);
    }
    return cursor + size_t(m_Capacity) * SAVE_RECORD_SIZE;
}

// Starts from a cleared pool, so a null return leaves no particle alive. At most capacity records
// are read, and the returned cursor stands behind those, not behind count records when count is
// larger.
const uint8_t* CParticleSystem::Load(const uint8_t* cursor, const uint8_t* end, int32_t count)
{
    Clear();
    const uint32_t records = count < 0 ? 0 : (uint32_t(count) < m_Capacity ? uint32_t(count) : m_Capacity);
    // Compared in 64 bits before the first read, so the record size times the count cannot wrap
    // and pass the test. A negative count was already made 0.
    if (!cursor || end < cursor || uint64_t(end - cursor) < uint64_t(records) * SAVE_RECORD_SIZE)
        return nullptr;
    // Without a pool the records are still stepped over, so that whatever is read next starts at
    // the right byte.
    if (!m_pParticles)
        return cursor + size_t(records) * SAVE_RECORD_SIZE;
    for (uint32_t i = 0; i < records; ++i)
    {
        const uint8_t* r = cursor + size_t(i) * SAVE_RECORD_SIZE;
        CParticle& p = m_pParticles[i];
        const uint32_t saved = LoadLE32(r + 132);
        const uint32_t state = saved & PF_STATE_MASK;
        // All state bits set is not one of the states; the slot stays free, as Clear left it.
        if (state == PF_STATE_MASK)
            continue;
        p.m_Flags = (p.m_Flags & ~PF_STATE_MASK) | state;
        // Dying particles count as well, since the next update frees them and lowers the count by
        // one each.
        if (state != PF_STATE_FREE)
            ++m_LiveCount;
        if (state != PF_STATE_LIVE)
            continue;
        if (r[128] >= PT_COUNT)
        {
            // A type outside the table cannot be drawn or updated: the record ends free.
            p.m_Flags = (p.m_Flags & ~PF_STATE_MASK) | PF_STATE_FREE;
            --m_LiveCount;
            continue;
        }
        FVEC3* vectors[5] = {&p.m_Position, &p.m_PrevPosition, &p.m_Direction, &p.m_Angles,
                             &p.m_AngularVelocity};
        const uint8_t* q = r;
        for (FVEC3* v : vectors)
        {
            *v = FVEC3(LoadLEFloat(q), LoadLEFloat(q + 4), LoadLEFloat(q + 8));
            q += 12;
        }
        p.m_Speed = LoadLEFloat(q);
        p.m_Deceleration = LoadLEFloat(q + 4);
        p.m_Size = LoadLEFloat(q + 8);
        p.m_TargetSize = LoadLEFloat(q + 12);
        p.m_GrowthRate = LoadLEFloat(q + 16);
        // Offset 24 and not 20: the word between is the reserved one that Save leaves at zero.
        p.m_FadeFactor = LoadLEFloat(q + 24);
        p.m_BaseAlpha = LoadLEFloat(q + 28);
        p.m_StartTime = LoadLE32(q + 32);
        p.m_Lifetime = LoadLE32(q + 36);
        p.m_Colour = LoadLE32(r + 100);
        const uint32_t key = LoadLE32(r + 104);
        // The environment must already hold its objects when this runs. Without an environment, or
        // for a stored key of 0, the particle has no object.
        p.m_pObject = (key && g_pEnvironment) ? g_pEnvironment->FindObjectByHash(key) : nullptr;
        p.m_Type = r[128];
        p.m_EmitterIndex = r[129];
        // Replaces the flags as a whole, state included. The state was tested as live above, so
        // the count made there still holds.
        p.m_Flags = saved;
        p.m_pSystem = this;
        if (!(saved & PF_OWNER_MATRIX))
        {
            p.m_Sprite.angle = LoadLEFloat(r + 108);
            p.m_Sprite.spin = LoadLEFloat(r + 112);
            p.m_Sprite.frame = LoadLEFloat(r + 116);
            p.m_Sprite.frameRate = LoadLE32(r + 120);
            p.m_Sprite.frameCount = LoadLE32(r + 124);
        }
    }
    return cursor + size_t(records) * SAVE_RECORD_SIZE;
}
