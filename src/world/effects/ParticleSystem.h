#pragma once
// The one pool of short-lived particles of a level: every effect spawns
// particles here by type; a per-frame update moves, animates, grows, fades and
// retires them, and the draw pass queues each visible one on the order table.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/Colour.h"

#include <cstdint>

class CGameClock;
class CEnvObject;
class CLinearBuffer;
class COrderTable;
class CItemArena;
class CSpriteRender;
class CCamera;
class CRenderDevice;
class CLights;

enum ParticleType : int32_t
{
    PT_AFTERBURNER = 0,
    PT_LENSFLARE = 1,
    PT_FLASH = 2,
    PT_FLASH_RED = 3,
    PT_EXPLOSION = 4,
    PT_FLAME_EXPLOSION = 5,
    PT_ALPHA_SMOKE = 6,
    PT_BLOOD_CLOUD = 7,
    PT_GUN_SMOKE = 8,
    PT_DUST_SWIRL = 9,
    PT_LANDING_DUST = 10,
    PT_FLAME = 11,
    PT_SCALEABLE_FLAME = 12,
    PT_SURFACECHUNK = 13,
    PT_SPENTCARTRIDGE = 14,
    PT_MUZZLEFLASH = 15,
    PT_GRENADE = 16,
    PT_GIB = 17,
    PT_ADDITIVE_ALPHASMOKE = 18,
    PT_LEAF = 19,
    PT_FIRE_MOTE = 20,
    PT_FEATHER = 21,
    PT_SPLASH = 22,
    PT_WATER_SPRAY = 23,
    PT_FRAGMENT = 24,
    PT_LIGHT_DEBRIS = 25,
    PT_HEAVY_DEBRIS = 26,
    PT_ADDITIVE_EXPLOSION = 27,
    PT_COUNT = 28,
};

// Behaviour flags (bits 0-26 of a particle's flag word).
enum : uint32_t
{
    PF_PROTECTED = 0x1,
    PF_BALLISTIC = 0x2,
    PF_TIMED = 0x4,
    PF_ANIMATED = 0x8,
    PF_LOOPING = 0x10,
    PF_MOVING = 0x20,
    PF_ROTATING = 0x40,
    PF_RANDOM_ANGLE = 0x100,
    PF_SPINNING = 0x200,
    PF_OWNER_MATRIX = 0x400,
    PF_LIT = 0x800,
    PF_COLOURED = 0x2000,
    PF_SCALED = 0x4000,
    PF_FADING = 0x8000,
    PF_DECELERATING = 0x10000,
    PF_GROWING = 0x20000,
    PF_FLUTTERING = 0x40000,
    PF_NIGHT_GLOW = 0x100000,
    PF_CHILD_FLAME = 0x200000,
    PF_DISTANCE_FADE = 0x400000,
    PF_NIGHT_ONLY = 0x800000,
    PF_SLOW_ANIMATION = 0x1000000,
    PF_ADDITIVE = 0x2000000,
    PF_ORIENTED = 0x4000000,
    PF_BEHAVIOUR_MASK = 0x07FFFFFF,
    PF_DRAWN = 0x08000000,
    PF_MODE_MASK = 0x30000000,
    PF_MODE_SPRITE = 0x10000000,
    PF_MODE_MESH = 0x20000000,
    PF_STATE_MASK = 0xC0000000,
    PF_STATE_LIVE = 0x00000000,
    PF_STATE_FREE = 0x40000000,
    PF_STATE_DYING = 0x80000000,
    // What a free particle keeps of its last use.
    PF_KEPT_WHEN_FREE = PF_DRAWN | PF_MODE_MASK,
};

// One entry of the particle type table.
struct ParticleTypeDef
{
    int32_t drawMode; // 1 sprite, 2 mesh
    int32_t firstFrame;
    int32_t lastFrame;
    float size;
    float growthRate;
    float targetSize;
    float red, green, blue, alpha;
    float fadeFactor;
    int32_t blendMode;
    uint32_t lifetime;
    uint32_t flags;
};
static_assert(sizeof(ParticleTypeDef) == 56, "a particle type is 56 bytes");

struct ParticleTypeName
{
    int32_t value;
    const char* name;
};

// The 28 built-in types, and their names (ended by the value -1).
extern const ParticleTypeDef g_ParticleTypes[PT_COUNT];
extern const ParticleTypeName g_ParticleTypeNames[PT_COUNT + 1];

struct ParticleSprite
{
    float angle;
    float spin;
    float frame;
    uint32_t frameRate;
    uint32_t frameCount;
};

class CParticleSystem;

class CParticle
{
public:
    void SetLifetime(uint32_t milliseconds);
    void SetSize(float size);
    void SetTargetSize(float size);
    void StartGrowth();
    void SetColourRGBA(float r, float g, float b, float a);
    void SetColour(uint32_t argb);
    void Release() { m_Flags = (m_Flags & ~PF_STATE_MASK) | PF_STATE_DYING; }
    uint32_t GetState() const { return m_Flags & PF_STATE_MASK; }
    uint32_t GetAge() const;

    // The sprite data, or the owner's world matrix with PF_OWNER_MATRIX.
    union
    {
        ParticleSprite m_Sprite;
        float m_Matrix[16];
    };
    FVEC3 m_Position;
    FVEC3 m_PrevPosition;
    FVEC3 m_Direction;
    FVEC3 m_Angles;
    FVEC3 m_AngularVelocity;
    float m_Speed;
    float m_Deceleration;
    float m_Size;
    float m_TargetSize;
    float m_GrowthRate;
    float m_FadeFactor;
    float m_BaseAlpha;
    uint32_t m_StartTime;
    uint32_t m_Lifetime;
    uint32_t m_Colour;
    uint8_t m_Type;
    uint8_t m_EmitterIndex;
    uint32_t m_Flags;
    CEnvObject* m_pObject;
    // The system the particle belongs to (clock and size scale for the setters).
    CParticleSystem* m_pSystem;
};

// What the draw pass needs of the view it draws.
struct ParticleDrawView
{
    COrderTable* orderTable;
    CItemArena* arena;
    CSpriteRender* sheet;
    const CCamera* camera;
    CColour ambient;
    int32_t nightVision;
    // Distance fade: alpha falls by slope per unit of depth beyond the start.
    float fadeStart;
    float fadeSlope;
    // Mesh particles: the device they are drawn with (none: not drawn) and
    // the light set whose world light lights them.
    CRenderDevice* device;
    CLights* lights;
};

class CParticleSystem
{
public:
    static constexpr int32_t SAVE_RECORD_SIZE = 136;
    static constexpr uint32_t TIMED_CAP_MS = 15000;

    // A null table means the built-in one.
    CParticleSystem(const ParticleTypeDef* typeTable, int32_t capacity, CGameClock* clock);
    virtual ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    int32_t Allocate(CLinearBuffer* buffer);
    void Clear();
    void Forget() { m_pParticles = nullptr; }

    CParticle* Spawn(const FVEC3& position, int32_t type, CEnvObject* object);
    CParticle* SpawnFlash(const FVEC3& position, float size, uint32_t lifetime);
    int32_t IndexOf(const CParticle* particle) const;

    void Update();
    void Draw(const ParticleDrawView& view);

    // capacity records of SAVE_RECORD_SIZE bytes; the cursor behind them.
    uint8_t* Save(uint8_t* cursor) const;
    // Reads min(count, capacity) records from the bytes up to end; null when
    // they are fewer than the records (the system is left cleared).
    const uint8_t* Load(const uint8_t* cursor, const uint8_t* end, int32_t count);

    void SetSizeScale(float scale) { m_SizeScale = scale; }
    float GetSizeScale() const { return m_SizeScale; }
    void SetNightVision(int32_t on) { m_NightVision = on; }
    CGameClock* GetClock() const { return m_pClock; }
    uint32_t GetNow() const;

    CParticle* GetParticle(int32_t index) const
    {
        return (m_pParticles && index >= 0 && uint32_t(index) < m_Capacity) ? &m_pParticles[index] : nullptr;
    }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetLiveCount() const { return m_LiveCount; }
    uint32_t GetNextIndex() const { return m_NextIndex; }
    uint32_t GetInUseCount() const { return m_InUse; }
    uint32_t GetDrawnCount() const { return m_Drawn; }
    uint32_t GetRefusedCount() const { return m_Refused; }
    uint32_t GetScanCount() const { return m_Scanned; }
    const ParticleTypeDef& GetTypeDef(int32_t type) const { return m_pTypes[type]; }

private:
    void InitFromType(CParticle& p, int32_t type);
    // Non-zero: the particle dies.
    int32_t TypeBehaviour(CParticle& p, float dt, uint32_t now);
    void SpawnFlameChild(const CParticle& parent, uint32_t now);
    void DrawMesh(CParticle& p, const ParticleDrawView& view, uint32_t now);

    CParticle* m_pParticles;
    const ParticleTypeDef* m_pTypes;
    uint32_t m_Capacity;
    uint32_t m_NextIndex;
    uint32_t m_InUse;
    uint32_t m_Drawn;
    float m_FrameDelta;
    uint32_t m_LiveCount;
    float m_SizeScale;
    CGameClock* m_pClock;
    int64_t m_FailTime;
    uint32_t m_Refused;
    uint32_t m_Scanned;
    int32_t m_NightVision;
};

extern CParticleSystem* g_pParticleSystem;
