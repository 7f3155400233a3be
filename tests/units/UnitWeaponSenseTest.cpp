// What a soldier weighs about the weapon in his hand before he fires: a friend
// in the blast of his rocket, a weapon that lobs its shot (he aims up along
// the arc), and the reach inside which a tank's gun is no use.

#include "Tessaro3/Base/Random.h"
#include "units/GruntTestWorld.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class UnitWeaponSense : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // The view cone reads the sine table.
        CoreInitTrigLookupTable(4096);
    }
    void TearDown() override
    {
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    CHLOGrunt* At(const char* stat, uint8_t side, const FVEC3& point)
    {
        CHLOGrunt* made = Place(stat, side, 3);
        if (made)
            made->instance->SetPosition(point, 0);
        return made;
    }
    // The weapon of the pack (its record copied, its class changed) in his hand.
    CHLOItem* InHand(CHLOGrunt* soldier, const char* stat, int32_t weaponClass)
    {
        CHLOItem* item = WeaponOfClass(stat, weaponClass);
        if (!item)
            return nullptr;
        soldier->AddInventoryItem(item, 1, 1);
        soldier->EquipItem(item);
        return soldier->GetCurrentItem() == item ? item : nullptr;
    }
};

// A tank (or a jeep) whose gun seat holds the gun given.
class GunVehicle : public CHLOVehicle
{
public:
    GunVehicle(const HLOPlacement& placement, const VehicleStats* record, int32_t kind, CHLOItem* seatGun)
        : CHLOVehicle(placement, record), propulsion(kind), gun(seatGun)
    {
        body = TrackedNew<CEnvInstance>("GunVehicle", MEMCAT_DEFAULT);
        instance = body.get();
        instance->SetPosition(FVEC3(0, 0, 0), 0);
        health = 100.0f;
    }
    ~GunVehicle() override { instance = nullptr; }
    int32_t GetPropulsion() override { return propulsion; }
    CHLOItem* GetSeatWeapon(int32_t) override { return gun; }

    int32_t propulsion;
    CHLOItem* gun;
    TrackedPtr<CEnvInstance> body;
};
} // namespace

TEST_F(UnitWeaponSense, ARocketWaitsWhileAFriendStandsInItsBlast)
{
    CHLOGrunt* shooter = At("SAS_Heavy", 0, FVEC3(0, 0, 0));
    CHLOGrunt* enemy = At("Enemy_Soldier", 1, FVEC3(0, 0, 2000));
    CHLOGrunt* friendly = At("SAS_Sniper", 0, FVEC3(0, 0, 0));
    CHLOGrunt* enemyShooter = At("Enemy_Soldier", 1, FVEC3(0, 0, 4000));
    // An ally: a man of a side that is not the squad's and not hostile to it.
    CHLOGrunt* ally = At("Enemy_Soldier", 2, FVEC3(0, 0, 9000));
    ASSERT_TRUE(shooter && enemy && friendly && enemyShooter && ally);
    auto record =
        std::make_unique<WeaponStats>(*static_cast<const WeaponStats*>(Item("LAW", STAT_WEAPON)->stat));
    record->explosionRadius = 500.0f;
    struct Case
    {
        CHLOGrunt* shooter;
        CHLO* target;
        CHLOGrunt* beside;
        float fromTarget;
        int32_t near;
    };
    const Case cases[] = {
        {shooter, enemy, friendly, 300.0f, 1},
        {shooter, enemy, friendly, 700.0f, 0},
        {shooter, enemy, friendly, 499.0f, 1},
        {shooter, enemy, friendly, 501.0f, 0},
        {shooter, enemy, ally, 300.0f, 1},
        {shooter, enemy, ally, 700.0f, 0},
        // The enemy's rocket men do not care.
        {enemyShooter, friendly, friendly, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        friendly->instance->SetPosition(FVEC3(0, 0, 9000), 0);
        ally->instance->SetPosition(FVEC3(0, 0, 9000), 0);
        if (c.beside != c.target)
            c.beside->instance->SetPosition(enemy->GetPosition() - FVEC3(0, 0, c.fromTarget), 0);
        EXPECT_EQ(c.shooter->FriendNearTarget(record.get(), c.target), c.near)
            << (c.beside == ally ? "an ally " : "a squad mate ") << c.fromTarget;
    }
    // A weapon without a blast (its radius -100) reaches no friend beside
    // the target.
    friendly->instance->SetPosition(enemy->GetPosition() - FVEC3(0, 0, 50.0f), 0);
    record->explosionRadius = -100.0f;
    EXPECT_EQ(shooter->FriendNearTarget(record.get(), enemy), 0);
}

TEST_F(UnitWeaponSense, AWeaponThatLobsAimsUpAlongItsArcBeyondAThousand)
{
    struct Case
    {
        const char* what;
        const char* stat;
        int32_t weaponClass;
        float distance;
        bool lobs;
    };
    const Case cases[] = {
        {"a rifle far off", "M16", WEAPON_ASSAULT_RIFLE, 3000.0f, false},
        {"a grenade launcher far off", "M203", WEAPON_GRENADE_LAUNCHER, 3000.0f, true},
        {"a grenade launcher close", "M203", WEAPON_GRENADE_LAUNCHER, 800.0f, false},
        {"a flare gun far off", "M203", WEAPON_FLARE_GUN, 3000.0f, true},
        {"an anti-tank rocket far off", "M203", WEAPON_ANTI_TANK, 3000.0f, false},
    };
    // The pitch (up is negative) at which he aims with the weapon at a man
    // standing at the distance.
    auto aim = [this](const char* stat, int32_t weaponClass, float distance, int32_t* indirect)
    {
        CHLOGrunt* soldier = At("Enemy_Soldier", 1, FVEC3(0, 0, 0));
        CHLOGrunt* enemy = At("SAS_Rifleman", 0, FVEC3(0, 0, distance));
        EXPECT_TRUE(soldier && enemy && InHand(soldier, stat, weaponClass));
        if (!soldier || !enemy || !soldier->GetCurrentItem())
            return 0.0f;
        soldier->SetRotation(FVEC3(0, 0, 0));
        soldier->unitFlags |= UNIT_AI_ACTIVE;
        soldier->TrackThreat(enemy, 1);
        soldier->SetEngageTarget(enemy);
        soldier->FaceEnemy();
        if (indirect)
            *indirect = soldier->HasIndirectWeapon();
        soldier->SetActive(0);
        enemy->SetActive(0);
        return soldier->faceAngles.x;
    };
    for (const Case& c : cases)
    {
        const float level = aim("M16", WEAPON_ASSAULT_RIFLE, c.distance, nullptr);
        int32_t indirect = 0;
        const float pitch = aim(c.stat, c.weaponClass, c.distance, &indirect);
        EXPECT_EQ(pitch < level - 1.0f, c.lobs) << c.what << ": pitch " << pitch << ", level " << level;
        EXPECT_EQ(indirect, c.weaponClass != WEAPON_ASSAULT_RIFLE && c.weaponClass != WEAPON_ANTI_TANK)
            << c.what;
    }
}

TEST_F(UnitWeaponSense, ATanksGunnerHasNoUseForWhatStandsInsideHisGunsReach)
{
    CHLOItem* cannon = WeaponOfClass("Tank_Cannon", WEAPON_ANTI_TANK);
    ASSERT_NE(cannon, nullptr);
    const_cast<WeaponStats*>(static_cast<const WeaponStats*>(cannon->stat))->column73Range = 1000.0f;
    PropulsionStats propulsion{};
    BaseVehicleStats base{};
    VehicleStats stats{};
    base.crewSize = 3;
    base.propulsion = &propulsion;
    stats.statType = STAT_MACHINE;
    stats.name = const_cast<char*>("Tank");
    stats.baseStats = &base;
    stats.weaponSlotCount = 1;
    struct Case
    {
        const char* what;
        int32_t kind;
        int32_t seat;
        float distance;
        int32_t inside;
    };
    const Case cases[] = {
        {"a tank's gunner, close", PROPULSION_TRACKS, 1, 500.0f, 1},
        {"a tank's gunner, far", PROPULSION_TRACKS, 1, 1500.0f, 0},
        {"a tank's driver, close", PROPULSION_TRACKS, 0, 500.0f, 0},
        {"a jeep's gunner, close", PROPULSION_WHEELS, 1, 500.0f, 0},
    };
    for (const Case& c : cases)
    {
        propulsion.propulsionType = c.kind;
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_VEHICLE;
        placement.bytes[0] = 1;
        placement.id = 990;
        TrackedPtr<GunVehicle> tank =
            TrackedNew<GunVehicle>("UnitWeaponSense", MEMCAT_DEFAULT, placement, &stats, c.kind, cannon);
        CHLOGrunt* gunner = Place("Enemy_Soldier", 1, 3);
        CHLOGrunt* enemy = At("SAS_Rifleman", 0, FVEC3(0, 0, c.distance));
        ASSERT_TRUE(gunner && enemy);
        tank->crew[c.seat] = gunner;
        gunner->vehicle = tank.get();
        EXPECT_EQ(gunner->IsInsideGunMinRange(enemy), c.inside) << c.what;
        EXPECT_EQ(gunner->IsTargetCandidate(enemy, 1), 1 - c.inside) << c.what;
        EXPECT_EQ(gunner->IsTargetCandidate(enemy, 0), 1) << c.what;
        tank->crew[c.seat] = nullptr;
        gunner->vehicle = nullptr;
        gunner->SetActive(0);
        enemy->SetActive(0);
    }
}

// The joint he aims at by what cover leaves of his enemy in sight (the joint
// bits his scan found): the chest while seen, else the next seen joint above;
// the other sides start from the hips.
TEST_F(UnitWeaponSense, TheAimJointMovesToWhatCoverLeavesInSight)
{
    constexpr uint32_t ALL = 0x3FFFE0;             // joints 5 to 21
    constexpr uint32_t ABOVE_LOW_COVER = 0x300000; // only the neck and head
    constexpr uint32_t LEGS_ONLY = 0x0007E0;       // joints 5 to 10
    struct Case
    {
        const char* what;
        uint8_t side;
        uint32_t seen;
        int32_t first; // PickFirstVisibleJoint's joint, -1 none
        int32_t next;  // PickNextAimJoint's from the first joint of his side
    };
    const Case cases[] = {
        {"squad, in the open", 0, ALL, 17, 17},
        {"squad, behind low cover", 0, ABOVE_LOW_COVER, 20, 20},
        {"squad, only his legs", 0, LEGS_ONLY, 5, -1},
        {"squad, nothing seen", 0, 0, -1, -1},
        {"enemy, in the open", 1, ALL, 5, 17},
        {"enemy, behind low cover", 1, ABOVE_LOW_COVER, 20, 20},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* soldier = At(c.side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", c.side, FVEC3(0, 0, 0));
        ASSERT_NE(soldier, nullptr);
        soldier->SelectAimJoint();
        const int32_t start = soldier->aimBone;
        soldier->jointMask = c.seen;
        EXPECT_EQ(soldier->PickFirstVisibleJoint() ? soldier->aimBone : -1, c.first) << c.what;
        soldier->aimBone = start;
        EXPECT_EQ(soldier->PickNextAimJoint() ? soldier->aimBone : -1, c.next) << c.what;
        soldier->ResetAimJoints();
        EXPECT_EQ(soldier->aimBone, 17) << c.what;
        EXPECT_EQ(soldier->jointMask, 0u) << c.what;
        soldier->SetActive(0);
    }
}
