// The AI soldier's movement-state step: holding and facing his base yaw or
// staying still, the wait at a waypoint, the end of a flight, the turn back
// to the base facing and the climb states; dropping an enemy who left his
// view; and the sight reaction of a soldier of another side to a comrade
// who knows where the enemy is.

#include "Tessaro3/Base/Random.h"
#include "units/GruntTestWorld.h"
#include "units/objects/HLOCorpse.h"
#include "units/weapons/ProjectileImpacts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The senses' line of sight, as the test sets it.
int32_t s_Sees = 1;

// Each test starts with one soldier at yaw 0 in the standing action. His line of sight is whatever
// s_Sees holds, so a test opens or closes it with one assignment. The sight pointer and the AI
// switch are globals that outlive a test, which is why TearDown puts both back.
class GruntMoveState : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be asked for here before going on.
        if (HasFatalFailure())
            return;
        // A fixed seed makes the random draws repeat from run to run.
        CoreInitRandomTables(77);
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        savedSight = g_pfnUnitCanSee;
        s_Sees = 1;
        // A lambda converts to a plain function pointer only when it captures nothing, so the
        // answer lives in s_Sees at file scope.
        g_pfnUnitCanSee = [](CHLOUnit*, CHLO*, int32_t) { return s_Sees; };
        soldier = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->SetAction(ACTION_STANCE);
        soldier->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        g_pfnUnitCanSee = savedSight;
        g_GruntAIDisabledWord = 0;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    // One step of the movement state with his rotation; the rotation after it.
    FVEC3 Step(FVEC3 rotation = FVEC3(0.0f, 0.0f, 0.0f))
    {
        // MoveStateStep turns the rotation it is handed, here this function's own copy, so a test
        // reads the turn from the returned value.
        soldier->MoveStateStep(soldier->GetPosition(), rotation);
        return rotation;
    }
    // Two active soldiers of another side in his zone and an enemy of the
    // own side.
    struct Patrol
    {
        CHLOGrunt* guard;
        CHLOGrunt* comrade;
        CHLOGrunt* enemy;
    };
    Patrol MakePatrol()
    {
        Patrol patrol{Place("Enemy_Soldier", 1, 3), Place("Enemy_Soldier", 1, 3), Place("SAS_Sniper", 0, 3)};
        // ASSERT cannot be used in a function that returns a value. This check only records the
        // failure, and the tests stop on it with HasFailure after the call.
        EXPECT_TRUE(patrol.guard && patrol.comrade && patrol.enemy);
        if (patrol.guard && patrol.comrade)
        {
            patrol.guard->SetActive(1);
            patrol.comrade->SetActive(1);
        }
        return patrol;
    }
    UnitSightTest savedSight = nullptr;
    CHLOGrunt* soldier = nullptr;
};
} // namespace

TEST_F(GruntMoveState, AHoldingSoldierOfTheOwnSideTurnsBackToHisBaseFacing)
{
    soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
    soldier->baseRotation = FVEC3(0.0f, 90.0f, 0.0f);
    // With the clock at 10000 his last enemy is 10 s old, well past the 2 s that would keep him
    // still.
    soldier->lastTargetTime = 0;
    clock.m_Time = 10000;
    const FVEC3 turned = Step();
    EXPECT_EQ(soldier->action, ACTION_TURN_RIGHT);
    // One step makes only part of the turn: the yaw leaves 0 but does not reach 90.
    EXPECT_GT(turned.y, 0.0f);
    EXPECT_LT(turned.y, 90.0f);

    // Having seen an enemy within 2 s he stands still instead.
    soldier->SetAction(ACTION_STANCE);
    soldier->lastTargetTime = clock.m_Time - 1000;
    EXPECT_EQ(Step().y, 0.0f);
    EXPECT_EQ(soldier->action, ACTION_STANCE);
}

TEST_F(GruntMoveState, AHoldingSoldierOfAnotherSideStaysStill)
{
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    // Step works on the fixture's soldier, so the member is pointed at the man of the other side.
    soldier = enemy;
    soldier->SetAction(ACTION_STANCE);
    soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
    soldier->baseRotation = FVEC3(0.0f, 90.0f, 0.0f);
    EXPECT_EQ(Step().y, 0.0f);
    EXPECT_EQ(soldier->action, ACTION_STANCE);
}

TEST_F(GruntMoveState, AHoldingSoldierTurnsToHisFaceObject)
{
    CHLOGrunt* other = Place("SAS_Sniper", 0, 3);
    ASSERT_NE(other, nullptr);
    other->instance->SetPosition(FVEC3(-500.0f, 0.0f, 0.0f), 0); // west of him
    soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
    soldier->SetFaceObject(other);
    soldier->baseRotation = FVEC3(0.0f, 90.0f, 0.0f);
    // From yaw 10 the object at yaw -90 lies 100 degrees to the left and the base facing 80
    // degrees to the right, so the turn action tells which of the two he chose.
    Step(FVEC3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(soldier->action, ACTION_TURN_LEFT) << "toward the object, not the base facing";
    soldier->ClearFaceObject();
}

TEST_F(GruntMoveState, TheTurnToTheBaseFacingEndsInHold)
{
    soldier->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION);
    // A gap of 1.5 degrees is within the two that the GruntLook turn test accepts as arrived, so a
    // single step ends the turn.
    soldier->baseRotation = FVEC3(0.0f, 1.5f, 0.0f);
    Step();
    EXPECT_EQ(soldier->moveState, MOVESTATE_HOLD_POSITION);

    // A look pattern keeps him in the turning state.
    soldier->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION);
    // The gap is the same 1.5 degrees as before; the flag alone makes the difference.
    soldier->unitFlags |= CHLOUnit::UNIT_LOOK_PATTERN;
    Step();
    EXPECT_EQ(soldier->moveState, MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION);
    soldier->unitFlags &= ~CHLOUnit::UNIT_LOOK_PATTERN;
}

TEST_F(GruntMoveState, AWaitAtAWaypointHaltsAWalker)
{
    soldier->SetMoveState(MOVESTATE_FOLLOW_WAYPOINTS);
    // The clock stands still in this test, so the wait is still running when the step comes.
    soldier->waypointWaitUntil = clock.m_Time + 5000;
    soldier->stance = STANCE_WALK;
    soldier->SetAction(3);
    Step();
    EXPECT_EQ(soldier->action, ACTION_PATROL_STANCE) << "stopped, then the walker's halt";
    soldier->waypointWaitUntil = 0;
}

TEST_F(GruntMoveState, AFleeingSoldierReturnsToHisBehaviourAfterTwoSeconds)
{
    // The order matters: the behaviour set before the flight is the one he must come back to.
    soldier->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    soldier->SetBehaviour(BEHAVIOUR_LEGGING_IT);
    soldier->moveState = MOVESTATE_FOLLOW_ROUTE;
    soldier->moveInfo.m_RouteFlags = 0x40;
    soldier->behaviourTime = clock.m_Time;
    // The limit is exclusive: at exactly 2000 ms he still flees, and at 2001 he returns.
    clock.m_Time += 2000;
    Step();
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_LEGGING_IT);
    clock.m_Time += 1;
    Step();
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_HOLD_POSITION);
    soldier->moveInfo.m_RouteFlags = 0;
}

TEST_F(GruntMoveState, TheClimbStatesClimb)
{
    soldier->moveState = MOVESTATE_CLIMB_UP_LADDER;
    soldier->SetAction(52); // StationaryOnLadder
    Step();
    EXPECT_EQ(soldier->action, 53); // ClimbLadderUp
}

TEST_F(GruntMoveState, AnEnemyBehindHimIsDropped)
{
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    soldier->engageTarget = enemy;
    // The drop shows in this slot, so it must hold the enemy first. Sight stays open throughout,
    // which leaves the enemy's direction as the only thing that changes.
    soldier->threats[0].object = enemy;
    enemy->instance->SetPosition(FVEC3(0.0f, 0.0f, 800.0f), 0); // ahead (yaw 0)
    soldier->DropTargetOutOfView();
    EXPECT_EQ(soldier->threats[0].object, enemy);
    enemy->instance->SetPosition(FVEC3(0.0f, 0.0f, -800.0f), 0); // behind
    soldier->DropTargetOutOfView();
    EXPECT_EQ(soldier->threats[0].object, nullptr);
    soldier->engageTarget = nullptr;
}

TEST_F(GruntMoveState, AComradeWhoSeesTheEnemySendsHimHunting)
{
    const auto [guard, comrade, enemy] = MakePatrol();
    ASSERT_FALSE(HasFailure());
    comrade->engageTarget = enemy;
    // 0x20 is bit 5, the lowest of the sight bits 5 to 21.
    comrade->stateBits = 0x20; // he sees a part of the enemy's body
    guard->health = 100.0f;

    // The refusals come first because a success gives the guard a target, and with one he no
    // longer reacts.
    s_Sees = 0;
    EXPECT_EQ(guard->SightReaction(), 0) << "he cannot see his comrade";
    EXPECT_EQ(guard->target, nullptr);

    s_Sees = 1;
    g_GruntAIDisabledWord = 1;
    EXPECT_EQ(guard->SightReaction(), 0) << "the AI is switched off";
    g_GruntAIDisabledWord = 0;

    EXPECT_EQ(guard->SightReaction(), 1);
    EXPECT_EQ(guard->target, enemy);
    EXPECT_EQ(guard->behaviour, BEHAVIOUR_HUNT_ENEMY);
    EXPECT_EQ(guard->SightReaction(), 0) << "with a target he has nothing to react to";
}

TEST_F(GruntMoveState, AWoundedComradeNamesHisAttacker)
{
    const auto [guard, comrade, enemy] = MakePatrol();
    ASSERT_FALSE(HasFailure());
    clock.m_Time = 60000;
    comrade->lastHitTime = clock.m_Time - 1000;
    comrade->lastAttacker = enemy;
    comrade->fleeThreshold = 0.5f;
    // Dividing by the present fraction scales health to the wanted one. If 100 were full health,
    // this gives 90, and the later line gives 0.2 / 0.9 x 90 = 20. The threshold of 0.5 lies
    // between them.
    comrade->health = 0.9f / comrade->GetHealthFraction() * comrade->health;
    EXPECT_EQ(guard->SightReaction(), 0) << "not hurt enough to call for help";
    comrade->health = 0.2f / comrade->GetHealthFraction() * comrade->health;
    EXPECT_EQ(guard->SightReaction(), 1);
    EXPECT_EQ(guard->target, enemy);
    EXPECT_EQ(guard->behaviour, BEHAVIOUR_HUNT_ENEMY);
}

TEST_F(GruntMoveState, AComradesBodyWithItsKillerAboutStartsTheHunt)
{
    CHLOGrunt* guard = Place("Enemy_Soldier", 1, 3);
    CHLOGrunt* fallen = Place("Enemy_Soldier", 1, 3);
    CHLOGrunt* enemy = Place("SAS_Sniper", 0, 3);
    ASSERT_TRUE(guard && fallen && enemy);
    enemy->health = 100.0f;
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_CORPSE;
    // The body is a local built by hand, so the test itself sets the active flag, zone, soldier
    // and killer.
    CHLOCorpse corpse(placement, nullptr, 0);
    corpse.flags |= HLOFLAG_ACTIVE;
    corpse.zone = guard->zone;
    corpse.soldier = fallen;
    corpse.killer = enemy;
    // Static, so that the captureless lambda below can reach it.
    static CCorpseManager* s_Corpses = nullptr;
    CCorpseManager corpses;
    CHLOCorpse* pool[1] = {&corpse};
    corpses.pool = pool;
    corpses.poolSize = 1;
    s_Corpses = &corpses;
    const ImpactLinks savedImpact = g_ImpactLinks;
    g_ImpactLinks.corpseManager = [] { return s_Corpses; };
    const GruntSpeechLinks savedSpeech = g_GruntSpeechLinks;
    static int32_t s_Shouts = 0;
    // A static keeps its count if the test is repeated in one process, so it is cleared on each
    // run.
    s_Shouts = 0;
    g_GruntSpeechLinks.prepareShout = [](CHLOGrunt*) { ++s_Shouts; };
    clock.m_Time = 50000;

    s_Sees = 0;
    EXPECT_EQ(guard->SightReaction(), 0) << "he cannot see the body";
    // A look that fails leaves the killer in place, so the alarm is not used up.
    EXPECT_EQ(corpse.killer, enemy);
    s_Sees = 1;
    EXPECT_EQ(guard->SightReaction(), 1);
    EXPECT_EQ(guard->target, enemy);
    EXPECT_EQ(guard->behaviour, BEHAVIOUR_HUNT_ENEMY);
    EXPECT_EQ(guard->alarmCorpse, &corpse);
    EXPECT_EQ(corpse.killer, nullptr) << "the body alarms only once";
    EXPECT_EQ(corpse.secondTimeStamp, clock.m_Time);
    EXPECT_EQ(s_Shouts, 1) << "he shouts the alarm";

    // The fixture does not save these two link tables, so the test restores them itself.
    g_ImpactLinks = savedImpact;
    g_GruntSpeechLinks = savedSpeech;
    // The pool is an array on this function's stack, so it is detached before the manager is
    // destroyed.
    corpses.pool = nullptr;
    corpses.poolSize = 0;
    corpse.flags &= ~HLOFLAG_ACTIVE;
}
