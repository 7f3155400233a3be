// A follower and his leader's vehicle, with a double of the vehicles: he
// boards the vehicle his leader rides when in range and seated, stays on
// foot beside a fixed mount, leaves his own vehicle when his leader walks,
// and holds to face his enemy rather than follow when the fight is near.

#include "units/GruntTestWorld.h"
#include "units/weapons/HLOItem.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Two vehicles the double knows; only their addresses are used.
alignas(16) unsigned char s_Vehicles[2][16];
CHLOVehicle* const JEEP = reinterpret_cast<CHLOVehicle*>(s_Vehicles[0]);
CHLOVehicle* const SEARCHLIGHT = reinterpret_cast<CHLOVehicle*>(s_Vehicles[1]);

struct VehicleDouble
{
    int32_t seats = 1;
    int32_t canLeave = 1;
    std::vector<std::string> calls;
};
VehicleDouble& Double()
{
    static VehicleDouble d;
    return d;
}

class GruntLeaderVehicle : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        Double() = VehicleDouble{};
        saved = g_GruntVehicleLinks;
        g_GruntVehicleLinks = {
            [](CHLOVehicle* v) { return v == SEARCHLIGHT ? 1 : 0; },
            [](CHLOVehicle*) { return 400.0f; },
            [](CHLOVehicle*) { return FVEC3(1000.0f, 0.0f, 0.0f); },
            [](CHLOVehicle*, CHLOGrunt*) { return Double().seats; },
            [](CHLOGrunt* s, CHLOVehicle* v)
            {
                Double().calls.push_back("enter");
                s->vehicle = v;
                return 1;
            },
            [](CHLOGrunt*)
            {
                Double().calls.push_back("leave");
                return Double().canLeave;
            },
        };
        leader = Place("Enemy_Soldier", 1, 3);
        follower = Place("Enemy_Soldier", 1, 3);
        ASSERT_NE(leader, nullptr);
        ASSERT_NE(follower, nullptr);
        follower->leader = leader;
        follower->behaviour = BEHAVIOUR_FOLLOW_LEADER;
    }
    void TearDown() override
    {
        leader->vehicle = follower->vehicle = nullptr;
        follower->heldItem = nullptr;
        g_GruntVehicleLinks = saved;
        GruntWorld::TearDown();
    }
    GruntVehicleLinks saved{};
    CHLOGrunt* leader = nullptr;
    CHLOGrunt* follower = nullptr;
};
} // namespace

TEST_F(GruntLeaderVehicle, AFollowerBoardsHisLeadersVehicleWithinItsRangeWhenItHasASeat)
{
    leader->vehicle = JEEP;
    const struct
    {
        float x;
        int32_t seats;
        int32_t boards;
    } rows[] = {{500.0f, 1, 0}, {700.0f, 0, 0}, {600.0f, 1, 1}, {700.0f, 1, 1}};
    for (const auto& row : rows)
    {
        follower->vehicle = nullptr;
        follower->instance->SetPosition(FVEC3(row.x, 0, 0), 1);
        // His follow point far off: only his own distance counts here.
        follower->followPoint = FVEC3(-5000, 0, 0);
        Double().seats = row.seats;
        EXPECT_EQ(follower->BoardLeadersVehicle(), row.boards) << row.x << " with seats " << row.seats;
        EXPECT_EQ(follower->vehicle, row.boards ? JEEP : nullptr);
    }
    // Out of the vehicle's range, his follow point beside it does not bring
    // him aboard from afar; standing within range of his follow point does.
    follower->vehicle = nullptr;
    follower->instance->SetPosition(FVEC3(0, 0, 0), 1);
    follower->followPoint = FVEC3(900, 0, 0);
    EXPECT_EQ(follower->BoardLeadersVehicle(), 0) << "boarded from 1000 away";
    EXPECT_EQ(follower->vehicle, nullptr);
    follower->instance->SetPosition(FVEC3(500, 0, 0), 1);
    follower->followPoint = FVEC3(200, 0, 0);
    EXPECT_EQ(follower->BoardLeadersVehicle(), 1);
    // Aboard the same vehicle the step ends at once.
    EXPECT_EQ(follower->LeaderVehicleStep(), 1);
}

TEST_F(GruntLeaderVehicle, NobodyFollowsHisLeaderOntoAFixedMount)
{
    leader->vehicle = SEARCHLIGHT;
    follower->instance->SetPosition(FVEC3(1000, 0, 0), 1);
    EXPECT_EQ(follower->BoardLeadersVehicle(), 0);
    EXPECT_TRUE(Double().calls.empty());
}

TEST_F(GruntLeaderVehicle, ARiderWhoseLeaderWalksLeavesHisVehicleOrWaitsInIt)
{
    follower->vehicle = JEEP;
    EXPECT_EQ(follower->LeaderVehicleStep(), 0) << "he leaves and follows on";
    Double().canLeave = 0;
    EXPECT_EQ(follower->LeaderVehicleStep(), 1) << "he cannot leave: the step ends";
    EXPECT_EQ(Double().calls, (std::vector<std::string>{"leave", "leave"}));
    // Riding another vehicle than his leader's, he leaves it.
    leader->vehicle = SEARCHLIGHT;
    Double().calls.clear();
    Double().canLeave = 1;
    EXPECT_EQ(follower->BoardLeadersVehicle(), 0);
    leader->vehicle = JEEP;
    follower->vehicle = SEARCHLIGHT;
    EXPECT_EQ(follower->BoardLeadersVehicle(), 0);
    EXPECT_EQ(Double().calls, (std::vector<std::string>{"leave"}));
}

TEST_F(GruntLeaderVehicle, AnArmedFollowerNearHisLeaderFacesHisEnemyOnceSettled)
{
    CHLOGrunt* enemy = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(enemy, nullptr);
    // Unarmed he follows whatever else holds.
    follower->engageTarget = enemy;
    follower->leaderDistance = 10.0f;
    clock.m_Time += 20000;
    EXPECT_EQ(follower->FacesTargetInsteadOfFollowing(), 0);
    // A rifle with a magazine in his hand.
    HLOPlacement placement{};
    std::strncpy(placement.statName, "M16", sizeof placement.statName - 1);
    placement.statType = STAT_WEAPON;
    placement.objectType = HLOTYPE_WEAPON;
    auto* rifle = static_cast<CHLOItem*>(CreateHLO_callback(&placement));
    ASSERT_NE(rifle, nullptr);
    rifle->SetCount(30);
    follower->heldItem = rifle;
    ASSERT_TRUE(follower->heldItem->IsWeapon());
    ASSERT_GT(follower->heldItem->GetCount(), 0u);
    follower->engageTarget = enemy;
    follower->behaviourTime = clock.m_Time;
    follower->leaderDistance = 1000.0f;
    EXPECT_EQ(follower->FacesTargetInsteadOfFollowing(), 0) << "not settled yet";
    clock.m_Time += 10000;
    EXPECT_EQ(follower->FacesTargetInsteadOfFollowing(), 1);
    EXPECT_EQ(follower->moveState, MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    follower->leaderDistance = 1000.5f;
    EXPECT_EQ(follower->FacesTargetInsteadOfFollowing(), 0) << "too far from his leader";
    follower->leaderDistance = 10.0f;
    leader->vehicle = JEEP;
    EXPECT_EQ(follower->FacesTargetInsteadOfFollowing(), 0) << "his leader drives off";
    leader->vehicle = SEARCHLIGHT;
    EXPECT_EQ(follower->FacesTargetInsteadOfFollowing(), 1) << "a fixed mount keeps him";
    follower->engageTarget = nullptr;
    EXPECT_EQ(follower->FacesTargetInsteadOfFollowing(), 0);
}
