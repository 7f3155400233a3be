// Doors: open and close with their states and route links, turning back
// mid-move, and the script functions that work them by ID.

#include "units/objects/HLODoor.h"
#include "units/HLOTestWorld.h"
#include "units/objects/DoorRouteLinks.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A marker graph that records each link change.
class RecordingGraph : public IDoorRouteLinks
{
public:
    int32_t HasGraph() override { return 1; }
    uint32_t MarkerCount() override { return 10; }
    int32_t AddLink(uint16_t a, uint16_t b) override
    {
        calls.push_back("add " + std::to_string(a) + ">" + std::to_string(b));
        return 1;
    }
    int32_t RemoveLink(uint16_t a, uint16_t b) override
    {
        calls.push_back("remove " + std::to_string(a) + ">" + std::to_string(b));
        return 1;
    }
    void MarkDirty() override { ++dirty; }
    std::vector<std::string> calls;
    int32_t dirty = 0;
};

using States = std::vector<std::vector<int32_t>>;

class HLODoorFixture : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                const DoorMotion motion{FVEC3(0.0f, 0.0f, 0.0f),
                                        FVEC3(0.0f, 90.0f, 0.0f),
                                        DOOR_CLOSED,
                                        1000,
                                        FVEC3(0.0f, 0.0f, 50.0f),
                                        ""};
                return TrackedNew<CHLODoor>("HLODoorTest", MEMCAT_DEFAULT, *placement, nullptr, 0u, motion)
                    .release();
            },
            5000);
        SetDoorRouteLinks(&graph);
        door = static_cast<CHLODoor*>(Make(HLOTYPE_DOOR, 4));
        manager->BuildIDLookupArray();
    }
    void TearDown() override
    {
        SetDoorRouteLinks(nullptr);
        HLOTestWorld::TearDown();
    }
    static std::vector<int32_t> State(int32_t state) { return {HLOEVENT_DOOR_STATE, 4, state}; }

    RecordingGraph graph;
    CHLODoor* door = nullptr;
};
} // namespace

TEST_F(HLODoorFixture, OpeningAndClosingReportTheirStatesAndEndOnTime)
{
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->doorFlags & DOOR_CLOSED);
    EXPECT_FALSE(door->doorFlags & DOOR_SLIDING);
    DoorSetOpen(4, 1.0f);
    EXPECT_EQ(Events(), States{State(DOORSTATE_OPENING)});
    At(5500);
    EXPECT_TRUE(door->doorFlags & DOOR_MOVING);
    At(6000);
    EXPECT_FALSE(door->doorFlags & DOOR_MOVING);
    EXPECT_EQ(Events().back(), State(DOORSTATE_OPEN));
    // Opening an open door only reports that it is open.
    Events().clear();
    door->SetClosed(0);
    EXPECT_EQ(Events(), States{State(DOORSTATE_OPEN)});
    EXPECT_FALSE(door->doorFlags & DOOR_MOVING);
    DoorSetOpen(4, 0.0f);
    At(7000);
    EXPECT_TRUE(door->doorFlags & DOOR_CLOSED);
    EXPECT_FALSE(door->doorFlags & DOOR_MOVING);
    EXPECT_EQ(Events().back(), State(DOORSTATE_CLOSED));
}

TEST_F(HLODoorFixture, ADoorToldToCloseMidOpeningTurnsBackFromWhereItIs)
{
    door->SetClosed(0);
    At(5300);
    door->SetClosed(1);
    // It was 30 % open: it is shut 300 ms later, not 1000.
    At(5599);
    EXPECT_TRUE(door->doorFlags & DOOR_MOVING);
    At(5600);
    EXPECT_FALSE(door->doorFlags & DOOR_MOVING);
    EXPECT_EQ(Events().back(), State(DOORSTATE_CLOSED));
    // The script function does nothing while the door moves.
    door->SetClosed(0);
    DoorSetOpen(4, 0.0f);
    EXPECT_FALSE(door->doorFlags & DOOR_CLOSED);
}

TEST_F(HLODoorFixture, RouteLinksFollowTheDoorsState)
{
    EXPECT_EQ(DoorAddRouterLinks(4, 1, 2, 1), 0);
    EXPECT_EQ(DoorAddRouterLinks(4, 3, 4, 0), 1);
    EXPECT_EQ(DoorAddRouterLinks(4, 1, 2, 0), 0);
    EXPECT_EQ(door->routerLinks[0].twoWay, 1);
    door->SecondaryUpdate();
    EXPECT_EQ(graph.calls, (std::vector<std::string>{"remove 1>2", "remove 2>1", "remove 3>4"}));
    graph.calls.clear();
    door->SetClosed(0);
    door->SecondaryUpdate();
    EXPECT_EQ(graph.calls, (std::vector<std::string>{"add 1>2", "add 2>1", "add 3>4"}));
    EXPECT_EQ(graph.dirty, 2);
    for (int32_t i = 2; i < DOOR_ROUTER_LINKS; ++i)
        EXPECT_EQ(DoorAddRouterLinks(4, uint16_t(i + 10), 1, 0), i);
    EXPECT_EQ(DoorAddRouterLinks(4, 99, 1, 0), DOOR_ROUTER_LINKS);
}

TEST_F(HLODoorFixture, WithoutAMarkerGraphNoLinkIsKept)
{
    SetDoorRouteLinks(nullptr);
    EXPECT_EQ(DoorAddRouterLinks(4, 1, 2, 1), 0);
    EXPECT_EQ(door->routerLinks[0].markerA, DOOR_NO_MARKER);
}

TEST_F(HLODoorFixture, FlagsAreRewrittenByIdAndOtherIdsAreIgnored)
{
    DoorSetFlags(4, DOOR_CLOSED, DOOR_AUTO_CLOSE | DOOR_AUTO_OPEN);
    EXPECT_EQ(door->doorFlags, uint32_t(DOOR_AUTO_CLOSE | DOOR_AUTO_OPEN));
    DoorSetFlags(9, 0xffffffff, 0);
    DoorSetOpen(9, 1.0f);
    EXPECT_EQ(door->doorFlags, uint32_t(DOOR_AUTO_CLOSE | DOOR_AUTO_OPEN));
    EXPECT_TRUE(Events().empty());
}

// The door flags the script functions set decide what the door's secondary
// update (the AI handler's pass) does for a soldier of side 0 (at the origin).
TEST_F(HLODoorFixture, TheScriptFlagsDecideWhetherADoorWorksItselfForSoldiers)
{
    Make(HLOTYPE_GRUNT, 7);
    door->closedPosition = FVEC3(300.0f, 0.0f, 0.0f);
    door->openPosition = FVEC3(300.0f, 0.0f, 0.0f);
    // A hinged door never opens by itself, whatever its flags.
    DoorSetFlags(4, 0, DOOR_AUTO_OPEN);
    door->SecondaryUpdate();
    EXPECT_TRUE(door->doorFlags & DOOR_CLOSED);
    EXPECT_EQ(DoorIsSliding(4), 0);
    // A sliding one opens for the soldier within 500 units...
    HLOSetFlags(4, 0, DOOR_SLIDING);
    EXPECT_EQ(DoorIsSliding(4), 1);
    door->SecondaryUpdate();
    EXPECT_EQ(Events(), States{State(DOORSTATE_OPENING)});
    EXPECT_EQ(UnitIsNotFlag2(4), 1);
    At(6000);
    // ...and, told to, closes 10 s after it started moving once he is more
    // than 500 units from its open position.
    DoorEnableAutoClose(4);
    door->openPosition = FVEC3(501.0f, 0.0f, 0.0f);
    At(15000);
    door->SecondaryUpdate();
    EXPECT_FALSE(door->doorFlags & DOOR_CLOSED);
    At(15001);
    door->SecondaryUpdate();
    EXPECT_TRUE(door->doorFlags & DOOR_CLOSED);
    EXPECT_EQ(UnitIsNotFlag2(4), 0);
    At(16001);
    // Released, it stays shut with him beside it; held open, it opens and
    // no longer closes by itself.
    DoorRelease(4);
    Events().clear();
    door->SecondaryUpdate();
    EXPECT_TRUE(Events().empty());
    DoorOpenAndHold(4);
    EXPECT_EQ(door->doorFlags & (DOOR_AUTO_OPEN | DOOR_AUTO_CLOSE), uint32_t(DOOR_AUTO_OPEN));
    At(30000);
    door->SecondaryUpdate();
    EXPECT_FALSE(door->doorFlags & DOOR_CLOSED);
}

// A hinged door held open by a script opens again by itself when a soldier
// comes near after it was shut; released, it stays shut.
TEST_F(HLODoorFixture, AHeldHingedDoorOpensAgainWhenApproached)
{
    Make(HLOTYPE_GRUNT, 7);
    door->closedPosition = FVEC3(300.0f, 0.0f, 0.0f);
    ASSERT_EQ(DoorIsSliding(4), 0);
    DoorOpenAndHold(4);
    At(6000);
    DoorSetOpen(4, 0.0f);
    At(7000);
    ASSERT_TRUE(door->doorFlags & DOOR_CLOSED);
    ASSERT_FALSE(door->doorFlags & DOOR_MOVING);
    door->SecondaryUpdate();
    EXPECT_FALSE(door->doorFlags & DOOR_CLOSED) << "opened for the soldier";
    At(8000);
    DoorRelease(4);
    DoorSetOpen(4, 0.0f);
    At(9000);
    door->SecondaryUpdate();
    EXPECT_TRUE(door->doorFlags & DOOR_CLOSED) << "released";
}

TEST_F(HLODoorFixture, EveryDoorActiveOrNotTakesTheStateBitsForAll)
{
    CHLO* shut = Make(HLOTYPE_DOOR, 5, 0, 0);
    SetAllDoorsStateBits(DOOR_CLOSED, DOOR_AUTO_CLOSE);
    for (CHLO* object : {static_cast<CHLO*>(door), shut})
        EXPECT_EQ(static_cast<CHLODoor*>(object)->doorFlags, uint32_t(DOOR_AUTO_CLOSE)) << object->id;
    // The state-word functions answer 0 for IDs of no door or target.
    EXPECT_EQ(UnitIsNotFlag2(99), 0);
    EXPECT_EQ(DoorIsSliding(99), 0);
}
