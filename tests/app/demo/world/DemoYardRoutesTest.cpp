// Routes from the demo level's rooms into the yard. The wall between room B
// and the yard is thicker than the quad tree's squares let through, so the
// built grid has no open square across room B's south doorway: the level's
// own markers either side of it join the rooms' ground to the yard's. With
// the door between rooms A and B open, the router finds the yard from both
// rooms through that doorway, and the squad, ordered to follow its leader out
// into the yard, walks out to him there; with him seated in the parked jeep
// they come out and board it beside him.

#include "Tessaro3/Core/GameClock.h"
#include "game/mission/GuardAreas.h"
#include "routing/Router.h"
#include "support/demo/DemoIds.h"
#include "support/demo/LeafMarkers.h"
#include "support/demo/ParkedJeep.h"
#include "support/demo/RecordedInput.h"
#include "support/world/SoldierActions.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

class DemoYardRoutes : public PlayedDemoLevelTest
{
protected:
    // The level's script gives the door between rooms A and B its route link.
    DemoYardRoutes() : PlayedDemoLevelTest("demoyardroutes", "Demo.dll") {}

    static CHLODoor* Door() { return static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(DOOR)); }
    static void OpenTheDoor()
    {
        DoorSetOpen(DOOR, 1.0f);
        for (int32_t frame = 0; frame < 200 && (Door()->doorFlags & DOOR_MOVING); ++frame)
            Frames(1);
        ASSERT_EQ(Door()->doorFlags & DOOR_CLOSED, 0u);
    }
    // Nobody of the other side fights or gets in the way: the squad only walks.
    static void StillTheOtherSide()
    {
        g_pAIHandler->SetOtherSidesAIFlag(0);
        for (HLOID id = 500; id < 600; ++id)
            if (CHLOGrunt* enemy = Soldier(id); enemy && enemy->IsUnit())
                enemy->SetActive(0);
    }
    // A search in a game millisecond of its own (the router takes three a
    // millisecond); the markers of the path it found, start first.
    static int32_t Search(uint16_t start, uint16_t goal, std::vector<uint16_t>& path)
    {
        g_pGameClock->m_Time += 1;
        const int32_t result = TheRouter->Search(start, goal, 1);
        path.clear();
        for (const RouteSearchNode* node = TheRouter->GetPathHead(); node; node = node->parent)
            path.push_back(node->marker);
        return result;
    }
    // The frames (at most the limit) until every follower has come out south
    // of the rooms' south wall; false when one never does.
    static bool UntilTheFollowersAreInTheYard(int32_t limit)
    {
        const auto out = []
        { return std::ranges::all_of(FOLLOWERS, [](HLOID id) { return Soldier(id)->GetPosition().z < 0.0f; }); };
        for (int32_t frame = 0; frame < limit && !out(); ++frame)
            Frames(1);
        return out();
    }
    // With nobody of the other side about and the door open, the player's
    // rifleman stands in the yard on the parked jeep's north side.
    void PutTheLeaderByTheJeep()
    {
        StillTheOtherSide();
        rifleman = Soldier(RIFLEMAN);
        ASSERT_EQ(player->m_pControlledUnit, rifleman);
        ASSERT_NO_FATAL_FAILURE(SettleTheParkedJeepWithTheRiflemanInTheYard(jeep, rifleman));
        ASSERT_NO_FATAL_FAILURE(OpenTheDoor());
        rifleman->instance->SetPosition(FVEC3(1500.0f, 0.0f, -1250.0f), 1);
        Frames(2);
    }
    void OrderTheSquadToFollow()
    {
        for (HLOID id : FOLLOWERS)
        {
            CHLOGrunt* man = Soldier(id);
            ASSERT_NE(man, nullptr);
            ASSERT_GT(man->GetPosition().z, 700.0f) << id << " starts in room A";
            rifleman->OrderFollow(man, 0);
            ASSERT_EQ(man->leader, rifleman) << id;
        }
    }

    CHLOGrunt* rifleman = nullptr;
    CHLOVehicle* jeep = nullptr;
};

TEST_F(DemoYardRoutes, TheRouterFindsTheYardFromBothRoomsThroughTheSouthDoorway)
{
    ASSERT_NE(TheRouter, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenTheDoor());
    const struct
    {
        float x, z;
        const char* where;
    } starts[] = {{400, 800, "room A"}, {1500, 300, "room B"}};
    struct Goal
    {
        uint16_t marker;
        const char* what;
    };
    const Goal goals[] = {
        {3, "the yard's marker"},
        {LeafMarkerAt(1200, -300), "the yard outside the doorway"},
        {LeafMarkerAt(1379, -1601), "the yard's south"},
        {LeafMarkerAt(1500, -1300), "the parked jeep's side"},
    };
    std::vector<uint16_t> path;
    for (const auto& start : starts)
        for (const Goal& goal : goals)
        {
            SCOPED_TRACE(std::string(start.where) + " to " + goal.what);
            ASSERT_EQ(Search(LeafMarkerAt(start.x, start.z), goal.marker, path), ROUTE_FOUND);
            const auto in = std::ranges::find(path, ROOM_B_SOUTH_MARKER);
            EXPECT_TRUE(in != path.end() && in + 1 != path.end() && in[1] == YARD_NORTH_MARKER)
                << "the path runs through room B's south doorway";
            EXPECT_EQ(path.back(), goal.marker);
        }
    // And back in from the yard.
    ASSERT_EQ(Search(LeafMarkerAt(1500, -1300), LeafMarkerAt(400, 800), path), ROUTE_FOUND);
    const auto out = std::ranges::find(path, YARD_NORTH_MARKER);
    EXPECT_TRUE(out != path.end() && out + 1 != path.end() && out[1] == ROOM_B_SOUTH_MARKER);
}

// The leader stands in the yard beside the parked jeep; his three followers,
// ordered to follow him from room A, route out through both doorways and
// come to him.
TEST_F(DemoYardRoutes, FollowersOrderedFromRoomAComeOutToTheirLeaderInTheYard)
{
    ASSERT_NO_FATAL_FAILURE(PutTheLeaderByTheJeep());
    // The helicopter that guards the yard stays out of play: a squad that
    // spots it, wherever its flight takes it, fights it rather than walking
    // to its leader.
    SetGuardAreaValue(HELICOPTER, 0);
    g_pHLOManager->GetHLOByID(HELICOPTER)->SetActive(0);
    ASSERT_NO_FATAL_FAILURE(OrderTheSquadToFollow());
    EXPECT_TRUE(UntilTheFollowersAreInTheYard(1500)) << "a follower stayed in the rooms";
    Frames(400);
    const FVEC3 leaderAt = rifleman->GetPosition();
    for (HLOID id : FOLLOWERS)
    {
        const FVEC3 at = Soldier(id)->GetPosition();
        EXPECT_LT(Length(FVEC3(at.x - leaderAt.x, 0.0f, at.z - leaderAt.z)), 600.0f) << id << " came to him";
    }
}

// The leader sits at the parked jeep's wheel; his followers, ordered to
// follow from room A, come out into the yard and board his jeep once they
// are beside it.
TEST_F(DemoYardRoutes, FollowersOrderedFromRoomABoardTheirLeadersJeepInTheYard)
{
    ASSERT_NO_FATAL_FAILURE(PutTheLeaderByTheJeep());
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
    for (int32_t frame = 0; frame < 100 && rifleman->action == ACTION_EMBARKING; ++frame)
        Frames(1);
    ASSERT_EQ(rifleman->vehicle, jeep);
    ASSERT_NO_FATAL_FAILURE(OrderTheSquadToFollow());
    EXPECT_TRUE(UntilTheFollowersAreInTheYard(1500)) << "a follower stayed in the rooms";
    const auto aboard = [&]
    { return std::ranges::count_if(FOLLOWERS, [&](HLOID id) { return Soldier(id)->vehicle == jeep; }); };
    for (int32_t frame = 0; frame < 1500 && aboard() < 3; ++frame)
        Frames(1);
    for (HLOID id : FOLLOWERS)
    {
        CHLOGrunt* man = Soldier(id);
        EXPECT_EQ(man->vehicle, jeep) << id << " at " << man->GetPosition().x << ", " << man->GetPosition().z;
    }
}
} // namespace
