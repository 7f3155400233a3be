// The squad's wedge on a ground of 250-unit cells: which slot each follower
// takes for one, two and three followers, a crawling leader's wider wedge, a
// wall over a slot, followers far away, a hole in the follower list and a
// squad near the world's origin; the follower list's limits, the settled
// point that keeps small moves from stirring the squad, the follower's own
// steps towards his place, and the lag check.

#include "Tessaro3/Base/Random.h"
#include "support/world/RoutingGridWorld.h"
#include "units/GruntTestWorld.h"
#include "units/soldier/ai/FormationAssignment.h"

#include <cmath>
#include <vector>

namespace
{
// The leader stands in cell (4, 4) facing +z, slots 0 and 1 in his cell and
// slot 2 in cell (3, 4); the wedge's points for a standing leader.
const FVEC3 LEADER(1100.0f, 0.0f, 1150.0f);
const float R = 0.70710678f;
FVEC3 SlotAt(const FVEC3& leader, int32_t slot, float scale = 1.0f)
{
    const float d = (slot == 1 ? 100.0f : 200.0f) * scale;
    const float sx = slot == 2 ? -R : R;
    return FVEC3(leader.x + d * sx, leader.y, leader.z - d * R);
}
const FVEC3 RAISED_LEADER(LEADER.x, LEADER.y + 25.0f, LEADER.z);

class GruntFormation : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        CoreInitTrigLookupTable(4096);
    }
    void TearDown() override
    {
        RemoveRoutingData();
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    CHLOGrunt* At(const FVEC3& where, float yaw = 0.0f)
    {
        CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
        soldier->instance->SetPosition(where, 0);
        soldier->SetRotation(FVEC3(0, yaw, 0));
        soldier->SetActive(1);
        return soldier;
    }
    RoutingGridWorld ground{8};
};

void ExpectNear(const FVEC3& got, const FVEC3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1.0f) << what;
    EXPECT_NEAR(got.y, want.y, 1.0f) << what;
    EXPECT_NEAR(got.z, want.z, 1.0f) << what;
}

struct PlaceCase
{
    const char* name;
    FVEC3 leader;
    int32_t crawling;
    int32_t blockedCell;            // -1 none, else cx * 10 + cz
    std::vector<int32_t> listSlots; // the follower list's entries: -1 free, else index into followerAt
    std::vector<FVEC3> followerAt;
    std::vector<FVEC3> wantGoal;
};

TEST_F(GruntFormation, EachFollowerTakesTheSlotThatKeepsTheSquadsWalkShortest)
{
    const FVEC3 far(LEADER.x, 0.0f, LEADER.z - 1000.0f);
    const FVEC3 left(LEADER.x - 600.0f, 0.0f, LEADER.z - 400.0f);
    const FVEC3 right(LEADER.x + 600.0f, 0.0f, LEADER.z - 400.0f);
    const FVEC3 nearOrigin(200.0f, 0.0f, 200.0f);
    // Far beyond the ground: every pairing's sum is above 1e10.
    const FVEC3 remote(1.0e5f, 0.0f, 1.0e5f);
    const std::vector<PlaceCase> cases = {
        {"one follower takes the near right slot", LEADER, 0, -1, {0}, {far}, {SlotAt(LEADER, 1)}},
        {"two followers, on the straight pairing",
         LEADER,
         0,
         -1,
         {0, 1},
         {right, left},
         {SlotAt(LEADER, 0), SlotAt(LEADER, 2)}},
        {"two followers, crossed when that is shorter",
         LEADER,
         0,
         -1,
         {0, 1},
         {left, right},
         {SlotAt(LEADER, 2), SlotAt(LEADER, 0)}},
        {"two followers at equal costs: the first takes slot 0",
         LEADER,
         0,
         -1,
         {0, 1},
         {far, far},
         {SlotAt(LEADER, 0), SlotAt(LEADER, 2)}},
        {"three followers each take the slot nearest them",
         LEADER,
         0,
         -1,
         {0, 1, 2},
         {SlotAt(LEADER, 2) + FVEC3(-300, 0, -300), SlotAt(LEADER, 1) + FVEC3(60, 0, 250),
          SlotAt(LEADER, 0) + FVEC3(300, 0, -300)},
         {SlotAt(LEADER, 2), SlotAt(LEADER, 1), SlotAt(LEADER, 0)}},
        {"a crawling leader spreads the wedge twice as wide",
         LEADER,
         1,
         -1,
         {0},
         {far},
         {SlotAt(LEADER, 1, 2.0f)}},
        {"a wall over a slot sends its follower to the leader",
         LEADER,
         0,
         34,
         {0, 1},
         {left, right},
         {RAISED_LEADER, SlotAt(LEADER, 0)}},
        {"followers far away still get slots",
         LEADER,
         0,
         -1,
         {0, 1, 2},
         {remote, remote, remote},
         {SlotAt(LEADER, 0), SlotAt(LEADER, 1), SlotAt(LEADER, 2)}},
        {"a free entry before a follower is no member", LEADER, 0, -1, {-1, 0}, {far}, {SlotAt(LEADER, 1)}},
        {"a squad near the world's origin takes its first points",
         nearOrigin,
         0,
         -1,
         {0},
         {FVEC3(200.0f, 0.0f, 1000.0f)},
         {SlotAt(nearOrigin, 1)}},
    };
    for (const PlaceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoveRoutingData();
        for (int32_t cx = 0; cx < 8; ++cx)
            for (int32_t cz = 0; cz < 8; ++cz)
                ground.Set(cx, cz,
                           cx * 10 + cz == c.blockedCell ? RoutingGridWorld::BLOCKED
                                                         : RoutingGridWorld::OPEN);
        buildQuadTree(ground);
        CHLOGrunt* leader = At(c.leader);
        if (c.crawling)
            leader->stance = 0;
        std::vector<CHLOGrunt*> followers;
        for (const FVEC3& at : c.followerAt)
            followers.push_back(At(at));
        for (size_t i = 0; i < c.listSlots.size(); ++i)
        {
            CHLOGrunt* follower = c.listSlots[i] < 0 ? nullptr : followers[size_t(c.listSlots[i])];
            leader->followers[i] = follower;
            if (follower)
                follower->leader = leader;
        }
        leader->PlaceFollowers();
        for (size_t i = 0; i < followers.size(); ++i)
        {
            ExpectNear(followers[i]->followPoint, c.wantGoal[i], "goal");
            EXPECT_EQ(followers[i]->goalSet, 1);
        }
        for (CHLOGrunt* soldier : followers)
            soldier->SetActive(0);
        leader->SetActive(0);
    }
}

TEST_F(GruntFormation, TheListHoldsThreeFollowersAndAFourthIsRefusedTheLink)
{
    buildQuadTree(ground);
    CHLOGrunt* leader = At(LEADER);
    std::vector<CHLOGrunt*> squad;
    for (int32_t i = 0; i < 4; ++i)
        squad.push_back(At(FVEC3(LEADER.x + 100.0f * float(i), 0.0f, LEADER.z - 500.0f)));
    for (int32_t i = 0; i < 3; ++i)
        squad[size_t(i)]->SetLeader(leader);
    EXPECT_EQ(leader->CountFollowers(), 3);
    EXPECT_EQ(leader->AddFollower(squad[3]), 0);
    EXPECT_EQ(leader->AddFollower(nullptr), 0);
    squad[3]->SetLeader(leader);
    EXPECT_EQ(squad[3]->leader, nullptr) << "nobody follows a leader who does not list him";
    EXPECT_EQ(leader->RemoveFollower(squad[3]), 0);
    EXPECT_EQ(leader->CountFollowers(), 3) << "removing a soldier who is not listed changes nothing";
    EXPECT_EQ(leader->RemoveFollower(squad[1]), 1);
    EXPECT_EQ(leader->followers[1], nullptr);
    squad[3]->SetLeader(leader);
    EXPECT_EQ(squad[3]->leader, leader);
    EXPECT_EQ(leader->followers[1], squad[3]) << "the first free entry takes him";
    leader->ClearFollowers(1);
    EXPECT_EQ(leader->CountFollowers(), 0);
    EXPECT_EQ(squad[0]->leader, nullptr);
}

TEST_F(GruntFormation, SmallMovesOfTheLeaderDoNotStirASettledFollower)
{
    buildQuadTree(ground);
    CHLOGrunt* leader = At(LEADER);
    CHLOGrunt* follower = At(SlotAt(LEADER, 1));
    follower->SetLeader(leader);
    leader->PlaceFollowers();
    EXPECT_EQ(follower->goalSet, 0) << "he stands at his slot: he settles there";
    ExpectNear(follower->settledPoint, SlotAt(LEADER, 1), "settled");
    struct Move
    {
        float forward;
        int32_t stirs;
    };
    for (const Move& move : {Move{300.0f, 0}, Move{450.0f, 1}})
    {
        SCOPED_TRACE(move.forward);
        const FVEC3 ahead(LEADER.x, 0.0f, LEADER.z + move.forward);
        leader->instance->SetPosition(ahead, 0);
        leader->PlaceFollowers();
        EXPECT_EQ(follower->goalSet, move.stirs);
        ExpectNear(follower->followPoint, move.stirs ? SlotAt(ahead, 1) : SlotAt(LEADER, 1), "goal");
    }
}

// The follower's own steps: his AI step takes the goal his leader gave him as
// his place, his follow step keeps a route that ends at his place (also the
// one to his last place until his AI step has taken the new one), routes
// anew once his place has moved off, and turns him to his leader's facing
// once he stands at his place.
TEST_F(GruntFormation, TheFollowStepWalksToTheGoalHisAIStepMadeHisPlace)
{
    buildQuadTree(ground);
    CHLOGrunt* leader = At(LEADER);
    CHLOGrunt* follower = At(FVEC3(LEADER.x, 0.0f, 400.0f));
    follower->SetLeader(leader);
    follower->SetBehaviour(BEHAVIOUR_FOLLOW_LEADER);
    leader->PlaceFollowers();
    ASSERT_EQ(follower->goalSet, 1);
    follower->AIPreStep();
    EXPECT_EQ(follower->goalSet, 0);
    ExpectNear(follower->settledPoint, SlotAt(LEADER, 1), "his place");
    follower->UpdateBehaviour();
    ASSERT_EQ(follower->moveState, MOVESTATE_FOLLOW_ROUTE);
    ExpectNear(follower->moveInfo.m_Destination, SlotAt(LEADER, 1), "his route");

    const FVEC3 ahead(LEADER.x, 0.0f, LEADER.z + 600.0f);
    leader->instance->SetPosition(ahead, 0);
    leader->PlaceFollowers();
    ASSERT_EQ(follower->goalSet, 1);
    follower->UpdateBehaviour();
    ExpectNear(follower->moveInfo.m_Destination, SlotAt(LEADER, 1), "the route to his place goes on");
    follower->AIPreStep();
    ExpectNear(follower->settledPoint, SlotAt(ahead, 1), "his new place");
    follower->UpdateBehaviour();
    EXPECT_EQ(follower->moveState, MOVESTATE_FOLLOW_ROUTE);
    ExpectNear(follower->moveInfo.m_Destination, SlotAt(ahead, 1), "his route to his new place");

    const FVEC3 there = SlotAt(ahead, 1) + FVEC3(0.0f, 0.0f, -120.0f);
    follower->instance->SetPosition(there, 0);
    follower->UpdateBehaviour();
    EXPECT_EQ(follower->moveState, MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION);
    ExpectNear(follower->settledPoint, there, "he settles where he stands");
}

TEST_F(GruntFormation, TheLagCheckRunsEveryQuarterSecond)
{
    CHLOGrunt* leader = At(LEADER);
    CHLOGrunt* follower = At(LEADER);
    follower->SetLeader(leader);
    struct Lag
    {
        float distance;
        int32_t moving;
        uint32_t after;
        int32_t lagging;
    };
    const Lag rows[] = {
        {300.0f, 0, 250, 0}, // close
        {700.0f, 1, 100, 0}, // far, but within 250 ms of the last check
        {700.0f, 1, 150, 1}, // far
        {500.0f, 1, 250, 0}, // over 400 and on his way
        {500.0f, 0, 250, 1}, // over 400 and standing still
    };
    for (const Lag& row : rows)
    {
        SCOPED_TRACE(row.distance);
        clock.m_Time += row.after;
        const FVEC3 at(LEADER.x, 0.0f, LEADER.z - row.distance);
        follower->instance->SetPosition(at, 0);
        follower->flags &= ~HLOFLAG_MOVED;
        follower->lastPosition = row.moving ? FVEC3(at.x, 0.0f, at.z - 50.0f) : at;
        EXPECT_EQ(leader->FollowersLagging(), row.lagging);
    }
}

// The assignment against the sum of every pairing worked out here.
TEST(FormationAssignment, NoOtherPairingWalksLess)
{
    CoreInitRandomTables(3);
    for (int32_t trial = 0; trial < 200; ++trial)
    {
        FVEC3 at[3], points[3];
        for (int32_t i = 0; i < 3; ++i)
        {
            at[i] = FVEC3(RandomFloatRange(-800, 800), 0, RandomFloatRange(-800, 800));
            points[i] = FVEC3(RandomFloatRange(-200, 200), 0, RandomFloatRange(-200, 200));
        }
        int32_t slotOf[3];
        ASSERT_EQ(AssignFormationSlots(at, points, 3, slotOf), 1);
        float chosen = 0.0f;
        for (int32_t i = 0; i < 3; ++i)
            chosen += LengthSquared(at[i] - points[slotOf[i]]);
        int32_t order[3] = {0, 1, 2};
        do
        {
            float sum = 0.0f;
            for (int32_t i = 0; i < 3; ++i)
                sum += LengthSquared(at[i] - points[order[i]]);
            EXPECT_LE(chosen, sum);
        } while (std::next_permutation(order, order + 3));
    }
    int32_t slotOf[3];
    EXPECT_EQ(AssignFormationSlots(nullptr, nullptr, 0, slotOf), 0);
}
} // namespace
