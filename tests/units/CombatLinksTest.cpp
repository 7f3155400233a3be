// What rounds, grenades and deaths tell the rest of the game: a smoke grenade
// landing tells the level script where (a pointer laid over the event's
// words), a drifting flare glows on the players' screens and fades in its
// last tenth, a dead enemy with the drop flag tosses his items away as the
// level script allows, a friend calls out a fallen soldier, and a round's hit
// makes the hit soldier cry out.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "records/StatRecords.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct SentEvent
{
    int32_t code;
    int32_t words[3];
    FVEC3 point; // what a pointer in the first two words pointed at during the call
};

std::vector<SentEvent>& Sent()
{
    static std::vector<SentEvent> sent;
    return sent;
}
// The level script's answer to the drop query (-1: the block's answer stands).
int32_t& DropAnswer()
{
    static int32_t answer = -1;
    return answer;
}

int32_t Record(int32_t code, int32_t* args)
{
    SentEvent e{code, {args[0], args[1], 0}, FVEC3(0.0f, 0.0f, 0.0f)};
    if (code == HLOEVENT_SMOKE_LANDED)
    {
        const float* position = nullptr;
        std::memcpy(&position, args, sizeof position);
        e.point = FVEC3(position[0], position[1], position[2]);
    }
    if (code == GRUNTEVENT_QUERY_DROP_ITEM && DropAnswer() >= 0)
        args[2] = DropAnswer();
    Sent().push_back(e);
    return 0;
}

struct LensFlareCall
{
    FVEC3 point;
    uint32_t colour;
};
std::vector<LensFlareCall>& LensFlares()
{
    static std::vector<LensFlareCall> calls;
    return calls;
}

class CombatLinksWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedItemLinks = g_ItemLinks;
        savedWeaponLinks = g_WeaponLinks;
        savedImpactLinks = g_ImpactLinks;
        pack.Start("CombatLinksTest");
        savedClock = g_pGameClock;
        clock.m_Time = 50000;
        clock.m_FrameDelta = 0.04f;
        g_pGameClock = &clock;
        savedSender = g_pfnHLOLevelEvent;
        g_pfnHLOLevelEvent = Record;
        Sent().clear();
        LensFlares().clear();
        DropAnswer() = -1;
        ResetGruntSpeechTimers();
        LocalSide = 0;
    }
    void TearDown() override
    {
        g_pfnHLOLevelEvent = savedSender;
        g_pGameClock = savedClock;
        pack.Stop();
        g_ItemLinks = savedItemLinks;
        g_WeaponLinks = savedWeaponLinks;
        g_ImpactLinks = savedImpactLinks;
    }
    CHLOGrunt* Soldier(const char* stat, uint8_t side, const FVEC3& at)
    {
        CHLOGrunt* soldier = MakePackSoldier(stat, side, 3, HLOID(700 + bodies.size()));
        if (!soldier)
            return nullptr;
        soldier->SetDamageImmune(0);
        bodies.push_back(TrackedNew<CEnvInstance>("CombatLinksTest", MEMCAT_DEFAULT));
        soldier->instance = bodies.back().get();
        soldier->instance->SetPosition(at, 0);
        return soldier;
    }
    // An item of the pack's stat row lying in the level.
    static CHLOItem* Item(const char* stat, int32_t statType)
    {
        CHLOItem* item = MakePackItem(stat, statType, HLOFLAG_ACTIVE);
        EXPECT_NE(item, nullptr) << stat;
        return item;
    }
    // A weapon of the class made from a record of the test's own.
    CHLOWeapon* Weapon(int32_t weaponClass)
    {
        records.push_back(TrackedNew<WeaponStats>("CombatLinksTest", MEMCAT_DEFAULT));
        WeaponStats& record = *records.back();
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        record.statType = STAT_WEAPON;
        std::strcpy(record.DestroyedModelName, "-1");
        std::strcpy(record.SoundBankName, "-1");
        record.weaponClass = weaponClass;
        record.explosionRadius = -1.0f;
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_WEAPON;
        weapons.push_back(TrackedNew<CHLOWeapon>("CombatLinksTest", MEMCAT_DEFAULT, placement, &record, 0u));
        return weapons.back().get();
    }
    int32_t Count(int32_t code) const
    {
        int32_t n = 0;
        for (const SentEvent& e : Sent())
            n += e.code == code;
        return n;
    }
    static CParticleGroup Group(CHLO* owner, const FVEC3& at)
    {
        CParticleGroup group;
        std::memset(static_cast<void*>(&group), 0, sizeof group);
        group.m_State = PGSTATE_LIVE;
        group.m_pOwner = owner;
        group.m_Position = at;
        group.m_Light = 255;
        return group;
    }

    PackObjects pack;
    std::vector<TrackedPtr<CEnvInstance>> bodies;
    std::vector<TrackedPtr<WeaponStats>> records;
    std::vector<TrackedPtr<CHLOWeapon>> weapons;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    HLOLevelEventSender savedSender = nullptr;
    ItemLinks savedItemLinks{};
    WeaponLinks savedWeaponLinks{};
    ImpactLinks savedImpactLinks{};
};
} // namespace

TEST_F(CombatLinksWorld, ASmokeGrenadeTellsTheLevelScriptWhereItsSmokeRises)
{
    // A smoke grenade whose fuse ran out where it lies: the smoke rises 10
    // above it (no ground below in this world), and the script reads the
    // point through the pointer laid over the block's first two words.
    CHLOWeapon* smoke = Weapon(WEAPON_SMOKE_GRENADE);
    CParticleGroup group = Group(smoke, FVEC3(120.0f, 35.0f, -40.0f));
    ProjectileImpactCallback(&group, nullptr);
    ASSERT_EQ(Count(HLOEVENT_SMOKE_LANDED), 1);
    const SentEvent& landed = Sent().back();
    EXPECT_FLOAT_EQ(landed.point.x, 120.0f);
    EXPECT_FLOAT_EQ(landed.point.y, 45.0f);
    EXPECT_FLOAT_EQ(landed.point.z, -40.0f);

    // Other rounds that end their flight tell the script nothing.
    for (int32_t weaponClass : {WEAPON_ASSAULT_RIFLE, WEAPON_GRENADE, WEAPON_PHOS_GRENADE})
    {
        CParticleGroup round = Group(Weapon(weaponClass), FVEC3(0.0f, 0.0f, 0.0f));
        ProjectileImpactCallback(&round, nullptr);
    }
    EXPECT_EQ(Count(HLOEVENT_SMOKE_LANDED), 1);
}

TEST_F(CombatLinksWorld, ADriftingFlareGlowsOnThePlayersScreensAndFadesInItsLastTenth)
{
    g_ImpactLinks.lensFlare = [](const FVEC3& point, uint32_t colour) {
        LensFlares().push_back({point, colour});
    };
    CParticleGroup flare = Group(nullptr, FVEC3(10.0f, 900.0f, 20.0f));
    flare.m_StartTime = 50000;
    flare.m_Lifetime = 15000;
    const struct
    {
        uint32_t age;
        uint32_t colour;
    } cases[] = {
        {0, 0xCCFFE6B2u},     // full brightness (alpha 204)
        {13000, 0xCCFFE6B2u}, // still below 0.9 of its life
        {14250, 0x66FFE6B2u}, // 0.95: half of 204
        {15000, 0x00FFE6B2u}, // burnt out
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.age);
        LensFlares().clear();
        clock.m_Time = 50000 + c.age;
        FlareCallback(&flare);
        ASSERT_EQ(LensFlares().size(), 1u) << "one lens flare a step, for every player's screen";
        EXPECT_EQ(LensFlares()[0].colour & 0xFFFFFFu, 0xFFE6B2u);
        EXPECT_NEAR(double(LensFlares()[0].colour >> 24), double(c.colour >> 24), 1.0) << "its brightness";
        EXPECT_FLOAT_EQ(LensFlares()[0].point.y, 900.0f) << "at the flare";
    }
}

TEST_F(CombatLinksWorld, ADeadEnemyWithTheDropFlagTossesHisItemsAsTheScriptAllows)
{
    const struct
    {
        const char* name;
        uint8_t side;
        int32_t flag;
        int32_t answer; // the script's answer to each drop query (-1: none)
        int32_t dropped;
    } cases[] = {
        {"an enemy with the flag", 1, 1, -1, 1},
        {"an enemy without it", 1, 0, -1, 0},
        {"a friend with it", 0, 1, -1, 0},
        {"the script keeps each item", 1, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sent().clear();
        DropAnswer() = c.answer;
        CHLOGrunt* soldier =
            Soldier(c.side ? "Enemy_Soldier" : "SAS_Rifleman", c.side, FVEC3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(soldier, nullptr);
        // A rifle in his hand, a key and a hand grenade in his slots.
        soldier->EquipItem(soldier->AddInventoryItem(Item("M16", STAT_WEAPON), 1, 0));
        soldier->AddInventoryItem(Item("Gate_Key", STAT_KEY), 1, 0);
        soldier->AddInventoryItem(Item("Grenade", STAT_WEAPON), 1, 0);
        if (c.flag)
            soldier->unitFlags |= UNIT_DROP_INVENTORY;
        // What he carries that may leave him: all but the FIST, the kits
        // and the hand grenades, which stay in his slots.
        std::vector<CHLOItem*> loose, kept;
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        {
            CHLOItem* item = soldier->inventory[i];
            if (!item)
                continue;
            const bool stays = item->WeaponClass() == WEAPON_FIST || item->StatType() == STAT_MEDI_KIT ||
                               item->IsHandGrenade();
            (stays ? kept : loose).push_back(item);
        }
        ASSERT_EQ(loose.size(), 2u);
        ASSERT_FALSE(kept.empty());
        soldier->ApplyHit(soldier->health + 1.0f, nullptr);
        ASSERT_LE(soldier->health, 0.0f);
        for (CHLOItem* item : loose)
        {
            EXPECT_EQ(item->owner == nullptr, c.dropped == 1);
            EXPECT_EQ(item->IsActive() != 0, c.dropped == 1) << "a dropped item lies in the world, active";
        }
        EXPECT_EQ(Count(GRUNTEVENT_ITEM_DROPPED), c.dropped ? int32_t(loose.size()) : 0);
        for (CHLOItem* item : kept)
            EXPECT_EQ(item->owner, soldier) << "the FIST, the kits and the hand grenades stay with him";
        if (c.dropped)
        {
            EXPECT_EQ(soldier->heldItem, nullptr) << "his hand is empty after the drop";
        }
    }
}

TEST_F(CombatLinksWorld, AFriendWithinReachCallsOutAFallenSoldier)
{
    CHLOGrunt* fallen = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOGrunt* near = Soldier("SAS_Rifleman", 0, FVEC3(1500.0f, 0.0f, 0.0f));
    CHLOGrunt* far = Soldier("SAS_Rifleman", 0, FVEC3(2500.0f, 0.0f, 0.0f));
    ASSERT_TRUE(fallen && near && far);
    near->lastSpeechTime = far->lastSpeechTime = 0;
    fallen->ApplyHit(fallen->health + 1.0f, nullptr);
    EXPECT_EQ(near->lastSpeechTime, clock.m_Time) << "the friend within 2000 says the man-down line";
    EXPECT_EQ(far->lastSpeechTime, 0u);

    // An enemy's death makes no call among his friends.
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 100.0f));
    CHLOGrunt* enemyMate = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 300.0f));
    ASSERT_TRUE(enemy && enemyMate);
    enemyMate->lastSpeechTime = 0;
    clock.m_Time += 1000;
    enemy->ApplyHit(enemy->health + 1.0f, nullptr);
    EXPECT_EQ(enemyMate->lastSpeechTime, 0u);
}

TEST_F(CombatLinksWorld, ARoundThatHurtsMakesTheHitRemarkAndOneThatKillsTheDeathCry)
{
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOGrunt* friendly = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 500.0f));
    ASSERT_TRUE(enemy && friendly);
    // A light round on the enemy: the other sides' hit timer is used up.
    enemy->ReactToIncomingFire(0.0f, 0, 1, WEAPON_ASSAULT_RIFLE, nullptr, nullptr);
    ASSERT_GT(enemy->health, 0.0f);
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_HIT_OTHER], clock.m_Time);
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_DEATH_CRY], 0u);

    // A friend hit says his line (his own timer).
    friendly->lastSpeechTime = 0;
    friendly->ReactToIncomingFire(0.0f, 0, 1, WEAPON_ASSAULT_RIFLE, nullptr, nullptr);
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_HIT_OWN], clock.m_Time);
    EXPECT_EQ(friendly->lastSpeechTime, clock.m_Time);

    // The round that kills cries once; another round on the body says nothing.
    clock.m_Time += 2000;
    enemy->ReactToIncomingFire(0.0f, 21, 10000, WEAPON_ASSAULT_RIFLE, nullptr, nullptr);
    ASSERT_LE(enemy->health, 0.0f);
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_DEATH_CRY], clock.m_Time);
    EXPECT_EQ(enemy->lastSpeechTime, clock.m_Time);
    clock.m_Time += 2000;
    enemy->ReactToIncomingFire(0.0f, 21, 100, WEAPON_ASSAULT_RIFLE, nullptr, nullptr);
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_DEATH_CRY], clock.m_Time - 2000);
}

TEST_F(CombatLinksWorld, OnlyAnItemThatCanLeaveHisSlotsIsDropped)
{
    // A kit and a hand grenade never leave the slots, and an item he does not
    // carry is not his to drop: none of them is tossed or reported dropped.
    CHLOGrunt* soldier = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(soldier, nullptr);
    CHLOItem* grenade = soldier->AddInventoryItem(Item("Grenade", STAT_WEAPON), 1, 0);
    CHLOItem* kit = soldier->AddInventoryItem(Item("MediKit", STAT_MEDI_KIT), 1, 0);
    CHLOItem* lying = Item("Pistol", STAT_WEAPON);
    ASSERT_TRUE(grenade && kit && lying);
    for (CHLOItem* item : {grenade, kit, lying})
        EXPECT_EQ(soldier->DropItem(item, 0), 0);
    EXPECT_EQ(Count(GRUNTEVENT_ITEM_DROPPED), 0);
    EXPECT_EQ(grenade->owner, soldier);
    EXPECT_EQ(kit->owner, soldier);
    CHLOItem* pistol = soldier->AddInventoryItem(lying, 1, 0);
    ASSERT_EQ(pistol, lying);
    EXPECT_EQ(soldier->DropItem(pistol, 0), 1);
    EXPECT_EQ(Count(GRUNTEVENT_ITEM_DROPPED), 1);
}
