#pragma once
// Shots from a muzzle the test places: while a GivenMuzzle lives, every
// soldier's rounds leave from the point last fired from, and the weapon links
// before come back when it goes. LanguageShown keeps the locale's language
// the test wants while it lives.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/text/Locale.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

// The shooter turns from the muzzle toward the point and the weapon fires
// one shot.
inline void TurnAndFire(CHLO* weapon, CHLO* shooter, const FVEC3& muzzle, const FVEC3& point)
{
    ASSERT_NE(weapon, nullptr);
    ASSERT_EQ(weapon->type, uint32_t(HLOTYPE_WEAPON));
    FVEC3 angles;
    GetDirectionAngles(Normalised(point - muzzle), angles);
    shooter->SetRotation(angles);
    ASSERT_EQ(static_cast<CHLOWeapon*>(weapon)->FireShot(shooter, nullptr, 0, nullptr, 0), 1);
}

class GivenMuzzle
{
public:
    GivenMuzzle() : m_Saved(g_WeaponLinks) { g_WeaponLinks.aimPoint = Point; }
    ~GivenMuzzle() { g_WeaponLinks = m_Saved; }
    GivenMuzzle(const GivenMuzzle&) = delete;
    GivenMuzzle& operator=(const GivenMuzzle&) = delete;

    // The shooter turns from the muzzle to the point and the weapon fires
    // one shot from the muzzle.
    static void Fire(CHLO* weapon, CHLO* shooter, const FVEC3& muzzle, const FVEC3& point)
    {
        s_Point = muzzle;
        TurnAndFire(weapon, shooter, muzzle, point);
    }

private:
    static const _MATRIX* Point(CHLO*, CHLOWeapon*, FVEC3& out)
    {
        out = s_Point;
        return nullptr;
    }

    static inline FVEC3 s_Point{0.0f, 0.0f, 0.0f};
    WeaponLinks m_Saved;
};

class LanguageShown
{
public:
    explicit LanguageShown(int32_t language) : m_Saved(g_pLocale ? g_pLocale->m_CurrentLanguage : 0)
    {
        if (g_pLocale)
            g_pLocale->m_CurrentLanguage = language;
    }
    ~LanguageShown()
    {
        if (g_pLocale)
            g_pLocale->m_CurrentLanguage = m_Saved;
    }
    LanguageShown(const LanguageShown&) = delete;
    LanguageShown& operator=(const LanguageShown&) = delete;

private:
    int32_t m_Saved;
};
