#pragma once
// Moving carriers of effects: projectiles, thrown grenades, rockets, flying
// debris, anti-aircraft tracer rounds. A group moves straight to a target, in
// free flight along a heading, or on a ballistic arc; it may carry a linked
// particle, a trail ribbon, a dynamic light and smoke or afterburner puffs,
// tests its path against the world and calls its owner's hit callback when it
// hits something, arrives or expires.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CGameClock;
class CLinearBuffer;
class CEnvInstance;
class CHLO;
class CParticle;
class CTrail;
class CParticleGroup;
struct CollisionResult;
struct AATracerShot;

using ParticleGroupHitCallback = void (*)(CParticleGroup* group, CollisionResult* hit);
using ParticleGroupUpdateCallback = void (*)(CParticleGroup* group);
// The game's callback table: the callback of a code (100 to 115; none for
// another), and the code of a callback (255 for none or an unknown one).
using GameCallbackLookup = void* (*)(int32_t code);
using GameCallbackKeyLookup = int32_t (*)(void* callback);

enum : int32_t
{
    PGKIND_STRAIGHT = 99,
    PGKIND_FREE_FLIGHT = 100,
    PGKIND_BALLISTIC = 101,
    PGKIND_LAUNCH = 102,
};

enum : int32_t
{
    PGSTATE_LIVE = 99,
    PGSTATE_FREE = 100,
    PGSTATE_ENDED = 101,
};

enum : uint32_t
{
    PGFLAG_TIMED = 0x1,
    PGFLAG_TRAIL = 0x2,
    PGFLAG_BOUNCES = 0x4,
    PGFLAG_SMOKE_TRAIL = 0x8,
    PGFLAG_COLLIDES = 0x10,
    PGFLAG_RAY_VARIANT = 0x40,
    PGFLAG_RAY_1 = 0x100,
    PGFLAG_HOMING = 0x400,
    PGFLAG_SKIP_OWNER = 0x1000,
    PGFLAG_SKIP_OWNER_SIDE = 0x2000,
    PGFLAG_SKIP_LAST_HIT = 0x8000,
    PGFLAG_AFTERBURNER = 0x10000,
    PGFLAG_DEBRIS = 0x20000,
    PGFLAG_RAY_40 = 0x80000,
};

// What a caller fills to start a group; cleared first.
struct ParticleGroupRequest
{
    CEnvInstance* startInstance;
    FVEC3 start;
    FVEC3 target;
    CHLO* targetObject;
    float speed;
    float yaw;   // degrees; kinds 99, 100 and 102
    float pitch; // degrees, up positive; kinds 99, 100 and 102
    int32_t kind;
    int32_t highArc; // kind 101: the steeper of the two solutions
    uint32_t flags;
    ParticleGroupHitCallback hitCallback;
    ParticleGroupUpdateCallback updateCallback;
    void* userData;
    CHLO* owner;
    // The unit credited with what the group does (a round's shooter).
    CHLO* shooter;
    float trailRed, trailGreen, trailBlue, trailAlpha;

    void Clear();
};

class CParticleGroup
{
public:
    void ReleaseParticle();
    void ReleaseTrail();
    void Release();
    void SetState(int32_t state);
    void Hit(CollisionResult* hit);
    // A bounce: flies on from the point along the new heading.
    void Restart(const FVEC3& point, float speedFactor, float yaw, float pitch);
    void SetLight(uint8_t index);
    void ClearLight();

    int32_t m_Kind;
    uint32_t m_Flags;
    FVEC3 m_Position;
    FVEC3 m_PrevPosition;
    CEnvInstance* m_pStartInstance;
    FVEC3 m_Start;
    FVEC3 m_Target;
    CHLO* m_pTargetObject;
    float m_Pitch;
    float m_Yaw;
    float m_Speed;
    uint32_t m_StartTime;
    uint32_t m_StartTime2;
    uint32_t m_EndTime;
    float m_TargetHeight;
    float m_HorizontalSpeed;
    float m_VerticalSpeed;
    float m_GravityFactor;
    uint32_t m_Lifetime;
    float m_LastDistanceSquared;
    float m_TrailRed, m_TrailBlue, m_TrailGreen, m_TrailAlpha;
    ParticleGroupHitCallback m_HitCallback;
    ParticleGroupUpdateCallback m_UpdateCallback;
    void* m_pUserData;
    CHLO* m_pOwner;
    CHLO* m_pShooter;
    CParticle* m_pParticle;
    CTrail* m_pTrail;
    CHLO* m_pLastHit;
    int32_t m_State;
    uint8_t m_Light;

    // Sets the timed flag with a lifetime counted from the start.
    void SetLifetime(uint32_t milliseconds);
};

class CParticleGroupManager
{
public:
    static constexpr int32_t SAVE_RECORD_SIZE = 156;
    static constexpr float ARRIVAL_THRESHOLD = 10.0f;
    static constexpr int32_t MAX_CALLBACK_CALLS = 10000;

    CParticleGroupManager(int32_t capacity, float gravity);
    virtual ~CParticleGroupManager();
    CParticleGroupManager(const CParticleGroupManager&) = delete;
    CParticleGroupManager& operator=(const CParticleGroupManager&) = delete;

    void SetClock(CGameClock* clock) { m_pClock = clock; }
    CGameClock* GetClock() const { return m_pClock; }
    void SetGameCallbacks(GameCallbackLookup lookup, GameCallbackKeyLookup keyLookup);
    // The groups from the level's buffer, then Clear; 0 when they do not fit.
    int32_t Allocate(CLinearBuffer* buffer);
    void Forget() { m_pGroups = nullptr; }
    void Clear();

    CParticleGroup* StartGroup(const ParticleGroupRequest& request);
    void Update();
    void RunCallbacks();
    void AttachParticle(CParticleGroup* group, CParticle* particle);
    int32_t HasBlockingGroup(const CHLO* object) const;
    int32_t TestSphere(const BSPHERE& sphere, const CHLO* object, CParticleGroup** outGroup) const;
    float GetCurrentAgeFraction() const;
    CParticleGroup* GetCurrentGroup() const { return m_pCurrent; }

    // capacity records of SAVE_RECORD_SIZE bytes; the cursor behind them.
    uint8_t* Save(uint8_t* cursor) const;
    // min(count, capacity) records from the bytes up to end; null when they
    // are fewer than the records (the manager is left cleared).
    const uint8_t* Load(const uint8_t* cursor, const uint8_t* end, int32_t count);

    // The anti-aircraft guns' fire callback: one tracer round as a group.
    static void FireTracer(const AATracerShot& shot, void* context);

    CParticleGroup* GetGroup(int32_t index) const
    {
        return (m_pGroups && index >= 0 && index < m_Capacity) ? &m_pGroups[index] : nullptr;
    }
    int32_t IndexOf(const CParticleGroup* group) const;
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetLiveCount() const { return m_LiveCount; }
    // The groups an effect that is only seen leaves free: a fifth of the pool.
    int32_t SeenOnlyReserve() const { return m_Capacity / 5; }
    float GetGravity() const { return m_Gravity; }
    uint32_t GetNow() const;

private:
    void Step(CParticleGroup& g, uint32_t now, float dt);
    void StepStraight(CParticleGroup& g, uint32_t now, float dt);
    // 1 when an aimed arc (kind 101) has come down to its target's height.
    int32_t StepBallistic(CParticleGroup& g, uint32_t now);
    // An aimed arc without a lifetime gets its flight down to the target's
    // height and a grace, within a longest life.
    void BoundArcLife(CParticleGroup& g) const;
    void TestPath(CParticleGroup& g);
    void EmitSmokeTrail(const CParticleGroup& g);
    void EmitAfterburner(const CParticleGroup& g, float dt);
    void CleanUp(CParticleGroup& g);

    CParticleGroup* m_pGroups;
    int32_t m_NextIndex;
    int32_t m_Capacity;
    float m_Gravity;
    float m_ArrivalThreshold;
    // The full pool has been reported in this level.
    int32_t m_FullReported;
    int32_t m_BallisticStepped;
    int32_t m_NotFree;
    int32_t m_LiveCount;
    GameCallbackKeyLookup m_CodeOf;
    GameCallbackLookup m_CallbackOf;
    CGameClock* m_pClock;
    CParticleGroup* m_pCurrent;
};

// The direction from the previous point to the hit point reflected about the
// hit surface's world normal, as a yaw in [0, 360) and a pitch (up positive).
void HitNormalToAngles(CollisionResult& hit, const FVEC3& previous, float* yaw, float* pitch);

// A spark: a streak launched (kind 102) from the point in the zone at a
// random heading, 10 to 50 degrees up, at 50 to 300 units a second, trailing
// a ribbon of a random colour between the two given (full alpha) drawn
// blended and 1 to 2 wide; it lives 100 to 500 ms. Null when no group is free
// but the reserve the pool keeps from effects that are only seen.
CParticleGroup* StartSpark(CParticleGroupManager* groups, CEnvInstance* zone, const FVEC3& at,
                           const FVEC3& lowColour, const FVEC3& highColour);

extern CParticleGroupManager* g_pParticleGroupManager;
