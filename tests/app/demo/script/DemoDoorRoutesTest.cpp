// The demo level's script ("Demo.dll") gives the door between rooms A and B
// its route link, between the level's route markers on either side of the
// doorway: on the running level the router finds a way from room A into room
// B through the doorway while the door is open, and none while it is shut
// (room A has no other way out, so the search ends short of the goal and a
// soldier's route request is turned down). A saved game keeps no route
// links: the level made again for a loaded game has them from the script.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/MissionSequence.h"
#include "routing/MarkerManager.h"
#include "routing/Router.h"
#include "routing/RoutingWorld.h"
#include "support/demo/DemoIds.h"
#include "support/demo/LeafMarkers.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/SquadManToSend.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace demo_ids;
using namespace recorded_input;

class DemoDoorRoutes : public PlayedDemoLevelTest
{
protected:
    DemoDoorRoutes() : PlayedDemoLevelTest("demodoorroutes", "Demo.dll") {}

    // A search from room A to room B, in a game millisecond of its own (the
    // router takes three a millisecond); the markers of the path it found,
    // start first.
    static int32_t SearchAToB(std::vector<uint16_t>& path)
    {
        g_pGameClock->m_Time += 1;
        const int32_t result = TheRouter->Search(LeafMarkerAt(400, 800), LeafMarkerAt(1500, 300), 1);
        path.clear();
        for (const RouteSearchNode* node = TheRouter->GetPathHead(); node; node = node->parent)
            path.push_back(node->marker);
        return result;
    }
    static bool Links(uint16_t from, uint16_t to)
    {
        for (int32_t slot = 0; slot < 5; ++slot)
            if (TheMarkerManager->GetLink(from, slot) == to)
                return true;
        return false;
    }
    static CHLODoor* Door() { return static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(DOOR)); }
    // The door worked as a switch works it, and the frames it takes to finish.
    static void SetDoorOpen(bool open)
    {
        DoorSetOpen(DOOR, open ? 1.0f : 0.0f);
        for (int32_t frame = 0; frame < 200 && (Door()->doorFlags & DOOR_MOVING); ++frame)
            Frames(1);
        ASSERT_EQ((Door()->doorFlags & DOOR_CLOSED) == 0, open);
    }
};

// The path's markers run through the doorway's two, room A's before room B's.
void ExpectThroughTheDoorway(const std::vector<uint16_t>& path)
{
    const auto a = std::find(path.begin(), path.end(), ROOM_A_DOOR_MARKER);
    const auto b = std::find(path.begin(), path.end(), ROOM_B_DOOR_MARKER);
    EXPECT_TRUE(a != path.end() && b == a + 1) << "the path has " << path.size() << " markers";
}

TEST_F(DemoDoorRoutes, TheRouterCrossesIntoRoomBOnlyThroughTheOpenDoor)
{
    ASSERT_NE(TheRouter, nullptr);
    ASSERT_NE(Door(), nullptr);
    std::vector<uint16_t> path;
    ASSERT_TRUE(Door()->doorFlags & DOOR_CLOSED) << "the level starts with the door shut";
    EXPECT_FALSE(Links(ROOM_A_DOOR_MARKER, ROOM_B_DOOR_MARKER));
    EXPECT_EQ(SearchAToB(path), ROUTE_PARTIAL) << "room A is sealed while the door is shut";

    SetDoorOpen(true);
    EXPECT_TRUE(Links(ROOM_A_DOOR_MARKER, ROOM_B_DOOR_MARKER));
    EXPECT_TRUE(Links(ROOM_B_DOOR_MARKER, ROOM_A_DOOR_MARKER)) << "the link goes both ways";
    ASSERT_EQ(SearchAToB(path), ROUTE_FOUND);
    ExpectThroughTheDoorway(path);

    SetDoorOpen(false);
    EXPECT_FALSE(Links(ROOM_A_DOOR_MARKER, ROOM_B_DOOR_MARKER));
    EXPECT_FALSE(Links(ROOM_B_DOOR_MARKER, ROOM_A_DOOR_MARKER));
    EXPECT_EQ(SearchAToB(path), ROUTE_PARTIAL);
}

// A man of the squad (nobody's AI stops him to fight) is sent from room A to
// room B: turned down while the door is shut, he stays put; with the door
// open his route runs through the doorway and he walks it into room B.
TEST_F(DemoDoorRoutes, ASoldierSentIntoRoomBWaitsForTheDoorThenWalksThroughIt)
{
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    CHLOGrunt* sent = SquadManToSend();
    ASSERT_NE(sent, nullptr);
    Frames(1);
    const FVEC3 roomB(1500, 0, 300);
    ASSERT_EQ(sent->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE), 1);
    const int32_t before = sent->moveState;
    EXPECT_EQ(sent->RequestRoute(roomB, 1), 0) << "the door is shut";
    EXPECT_EQ(sent->moveState, before);

    SetDoorOpen(true);
    g_pGameClock->m_Time += 1;
    ASSERT_EQ(sent->RequestRoute(roomB, 1), 1);
    EXPECT_EQ(sent->moveState, MOVESTATE_FOLLOW_ROUTE);
    const CMoveInfo& route = sent->moveInfo;
    ExpectThroughTheDoorway(
        std::vector<uint16_t>(route.m_pPath.get(), route.m_pPath.get() + route.m_PathLength));
    for (int32_t frame = 0; frame < 600 && sent->behaviour == BEHAVIOUR_FOLLOW_ROUTE; ++frame)
        Frames(1);
    EXPECT_EQ(sent->behaviour, BEHAVIOUR_HOLD_POSITION);
    const FVEC3 at = sent->GetPosition();
    EXPECT_GT(at.x, 1100.0f) << "in room B";
    EXPECT_LT(std::hypot(at.x - roomB.x, at.z - roomB.z), 250.0f);
}

// The level made again for a loaded game, its script's state restored, has
// the door's route link all the same.
TEST_F(DemoDoorRoutes, AfterALoadTheOpenDoorStillLeadsIntoRoomB)
{
    Frames(10);
    ASSERT_EQ(g_pGame->SaveGame("doorroutes", 0), 1);
    ASSERT_EQ(g_pGame->LoadGame("doorroutes"), 1);
    EndCurrentStage();
    // Unattended while it loads: no press-a-key wait after the loading.
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    ASSERT_EQ(g_pGame->IsRestorePending(), 0);
    Frames(2);
    SetDoorOpen(true);
    std::vector<uint16_t> path;
    ASSERT_EQ(SearchAToB(path), ROUTE_FOUND);
    ExpectThroughTheDoorway(path);
}
} // namespace
