// The hit reactions: the quadrant a round came from, the row of its cause and
// the death a killing round gives (every row of the table reachable, none past
// it); and by side and damage type what a round does: friendly fire between
// computer soldiers harms nobody and sets nobody burning, a flare sets a
// victim burning, a living victim of another side hunts his attacker; a
// fire that kills plays a burning death that the pack animates.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
class GruntHitReactions : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        CoreInitTrigLookupTable(4096);
    }
    void TearDown() override
    {
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    CHLOGrunt* Soldier(const char* stat, uint8_t side)
    {
        CHLOGrunt* soldier = Place(stat, side, 3);
        if (!soldier)
            return nullptr;
        soldier->SetActive(1);
        soldier->SetDamageImmune(0);
        soldier->SetRotation(FVEC3(0, 0, 0));
        return soldier;
    }
    uint32_t StateOf(const CHLOGrunt* soldier) const { return movement->GetStateNameHash(soldier->action); }
};

TEST_F(GruntHitReactions, TheCauseAndTheQuadrantChooseTheRule)
{
    // Facing yaw 0; the direction is the way the round travelled.
    EXPECT_EQ(HitQuadrant(0.0f, 180.0f), 0) << "a round into his face is a front hit";
    EXPECT_EQ(HitQuadrant(0.0f, 0.0f), 2) << "a round into his back is a back hit";
    EXPECT_NE(HitQuadrant(0.0f, 90.0f), HitQuadrant(0.0f, 270.0f)) << "the two sides differ";

    struct Case
    {
        int32_t killed, type, joint, mayNotFlee, throwing;
        int32_t row;
        int32_t front;
        const char* what;
    };
    const Case cases[] = {
        {0, WEAPON_ASSAULT_RIFLE, 17, 0, 0, HIT_ROW_ALIVE, -1, "alive: no rule"},
        {1, WEAPON_ASSAULT_RIFLE, 17, 0, 0, HIT_ROW_GENERAL, 7, "a rifle"},
        {1, WEAPON_PISTOL, 10, 0, 0, HIT_ROW_GENERAL, 7, "a pistol"},
        {1, WEAPON_CLASS_INVALID + 3, 10, 0, 0, HIT_ROW_GENERAL, 7, "a type not listed"},
        {1, WEAPON_SHOTGUN, 17, 0, 0, HIT_ROW_SHOTGUN, 15, "a shotgun"},
        {1, WEAPON_AUTOMATIC_SHOTGUN, 17, 0, 0, HIT_ROW_SHOTGUN, 15, "an automatic shotgun"},
        {1, WEAPON_SUB_MACHINE_GUN, 17, 0, 0, HIT_ROW_AUTOMATIC, 19, "a sub-machine gun"},
        {1, WEAPON_MACHINE_GUN, 17, 0, 0, HIT_ROW_AUTOMATIC, 19, "a machine gun"},
        {1, WEAPON_SHOTGUN, 17, 0, 1, HIT_ROW_GENERAL, 7, "while throwing"},
        {1, WEAPON_SHOTGUN, 21, 0, 1, HIT_ROW_HEAD, 82, "a head hit"},
        {1, WEAPON_SHOTGUN, 21, 1, 0, HIT_ROW_STILL, 11, "while he may not flee"},
    };
    for (const Case& c : cases)
    {
        const int32_t row = HitReactionRow(c.killed, c.type, c.joint, c.mayNotFlee, c.throwing);
        EXPECT_EQ(row, c.row) << c.what;
        EXPECT_EQ(HitReactionRule(row, 0), c.front) << c.what;
    }
    // The last row's rules are its own; nothing lies past the table.
    EXPECT_EQ(HitReactionRule(HIT_ROW_HEAD, 1), 85);
    EXPECT_EQ(HitReactionRule(HIT_ROW_HEAD, 2), 83);
    EXPECT_EQ(HitReactionRule(HIT_ROW_HEAD, 3), 84);
    EXPECT_EQ(HitReactionRule(HIT_REACTION_ROWS, 0), -1);
    EXPECT_EQ(HitReactionRule(HIT_ROW_GENERAL, 4), -1);
}

TEST_F(GruntHitReactions, AKillingRoundPlaysTheDeathOfItsCauseAndSide)
{
    struct Case
    {
        int32_t type;
        int32_t joint;
        float direction;
        const char* state;
    };
    const Case cases[] = {
        {WEAPON_ASSAULT_RIFLE, 17, 180.0f, "MGDeathBack"},
        {WEAPON_ASSAULT_RIFLE, 17, 0.0f, "MGDeathForward"},
        {WEAPON_SHOTGUN, 17, 180.0f, "ShotgunDeathBack"},
        {WEAPON_SHOTGUN, 17, 0.0f, "ShotgunDeathForward"},
        {WEAPON_MACHINE_GUN, 17, 0.0f, "MGDeathForward"},
        {WEAPON_PISTOL, 21, 180.0f, "HeadshotDeath"},
        {WEAPON_PISTOL, 21, 0.0f, "HeadshotDeathFromBack"},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* shooter = Soldier("SAS_Rifleman", 0);
        CHLOGrunt* victim = Soldier("Enemy_Soldier", 1);
        ASSERT_TRUE(shooter && victim);
        victim->ReactToIncomingFire(c.direction, c.joint, 10000, c.type, shooter, nullptr);
        EXPECT_LE(victim->health, 0.0f) << c.state;
        EXPECT_EQ(StateOf(victim), HashStringNoCase(c.state)) << c.state;
    }
}

TEST_F(GruntHitReactions, WhatARoundDoesBySideAndDamageType)
{
    enum Shooter
    {
        ENEMY_AI,
        SAME_SIDE_AI,
        NOBODY
    };
    struct Case
    {
        uint8_t victimSide;
        Shooter shooter;
        int32_t type;
        int32_t hurt, burning, hunts;
        const char* what;
    };
    const Case cases[] = {
        {1, ENEMY_AI, WEAPON_ASSAULT_RIFLE, 1, 0, 1, "an enemy shot by the player's side hunts"},
        {1, SAME_SIDE_AI, WEAPON_ASSAULT_RIFLE, 0, 0, 0, "a comrade's round does no harm"},
        {1, SAME_SIDE_AI, WEAPON_FLARE_GUN, 0, 0, 0, "a comrade's flare sets nobody burning"},
        {0, SAME_SIDE_AI, WEAPON_FLARE_GUN, 0, 0, 0, "nor on the player's side"},
        {0, ENEMY_AI, WEAPON_FLARE_GUN, 1, 1, 0, "an enemy's flare sets him burning"},
        {0, ENEMY_AI, WEAPON_ASSAULT_RIFLE, 1, 0, 0, "the player's side is hurt and turns on him"},
        {1, NOBODY, WEAPON_ASSAULT_RIFLE, 1, 0, 0, "a round from nobody alarms but sends nobody hunting"},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* victim = Soldier(c.victimSide == 0 ? "SAS_Rifleman" : "Enemy_Soldier", c.victimSide);
        const uint8_t shooterSide = c.shooter == ENEMY_AI ? uint8_t(1 - c.victimSide) : c.victimSide;
        CHLOGrunt* shooter = c.shooter == NOBODY
                                 ? nullptr
                                 : Soldier(shooterSide == 0 ? "SAS_Sniper" : "Enemy_Soldier", shooterSide);
        ASSERT_NE(victim, nullptr);
        const float before = victim->health;
        victim->ReactToIncomingFire(0.0f, 17, 5, c.type, shooter, nullptr);
        EXPECT_EQ(victim->health < before, c.hurt == 1) << c.what;
        EXPECT_EQ(victim->burnLevel > 0.0f, c.burning == 1) << c.what;
        EXPECT_EQ(victim->behaviour == BEHAVIOUR_HUNT_ENEMY && victim->target == shooter, c.hunts == 1)
            << c.what;
    }
}

// The heavy fire reaction kills an enemy through one of four rules in turn;
// each must lead from whatever he was doing on his feet, or lying, to a
// burning death whose animation the pack holds: a rule that led nowhere left
// him in his old action, and one that led to a slot the pack leaves empty
// showed his model's rest pose.
TEST_F(GruntHitReactions, AFireThatKillsPlaysABurningDeathThePackAnimates)
{
    const std::set<std::string> animated = PackAnimatedSlots();
    constexpr int32_t STANCE = 2, WALK = 7, RUN = 9, KNEEL_LOOP = 12, CRAWL_STANCE = 75;
    const FVEC3 up(0.0f, 1.0f, 0.0f);
    const auto burn = [&](int32_t from)
    {
        CHLOGrunt* victim = Soldier("Enemy_Soldier", 1);
        EXPECT_NE(victim, nullptr);
        if (!victim)
            return std::string();
        victim->SetAction(from);
        victim->TakeDamage(&up, 0.0f, 0.45f, nullptr, 1);
        EXPECT_LE(victim->health, 0.0f) << "from action " << from;
        const GruntAction& row = GruntActionTable[victim->action];
        const std::string slot = row.animKind == ANIMKIND_SLOT && row.slotName ? row.slotName : "(not a slot)";
        EXPECT_TRUE(animated.count(slot)) << slot << " from action " << from;
        return slot;
    };
    // Four men on their feet burn to death in the four ways, one each.
    std::set<std::string> deaths;
    for (int32_t from : {STANCE, WALK, RUN, KNEEL_LOOP})
        deaths.insert(burn(from));
    EXPECT_EQ(deaths, (std::set<std::string>{"STANDING_ON_FIRE", "STANDING_ON_FIRE2", "STANDING_ON_FIRE3",
                                             "STANDING_ON_FIRE4"}));
    for (int32_t turn = 0; turn < 4; ++turn)
        EXPECT_EQ(burn(CRAWL_STANCE), "PRONE_ON_FIRE") << "a man lying down, turn " << turn;
}
} // namespace
