/*
 * Moves the aim point of each gun about at random high above it and fires rounds at that point in
 * bursts. Read replaces the gun array from the level text, Update drifts the aims and counts the
 * waits down, and Fire hands a filled shot to the installed callback. With no callback the bursts
 * still run their course but launch nothing; with no clock the time step is zero and the waits
 * stand still.
 */
#include "world/effects/AATracerManager.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"

namespace
{
float Clamp(float v, float limit)
{
    return v < -limit ? -limit : (v > limit ? limit : v);
}

// Update fires first and tests shots afterwards, so a count of 2 gives three rounds: two that
// lower the count and a last one that finds it at zero and draws the next burst.
void NewBurst(CAATracerGun& gun)
{
    gun.shots = RandomIntRange(2, 10);
    gun.countdown = RandomFloatRange(1.5f, 4.0f);
}
} // namespace

CAATracerManager::CAATracerManager(int32_t)
    : m_pGuns(nullptr), m_GunCount(0), m_pClock(nullptr), m_Fire(nullptr), m_pFireContext(nullptr)
{
}

CAATracerManager::~CAATracerManager()
{
    Purge();
}

void CAATracerManager::Purge()
{
    TrackedDeleteArray("CAATracerManager::Purge", m_pGuns);
    m_GunCount = 0;
}

int32_t CAATracerManager::Read(char** cursor, int32_t)
{
    Purge();
    if (!cursor || !*cursor)
        return 0;
    char word[TEXTSCAN_WORD_SIZE];
    int32_t count = 0;
    sscanf1(cursor, "%s%d", word, &count);
    // An empty section is a success and leaves no guns, since Purge has already dropped the
    // earlier ones.
    if (count <= 0)
        return 1;
    if (count > MAX_GUNS)
    {
        LogError("CAATracerManager::Read", "%d anti-aircraft guns: at most %d are taken", count, MAX_GUNS);
        return 0;
    }
    TrackedArray<CAATracerGun> guns =
        TrackedNewArray<CAATracerGun>("CAATracerManager::Read", MEMCAT_DEFAULT, size_t(count));
    if (!guns)
        return 0;
    for (int32_t i = 0; i < count; ++i)
    {
        CAATracerGun& gun = guns[size_t(i)];
        sscanf1(cursor, "%f%f%f", &gun.position.x, &gun.position.y, &gun.position.z);
        gun.countdown = RandomFloatRange(1.5f, 4.0f);
        gun.shots = RandomIntRange(2, 10);
        gun.aimOffset = FVEC3(RandomFloatRange(-AIM_LIMIT, AIM_LIMIT), AIM_HEIGHT,
                              RandomFloatRange(-AIM_LIMIT, AIM_LIMIT));
        gun.aimDrift = FVEC3(RandomFloatRange(-DRIFT_LIMIT, DRIFT_LIMIT), 0.0f,
                             RandomFloatRange(-DRIFT_LIMIT, DRIFT_LIMIT));
    }
    // Ownership passes from the local array to the member only once the guns are filled in; Purge
    // frees it from here on.
    m_pGuns = guns.release();
    m_GunCount = count;
    return 1;
}

void CAATracerManager::Fire(const CAATracerGun& gun)
{
    if (!m_Fire)
        return;
    AATracerShot shot = {};
    shot.from = gun.position;
    shot.to = gun.position + gun.aimOffset;
    shot.kind = 99;
    shot.speed = 3000.0f;
    shot.flags = 0x3;
    shot.trailRed = 1.0f;
    shot.trailGreen = 0.6941177f;
    shot.trailBlue = 0.2078431f;
    shot.trailAlpha = 0.5f;
    shot.lifetime = 2000;
    shot.trailWidth = 25.0f;
    shot.trailKind = 0x40 | 0x100;
    shot.ringDivisor = 5;
    m_Fire(shot, m_pFireContext);
}

void CAATracerManager::Update()
{
    if (!m_pGuns || (m_pClock && !m_pClock->m_Running))
        return;
    const float dt = m_pClock ? m_pClock->GetFrameDelta() : 0.0f;
    for (int32_t i = 0; i < m_GunCount; ++i)
    {
        CAATracerGun& gun = m_pGuns[i];
        gun.aimOffset.x += gun.aimDrift.x * dt;
        gun.aimOffset.z += gun.aimDrift.z * dt;
        // A value that differs from its clamped self has passed the edge: 50300 goes back to 50000
        // and that axis loses its drift, so it doesn't keep pushing outwards.
        if (gun.aimOffset.x != Clamp(gun.aimOffset.x, AIM_LIMIT))
        {
            gun.aimOffset.x = Clamp(gun.aimOffset.x, AIM_LIMIT);
            gun.aimDrift.x = 0.0f;
        }
        if (gun.aimOffset.z != Clamp(gun.aimOffset.z, AIM_LIMIT))
        {
            gun.aimOffset.z = Clamp(gun.aimOffset.z, AIM_LIMIT);
            gun.aimDrift.z = 0.0f;
        }
        // The random kick scales with the time step: at 0.02 s it changes the drift by at most 400
        // units per second either way.
        gun.aimDrift.x = Clamp(gun.aimDrift.x + RandomFloatRange(-20000.0f * dt, 20000.0f * dt), DRIFT_LIMIT);
        gun.aimDrift.z = Clamp(gun.aimDrift.z + RandomFloatRange(-20000.0f * dt, 20000.0f * dt), DRIFT_LIMIT);
        gun.countdown -= dt;
        if (gun.countdown < 0.0f)
        {
            Fire(gun);
            if (gun.shots > 0)
            {
                gun.countdown = 0.4f;
                --gun.shots;
            }
            else
            {
                NewBurst(gun);
            }
        }
    }
}
