// What harm sets off in soldiers made by the game's factory: an enemy hurt by
// a blast hunts the unit that set it off, a soldier killed while readying a
// throw lets the grenade go, a dying enemy's charge trigger is let go, the
// player's screens close when his man goes down, and a healed man blocks line
// tests again.

#include "units/soldier/HLOGrunt.h"

#include "game/player/LocalPlayer.h"
#include "records/StatRecords.h"
#include "support/files/PackObjects.h"
#include "support/world/SquadWorld.h"
#include "units/PlayerUnitLink.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

namespace
{
// Each test places soldiers through Soldier(), sets the fields that matter by hand, deals one hit
// or blast and reads the resulting state straight from the units. Blasts go through TakeDamage
// with a small amount the victim must survive, while deaths come from ApplyHit with one point more
// than the health left. Health is then asserted to be exactly 0, so an overshoot must not leave it
// negative. The fixture starts the squad world before each test and stops it afterwards.
class GruntDamageReactionsWorld : public ::testing::Test, public SquadWorldParts
{
protected:
    void SetUp() override { Start("GruntDamageReactionsTest", 5000); }
    void TearDown() override
    {
        // The AI switch is a global, so it is cleared here as well: a failed ASSERT in the blast
        // table leaves the test before its own reset runs.
        g_GruntAIDisabledWord = 0;
        Stop();
    }
    CHLOGrunt* Soldier(const char* stat, uint8_t side, float x = 0.0f)
    {
        // The id grows with the number of soldiers already placed, so a test can place several
        // without choosing ids itself.
        CHLOGrunt* made = Placed(stat, side, HLOID(700 + placed.size()), x);
        if (made)
            made->SetDamageImmune(0);
        return made;
    }
    // A weapon of the stat row picked up (or the carried one it merged
    // into), taken in hand with the count.
    CHLOWeapon* HoldNew(CHLOGrunt* soldier, const char* stat, uint32_t count)
    {
        // ASSERT macros cannot be used in a function that returns a value, so failures are
        // recorded with EXPECT and reported as nullptr, which the callers assert on.
        CHLOItem* item = MakePackItem(stat, STAT_WEAPON);
        EXPECT_NE(item, nullptr) << stat;
        // The type is checked before anything else because the result is cast to CHLOWeapon
        // without a further check.
        if (!item || item->type != HLOTYPE_WEAPON)
            return nullptr;
        item->SetCount(count);
        CHLOItem* held = soldier->AddInventoryItem(item, 0, 1);
        EXPECT_NE(held, nullptr) << stat;
        if (!held)
            return nullptr;
        // The count is set again because the returned item may be one he already carried, whose
        // count after merging need not be the number asked for.
        held->SetCount(count);
        soldier->EquipItem(held);
        return static_cast<CHLOWeapon*>(held);
    }
};
} // namespace

TEST_F(GruntDamageReactionsWorld, ABlastSendsAnEnemyHuntingItsAttackerWhenNothingHoldsHimBack)
{
    const struct
    {
        const char* name;
        uint8_t victimSide;
        uint8_t attackerSide;
        // Victims stand at x 0, so this is also the distance between the two: 1000 is near enough
        // to hunt, 8500 is not.
        float attackerX;
        int32_t victimBehaviour;
        int32_t aiDisabled;
        int32_t hunts;
    } cases[] = {
        {"an enemy hit from 1000 away", 1, 0, 1000.0f, BEHAVIOUR_FOLLOW_WAYPOINTS, 0, 1},
        {"the attacker beyond the hostile range", 1, 0, 8500.0f, BEHAVIOUR_FOLLOW_WAYPOINTS, 0, 0},
        {"a man of the own side", 0, 1, 1000.0f, BEHAVIOUR_HOLD_POSITION, 0, 0},
        {"an enemy running away", 1, 0, 1000.0f, BEHAVIOUR_LEGGING_IT, 0, 0},
        {"the AI switched off", 1, 0, 1000.0f, BEHAVIOUR_FOLLOW_WAYPOINTS, 1, 0},
        {"a side that is no foe of side 0", 2, 1, 1000.0f, BEHAVIOUR_FOLLOW_WAYPOINTS, 0, 0},
    };
    const FVEC3 up(0.0f, 1.0f, 0.0f);
    for (const auto& c : cases)
    {
        CHLOGrunt* victim = Soldier("Enemy_Soldier", c.victimSide);
        CHLOGrunt* attacker =
            Soldier(c.attackerSide == 0 ? "SAS_Rifleman" : "Enemy_Soldier", c.attackerSide, c.attackerX);
        ASSERT_TRUE(victim && attacker) << c.name;
        victim->behaviour = c.victimBehaviour;
        g_GruntAIDisabledWord = c.aiDisabled;
        victim->TakeDamage(&up, 5.0f, 0.3f, attacker, 0);
        ASSERT_GT(victim->health, 0.0f) << c.name;
        // Comparing two truth values checks both directions: a hunting row must have this attacker
        // as target, and any other row must not.
        EXPECT_EQ(victim->target == attacker, c.hunts == 1) << c.name;
        EXPECT_EQ(victim->behaviour == BEHAVIOUR_HUNT_ENEMY, c.hunts == 1) << c.name;
        g_GruntAIDisabledWord = 0;
    }
}

TEST_F(GruntDamageReactionsWorld, ABlastFromNoUnitOrOnAnEngagedEnemyChangesNoTarget)
{
    const FVEC3 up(0.0f, 1.0f, 0.0f);
    CHLOGrunt* engaged = Soldier("Enemy_Soldier", 1);
    CHLOGrunt* other = Soldier("SAS_Rifleman", 0, 500.0f);
    CHLOGrunt* attacker = Soldier("SAS_Rifleman", 0, 1000.0f);
    ASSERT_TRUE(engaged && other && attacker);
    // He already has an enemy engaged, so the blast from a third unit must not make that unit his
    // target.
    engaged->engageTarget = other;
    engaged->TakeDamage(&up, 5.0f, 0.3f, attacker, 0);
    EXPECT_NE(engaged->target, attacker);

    CHLOGrunt* unattacked = Soldier("Enemy_Soldier", 1);
    ASSERT_NE(unattacked, nullptr);
    unattacked->TakeDamage(&up, 5.0f, 0.3f, nullptr, 0);
    EXPECT_EQ(unattacked->target, nullptr);
    EXPECT_NE(unattacked->behaviour, BEHAVIOUR_HUNT_ENEMY);
}

TEST_F(GruntDamageReactionsWorld, KilledWhileReadyingAThrowHeLetsTheGrenadeGo)
{
    const struct
    {
        // States 5, 6, 7, 26 and 27 release the grenade; 0, 8 and 9 are the counter-examples,
        // where he dies still holding it.
        int32_t upperBodyState;
        int32_t letsGo;
    } cases[] = {{5, 1}, {6, 1}, {7, 1}, {26, 1}, {27, 1}, {0, 0}, {8, 0}, {9, 0}};
    for (const auto& c : cases)
    {
        CHLOGrunt* thrower = Soldier("Enemy_Soldier", 1);
        ASSERT_NE(thrower, nullptr);
        // Two grenades make the release measurable: one let go leaves a count of 1, and his hand
        // must be empty although one remains.
        CHLOWeapon* grenade = HoldNew(thrower, "Grenade", 2);
        ASSERT_NE(grenade, nullptr);
        ASSERT_EQ(thrower->heldItem, grenade);
        thrower->upperBodyState = c.upperBodyState;
        thrower->ApplyHit(thrower->health + 1.0f, nullptr);
        ASSERT_EQ(thrower->health, 0.0f);
        EXPECT_EQ(grenade->GetCount(), c.letsGo ? 1u : 2u) << "state " << c.upperBodyState;
        EXPECT_EQ(thrower->heldItem == nullptr, c.letsGo == 1) << "state " << c.upperBodyState;
    }
}

TEST_F(GruntDamageReactionsWorld, ADyingEnemyLetsGoOfHisChargeTriggerBeforeHeDropsTheCharge)
{
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    ASSERT_NE(enemy, nullptr);
    // With this flag his death drops what he carries; the cleared owner below proves the drop
    // happened before the trigger is checked.
    enemy->unitFlags |= UNIT_DROP_INVENTORY;
    CHLOWeapon* charge = HoldNew(enemy, "C4", 1);
    ASSERT_NE(charge, nullptr);
    charge->triggerPressed = 1;
    enemy->ApplyHit(enemy->health + 1.0f, nullptr);
    ASSERT_EQ(enemy->health, 0.0f);
    ASSERT_EQ(charge->owner, nullptr) << "dropped";
    EXPECT_EQ(charge->triggerPressed, 0);
}

TEST_F(GruntDamageReactionsWorld, HealedBackToLifeHisBodyBlocksLineTestsAgain)
{
    CHLOGrunt* own = Soldier("SAS_Rifleman", 0);
    ASSERT_NE(own, nullptr);
    own->SetActive(1);
    // The flag is set beforehand so that its clearing at death is a visible change and not just
    // its starting value.
    own->instance->m_Flags |= EIFLAG_NO_LINE_TESTS;
    own->ApplyHit(own->health + 1.0f, nullptr);
    ASSERT_EQ(own->health, 0.0f);
    ASSERT_EQ(own->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u) << "his body takes line tests while down";
    // Healing by zero must not revive him: only a positive amount lifts his health above 0.
    own->Heal(0.0f);
    EXPECT_EQ(own->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u) << "still dead";
    own->Heal(20.0f);
    EXPECT_GT(own->health, 0.0f);
    EXPECT_EQ(own->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u) << "on his feet again";
    EXPECT_EQ(own->flags2 & GRUNT2_REALLY_DEAD, 0u);
}

TEST_F(GruntDamageReactionsWorld, WhenThePlayersManGoesDownHisScreensCloseAndTheScopeEnds)
{
    // Both global link tables are copied before the aim links are installed and written back at
    // the end, so other tests do not inherit them.
    const PlayerUnitNotices savedNotices = g_PlayerUnitNotices;
    const WeaponLinks savedWeaponLinks = g_WeaponLinks;
    InstallPlayerAimLinks();
    CHLOGrunt* own = Soldier("SAS_Rifleman", 0);
    ASSERT_NE(own, nullptr);
    {
        CLocalPlayer player;
        player.m_pControlledUnit = own;
        own->player = &player;
        const struct
        {
            const char* name;
            // A pointer to member lets the same table open every screen and later check it by
            // name.
            int32_t CLocalPlayer::*open;
        } screens[] = {
            {"weapon screen", &CLocalPlayer::m_WeaponScreenOpen},
            {"item screen", &CLocalPlayer::m_TransferScreenOpen},
            {"crew screen", &CLocalPlayer::m_CrewScreenOpen},
            {"order screen (input lock)", &CLocalPlayer::m_OrderScreenOpen},
            {"scope view", &CLocalPlayer::m_HeadViewWanted},
        };
        // Everything is opened before the single fatal hit, so one death has to close all five.
        for (const auto& screen : screens)
            player.*screen.open = 1;
        own->ApplyHit(own->health + 1.0f, nullptr);
        ASSERT_EQ(own->health, 0.0f);
        for (const auto& screen : screens)
            EXPECT_EQ(player.*screen.open, 0) << screen.name;
        // The player lives only in this inner block, so the soldier's pointer to it is cleared
        // before it goes out of scope.
        own->player = nullptr;
    }
    g_WeaponLinks = savedWeaponLinks;
    g_PlayerUnitNotices = savedNotices;
}

TEST_F(GruntDamageReactionsWorld, ALeaderWhoDiesLetsHisFollowersGoAndTheyHoldPosition)
{
    CHLOGrunt* leader = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* first = Soldier("SAS_Rifleman", 0, 100.0f);
    CHLOGrunt* second = Soldier("SAS_Sniper", 0, 200.0f);
    ASSERT_TRUE(leader && first && second);
    for (CHLOGrunt* follower : {first, second})
    {
        follower->SetLeader(leader);
        // Set by hand so that the later switch to holding position can only come from the leader's
        // death.
        follower->behaviour = BEHAVIOUR_FOLLOW_LEADER;
    }
    // Followers take slots in the order they joined; this confirms the links exist before the
    // death is expected to clear them.
    ASSERT_EQ(leader->followers[0], first);
    ASSERT_EQ(leader->followers[1], second);
    leader->ApplyHit(leader->health + 1.0f, nullptr);
    ASSERT_EQ(leader->health, 0.0f);
    for (CHLOGrunt* follower : {first, second})
    {
        EXPECT_EQ(follower->leader, nullptr);
        EXPECT_EQ(follower->behaviour, BEHAVIOUR_HOLD_POSITION);
    }
    // All slots are checked, not just the two filled, so no stale follower pointer may remain.
    for (CHLOGrunt* slot : leader->followers)
        EXPECT_EQ(slot, nullptr);
}
