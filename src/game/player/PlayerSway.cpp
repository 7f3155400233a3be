// Weapon sway: a raised sniper rifle's aim drifts round a breathing ellipse
// that grows while the player swings the view or has just fired, and shrinks
// as the soldier holds still; his sight and skill steady it, a sniper twice
// as fast.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "game/player/LocalPlayer.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// Without a soldier: the ellipse's extra radius and the time to steady.
constexpr float SWAY_AMPLITUDE = 6.0f;
constexpr float SWAY_WINDOW_MS = 4000.0f;
constexpr float SWAY_BASE_RADIUS = 0.3f;
// A soldier who moves never steadies: his window is 2^32 ms.
constexpr double MOVING_WINDOW_MS = 4294967296.0;
constexpr int32_t SOLDIER_CLASS_SNIPER = 1;

uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

} // namespace

void CLocalPlayer::UpdateWeaponSway(float intensity)
{
    float b = SWAY_AMPLITUDE;
    double c = SWAY_WINDOW_MS;
    float radius = SWAY_BASE_RADIUS;
    if (CHLOGrunt* soldier = GetSoldier())
    {
        b = 2.0f * soldier->sightFactor * soldier->GetSkillFactor(7, SWAY_AMPLITUDE);
        if (soldier->HasMoved())
            c = MOVING_WINDOW_MS;
        else
        {
            c = soldier->GetSkillFactor(8, SWAY_WINDOW_MS);
            const HumanStats* human = soldier->GetHumanStats();
            if (human && human->soldierClass == SOLDIER_CLASS_SNIPER)
                c *= 0.5;
        }
        radius = soldier->GetSkillFactor(7, SWAY_BASE_RADIUS);
    }
    c = std::max(c, 1.0);
    // The steady-until time moves on with the swing and is held within one
    // window of now; counted without 32-bit wrapping so that a long window
    // never turns into a steady aim.
    const uint32_t now = Now();
    const double elapsed = double(uint32_t(now - m_SwayLastTime));
    double steady = double(m_SwaySteadyUntil) + std::trunc(elapsed * c * double(intensity) * 0.002);
    steady = std::clamp(steady, double(now), double(now) + c);
    m_SwaySteadyUntil = uint32_t(std::min(steady, 4294967295.0));
    m_SwayLastTime = now;
    const float u = float(std::clamp((double(m_SwaySteadyUntil) - double(now)) / c, 0.0, 1.0));
    const float d = radius + u * b;

    // A breath every four seconds.
    m_SwayPhase += GameFrameDelta() * (kPi * 0.5f);
    if (m_SwayPhase >= kTwoPi)
        m_SwayPhase -= kTwoPi;
    FVEC3 target(FastSin(m_SwayPhase), FastCos(m_SwayPhase), 0.0f);
    const float length = std::sqrt(target.x * target.x + target.y * target.y);
    if (length > 0.0f)
        target = target * (1.0f / length);
    // The pitch swings three times as far as the yaw.
    target.y /= 3.0f;
    m_SwayTarget = target * d;

    // A damped spring follows the ellipse.
    const float step = GameFrameDelta();
    m_SwayAccel = m_SwayTarget - m_SwayOffset - m_SwayVelocity * 2.0f;
    m_SwayVelocity = m_SwayVelocity + m_SwayAccel * step;
    m_SwayOffset = m_SwayOffset + m_SwayVelocity * step;
}

void CLocalPlayer::UnsettleSway()
{
    m_SwaySteadyUntil = 0xFFFFFFFFu;
    m_SwayLastTime = Now();
}

void CLocalPlayer::ClearZoomAndSway()
{
    m_SwayTarget = m_SwayOffset = m_SwayAccel = m_SwayVelocity = FVEC3(0.0f, 0.0f, 0.0f);
    m_SwaySteadyUntil = m_SwayLastTime = 0;
    m_SwayPhase = 0.0f;
    m_FogNearBoost = m_FogFarBoost = 0.0f;
}

void CLocalPlayer::UpdateRaisedRifleSway(float intensity)
{
    CHLOGrunt* soldier = GetSoldier();
    const int32_t state = soldier ? soldier->upperBodyState : -1;
    const int32_t raised =
        soldier && (soldier->QueryState(15) || state == 9 || state == 10 || state == 34 || state == 35);
    const CHLOItem* item = raised && soldier->HoldsItem() ? soldier->GetCurrentItem() : nullptr;
    if (item && item->WeaponClass() == WEAPON_SNIPER_RIFLE)
        UpdateWeaponSway(intensity);
    else
        m_SwayOffset = FVEC3(0.0f, 0.0f, 0.0f);
}
