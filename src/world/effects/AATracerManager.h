#pragma once
// Anti-aircraft guns placed by the level that fire bursts of tracer rounds
// into the sky at random; each round is a particle group with a trail.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CGameClock;

struct CAATracerGun
{
    float countdown; // seconds to the next shot
    int32_t shots;   // shots left in the burst
    FVEC3 position;
    FVEC3 aimOffset; // y stays 100000
    FVEC3 aimDrift;  // units per second; y stays 0
};

// One round as the particle groups start it.
struct AATracerShot
{
    FVEC3 from;
    FVEC3 to;
    int32_t kind;   // 99
    float speed;    // 3000
    uint32_t flags; // 0x3: timed, with a trail
    float trailRed, trailGreen, trailBlue, trailAlpha;
    uint32_t lifetime;   // 2000 ms
    float trailWidth;    // 25
    uint32_t trailKind;  // the blend bits 0x40 and 0x100
    int32_t ringDivisor; // the trail keeps a fifth of its ring
};

// Installed by the particle groups, which own the rounds once fired.
using AATracerFire = void (*)(const AATracerShot& shot, void* context);

class CAATracerManager
{
public:
    static constexpr float AIM_LIMIT = 50000.0f;
    static constexpr float DRIFT_LIMIT = 40000.0f;
    static constexpr float AIM_HEIGHT = 100000.0f;
    static constexpr int32_t MAX_GUNS = 256;

    explicit CAATracerManager(int32_t tracers);
    virtual ~CAATracerManager();
    CAATracerManager(const CAATracerManager&) = delete;
    CAATracerManager& operator=(const CAATracerManager&) = delete;

    void SetClock(CGameClock* clock) { m_pClock = clock; }
    void SetFireCallback(AATracerFire fire, void* context)
    {
        m_Fire = fire;
        m_pFireContext = context;
    }
    // The guns section of the level text: a word, the count, then a position
    // per gun. 1, or 0 when the count is past what the manager takes.
    int32_t Read(char** cursor, int32_t version);
    void Update();
    void Purge();

    int32_t GetGunCount() const { return m_GunCount; }
    CAATracerGun* GetGun(int32_t index) const
    {
        return (m_pGuns && index >= 0 && index < m_GunCount) ? &m_pGuns[index] : nullptr;
    }

private:
    void Fire(const CAATracerGun& gun);

    CAATracerGun* m_pGuns;
    int32_t m_GunCount;
    CGameClock* m_pClock;
    AATracerFire m_Fire;
    void* m_pFireContext;
};

extern CAATracerManager* g_pAATracerManager;
