// Who a blast hurts and whom the hurt is credited to: a grenade bursting when
// its fuse has burned hurts the men within its radius, whichever side, and
// credits its thrower (himself too when he stands in it); a level's shell
// hurts the men within its radius and credits nobody; a charge credits the
// man who set it off. Nobody beyond the radius is touched.

#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" int32_t Script_ExplosionAtPosition(float x, float y, float z, float radius, float value,
                                              int32_t flags);

namespace
{
// The mortar shell of the missions' scripts: 400 wide, 100 at its centre.
constexpr float SHELL_RADIUS = 400.0f;
constexpr float SHELL_DAMAGE = 100.0f;
constexpr int32_t SHELL_FLAGS = 0x61B02;

class BlastCredit : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        explosions.SetClock(&clock);
        ASSERT_EQ(explosions.Allocate(&buffer), 1);
        saved = g_pExplosionManager;
        g_pExplosionManager = &explosions;
        // The game's default: friendly fire hurts.
        savedFriendlyDamage = g_UnitOptions.friendlyDamage;
        g_UnitOptions.friendlyDamage = 1;
    }
    void TearDown() override
    {
        g_UnitOptions.friendlyDamage = savedFriendlyDamage;
        g_pExplosionManager = saved;
        explosions.Forget();
        GruntWorld::TearDown();
    }
    // A man of the side standing at the point, at full health.
    CHLOGrunt* Man(uint8_t side, const FVEC3& at)
    {
        CHLOGrunt* man = Place(side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", side, 3);
        if (!man)
            return nullptr;
        man->RefreshSideFlags();
        man->instance->SetPosition(at, 0);
        return man;
    }
    // The thrower's grenade, its fuse burned out where it lies.
    void GrenadeBursts(CHLOWeapon* grenade, CHLO* thrower, const FVEC3& at)
    {
        CParticleGroup group;
        std::memset(static_cast<void*>(&group), 0, sizeof group);
        group.m_State = PGSTATE_LIVE;
        group.m_Light = 255;
        group.m_pOwner = grenade;
        group.m_pShooter = thrower;
        group.m_Position = group.m_PrevPosition = group.m_Start = at;
        ProjectileImpactCallback(&group, nullptr);
    }
    // Each man takes the blasts that reach him, as the AI slice has him do
    // every frame.
    void Reach(std::initializer_list<CHLOGrunt*> men)
    {
        for (CHLOGrunt* man : men)
            explosions.ApplyToUnit(man, nullptr);
    }

    CLinearBuffer buffer{1 << 16, "explosions"};
    CExplosionManager explosions{20};
    CExplosionManager* saved = nullptr;
    int32_t savedFriendlyDamage = 0;
};

TEST_F(BlastCredit, AGrenadeHurtsTheMenWithinItsRadiusAndCreditsItsThrower)
{
    auto* grenade = static_cast<CHLOWeapon*>(Item("Grenade", STAT_WEAPON));
    ASSERT_NE(grenade, nullptr);
    const float radius = grenade->GetWeaponStats()->explosionRadius;
    ASSERT_GT(radius, 300.0f);
    const FVEC3 burst(0, 0, 3000);
    CHLOGrunt* thrower = Man(0, FVEC3(0, 0, 0));
    CHLOGrunt* enemy = Man(1, burst + FVEC3(0.7f * radius, 0, 0));
    CHLOGrunt* mate = Man(0, burst + FVEC3(0, 0, -0.6f * radius));
    CHLOGrunt* beyond = Man(0, burst + FVEC3(-radius - 100.0f, 0, 0));
    ASSERT_TRUE(thrower && enemy && mate && beyond);
    const float full = mate->health;

    GrenadeBursts(grenade, thrower, burst);
    Reach({thrower, enemy, mate, beyond});
    EXPECT_EQ(thrower->health, full) << "the thrower stands far from his grenade";
    EXPECT_EQ(thrower->lastAttacker, nullptr);
    for (CHLOGrunt* hurt : {enemy, mate})
    {
        EXPECT_LT(hurt->health, hurt->GetMaxHealth()) << "man " << hurt->id;
        EXPECT_EQ(hurt->lastAttacker, thrower) << "man " << hurt->id;
    }
    EXPECT_EQ(beyond->health, full) << "a man beyond the radius";
    EXPECT_EQ(beyond->lastAttacker, nullptr);

    // A grenade that bursts at his own feet hurts him, and it is his own.
    GrenadeBursts(grenade, thrower, thrower->GetPosition() + FVEC3(0.3f * radius, 0, 0));
    Reach({thrower});
    EXPECT_LT(thrower->health, full);
    EXPECT_EQ(thrower->lastAttacker, thrower);
}

TEST_F(BlastCredit, AShellHurtsTheMenWithinItsRadiusAndCreditsNobody)
{
    const FVEC3 impact(0, 0, 3000);
    CHLOGrunt* near = Man(0, impact + FVEC3(0.5f * SHELL_RADIUS, 0, 0));
    CHLOGrunt* enemy = Man(1, impact + FVEC3(0, 0, 0.5f * SHELL_RADIUS));
    CHLOGrunt* beyond = Man(0, impact + FVEC3(-SHELL_RADIUS - 100.0f, 0, 0));
    ASSERT_TRUE(near && enemy && beyond);
    const float full = beyond->health;
    ASSERT_GE(Script_ExplosionAtPosition(impact.x, impact.y, impact.z, SHELL_RADIUS, SHELL_DAMAGE, SHELL_FLAGS),
              0);
    Reach({near, enemy, beyond});
    for (CHLOGrunt* hurt : {near, enemy})
    {
        EXPECT_LT(hurt->health, hurt->GetMaxHealth()) << "man " << hurt->id;
        EXPECT_EQ(hurt->lastAttacker, nullptr) << "man " << hurt->id;
    }
    EXPECT_EQ(beyond->health, full);
}

TEST_F(BlastCredit, AChargeCreditsTheManWhoSetItOff)
{
    auto* charge = static_cast<CHLOWeapon*>(Item("C4", STAT_WEAPON));
    ASSERT_NE(charge, nullptr);
    const float radius = charge->GetWeaponStats()->explosionRadius;
    ASSERT_GT(radius, 200.0f);
    // The charge lies at the origin; the man who set it off stands well back.
    ASSERT_EQ(charge->GetPosition(), FVEC3(0, 0, 0));
    CHLOGrunt* placer = Man(0, FVEC3(0, 0, -3000));
    CHLOGrunt* enemy = Man(1, FVEC3(0, 0, 0.9f * radius));
    CHLOGrunt* beyond = Man(1, FVEC3(0, 0, radius + 200.0f));
    ASSERT_TRUE(placer && enemy && beyond);
    const float full = beyond->health;
    charge->Detonate(placer, 1.0f, 0);
    Reach({placer, enemy, beyond});
    EXPECT_LT(enemy->health, enemy->GetMaxHealth());
    EXPECT_EQ(enemy->lastAttacker, placer);
    EXPECT_EQ(placer->health, placer->GetMaxHealth());
    EXPECT_EQ(beyond->health, full);
}
} // namespace
