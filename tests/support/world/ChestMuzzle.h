#pragma once
// Shots from a shooter's chest: while a ChestMuzzle lives, every soldier's
// rounds leave from the given height above the shooter's feet (the arms
// code's aim point); the aim point before comes back when it goes.
// FireFromChest turns the shooter from there to a point and fires a weapon
// of the level once.

#include "Tessaro3/Core/geometry/Maths.h"
#include "support/world/GivenMuzzle.h"
#include "units/objects/HLOManager.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

class ChestMuzzle
{
public:
    explicit ChestMuzzle(float height) : m_Saved(g_WeaponLinks.aimPoint)
    {
        s_Height = height;
        g_WeaponLinks.aimPoint = Point;
    }
    ~ChestMuzzle() { g_WeaponLinks.aimPoint = m_Saved; }
    ChestMuzzle(const ChestMuzzle&) = delete;
    ChestMuzzle& operator=(const ChestMuzzle&) = delete;

    // Where the shooter's rounds leave from.
    static FVEC3 Of(const CHLO* shooter) { return shooter->GetPosition() + FVEC3(0.0f, s_Height, 0.0f); }

private:
    static const _MATRIX* Point(CHLO* shooter, CHLOWeapon*, FVEC3& out)
    {
        out = Of(shooter);
        return nullptr;
    }

    static inline float s_Height = 0.0f;
    const _MATRIX* (*m_Saved)(CHLO*, CHLOWeapon*, FVEC3&);
};

// The shooter turns from his chest to the point and the level's weapon of
// that id fires one shot (one round with the narrow fire cone).
inline void FireFromChest(HLOID weaponId, CHLO* shooter, const FVEC3& point)
{
    TurnAndFire(g_pHLOManager->GetHLOByID(weaponId), shooter, ChestMuzzle::Of(shooter), point);
}
