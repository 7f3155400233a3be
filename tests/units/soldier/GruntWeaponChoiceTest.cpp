// A soldier's weapon choice: the item in hand while it serves, else the best
// armed weapon he carries by class (his preferred one winning a tie), a
// grenade launcher only with a round; and the lob of a grenade, which has no
// solution beyond its reach.

#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>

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
} // namespace
