// Soldiers made by the game's factory from the demo pack's stat tables take
// damage by the region hit and their class, die once, are gibbed, burn, and
// answer the death queries by the time since they died.

#include "units/soldier/HLOGrunt.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/HLOFactory.h"
#include "records/StatRecords.h"
#include "support/files/PackObjects.h"
#include "support/world/SquadWorld.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The level events reported since the test began, each kept as {code, first argument, second
// argument}. The list is a function static because the hook that fills it is a lambda without
// captures, which cannot reach a member of the fixture.
std::vector<std::vector<int32_t>>& Sent()
{
    static std::vector<std::vector<int32_t>> sent;
    return sent;
}

class GruntDamageWorld : public ::testing::Test, public SquadWorldParts
{
protected:
    void SetUp() override
    {
        Start("GruntDamageTest", 5000);
        // The list outlives a single test, so without this Kills() would also count the deaths of
        // the test before.
        Sent().clear();
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            // The second argument is read only for a kill, where the tests expect the killer's id.
            // For other codes args[1] is not touched and a 0 stands in its place.
            Sent().push_back({code, args[0], code == HLOEVENT_UNIT_KILLED ? args[1] : 0});
            return 0;
        };
    }
    void TearDown() override { Stop(); }
    // Friendly damage on: the own side can be hurt too.
    CHLOGrunt* Soldier(const char* stat, uint8_t side)
    {
        CHLOGrunt* made = Placed(stat, side, HLOID(600 + bodies.size()));
        if (made)
            made->SetDamageImmune(0);
        return made;
    }
    int32_t Kills() const
    {
        int32_t n = 0;
        // The comparison yields 0 or 1, so the sum is the number of kill events, whoever died.
        for (const auto& e : Sent())
            n += e[0] == HLOEVENT_UNIT_KILLED;
        return n;
    }
};
} // namespace

TEST_F(GruntDamageWorld, ARoundsDamageIsWeightedByTheJointHitTheSideAndTheSoldiersClass)
{
    // The factors multiply. A head hit counts 4, halved to 2 on the own side. The halving is for
    // the head alone: joint 15 still counts 2 for a rifleman of side 0, as the spine does for an
    // enemy. Joint 9 counts 1 by itself, so the last two classes show their own factor bare, 1.5
    // and 0.7.
    const struct
    {
        const char* stat;
        uint8_t side;
        int32_t joint;
        float factor; // of the round's damage taken from his health
    } cases[] = {
        {"Enemy_Soldier", 1, 0, 1.0f},                              // root
        {"Enemy_Soldier", 1, 7, 1.0f},                              // a calf
        {"Enemy_Soldier", 1, 12, 1.0f},                             // a thigh
        {"Enemy_Soldier", 1, 13, 2.0f},                             // a clavicle
        {"Enemy_Soldier", 1, 17, 2.0f},                             // the spine
        {"Enemy_Soldier", 1, 20, 4.0f},                             // the neck
        {"Enemy_Soldier", 1, 21, 4.0f},                             // the head
        {"SAS_Rifleman", 0, 21, 2.0f},                              // the own side's heads count half
        {"SAS_Rifleman", 0, 15, 2.0f},  {"SAS_Sniper", 0, 9, 1.5f}, // snipers take half as much again
        {"SAS_Heavy", 0, 9, 0.7f},                                  // heavy weapons men less
    };
    for (const auto& c : cases)
    {
        CHLOGrunt* soldier = Soldier(c.stat, c.side);
        ASSERT_NE(soldier, nullptr) << c.stat;
        // A rookie: his experience leaves the round as it is.
        soldier->expLevel = 0;
        const float before = soldier->health;
        // The heaviest case takes 5 x 4 = 20. With more health than that nobody dies here, and the
        // loss is not cut short by health stopping at 0.
        ASSERT_GT(before, 20.0f) << c.stat;
        // No shooter is given, so the rules about who fired, and from which side, stay out of the
        // result.
        soldier->ReactToIncomingFire(0.0f, c.joint, 5, WEAPON_ASSAULT_RIFLE, nullptr, nullptr);
        EXPECT_FLOAT_EQ(before - soldier->health, 5.0f * c.factor) << c.stat << " joint " << c.joint;
    }
}

TEST_F(GruntDamageWorld, ArmourExperienceAndTheDifficultyWeighARoundBySide)
{
    // The difficulty doubles what the player's side takes.
    const auto savedDifficulty = g_ImpactLinks.difficultyFactor;
    // The hook is global, so the saved one is put back once the cases are through.
    g_ImpactLinks.difficultyFactor = [] { return 2.0f; };
    // The order is joint, difficulty, experience, then armour, which is subtracted and not
    // multiplied. An enemy's chest: 5 x 2 = 10, less 4 is 6. His head: 5 x 4 = 20, less 9 is 11.
    // With armour of 100 the cap leaves 15 percent of 20, which is 3. The last case fixes the
    // order: 5 x 2 x 2 = 20, x 0.9 = 18, less 6 is 12, whereas armour before experience would give
    // (20 - 6) x 0.9 = 12.6.
    const struct
    {
        const char* what;
        const char* stat;
        uint8_t side;
        int32_t joint;
        uint16_t bodyArmour, headArmour;
        int32_t level; // experience (the pack's Expert, 5, takes 0.9 of a hit)
        float taken;   // of a round of 5
    } cases[] = {
        {"an enemy's limb", "Enemy_Soldier", 1, 9, 0, 0, 0, 5.0f},
        {"an enemy's chest under body armour", "Enemy_Soldier", 1, 15, 4, 0, 0, 6.0f},
        {"an enemy's limb beside body armour", "Enemy_Soldier", 1, 9, 4, 9, 0, 5.0f},
        {"an enemy's head under a helmet", "Enemy_Soldier", 1, 21, 4, 9, 0, 11.0f},
        {"armour never takes more than 85 percent", "Enemy_Soldier", 1, 21, 0, 100, 0, 3.0f},
        {"an enemy's experience does not toughen him", "Enemy_Soldier", 1, 9, 0, 0, 5, 5.0f},
        {"the player's side at the difficulty", "SAS_Rifleman", 0, 9, 0, 0, 0, 10.0f},
        {"the player's side toughened by experience", "SAS_Rifleman", 0, 9, 0, 0, 5, 9.0f},
        {"the player's side: experience, then armour", "SAS_Rifleman", 0, 15, 6, 0, 5, 12.0f},
    };
    for (const auto& c : cases)
    {
        CHLOGrunt* soldier = Soldier(c.stat, c.side);
        ASSERT_NE(soldier, nullptr) << c.what;
        // kindCountB lessens a hit on the chest and kindCountA one on the head. The limb case sets
        // both, to show that neither helps at joint 9.
        soldier->kindCountB = c.bodyArmour;
        soldier->kindCountA = c.headArmour;
        soldier->expLevel = c.level;
        const float before = soldier->health;
        soldier->ReactToIncomingFire(0.0f, c.joint, 5, WEAPON_ASSAULT_RIFLE, nullptr, nullptr);
        EXPECT_FLOAT_EQ(before - soldier->health, c.taken) << c.what;
    }
    g_ImpactLinks.difficultyFactor = savedDifficulty;
}

TEST_F(GruntDamageWorld, AFlareRoundSetsHimAlightEvenWhenItKillsHim)
{
    CHLOGrunt* shooter = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    ASSERT_TRUE(shooter && enemy);
    // A round of 1000 is far beyond his health, so the burning checked below has to be set on the
    // same hit that kills him.
    enemy->ReactToIncomingFire(0.0f, 17, 1000, WEAPON_FLARE_GUN, shooter, nullptr);
    EXPECT_EQ(enemy->health, 0.0f);
    EXPECT_FLOAT_EQ(enemy->burnLevel, 1.0f);
    // The clock does not move during the test, so the end of the burning can be reckoned from the
    // present time: 5000 ms after the hit.
    EXPECT_EQ(enemy->burnEndTime, clock.m_Time + 5000u);
}

TEST_F(GruntDamageWorld, ALethalHitKillsOnceRecordsTheKillerAndALaterHitDoesNothing)
{
    CHLOGrunt* shooter = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    ASSERT_TRUE(shooter && enemy);
    // The death gets a time of its own, so that a later change of deathTime would show.
    clock.m_Time = 7000;
    enemy->ReactToIncomingFire(0.0f, 21, 1000, WEAPON_ASSAULT_RIFLE, shooter, nullptr);
    // Health stops at exactly 0 however large the hit, which is why the tests can compare it with
    // equality.
    EXPECT_EQ(enemy->health, 0.0f);
    EXPECT_EQ(enemy->killer, shooter);
    EXPECT_EQ(enemy->deathTime, 7000u);
    ASSERT_EQ(Kills(), 1);
    for (const auto& e : Sent())
        if (e[0] == HLOEVENT_UNIT_KILLED)
        {
            EXPECT_EQ(e[1], enemy->GetId());
            EXPECT_EQ(e[2], shooter->GetId());
        }
    EXPECT_EQ(shooter->counters[1], 1u); // a hit scored
    EXPECT_EQ(shooter->counters[2], 1u); // ... on the head

    clock.m_Time = 8000;
    // This hit comes 1000 ms after the death and must send no second kill event nor move
    // deathTime, since the death queries count from that time.
    enemy->ApplyHit(50.0f, shooter);
    EXPECT_EQ(Kills(), 1);
    EXPECT_EQ(enemy->deathTime, 7000u);
    // Only 1000 ms have passed since he died at 7000, which still counts as recent. At 10000 it is
    // 3000 ms and no longer does, so the limit lies somewhere between the two.
    EXPECT_EQ(enemy->DiedRecently(), 1);
    clock.m_Time = 10000;
    EXPECT_EQ(enemy->DiedRecently(), 0);
}

TEST_F(GruntDamageWorld, AGibNeedsDamageOfAtLeastHisHealth)
{
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    ASSERT_NE(enemy, nullptr);
    const float health = enemy->health;
    // One point short of his health is refused outright: TryGib returns 0 and takes nothing from
    // him, so it is no ordinary hit when it fails.
    EXPECT_EQ(enemy->TryGib(health - 1.0f, 0, nullptr, 0), 0);
    EXPECT_EQ(enemy->health, health);
    EXPECT_TRUE(enemy->IsActive());
    // Damage exactly equal to his health is enough, so the limit itself belongs to the gib.
    EXPECT_EQ(enemy->TryGib(health, 0, nullptr, 0), 1);
    EXPECT_EQ(enemy->health, 0.0f);
    EXPECT_NE(enemy->flags3 & GRUNT3_KILLED, 0u);
    EXPECT_FALSE(enemy->IsActive()); // his body burst

    CHLOGrunt* own = Soldier("SAS_Rifleman", 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->TryGib(own->health, 0, nullptr, 0), 1);
    EXPECT_TRUE(own->IsActive()); // the own side keeps his body
}

TEST_F(GruntDamageWorld, AFriendlyBlastOnACrawlingSoldierOfTheOwnSideCountsAQuarter)
{
    CHLOGrunt* friendly = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* crawler = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* standing = Soldier("SAS_Rifleman", 0);
    ASSERT_TRUE(friendly && crawler && standing);
    crawler->stance = STANCE_CRAWL;
    standing->stance = STANCE_WALK;
    const FVEC3 up(0.0f, 1.0f, 0.0f);
    // The three men come from the same stat row, so the crawler's starting health serves for the
    // standing man too.
    const float before = crawler->health;
    // The crawler loses 40 x 0.25 = 10 and the standing man 40 x 0.5 = 20, so a blast from the own
    // side is already halved before the stance halves it again.
    crawler->TakeDamage(&up, 40.0f, 0.2f, friendly, 0);
    EXPECT_FLOAT_EQ(before - crawler->health, 10.0f);
    standing->TakeDamage(&up, 40.0f, 0.2f, friendly, 0);
    EXPECT_FLOAT_EQ(before - standing->health, 20.0f);
    // Both hits are credited to the man who caused them, although the victims are on his own side.
    EXPECT_EQ(friendly->counters[1], 2u);
}

TEST_F(GruntDamageWorld, AnIncendiaryBlastKillsAnEnemyButOnlySetsAFriendBurning)
{
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    CHLOGrunt* own = Soldier("SAS_Rifleman", 0);
    ASSERT_TRUE(enemy && own);
    const FVEC3 up(0.0f, 1.0f, 0.0f);
    // The damage passed is 0, so what happens comes from the blast strength of 0.45 and the last
    // argument, 1, which makes the blast incendiary.
    enemy->TakeDamage(&up, 0.0f, 0.45f, nullptr, 1);
    EXPECT_EQ(enemy->health, 0.0f);
    EXPECT_FLOAT_EQ(enemy->burnLevel, 1.0f);

    const float before = own->health;
    own->TakeDamage(&up, 0.0f, 0.45f, nullptr, 1);
    EXPECT_EQ(own->health, before);
    // The friend keeps all his health and is only given a burn that builds up, where the enemy was
    // fully alight at once.
    EXPECT_FLOAT_EQ(own->burnRampTime, 1.0f);
    EXPECT_FLOAT_EQ(own->burnRate, 0.5f);
}

TEST_F(GruntDamageWorld, AFallenFriendCanBeSavedForThreeMinutesAndIsThenReallyDead)
{
    CHLOGrunt* own = Soldier("SAS_Rifleman", 0);
    ASSERT_NE(own, nullptr);
    clock.m_Time = 10000;
    // Five points more than he has: the surplus is dropped and health ends at 0, which the
    // time-based queries below rely on.
    own->ApplyHit(own->health + 5.0f, nullptr);
    ASSERT_EQ(own->health, 0.0f);
    // Times are counted from the death at 10000. He can be saved while less than 180000 ms have
    // passed and is really dead once more than that have, so at exactly 180000 both queries answer
    // 0.
    const struct
    {
        uint32_t since;
        int32_t savable;
        int32_t reallyDead;
    } cases[] = {
        {0, 1, 0}, {179999, 1, 0}, {180000, 0, 0}, {180001, 0, 1}, {500000, 0, 1},
    };
    for (const auto& c : cases)
    {
        clock.m_Time = 10000 + c.since;
        EXPECT_EQ(own->IsDeadLongEnough(), c.savable) << c.since;
        EXPECT_EQ(own->IsReallyDead(), c.reallyDead) << c.since;
    }
    // A heal brings him back from it.
    own->Heal(30.0f);
    // The clock still stands at 510000, far past the limit, so it is the heal and not the time
    // that changes the answer.
    EXPECT_EQ(own->IsReallyDead(), 0);

    // An enemy is really dead at once; SetReallyDead dates a death back.
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    ASSERT_NE(enemy, nullptr);
    enemy->ApplyHit(enemy->health, nullptr);
    // No time has passed since the hit, so the three minutes are not granted to an enemy.
    EXPECT_EQ(enemy->IsReallyDead(), 1);
    CHLOGrunt* other = Soldier("SAS_Sniper", 0);
    ASSERT_NE(other, nullptr);
    // He was unhurt until now. The call both empties his health and puts his death more than
    // 180000 ms into the past, so he is beyond saving without the clock being moved.
    other->SetReallyDead();
    EXPECT_EQ(other->health, 0.0f);
    EXPECT_EQ(other->IsReallyDead(), 1);
    EXPECT_EQ(other->IsDeadLongEnough(), 0);
}

TEST_F(GruntDamageWorld, AHardFallKillsAndAMiddlingOneWoundsByTheHeightPast500)
{
    CHLOGrunt* hard = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* middling = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* soft = Soldier("SAS_Rifleman", 0);
    ASSERT_TRUE(hard && middling && soft);
    // All three share a stat row, so the unhurt man's health is the starting value for the
    // middling one as well.
    const float health = soft->health;
    hard->FallImpact(1200.0f);
    EXPECT_EQ(hard->health, 0.0f);
    middling->FallImpact(700.0f);
    // (700 - 500) x 0.35, a quarter of it for a soldier no player controls.
    EXPECT_FLOAT_EQ(health - middling->health, 200.0f * 0.35f * 0.25f);
    // Past 500 the excess is stored, 700 - 500 = 200. The soft landing below 500 stores its full
    // 300, so the larger number here is not the harder fall.
    EXPECT_FLOAT_EQ(middling->lastLandingStrength, 200.0f);
    soft->FallImpact(300.0f);
    EXPECT_EQ(soft->health, health);
    EXPECT_FLOAT_EQ(soft->lastLandingStrength, 300.0f);
}

TEST_F(GruntDamageWorld, AComputerSoldiersRoundDoesHisOwnSideNoHarmAPlayersDoes)
{
    CHLOGrunt* shooter = Soldier("Enemy_Soldier", 1);
    CHLOGrunt* comrade = Soldier("Enemy_Soldier", 1);
    ASSERT_TRUE(shooter && comrade);
    const float before = comrade->health;
    comrade->ReactToIncomingFire(0.0f, 17, 5, WEAPON_ASSAULT_RIFLE, shooter, nullptr);
    EXPECT_FLOAT_EQ(comrade->health, before);
    // The counter belongs to the man who was hit, not to the shooter, and rises even though no
    // health was lost.
    EXPECT_EQ(comrade->counters[6], 1u) << "the hit is still counted";
}

TEST_F(GruntDamageWorld, AnEnemyShotFromBehindIsAlarmedAndHuntsHisAttacker)
{
    CHLOGrunt* shooter = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    ASSERT_TRUE(shooter && enemy);
    enemy->SetActive(1);
    enemy->alertness = ALERTNESS_RELAXED;
    // He must start without a target, or the check after the shot could pass on one he already
    // had.
    ASSERT_EQ(enemy->target, nullptr);
    // Events from placing and activating the soldiers are thrown away, so an alert found below can
    // only come from this shot.
    Sent().clear();
    enemy->ReactToIncomingFire(0.0f, 17, 5, WEAPON_ASSAULT_RIFLE, shooter, nullptr);
    EXPECT_GT(enemy->health, 0.0f);
    EXPECT_EQ(enemy->alertness, ALERTNESS_WARY);
    EXPECT_EQ(enemy->target, shooter);
    EXPECT_EQ(enemy->behaviour, BEHAVIOUR_HUNT_ENEMY);
    EXPECT_EQ(enemy->GetViewAngle(), 180.0f) << "hunting, he looks all round";
    bool alerted = false;
    // The alert has to carry his own id; the same code sent for another soldier would not count.
    for (const auto& e : Sent())
        alerted = alerted || (e[0] == 85 && e[1] == enemy->GetId());
    EXPECT_TRUE(alerted);
}

TEST_F(GruntDamageWorld, ASoldierOfThePlayersSideTurnsOnHisAttacker)
{
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    CHLOGrunt* soldier = Soldier("SAS_Rifleman", 0);
    ASSERT_TRUE(enemy && soldier);
    // A round of 5 leaves him alive to react, and it is the shooter passed in here that becomes
    // his target.
    soldier->ReactToIncomingFire(0.0f, 17, 5, WEAPON_ASSAULT_RIFLE, enemy, nullptr);
    EXPECT_EQ(soldier->target, enemy);
}
