// Weapons and items: the magazine model, reloads, fire modes and their
// cycling, the trigger step, charges, detonators, mines and targeting, with
// stat records made by the tests.

#include "units/weapons/HLOWeapon.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "records/StatRecords.h"
#include "units/HLOTestWorld.h"
#include "units/weapons/HLOItem.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Stat records built by two helpers are turned into weapons and items by a factory that the
// fixture hands to the test world, and the tests then fire, reload, arm or use them and check
// their counters. The record travels through one shared variable that must be set just before each
// creation. Weapons keep a pointer to their record, so a record has to outlive the weapon made
// from it. Time passes only where a test moves the clock, and effects on the rest of the game are
// observed through hooks in the two global link tables, which the fixture restores afterwards.
WeaponStats MakeWeapon(int32_t weaponClass, uint16_t capacity, uint32_t fireModes, uint8_t maxMagazines = 5)
{
    WeaponStats w{};
    w.statType = STAT_WEAPON;
    std::strcpy(w.DestroyedModelName, "-1");
    std::strcpy(w.SoundBankName, "-1");
    w.weaponClass = weaponClass;
    w.roundsPerPack = capacity;
    w.fireModes = fireModes;
    w.maxMagazines = maxMagazines;
    // The burst tests count on this: one press gives three shots.
    w.numRoundsPerBurst = 3;
    // The burst tests step the clock by 50 ms, half of this, so that steps between two shots are
    // tried as well.
    w.repeatTimeMs = 100.0f;
    w.fireOnMove = FIRE_ON_MOVE_YES;
    w.explosionRadius = 300.0f;
    w.explosiveDamage = 100;
    return w;
}

// For a medical kit the damage is what one use heals, and the 500 ms repeat time is the wait
// between uses.
InventoryStats MakeItem(int32_t statType, uint16_t perPack, uint16_t damage = 25)
{
    InventoryStats s{};
    s.statType = statType;
    std::strcpy(s.DestroyedModelName, "-1");
    std::strcpy(s.SoundBankName, "-1");
    s.roundsPerPack = perPack;
    s.damage = damage;
    s.repeatTimeMs = 500.0f;
    return s;
}

// The record the next weapon or item of the test's factory is made from.
const void* s_NextRecord = nullptr;

// Tests overwrite hooks in the global link tables freely, because SetUp saves both tables and
// TearDown puts them back.
class WeaponWorld : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        // The factory lambda captures nothing, so it cannot be given the record directly and reads
        // it from s_NextRecord.
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                // release() gives up the tracked pointer's ownership, so the raw pointer that is
                // returned belongs to the world that called the factory.
                if (placement->objectType == HLOTYPE_WEAPON)
                    return TrackedNew<CHLOWeapon>("WeaponTest", MEMCAT_DEFAULT, *placement, s_NextRecord, 0u)
                        .release();
                if (placement->objectType == HLOTYPE_ITEM)
                    return TrackedNew<CHLOItem>("WeaponTest", MEMCAT_DEFAULT, *placement, s_NextRecord, 0u)
                        .release();
                // Other types become plain objects and get no record, even if s_NextRecord still
                // holds one from an earlier weapon.
                return TrackedNew<CHLO>("WeaponTest", MEMCAT_DEFAULT, *placement, nullptr, 0u).release();
            },
            10000);
        savedItemLinks = g_ItemLinks;
        savedWeaponLinks = g_WeaponLinks;
        savedLocalSide = LocalSide;
        // Side 0 is thereby the player's side and side 1 the enemy's, which decides whether rounds
        // run out and whom a claymore spares.
        LocalSide = 0;
        // The shooter and the enemy are plain objects, not soldiers, so the tests see how a weapon
        // behaves for a unit no player controls.
        shooter = Make(HLOTYPE_FEATURE, 1);
        enemy = MakeOnSide(HLOTYPE_FEATURE, 1, nullptr);
    }
    void TearDown() override
    {
        // The instances belong to this fixture and not to the objects, so each placed object lets
        // go of its instance before the base class tears the world down.
        for (CHLO* object : placed)
            object->instance = nullptr;
        g_ItemLinks = savedItemLinks;
        g_WeaponLinks = savedWeaponLinks;
        LocalSide = savedLocalSide;
        HLOTestWorld::TearDown();
    }
    // The record must be stored before the callback runs, since the factory reads it during
    // creation. The side goes in byte 0 of the placement. Byte 2 matters for charges: 1 makes a
    // mine for the player's side, 3 a charge in mode 128.
    CHLO* MakeOnSide(uint32_t type, uint8_t side, const void* record, uint8_t chargeByte = 0)
    {
        HLOPlacement placement{};
        placement.objectType = int32_t(type);
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.bytes[0] = side;
        placement.bytes[2] = chargeByte;
        s_NextRecord = record;
        return CreateHLO_callback(&placement);
    }
    // The cast holds because the factory makes a CHLOWeapon for HLOTYPE_WEAPON. The address of the
    // record is passed on, so give it a named record that lives as long as the weapon, not a
    // temporary.
    CHLOWeapon* Weapon(const WeaponStats& record, uint8_t side = 0, uint8_t chargeByte = 0)
    {
        return static_cast<CHLOWeapon*>(MakeOnSide(HLOTYPE_WEAPON, side, &record, chargeByte));
    }
    // Gives the object a place in the world.
    void PlaceAt(CHLO* object, const FVEC3& position, float yaw = 0.0f)
    {
        // Each instance is allocated on its own, so the pointers held by objects stay valid when
        // the vector grows.
        instances.push_back(std::make_unique<CEnvInstance>());
        instances.back()->SetPosition(position, 0);
        instances.back()->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        object->instance = instances.back().get();
        // Set to the same point, so that the object does not seem to have moved from somewhere
        // else.
        object->lastPosition = position;
        placed.push_back(object);
    }
    // Fires n shots, a frame apart.
    void Fire(CHLOWeapon* weapon, int32_t n, CHLO* by = nullptr)
    {
        // FireShot is called directly, with no press, no trigger step and no change of the clock,
        // so neither the fire mode's press rules nor the repeat time are exercised here.
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(weapon->FireShot(by ? by : shooter, nullptr, 0, nullptr, -1), 1);
    }

    CHLO* shooter = nullptr;
    CHLO* enemy = nullptr;
    std::vector<std::unique_ptr<CEnvInstance>> instances;
    // The objects that were given an instance, kept so that TearDown can detach them.
    std::vector<CHLO*> placed;
    ItemLinks savedItemLinks{};
    WeaponLinks savedWeaponLinks{};
    uint8_t savedLocalSide = 0;
};
} // namespace

// The count leaves out loose rounds. With 80 left and 10 spent, a reload sets the 20 still in the
// magazine aside as loose and leaves 60. Only when no full magazine remains are the loose rounds
// loaded: 20 of them in a magazine of 30 give a count of 20 with 10 spent.
TEST_F(WeaponWorld, ARifleOfThreeMagazinesFiresReloadsAndPutsItsLooseRoundsInLast)
{
    const WeaponStats rifle = MakeWeapon(WEAPON_ASSAULT_RIFLE, 30, FIREMODE_SINGLE | FIREMODE_4);
    CHLOWeapon* w = Weapon(rifle);
    EXPECT_EQ(w->count, 30u) << "one magazine when made";
    EXPECT_EQ(w->fireMode, FIREMODE_4) << "automatic is taken first";
    // Refill sets the total and does not add to it: three magazines give 90, not 120 with the one
    // already there.
    w->Refill(3);
    EXPECT_EQ(w->count, 90u);
    // count, spent, loose after each step.
    struct Step
    {
        int32_t shots;
        int32_t reload;
        uint32_t count, spent, loose;
    } steps[] = {
        {10, 0, 80, 10, 0}, {0, 1, 60, 0, 20}, {30, 0, 30, 30, 20}, {0, 1, 30, 0, 20},
        {30, 0, 0, 30, 20}, {0, 1, 20, 10, 0}, {20, 0, 0, 30, 0},
    };
    // The steps run on one weapon, each starting from the state the last one left, so their order
    // matters.
    for (const Step& s : steps)
    {
        Fire(w, s.shots);
        if (s.reload)
            w->Reload();
        EXPECT_EQ(w->count, s.count) << s.shots << " shots, reload " << s.reload;
        EXPECT_EQ(w->spentRounds, s.spent) << s.shots << " shots, reload " << s.reload;
        EXPECT_EQ(w->looseRounds, s.loose) << s.shots << " shots, reload " << s.reload;
    }
    // Despite its name, this answers 1 when the spent rounds have reached the capacity, here 30 of
    // 30.
    EXPECT_EQ(w->IsMagazineFull(), 1) << "every round of the loaded magazine fired";
    EXPECT_EQ(w->CanReload(), 0) << "nothing left to load";
}

// Three ways of loading: a shotgun takes one shell per call, a grenade launcher holds a single
// round, and a pistol shows the threshold for reloading and the limit on magazines.
TEST_F(WeaponWorld, ReloadTablesForShotgunsLaunchersAndPartMagazines)
{
    const WeaponStats shotgun = MakeWeapon(WEAPON_SHOTGUN, 8, FIREMODE_SINGLE);
    CHLOWeapon* s = Weapon(shotgun);
    s->Refill(2); // 16
    Fire(s, 3);
    EXPECT_EQ(s->count, 13u);
    // Each call loads one shell: the first breaks a full magazine open.
    const uint32_t expected[][3] = {{6, 2, 7}, {7, 1, 6}, {8, 0, 5}};
    for (const auto& e : expected)
    {
        s->Reload();
        EXPECT_EQ(s->count, e[0]);
        EXPECT_EQ(s->spentRounds, e[1]);
        EXPECT_EQ(s->looseRounds, e[2]);
    }

    const WeaponStats launcher = MakeWeapon(WEAPON_GRENADE_LAUNCHER, 6, FIREMODE_SINGLE);
    CHLOWeapon* l = Weapon(launcher);
    EXPECT_EQ(l->Capacity(), 1u) << "a grenade launcher holds one round whatever its record says";
    l->Refill(4);
    EXPECT_EQ(l->count, 4u);
    // Nothing has been spent yet, so spare rounds alone do not allow a reload.
    EXPECT_EQ(l->CanReload(), 0);
    Fire(l, 1);
    EXPECT_EQ(l->CanReload(), 1);
    EXPECT_EQ(l->ShouldReload(), 1);
    l->Reload();
    EXPECT_EQ(l->spentRounds, 0u);

    const WeaponStats pistol = MakeWeapon(WEAPON_PISTOL, 10, FIREMODE_SINGLE, 2);
    CHLOWeapon* p = Weapon(pistol);
    p->Refill(9);
    EXPECT_EQ(p->count, 20u) << "limited to the record's magazines";
    Fire(p, 5);
    EXPECT_EQ(p->ShouldReload(), 0) << "half spent is not more than half";
    Fire(p, 1);
    EXPECT_EQ(p->ShouldReload(), 1);
    // The 14 rounds left and a full magazine of 10 make 24. The remainder of 4 does not fill a
    // magazine and goes to the loose rounds, outside the count.
    p->AddRounds(14); // 4 loose, one full magazine
    EXPECT_EQ(p->count, 24u);
    EXPECT_EQ(p->looseRounds, 4u);
}

// Each case sets a starting mode and then steps in one direction, checking the mode after every
// step. Modes the record lacks are skipped and the cycle wraps: with 1 and 4 allowed, going
// forward from 1 gives 4 and then 1 again.
TEST_F(WeaponWorld, FireModesCycleThroughTheAllowedOnes)
{
    struct Case
    {
        int32_t weaponClass;
        uint32_t allowed;
        uint32_t start;
        int32_t forward;
        std::vector<uint32_t> modes;
    } cases[] = {
        {WEAPON_ASSAULT_RIFLE, 1 | 2 | 4, 4, 1, {1, 2, 4, 1}},
        {WEAPON_ASSAULT_RIFLE, 1 | 2 | 4, 4, 0, {2, 1, 4, 2}},
        {WEAPON_ASSAULT_RIFLE, 1 | 4, 1, 1, {4, 1}},
        {WEAPON_C4_CHARGE, 32 | 128 | 512, 32, 1, {512, 128}},
        {WEAPON_CLAYMORE, 64 | 1024 | 16, 64, 1, {16, 64}},
    };
    for (const Case& c : cases)
    {
        const WeaponStats record = MakeWeapon(c.weaponClass, 1, c.allowed);
        CHLOWeapon* w = Weapon(record);
        ASSERT_EQ(w->SetFireMode(c.start, 0), 1);
        for (uint32_t mode : c.modes)
        {
            EXPECT_EQ(c.forward ? w->NextFireMode() : w->PreviousFireMode(), 1);
            EXPECT_EQ(w->fireMode, mode) << "class " << c.weaponClass << " from " << c.start;
        }
        EXPECT_EQ(w->SetFireMode(0x4000, 0), 0) << "a mode the record does not allow";
    }
}

// Mode 256 exchanges the active record, sound bank, count and spent rounds with the ones kept
// aside. After four shots the rifle's 26 and 4 move to altRounds and altSpentRounds while the
// launcher's 1 and 0 become active, and leaving the mode moves them back.
TEST_F(WeaponWorld, TheGrenadeModeOfARifleWithALauncherSwapsRecordSoundAndMagazinesOnce)
{
    WeaponStats rifle = MakeWeapon(WEAPON_GRENADE_LAUNCH_RIFLE, 30, FIREMODE_SINGLE | FIREMODE_BURST | 256);
    WeaponStats launcher = MakeWeapon(WEAPON_GRENADE_LAUNCHER, 1, FIREMODE_SINGLE);
    // Both links are set before the weapon is made, because the launcher's rounds are already
    // expected in altRounds right after creation.
    g_WeaponLinks.grenadeLauncher = &launcher;
    g_WeaponLinks.grenadeLauncherRifle = &rifle;
    CHLOWeapon* w = Weapon(rifle);
    EXPECT_EQ(w->altRounds, 1u) << "the launcher's rounds wait aside";
    Fire(w, 4);
    // A made-up address that is only compared and must never be followed.
    auto* bank = reinterpret_cast<CSoundBank*>(0x10);
    w->altSoundBank = bank;
    ASSERT_EQ(w->SetFireMode(256, 0), 1);
    EXPECT_EQ(w->stat, &launcher);
    EXPECT_EQ(w->soundBank, bank);
    EXPECT_EQ(w->count, 1u);
    EXPECT_EQ(w->altRounds, 26u);
    EXPECT_EQ(w->spentRounds, 0u);
    EXPECT_EQ(w->altSpentRounds, 4u);
    // Choosing the current mode again succeeds without a swap. A second swap here would bring the
    // rifle's record back while the mode still said 256.
    ASSERT_EQ(w->SetFireMode(256, 0), 1);
    EXPECT_EQ(w->stat, &launcher) << "256 to 256 swaps nothing";
    EXPECT_EQ(w->count, 1u);
    ASSERT_EQ(w->SetFireMode(1, 0), 1);
    EXPECT_EQ(w->stat, &rifle);
    EXPECT_EQ(w->count, 26u);
    EXPECT_EQ(w->spentRounds, 4u);
    EXPECT_EQ(w->soundBank, nullptr);
    w->soundBank = nullptr;
    // After the return to the rifle, the made-up address sits here again. It is removed before the
    // weapon is destroyed, so nothing can treat it as a real bank.
    w->altSoundBank = nullptr;
}

// Refill has to serve both halves of the weapon, whichever is active. The argument 2 counts rifle
// magazines, 2 * 30 = 60, while the launcher gets the 4 rounds of its own record in either case.
TEST_F(WeaponWorld, ARifleWithALauncherRefilledInEitherModeGetsItsGrenadesBack)
{
    WeaponStats rifle = MakeWeapon(WEAPON_GRENADE_LAUNCH_RIFLE, 30, FIREMODE_SINGLE | 256, 3);
    WeaponStats launcher = MakeWeapon(WEAPON_GRENADE_LAUNCHER, 4, FIREMODE_SINGLE);
    g_WeaponLinks.grenadeLauncher = &launcher;
    g_WeaponLinks.grenadeLauncherRifle = &rifle;
    for (const uint32_t mode : {uint32_t(FIREMODE_SINGLE), 256u})
    {
        CHLOWeapon* w = Weapon(rifle);
        ASSERT_EQ(w->SetFireMode(mode, 0), 1);
        Fire(w, 1);
        w->Refill(2);
        // Back to the rifle in both rounds of the loop, so that count means the rifle's rounds and
        // altRounds the launcher's.
        ASSERT_EQ(w->SetFireMode(FIREMODE_SINGLE, 0), 1);
        EXPECT_EQ(w->count, 60u) << "mode " << mode;
        EXPECT_EQ(w->altRounds, 4u) << "mode " << mode << ": the launcher's rounds are refilled too";
    }
}

// A rifle takes mode 4 if its record allows it, and a gun without it takes the burst. A record
// with no modes gives a pistol the single shot. A charge prefers 128 to timed, a claymore prefers
// timed to 64, and hand grenades get mode 16 whatever their record allows.
TEST_F(WeaponWorld, TheFirstFireModeByClassAndAHandGrenadeIsNeverFiredAsAShot)
{
    struct Case
    {
        int32_t weaponClass;
        uint32_t fireModes;
        uint32_t first;
    } cases[] = {
        {WEAPON_ASSAULT_RIFLE, FIREMODE_SINGLE | FIREMODE_BURST | FIREMODE_4, FIREMODE_4},
        {WEAPON_SUB_MACHINE_GUN, FIREMODE_SINGLE | FIREMODE_BURST, FIREMODE_BURST},
        {WEAPON_PISTOL, 0, FIREMODE_SINGLE},
        {WEAPON_C4_CHARGE, FIREMODE_TIMED | FIREMODE_128, FIREMODE_128},
        {WEAPON_CLAYMORE, FIREMODE_64 | FIREMODE_TIMED, FIREMODE_TIMED},
        {WEAPON_GRENADE, FIREMODE_SINGLE, FIREMODE_16},
        {WEAPON_SMOKE_GRENADE, FIREMODE_SINGLE, FIREMODE_16},
        {WEAPON_PHOS_GRENADE, 0, FIREMODE_16},
    };
    for (const Case& c : cases)
    {
        const WeaponStats record = MakeWeapon(c.weaponClass, 3, c.fireModes);
        CHLOWeapon* w = Weapon(record);
        EXPECT_EQ(w->fireMode, c.first) << "class " << c.weaponClass;
        if (!w->IsHandGrenade())
            continue;
        EXPECT_EQ(w->IsGunMode(), 0) << "class " << c.weaponClass;
        // Even with the trigger pressed the step has to return 0 for a hand grenade and leave the
        // count alone, since ThrowGrenade is what uses one up.
        w->PressTrigger(0);
        EXPECT_EQ(w->TriggerStep(shooter, 0, 1), 0) << "class " << c.weaponClass;
        EXPECT_EQ(w->count, 3u) << "class " << c.weaponClass << ": a grenade leaves only by a throw";
    }
}

// The press alone sets the number of shots, and a release after the first must not cut it short.
TEST_F(WeaponWorld, ABurstFiresThreeShotsForOnePressEvenWhenReleasedEarly)
{
    const WeaponStats rifle = MakeWeapon(WEAPON_ASSAULT_RIFLE, 30, FIREMODE_BURST);
    CHLOWeapon* w = Weapon(rifle);
    ASSERT_EQ(w->fireMode, FIREMODE_BURST);
    w->PressTrigger(0);
    EXPECT_EQ(w->burstRemaining, 3u);
    int32_t shots = 0;
    // At 100 ms between shots a burst is over in a fraction of this second, so a fourth shot would
    // have time to show itself.
    for (uint32_t t = 10000; t <= 11000; t += 50)
    {
        clock.m_Time = t;
        shots += w->TriggerStep(shooter, 0, 1);
        if (shots == 1)
            w->ReleaseTrigger();
    }
    EXPECT_EQ(shots, 3);
    EXPECT_EQ(w->IsBurstDone(), 1);
    EXPECT_EQ(w->count, 27u);
}

TEST_F(WeaponWorld, AMagazineSpentInTheMiddleOfABurstEndsIt)
{
    const WeaponStats rifle = MakeWeapon(WEAPON_ASSAULT_RIFLE, 4, FIREMODE_BURST);
    CHLOWeapon* w = Weapon(rifle);
    // These rounds are beyond the loaded magazine of 4, so the burst ends because that magazine is
    // spent and not because the weapon has run out.
    w->AddCount(4);
    int32_t shots = 0;
    // The time is kept outside the loop over bursts, so the clock never runs backwards between the
    // first burst and the second. The first fires 3 and the second the 1 round left in the
    // magazine.
    uint32_t t = 10000;
    for (int32_t burst = 0; burst < 2; ++burst)
    {
        w->PressTrigger(0);
        for (const uint32_t end = t + 1000; t <= end; t += 50)
        {
            clock.m_Time = t;
            shots += w->TriggerStep(shooter, 0, 1);
        }
        w->ReleaseTrigger();
    }
    EXPECT_EQ(shots, 4) << "the second burst stops at the magazine's last round";
    EXPECT_EQ(w->IsMagazineFull(), 1);
    // The two shots still owed must be dropped, or the weapon would seem to be in the middle of a
    // burst for good.
    EXPECT_EQ(w->IsBurstDone(), 1) << "nothing left of the burst to hold his hands";
}

TEST_F(WeaponWorld, SingleShotFiresOncePerPressAndAnEmptyMagazineClicksForAPlayer)
{
    const WeaponStats pistol = MakeWeapon(WEAPON_PISTOL, 2, FIREMODE_SINGLE);
    CHLOWeapon* w = Weapon(pistol);
    w->PressTrigger(0);
    EXPECT_EQ(w->TriggerStep(shooter, 0, 1), 1);
    // 500 ms is well past the repeat time of 100 ms, so it is the missing release, not the wait,
    // that stops this shot.
    clock.m_Time += 500;
    EXPECT_EQ(w->TriggerStep(shooter, 0, 1), 0) << "one shot per press";
    w->ReleaseTrigger();
    w->PressTrigger(0);
    EXPECT_EQ(w->TriggerStep(shooter, 0, 1), 1);
    w->ReleaseTrigger();
    clock.m_Time += 500;
    w->PressTrigger(0);
    EXPECT_EQ(w->TriggerStep(shooter, 0, 1), 0) << "the magazine is empty";
    EXPECT_EQ(w->fired, 0) << "no click for a unit no player controls";
}

// The delay is 1000 ms: the step still returns 0 at 999 and fires at exactly 1000. The trigger
// step must be called again after the wait, as the press by itself fires nothing.
TEST_F(WeaponWorld, AnAntiTankWeaponWithDelayFiresASecondAfterThePress)
{
    const WeaponStats at = MakeWeapon(WEAPON_ANTI_TANK_WITH_DELAY, 1, FIREMODE_SINGLE);
    CHLOWeapon* w = Weapon(at);
    w->PressTrigger(0);
    EXPECT_EQ(w->TriggerStep(shooter, 0, 1), 0);
    clock.m_Time += 999;
    EXPECT_EQ(w->TriggerStep(shooter, 0, 1), 0);
    clock.m_Time += 1;
    EXPECT_EQ(w->TriggerStep(shooter, 0, 1), 1);
    EXPECT_EQ(w->count, 0u) << "fired by no soldier, the round is counted";
    EXPECT_EQ(w->CycleFireMode(1), 0) << "a single allowed mode does not change";
}

// Two shots from a magazine of 2 leave the player's side with 0, while the enemy's count still
// reads 2.
TEST_F(WeaponWorld, EnemyRiflesNeverRunDryThePlayersDo)
{
    const WeaponStats rifle = MakeWeapon(WEAPON_ASSAULT_RIFLE, 2, FIREMODE_SINGLE);
    CHLOWeapon* mine = Weapon(rifle);
    Fire(mine, 2);
    EXPECT_EQ(mine->count, 0u);
    CHLOWeapon* theirs = Weapon(rifle, 1);
    Fire(theirs, 2, enemy);
    EXPECT_EQ(theirs->count, 2u);
    // The hook answers 1 for option 2 alone, so no other cheat can be what keeps the count up.
    g_ItemLinks.cheatOption = [](int32_t option) { return option == 2 ? 1 : 0; };
    CHLOWeapon* cheat = Weapon(rifle);
    Fire(cheat, 2);
    EXPECT_EQ(cheat->count, 2u) << "cheat option 2 refills";
}

// A throw needs a hand grenade and a thrower; a rifle or a null thrower gives 0.
TEST_F(WeaponWorld, OnlyHandGrenadesAreThrownAndEachThrowUsesOne)
{
    const WeaponStats grenade = MakeWeapon(WEAPON_GRENADE, 2, FIREMODE_SINGLE);
    CHLOWeapon* w = Weapon(grenade);
    EXPECT_EQ(w->ThrowGrenade(shooter), 1);
    EXPECT_EQ(w->count, 1u);
    EXPECT_EQ(w->lastUseTime, clock.m_Time);
    w->StampGrenadeReady();
    EXPECT_EQ(w->IsGrenadeCooling(), 1) << "the next grenade waits 500 ms";
    // The wait is over at exactly 500 ms. It is not taken from the record, whose repeat time is
    // 100 ms.
    clock.m_Time += 500;
    EXPECT_EQ(w->IsGrenadeCooling(), 0);
    const WeaponStats rifle = MakeWeapon(WEAPON_ASSAULT_RIFLE, 2, FIREMODE_SINGLE);
    EXPECT_EQ(Weapon(rifle)->ThrowGrenade(shooter), 0);
    EXPECT_EQ(Weapon(grenade)->ThrowGrenade(nullptr), 0);
}

// Each use of the detonator sets off one charge, the one armed earliest.
TEST_F(WeaponWorld, ADetonatorSetsOffTheChargeArmedFirstThenTheOther)
{
    const WeaponStats c4 = MakeWeapon(WEAPON_C4_CHARGE, 1, FIREMODE_128);
    CHLOWeapon* first = Weapon(c4);
    CHLOWeapon* second = Weapon(c4);
    ASSERT_EQ(first->Arm(nullptr), 1);
    // Without this gap both charges would be armed at the same time and neither would count as the
    // first.
    clock.m_Time += 100;
    ASSERT_EQ(second->Arm(nullptr), 1);
    const InventoryStats detonatorRecord = MakeItem(STAT_C4_DETONATOR, 0);
    auto* detonator = static_cast<CHLOItem*>(MakeOnSide(HLOTYPE_ITEM, 0, &detonatorRecord));
    // The hook captures nothing, so its counter has to be static. It is set to 0 again below
    // because a static keeps its value if the test is run more than once in a process.
    static int32_t s_DefaultTaken = 0;
    s_DefaultTaken = 0;
    g_ItemLinks.takeDefaultItem = [](CHLO*) { ++s_DefaultTaken; };
    detonator->UseOn(shooter, nullptr, 1);
    EXPECT_FALSE(first->IsActive());
    EXPECT_TRUE(second->IsActive());
    EXPECT_EQ(s_DefaultTaken, 0);
    detonator->UseOn(shooter, nullptr, 1);
    EXPECT_FALSE(second->IsActive());
    EXPECT_EQ(s_DefaultTaken, 1) << "the last charge gone, the default item comes to hand";
    // A fatal check, because back() on an empty list is undefined.
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back()[0], EVENT_EXPLOSIVE_DETONATED_CODE);
}

TEST_F(WeaponWorld, ChargesArmByModeAndPlacementAndGoOffWhenHit)
{
    const WeaponStats c4 = MakeWeapon(WEAPON_C4_CHARGE, 1, FIREMODE_16 | FIREMODE_TIMED | FIREMODE_128);
    CHLOWeapon* plain = Weapon(c4);
    EXPECT_EQ(plain->fireMode, FIREMODE_128);
    ASSERT_EQ(plain->SetFireMode(FIREMODE_16, 0), 1);
    EXPECT_EQ(plain->Arm(shooter), 0) << "mode 16 is never armed";
    ASSERT_EQ(plain->SetFireMode(FIREMODE_TIMED, 0), 1);
    EXPECT_EQ(plain->Arm(shooter), 0) << "a timed charge needs its link to the placer";
    // A charge byte of 1 or 3 chooses the mode at creation, ahead of the class's usual first mode.
    // The mine has fired set without any call to Arm.
    CHLOWeapon* mine = Weapon(c4, 0, 1);
    EXPECT_EQ(mine->fireMode, FIREMODE_MINE_PLAYER_SIDE);
    EXPECT_EQ(mine->fired, 1);
    EXPECT_EQ(mine->lastUseTime, 1u);
    CHLOWeapon* remote = Weapon(c4, 0, 3);
    EXPECT_EQ(remote->fireMode, FIREMODE_128);
    // Ten points of damage from an enemy are enough to set the charge off.
    remote->TakeDamage(nullptr, 10.0f, 1.0f, enemy, 0);
    EXPECT_FALSE(remote->IsActive());
    EXPECT_EQ(remote->CanBeTaken(), 1);
}

// The same claymore meets three visitors in turn. The first two must leave it armed, or the last
// check would prove nothing.
TEST_F(WeaponWorld, ClaymoresGoOffForWalkersOfTheirSideInFrontAndNeverForACrawler)
{
    const WeaponStats claymore = MakeWeapon(WEAPON_CLAYMORE, 1, FIREMODE_64 | FIREMODE_MINE_PLAYER_SIDE);
    // Facing +z: its danger lies along yaw + 180, towards -z.
    CHLOWeapon* w = Weapon(claymore);
    PlaceAt(w, FVEC3(0.0f, 0.0f, 0.0f), 0.0f);
    ASSERT_EQ(w->fireMode, FIREMODE_64);
    ASSERT_EQ(w->Arm(nullptr), 1);
    CHLO* friendBehind = MakeOnSide(HLOTYPE_FEATURE, 0, nullptr);
    // At z = -100 he stands on the dangerous side and nearer than the enemy who later sets it off,
    // so only his side can be what spares him.
    PlaceAt(friendBehind, FVEC3(0.0f, 50.0f, -100.0f));
    CHLOWeapon::TriggerNearbyMines(friendBehind);
    EXPECT_TRUE(w->IsActive()) << "mode 64 spares the player's side";
    CHLO* enemyBeside = MakeOnSide(HLOTYPE_FEATURE, 1, nullptr);
    // As far from the claymore as the enemy ahead, 200 across and 50 up, so the angle alone makes
    // the difference.
    PlaceAt(enemyBeside, FVEC3(200.0f, 50.0f, 0.0f));
    CHLOWeapon::TriggerNearbyMines(enemyBeside);
    EXPECT_TRUE(w->IsActive()) << "outside its cone";
    CHLO* enemyAhead = MakeOnSide(HLOTYPE_FEATURE, 1, nullptr);
    PlaceAt(enemyAhead, FVEC3(0.0f, 50.0f, -200.0f));
    CHLOWeapon::TriggerNearbyMines(enemyAhead);
    EXPECT_FALSE(w->IsActive());
}

TEST_F(WeaponWorld, WhatEachWeaponMayTarget)
{
    // The hooks tell the vehicles apart by key: 1 runs on tracks, 2 flies, and any other key is
    // neither.
    g_WeaponLinks.propulsion = [](CHLO* v) { return v->key == 1 ? int32_t(PROPULSION_TRACKS) : 0; };
    g_WeaponLinks.isFlying = [](CHLO* v) { return v->key == 2 ? 1 : 0; };
    CHLO* tank = MakeOnSide(HLOTYPE_VEHICLE, 1, nullptr);
    tank->key = 1;
    CHLO* helicopter = MakeOnSide(HLOTYPE_VEHICLE, 1, nullptr);
    helicopter->key = 2;
    CHLO* jeep = MakeOnSide(HLOTYPE_VEHICLE, 1, nullptr);
    const WeaponStats rifle = MakeWeapon(WEAPON_ASSAULT_RIFLE, 30, 1);
    const WeaponStats grenade = MakeWeapon(WEAPON_GRENADE, 1, 1);
    WeaponStats law = MakeWeapon(WEAPON_ANTI_TANK, 1, 1);
    WeaponStats stinger = law;
    stinger.surfaceToAir = 1;
    // A null target is allowed for a rifle, so firing at nothing in particular is possible. Tracks
    // rule out the rifle and the grenade, and the anti-tank weapon in turn refuses a target that
    // is no vehicle.
    struct Case
    {
        const WeaponStats* weapon;
        CHLO* target;
        int32_t can;
    } cases[] = {
        {&rifle, tank, 0},   {&rifle, enemy, 1},        {&rifle, nullptr, 1},
        {&grenade, jeep, 1}, {&grenade, tank, 0},       {&law, enemy, 0},
        {&law, tank, 1},     {&stinger, helicopter, 0}, {&stinger, tank, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Weapon(*c.weapon)->CanTarget(c.target), c.can)
            << "class " << c.weapon->weaponClass << " target key " << (c.target ? int(c.target->key) : -1);
}

// The three answers are independent: an anti-tank weapon is a firearm but not for repeated use, a
// knife is for repeated use but neither firearm nor grenade, and a charge is none of them.
TEST_F(WeaponWorld, ItemPredicatesByClass)
{
    struct Case
    {
        int32_t weaponClass;
        int32_t multiUse, firearm, handGrenade;
    } cases[] = {
        {WEAPON_ASSAULT_RIFLE, 1, 1, 0},
        {WEAPON_ANTI_TANK, 0, 1, 0},
        {WEAPON_ANTI_TANK_WITH_DELAY, 0, 1, 0},
        {WEAPON_C4_CHARGE, 0, 0, 0},
        {WEAPON_CLAYMORE, 0, 0, 0},
        {WEAPON_GRENADE, 1, 0, 1},
        {WEAPON_SMOKE_GRENADE, 1, 0, 1},
        {WEAPON_COMBAT_KNIFE, 1, 0, 0},
        {WEAPON_FLARE_GUN, 1, 1, 0},
        {WEAPON_VEHICLE_GRENADE_LAUNCHER, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        const WeaponStats record = MakeWeapon(c.weaponClass, 1, 1);
        CHLOWeapon* w = Weapon(record);
        EXPECT_EQ(w->IsMultiUseItem(), c.multiUse) << c.weaponClass;
        EXPECT_EQ(w->IsFirearm(), c.firearm) << c.weaponClass;
        EXPECT_EQ(w->IsHandGrenade(), c.handGrenade) << c.weaponClass;
    }
    const InventoryStats radio = MakeItem(STAT_RADIO, 0);
    EXPECT_EQ(static_cast<CHLOItem*>(MakeOnSide(HLOTYPE_ITEM, 0, &radio))->IsMultiUseItem(), 1);
}

// Hooks stand in for the difficulty, the healing and the owner's inventory, so the test can see
// what the kit asks of them. At level 3 the kit has three uses, and 3 * 25 gives the 75 healed.
TEST_F(WeaponWorld, AMedicalKitHealsUntilEmptyThenIsPutAway)
{
    static int32_t s_Level = 3, s_PutAway = 0, s_CanHeal = 1, s_OwnerCopy = 0;
    static float s_Healed = 0.0f;
    s_PutAway = 0;
    s_Healed = 0.0f;
    s_OwnerCopy = 0;
    g_ItemLinks.difficultyLevel = [] { return s_Level; };
    g_ItemLinks.canTakeHeal = [](CHLOGrunt*) { return s_CanHeal; };
    g_ItemLinks.heal = [](CHLOGrunt*, float amount, CHLO*) { s_Healed += amount; };
    g_ItemLinks.putAwayItem = [](CHLO*, CHLOItem*) { ++s_PutAway; };
    g_ItemLinks.mediKitCount = [](CHLOGrunt*) { return &s_OwnerCopy; };
    const InventoryStats record = MakeItem(STAT_MEDI_KIT, 5, 25);
    auto* kit = static_cast<CHLOItem*>(MakeOnSide(HLOTYPE_ITEM, 0, &record));
    EXPECT_EQ(kit->count, 3u) << "difficulty level 3 gives three uses whatever the record says";
    // The enemy is not really a soldier. The cast pointer serves only as an identity, and the
    // hooks above ignore it.
    auto* target = reinterpret_cast<CHLOGrunt*>(enemy);
    kit->owner = target;
    // The owner was assigned after the kit was made, so setting the same count again is what
    // carries it over to the owner's copy.
    kit->SetCount(kit->count);
    EXPECT_EQ(s_OwnerCopy, 3);
    for (int32_t use = 0; use < 3; ++use)
    {
        // Longer than the kit's repeat time of 500 ms, so every use in the loop is ready.
        clock.m_Time += 1000;
        kit->UseOn(shooter, target, 0);
    }
    EXPECT_EQ(kit->GetCount(), 0u);
    EXPECT_EQ(s_OwnerCopy, 0) << "the owner's copy follows";
    EXPECT_FLOAT_EQ(s_Healed, 75.0f);
    EXPECT_EQ(s_PutAway, 1) << "the empty kit is put away";
    clock.m_Time += 1000;
    kit->UseOn(shooter, target, 0);
    EXPECT_FLOAT_EQ(s_Healed, 75.0f) << "an empty kit heals nothing";

    s_Level = 1;
    // At level 1 the record decides, so one pack is its 5 uses.
    kit->Refill(1);
    EXPECT_EQ(kit->GetCount(), 5u);
    kit->UseOn(shooter, target, 0);
    clock.m_Time += 100;
    // Only 100 ms later, within the 500 ms wait, so the two uses together cost one.
    kit->UseOn(shooter, target, 0);
    EXPECT_EQ(kit->GetCount(), 4u) << "not ready again within its repeat time";
    s_CanHeal = 0;
    clock.m_Time += 1000;
    kit->UseOn(shooter, target, 0);
    EXPECT_EQ(kit->GetCount(), 4u) << "a target at full health takes nothing";
    // These two statics are not reset at the start of the test, so they are put back here for a
    // repeated run.
    s_CanHeal = 1;
    s_Level = 3;
}

// Nothing updates the groups during the test, so those launched stay alive and the live count adds
// up from shot to shot: 1, then 3, 11 and 12.
TEST_F(WeaponWorld, AShotLaunchesItsRoundsAsGroupsWithATracerEverySecondShot)
{
    CoreInitRandomTables(3);
    CoreInitTrigLookupTable(4096); // the groups turn their headings through it
    CLinearBuffer buffer{1 << 18, "WeaponTest groups"};
    CParticleGroupManager groups(20, 980.0f);
    clock.m_Running = 1;
    groups.SetClock(&clock);
    // Checked before the global pointer is changed, so a failure that leaves the test here does
    // not leave the global pointing at a local manager.
    ASSERT_EQ(groups.Allocate(&buffer), 1);
    CParticleGroupManager* saved = g_pParticleGroupManager;
    g_pParticleGroupManager = &groups;

    WeaponStats rifle = MakeWeapon(WEAPON_ASSAULT_RIFLE, 30, FIREMODE_SINGLE);
    rifle.numBullets = 1;
    rifle.projectileSpeed = 90000.0f;
    // This length is what gives the rifle its tracers; the shotgun below has none set.
    rifle.lineCheckLength = 300.0f;
    CHLOWeapon* w = Weapon(rifle);
    Fire(w, 1);
    EXPECT_EQ(groups.GetLiveCount(), 1) << "one round, no tracer yet";
    const CParticleGroup* round = groups.GetGroup(0);
    EXPECT_EQ(round->m_Kind, int32_t(PGKIND_FREE_FLIGHT));
    // The mask tests only the bits of 0x910, so further flags on the group do not matter.
    EXPECT_EQ(round->m_Flags & 0x910u, 0x910u) << "the rifle's class flags and every shot's 0x10";
    EXPECT_EQ(round->m_pOwner, w);
    Fire(w, 1);
    EXPECT_EQ(groups.GetLiveCount(), 3) << "the second shot has a tracer";

    WeaponStats shotgun = MakeWeapon(WEAPON_SHOTGUN, 8, FIREMODE_SINGLE);
    shotgun.numBullets = 8;
    shotgun.projectileSpeed = 50000.0f;
    Fire(Weapon(shotgun), 1);
    EXPECT_EQ(groups.GetLiveCount(), 11) << "eight pellets, no tracer without a line-check length";

    WeaponStats empty = rifle;
    empty.numBullets = 0;
    CHLOWeapon* none = Weapon(empty);
    Fire(none, 2);
    EXPECT_EQ(groups.GetLiveCount(), 12) << "no round flies, but the tracer of the second shot starts";
    EXPECT_EQ(none->count, 28u) << "the shots still count";
    // The manager is local to this test, so the global must stop pointing at it before the test
    // returns.
    g_pParticleGroupManager = saved;
}
