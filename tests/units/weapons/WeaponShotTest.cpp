// What a soldier's shot and throw leave behind beyond the rounds: the noise
// the AI hears, the music's firing event, the statistics and his own
// counters, the upper body of a soldier who fired an anti-tank tube; how a
// grenade leaves the hand (a steady player's along his aim, a dead man's
// slowly); and the objects the game counts as they are made.

#include "sound/SoundManager.h"
#include "support/devices/ParticlePool.h"
#include "support/world/RecordingVehicle.h"
#include "units/GameStats.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/WorldEventRing.h"

#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <gtest/gtest.h>

namespace
{
// The upper-body state of a soldier who has fired an anti-tank tube
// ("DiscardLaw" of the pack's upper-body states), and the two firing states a
// player's held trigger puts him in before the shot ("FireHold", "Fire").
constexpr int32_t UPPER_DISCARD_LAW = 24;
constexpr int32_t UPPER_FIRE_HOLD = 1;
constexpr int32_t UPPER_FIRE = 2;

class WeaponShot : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // Past the first second: a soldier's first noise is not held back.
        clock.m_Time = 5000;
        savedRing = g_pWorldEventRing;
        ring.SetClock(&clock);
        ASSERT_EQ(ring.Allocate(&buffer), 1);
        g_pWorldEventRing = &ring;
        savedStats = g_pGameStats;
        g_pGameStats = &stats;
        savedSound = g_pSoundManager;
        g_pSoundManager = &sound;
    }
    void TearDown() override
    {
        g_pSoundManager = savedSound;
        g_pGameStats = savedStats;
        g_pWorldEventRing = savedRing;
        GruntWorld::TearDown();
    }
    // The live noises in the ring with their radius.
    std::vector<float> Noises() const
    {
        std::vector<float> radii;
        for (int32_t i = 0; i < ring.GetCapacity(); ++i)
            if (ring.GetEvent(i)->state == WORLD_EVENT_LIVE)
                radii.push_back(ring.GetEvent(i)->radius);
        return radii;
    }
    CHLOGrunt* Shooter(uint8_t side)
    {
        CHLOGrunt* soldier = Place("SAS_Rifleman", side, 3);
        if (soldier)
            soldier->nearestPlayerUnitDistance = 0.0f; // somebody of the player's hears him
        return soldier;
    }

    CLinearBuffer buffer{65536, "WeaponShotTest"};
    CWorldEventRing ring{50};
    CWorldEventRing* savedRing = nullptr;
    CGameStats stats;
    CGameStats* savedStats = nullptr;
    CSoundManager sound;
    CSoundManager* savedSound = nullptr;
};

TEST_F(WeaponShot, ASoldiersShotIsHeardRaisesTheMusicAndIsCounted)
{
    struct Case
    {
        const char* what;
        int32_t weaponClass;
        uint8_t side;
        int32_t intoTheAir;
        int32_t heard;
        uint32_t musicEvent;
        int32_t upperBodyBefore;
        int32_t upperBody;
    } cases[] = {
        {"a rifle of the player's side", WEAPON_ASSAULT_RIFLE, 0, 0, 1, 5, 0, 0},
        {"a rifle of the enemy", WEAPON_ASSAULT_RIFLE, 1, 0, 1, 4, 0, 0},
        {"a rifle fired into the air", WEAPON_ASSAULT_RIFLE, 0, 1, 0, 5, 0, 0},
        {"an anti-tank tube", WEAPON_ANTI_TANK, 0, 0, 1, 5, 0, UPPER_DISCARD_LAW},
        // A player's fire key has put the upper body into its firing states
        // by the time the tube fires; the tube is thrown away all the same
        // (kept, it would fire again and again).
        {"an anti-tank tube with the trigger held", WEAPON_ANTI_TANK, 0, 0, 1, 5, UPPER_FIRE_HOLD,
         UPPER_DISCARD_LAW},
        {"an anti-tank tube in the firing animation", WEAPON_ANTI_TANK, 0, 0, 1, 5, UPPER_FIRE,
         UPPER_DISCARD_LAW},
    };
    for (const Case& c : cases)
    {
        sound.musicIntensity.Reset();
        ring.Clear();
        stats = CGameStats();
        CHLOGrunt* soldier = Shooter(c.side);
        ASSERT_NE(soldier, nullptr);
        soldier->upperBodyState = c.upperBodyBefore;
        if (c.intoTheAir)
            soldier->moveState = MOVESTATE_FIRE_GUN_INTO_AIR;
        auto* weapon = static_cast<CHLOWeapon*>(WeaponOfClass("M16", c.weaponClass));
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->FireShot(soldier, nullptr, 0, nullptr, -1), 1) << c.what;

        const std::vector<float> noises = Noises();
        ASSERT_EQ(int32_t(noises.size()), c.heard) << c.what;
        if (c.heard)
        {
            EXPECT_FLOAT_EQ(noises[0], weapon->GetWeaponStats()->noiseRadius) << c.what;
        }
        EXPECT_GT(sound.musicIntensity.GetContribution(c.musicEvent), 0.0f) << c.what;
        EXPECT_EQ(sound.musicIntensity.GetContribution(9 - c.musicEvent), 0.0f) << c.what;
        EXPECT_EQ(stats.GetCount(CGameStats::SHOTS_FIRED), 1u) << c.what;
        EXPECT_EQ(soldier->upperBodyState, c.upperBody) << c.what;
    }
}

TEST_F(WeaponShot, AThrownGrenadeIsStampedAndCountedOnTheThrower)
{
    CHLOGrunt* soldier = Shooter(0);
    ASSERT_NE(soldier, nullptr);
    auto* grenade = static_cast<CHLOWeapon*>(WeaponOfClass("M16", WEAPON_GRENADE));
    ASSERT_NE(grenade, nullptr);
    const uint32_t before = soldier->counters[0];
    EXPECT_EQ(grenade->ThrowGrenade(soldier), 1);
    EXPECT_EQ(soldier->lastThrowTime, clock.m_Time);
    EXPECT_EQ(soldier->counters[0], before + 1) << "his count of shots and throws";
}

TEST_F(WeaponShot, ItemsAndWeaponsAreCountedAsTheyAreMade)
{
    ASSERT_NE(Item("MediKit", STAT_MEDI_KIT), nullptr);
    EXPECT_EQ(stats.GetCount(CGameStats::ITEMS_CREATED), 1u);
    EXPECT_EQ(stats.GetCount(CGameStats::WEAPONS_CREATED), 0u);
    ASSERT_NE(Item("M16", STAT_WEAPON), nullptr);
    EXPECT_EQ(stats.GetCount(CGameStats::ITEMS_CREATED), 2u) << "a weapon is an item too";
    EXPECT_EQ(stats.GetCount(CGameStats::WEAPONS_CREATED), 1u);
}
TEST_F(WeaponShot, ASteadyPlayersGrenadeFliesAlongHisAimAndADeadMansFallsSlowly)
{
    ParticlePool particles{11};
    CParticleGroupManager groups{40, 980.0f};
    InstalledParticles installed(particles, groups);
    ASSERT_EQ(installed.Installed(), 1);
    const ItemLinks savedLinks = g_ItemLinks;
    g_ItemLinks.isPlayerControlled = [](CHLO*) { return 1; };
    CHLOGrunt* soldier = Shooter(0);
    ASSERT_NE(soldier, nullptr);
    auto* grenade = static_cast<CHLOWeapon*>(WeaponOfClass("M16", WEAPON_GRENADE));
    ASSERT_NE(grenade, nullptr);
    records.back()->column49 = 10.0f;
    records.back()->projectileSpeed = 900.0f;
    grenade->SetCount(10);
    // Nothing shakes his sight: every throw leaves along his aim.
    soldier->sightFactor = 0.0f;
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(grenade->ThrowGrenade(soldier), 1);
    soldier->health = 0.0f;
    EXPECT_EQ(grenade->ThrowGrenade(soldier), 1);
    g_ItemLinks = savedLinks;

    std::vector<const CParticleGroup*> thrown;
    for (int32_t i = 0; i < groups.GetCapacity(); ++i)
        if (groups.GetGroup(i)->m_State == PGSTATE_LIVE)
            thrown.push_back(groups.GetGroup(i));
    ASSERT_EQ(thrown.size(), 5u);
    for (const CParticleGroup* g : thrown)
    {
        EXPECT_FLOAT_EQ(g->m_Yaw, thrown[0]->m_Yaw);
        EXPECT_FLOAT_EQ(g->m_Pitch, thrown[0]->m_Pitch);
    }
    int32_t slow = 0;
    for (const CParticleGroup* g : thrown)
        slow += g->m_Speed < 300.0f;
    EXPECT_EQ(slow, 1) << "the dead man's grenade leaves at 250";
}
TEST_F(WeaponShot, OnlyASoldierOnFootKeepsTheRoundOfHisAntiTankTube)
{
    CHLOGrunt* soldier = Shooter(0);
    ASSERT_NE(soldier, nullptr);
    RecordingVehicle ride(PROPULSION_WHEELS, 0, 950);
    for (const bool riding : {false, true})
    {
        auto* tube = static_cast<CHLOWeapon*>(WeaponOfClass("M16", WEAPON_ANTI_TANK));
        ASSERT_NE(tube, nullptr);
        tube->SetCount(2);
        soldier->vehicle = riding ? &ride : nullptr;
        EXPECT_EQ(tube->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
        // On foot the soldier code discards the tube; aboard, the shot takes its round.
        EXPECT_EQ(tube->count, riding ? 1u : 2u) << (riding ? "riding" : "on foot");
    }
    soldier->vehicle = nullptr;
}
} // namespace
