// A soldier's weapon choice: the item in hand while it serves, else the best
// armed weapon he carries by class (his preferred one winning a tie), a
// grenade launcher only with a round; and the lob of a grenade, which has no
// solution beyond its reach.

#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class GruntWeaponChoice : public GruntWorld
{
protected:
    CHLOItem* Weapon(int32_t weaponClass, uint32_t rounds)
    {
        CHLOItem* item = WeaponOfClass("M16", weaponClass);
        if (item)
            item->SetCount(rounds);
        return item;
    }
};

TEST_F(GruntWeaponChoice, HeKeepsWhatServesElseTakesTheBestArmedWeaponHeCarries)
{
    enum Pick
    {
        HELD,
        FIRST,
        SECOND,
        NONE
    };
    struct Carried
    {
        int32_t weaponClass;
        uint32_t rounds;
    };
    struct Case
    {
        Carried held;
        Carried first, second;
        int32_t preferSecond;
        int32_t answer;
        Pick inHand;
        const char* what;
    };
    constexpr Carried EMPTY_HAND = {-1, 0};
    const Case cases[] = {
        {{WEAPON_ASSAULT_RIFLE, 30},
         {WEAPON_MACHINE_GUN, 100},
         {WEAPON_PISTOL, 8},
         0,
         1,
         HELD,
         "an armed rifle in hand is kept"},
        {{WEAPON_GRENADE_LAUNCHER, 2},
         {WEAPON_ASSAULT_RIFLE, 30},
         {WEAPON_PISTOL, 8},
         0,
         1,
         HELD,
         "a launcher with rounds is kept"},
        {{WEAPON_GRENADE_LAUNCHER, 0},
         {WEAPON_PISTOL, 8},
         {WEAPON_COMBAT_KNIFE, 1},
         0,
         1,
         FIRST,
         "a launcher without rounds gives way"},
        {{WEAPON_ASSAULT_RIFLE, 0},
         {WEAPON_PISTOL, 8},
         {WEAPON_MACHINE_GUN, 100},
         0,
         1,
         SECOND,
         "an empty rifle gives way to the better class"},
        {{WEAPON_FLARE_GUN, 3},
         {WEAPON_PISTOL, 8},
         {WEAPON_PISTOL, 8},
         1,
         1,
         SECOND,
         "a flare gun gives way; of equal classes his preferred"},
        {{WEAPON_FIST, 1},
         {WEAPON_MACHINE_GUN, 0},
         {WEAPON_FLARE_GUN, 3},
         0,
         0,
         HELD,
         "nothing armed to take: he keeps his fist"},
        {EMPTY_HAND,
         {WEAPON_COMBAT_KNIFE, 1},
         {WEAPON_SUB_MACHINE_GUN, 30},
         0,
         1,
         SECOND,
         "an empty hand takes the gun, not the knife"},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* soldier = Place("Enemy_Soldier", 1, 3);
        ASSERT_NE(soldier, nullptr);
        CHLOItem* held = c.held.weaponClass >= 0 ? Weapon(c.held.weaponClass, c.held.rounds) : nullptr;
        CHLOItem* first = Weapon(c.first.weaponClass, c.first.rounds);
        CHLOItem* second = Weapon(c.second.weaponClass, c.second.rounds);
        ASSERT_TRUE(first && second);
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
            soldier->inventory[i] = nullptr;
        soldier->inventory[0] = held;
        soldier->inventory[1] = first;
        soldier->inventory[2] = second;
        soldier->heldItem = held;
        soldier->preferredWeapon = c.preferSecond ? second : nullptr;

        EXPECT_EQ(soldier->ChooseWeapon(0), c.answer) << c.what << " (without equip)";
        EXPECT_EQ(soldier->heldItem, held) << c.what << ": without equip the hand stays";
        EXPECT_EQ(soldier->ChooseWeapon(1), c.answer) << c.what;
        CHLOItem* const expected[] = {held, first, second, nullptr};
        EXPECT_EQ(soldier->heldItem, expected[c.inHand]) << c.what;
    }
}

TEST_F(GruntWeaponChoice, TheLobHasTwoElevationsWithinReachAndNoneBeyond)
{
    constexpr float G = 981.0f, V = 1000.0f;
    // The reach on the level ground: v^2 / g.
    const float reach = V * V / G;
    struct Case
    {
        FVEC3 to;
        int32_t answer;
        float low, high;
        const char* what;
    };
    const Case cases[] = {
        {FVEC3(reach, 0, 0), 1, 45.0f, 45.0f, "the farthest point: 45 degrees"},
        {FVEC3(0.5f * reach, 0, 0), 1, 15.0f, 75.0f, "half the reach: 15 and 75 degrees"},
        {FVEC3(1.1f * reach, 0, 0), 0, 0.0f, 0.0f, "beyond the reach"},
        {FVEC3(0.9f * reach, 400, 0), 0, 0.0f, 0.0f, "within the flat reach but too high"},
        {FVEC3(0, -500, 0), 1, -90.0f, -90.0f, "straight down"},
        {FVEC3(0, 400, 0), 1, 90.0f, 90.0f, "straight up within reach"},
        {FVEC3(0, 600, 0), 0, 0.0f, 0.0f, "straight up beyond reach"},
    };
    for (const Case& c : cases)
    {
        float low = -1.0f, high = -1.0f;
        EXPECT_EQ(SolveLaunchAngles(FVEC3(0, 0, 0), c.to, &low, &high, G, V), c.answer) << c.what;
        EXPECT_NEAR(low, c.low, 0.1f) << c.what;
        EXPECT_NEAR(high, c.high, 0.1f) << c.what;
        EXPECT_FALSE(std::isnan(low) || std::isnan(high)) << c.what;
    }
}

TEST_F(GruntWeaponChoice, HeDoesNotThrowAtAnEnemyBeyondHisThrow)
{
    CHLOGrunt* thrower = Place("Enemy_Soldier", 1, 3);
    CHLOGrunt* enemy = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(thrower && enemy);
    const GruntBodyLineTest savedLine = g_pfnGruntBodyLineBlocked;
    g_pfnGruntBodyLineBlocked = [](CHLOGrunt*, const FVEC3&, const FVEC3&) { return 0; };
    const float reach = g_ThrowSettings.speed * g_ThrowSettings.speed / g_ThrowSettings.gravity;
    enemy->instance->SetPosition(FVEC3(0, 0, 0.8f * reach), 0);
    EXPECT_EQ(thrower->CanThrowAt(enemy), 1);
    enemy->instance->SetPosition(FVEC3(0, 0, 1.5f * reach), 0);
    EXPECT_EQ(thrower->CanThrowAt(enemy), 0);
    g_pfnGruntBodyLineBlocked = savedLine;
}

// The floor the enemy stands on is no obstacle: the lob's last leg ends
// above his feet, not on the floor.
TEST_F(GruntWeaponChoice, TheFloorUnderTheEnemyDoesNotBlockTheLob)
{
    CHLOGrunt* thrower = Place("Enemy_Soldier", 1, 3);
    CHLOGrunt* enemy = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(thrower && enemy);
    const GruntBodyLineTest savedLine = g_pfnGruntBodyLineBlocked;
    // A floor at height 0: a line that ends on it is blocked.
    g_pfnGruntBodyLineBlocked = [](CHLOGrunt*, const FVEC3&, const FVEC3& to)
    { return to.y <= 0.0f ? 1 : 0; };
    thrower->instance->SetPosition(FVEC3(0, 0, 0), 0);
    enemy->instance->SetPosition(FVEC3(0, 0, 800), 0);
    EXPECT_EQ(thrower->CanThrowAt(enemy), 1);
    g_pfnGruntBodyLineBlocked = savedLine;
}
} // namespace

namespace
{
// The AI's decision to throw: a grenade he carries goes in hand when the
// shared throw time has passed, the lob has a solution along a clear arc and
// his enemy is worth it (among other threats he tracks, or weak).
TEST_F(GruntWeaponChoice, HeTakesAGrenadeInHandOnlyForAClearLobAtAnEnemyWorthIt)
{
    struct Case
    {
        FVEC3 enemyAt;
        int32_t companion;  // another threat he tracks beside the enemy
        int32_t grenades;   // grenades he carries
        int32_t arcBlocked; // scenery across the arc
        uint32_t waitMs;    // the shared throw time lies this far ahead
        float enemyHealth;  // the enemy's share of his health
        int32_t throws;
        const char* what;
    };
    const Case cases[] = {
        {FVEC3(0, 0, 1200), 1, 1, 0, 0, 1.0f, 1, "an enemy among others in reach: he throws"},
        {FVEC3(0, 0, 1200), 0, 1, 0, 0, 1.0f, 0, "an enemy alone and unhurt is not worth a grenade"},
        {FVEC3(0, 0, 1200), 0, 1, 0, 0, 0.3f, 1, "a weak enemy is"},
        {FVEC3(0, 900, 1300), 1, 1, 0, 0, 1.0f, 0, "within range but too high: no solution, no throw"},
        {FVEC3(0, 0, 2500), 1, 1, 0, 0, 1.0f, 0, "beyond the throw's range"},
        {FVEC3(0, 0, 1200), 1, 0, 0, 0, 1.0f, 0, "no grenade to throw"},
        {FVEC3(0, 0, 1200), 1, 1, 1, 0, 1.0f, 0, "the arc is blocked"},
        {FVEC3(0, 0, 1200), 1, 1, 0, 5000, 1.0f, 0, "another soldier threw a moment ago"},
    };
    const GruntBodyLineTest savedLine = g_pfnGruntBodyLineBlocked;
    for (const Case& c : cases)
    {
        static int32_t blocked;
        blocked = c.arcBlocked;
        g_pfnGruntBodyLineBlocked = [](CHLOGrunt*, const FVEC3&, const FVEC3&) { return blocked; };
        CHLOGrunt* thrower = Place("Enemy_Soldier", 1, 3);
        CHLOGrunt* enemy = Place("Enemy_Soldier", 2, 3);
        CHLOGrunt* companion = Place("Enemy_Soldier", 2, 3);
        CHLOItem* rifle = Weapon(WEAPON_ASSAULT_RIFLE, 30);
        CHLOItem* grenade = Weapon(WEAPON_GRENADE, 1);
        ASSERT_TRUE(thrower && enemy && companion && rifle && grenade);
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
            thrower->inventory[i] = nullptr;
        thrower->inventory[0] = rifle;
        thrower->inventory[1] = c.grenades ? grenade : nullptr;
        thrower->heldItem = rifle;
        enemy->instance->SetPosition(c.enemyAt, 0);
        companion->instance->SetPosition(c.enemyAt + FVEC3(150, 0, 0), 0);
        enemy->health = enemy->GetMaxHealth() * c.enemyHealth;
        thrower->engageTarget = enemy;
        thrower->threats[0].object = enemy;
        thrower->threats[1].object = c.companion ? companion : nullptr;
        const uint32_t now = HLOGameTime();
        g_ThrowSettings.nextGrenadeTime = now + c.waitMs;

        thrower->UpdateWeaponChoice();
        EXPECT_EQ((thrower->fightFlags & CHLOGrunt::FIGHT_THROWING) != 0, c.throws != 0) << c.what;
        EXPECT_EQ(thrower->heldItem, c.throws ? grenade : rifle) << c.what;
        if (c.throws)
        {
            // Nobody throws again for 10 to 20 seconds.
            EXPECT_GE(g_ThrowSettings.nextGrenadeTime, now + 10000) << c.what;
            EXPECT_LE(g_ThrowSettings.nextGrenadeTime, now + 20000) << c.what;
        }
        else
            EXPECT_EQ(g_ThrowSettings.nextGrenadeTime, now + c.waitMs) << c.what;
        thrower->engageTarget = nullptr;
        for (UnitThreat& threat : thrower->threats)
            threat.object = nullptr;
    }
    g_ThrowSettings.nextGrenadeTime = 0;
    g_pfnGruntBodyLineBlocked = savedLine;
}

// Nobody throws a grenade at an enemy while a friend stands within its blast
// of him: the escorted man of an allied side holds his while a man of the
// squad stands by the enemy, as the squad's men do for each other and for
// him.
TEST_F(GruntWeaponChoice, HeHoldsHisGrenadeWhileAFriendStandsInItsBlast)
{
    struct Case
    {
        uint8_t throwerSide;
        uint8_t friendSide;
        float fromEnemy; // the friend's distance from the enemy
        int32_t throws;
    };
    const Case cases[] = {
        {2, 0, 300.0f, 0}, {2, 0, 700.0f, 1}, {2, 2, 300.0f, 0},
        {0, 0, 300.0f, 0}, {0, 2, 300.0f, 0}, {0, 0, 700.0f, 1},
    };
    const GruntBodyLineTest savedLine = g_pfnGruntBodyLineBlocked;
    g_pfnGruntBodyLineBlocked = [](CHLOGrunt*, const FVEC3&, const FVEC3&) { return 0; };
    CHLOItem* grenade = Item("Grenade", STAT_WEAPON);
    ASSERT_NE(grenade, nullptr);
    ASSERT_GT(static_cast<const WeaponStats*>(grenade->stat)->explosionRadius, 300.0f);
    ASSERT_LT(static_cast<const WeaponStats*>(grenade->stat)->explosionRadius, 700.0f);
    const FVEC3 enemyAt(0, 0, 1200);
    for (const Case& c : cases)
    {
        CHLOGrunt* thrower = Place("SAS_Rifleman", c.throwerSide, 3);
        CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
        CHLOGrunt* weak = Place("Enemy_Soldier", 1, 3);
        CHLOGrunt* mate = Place("SAS_Rifleman", c.friendSide, 3);
        CHLOItem* rifle = Weapon(WEAPON_ASSAULT_RIFLE, 30);
        ASSERT_TRUE(thrower && enemy && weak && mate && rifle);
        grenade->SetCount(1);
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
            thrower->inventory[i] = nullptr;
        thrower->inventory[0] = rifle;
        thrower->inventory[1] = grenade;
        thrower->heldItem = rifle;
        enemy->instance->SetPosition(enemyAt, 0);
        weak->instance->SetPosition(enemyAt + FVEC3(150, 0, 0), 0);
        mate->instance->SetPosition(enemyAt - FVEC3(c.fromEnemy, 0, 0), 0);
        // A man of the squad starts quiet, until shots are fired about him;
        // here they have been.
        thrower->unitFlags &= ~UNIT_NO_CONTACT;
        thrower->engageTarget = enemy;
        thrower->threats[0].object = enemy;
        thrower->threats[1].object = weak;
        g_ThrowSettings.nextGrenadeTime = 0;

        thrower->UpdateWeaponChoice();
        const std::string what = "thrower of side " + std::to_string(c.throwerSide) + ", a man of side " +
                                 std::to_string(c.friendSide) + " " + std::to_string(int(c.fromEnemy)) +
                                 " from the enemy";
        EXPECT_EQ((thrower->fightFlags & CHLOGrunt::FIGHT_THROWING) != 0, c.throws != 0) << what;
        EXPECT_EQ(thrower->heldItem, c.throws ? grenade : rifle) << what;
        // Out of the later cases' way.
        for (CHLOGrunt* placed : {thrower, enemy, weak, mate})
            placed->instance->SetPosition(FVEC3(0, 0, -20000), 0);
        thrower->engageTarget = nullptr;
        for (UnitThreat& threat : thrower->threats)
            threat.object = nullptr;
    }
    g_ThrowSettings.nextGrenadeTime = 0;
    g_pfnGruntBodyLineBlocked = savedLine;
}
} // namespace
