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
        RemoveRoutingData();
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
    // The markers of a small route network: a chain through the points, on
    // the course's ground of four routable squares of 1000 around the origin
    // but those the mask blocks (bit i for the square CQuadTree::ChildIndexOf
    // numbers i); a routable square names the marker nearest its centre.
    void MakeMarkerChain(std::initializer_list<FVEC3> points, uint32_t blockedSquares = 0)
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
        TheQuadTree = TrackedNew<CQuadTree>("UnitCourse", MEMCAT_DEFAULT, 0.0f, 0.0f, 1000.0f).release();
        TheQuadTree->m_pChildren = TrackedNewArray<CQuadTree>("UnitCourse", MEMCAT_DEFAULT, 4).release();
        QuadTreeBounds = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};
        for (int32_t i = 0; i < 4; ++i)
        {
            CQuadTree& square = TheQuadTree->m_pChildren[i];
            square.m_CentreX = (i & 1) ? 500.0f : -500.0f;
            square.m_CentreZ = (i & 2) ? 500.0f : -500.0f;
            square.m_HalfSize = 500.0f;
            const bool blocked = (blockedSquares >> i) & 1;
            square.m_Flags = blocked ? 0 : QUADTREE_ROUTABLE;
            square.m_Marker = blocked ? NO_MARKER
                                      : uint16_t(TheMarkerManager->FindNearestMarker(
                                            FVEC3(square.m_CentreX, 0.0f, square.m_CentreZ)));
        }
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
    // The square south-east of the origin is no routable ground: the
    // straight line crosses it, the route goes round it through the
    // north-west square.
    MakeMarkerChain({FVEC3(-200, 0, -400), FVEC3(-200, 0, 300), FVEC3(300, 0, 300)}, 0x2);
    CHLOGrunt* soldier = Enemy(FVEC3(-200, 0, -450), 0, -1);
    ASSERT_NE(soldier, nullptr);
    soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
    ASSERT_EQ(soldier->RequestRoute(FVEC3(350, 0, 350), 1), 1);
    EXPECT_EQ(soldier->moveState, MOVESTATE_FOLLOW_ROUTE);
    EXPECT_EQ(soldier->moveTargetKind, 2);
    EXPECT_GT(soldier->moveInfo.m_PathLength, 1) << "a path of markers";
    bool crossedBlocked = false;
    for (int32_t frame = 0; frame < 400 && soldier->behaviour == BEHAVIOUR_FOLLOW_ROUTE; ++frame)
    {
        Step();
        const FVEC3 at = soldier->GetPosition();
        // (The quad tree's line test steps 31.25 past a square's edge.)
        crossedBlocked = crossedBlocked || (at.x > 40.0f && at.z < -40.0f);
    }
    EXPECT_FALSE(crossedBlocked) << "the route goes round the blocked square";
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_HOLD_POSITION);
    const FVEC3 at = soldier->GetPosition();
    EXPECT_LT(std::hypot(at.x - 350.0f, at.z - 350.0f), 150.0f);
    EXPECT_EQ(CountEvents(HLOEVENT_UNIT_ARRIVED, soldier->id), 1);
    // A point across open ground is walked straight, without the router.
    EXPECT_EQ(soldier->RequestRoute(at + FVEC3(100, 0, 0), 0), 1);
    EXPECT_EQ(soldier->moveInfo.m_PathLength, 1);
}

TEST_F(UnitCourse, ARouteTheRouterHasNoTimeForWaitsAndIsAskedAgain)
{
    // The straight line crosses the blocked south-east square.
    MakeMarkerChain({FVEC3(-200, 0, -300), FVEC3(300, 0, 200)}, 0x2 | 0x4);
    CHLOGrunt* soldier = Enemy(FVEC3(-200, 0, -300), 90, -1);
    ASSERT_NE(soldier, nullptr);
    soldier->behaviour = BEHAVIOUR_HOLD_POSITION;
    // Three searches a millisecond: the fourth request waits.
    for (int32_t i = 0; i < 3; ++i)
        TheRouter->Search(0, 1, 1);
    soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
    EXPECT_EQ(soldier->RequestRoute(FVEC3(300, 0, 200), 0), 1);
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

TEST_F(UnitCourse, AHunterRunsForAComradeInHisOwnSliceWhenHurtOrFacedWithARocket)
{
    struct Case
    {
        float health;   // fraction after the first frame
        int32_t rocket; // a player's anti-tank weapon is on him
        int32_t rush;
        int32_t flees;
        const char* what;
    } cases[] = {
        {1.0f, 0, 0, 0, "unhurt"},
        {0.4f, 0, 0, 1, "his wounds worsened below his threshold"},
        {0.4f, 0, 1, 0, "a rushing hunter never runs"},
        {1.0f, 1, 0, 1, "faced with a rocket"},
    };
    static int32_t s_Rocket = 0;
    const auto savedThreat = g_pfnUnitThreatenedByAntiTank;
    g_pfnUnitThreatenedByAntiTank = [](CHLOUnit*) { return s_Rocket; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MakeMarkerChain({FVEC3(0, 0, -400), FVEC3(0, 0, 0), FVEC3(0, 0, 400)});
        // The hunter faces the enemy south of him, who looks north at him.
        CHLOGrunt* hunter = Enemy(FVEC3(0, 0, -200), 180, -1);
        CHLOGrunt* comrade = Enemy(FVEC3(0, 0, 400), 0, -1);
        CHLOGrunt* enemy = Place("SAS_Rifleman", 0, 3);
        ASSERT_TRUE(hunter && comrade && enemy);
        // Beyond the 500 he keeps from an enemy (nearer, he backs off).
        enemy->instance->SetPosition(FVEC3(0, 0, -750), 0);
        enemy->mover.m_Position = FVEC3(0, 0, -750);
        enemy->SetRotation(FVEC3(0, 0, 0));
        enemy->SetActive(1);
        enemy->unitFlags &= ~UNIT_AI_ACTIVE;
        hunter->zone = comrade->zone = nullptr;
        hunter->fleeThreshold = 0.5f;
        hunter->behaviour = BEHAVIOUR_HUNT_ENEMY;
        hunter->behaviourTime = clock.m_Time;
        if (c.rush)
            hunter->flags |= HLOFLAG_RUSH;
        hunter->SetTarget(enemy);
        hunter->engageTarget = enemy;
        s_Rocket = 0;
        Step();
        ASSERT_EQ(hunter->behaviour, BEHAVIOUR_HUNT_ENEMY);
        hunter->health = hunter->GetMaxHealth() * c.health;
        s_Rocket = c.rocket;
        hunter->engageTarget = enemy;
        Step();
        EXPECT_EQ(hunter->behaviour == BEHAVIOUR_LEGGING_IT, c.flees != 0);
        s_Rocket = 0;
        hunter->engageTarget = nullptr;
        hunter->target = nullptr;
        for (CHLOGrunt* soldier : {hunter, comrade, enemy})
            soldier->SetActive(0);
        delete TheRouter;
        delete TheMarkerManager;
        TheRouter = nullptr;
        TheMarkerManager = nullptr;
        RemoveRoutingData();
    }
    g_pfnUnitThreatenedByAntiTank = savedThreat;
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
    // His place is 150 behind the leader (who faces east); his route to it
    // (asked for while the leader still turned) ends within 200 of it.
    const FVEC3 at = follower->GetPosition();
    EXPECT_LT(std::hypot(at.x - 150.0f, at.z - 400.0f), 250.0f);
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

// Route requests on the course's ground: straight across open ground, round
// a blocked square through the markers, waiting while the router has spent
// this frame's searches, scanning for the markers of a goal off the graph,
// refused outside the ground or with routing off for him.
TEST_F(UnitCourse, RouteRequestsGoStraightThroughTheMarkersWaitOrScanAsTheGroundAndRouterAllow)
{
    enum Setup
    {
        PLAIN,
        ROUTER_SPENT,
        ROUTING_OFF,
    };
    const struct
    {
        const char* name;
        uint32_t blockedSquares;
        FVEC3 goal;
        Setup setup;
        int32_t result;
        int32_t moveState;
        // After frames of the behaviour step: the route walked (0 for none).
        int32_t laterState;
        bool markerPath;
    } cases[] = {
        {"straight across open ground", 0, FVEC3(350, 0, 350), PLAIN, 1, MOVESTATE_FOLLOW_ROUTE,
         MOVESTATE_FOLLOW_ROUTE, false},
        {"round the blocked square", 0x2, FVEC3(350, 0, 350), PLAIN, 1, MOVESTATE_FOLLOW_ROUTE,
         MOVESTATE_FOLLOW_ROUTE, true},
        {"waiting on the router's budget", 0x2, FVEC3(350, 0, 350), ROUTER_SPENT, 1,
         MOVESTATE_WAITING_FOR_ROUTER, MOVESTATE_FOLLOW_ROUTE, true},
        {"a goal off the marker graph", 0x2 | 0x8, FVEC3(350, 0, 350), PLAIN, 1, MOVESTATE_ROUTE_SCANNING,
         MOVESTATE_FOLLOW_ROUTE, true},
        {"outside the ground", 0, FVEC3(1500, 0, 0), PLAIN, 0, MOVESTATE_HOLD_POSITION, 0, false},
        {"routing off for him", 0, FVEC3(350, 0, 350), ROUTING_OFF, 0, MOVESTATE_HOLD_POSITION, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeMarkerChain({FVEC3(-200, 0, -400), FVEC3(-200, 0, 300), FVEC3(300, 0, 300)}, c.blockedSquares);
        CHLOGrunt* soldier = Enemy(FVEC3(-200, 0, -450), 0, -1);
        ASSERT_NE(soldier, nullptr);
        soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
        soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
        if (c.setup == ROUTER_SPENT)
            for (int32_t i = 0; i < 3; ++i)
                TheRouter->Search(0, 1, 1);
        if (c.setup == ROUTING_OFF)
            soldier->SetMayPursue(0);
        EXPECT_EQ(soldier->RequestRoute(c.goal, 0), c.result);
        EXPECT_EQ(soldier->moveState, c.moveState);
        for (int32_t frame = 0; frame < 20 && c.laterState && soldier->moveState != c.laterState; ++frame)
        {
            Step();
            TheMarkerManager->DecayWeights();
        }
        if (c.laterState)
        {
            EXPECT_EQ(soldier->moveState, c.laterState);
            EXPECT_EQ(soldier->moveInfo.m_PathLength > 1, c.markerPath);
        }
        soldier->SetActive(0);
        delete TheRouter;
        delete TheMarkerManager;
        TheRouter = nullptr;
        TheMarkerManager = nullptr;
        RemoveRoutingData();
    }
}

TEST_F(UnitCourse, ARouteRequestToNoSoldierIsRefusedAndASecondRequestNearTheDestinationChangesNothing)
{
    MakeMarkerChain({FVEC3(-200, 0, -400), FVEC3(300, 0, 300)});
    CHLOGrunt* soldier = Enemy(FVEC3(-200, 0, -450), 0, -1);
    ASSERT_NE(soldier, nullptr);
    soldier->behaviour = BEHAVIOUR_HOLD_POSITION;
    EXPECT_EQ(soldier->RequestRouteToGrunt(nullptr), 0) << "not a route to the world's origin";
    EXPECT_EQ(soldier->RequestRouteToHLO(nullptr), 0);
    EXPECT_NE(soldier->moveState, MOVESTATE_FOLLOW_ROUTE);
    ASSERT_EQ(soldier->RequestRoute(FVEC3(300, 0, 300), 0), 1);
    EXPECT_EQ(soldier->RequestRoute(FVEC3(400, 0, 300), 0), 1);
    EXPECT_EQ(soldier->moveInfo.m_Destination.x, 300.0f) << "within 150 of the destination walked";
}

// A soldier held against the west wall on his way round it fills his stuck
// meter and, after about two seconds, is put down at his route's destination.
TEST_F(UnitCourse, ASoldierHeldUpOnHisRouteIsPutDownAtItsDestinationAfterTwoSeconds)
{
    // The goal lies on blocked ground (the north-west square): the route's
    // markers lead west into the wall first.
    MakeMarkerChain({FVEC3(-250, 0, -100), FVEC3(-450, 0, -100)}, 0x4);
    CHLOGrunt* soldier = Enemy(FVEC3(-250, 0, -100), 270, -1);
    ASSERT_NE(soldier, nullptr);
    soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
    ASSERT_EQ(soldier->RequestRoute(FVEC3(-450, 0, 300), 0), 1);
    const uint32_t start = clock.m_Time;
    int32_t frame = 0;
    for (; frame < 250 && soldier->behaviour == BEHAVIOUR_FOLLOW_ROUTE; ++frame)
    {
        Step();
        TheMarkerManager->DecayWeights();
    }
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_HOLD_POSITION);
    const FVEC3 at = soldier->GetPosition();
    EXPECT_LT(std::hypot(at.x + 450.0f, at.z - 300.0f), 1.0f) << at.x << "," << at.z;
    const uint32_t held = clock.m_Time - start;
    EXPECT_GT(held, 1500u);
    EXPECT_LT(held, 4000u);
}

// The stuck meter's turn share: moving against the way he is turned fills
// it, also when the cosine of his motion with that way rounds past -1 (at a
// yaw of 0.2 degrees a motion of 0.3 along it gives 1.00000012).
TEST_F(UnitCourse, TheStuckMeterFillsWhileHeMovesAgainstHisFacing)
{
    CHLOGrunt* soldier = Enemy(FVEC3(0, 0, 0), 0.2f, -1);
    ASSERT_NE(soldier, nullptr);
    soldier->moveState = MOVESTATE_FOLLOW_ROUTE;
    soldier->flags |= HLOFLAG_MOVED;
    const float yaw = 0.2f * (3.14159265f / 180.0f);
    const FVEC3 along(std::sin(yaw) * 0.3f, 0.0f, std::cos(yaw) * 0.3f);
    const struct
    {
        FVEC3 movement;
        bool fills;
    } cases[] = {
        {along * -1.0f, true},   // straight back
        {FVEC3(1, 0, -1), true}, // back and aside
        {along, false},          // ahead
        {FVEC3(1, 0, 0), false}, // aside
    };
    for (const auto& c : cases)
    {
        soldier->backingDistance = 0.5f;
        soldier->AddTurnToStuckMeter(c.movement, along, 1.0f);
        EXPECT_FALSE(std::isnan(soldier->backingDistance));
        EXPECT_EQ(soldier->backingDistance > 0.5f, c.fills) << c.movement.x << "," << c.movement.z;
    }
}

// Three comrades standing across his way hold a soldier up: their push
// drives him back and forth in front of them, and after about two seconds
// he is put down at his route's destination (the marker of its square).
TEST_F(UnitCourse, ASoldierHeldUpByComradesInHisWayIsPutDownAtHisDestinationAfterTwoSeconds)
{
    MakeMarkerChain({FVEC3(-200, 0, -400), FVEC3(-200, 0, 300), FVEC3(300, 0, 300)}, 0x2);
    CHLOGrunt* soldier = Enemy(FVEC3(-200, 0, -450), 0, -1);
    ASSERT_NE(soldier, nullptr);
    for (float x : {-260.0f, -200.0f, -140.0f})
    {
        CHLOGrunt* comrade = Enemy(FVEC3(x, 0, -300), 180, -1);
        ASSERT_NE(comrade, nullptr);
        comrade->behaviour = BEHAVIOUR_HOLD_POSITION;
    }
    soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
    ASSERT_EQ(soldier->RequestRoute(FVEC3(350, 0, 350), 0), 1);
    ASSERT_FALSE(soldier->moveInfo.IsOnLastLeg());
    // He walks up to them and is held there.
    int32_t frame = 0;
    for (; frame < 100 && soldier->pushLength < 1.0f; ++frame)
    {
        Step();
        TheMarkerManager->DecayWeights();
    }
    ASSERT_LT(frame, 100) << "never pushed back";
    EXPECT_LT(soldier->GetPosition().z, -350.0f);
    const uint32_t start = clock.m_Time;
    for (frame = 0; frame < 150 && soldier->behaviour == BEHAVIOUR_FOLLOW_ROUTE; ++frame)
    {
        Step();
        TheMarkerManager->DecayWeights();
        if (soldier->behaviour == BEHAVIOUR_FOLLOW_ROUTE)
        {
            ASSERT_LT(soldier->GetPosition().z, -350.0f) << "he went past them";
        }
    }
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_HOLD_POSITION);
    const FVEC3 at = soldier->GetPosition();
    EXPECT_LT(std::hypot(at.x - 300.0f, at.z - 300.0f), 1.0f) << at.x << "," << at.z;
    const uint32_t held = clock.m_Time - start;
    EXPECT_GT(held, 1500u);
    EXPECT_LT(held, 2500u);
}
