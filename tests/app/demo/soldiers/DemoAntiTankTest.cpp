// Anti-tank rockets of the demo pack fired through the weapon's own shot and
// flown by the level frame into the enemy jeep, parked on its patrol: one to
// three into its body from any side destroy it, and it ends an active wreck;
// one into its front wheel strikes its drive, which smokes; a rocket hurts
// with the skill of the tube that fired it, in his hands or not.

#include "records/StatRecords.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoShots.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/EmitterManager.h"

#include <gtest/gtest.h>

namespace
{
using namespace demo_ids;

class DemoAntiTank : public DemoShotsTestBase
{
protected:
    DemoAntiTank() : DemoShotsTestBase("demoantitank") {}
};

// Where a rocket strikes the jeep's body, in the jeep's own space (x right,
// z toward its nose), and where it comes from.
struct RocketLine
{
    const char* side;
    FVEC3 from;
    FVEC3 to;
};

// The tube goes into the soldier's hands, as a player takes it up to fire it.
void InHand(CHLOGrunt* soldier, CHLOItem* tube)
{
    soldier->AddInventoryItem(tube, 0, 1);
    soldier->EquipItem(tube);
    ASSERT_EQ(soldier->heldItem, tube);
}

void PrintTo(const RocketLine& line, std::ostream* out)
{
    *out << line.side;
}

class DemoAntiTankSides : public DemoAntiTank, public ::testing::WithParamInterface<RocketLine>
{
};
} // namespace

// Anti-tank rockets destroy the enemy jeep in one to three hits from any side
// (its armour: front 20, sides 15, rear 10, against the rocket's 40, over the
// difficulty's factor for an enemy); the fuse runs and the jeep ends an active
// wreck.
TEST_P(DemoAntiTankSides, TheEnemyJeepFallsToOneToThreeRockets)
{
    const RocketLine line = GetParam();
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(ENEMY_JEEP));
    auto* heavy = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(SQUAD_HEAVY));
    ASSERT_TRUE(jeep && jeep->type == HLOTYPE_VEHICLE && heavy);
    jeep->StopFollowingWaypoints(0);
    DemoLevelSession::PlayFrames(25);
    const float full = jeep->health;
    int32_t rockets = 0;
    while (rockets < 5 && jeep->health > 0.0f)
    {
        auto* rocket = static_cast<CHLOWeapon*>(MakePackItem("LAW", STAT_WEAPON));
        ASSERT_NE(rocket, nullptr);
        rocket->SetCount(1);
        rocket->zone = jeep->zone;
        FVEC3 from, to;
        jeep->instance->TransformPoint(line.from, from);
        jeep->instance->TransformPoint(line.to, to);
        // In his hands, as a player fires it: he throws the spent tube away
        // and keeps what he carries.
        InHand(heavy, rocket);
        GivenMuzzle::Fire(rocket, heavy, from, to);
        ++rockets;
        const float before = jeep->health;
        for (int32_t i = 0; i < 20 && jeep->health == before; ++i)
            DemoLevelSession::PlayFrame();
        ASSERT_LT(jeep->health, before) << "rocket " << rockets << " hit";
    }
    EXPECT_LE(rockets, 3) << "the jeep stands " << full << " health";
    DemoLevelSession::PlayFrames(15);
    EXPECT_FALSE(jeep->GetFlags() & HLOFLAG_DESTROYED) << "the fuse has run";
    EXPECT_TRUE(jeep->IsActive()) << "a wreck";
    EXPECT_EQ(jeep->health, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    FromEverySide, DemoAntiTankSides,
    ::testing::Values(RocketLine{"flank", FVEC3(-300.0f, 90.0f, 0.0f), FVEC3(0.0f, 90.0f, 0.0f)},
                      RocketLine{"rear", FVEC3(0.0f, 90.0f, -400.0f), FVEC3(0.0f, 90.0f, 0.0f)},
                      RocketLine{"front", FVEC3(0.0f, 90.0f, 400.0f), FVEC3(0.0f, 90.0f, 0.0f)}));

// A rocket into the side of the jeep's front wheel strikes the region of its
// drive (the model's hit regions are found where shots strike it): the drive's
// damage level rises by the hit's size against the health (40 less the front
// armour of 20 is under four tenths of 95: two levels), the hit costs no
// health, and the crewed jeep smokes with the density of level 2.
TEST_F(DemoAntiTank, ARocketIntoTheFrontWheelStrikesTheDriveWhichSmokes)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(ENEMY_JEEP));
    CHLO* rifleman = g_pHLOManager->GetHLOByID(RIFLEMAN);
    ASSERT_TRUE(jeep && jeep->type == HLOTYPE_VEHICLE && rifleman);
    jeep->StopFollowingWaypoints(0);
    DemoLevelSession::PlayFrames(25);
    ASSERT_TRUE(jeep->HasCrew());
    const float full = jeep->health;
    auto* rocket = static_cast<CHLOWeapon*>(MakePackItem("LAW", STAT_WEAPON));
    ASSERT_NE(rocket, nullptr);
    rocket->SetCount(1);
    rocket->zone = jeep->zone;
    FVEC3 wheel;
    jeep->instance->TransformPoint(FVEC3(-80.0f, 35.0f, 140.0f), wheel);
    GivenMuzzle::Fire(rocket, rifleman, wheel + FVEC3(-300.0f, 0.0f, 0.0f), wheel);
    for (int32_t i = 0; i < 20 && jeep->propulsionDamage == 0; ++i)
        DemoLevelSession::PlayFrame();
    DemoLevelSession::PlayFrame();
    EXPECT_EQ(jeep->propulsionDamage, 2);
    EXPECT_EQ(jeep->health, full);
    const CEmitter* smoke = g_pEmitterManager->GetEmitter(jeep->smokeEmitterIndex);
    ASSERT_NE(smoke, nullptr) << "it smokes";
    EXPECT_FLOAT_EQ(smoke->alpha, 0.3f);
}

// A rocket hurts as much when the tube that fired it has left the soldier's
// hands before it lands: the Heavy's last tube gives way to his machine gun
// while its rocket flies, and the rocket took his skill with the gun (a
// quarter less damage: three rockets into the jeep's front left it standing).
TEST_F(DemoAntiTank, ARocketHurtsWithTheSkillOfItsTubeWhateverIsInHandWhenItLands)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(ENEMY_JEEP));
    auto* heavy = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(SQUAD_HEAVY));
    ASSERT_TRUE(jeep && jeep->type == HLOTYPE_VEHICLE && heavy);
    CHLOItem* const gun = heavy->heldItem;
    ASSERT_NE(gun, nullptr);
    jeep->StopFollowingWaypoints(0);
    DemoLevelSession::PlayFrames(25);
    FVEC3 from, to;
    jeep->instance->TransformPoint(FVEC3(0.0f, 90.0f, 400.0f), from);
    jeep->instance->TransformPoint(FVEC3(0.0f, 90.0f, 0.0f), to);
    float lost[2] = {};
    for (int32_t gunInHand = 0; gunInHand < 2; ++gunInHand)
    {
        auto* rocket = static_cast<CHLOWeapon*>(MakePackItem("LAW", STAT_WEAPON));
        ASSERT_NE(rocket, nullptr);
        rocket->SetCount(1);
        rocket->zone = jeep->zone;
        InHand(heavy, rocket);
        GivenMuzzle::Fire(rocket, heavy, from, to);
        if (gunInHand)
            heavy->EquipItem(gun);
        const float before = jeep->health;
        for (int32_t i = 0; i < 20 && jeep->health == before; ++i)
            DemoLevelSession::PlayFrame();
        lost[gunInHand] = before - jeep->health;
    }
    EXPECT_GT(lost[0], 0.0f) << "the rocket hit";
    EXPECT_FLOAT_EQ(lost[1], lost[0]) << "with his machine gun in his hands when it landed";
}
