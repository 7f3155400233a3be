// Soldiers made by the game's factory walking the course world with the
// world's own mover: keeping apart, falling off a ledge, stepping up a step
// (and not up a wall), and following a route through the route markers and
// the router; and the behaviour machine's hunting, wandering, fleeing and
// following a leader.

#include "Tessaro3/Base/Random.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "units/GruntTestWorld.h"
#include "world/CourseWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class UnitCourse : public GruntWorldOn<course_world::CourseWorld>
{
protected:
    void SetUp() override
    {
        GruntWorldOn::SetUp();
        // The flee search's view cone reads the sine table.
        CoreInitTrigLookupTable(4096);
        // The course's own mover, not the flat-floor double.
        g_pfnGruntMoverStep = savedStep;
        savedRepulsion = g_NoRepulsion;
    }
    void TearDown() override
    {
        CoreShutdownTrigLookupTable();
        g_NoRepulsion = savedRepulsion;
        delete TheRouter;
        delete TheMarkerManager;
        TheRouter = nullptr;
        TheMarkerManager = nullptr;
        GruntWorldOn::TearDown();
    }
    // An enemy (his waypoint path starts at the first waypoint given) at a
    // place on the course, facing along the yaw.
    CHLOGrunt* Enemy(const FVEC3& at, float yaw, int32_t firstWaypoint, int32_t placedStance = 3)
    {
        CHLOGrunt* soldier = Place("Enemy_Soldier", 1, placedStance, firstWaypoint);
        if (!soldier)
            return nullptr;
        soldier->instance->SetPosition(at, 0);
        soldier->SetRotation(FVEC3(0, yaw, 0));
        soldier->SetActive(1);
        return soldier;
    }
    int32_t Waypoint(const FVEC3& at, int32_t previous = -1)
    {
        const int32_t added = waypoints->AddWaypoint(at, nullptr);
        if (previous != -1)
            waypoints->SetNext(previous, added, -1, 0);
        return added;
    }
    // One frame of the level on the course: both clocks move on.
    void Step()
    {
        Tick();
        Frame();
    }
    // The markers of a small route network: a chain through the points.
    void MakeMarkerChain(std::initializer_list<FVEC3> points)
    {
        TheMarkerManager = new CMarkerManager(uint32_t(points.size()));
        uint32_t i = 0;
        for (const FVEC3& p : points)
        {
            TheMarkerManager->SetMarkerPosition(i, p);
            if (i > 0)
            {
                TheMarkerManager->AddLink(i - 1, i);
                TheMarkerManager->AddLink(i, i - 1);
            }
            ++i;
        }
        TheRouter = new CRouter(uint32_t(points.size()));
    }
    static float Apart(const CHLO* a, const CHLO* b)
    {
        const FVEC3 d = a->GetPosition() - b->GetPosition();
        return std::sqrt(d.x * d.x + d.z * d.z);
    }
    int32_t CountEvents(int32_t code, int32_t id)
    {
        int32_t n = 0;
        for (const auto& e : Events())
            n += e[0] == code && e[1] == id;
        return n;
    }

    int32_t savedRepulsion = 0;
};
} // namespace

TEST_F(UnitCourse, TwoSoldiersPassingCloseKeepApartWhileTheyWalk)
{
    // Two walkers on crossing lines, 30 apart sideways: with repulsion they
    // swerve round each other, without it they brush past.
    float closest[2] = {1e9f, 1e9f};
    for (int32_t repulsion = 0; repulsion < 2; ++repulsion)
    {
        g_NoRepulsion = repulsion ? 0 : 1;
        const int32_t east = Waypoint(FVEC3(300, 0, 15));
        const int32_t west = Waypoint(FVEC3(-250, 0, -15));
        CHLOGrunt* a = Enemy(FVEC3(-250, 0, 15), 90, east);
        CHLOGrunt* b = Enemy(FVEC3(300, 0, -15), 270, west);
        ASSERT_TRUE(a && b);
        for (int32_t frame = 0; frame < 150; ++frame)
        {
            Step();
            closest[repulsion] = std::min(closest[repulsion], Apart(a, b));
        }
        EXPECT_GT(a->GetPosition().x, 150.0f) << "repulsion " << repulsion;
        EXPECT_LT(b->GetPosition().x, -100.0f) << "repulsion " << repulsion;
        a->SetActive(0);
        b->SetActive(0);
    }
    EXPECT_LT(closest[0], 35.0f);
    EXPECT_GT(closest[1], 50.0f);
}

TEST_F(UnitCourse, SeparationPushesAwayFromNearSoldiersByTheirDistance)
{
    CHLOGrunt* self = Enemy(FVEC3(0, 0, 0), 0, -1);
    CHLOGrunt* other = Enemy(FVEC3(0, 0, 0), 0, -1);
    ASSERT_TRUE(self && other);
    const struct
    {
        float otherX;
        float wantedSpeed;
        float strength;
    } cases[] = {
        {50.0f, 100.0f, std::sin(0.75f * 1.5707964f)}, // within 100: sin((1 - s2 / 10000) x 90)
        {99.0f, 100.0f, std::sin((1.0f - 0.9801f) * 1.5707964f)},
        {150.0f, 100.0f, 0.0f}, // out of reach
        {50.0f, 0.0f, 0.0f},    // a soldier who does not move is not pushed
    };
    for (const auto& c : cases)
    {
        other->instance->SetPosition(FVEC3(c.otherX, 0, 0), 0);
        self->mover.m_WantedSpeed = c.wantedSpeed;
        FVEC3 direction;
        float strength = -1.0f;
        self->ComputeSeparation(&direction, &strength);
        EXPECT_NEAR(strength, c.strength, 1e-4f) << c.otherX;
        if (c.strength > 0.0f)
        {
            EXPECT_NEAR(direction.x, -1.0f, 1e-4f) << c.otherX;
        }
    }
}

TEST_F(UnitCourse, ASoldierWalkingOffTheLedgeFallsAndReportsTheHeightOnLanding)
{
    // The floor ends at z 500; the ground lies 300 below.
    CHLOGrunt* soldier = Enemy(FVEC3(0, 0, 300), 0, Waypoint(FVEC3(0, -300, 900)));
    ASSERT_NE(soldier, nullptr);
    bool fell = false;
    for (int32_t frame = 0; frame < 200 && soldier->lastLandingStrength == 0.0f; ++frame)
    {
        Step();
        fell = fell || soldier->heightAboveGround > 150.0f;
    }
    EXPECT_TRUE(fell);
    // The mover measures from where the fall began to the height before the
    // landing step: the last frame's drop is not in it.
    EXPECT_LE(soldier->lastLandingStrength, 300.0f);
    EXPECT_GT(soldier->lastLandingStrength, 250.0f);
    EXPECT_NEAR(soldier->GetPosition().y, -300.0f, 2.0f);
    EXPECT_GT(soldier->GetPosition().z, 500.0f);
    EXPECT_EQ(CountEvents(HLOEVENT_UNIT_LANDED, soldier->id), 1);
}

TEST_F(UnitCourse, AnUprightSoldierStepsUpAStepButNotUpAWall)
{
    // The step (40 high, z -450 to -350) stops his hips; the space above it
    // is free, so he is pushed up onto it.
    CHLOGrunt* climber = Enemy(FVEC3(200, 0, -150), 180, Waypoint(FVEC3(200, 40, -440)));
    // The west wall (x -320 to -300) is 300 high: he stays on the floor.
    CHLOGrunt* blocked = Enemy(FVEC3(-150, 0, 200), 270, Waypoint(FVEC3(-600, 0, 200)));
    ASSERT_TRUE(climber && blocked);
    float highest = 0.0f;
    bool steppedUp = false;
    for (int32_t frame = 0; frame < 120; ++frame)
    {
        Step();
        highest = std::max(highest, blocked->GetPosition().y);
        steppedUp = steppedUp || (climber->flags3 & GRUNT3_STEPPING_UP);
    }
    EXPECT_TRUE(steppedUp);
    EXPECT_NEAR(climber->GetPosition().y, 40.0f, 2.0f);
    EXPECT_LT(climber->GetPosition().z, -350.0f);
    EXPECT_LT(highest, 1.0f);
    EXPECT_GT(blocked->GetPosition().x, -300.0f);
}

TEST_F(UnitCourse, ARouteRequestedWithNotificationIsWalkedToItsEnd)
{
    MakeMarkerChain({FVEC3(-200, 0, -200), FVEC3(-200, 0, 200), FVEC3(200, 0, 200)});
    CHLOGrunt* soldier = Enemy(FVEC3(-200, 0, -250), 0, -1);
    ASSERT_NE(soldier, nullptr);
    soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
    ASSERT_EQ(soldier->RequestRoute(FVEC3(250, 0, 250), 1), 1);
    EXPECT_EQ(soldier->moveState, MOVESTATE_FOLLOW_ROUTE);
    EXPECT_EQ(soldier->moveTargetKind, 2);
    bool passedCorner = false;
    for (int32_t frame = 0; frame < 300 && soldier->behaviour == BEHAVIOUR_FOLLOW_ROUTE; ++frame)
    {
        Step();
        const FVEC3 at = soldier->GetPosition();
        passedCorner = passedCorner || (at.x < -100.0f && at.z > 100.0f);
    }
    EXPECT_TRUE(passedCorner) << "the route bends at the second marker";
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_HOLD_POSITION);
    const FVEC3 at = soldier->GetPosition();
    EXPECT_LT(std::hypot(at.x - 250.0f, at.z - 250.0f), 150.0f);
    EXPECT_EQ(CountEvents(HLOEVENT_UNIT_ARRIVED, soldier->id), 1);
    // A point within 150 needs no route.
    EXPECT_EQ(soldier->RequestRoute(at + FVEC3(100, 0, 0), 0), 0);
}

TEST_F(UnitCourse, ARouteTheRouterHasNoTimeForWaitsAndIsAskedAgain)
{
    MakeMarkerChain({FVEC3(-200, 0, -200), FVEC3(200, 0, -200)});
    CHLOGrunt* soldier = Enemy(FVEC3(-200, 0, -200), 90, -1);
    ASSERT_NE(soldier, nullptr);
    soldier->behaviour = BEHAVIOUR_HOLD_POSITION;
    // Three searches a millisecond: the fourth request waits.
    for (int32_t i = 0; i < 3; ++i)
        TheRouter->Search(0, 1, 1);
    soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
    EXPECT_EQ(soldier->RequestRoute(FVEC3(200, 0, -200), 0), 1);
    EXPECT_EQ(soldier->moveState, MOVESTATE_WAITING_FOR_ROUTER);
    Step();
    EXPECT_EQ(soldier->moveState, MOVESTATE_FOLLOW_ROUTE);
}

TEST_F(UnitCourse, AHuntWithoutSightOfTheTargetIsGivenUpAndTheUnitWalksBack)
{
    CHLOGrunt* hunter = Enemy(FVEC3(0, 0, 0), 0, -1);
    CHLOGrunt* prey = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(hunter && prey);
    prey->instance->SetPosition(FVEC3(400, 0, 0), 0);
    prey->SetActive(1);
    hunter->targetSeenTime = clock.m_Time;
    ASSERT_EQ(hunter->SetBehaviour(BEHAVIOUR_HUNT_ENEMY), 1);
    ASSERT_EQ(hunter->SetTarget(prey), 1);
    const uint32_t start = clock.m_Time;
    hunter->behaviourTime = start;
    // Seen 89 s ago, hunting for 100 s: he keeps on.
    clock.m_Time = start + 100000;
    hunter->targetSeenTime = clock.m_Time - 89000;
    hunter->HuntStep();
    EXPECT_EQ(hunter->behaviour, BEHAVIOUR_HUNT_ENEMY);
    // Unseen for 90 s: he gives up and returns to his waypoints.
    hunter->targetSeenTime = clock.m_Time - 90000;
    hunter->HuntStep();
    EXPECT_EQ(hunter->behaviour, BEHAVIOUR_RETURN_TO_WAYPOINTS);
    EXPECT_EQ(hunter->target, nullptr);
    // With the wander bit a lost hunt turns into wandering.
    hunter->behaviour = BEHAVIOUR_HUNT_ENEMY;
    hunter->unitFlags2 |= UNIT2_WANDER_WHEN_LOST;
    hunter->target = nullptr;
    hunter->HuntStep();
    EXPECT_EQ(hunter->behaviour, BEHAVIOUR_WANDER_RANDOMLY);
}

TEST_F(UnitCourse, AWanderingUnitRoutesToARandomPointAndHuntsAnEnemyItEngages)
{
    MakeMarkerChain({FVEC3(-300, 0, -300), FVEC3(300, 0, 300)});
    CHLOGrunt* wanderer = Enemy(FVEC3(0, 0, -450), 0, -1);
    CHLOGrunt* enemy = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(wanderer && enemy);
    wanderer->behaviour = BEHAVIOUR_WANDER_RANDOMLY;
    wanderer->UpdateBehaviour();
    EXPECT_EQ(wanderer->moveState, MOVESTATE_FOLLOW_ROUTE);
    wanderer->engageTarget = enemy;
    wanderer->UpdateBehaviour();
    EXPECT_EQ(wanderer->behaviour, BEHAVIOUR_HUNT_ENEMY);
    EXPECT_EQ(wanderer->target, enemy);
}

TEST_F(UnitCourse, AWoundedHunterFleesToAFarComradeAndReturnsToHisBehaviourAtTheEnd)
{
    MakeMarkerChain({FVEC3(0, 0, -400), FVEC3(0, 0, 0), FVEC3(0, 0, 400)});
    CHLOGrunt* hunter = Enemy(FVEC3(0, 0, -200), 0, -1);
    CHLOGrunt* comrade = Enemy(FVEC3(0, 0, 400), 0, -1);
    CHLOGrunt* enemy = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(hunter && comrade && enemy);
    // The enemy stands south of the hunter and looks north at him.
    enemy->instance->SetPosition(FVEC3(0, 0, -450), 0);
    enemy->SetRotation(FVEC3(0, 0, 0));
    enemy->SetActive(1);
    hunter->zone = comrade->zone = nullptr;
    hunter->fleeThreshold = 0.5f;
    hunter->behaviour = BEHAVIOUR_HUNT_ENEMY;
    hunter->previousBehaviour = BEHAVIOUR_FOLLOW_WAYPOINTS;
    hunter->engageTarget = enemy;
    hunter->CheckFlee();
    EXPECT_EQ(hunter->behaviour, BEHAVIOUR_HUNT_ENEMY) << "unhurt";
    hunter->health = hunter->GetMaxHealth() * 0.4f;
    hunter->CheckFlee();
    EXPECT_EQ(hunter->behaviour, BEHAVIOUR_LEGGING_IT);
    EXPECT_EQ(hunter->moveState, MOVESTATE_FOLLOW_ROUTE);
    EXPECT_FALSE(hunter->unitFlags & UNIT_ACQUIRES_TARGETS);
    hunter->engageTarget = nullptr;
    for (int32_t frame = 0; frame < 300 && hunter->behaviour == BEHAVIOUR_LEGGING_IT; ++frame)
        Step();
    EXPECT_NE(hunter->behaviour, BEHAVIOUR_LEGGING_IT);
    EXPECT_TRUE(hunter->unitFlags & UNIT_ACQUIRES_TARGETS);
    EXPECT_GT(hunter->GetPosition().z, 150.0f);
}

TEST_F(UnitCourse, AFollowerRoutesToHisPlaceBehindHisLeaderAndTurnsToHisFacing)
{
    MakeMarkerChain({FVEC3(-300, 0, -300), FVEC3(-300, 0, 300), FVEC3(300, 0, 300)});
    CHLOGrunt* leader = Enemy(FVEC3(300, 0, 400), 90, -1);
    CHLOGrunt* follower = Enemy(FVEC3(-300, 0, -300), 0, -1);
    ASSERT_TRUE(leader && follower);
    leader->behaviour = BEHAVIOUR_HOLD_POSITION;
    follower->SetLeader(leader);
    EXPECT_EQ(leader->followers[0], follower);
    follower->behaviour = BEHAVIOUR_FOLLOW_LEADER;
    for (int32_t frame = 0;
         frame < 300 && follower->moveState != MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION; ++frame)
        Step();
    EXPECT_EQ(follower->moveState, MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION);
    // His place is 150 behind the leader (who faces east).
    const FVEC3 at = follower->GetPosition();
    EXPECT_LT(std::hypot(at.x - 150.0f, at.z - 400.0f), 160.0f);
    // Without a leader he holds.
    follower->SetLeader(nullptr);
    EXPECT_EQ(follower->behaviour, BEHAVIOUR_HOLD_POSITION);
    EXPECT_EQ(leader->followers[0], nullptr);
}

TEST_F(UnitCourse, AProbeFindsTheNearestFrontFacingPolygonAndALyingSoldierIsPushedOffAWall)
{
    CHLOGrunt* soldier = Enemy(FVEC3(-285, 0, 0), 270, -1, 1);
    ASSERT_NE(soldier, nullptr);
    Step();
    const struct
    {
        const char* where;
        FVEC3 start;
        float distance; // < 0: nothing within the sphere
        FVEC3 normal;
    } cases[] = {
        {"15 east of the west wall", FVEC3(-285, 100, 0), 15.0f, FVEC3(1, 0, 0)},
        {"25 above the step's top", FVEC3(200, 65, -400), 25.0f, FVEC3(0, 1, 0)},
        {"in the open, 100 above the floor", FVEC3(0, 100, 0), -1.0f, FVEC3(0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        GruntProbe probe{};
        soldier->RunProbe(probe, c.start, c.start, 30.000002f);
        if (c.distance < 0.0f)
        {
            EXPECT_EQ(probe.hit, nullptr) << c.where;
            EXPECT_FLOAT_EQ(probe.distance, 3.4028235e38f) << c.where;
            continue;
        }
        EXPECT_NE(probe.hit, nullptr) << c.where;
        EXPECT_NEAR(probe.distance, c.distance, 0.01f) << c.where;
        EXPECT_NEAR(Dot(probe.normal, c.normal), 1.0f, 1e-4f) << c.where;
    }
    // Lying with his face to the wall (his body faces away from his yaw),
    // he is pushed back from it at 50 at least.
    FVEC3 direction(0, 0, 0);
    float speed = 0.0f;
    soldier->ApplyProbePush(FVEC3(0, 270, 0), direction, speed);
    EXPECT_NEAR(speed, 50.0f, 1e-3f);
    EXPECT_NEAR(direction.x, 1.0f, 1e-4f);
}
