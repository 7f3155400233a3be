// A soldier's cover and evasion: the hunt cover against a threat from each
// side, the wait drawn at a cover, the hide and fire postures of a cover's
// bytes, a hunt move that lets the last cover go, and the side-steps that
// walls, comrades and a crawl refuse, and the actions that allow them.

#include "Tessaro3/Base/Random.h"
#include "routing/CoverPointManager.h"
#include "support/world/RoutingGridWorld.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The covers round a soldier at the middle of an open ground of 2000: one
// 200 off on each side, each sheltering from its own side, and one 300 to
// the south sheltering from the north (a retreat from a northern threat).
struct CoverSpot
{
    FVEC3 position;
    float facing;
};
constexpr CoverSpot COVERS[] = {
    {FVEC3(1000, 0, 1200), 0.0f},  {FVEC3(1200, 0, 1000), 90.0f}, {FVEC3(1000, 0, 800), 180.0f},
    {FVEC3(800, 0, 1000), 270.0f}, {FVEC3(1000, 0, 700), 0.0f},
};
const FVEC3 MIDDLE(1000, 0, 1000);

// A world line the test blocks: toward the negative x of the soldier.
int32_t s_BlockWest = 0;
int32_t BlockedWest(CHLOGrunt*, const FVEC3& from, const FVEC3& to)
{
    return s_BlockWest && to.x < from.x - 1.0f ? 1 : 0;
}

class GruntCover : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // The view cones of the back-off read the sine table.
        CoreInitTrigLookupTable(4096);
        buildQuadTree(ground);
        savedCovers = g_pCoverPointManager;
        covers = TrackedNew<CCoverPointManager>("GruntCoverTest", MEMCAT_DEFAULT);
        g_pCoverPointManager = covers.get();
        for (size_t i = 0; i < std::size(COVERS); ++i)
        {
            CCoverPoint* record = covers->GetCoverPoint(int32_t(i));
            record->m_Flags |= COVER_IN_USE | COVER_ENABLED;
            record->m_Position = COVERS[i].position;
            record->m_Facing = COVERS[i].facing;
        }
        savedLine = g_pfnGruntBodyLineBlocked;
        g_pfnGruntBodyLineBlocked = BlockedWest;
        s_BlockWest = 0;
    }
    void TearDown() override
    {
        g_pfnGruntBodyLineBlocked = savedLine;
        g_pCoverPointManager = savedCovers;
        covers.reset();
        RemoveRoutingData();
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    // An enemy of the player's side at a point, facing north.
    CHLOGrunt* Enemy(const FVEC3& at)
    {
        CHLOGrunt* soldier = Place("Enemy_Soldier", 1, 3);
        if (!soldier)
            return nullptr;
        soldier->instance->SetPosition(at, 0);
        soldier->SetRotation(FVEC3(0, 0, 0));
        soldier->SetActive(1);
        return soldier;
    }
    int32_t IndexOf(const void* record) const
    {
        return record ? int32_t(static_cast<const CCoverPoint*>(record)->m_RecordIndex) : -1;
    }

    RoutingGridWorld ground{8};
    TrackedPtr<CCoverPointManager> covers;
    CCoverPointManager* savedCovers = nullptr;
    GruntBodyLineTest savedLine = nullptr;
};

TEST_F(GruntCover, TheHuntCoverSheltersFromTheThreatsSideAndAWoundedManFallsBack)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    CHLOGrunt* threat = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(soldier && threat);
    const struct
    {
        const char* name;
        FVEC3 threat;
        float healthFraction;
        int32_t chosenLast;
        int32_t expected;
    } cases[] = {
        {"from the north", FVEC3(1000, 0, 1800), 1.0f, -1, 0},
        {"from the east", FVEC3(1800, 0, 1000), 1.0f, -1, 1},
        {"from the south", FVEC3(1000, 0, 200), 1.0f, -1, 2},
        {"from the west", FVEC3(200, 0, 1000), 1.0f, -1, 3},
        {"the cover chosen last is left out", FVEC3(1000, 0, 1800), 1.0f, 0, -1},
        {"wounded, back from the threat", FVEC3(1000, 0, 1800), 0.4f, -1, 4},
    };
    for (const auto& c : cases)
    {
        threat->instance->SetPosition(c.threat, 0);
        soldier->engageTarget = threat;
        soldier->health = soldier->GetMaxHealth() * c.healthFraction;
        soldier->coverCandidate = c.chosenLast < 0 ? nullptr : covers->GetCoverPoint(c.chosenLast);
        EXPECT_EQ(IndexOf(soldier->FindHuntCover()), c.expected) << c.name;
    }
    soldier->engageTarget = nullptr;
    soldier->target = nullptr;
    EXPECT_EQ(soldier->FindHuntCover(), nullptr) << "without an enemy or target";
}

TEST_F(GruntCover, AHuntMoveToANewCoverLetsTheLastGo)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    CHLOGrunt* threat = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(soldier && threat);
    threat->instance->SetPosition(FVEC3(1000, 0, 1800), 0);
    threat->SetActive(1);
    soldier->SetMayPursue(1);
    soldier->target = soldier->engageTarget = threat;
    // He sheltered last at the west cover.
    CCoverPoint* last = covers->GetCoverPoint(3);
    soldier->HeadForCover(last);
    soldier->MoveToNextCover();
    ASSERT_EQ(last->m_pOccupant, soldier);
    ASSERT_EQ(soldier->HuntMove(), 1);
    EXPECT_EQ(IndexOf(soldier->coverTarget), 0) << "the north cover";
    EXPECT_EQ(covers->GetCoverPoint(0)->m_pOccupant, soldier);
    EXPECT_EQ(last->m_pOccupant, nullptr) << "the last cover is free for others";
    EXPECT_TRUE(soldier->unitFlags2 & UNIT2_HUNT_POINT);
    EXPECT_EQ(soldier->huntPoint.z, 1200.0f);
}

TEST_F(GruntCover, TheWaitAtACoverIsDrawnInWholeMillisecondsFromItsBytes)
{
    CHLOGrunt* soldier = Enemy(COVERS[0].position);
    ASSERT_NE(soldier, nullptr);
    CCoverPoint* cover = covers->GetCoverPoint(0);
    const struct
    {
        uint8_t minimum, maximum;
        bool chosen; // reached by a hunt move (else by evasion: no cover chosen)
        uint32_t low, high;
    } cases[] = {
        {2, 5, true, 2000, 5000},
        {3, 3, true, 3000, 3000},
        {8, 3, true, 3000, 8000}, // the bytes the wrong way round
        {4, 6, false, 4000, 6000},
    };
    for (const auto& c : cases)
    {
        cover->m_ValueA = c.minimum;
        cover->m_ValueB = c.maximum;
        for (int32_t draw = 0; draw < 20; ++draw)
        {
            soldier->ReleaseCovers();
            soldier->coverTarget = cover;
            soldier->coverCandidate = c.chosen ? cover : nullptr;
            soldier->MoveToNextCover();
            EXPECT_EQ(soldier->coverPoint, cover);
            const uint32_t wait = soldier->coverTime - clock.m_Time;
            EXPECT_GE(wait, c.low) << int(c.minimum) << ".." << int(c.maximum);
            EXPECT_LE(wait, c.high) << int(c.minimum) << ".." << int(c.maximum);
        }
    }
}

TEST_F(GruntCover, TheHideAndFirePosturesOfACoversBytesGiveHisStance)
{
    CHLOGrunt* soldier = Enemy(COVERS[0].position);
    ASSERT_NE(soldier, nullptr);
    CCoverPoint* cover = covers->GetCoverPoint(0);
    const struct
    {
        uint32_t hide, fire;
        int32_t upperBodyState;
        int32_t expected;
    } cases[] = {
        // Hiding at least as low as firing: the fire posture unless his upper
        // body is upright (states 1 to 4), then the hide posture.
        {1, 0, 0, STANCE_WALK},
        {1, 0, 2, STANCE_KNEEL},
        {2, 1, 0, STANCE_KNEEL},
        {2, 1, 3, STANCE_CRAWL},
        {3, 3, 2, STANCE_KNEEL},
        // Firing lying from a standing hide, in a cover state: held down.
        {0, 2, 9, STANCE_WALK},
    };
    for (const auto& c : cases)
    {
        cover->m_Flags = (cover->m_Flags & ~COVER_KIND_MASK) | (c.hide << COVER_KIND_SHIFT);
        cover->m_Word2 = (cover->m_Word2 & ~COVER_SIDE_MASK) | c.fire;
        soldier->coverPoint = cover;
        soldier->upperBodyState = c.upperBodyState;
        soldier->EndEvade();
        EXPECT_EQ(soldier->CoverStep(), c.expected)
            << "hide " << c.hide << " fire " << c.fire << " upper body " << c.upperBodyState;
    }
    soldier->coverPoint = nullptr;
    EXPECT_EQ(soldier->CoverStep(), STANCE_WALK) << "no cover";
}

TEST_F(GruntCover, SideStepsGoOnlyWhereNoWallOrComradeStandsAndNeverFromACrawl)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    CHLOGrunt* comrade = Enemy(FVEC3(1150, 0, 1000));
    ASSERT_TRUE(soldier && comrade);
    comrade->SetActive(0);
    const struct
    {
        const char* name;
        bool comradeRight;
        bool wallLeft;
        uint32_t sides;
    } cases[] = {
        {"open on both sides", false, false, EVASIVE_LEFT | EVASIVE_RIGHT},
        {"a comrade on his right", true, false, EVASIVE_LEFT},
        {"a wall on his left", false, true, EVASIVE_RIGHT},
        {"both", true, true, 0},
    };
    for (const auto& c : cases)
    {
        comrade->SetActive(c.comradeRight ? 1 : 0);
        s_BlockWest = c.wallLeft;
        soldier->StopEvasiveMove();
        EXPECT_EQ(soldier->StartEvasiveMove(EVASIVE_LEFT | EVASIVE_RIGHT, nullptr), c.sides ? 1 : 0)
            << c.name;
        EXPECT_EQ(soldier->evasiveFlags & (EVASIVE_LEFT | EVASIVE_RIGHT), c.sides) << c.name;
    }
    // The request that skips every test steps even past the comrade.
    EXPECT_EQ(soldier->StartEvasiveMove(EVASIVE_RIGHT | EVASIVE_NO_STRIP_TEST | EVASIVE_NO_GAP_TEST |
                                            EVASIVE_NO_LINE_TEST,
                                        nullptr),
              1);
    // Standing, the pending step starts; crawling it never does.
    comrade->SetActive(0);
    s_BlockWest = 0;
    for (const int32_t stance : {int32_t(STANCE_WALK), int32_t(STANCE_CRAWL)})
    {
        soldier->stance = stance;
        soldier->StopEvasiveMove();
        ASSERT_EQ(soldier->StartEvasiveMove(EVASIVE_LEFT | EVASIVE_RIGHT, nullptr), 1);
        soldier->DriveSideStep();
        EXPECT_EQ(soldier->IsSideStepRunning(), stance == STANCE_WALK ? 1 : 0) << "stance " << stance;
    }
    // A soldier of the player's side never evades.
    comrade->side = 0;
    EXPECT_EQ(comrade->StartEvasiveMove(EVASIVE_LEFT | EVASIVE_RIGHT, nullptr), 0);
}

// The frame's rule step ends an evasive side-step his stance no longer
// allows before his action's animation starts; a standing one goes on.
TEST_F(GruntCover, TheRuleStepEndsASideStepThatACrawlNoLongerAllows)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    ASSERT_NE(soldier, nullptr);
    // No rule takes him out of his action (a new action without side-steps
    // would end the step itself).
    g_pMovementRules = nullptr;
    for (const int32_t stance : {int32_t(STANCE_WALK), int32_t(STANCE_CRAWL)})
    {
        SCOPED_TRACE(stance);
        soldier->stance = STANCE_WALK;
        soldier->StopEvasiveMove();
        ASSERT_EQ(soldier->StartEvasiveMove(EVASIVE_LEFT | EVASIVE_RIGHT, nullptr), 1);
        soldier->DriveSideStep();
        ASSERT_EQ(soldier->IsSideStepRunning(), 1);
        soldier->stance = stance;
        FVEC3 position = soldier->GetPosition();
        soldier->EvaluateMovementRules(position, FVEC3(0, 0, 0));
        const int32_t goesOn = stance == STANCE_WALK ? 1 : 0;
        EXPECT_EQ(soldier->IsSideStepRunning(), goesOn);
        EXPECT_EQ(soldier->sideStepActive, goesOn);
        EXPECT_EQ((soldier->unitFlags & UNIT_SIDESTEP_ANIM) ? 1 : 0, goesOn) << "the animation started";
    }
}

// The actions a side-step may start from: the stances, turns, walks and runs
// whose rows name side-step kinds; not a slot animation, a lean, a crawl or
// an action without animation, unless he keeps a point on his route.
TEST_F(GruntCover, ASideStepStartsOnlyFromTheActionsThatNameItsKinds)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        const char* name;
        int32_t action;
        int32_t stance;
        bool routeStep;
        bool backingOff;
        int32_t allowed;
    } cases[] = {
        {"patrol stance", 1, STANCE_WALK, false, false, 1},
        {"stance", 2, STANCE_WALK, false, false, 1},
        {"turning left on the spot", 5, STANCE_WALK, false, false, 1},
        {"walking", 7, STANCE_WALK, false, false, 1},
        {"running", 9, STANCE_RUN, false, false, 1},
        {"kneeling", 11, STANCE_KNEEL, false, false, 1},
        {"pressing a switch", 4, STANCE_WALK, false, false, 0},
        {"flinching", 86, STANCE_WALK, false, false, 0},
        {"leaning left", 136, STANCE_WALK, false, false, 0},
        {"crawling forwards", 79, STANCE_CRAWL, false, false, 0},
        {"an action without animation", 102, STANCE_WALK, false, false, 0},
        {"pressing a switch on his route, keeping the point", 4, STANCE_WALK, true, false, 1},
        {"pressing a switch, backing off on his route", 4, STANCE_WALK, true, true, 0},
        {"no animation, even on his route", 102, STANCE_WALK, true, false, 0},
    };
    for (const auto& c : cases)
    {
        soldier->action = c.action;
        soldier->stance = c.stance;
        soldier->evasiveFlags = c.routeStep ? uint32_t(EVASIVE_KEEP_POINT) : 0u;
        soldier->moveState = c.routeStep ? MOVESTATE_FOLLOW_ROUTE : MOVESTATE_HOLD_POSITION;
        soldier->moveInfo.m_UnitBits = c.backingOff ? ROUTE_UNIT_ORIENT : 0u;
        EXPECT_EQ(soldier->CanSideStep(), c.allowed) << c.name;
    }
}

TEST_F(GruntCover, AStepToAPointEndsThereAndAPointStraightAheadGetsASide)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    ASSERT_NE(soldier, nullptr);
    const FVEC3 ahead(1000, 0, 1150);
    ASSERT_EQ(
        soldier->StartEvasiveMove(EVASIVE_NO_STRIP_TEST | EVASIVE_NO_GAP_TEST | EVASIVE_NO_LINE_TEST, &ahead),
        1);
    EXPECT_NE(soldier->evasiveFlags & (EVASIVE_LEFT | EVASIVE_RIGHT), 0u) << "one side is taken";
    EXPECT_TRUE(soldier->evasiveFlags & EVASIVE_TO_POINT);
    // Walked by the movement step, the step reaches the point and ends.
    int32_t frame = 0;
    for (; frame < 100; ++frame)
    {
        Frame();
        if (!soldier->IsSideStepRunning() && frame > 0)
            break;
    }
    EXPECT_LT(frame, 100) << "the step ends";
    const FVEC3 at = soldier->GetPosition();
    EXPECT_LT(std::hypot(at.x - ahead.x, at.z - ahead.z), 30.0f);
}

TEST_F(GruntCover, AShotPassesOnTheSideItComesFromAndTheLinesMeasureToTheirEnds)
{
    const struct
    {
        FVEC3 p, a, b;
        float expected;
    } distances[] = {
        {FVEC3(0, 0, 5), FVEC3(0, 0, 0), FVEC3(10, 0, 0), 25.0f},  // beside the middle
        {FVEC3(-3, 0, 4), FVEC3(0, 0, 0), FVEC3(10, 0, 0), 25.0f}, // before its start
        {FVEC3(13, 0, 4), FVEC3(0, 0, 0), FVEC3(10, 0, 0), 25.0f}, // past its end
    };
    for (const auto& d : distances)
        EXPECT_FLOAT_EQ(PointSegmentDistanceSq(d.p, d.a, d.b), d.expected) << d.p.x << "," << d.p.z;
    FVEC3 at;
    EXPECT_EQ(SegmentsIntersectXZ(FVEC3(0, 5, 0), FVEC3(10, 5, 10), FVEC3(0, 0, 10), FVEC3(10, 0, 0), &at),
              1);
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    EXPECT_FLOAT_EQ(at.y, 5.0f);
    EXPECT_EQ(SegmentsIntersectXZ(FVEC3(0, 0, 0), FVEC3(10, 0, 0), FVEC3(0, 0, 1), FVEC3(10, 0, 1), nullptr),
              0);

    CHLOGrunt* soldier = Enemy(MIDDLE);
    CHLOGrunt* shooter = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(soldier && shooter);
    shooter->SetActive(1);
    const struct
    {
        FVEC3 origin, end;
        int32_t side;
    } shots[] = {
        {FVEC3(1500, 100, 1000), FVEC3(1000, 100, 1050), EVASIVE_RIGHT}, // from his right (east)
        {FVEC3(500, 100, 1000), FVEC3(1000, 100, 950), EVASIVE_LEFT},
        {FVEC3(500, 100, 1500), FVEC3(500, 100, 2000), 0}, // far off
    };
    for (const auto& s : shots)
    {
        shooter->RecordShotLine(s.origin, s.end);
        EXPECT_EQ(soldier->GetThreatSide(), s.side) << s.origin.x;
    }
    // His own shot is no threat to him, nor a friend's line of fire.
    shooter->shotRecorded = 0;
    soldier->RecordShotLine(FVEC3(1500, 100, 1000), FVEC3(900, 100, 1000));
    EXPECT_EQ(soldier->GetThreatSide(), 0);
}

// A soldier of the player's side: the line of his last round is gone once he
// no longer fires, and he aims at an enemy only with his weapon raised.
TEST_F(GruntCover, APlayersShotLineLastsWhileHeFiresAndHisAimNeedsHisWeaponRaised)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    CHLOGrunt* shooter = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(soldier && shooter);
    shooter->instance->SetPosition(FVEC3(1600, 0, 1000), 0);
    shooter->SetActive(1);
    ASSERT_EQ(shooter->side, LocalSide);
    shooter->RecordShotLine(FVEC3(1500, 100, 1000), FVEC3(1000, 100, 1050));
    ASSERT_EQ(soldier->GetThreatSide(), EVASIVE_RIGHT);
    Frame();
    EXPECT_EQ(shooter->shotRecorded, 0) << "he does not fire";
    EXPECT_EQ(soldier->GetThreatSide(), 0);

    int32_t standIn = 0;
    shooter->player = reinterpret_cast<CLocalPlayer*>(&standIn);
    shooter->SetEngageTarget(soldier);
    const struct
    {
        int32_t upperBodyState;
        int32_t aimed;
    } states[] = {{0, 0}, {1, 1}, {2, 1}, {4, 1}, {9, 0}};
    for (const auto& state : states)
    {
        shooter->upperBodyState = state.upperBodyState;
        EXPECT_EQ(soldier->IsAimedAtByPlayer(1), state.aimed) << "upper body " << state.upperBodyState;
    }
    shooter->player = nullptr;
}
} // namespace

namespace
{
// A dead enemy leaves cover round his body, none on blocked ground, and the
// records go when his body does.
TEST_F(GruntCover, ABodyLeavesCoverRoundItOnRoutableGroundThatGoesWithIt)
{
    const auto inUse = [&]
    {
        int32_t n = 0;
        for (int32_t i = 0; i < COVER_POINT_COUNT; ++i)
            n += covers->GetCoverPoint(i)->InUse() && (covers->GetCoverPoint(i)->m_Word2 & COVER_DYNAMIC);
        return n;
    };
    const struct
    {
        bool blockEast;
        int32_t records;
    } cases[] = {{false, 4}, {true, 3}};
    for (const auto& c : cases)
    {
        RemoveRoutingData();
        ground.Set(4, 3, c.blockEast ? RoutingGridWorld::BLOCKED : RoutingGridWorld::OPEN);
        buildQuadTree(ground);
        // In the middle of the cell (3, 3): 150 east is the cell (4, 3).
        CHLOGrunt* soldier = Enemy(RoutingGridWorld::Centre(3, 3));
        ASSERT_NE(soldier, nullptr);
        soldier->health = 0.0f;
        soldier->LeaveBodyCover();
        EXPECT_EQ(inUse(), c.records);
        for (int32_t i = 0; i < COVER_POINT_COUNT; ++i)
        {
            const CCoverPoint* record = covers->GetCoverPoint(i);
            if (record->InUse() && (record->m_Word2 & COVER_DYNAMIC))
            {
                const FVEC3 d = RoutingGridWorld::Centre(3, 3) - record->m_Position;
                EXPECT_NEAR(std::hypot(d.x, d.z), 150.0f, 0.5f);
                EXPECT_TRUE(record->IsWithinArc(RoutingGridWorld::Centre(3, 3))) << "facing the body";
                EXPECT_EQ(record->m_Arc, 160.0f);
            }
        }
        soldier->SetActive(0);
        EXPECT_EQ(inUse(), 0) << "released with the body";
    }
}
} // namespace

namespace
{
// The flee point from a grenade: 800 from it straight away from it on open
// ground; hemmed in, 600 on from him away from it (never back toward it).
TEST_F(GruntCover, AFleePointLeadsAwayFromTheDangerAndNeverBackTowardIt)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        const char* name;
        bool hemmedIn;
        FVEC3 danger, at;
        int32_t found;
        FVEC3 expected;
    } cases[] = {
        {"at his feet, open ground", false, FVEC3(950, 0, 1000), FVEC3(1000, 0, 1000), 1,
         FVEC3(1750, 0, 1000)},
        {"south of him", false, FVEC3(1000, 0, 900), FVEC3(1000, 0, 1000), 1, FVEC3(1000, 0, 1700)},
        {"hemmed in, 650 from it", true, FVEC3(550, 0, 875), FVEC3(1200, 0, 875), 0, FVEC3(1800, 0, 875)},
    };
    for (const auto& c : cases)
    {
        RemoveRoutingData();
        // Hemmed in: only a corridor of three cells is open.
        for (int32_t x = 0; x < 8; ++x)
            for (int32_t z = 0; z < 8; ++z)
                ground.Set(x, z,
                           !c.hemmedIn || (z == 3 && x >= 2 && x <= 4) ? RoutingGridWorld::OPEN
                                                                       : RoutingGridWorld::BLOCKED);
        buildQuadTree(ground);
        soldier->instance->SetPosition(c.at, 0);
        soldier->dangerPoint = c.danger;
        FVEC3 out;
        EXPECT_EQ(soldier->FindFleePointFromDanger(&out), c.found) << c.name;
        EXPECT_LT(std::hypot(out.x - c.expected.x, out.z - c.expected.z), 1.0f)
            << c.name << ": " << out.x << "," << out.z;
        const float before = std::hypot(c.at.x - c.danger.x, c.at.z - c.danger.z);
        EXPECT_GT(std::hypot(out.x - c.danger.x, out.z - c.danger.z), before) << c.name << ": farther away";
    }
}

// A grenade comes to rest at the feet of a hunting enemy: he runs from it.
TEST_F(GruntCover, AGrenadeAtAHuntersFeetSendsHimRunningAway)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    ASSERT_NE(soldier, nullptr);
    soldier->SetMayPursue(1);
    soldier->behaviour = BEHAVIOUR_HUNT_ENEMY;
    soldier->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    const FVEC3 grenade(1000, 0, 970);
    soldier->RequestFlee(grenade);
    EXPECT_EQ(soldier->CheckFleeRequest(), 1);
    EXPECT_EQ(soldier->behaviour, BEHAVIOUR_LEGGING_IT);
    EXPECT_EQ(soldier->moveState, MOVESTATE_FOLLOW_ROUTE);
    EXPECT_FALSE(soldier->flags3 & GRUNT3_FLEE_REQUEST) << "the request is used up";
    for (int32_t frame = 0; frame < 100; ++frame)
        Frame();
    const FVEC3 at = soldier->GetPosition();
    EXPECT_GT(std::hypot(at.x - grenade.x, at.z - grenade.z), 400.0f) << "he ran away";
    EXPECT_GT(at.z, 1000.0f) << "north, away from the grenade south of him";
}

// An enemy hunting a foe who comes nearer than 500 backs off to 750 from him.
TEST_F(GruntCover, AnEnemyCloserThanFiveMetresIsBackedOffFrom)
{
    CHLOGrunt* soldier = Enemy(MIDDLE);
    CHLOGrunt* foe = Place("SAS_Rifleman", 0, 3);
    ASSERT_TRUE(soldier && foe);
    foe->SetActive(1);
    const struct
    {
        const char* name;
        float distance;
        int32_t behaviour;
        bool backsOff;
    } cases[] = {
        {"at 3 m", 300.0f, BEHAVIOUR_HUNT_ENEMY, true},
        {"at 4.9 m", 490.0f, BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY, true},
        {"at 5 m", 500.0f, BEHAVIOUR_HUNT_ENEMY, false},
        {"not hunting", 300.0f, BEHAVIOUR_HOLD_POSITION, false},
    };
    for (const auto& c : cases)
    {
        soldier->instance->SetPosition(MIDDLE, 0);
        foe->instance->SetPosition(MIDDLE + FVEC3(0, 0, c.distance), 0);
        soldier->nearestPlayerUnit = nullptr;
        soldier->engageTarget = foe;
        soldier->behaviour = c.behaviour;
        soldier->moveState = MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET;
        soldier->KeepDistance();
        EXPECT_EQ(soldier->behaviour == BEHAVIOUR_LEGGING_IT, c.backsOff) << c.name;
        if (c.backsOff)
        {
            EXPECT_EQ(soldier->moveState, MOVESTATE_FOLLOW_ROUTE) << c.name;
            EXPECT_NEAR(soldier->routeDestination.z, 1000.0f + c.distance - 750.0f, 1.0f) << c.name;
            EXPECT_TRUE(soldier->moveInfo.m_UnitBits & ROUTE_UNIT_ORIENT)
                << c.name << ": backing, facing him";
        }
    }
}
} // namespace
