#pragma once
// Blasts: a sphere that grows from its centre at a fixed speed up to its
// radius, hurting the units and damaging the instances it reaches, raising
// dust from the surfaces it sweeps, breaking glass, lighting the scene with a
// flash and filling the air with fireballs, smoke, sparks and debris. The
// last 20 explosions are kept in a ring.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/Colour.h"

#include <cstdint>

class CEnvInstance;
class CHLO;
class CLinearBuffer;
class CGameClock;

enum : uint32_t
{
    EXPFLAG_LIVE = 0x1,
    EXPFLAG_HARMFUL = 0x2,
    EXPFLAG_COLOURED_SMOKE = 0x4,
    EXPFLAG_FIERY = 0x8,
    EXPFLAG_BLACK_SMOKE = 0x10,
    EXPFLAG_DUSTY = 0x20,
    EXPFLAG_ONE_INSTANCE = 0x40,
    EXPFLAG_LINGERING = 0x80,
    EXPFLAG_BIG = 0x100,
    EXPFLAG_HURTS_UNITS = 0x200,
    EXPFLAG_GREY_SMOKE = 0x400,
    EXPFLAG_SOUND = 0x800,
    EXPFLAG_DEBRIS_STREAKS = 0x1000,
    EXPFLAG_LARGE_EFFECTS = 0x2000,
    EXPFLAG_LATE_SMOKE = 0x4000,
    EXPFLAG_DIRECTIONAL = 0x8000,
    EXPFLAG_BLAST = 0x10000,
    EXPFLAG_LATE_SPARKS = 0x20000,
    EXPFLAG_WATER = 0x40000,
    EXPFLAG_PALE_SMOKE = 0x100000,
    EXPFLAG_ADDITIVE = 0x200000,
    EXPFLAG_SLOW = 0x800000,
};

struct Explosion
{
    FVEC3 centre;
    float heading;
    float coneAngle;
    float radius;
    float currentRadius;
    float damage;
    uint32_t endTime;
    CHLO* owner;
    CHLO* data;
    uint32_t serial;
    uint32_t flags;
    CEnvInstance* instance;
};

using ExplosionSoundHook = void (*)(const FVEC3& position);
// Starts a looping sound at the position; its sound object, or none.
using LoopingSoundHook = void* (*)(const FVEC3& position);
// Shakes the cameras within the range of the point.
using CameraShakeHook = void (*)(const FVEC3& point, float range, float magnitude, float delay,
                                 float duration);

class CExplosionManager
{
public:
    static constexpr float SPEED = 2500.0f;
    static constexpr float SLOW_SPEED = 1500.0f;
    static constexpr float FLASH_SECONDS = 1.5f;

    explicit CExplosionManager(int32_t capacity);
    virtual ~CExplosionManager();
    CExplosionManager(const CExplosionManager&) = delete;
    CExplosionManager& operator=(const CExplosionManager&) = delete;

    void SetClock(CGameClock* clock) { m_pClock = clock; }
    // The records from the level's buffer, then Clear; 0 when they do not fit.
    int32_t Allocate(CLinearBuffer* buffer);
    void Forget() { m_pRecords = nullptr; }
    void Clear();
    // Null keeps the hook in place.
    void SetSoundHook(ExplosionSoundHook hook);
    void SetLoopingSoundHook(LoopingSoundHook hook);
    // The cameras belong to the camera manager above the world, which installs it.
    void SetCameraShakeHook(CameraShakeHook hook) { m_CameraShakeHook = hook; }
    void* StartLoopingSound(const FVEC3& position) const
    {
        return m_LoopingSoundHook ? m_LoopingSoundHook(position) : nullptr;
    }

    // Bit 7 of the flags (lingering).
    int32_t AddExplosion(const FVEC3& centre, CEnvInstance* instance, float radius, float damage, CHLO* owner,
                         int32_t notify, uint32_t flags, CHLO* data, float heading, float coneAngle);
    // The blasts that reach the unit hurt it, once each; the eye point (or
    // none) tests for cover.
    void ApplyToUnit(CHLO* unit, const FVEC3* eye);
    int32_t IsLineClear(const FVEC3& from, const FVEC3& to) const;
    void Update();
    void SpawnFlameRing(const FVEC3& centre, float radius, float density, const uint32_t* lifetime = nullptr);

    const Explosion* GetExplosion(int32_t index) const
    {
        return (m_pRecords && index >= 0 && index < m_Capacity) ? &m_pRecords[index] : nullptr;
    }
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetLingeringCount() const { return m_Lingering; }
    int32_t HasBigExplosion() const { return m_BigFlag; }
    void ClearBigExplosion() { m_BigFlag = 0; }
    const FVEC3& GetBigExplosionPosition() const { return m_BigPosition; }
    uint32_t GetNow() const;

private:
    void UpdateOne(Explosion& e, float dt, int32_t rounds);
    void Blast(Explosion& e);
    void SpawnFireball(const Explosion& e);
    void SpawnSmoke(const Explosion& e, int32_t late);
    void SpawnDebrisStreak(const Explosion& e);
    void SpawnSpark(const Explosion& e);
    void SpawnWater(Explosion& e);

    Explosion* m_pRecords;
    int32_t m_Capacity;
    int32_t m_NextIndex;
    uint32_t m_Serial;
    ExplosionSoundHook m_SoundHook;
    LoopingSoundHook m_LoopingSoundHook;
    CameraShakeHook m_CameraShakeHook = nullptr;
    int32_t m_Lingering;
    int32_t m_BigFlag;
    FVEC3 m_BigPosition;
    float m_BigRadius;
    uint32_t m_BigDuration;
    CGameClock* m_pClock;
    // The light flash: its timer and where it stands.
    float m_FlashTimer;
    FVEC3 m_FlashPosition;
};

// A temporary light of the frame at the point with the range and colour; its
// index, or 255 when none is free.
uint8_t AddEffectLight(const FVEC3& position, float range, const CColour& colour);

extern CExplosionManager* g_pExplosionManager;
