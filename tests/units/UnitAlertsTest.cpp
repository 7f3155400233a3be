// Alerts and shouts: the first enemy soldier to attack a fresh enemy shouts a
// second later, and the soldiers of his side within the shout's reach take up
// his target and hunt it; a shout prepared by a hit sounds though he never
// fires; the pending heal never gives more than is pending; the kit in a
// soldier's hand treats him when its trigger is pressed.

#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "units/GruntTestWorld.h"
#include "world/effects/WorldEventRing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class UnitAlerts : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        std::memcpy(savedRelations, SideRelation, sizeof SideRelation);
        for (auto& row : SideRelation)
            for (auto& entry : row)
                entry = 0;
        SideRelation[0][1] = SideRelation[1][0] = 1;
        ring.SetClock(&clock);
        ASSERT_EQ(ring.Allocate(&buffer), 1);
        savedRing = g_pWorldEventRing;
        g_pWorldEventRing = &ring;
    }
    void TearDown() override
    {
        g_pWorldEventRing = savedRing;
        std::memcpy(SideRelation, savedRelations, sizeof SideRelation);
        GruntWorld::TearDown();
    }
    CHLOGrunt* Soldier(const char* stat, uint8_t side, const FVEC3& at)
    {
        CHLOGrunt* soldier = Place(stat, side, 3);
        if (!soldier)
            return nullptr;
        soldier->instance->SetPosition(at, 0);
        soldier->SetActive(1);
        // Every noise he makes is within reach of the players' soldiers.
        soldier->nearestPlayerUnitDistance = 0.0f;
        return soldier;
    }
    // The live noises of the ring made by a soldier.
    int32_t NoisesOf(CHLO* owner, float radius)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < ring.GetCapacity(); ++i)
        {
            const WorldEvent* e = ring.GetEvent(i);
            n += e->state == WORLD_EVENT_LIVE && e->owner == owner && e->radius == radius;
        }
        return n;
    }
    // The time moves on (the handler rolls the attack counters each frame).
    void Wait(uint32_t ms)
    {
        clock.m_Time += ms;
        pack.manager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                          [](CHLO* object)
                                          {
                                              auto* unit = static_cast<CHLOUnit*>(object);
                                              unit->attacksLastFrame = unit->attacksThisFrame;
                                              unit->attacksThisFrame = 0;
                                          });
    }

    uint8_t savedRelations[8][8];
    CLinearBuffer buffer{65536, "alerts test"};
    CWorldEventRing ring{32};
    CWorldEventRing* savedRing = nullptr;
};

constexpr float SHOUT_RADIUS = 3000.0f;

TEST_F(UnitAlerts, TheFirstAttackerOfAFreshEnemyShoutsASecondLaterAndHisSideWithinReachHunts)
{
    CHLOGrunt* rifleman = Soldier("SAS_Rifleman", 0, FVEC3(0, 0, 0));
    CHLOGrunt* sentry = Soldier("Enemy_Soldier", 1, FVEC3(1000, 0, 0));
    CHLOGrunt* second = Soldier("Enemy_Soldier", 1, FVEC3(1000, 0, 500));
    CHLOGrunt* near = Soldier("Enemy_Soldier", 1, FVEC3(2500, 0, 0));
    CHLOGrunt* far = Soldier("Enemy_Soldier", 1, FVEC3(4500, 0, 0));
    ASSERT_TRUE(rifleman && sentry && second && near && far);
    sentry->engageTarget = second->engageTarget = rifleman;

    // Two attackers in one frame: only the first reports the fresh enemy.
    rifleman->attacksThisFrame = 2;
    sentry->ReportAttack(rifleman);
    second->ReportAttack(rifleman);
    EXPECT_EQ(sentry->shoutPending, 1);
    EXPECT_EQ(second->shoutPending, 0) << "the enemy was reported already";
    EXPECT_NE(rifleman->unitFlags2 & UNIT2_ANNOUNCED, 0u);
    EXPECT_EQ(sentry->target, rifleman) << "he hunts the enemy he engages";
    EXPECT_EQ(sentry->behaviour, BEHAVIOUR_HUNT_ENEMY);

    struct Step
    {
        uint32_t after;
        int32_t shouted;
    };
    // He fires on meanwhile: his shots are noises of their own.
    sentry->lastNoiseTime = clock.m_Time + 960;
    const Step steps[] = {{0, 0}, {960, 0}, {40, 1}};
    for (const Step& step : steps)
    {
        Wait(step.after);
        sentry->CombatStep();
        EXPECT_EQ(NoisesOf(sentry, SHOUT_RADIUS), step.shouted) << step.after;
    }
    EXPECT_EQ(sentry->shoutPending, 0);

    // Who hears it: the man within 3000 takes the sentry's target and hunts;
    // the man beyond does not.
    near->HearWorldEvents();
    far->HearWorldEvents();
    EXPECT_EQ(near->target, rifleman);
    EXPECT_EQ(near->behaviour, BEHAVIOUR_HUNT_ENEMY);
    EXPECT_EQ(near->alertness, ALERTNESS_WARY);
    EXPECT_EQ(far->target, nullptr);
    EXPECT_NE(far->behaviour, BEHAVIOUR_HUNT_ENEMY);
}

// A noise from a side he is hostile to (though it is not hostile to him) that
// comes from nearer than his target makes it his target; from farther it
// does not.
TEST_F(UnitAlerts, ANearerNoiseOfASideHeIsHostileToTakesHisAttention)
{
    SideRelation[1][2] = 1;
    SideRelation[2][1] = 0;
    CHLOGrunt* stranger = Soldier("Enemy_Soldier", 2, FVEC3(0, 0, 500));
    // One sentry 500 from the noise with his target 2000 away, one 500 from
    // it with his target 200 away.
    CHLOGrunt* farTarget = Soldier("SAS_Rifleman", 0, FVEC3(0, 0, 2000));
    CHLOGrunt* nearTarget = Soldier("SAS_Rifleman", 0, FVEC3(0, 0, 1200));
    CHLOGrunt* first = Soldier("Enemy_Soldier", 1, FVEC3(0, 0, 0));
    CHLOGrunt* second = Soldier("Enemy_Soldier", 1, FVEC3(0, 0, 1000));
    ASSERT_TRUE(stranger && farTarget && nearTarget && first && second);
    first->SetTarget(farTarget);
    second->SetTarget(nearTarget);
    ASSERT_TRUE(first->target == farTarget && second->target == nearTarget);
    WorldEventRequest noise{};
    noise.position = stranger->GetPosition();
    noise.duration = 1000;
    noise.radius = 5000.0f;
    noise.owner = stranger;
    ASSERT_GE(ring.Add(noise), 0);
    first->HearWorldEvents();
    second->HearWorldEvents();
    EXPECT_EQ(first->target, stranger) << "nearer than his target";
    EXPECT_EQ(second->target, nearTarget) << "farther than his target";
}

TEST_F(UnitAlerts, OnlyAnEnemyWhoJustCameUnderAttackRaisesTheShout)
{
    CHLOGrunt* rifleman = Soldier("SAS_Rifleman", 0, FVEC3(0, 0, 0));
    CHLOGrunt* sentry = Soldier("Enemy_Soldier", 1, FVEC3(1000, 0, 0));
    ASSERT_TRUE(rifleman && sentry);
    sentry->engageTarget = rifleman;
    struct Case
    {
        uint32_t thisFrame, lastFrame;
        int32_t shout;
        const char* what;
    };
    const Case cases[] = {
        {1, 0, 1, "just came under attack"},
        {1, 1, 0, "under attack since the last frame"},
        {0, 0, 0, "not attacked"},
    };
    for (const Case& c : cases)
    {
        sentry->CancelShout();
        rifleman->unitFlags2 &= ~UNIT2_ANNOUNCED;
        rifleman->attacksThisFrame = c.thisFrame;
        rifleman->attacksLastFrame = c.lastFrame;
        sentry->ReportAttack(rifleman);
        EXPECT_EQ(sentry->shoutPending, c.shout) << c.what;
    }
}

TEST_F(UnitAlerts, AShoutPreparedByAHitSoundsThoughHeNeverFires)
{
    CHLOGrunt* guard = Soldier("Enemy_Soldier", 1, FVEC3(0, 0, 0));
    ASSERT_NE(guard, nullptr);
    // Past the shared hit-remark timer.
    Wait(10000);
    guard->SayHit();
    ASSERT_EQ(guard->shoutPending, 1);
    Wait(1000);
    guard->CombatStep();
    EXPECT_EQ(NoisesOf(guard, SHOUT_RADIUS), 1);
    EXPECT_EQ(guard->shoutPending, 0);
}

TEST_F(UnitAlerts, ThePendingHealGivesNoMoreThanIsPending)
{
    CHLOGrunt* rifleman = Soldier("SAS_Rifleman", 0, FVEC3(0, 0, 0));
    ASSERT_NE(rifleman, nullptr);
    const float full = rifleman->health;
    rifleman->health = full - 50.0f;
    rifleman->healStepTime = clock.m_Time;
    rifleman->pendingHeal = 20.0f;
    struct Step
    {
        uint32_t after;
        float healed;
        float pending;
    };
    // 0.0075 a millisecond; after a long pause only what is left.
    const Step steps[] = {{1000, 7.5f, 12.5f}, {10000, 20.0f, 0.0f}, {10000, 20.0f, 0.0f}};
    for (const Step& step : steps)
    {
        Wait(step.after);
        rifleman->UpdateHealing();
        EXPECT_FLOAT_EQ(rifleman->health, full - 50.0f + step.healed) << step.after;
        EXPECT_FLOAT_EQ(rifleman->pendingHeal, step.pending) << step.after;
    }
}
} // namespace

namespace
{
class UnitQuiet : public UnitAlerts
{
protected:
    void SetUp() override
    {
        UnitAlerts::SetUp();
        if (HasFatalFailure())
            return;
        leader = Soldier("SAS_Rifleman", 0, FVEC3(0, 0, 0));
        member = Soldier("SAS_Sniper", 0, FVEC3(200, 0, 0));
        outsider = Soldier("SAS_Heavy", 0, FVEC3(5000, 0, 0));
        enemy = Soldier("Enemy_Soldier", 1, FVEC3(0, 0, 3000));
        ASSERT_TRUE(leader && member && outsider && enemy);
        member->SetLeader(leader);
        // Nobody looks for threats by himself: the test gives them.
        for (CHLOGrunt* soldier : {leader, member, outsider, enemy})
            soldier->unitFlags &= ~UNIT_ACQUIRES_TARGETS;
    }

public:
    CHLOGrunt *leader = nullptr, *member = nullptr, *outsider = nullptr, *enemy = nullptr;
};
} // namespace

TEST_F(UnitQuiet, TheSquadStaysQuietUntilItOrAnEngagedEnemyItTracksFires)
{
    struct Case
    {
        const char* what;
        CHLOGrunt* UnitQuiet::*shooter; // null: nobody fired
        uint32_t firedAgo;
        bool enemyTracked;
        bool enemyEngaged;
        bool held;
        bool quiet;
    };
    const Case cases[] = {
        {"nobody fired", nullptr, 0, false, false, false, true},
        {"he fired", &UnitQuiet::member, 1000, false, false, false, false},
        {"his leader fired", &UnitQuiet::leader, 2900, false, false, false, false},
        {"his leader fired long ago", &UnitQuiet::leader, 3100, false, false, false, true},
        {"a soldier of another squad fired", &UnitQuiet::outsider, 1000, false, false, false, true},
        {"a tracked enemy fired at someone", &UnitQuiet::enemy, 1000, true, true, false, false},
        {"a tracked enemy fired at nobody", &UnitQuiet::enemy, 1000, true, false, false, true},
        {"an enemy he does not track fired", &UnitQuiet::enemy, 1000, false, true, false, true},
        {"held by a squad order", nullptr, 0, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        for (CHLOGrunt* soldier : {leader, member, outsider, enemy})
            soldier->lastShotTime = 0;
        member->ClearThreats();
        if (c.enemyTracked)
            member->TrackThreat(enemy, 0);
        enemy->engageTarget = c.enemyEngaged ? outsider : nullptr;
        member->SetLocked(c.held ? 1 : 0);
        Wait(100);
        if (c.shooter)
            (this->*c.shooter)->lastShotTime = clock.m_Time - c.firedAgo;
        Frame();
        EXPECT_EQ((member->unitFlags & UNIT_NO_CONTACT) != 0, c.quiet) << c.what;
    }
    // No enemy soldier is ever quiet.
    enemy->unitFlags |= UNIT_NO_CONTACT;
    Frame();
    EXPECT_EQ(enemy->unitFlags & UNIT_NO_CONTACT, 0u);
}

TEST_F(UnitQuiet, ABadlyWoundedSoldierOfTheSquadTreatsHimselfOutOfAFightOrNearDeath)
{
    static int32_t difficulty = 1;
    int32_t (*savedDifficulty)() = g_ItemLinks.difficultyLevel;
    g_ItemLinks.difficultyLevel = [] { return difficulty; };
    struct Case
    {
        const char* what;
        float share;
        uint32_t woundAgo;
        int32_t level;
        bool fighting;
        bool treated;
    };
    const Case cases[] = {
        {"badly wounded, out of a fight", 0.2f, 6000, 1, false, true},
        {"the wound still fresh", 0.2f, 4000, 1, false, false},
        {"not badly wounded", 0.4f, 6000, 1, false, false},
        {"on the hardest difficulty", 0.2f, 6000, 3, false, false},
        {"in a fight", 0.2f, 6000, 1, true, false},
        {"in a fight, near death", 0.1f, 6000, 1, true, true},
    };
    CHLOItem* kit = Item("MediKit", STAT_MEDI_KIT);
    ASSERT_NE(kit, nullptr);
    leader->AddInventoryItem(kit, 1, 1);
    ASSERT_EQ(leader->FindMediKit(), kit) << "the rifleman carries a medical kit";
    for (const Case& c : cases)
    {
        difficulty = c.level;
        kit->SetCount(1);
        Wait(10000);
        leader->health = c.share * leader->GetMaxHealth();
        leader->pendingHeal = 0.0f;
        leader->lastHitTime = clock.m_Time - c.woundAgo;
        leader->engageTarget = c.fighting ? enemy : nullptr;
        Frame();
        EXPECT_EQ(kit->GetCount() == 0, c.treated) << c.what;
    }
    g_ItemLinks.difficultyLevel = savedDifficulty;
}

// The kit in the hand of the player's soldier is used by its trigger (the
// fire key): on himself when he sights no comrade, once, and not while the
// trigger is up or he is unhurt.
TEST_F(UnitQuiet, TheKitInHandTreatsHimWhenItsTriggerIsPressed)
{
    struct Case
    {
        const char* what;
        float share;
        bool pressed;
        bool treated;
    };
    const Case cases[] = {
        {"wounded, the trigger pressed", 0.5f, true, true},
        {"wounded, the trigger up", 0.5f, false, false},
        {"unhurt, the trigger pressed", 1.0f, true, false},
    };
    CHLOItem* kit = Item("MediKit", STAT_MEDI_KIT);
    ASSERT_NE(kit, nullptr);
    leader->AddInventoryItem(kit, 1, 1);
    for (const Case& c : cases)
    {
        kit->SetCount(2);
        kit->triggerPressed = 0;
        Wait(10000);
        leader->heldItem = kit;
        leader->health = c.share * leader->GetMaxHealth();
        leader->pendingHeal = 0.0f;
        const float before = leader->health;
        if (c.pressed)
            kit->PressTrigger(0);
        Frame();
        EXPECT_EQ(kit->GetCount() == 1, c.treated) << c.what;
        EXPECT_EQ(leader->health + leader->pendingHeal > before, c.treated) << c.what;
        Frame();
        EXPECT_GE(kit->GetCount(), 1) << "one use a press: " << c.what;
    }
    leader->heldItem = nullptr;
}
