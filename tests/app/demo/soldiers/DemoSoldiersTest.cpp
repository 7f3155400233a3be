// The demo level's soldiers as the level start makes them, updated frame by
// frame as the level frame updates its objects (at a fixed frame step): the
// movers of every side find the floors of the rooms and of the yard's
// tiles, the opponents walk their rounds outdoors on the ground, one walks
// off the rock in the yard and lands, one steps up the step on his beat in
// room B and keeps apart from the man walking the beat the other way, and
// a soldier sent to room B takes the route through the door's links.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "routing/QuadTree.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/SquadManToSend.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class DemoSoldiers : public DemoLevelTestBase
{
protected:
    DemoSoldiers() : DemoLevelTestBase("demosoldiers") {}

    // The level frame's object update and the AI handler's pass (where the
    // doors work their route links) at a fixed step of 40 ms.
    static void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; i++)
        {
            g_pGameClock->m_Time += 40;
            g_pGameClock->m_FrameDelta = 0.04f;
            g_pHLOManager->UpdateAll();
            if (g_pAIHandler)
                g_pAIHandler->Update();
        }
    }
    static CHLOGrunt* Soldier(HLOID id)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(id);
        EXPECT_TRUE(object && object->IsGrunt()) << id;
        return object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
    }
};
} // namespace

TEST_F(DemoSoldiers, EverySidesMoverFindsTheFloorsOfTheRoomsAndOfTheYard)
{
    const struct
    {
        const char* where;
        FVEC3 point;
    } floors[] = {
        {"room A", FVEC3(400, 0, 800)},
        {"room B", FVEC3(1400, 0, 300)},
        {"room C", FVEC3(2300, 0, 500)},
        {"the yard on tile A", FVEC3(400, 0, -1700)},
        {"the yard on tile B", FVEC3(3500, 0, -600)},
    };
    const struct
    {
        const char* who;
        uint32_t collisionClass;
    } classes[] = {{"a player's soldier", 0x18}, {"his squad", 0x8}, {"the opponents", 0x4}};
    for (const auto& f : floors)
        for (const auto& c : classes)
        {
            CWorldMover mover;
            mover.Clear();
            mover.m_pZone = g_pEnvironment->FindZoneAt(f.point);
            mover.SetLineTestFlags(c.collisionClass);
            int32_t surface = -1;
            float height = -1000.0f;
            EXPECT_EQ(mover.ProbeFloor(f.point + FVEC3(0, 55, 0), &surface, &height), 1)
                << f.where << ", " << c.who;
            EXPECT_NEAR(height, 0.0f, 0.5f) << f.where << ", " << c.who;
        }
}

TEST_F(DemoSoldiers, TheOpponentsWalkTheYardOnTheGroundFromTileToTile)
{
    CHLOGrunt* walker = Soldier(501);
    CHLOGrunt* runner = Soldier(502);
    ASSERT_TRUE(walker && runner);
    float lowest = 0.0f, highest = 0.0f;
    bool crossed = false;
    for (int32_t frame = 0; frame < 1000 && walker->waypoint == 1; frame++)
    {
        Frames(1);
        for (const CHLOGrunt* s : {walker, runner})
        {
            lowest = std::min(lowest, s->GetPosition().y);
            highest = std::max(highest, s->GetPosition().y);
        }
        crossed = crossed || walker->GetPosition().x > 2100.0f;
    }
    EXPECT_TRUE(crossed) << "from tile A onto tile B";
    EXPECT_EQ(walker->waypoint, 2) << "the north-east corner is reached";
    EXPECT_GT(lowest, -2.0f);
    EXPECT_LT(highest, 2.0f);
    EXPECT_NE(runner->waypoint, 3) << "the runner has run to the south-west corner";
}

TEST_F(DemoSoldiers, TheManOnTheRockWalksOffItsEdgeFallsAndLands)
{
    CHLOGrunt* jumper = Soldier(506);
    ASSERT_NE(jumper, nullptr);
    EXPECT_NEAR(jumper->GetPosition().y, 250.0f, 1.0f);
    bool fell = false;
    for (int32_t frame = 0; frame < 400 && jumper->lastLandingStrength == 0.0f; frame++)
    {
        Frames(1);
        fell = fell || jumper->heightAboveGround > 150.0f;
    }
    EXPECT_TRUE(fell);
    // The fall is measured to the height before the landing step.
    EXPECT_GT(jumper->lastLandingStrength, 200.0f);
    EXPECT_LE(jumper->lastLandingStrength, 250.0f);
    Frames(5);
    EXPECT_NEAR(jumper->GetPosition().y, 0.0f, 1.0f);
    EXPECT_GT(jumper->GetPosition().z, -950.0f);
    EXPECT_GT(jumper->health, 0.0f) << "a fall of 250 does not hurt";
}

TEST_F(DemoSoldiers, TheBeatInRoomBGoesUpTheStepAndDownAgain)
{
    CHLOGrunt* beat = Soldier(503);
    ASSERT_NE(beat, nullptr);
    // The man on the crossing beat is taken out of the way.
    Soldier(505)->SetActive(0);
    float highest = 0.0f;
    bool downAgain = false;
    for (int32_t frame = 0; frame < 400 && !downAgain; frame++)
    {
        Frames(1);
        const float y = beat->GetPosition().y;
        highest = std::max(highest, y);
        downAgain = highest > 35.0f && std::fabs(y) < 1.0f;
    }
    EXPECT_GT(highest, 35.0f) << "up the step";
    EXPECT_TRUE(downAgain);
}

TEST_F(DemoSoldiers, TheTwoBeatsInRoomBKeepApartWhereTheyCross)
{
    CHLOGrunt* beat = Soldier(503);
    CHLOGrunt* crossing = Soldier(505);
    ASSERT_TRUE(beat && crossing);
    float closest = 1e9f;
    for (int32_t frame = 0; frame < 300; frame++)
    {
        Frames(1);
        const FVEC3 d = beat->GetPosition() - crossing->GetPosition();
        closest = std::min(closest, std::sqrt(d.x * d.x + d.z * d.z));
    }
    // Each is pushed off the other's body (their radius is 35).
    EXPECT_LT(closest, 150.0f) << "they met";
    EXPECT_GT(closest, 35.0f);
}

// As a level script would: the door opens, gives the rooms its route links,
// and a man of the squad is sent from room A into room B.
TEST_F(DemoSoldiers, ASoldierSentIntoTheNextRoomTakesTheRouteThroughTheDoorway)
{
    // He walks the route: nobody's AI stops him to fight on the way.
    ASSERT_NE(g_pAIHandler, nullptr);
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    const CQuadTree* west = CQuadTree::FindLeaf(600, 800);
    const CQuadTree* east = CQuadTree::FindLeaf(1400, 300);
    ASSERT_TRUE(west && east);
    ASSERT_EQ(DoorAddRouterLinks(201, west->m_Marker, east->m_Marker, 1), 0);
    Frames(1);
    DoorSetOpen(201, 1.0f);
    Frames(50);
    // A man of the squad whom no player controls; his mates step back to
    // the west wall, out of his way.
    CHLOGrunt* rifleman = SquadManToSend();
    ASSERT_NE(rifleman, nullptr);
    ASSERT_EQ(rifleman->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE), 1);
    ASSERT_EQ(rifleman->RequestRoute(FVEC3(1400, 0, 300), 1), 1);
    float farthestEast = 0.0f;
    for (int32_t frame = 0; frame < 600 && rifleman->behaviour == BEHAVIOUR_FOLLOW_ROUTE; frame++)
    {
        Frames(1);
        farthestEast = std::max(farthestEast, rifleman->GetPosition().x);
    }
    EXPECT_EQ(rifleman->behaviour, BEHAVIOUR_HOLD_POSITION);
    const FVEC3 at = rifleman->GetPosition();
    EXPECT_GT(at.x, 1100.0f) << "in room B";
    // Within the distance at which a soldier counts himself arrived.
    EXPECT_LT(std::hypot(at.x - 1400.0f, at.z - 300.0f), 200.0f);
    EXPECT_NEAR(at.y, 0.0f, 1.0f);
}

TEST_F(DemoSoldiers, NoSoldierStartsInsideACrateOrABarrel)
{
    // A soldier's body reaches about this far round the point he stands on.
    constexpr float BODY_RADIUS = 30.0f;
    constexpr float BODY_HEIGHT = 180.0f;
    struct Placed
    {
        std::vector<CHLO*> soldiers, objects;
    } placed;
    g_pHLOManager->ForEachHLO(
        -1,
        [](CHLO* object, void* context)
        {
            auto* into = static_cast<Placed*>(context);
            if (object->type == HLOTYPE_GRUNT)
                into->soldiers.push_back(object);
            else if (object->type == HLOTYPE_FEATURE || object->type == HLOTYPE_DESTRUCTIBLE)
                into->objects.push_back(object);
            return 0;
        },
        &placed, 1);
    ASSERT_FALSE(placed.soldiers.empty());
    ASSERT_FALSE(placed.objects.empty());
    for (CHLO* object : placed.objects)
    {
        if (!object->instance)
            continue;
        FVEC3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        object->instance->GrowByObjectBox(low, high);
        for (CHLO* soldier : placed.soldiers)
        {
            const FVEC3 feet = soldier->GetPosition();
            const bool across = feet.x > low.x - BODY_RADIUS && feet.x < high.x + BODY_RADIUS &&
                                feet.z > low.z - BODY_RADIUS && feet.z < high.z + BODY_RADIUS;
            const bool level = feet.y < high.y && feet.y + BODY_HEIGHT > low.y;
            EXPECT_FALSE(across && level) << "soldier " << soldier->id << " at (" << feet.x << ", " << feet.z
                                          << ") stands inside object " << object->id;
        }
    }
}
