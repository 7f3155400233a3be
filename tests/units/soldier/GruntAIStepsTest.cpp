// The soldier's own update and AI slice run the combat steps: his aim spread
// follows his stance, his steps and the weapon in hand; an enemy raised by a
// comrade hunts the comrade's quarry, one at ease chatters; a soldier with a
// rocket goes for vehicles first; the target flags say whether his weapon can
// hurt his enemy and whether the enemy lies in his arc; a grenade launched is
// called out; idle fidgets suit the weapon set.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The soldier the treadmill walks along x by this much each frame.
CHLOGrunt* s_Walker = nullptr;
constexpr float TREADMILL_STEP = 8.0f;

int32_t TreadmillMover(CHLOGrunt* soldier, uint32_t mask, float* slide)
{
    const int32_t result = MoverDouble(soldier, mask, slide);
    if (soldier == s_Walker)
        soldier->mover.m_Position.x += TREADMILL_STEP;
    return result;
}

// The senses' line of sight: everything but the objects the test hides.
std::set<const CHLO*> s_Hidden;

class GruntAISteps : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        if (HasFatalFailure())
            return;
        CoreInitRandomTables(93);
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        s_Walker = nullptr;
        g_pfnGruntMoverStep = TreadmillMover;
        s_Hidden.clear();
        savedSight = g_pfnUnitCanSee;
        g_pfnUnitCanSee = [](CHLOUnit*, CHLO* object, int32_t) { return s_Hidden.count(object) ? 0 : 1; };
    }
    void TearDown() override
    {
        g_pfnUnitCanSee = savedSight;
        s_Walker = nullptr;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    CHLOGrunt* Soldier(const char* stat, uint8_t side, const FVEC3& at, float yaw = 0.0f)
    {
        CHLOGrunt* soldier = Place(stat, side, STANCE_WALK);
        if (!soldier)
            return nullptr;
        soldier->instance->SetPosition(at, 0);
        soldier->mover.m_Position = at;
        soldier->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        soldier->SetActive(1);
        return soldier;
    }
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Frame();
    }

    UnitSightTest savedSight = nullptr;
};
} // namespace

TEST_F(GruntAISteps, HisAimSpreadFollowsHisStanceHisStepsAndTheWeaponInHand)
{
    struct Case
    {
        int32_t stance;
        int32_t walking;
        const char* weapon; // null: an empty hand
        float spread;
    } cases[] = {
        {STANCE_WALK, 0, "M16", 1.0f},           {STANCE_KNEEL, 0, "M16", 0.5f},
        {STANCE_CRAWL, 0, "M16", 0.25f},         {STANCE_WALK, 1, "M16", 1.0f},
        {STANCE_CRAWL, 1, "Sniper_Rifle", 2.0f}, {STANCE_WALK, 1, "SAW", 8.0f},
        {STANCE_KNEEL, 1, "LAW", 4.0f},          {STANCE_WALK, 1, nullptr, 2.0f},
        {STANCE_WALK, 0, nullptr, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stance " << c.stance << (c.walking ? " walking " : " still ")
                                        << (c.weapon ? c.weapon : "(empty hand)"));
        CHLOGrunt* soldier = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(soldier, nullptr);
        CHLOItem* weapon = c.weapon ? Item(c.weapon, STAT_WEAPON) : nullptr;
        ASSERT_TRUE(!c.weapon || weapon);
        soldier->EquipItem(weapon);
        soldier->heldItem = weapon;
        soldier->stance = soldier->baseStance = c.stance;
        s_Walker = c.walking ? soldier : nullptr;
        Frames(3);
        EXPECT_FLOAT_EQ(soldier->sightFactor, c.spread);
        s_Walker = nullptr;
        soldier->SetActive(0);
    }
}

TEST_F(GruntAISteps, AnEnemyWhoSeesAComradeHuntingJoinsTheHuntInHisOwnSlice)
{
    CHLOGrunt* guard = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOGrunt* comrade = Soldier("Enemy_Soldier", 1, FVEC3(500.0f, 0.0f, 0.0f));
    // The quarry is far beyond anyone's sight: only the comrade knows of him.
    CHLOGrunt* quarry = Soldier("SAS_Sniper", 0, FVEC3(0.0f, 0.0f, 60000.0f));
    ASSERT_TRUE(guard && comrade && quarry);
    s_Hidden = {quarry};
    Frames(2);
    ASSERT_EQ(guard->target, nullptr) << "nobody knows of the quarry yet";

    comrade->SetTarget(quarry);
    comrade->behaviour = BEHAVIOUR_HUNT_ENEMY;
    comrade->targetSeenTime = clock.m_Time;
    ASSERT_EQ(comrade->IsSearchingTarget(), 1);
    // Hidden from the guard, the comrade sends nobody hunting.
    s_Hidden = {quarry, comrade};
    Frames(2);
    EXPECT_EQ(guard->target, nullptr);

    s_Hidden = {quarry};
    Frames(2);
    EXPECT_EQ(guard->target, quarry);
    EXPECT_EQ(guard->behaviour, BEHAVIOUR_HUNT_ENEMY);
}

TEST_F(GruntAISteps, AnEnemyAtEaseChattersWhenHisTimeComesAndAPlayersManIsNear)
{
    CHLOGrunt* guard = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOGrunt* player = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, -1500.0f), 0.0f);
    ASSERT_TRUE(guard && player);
    // Behind him and out of sight: he does not notice the player's man.
    s_Hidden = {player};
    guard->alertness = 1;
    guard->behaviour = BEHAVIOUR_FOLLOW_WAYPOINTS;
    g_GruntChatterTime = clock.m_Time + 2000;
    Frames(10);
    EXPECT_EQ(guard->lastSpeechTime, 0u) << "his time has not come";
    Frames(50);
    EXPECT_GT(guard->lastSpeechTime, 0u) << "he spoke";
    EXPECT_GE(g_GruntChatterTime, guard->lastSpeechTime + 6000u) << "and the next chatter is 6 to 12 s away";

    // Farther than 2000 from every player's man he keeps quiet.
    guard->lastSpeechTime = 0;
    player->instance->SetPosition(FVEC3(0.0f, 0.0f, -2500.0f), 0);
    player->mover.m_Position = FVEC3(0.0f, 0.0f, -2500.0f);
    g_GruntChatterTime = clock.m_Time;
    Frames(5);
    EXPECT_EQ(guard->lastSpeechTime, 0u);
    EXPECT_GT(g_GruntChatterTime, clock.m_Time) << "his chatter time moves on all the same";
}

TEST_F(GruntAISteps, ASoldierWithARocketOrALauncherGoesForVehiclesFirst)
{
    struct Case
    {
        const char* weapon;
        int32_t antiVehicle;
    } cases[] = {{"LAW", 1}, {"M203", 1}, {"M16", 0}, {"Grenade", 0}, {nullptr, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weapon ? c.weapon : "(empty hand)");
        CHLOGrunt* soldier = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(soldier, nullptr);
        CHLOItem* weapon = c.weapon ? Item(c.weapon, STAT_WEAPON) : nullptr;
        soldier->EquipItem(weapon);
        soldier->heldItem = weapon;
        soldier->unitFlags2 ^= UNIT2_ANTI_VEHICLE; // the opposite of what he should have
        if (!c.antiVehicle)
            soldier->unitFlags2 |= UNIT2_ANTI_VEHICLE;
        else
            soldier->unitFlags2 &= ~UNIT2_ANTI_VEHICLE;
        Frames(2);
        EXPECT_EQ((soldier->unitFlags2 & UNIT2_ANTI_VEHICLE) != 0, c.antiVehicle != 0);
        soldier->SetActive(0);
    }
}

TEST_F(GruntAISteps, HisUpdateKeepsWhetherHisWeaponCanHurtHisEnemyAndWhetherHeIsInHisArc)
{
    CHLOGrunt* soldier = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 3000.0f), 180.0f);
    ASSERT_TRUE(soldier && enemy);
    soldier->unitFlags &= ~UNIT_AI_ACTIVE; // the test sets his enemy and aim
    CHLOItem* rifle = Item("M16", STAT_WEAPON);
    CHLOItem* rocket = Item("LAW", STAT_WEAPON);
    ASSERT_TRUE(rifle && rocket);
    struct Case
    {
        CHLOItem* weapon;
        CHLOGrunt* engaged;
        float aimYaw;
        int32_t canHit, inArc;
        const char* what;
    } cases[] = {
        {rifle, nullptr, 40.0f, 1, 1, "no enemy: nothing to miss"},
        {rifle, enemy, 0.0f, 1, 1, "a rifle at a soldier straight ahead"},
        {rifle, enemy, 4.0f, 1, 1, "4 degrees off: still in his arc"},
        {rifle, enemy, 6.0f, 1, 0, "6 degrees off: out of it"},
        {rocket, enemy, 0.0f, 0, 1, "a rocket is no weapon against a soldier"},
    };
    for (const Case& c : cases)
    {
        soldier->EquipItem(c.weapon);
        soldier->heldItem = c.weapon;
        soldier->engageTarget = c.engaged;
        soldier->aim = soldier->faceAngles = FVEC3(0.0f, c.aimYaw, 0.0f);
        soldier->Update();
        EXPECT_EQ((soldier->flags3 & GRUNT3_CAN_HIT_TARGET) != 0, c.canHit != 0) << c.what;
        EXPECT_EQ((soldier->flags3 & GRUNT3_TARGET_IN_ARC) != 0, c.inArc != 0) << c.what;
    }
    soldier->engageTarget = nullptr;
}

TEST_F(GruntAISteps, IdleFidgetsSuitHisWeaponSet)
{
    // The rules a fidget applies put him in actions of their own; the test
    // notes which rule each due fidget chose through the action it took.
    CHLOGrunt* guard = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(guard, nullptr);
    guard->unitFlags |= UNIT_IDLE_FIDGETS;
    guard->stance = guard->baseStance = STANCE_WALK;
    guard->alertness = 0;
    std::set<int32_t> rifleSet, otherSet;
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t i = 0; i < 60; ++i)
        {
            guard->weaponAnimSet = set == 0 ? 1 : 0;
            guard->nextWaypointLookTime = 0;
            guard->waypointWaitUntil = clock.m_Time + 60000;
            guard->moveState = MOVESTATE_HOLD_POSITION;
            const int32_t before = guard->action;
            guard->PlayIdleFidget();
            if (guard->action != before)
                (set == 0 ? rifleSet : otherSet).insert(guard->action);
            guard->SetAction(2);
        }
    EXPECT_GT(rifleSet.size(), otherSet.size()) << "the rifle set has two fidgets more";
    for (int32_t action : otherSet)
        EXPECT_TRUE(rifleSet.count(action))
            << "a fidget of any set is one of the rifle set's too: " << action;
}

TEST_F(GruntAISteps, AMateWalkingIntoThePlayersFireSaysSoInThePlayersSlice)
{
    // Past the remark's 20 s gap from the start of the clock.
    clock.m_Time = 30000;
    CHLOGrunt* shooter = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOGrunt* mate = Soldier("SAS_Sniper", 0, FVEC3(0.0f, 0.0f, 100.0f));
    ASSERT_TRUE(shooter && mate);
    shooter->player = STAND_IN_PLAYER;
    mate->unitFlags &= ~UNIT_AI_ACTIVE;
    const auto walkAhead = [&]
    {
        mate->moveDestination = FVEC3(0.0f, 0.0f, 1500.0f);
        mate->stance = mate->baseStance = STANCE_WALK;
        mate->stanceOrderTime = 0;
    };
    // Both settle where they stand before the player fires.
    walkAhead();
    Frame();
    // The player fired a moment ago; his mate stands still ahead of him.
    shooter->lastShotTime = clock.m_Time - 1000;
    walkAhead();
    Frame();
    walkAhead();
    Frame();
    EXPECT_EQ(mate->lastSpeechTime, 0u) << "a mate standing still says nothing";
    // Walking on toward a point ahead of the player's gun he speaks up.
    s_Walker = mate;
    walkAhead();
    Frame();
    walkAhead();
    Frame();
    EXPECT_GT(mate->lastSpeechTime, 0u);
    const uint32_t said = mate->lastSpeechTime;
    shooter->lastShotTime = clock.m_Time - 1000;
    walkAhead();
    Frame();
    EXPECT_EQ(mate->lastSpeechTime, said) << "once in 20 s";
    shooter->player = nullptr;
}

TEST_F(GruntAISteps, RoundsPastHisHeadMakeASquadMateCallOutAndAnswerTheShooter)
{
    clock.m_Time = 30000;
    for (uint32_t& timer : g_GruntSpeechTimers)
        timer = 0;
    CHLOGrunt* mate = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
    // Behind him, out of his sight: he only hears the rounds.
    CHLOGrunt* shooter = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, -3000.0f), 0.0f);
    ASSERT_TRUE(mate && shooter);
    shooter->unitFlags &= ~UNIT_AI_ACTIVE;
    s_Hidden = {shooter};
    CLinearBuffer buffer{1 << 16, "GruntAIStepsTest"};
    CParticleGroupManager groups{8, 980.0f};
    groups.SetClock(&clock);
    ASSERT_EQ(groups.Allocate(&buffer), 1);
    CParticleGroupManager* savedGroups = g_pParticleGroupManager;
    g_pParticleGroupManager = &groups;
    Frame();
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_UNDER_FIRE], 0u) << "no round yet";

    // A round of the shooter's passes a metre from his head.
    ParticleGroupRequest request;
    request.Clear();
    request.kind = PGKIND_FREE_FLIGHT;
    request.flags = PGFLAG_COLLIDES;
    request.start = FVEC3(100.0f, 100.0f, 300.0f);
    request.speed = 90000.0f;
    request.yaw = 0.0f;
    request.owner = request.shooter = shooter;
    CParticleGroup* round = groups.StartGroup(request);
    ASSERT_NE(round, nullptr);
    round->m_PrevPosition = FVEC3(100.0f, 100.0f, 20.0f);
    round->m_Position = FVEC3(100.0f, 100.0f, -20.0f);
    Frame();
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_UNDER_FIRE], clock.m_Time) << "he called out";
    EXPECT_EQ(mate->target, shooter) << "and turns on the shooter";
    groups.Clear();
    g_pParticleGroupManager = savedGroups;
}

TEST_F(GruntAISteps, AnEnemyCallsOutTheGrenadeHisLauncherSends)
{
    struct Case
    {
        const char* weapon;
        int32_t calls;
    } cases[] = {{"M203", 1}, {"M16", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weapon);
        CHLOGrunt* man = Soldier("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
        CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, FVEC3(0.0f, 0.0f, 2000.0f), 180.0f);
        ASSERT_TRUE(man && enemy);
        auto* weapon = static_cast<CHLOWeapon*>(Item(c.weapon, STAT_WEAPON));
        ASSERT_NE(weapon, nullptr);
        enemy->EquipItem(weapon);
        enemy->heldItem = weapon;
        // He knows the man is there and engages him; his own update aims and
        // fires.
        enemy->threats[0] = UnitThreat{man, clock.m_Time, clock.m_Time, 0, 2.0f, 0};
        enemy->engageTarget = man;
        uint32_t shotAt = 0;
        for (int32_t frame = 0; frame < 250 && !shotAt; ++frame)
        {
            enemy->lastSpeechTime = 0;
            clock.m_Time += 40;
            enemy->Update();
            if (weapon->spentRounds > 0)
                shotAt = clock.m_Time;
        }
        ASSERT_NE(shotAt, 0u) << "he fired";
        EXPECT_EQ(enemy->lastSpeechTime == shotAt, c.calls != 0);
        enemy->engageTarget = nullptr;
        enemy->threats[0] = UnitThreat{};
        man->SetActive(0);
        enemy->SetActive(0);
    }
}
