// The players, regions, difficulty and teleport script functions, called
// through the script function table as a level script calls them.

#include "script/UnitScriptWorld.h"

#include <string>

namespace
{
class PlayerSlots : public UnitScriptWorld
{
protected:
    void SetUp() override
    {
        UnitScriptWorld::SetUp();
        if (HasFatalFailure())
            return;
        // The player's soldier on side 0, the enemy guard (side 1) at the
        // origin.
        mine = Soldier(0, 1500);
        ASSERT_NE(mine, nullptr);
        MoveTo(mine, FVEC3(0.0f, 0.0f, 3000.0f));
    }
    CHLOGrunt* mine = nullptr;
};
} // namespace

// Only the first local player that controls a unit is asked, even when a
// later player stands where the question points.
TEST_F(PlayerSlots, PlayerQuestionsTakeTheFirstPlayerWithAUnit)
{
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(t.PlayerIsNearUnit(soldier->id, 500.0f), 0);
    EXPECT_EQ(t.PlayerIsNearPoint(origin, 500.0f), 0);
    EXPECT_EQ(t.IsPlayerInRegion(SPHERE_REGION), 0);
    CHLOGrunt* second = Soldier(0, 1501);
    Control(0, nullptr);
    Control(1, mine);
    Control(2, second);
    EXPECT_EQ(t.PlayerIsNearUnit(soldier->id, 500.0f), 0);
    EXPECT_EQ(t.PlayerIsNearPoint(origin, 500.0f), 0);
    EXPECT_EQ(t.IsPlayerInRegion(SPHERE_REGION), 0);
    MoveTo(mine, FVEC3(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(t.PlayerIsNearUnit(soldier->id, 500.0f), 1);
    EXPECT_EQ(t.PlayerIsNearPoint(origin, 500.0f), 1);
    EXPECT_EQ(t.IsPlayerInRegion(SPHERE_REGION), 1);
    EXPECT_EQ(t.GetPlayerUnit(1), mine->id);
    EXPECT_EQ(t.GetPlayerUnit(0), -1);
    EXPECT_EQ(t.GetPlayerUnit(7), -1);
    EXPECT_EQ(t.GetPlayerAimedObject(-1), -1);
    EXPECT_EQ(t.GetPlayerUnitArea(0), nullptr);
    EXPECT_EQ(t.PlayerIsNearUnit(MISSING_ID, 500.0f), 0);
}

// IsInRegion counts a contact sphere that reaches in; FindPlayerUnitInRegion
// asks for the soldier's position.
TEST_F(PlayerSlots, RegionSearchesOfThePlayersSide)
{
    ASSERT_GT(mine->mover.m_SphereCount, 0);
    mine->mover.m_Spheres[0].offset = FVEC3(0.0f, 0.0f, 0.0f);
    MoveTo(mine, FVEC3(100.0f + mine->mover.m_Spheres[0].radius * 0.5f, 0.0f, 0.0f));
    EXPECT_EQ(t.IsInRegion(SPHERE_REGION), 1);
    EXPECT_EQ(t.FindPlayerUnitInRegion(SPHERE_REGION), -1);
    MoveTo(mine, FVEC3(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(t.FindPlayerUnitInRegion(SPHERE_REGION), mine->id);
    EXPECT_EQ(t.FindPlayerUnitNearUnit(soldier->id, 30.0f), mine->id);
    EXPECT_EQ(t.FindPlayerUnitNearUnit(soldier->id, 10.0f), -1);
    EXPECT_EQ(t.FindPlayerUnitInRegion(9), -1);
    EXPECT_EQ(t.IsInRegion(9), 0);
    const float inside[3] = {1050.0f, 0.0f, 0.0f};
    EXPECT_EQ(t.IsPointInRegion(inside, BOX_REGION), 1);
    EXPECT_EQ(t.IsPointInRegion(nullptr, BOX_REGION), 0);
    EXPECT_NE(Warnings().find("no region 9"), std::string::npos);
}

TEST_F(PlayerSlots, KillUnitsInRegionSparesThePlayersSideAndThoseOutside)
{
    CHLOGrunt* outside = Soldier(2, 1502);
    MoveTo(outside, FVEC3(0.0f, 0.0f, 500.0f));
    MoveTo(mine, FVEC3(10.0f, 0.0f, 0.0f));
    t.KillUnitsInRegion(SPHERE_REGION);
    EXPECT_EQ(soldier->health, 0.0f);
    EXPECT_GT(outside->health, 0.0f);
    EXPECT_GT(mine->health, 0.0f);
}

// The teleport needs a unit under the current player; a soldier forgets
// his threats (the placement on the ground is the demo level's test).
TEST_F(PlayerSlots, TeleportNeedsTheCurrentPlayersUnit)
{
    const float point[3] = {300.0f, 0.0f, 400.0f};
    t.TeleportPlayerTo(point);
    EXPECT_NE(Warnings().find("controls no unit"), std::string::npos);
    Control(0, mine);
    mine->threats[0].object = soldier;
    t.TeleportPlayerTo(point);
    EXPECT_EQ(mine->threats[0].object, nullptr);
    EXPECT_EQ(Warnings(), "");
    t.TeleportPlayerToWaypoint(33);
    EXPECT_NE(Warnings().find("no waypoint 33"), std::string::npos);
    t.TeleportPlayerTo(nullptr);
    EXPECT_NE(Warnings().find("no position"), std::string::npos);
    t.MovePlayersBetweenRegions(SPHERE_REGION, 12);
    EXPECT_NE(Warnings().find("no region 12"), std::string::npos);
}

TEST_F(PlayerSlots, RaiseAllAlertnessNeverLowers)
{
    soldier->requestedAlertness = ALERTNESS_ALARMED;
    mine->requestedAlertness = ALERTNESS_SLEEPING;
    mine->SetActive(0);
    t.RaiseAllAlertness(ALERTNESS_WARY);
    EXPECT_EQ(soldier->requestedAlertness, ALERTNESS_ALARMED);
    EXPECT_EQ(mine->requestedAlertness, ALERTNESS_WARY);
}
