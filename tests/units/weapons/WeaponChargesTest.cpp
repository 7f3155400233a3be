// Armed charges and mines in the AI handler's pass: the blast of a live
// explosion sets off an armed charge, whose own blast sets off the next, an
// unarmed charge lies on, and the handler's cursor never walks onto a charge
// that has gone off (nor stays on a weapon taken out of the world). A timed
// charge set off by the soldier who placed it is reported and goes off.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "records/StatRecords.h"
#include "units/AIHandler.h"
#include "units/HLOTestWorld.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ExplosionManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
const void* s_ChargeRecord = nullptr;

WeaponStats Charge(int32_t weaponClass)
{
    WeaponStats w{};
    w.statType = STAT_WEAPON;
    std::strcpy(w.DestroyedModelName, "-1");
    std::strcpy(w.SoundBankName, "-1");
    w.weaponClass = weaponClass;
    w.roundsPerPack = 1;
    w.fireModes = FIREMODE_128;
    w.explosionRadius = 300.0f;
    w.explosiveDamage = 100;
    return w;
}

class WeaponCharges : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                return TrackedNew<CHLOWeapon>("WeaponChargesTest", MEMCAT_DEFAULT, *placement, s_ChargeRecord,
                                              0u)
                    .release();
            },
            5000);
        clock.m_Running = 1;
        // A claymore's blast is a cone: its test reads the sine table.
        CoreInitRandomTables(7);
        CoreInitTrigLookupTable(4096);
        explosions.SetClock(&clock);
        ASSERT_EQ(explosions.Allocate(&buffer), 1);
        savedExplosions = g_pExplosionManager;
        g_pExplosionManager = &explosions;
    }
    void TearDown() override
    {
        for (CHLO* object : placed)
            object->instance = nullptr;
        g_pAIHandler = nullptr;
        g_pExplosionManager = savedExplosions;
        HLOTestWorld::TearDown();
    }
    CHLOWeapon* Place(const WeaponStats& record, HLOID id, const FVEC3& position)
    {
        s_ChargeRecord = &record;
        auto* weapon = static_cast<CHLOWeapon*>(Make(HLOTYPE_WEAPON, id));
        instances.push_back(std::make_unique<CEnvInstance>());
        instances.back()->SetPosition(position, 0);
        weapon->instance = instances.back().get();
        placed.push_back(weapon);
        return weapon;
    }

    std::vector<std::unique_ptr<CEnvInstance>> instances;
    std::vector<CHLO*> placed;

    CLinearBuffer buffer{1 << 16, "WeaponChargesTest"};
    CExplosionManager explosions{20};
    CExplosionManager* savedExplosions = nullptr;
};

TEST_F(WeaponCharges, ABlastSetsOffArmedChargesOneAfterTheOtherAndSparesAnUnarmedOne)
{
    const WeaponStats c4 = Charge(WEAPON_C4_CHARGE);
    const WeaponStats claymore = Charge(WEAPON_CLAYMORE);
    // The grenade's blast (400 round -350) reaches the first charge and the
    // unarmed one; only the first charge's blast (300) reaches the claymore.
    CHLOWeapon* first = Place(c4, 1, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOWeapon* unarmed = Place(c4, 2, FVEC3(-300.0f, 0.0f, 0.0f));
    CHLOWeapon* second = Place(claymore, 3, FVEC3(250.0f, 0.0f, 0.0f));
    ASSERT_EQ(first->Arm(nullptr), 1);
    ASSERT_EQ(second->Arm(nullptr), 1);
    CAIHandler handler;
    g_pAIHandler = &handler;

    explosions.AddExplosion(FVEC3(-350.0f, 0.0f, 0.0f), nullptr, 400.0f, 100.0f, nullptr, 0, 0x35B0A, nullptr,
                            0, 0);
    for (int32_t frame = 0; frame < 6; ++frame)
    {
        handler.Update();
        const AIHandlerCursor& cursor = handler.m_Cursors[AIKIND_WEAPONS];
        EXPECT_TRUE(!cursor.object || cursor.object->IsActive()) << "frame " << frame;
    }
    EXPECT_FALSE(first->IsActive());
    EXPECT_FALSE(second->IsActive());
    EXPECT_TRUE(unarmed->IsActive()) << "an unarmed charge takes no blast";
    int32_t detonations = 0;
    for (const auto& event : Events())
        detonations += event[0] == EVENT_EXPLOSIVE_DETONATED_CODE;
    EXPECT_EQ(detonations, 2);
}
TEST_F(WeaponCharges, AChargeSetOffByItsPlacerIsReportedAndGoesOff)
{
    WeaponStats c4 = Charge(WEAPON_C4_CHARGE);
    c4.fireModes = FIREMODE_TIMED;
    c4.timerMs = 60000;
    static CHLO* s_Linked = nullptr;
    const WeaponLinks saved = g_WeaponLinks;
    g_WeaponLinks.setUnitMarker = [](CHLO*, CHLO* placer)
    {
        s_Linked = placer;
        return 1;
    };
    g_WeaponLinks.clearUnitMarker = [](CHLO*) { s_Linked = nullptr; };
    CHLOWeapon* charge = Place(c4, 1, FVEC3(0.0f, 0.0f, 0.0f));
    s_ChargeRecord = nullptr;
    CHLO* placer = Make(HLOTYPE_WEAPON, 7);
    ASSERT_EQ(charge->fireMode, FIREMODE_TIMED);
    ASSERT_EQ(charge->Arm(placer), 1);
    EXPECT_EQ(s_Linked, placer);
    Events().clear();
    charge->SignalChargeDetonation(placer);
    g_WeaponLinks = saved;
    EXPECT_EQ(s_Linked, nullptr);
    EXPECT_FALSE(charge->IsActive()) << "it does not lie on, disarmed, where he left it";
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0][0], EVENT_CHARGE_DETONATED_CODE);
    EXPECT_EQ(Events()[0][1], 7);
    EXPECT_EQ(Events()[1][0], EVENT_EXPLOSIVE_DETONATED_CODE);
}
TEST_F(WeaponCharges, AWeaponTakenOutOfTheWorldLeavesTheHandlersCursor)
{
    const WeaponStats rifle = Charge(WEAPON_ASSAULT_RIFLE);
    CHLOWeapon* first = Place(rifle, 1, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOWeapon* second = Place(rifle, 2, FVEC3(100.0f, 0.0f, 0.0f));
    CAIHandler handler;
    g_pAIHandler = &handler;
    AIHandlerCursor& cursor = handler.m_Cursors[AIKIND_WEAPONS];
    ASSERT_TRUE(cursor.object == first || cursor.object == second);
    CHLO* taken = cursor.object;
    taken->SetActive(0);
    EXPECT_FALSE(taken->IsActive());
    ASSERT_NE(cursor.object, nullptr);
    EXPECT_NE(cursor.object, taken);
    EXPECT_TRUE(cursor.object->IsActive());
    // Back in the world: it joins the active list and the cursor keeps its place.
    CHLO* kept = cursor.object;
    taken->SetActive(1);
    EXPECT_TRUE(taken->IsActive());
    EXPECT_EQ(cursor.object, kept);
}
} // namespace
