// The demo level as the program starts it: the level start reads the pack's
// Demo.env (from a copy of the built data folder, the current folder while
// the test runs) and makes its objects with behaviour, its waypoints and
// cover points, and its routing data; routes cross the yard, and the door
// between the first two rooms opens and closes its route links through the
// AI handler's pass of the level frame.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "game/KeyLockList.h"
#include "game/mission/Mission.h"
#include "routing/CoverPointManager.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "routing/WaypointManager.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/LeafMarkers.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldParts.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/Portal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

extern CWaypointManager* g_pWaypointManager;
extern CCoverPointManager* g_pCoverPointManager;

namespace
{

class DemoLevel : public DemoLevelTestBase
{
protected:
    DemoLevel() : DemoLevelTestBase("demolevel") {}

    // The marker of the routable leaf under a point.
    static uint16_t MarkerAt(float x, float z) { return LeafMarkerAt(x, z); }
    // A search in a frame of its own (the router takes three a frame).
    static int32_t Search(uint16_t from, uint16_t to)
    {
        g_pGameClock->m_Time += 40;
        return TheRouter->Search(from, to, 1);
    }
    static void Frames(int32_t count, uint32_t step) { DemoLevelSession::PlayFrames(count, step); }
};
} // namespace

TEST_F(DemoLevel, TheLevelStartMakesTheDoorCrateTargetsAndBarrel)
{
    const struct
    {
        const char* name;
        HLOID id;
        uint32_t type;
        uint8_t side;
    } objects[] = {
        {"Door1", 201, HLOTYPE_DOOR, 0},      {"CrateStack1", 202, HLOTYPE_DESTRUCTIBLE, 0},
        {"Target1", 203, HLOTYPE_TARGET, 1},  {"Target2", 204, HLOTYPE_TARGET, 1},
        {"Barrel3", 205, HLOTYPE_FEATURE, 0},
    };
    for (const auto& o : objects)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(o.id);
        ASSERT_NE(object, nullptr) << o.name;
        EXPECT_EQ(object->type, o.type) << o.name;
        EXPECT_EQ(object->side, o.side) << o.name;
        EXPECT_TRUE(object->IsActive()) << o.name;
        EXPECT_NE(object->instance, nullptr) << o.name;
        EXPECT_EQ(g_pHLOManager->FindByKey(HashStringNoCase(o.name)), object) << o.name;
    }
    const auto* door = static_cast<const CHLODoor*>(g_pHLOManager->GetHLOByID(201));
    EXPECT_TRUE(door->doorFlags & DOOR_CLOSED);
    EXPECT_FLOAT_EQ(door->openRotation.y, 90.0f);
    // Shut, it closes the two portals of its doorway and is drawn from room B too.
    ASSERT_NE(door->portals[0], nullptr);
    ASSERT_NE(door->portals[1], nullptr);
    EXPECT_NE(door->secondInstance, nullptr);
    EXPECT_TRUE(door->portals[0]->m_Closed && door->portals[1]->m_Closed);
    // The level's key lock list starts empty for the script to fill.
    ASSERT_NE(g_pKeyLockList, nullptr);
    EXPECT_EQ(g_pKeyLockList->count, 0u);
}

TEST_F(DemoLevel, ThePatrolAndTheCoverPointsComeFromTheLevelFile)
{
    // The yard's round, the beat in room B, the way off the rock and the
    // beat that crosses room B's come first; the level scripts' points follow.
    ASSERT_GE(g_pWaypointManager->GetCount(), 9);
    for (int32_t i = 0; i < 4; i++)
    {
        EXPECT_EQ(g_pWaypointManager->GetNext(i), (i + 1) % 4) << i;
        EXPECT_EQ(g_pWaypointManager->GetWait(i), 2000) << i;
    }
    EXPECT_EQ(g_pWaypointManager->GetNext(4), 5);
    EXPECT_EQ(g_pWaypointManager->GetNext(5), 4);
    EXPECT_EQ(g_pWaypointManager->FindIndexByID(HashStringNoCase("YardSE")), 2);
    const CCoverPoint* rock = g_pCoverPointManager->GetCoverPoint(0);
    const CCoverPoint* crate = g_pCoverPointManager->GetCoverPoint(1);
    EXPECT_TRUE(rock->InUse() && rock->Enabled());
    EXPECT_EQ(rock->m_pInstance, nullptr);
    EXPECT_EQ(crate->m_pInstance, g_pEnvironment->FindInstance("Crate1"));
    // Behind the crate stack: a wait of 4 to 8 s, kneeling to hide and to
    // fire, leaning out either side; in room C: standing to fire, leaning
    // out to the right only.
    const struct
    {
        int32_t index;
        uint8_t minWait, maxWait;
        uint32_t hide, fire, peek;
    } covers[] = {
        {2, 4, 8, 1, 1, COVER_BIT2 | COVER_BIT3},
        {3, 3, 6, 1, 0, COVER_BIT2},
    };
    for (const auto& c : covers)
    {
        const CCoverPoint* cover = g_pCoverPointManager->GetCoverPoint(c.index);
        ASSERT_TRUE(cover->InUse() && cover->Enabled()) << c.index;
        EXPECT_EQ(cover->m_ValueA, c.minWait) << c.index;
        EXPECT_EQ(cover->m_ValueB, c.maxWait) << c.index;
        EXPECT_EQ((cover->m_Flags & COVER_KIND_MASK) >> COVER_KIND_SHIFT, c.hide) << c.index;
        EXPECT_EQ(cover->m_Word2 & COVER_SIDE_MASK, c.fire) << c.index;
        EXPECT_EQ(cover->m_Word2 & (COVER_BIT2 | COVER_BIT3), c.peek) << c.index;
    }
    EXPECT_FALSE(g_pCoverPointManager->GetCoverPoint(4)->InUse());
}

TEST_F(DemoLevel, RoutingIsOpenOnTheFloorsAndGroundAndBlockedByWallsAndObjects)
{
    ASSERT_NE(TheQuadTree, nullptr);
    ASSERT_NE(TheMarkerManager, nullptr);
    const struct
    {
        const char* what;
        float x, z;
        bool routable;
    } points[] = {
        {"room A's floor", 400, 800, true},
        {"under the pickups beside room A's crates", 200, 300, false},
        {"room B's floor", 1400, 300, true},
        {"room C's floor", 2300, 500, true},
        {"the yard on tile A", 400, -1700, true},
        {"the yard on tile B", 3500, -600, true},
        {"room A's west wall", -10, 500, false},
        {"the wall between rooms A and B", 1000, 200, false},
        {"room C's east wall", 3010, 500, false},
        {"the barrel on tile A", 600, -1200, false},
        {"beyond the world's ground", 5000, 0, false},
    };
    for (const auto& p : points)
        EXPECT_EQ(CQuadTree::IsRoutable(FVEC3(p.x, 0, p.z)) != 0, p.routable) << p.what;
    // Leaf markers stand 50 above the ground they were dropped to.
    const RouteMarkerRecord& marker = TheMarkerManager->GetMarker(MarkerAt(400, 800));
    EXPECT_NEAR(marker.position.y, 50.0f, 0.5f);
}

TEST_F(DemoLevel, ARouteCrossesTheYardFromTileAToTileB)
{
    const uint16_t from = MarkerAt(300, -300);
    const uint16_t to = MarkerAt(3800, -1900);
    ASSERT_EQ(Search(from, to), ROUTE_FOUND);
    int32_t markers = 0;
    float last = -1.0f;
    for (const RouteSearchNode* node = TheRouter->GetPathHead(); node; node = node->parent, markers++)
    {
        const FVEC3& at = TheMarkerManager->GetMarker(node->marker).position;
        EXPECT_TRUE(CQuadTree::IsRoutable(at)) << node->marker;
        last = float(node->marker);
    }
    EXPECT_GE(markers, 3);
    EXPECT_EQ(uint16_t(last), to);
    // Room B's doorway to the yard is narrower than the smallest leaf, so the
    // routes stay closed there: none reaches room A from the yard.
    EXPECT_NE(Search(from, MarkerAt(400, 800)), ROUTE_FOUND);
}

TEST_F(DemoLevel, TheDoorLinksTheFirstTwoRoomsOnlyWhileItIsOpen)
{
    // Watched rather than unattended: once an unattended level's mission
    // completes (after a second of game time) no object takes its AI
    // handler's turn, the door's included.
    ClearOption('u');
    const uint16_t roomA = MarkerAt(400, 800);
    const uint16_t roomB = MarkerAt(1400, 300);
    // The doorway is narrower than the smallest leaf, so the leaf it lies in
    // is blocked: a level script gives the door the link between the open
    // leaves nearest to it on either side.
    const uint16_t westOfDoor = MarkerAt(600, 800);
    const uint16_t eastOfDoor = MarkerAt(1400, 300);
    EXPECT_FALSE(CQuadTree::IsRoutable(FVEC3(1000, 0, 500)));
    EXPECT_FALSE(CQuadTree::IsRoutable(FVEC3(1100, 0, 500)));
    EXPECT_EQ(DoorAddRouterLinks(201, westOfDoor, eastOfDoor, 1), 0);
    Frames(2, 40);
    EXPECT_NE(Search(roomA, roomB), ROUTE_FOUND) << "the door is shut";

    DoorSetOpen(201, 1.0f);
    Frames(1, 40);
    EXPECT_EQ(Search(roomA, roomB), ROUTE_FOUND) << "the link is given back as the door starts opening";
    Frames(2, 1000);
    auto* door = static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(201));
    EXPECT_FALSE(door->doorFlags & (DOOR_MOVING | DOOR_CLOSED));

    DoorSetOpen(201, 0.0f);
    Frames(1, 40);
    EXPECT_NE(Search(roomA, roomB), ROUTE_FOUND) << "the link goes as the door starts closing";
}

// The level's effects come up with it: the window pane, the yard's smoke
// plume (emitting in the level frame as the viewport's camera sees the yard)
// and the shrubs; the barrel in room B, once destroyed, explodes through the
// level frame, breaks the pane and throws its debris.
TEST_F(DemoLevel, ThePaneSmokeAndShrubsComeWithTheLevelAndTheBarrelBlowsThePaneOut)
{
    // Watched rather than unattended: an unattended level's mission completes
    // after a second of game time, and this test runs longer.
    ClearOption('u');
    ASSERT_NE(g_pGlazier, nullptr);
    ASSERT_EQ(g_pGlazier->GetPaneCount(), 1);
    ASSERT_NE(g_pEmitterManager, nullptr);
    const CEmitter* smoke = g_pEmitterManager->FindEmitter(HashString("YardSmoke"));
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(g_pEnvironment->m_pShrubbery, nullptr);
    EXPECT_EQ(g_pEnvironment->m_pShrubbery->GetListCount(), 1);

    Frames(30, 40);
    int32_t fromSmoke = 0;
    for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); i++)
    {
        const CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
        fromSmoke += p->GetState() == PF_STATE_LIVE && p->m_Type == PT_ALPHA_SMOKE && p->m_EmitterIndex == 0;
    }
    EXPECT_GT(fromSmoke, 0);

    CEnvInstance* barrel = g_pEnvironment->FindInstance("Barrel1");
    ASSERT_NE(barrel, nullptr);
    barrel->Damage(50.0f, 0);
    // The blast front grows by the clock's frame delta (a real frame's time,
    // not the 40 ms the test adds): enough frames for it to reach the pane.
    Frames(20, 40);
    EXPECT_NE(g_pGlazier->GetPane(0)->flags & PANE_BROKEN, 0u);
    EXPECT_GT(g_pAttachedEmitters->GetUsedCount(), 0);
    EXPECT_GT(g_pParticleGroupManager->GetLiveCount(), 0);
}

TEST_F(DemoLevel, TheSquadStandsKneelsAndLiesAndTheOpponentsWalkTheirRounds)
{
    const struct
    {
        const char* name;
        HLOID id;
        uint8_t side;
        int32_t action; // the reset's action by the placed stance
    } soldiers[] = {
        {"Rifleman", 401, 0, 3}, {"Sniper", 402, 0, 12}, {"Heavy", 403, 0, 3},  {"Engineer", 404, 0, 76},
        {"Guard1", 501, 1, 1},   {"Guard2", 502, 1, 1},  {"Guard3", 503, 1, 1}, {"Lookout", 504, 1, 1},
    };
    for (const auto& s : soldiers)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(s.id);
        ASSERT_NE(object, nullptr) << s.name;
        ASSERT_TRUE(object->IsGrunt()) << s.name;
        EXPECT_EQ(object->side, s.side) << s.name;
        EXPECT_TRUE(object->IsActive()) << s.name;
        EXPECT_EQ(static_cast<CHLOGrunt*>(object)->action, s.action) << s.name;
    }
    auto* guard = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(501));
    auto* runner = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(502));
    auto* heavy = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(403));
    const FVEC3 start = guard->GetPosition();
    bool walked = false, ran = false;
    // Each soldier's AI comes once every so many frames as there are active
    // soldiers (one a frame): the walk starts at the guard's first turn.
    auto distance = [&]()
    {
        const FVEC3 now = guard->GetPosition();
        return Length(FVEC3(now.x - start.x, 0.0f, now.z - start.z));
    };
    for (int32_t i = 0; i < 60 || (i < 120 && !(walked && ran && distance() > 50.0f)); i++)
    {
        Frames(1, 40);
        walked = walked || guard->action == 7;
        ran = ran || runner->action == 9;
    }
    EXPECT_TRUE(walked);
    EXPECT_TRUE(ran);
    EXPECT_GT(distance(), 50.0f);
    // The heavy weapons man, placed 120 above room A's floor, has dropped to
    // it and his landing told the height he fell.
    // (The mover measures from where the fall began to the height before
    // the landing step, which the frame steps of the real clock decide.)
    EXPECT_GT(heavy->lastLandingStrength, 0.0f);
    EXPECT_LE(heavy->lastLandingStrength, 120.0f);
    EXPECT_NEAR(heavy->GetPosition().y, 0.0f, 1.0f);
}

TEST_F(DemoLevel, TheYardsBarrelAndCrateFallOnTheirBodiesAndComeToRest)
{
    ClearOption('u');
    const struct
    {
        const char* name;
        HLOID id;
        float placedHeight;
        // How far its origin may rest from the ground: the crate's is the
        // middle of its bottom face, which rests on the floor; the barrel
        // rolls as a sphere, so its origin turns about the sphere's centre.
        float restTolerance;
    } features[] = {{"Barrel3", 205, 150.0f, 60.0f}, {"CrateDrop", 206, 300.0f, 3.0f}};
    for (const auto& f : features)
    {
        auto* feature = static_cast<CHLOFeature*>(g_pHLOManager->GetHLOByID(f.id));
        ASSERT_NE(feature, nullptr) << f.name;
        ASSERT_EQ(feature->type, uint32_t(HLOTYPE_FEATURE)) << f.name;
        ASSERT_NE(feature->body, nullptr) << f.name << ": placed with dynamics, it has a body";
        EXPECT_EQ(feature->bodyMade, 1) << f.name;
        EXPECT_NEAR(feature->GetPosition().y, f.placedHeight, 1.0f) << f.name;
    }
    Frames(100, 40);
    FVEC3 settled[2];
    for (int32_t i = 0; i < 2; i++)
        settled[i] = g_pHLOManager->GetHLOByID(features[i].id)->GetPosition();
    Frames(10, 40);
    for (int32_t i = 0; i < 2; i++)
    {
        const FVEC3 now = g_pHLOManager->GetHLOByID(features[i].id)->GetPosition();
        // Fallen to the ground (the yard and room A lie at height 0) and still.
        EXPECT_LT(now.y, features[i].restTolerance) << features[i].name;
        EXPECT_GT(now.y, -features[i].restTolerance) << features[i].name;
        EXPECT_LT(Length(now - settled[i]), 2.0f) << features[i].name;
    }
}
