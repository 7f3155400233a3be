// The demo pack's three-zone world (three rooms in a row joined by doorways,
// built by the object-file writer, with the portal section of its level):
// the draw walk through portals from chosen camera poses, line tests and zone
// tracing through the doorways, spheres sliding along the walls, and
// instances moving from room to room.

#include "world/space/ThreeZoneWorld.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "render/lights/Lights.h"
#include "support/LogCapture.h"
#include "world/files/LoadingProgress.h"
#include "world/space/BoxTests.h"
#include "world/space/QueryState.h"
#include "world/space/SphereTriangles.h"

namespace
{
using namespace three_zones;
using ZonesTest = ThreeZoneWorld;

TEST_F(ZonesTest, TheLevelHasThreeZonesJoinedByFourPortals)
{
    ASSERT_EQ(m_World->m_ZoneCount, 3u);
    for (int i = 0; i < 3; i++)
    {
        ASSERT_NE(m_Zone[i], nullptr);
        ASSERT_NE(m_Zone[i]->m_pZone, nullptr);
        EXPECT_NE(m_Zone[i]->m_pZone->GetOcTree(), nullptr);
    }
    EXPECT_EQ(m_Zone[0]->m_pZone->GetPortalCount(), 1);
    EXPECT_EQ(m_Zone[1]->m_pZone->GetPortalCount(), 2);
    EXPECT_EQ(m_Zone[2]->m_pZone->GetPortalCount(), 1);
    // Named after the zone's name text and the portals it had before.
    EXPECT_EQ(std::string(m_Zone[1]->m_pZone->GetPortals()->m_Name),
              std::string(m_Zone[1]->GetName()) + ":1");
    EXPECT_EQ(m_Zone[0]->m_pZone->GetPortals()->m_pNeighbour, m_Zone[1]);
}

struct Pose
{
    int zone;
    FVEC3 eye;
    float heading;
    std::set<int> visible;
};

TEST_F(ZonesTest, TheDrawWalkVisitsTheZonesSeenThroughTheDoorways)
{
    const Pose poses[] = {
        {0, FVEC3(500, 150, 500), 90.0f, {0, 1, 2}},   // west room looking east through both doorways
        {0, FVEC3(500, 150, 500), 270.0f, {0}},        // west room looking at its west wall
        {0, FVEC3(500, 150, 500), 0.0f, {0}},          // looking north: the doorway is out of view
        {1, FVEC3(1500, 150, 500), 270.0f, {0, 1}},    // middle room looking west
        {1, FVEC3(1500, 150, 500), 90.0f, {1, 2}},     // middle room looking east
        {2, FVEC3(2500, 150, 500), 270.0f, {0, 1, 2}}, // east room looking back west
        {2, FVEC3(2500, 150, 900), 270.0f, {1, 2}},    // the far doorway hidden behind the middle room's wall
    };
    for (const Pose& pose : poses)
        EXPECT_EQ(Visible(pose.zone, pose.eye, pose.heading), pose.visible)
            << "zone " << pose.zone << " heading " << pose.heading << " at z " << pose.eye.z;
}

// The rooms stand in the open beside the yard's landscape tile, which no
// portal leads out of: from the yard the rooms in view are drawn whole (the
// walls facing it, and what lies beyond a doorway), and from a room the yard
// is seen out of its doorway, besides the rooms its portals lead to.
class ZonesWithYardTest : public ThreeZoneWorld
{
protected:
    ZonesWithYardTest() : ThreeZoneWorld(true) {}
};

TEST_F(ZonesWithYardTest, FromTheYardTheRoomsInViewAreDrawn)
{
    ASSERT_NE(m_Yard, nullptr);
    ASSERT_NE(m_Yard->m_pZone, nullptr);
    ASSERT_EQ(m_Yard->m_pZone->GetPortals(), nullptr);
    const Pose poses[] = {
        {3, FVEC3(1000, 170, -1500), 0.0f, {0, 1, 2, 3}}, // in the yard looking north at the rooms
        {3, FVEC3(1000, 170, -1500), 180.0f, {3}},        // looking south, away from them
        {1, FVEC3(1500, 150, 500), 180.0f, {1, 3}},       // in the middle room, out of its south doorway
        {1, FVEC3(1500, 150, 500), 0.0f, {1}},            // looking north, away from the yard
    };
    for (const Pose& pose : poses)
        EXPECT_EQ(Visible(pose.zone, pose.eye, pose.heading), pose.visible)
            << "zone " << pose.zone << " heading " << pose.heading;
}

TEST_F(ZonesTest, AClosedPortalHidesTheZoneBehindIt)
{
    m_Zone[0]->m_pZone->GetPortals()->m_Closed = 1;
    EXPECT_EQ(Visible(0, FVEC3(500, 150, 500), 90.0f), std::set<int>({0}));
}

TEST_F(ZonesTest, APortalIsFollowedAtMostEightTimesInOneFrame)
{
    // A portal of the east room that leads back into the east room itself.
    FPOLYGON polygon{};
    polygon.plane = FPLANE{-1, 0, 0, 2900};
    const FVEC3 points[4] = {{2900, 0, 300}, {2900, 0, 700}, {2900, 250, 700}, {2900, 250, 300}};
    polygon.count = 4;
    for (int i = 0; i < 4; i++)
        polygon.vertices[i] = points[i];
    CPortal* loop = m_Zone[2]->AddPortal(m_Zone[2], polygon, nullptr, -1, 0, 1);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(Visible(2, FVEC3(2500, 150, 500), 90.0f), std::set<int>({2}));
    EXPECT_EQ(loop->m_VisitCount, PORTAL_MAX_VISITS + 1);
    // And the line tests through it end instead of looping.
    CollisionResult result;
    EXPECT_EQ(m_World->LineTest(m_Zone[2], FVEC3(2500, 100, 500), FVEC3(2950, 100, 500), &result, 0, nullptr),
              0);
}

TEST_F(ZonesTest, LineTestsStopAtWallsAndPassThroughDoorways)
{
    CollisionResult result;
    CEnvInstance* zone = nullptr;
    // Through both doorways to the east room's far wall.
    ASSERT_EQ(m_World->LineTest(m_Zone[0], FVEC3(500, 100, 500), FVEC3(3500, 100, 500), &result, 0, &zone),
              1);
    EXPECT_EQ(result.instance, m_Zone[2]);
    EXPECT_NEAR(result.GetWorldPoint().x, 3000.0f, 0.5f);
    EXPECT_NEAR(result.distance, 2500.0f / 3000.0f, 0.001f);
    // Into the west room's east wall beside the doorway.
    ASSERT_EQ(m_World->LineTest(m_Zone[0], FVEC3(500, 100, 200), FVEC3(1500, 100, 200), &result, 0, nullptr),
              1);
    EXPECT_EQ(result.instance, m_Zone[0]);
    EXPECT_NEAR(result.GetWorldPoint().x, 990.0f, 0.5f);
    // Nothing in the way: the distance says so.
    EXPECT_EQ(m_World->LineTest(m_Zone[0], FVEC3(200, 100, 500), FVEC3(800, 150, 500), &result, 0, nullptr),
              0);
    EXPECT_EQ(result.distance, COLLISION_ZONE_MISS);
    EXPECT_EQ(m_World->LineTest(m_Zone[0], FVEC3(200, 100, 500), FVEC3(200, 100, 500), &result, 0, nullptr),
              0);
    // RayCast answers 1 for a clear line, 0 for a blocked one.
    FVEC3 point;
    EXPECT_EQ(
        m_World->RayCast(m_Zone[0], FVEC3(200, 100, 500), FVEC3(800, 150, 500), 0, nullptr, nullptr, nullptr),
        1);
    EXPECT_EQ(
        m_World->RayCast(m_Zone[0], FVEC3(500, 100, 500), FVEC3(500, -100, 500), 0, &point, nullptr, nullptr),
        0);
    EXPECT_NEAR(point.y, 0.0f, 0.5f);
    // A closed doorway blocks nothing itself, but the test no longer enters the room behind it.
    m_Zone[0]->m_pZone->GetPortals()->m_Closed = 1;
    EXPECT_EQ(m_World->LineTest(m_Zone[0], FVEC3(500, 100, 500), FVEC3(1500, 100, 500), &result, 0, nullptr),
              0);
}

TEST_F(ZonesTest, GroundIsTheSurfaceNearestThePointAlongTheVertical)
{
    g_LevelReady = 1;
    FVEC3 ground;
    EXPECT_EQ(m_World->FindGround(FVEC3(1500, 50, 500), &ground), m_Zone[1]);
    EXPECT_NEAR(ground.y, 0.0f, 0.5f);
    EXPECT_EQ(m_World->FindGround(FVEC3(1500, m_World->m_BoundsMax.y + 10, 500), &ground), nullptr);
    CollisionResult result;
    ASSERT_EQ(m_World->ProbeVertical(FVEC3(2500, 100, 500), 200, &result, 1), 1);
    EXPECT_EQ(result.instance, m_Zone[2]);
    EXPECT_NEAR(result.hitPoint.y, 0.0f, 0.5f);
    g_LevelReady = 0;
}

TEST_F(ZonesTest, ZoneTracingFollowsTheDoorwaysASegmentCrosses)
{
    EXPECT_EQ(m_World->TraceZone(m_Zone[0], FVEC3(500, 100, 500), FVEC3(1500, 100, 500)), m_Zone[1]);
    EXPECT_EQ(m_World->TraceZone(m_Zone[0], FVEC3(500, 100, 500), FVEC3(2500, 100, 500)), m_Zone[2]);
    EXPECT_EQ(m_World->TraceZone(m_Zone[0], FVEC3(500, 100, 200), FVEC3(1500, 100, 200)), m_Zone[0]);
    // A segment that comes back through a doorway it has crossed does not turn round with it.
    EXPECT_EQ(m_World->TraceZone(m_Zone[1], FVEC3(1500, 100, 500), FVEC3(2500, 100, 500)), m_Zone[2]);
    EXPECT_EQ(m_World->TraceZone(m_Zone[2], FVEC3(2500, 100, 500), FVEC3(500, 100, 500)), m_Zone[0]);
    FVEC3 point(1500, 100, 500);
    EXPECT_EQ(m_World->TraceZoneAfterMove(m_Zone[1], point, FVEC3(-1000, 0, 0)), m_Zone[0]);
    EXPECT_EQ(point, FVEC3(500, 100, 500));
    EXPECT_EQ(m_World->FindPortalZone(m_Zone[1], FVEC3(1900, 100, 500), FVEC3(2100, 100, 500)), m_Zone[2]);
}

TEST_F(ZonesTest, ASphereSlidesAlongAWallAndStopsInACorner)
{
    // Heading north-east into the east room's north wall (z = 1000), then along it into the east wall.
    BSPHERE sphere;
    sphere.Set(FVEC3(2700, 100, 900), 40.0f);
    m_World->SlideSphere(m_Zone[2], sphere, FVEC3(100, 0, 200), 0, 0);
    EXPECT_NEAR(sphere.centre.z, 960.0f, 0.5f) << "stopped 0.1 off the wall";
    EXPECT_GT(sphere.centre.x, 2700.0f + 50.0f) << "and slid along it";
    for (int i = 0; i < 20; i++)
        m_World->SlideSphere(m_Zone[2], sphere, FVEC3(100, 0, 200), 0, 0);
    EXPECT_NEAR(sphere.centre.x, 2960.0f, 0.5f);
    EXPECT_NEAR(sphere.centre.z, 960.0f, 0.5f);
    EXPECT_EQ(m_World->GetLastSphereContact().instance, m_Zone[2]);

    // One pass stops 0.1 short of the first contact.
    sphere.Set(FVEC3(2500, 100, 500), 40.0f);
    m_World->SlideSphere(m_Zone[2], sphere, FVEC3(1000, 0, 0), 4, 0);
    EXPECT_NEAR(sphere.centre.x, 2959.9f, 0.05f);
    // A velocity below 0.1 moves nothing.
    sphere.Set(FVEC3(2500, 100, 500), 40.0f);
    EXPECT_EQ(m_World->SlideSphere(m_Zone[2], sphere, FVEC3(0.05f, 0, 0), 0, 0), 0);
    EXPECT_EQ(sphere.centre, FVEC3(2500, 100, 500));
}

TEST_F(ZonesTest, ASphereMovingThroughADoorwayReachesTheNextZone)
{
    BSPHERE sphere;
    sphere.Set(FVEC3(800, 100, 500), 40.0f);
    int32_t slid = 0;
    EXPECT_EQ(m_World->MoveSphere(m_Zone[0], sphere, FVEC3(500, 0, 0), 0, 0, &slid), m_Zone[1]);
    EXPECT_NEAR(sphere.centre.x, 1300.0f, 0.01f);
    // A wall of the next room stops a sweep that starts in this one.
    CollisionResult result;
    sphere.Set(FVEC3(800, 100, 500), 40.0f);
    ASSERT_EQ(m_World->SweepSphere(m_Zone[0], sphere, FVEC3(2500, 0, 0), &result, 0, 0), 1);
    EXPECT_EQ(result.instance, m_Zone[2]);
    EXPECT_NEAR(result.distance, 3000.0f - 40.0f - 800.0f, 0.5f);
    BSPHERE spheres[2];
    spheres[0].Set(FVEC3(2500, 100, 300), 40.0f);
    spheres[1].Set(FVEC3(2800, 100, 300), 40.0f);
    EXPECT_EQ(m_World->SweepSpheres(m_Zone[2], spheres, 2, FVEC3(500, 0, 0), &result, 0), 1);
    EXPECT_EQ(m_World->SweepSpheres(m_Zone[2], spheres, 0, FVEC3(500, 0, 0), &result, 0), -1);
}

TEST_F(ZonesTest, AMovedInstanceChangesZone)
{
    CEnvObject crate;
    crate.SetDefaults(&m_Context);
    crate.SetName("crate");
    crate.m_BoxA.Set(FVEC3(-20, 0, -20), FVEC3(20, 40, 20));
    crate.m_SphereB.Set(FVEC3(0, 20, 0), 35.0f);
    crate.m_Flags |= EOFLAG_KEEP;
    CEnvInstance* box =
        m_World->CreateInstance("Box", &crate, nullptr, FVEC3(500, 0, 500), FVEC3(0, 0, 0), 0, 0);
    box->m_State |= EISTATE_MOVABLE;
    m_Zone[0]->AttachChild(box);
    ASSERT_EQ(box->GetRoot(), m_Zone[0]);
    EXPECT_EQ(box->m_pListedZone, m_Zone[0]->m_pZone);

    box->SetPosition(FVEC3(1500, 0, 500), 0);
    EXPECT_EQ(m_World->RehomeMovedInstance(box, FVEC3(500, 0, 500), FVEC3(1500, 0, 500)), 1);
    EXPECT_EQ(box->GetRoot(), m_Zone[1]);
    EXPECT_EQ(box->m_pListedZone, m_Zone[1]->m_pZone);
    // A move inside the room keeps it there.
    box->SetPosition(FVEC3(1600, 0, 500), 0);
    EXPECT_EQ(m_World->RehomeMovedInstance(box, FVEC3(1500, 0, 500), FVEC3(1600, 0, 500)), 0);
    EXPECT_EQ(box->GetRoot(), m_Zone[1]);
    // Standing in the doorway it touches the portal: the global zone holds it,
    // and the draw walk's clean-up gives it back once it has left the doorway.
    box->SetPosition(FVEC3(1000, 0, 500), 0);
    box->Detach();
    m_Zone[1]->AttachChild(box);
    EXPECT_EQ(box->m_pListedZone, g_pGlobalZone);
    box->SetPosition(FVEC3(1500, 0, 500), 0);
    Visible(1, FVEC3(1500, 150, 200), 0.0f);
    EXPECT_EQ(box->m_pListedZone, m_Zone[1]->m_pZone);
    // Below the world's bottom it has fallen out of the world.
    EXPECT_EQ(m_World->RehomeMovedInstance(box, FVEC3(1500, 0, 500), FVEC3(1500, -100000, 500)), 0);
}

// A further object of the demo pack, kept by the world.
CEnvObject* LoadKept(CEnvironment* world, CRenderContext* context, const char* file)
{
    CEnvObject* object = LoadEvoObjectFile(0, (kData + "Objects/" + file).c_str(), context, 7, 0);
    if (object)
    {
        object->m_Flags |= EOFLAG_KEEP;
        world->AddObject(object);
    }
    return object;
}

// A movable instance of the object placed under the zone.
CEnvInstance* PlaceMovable(CEnvironment* world, CEnvInstance* zone, const std::string& name,
                           CEnvObject* object, const FVEC3& position)
{
    CEnvInstance* instance =
        world->CreateInstance(name.c_str(), object, nullptr, position, FVEC3(0, 0, 0), 0, 0);
    if (instance)
    {
        instance->m_State |= EISTATE_MOVABLE;
        zone->AttachChild(instance);
    }
    return instance;
}

// The instances whose polygons a sphere-triangle walk reaches.
std::set<CEnvInstance*> g_Touched;
int32_t NoteInstance(SphereTriangleRequest& request, const FBSPPOLY&, const FPLANE&)
{
    g_Touched.insert(request.instance);
    return 1;
}

// An animated instance whose animation, once posed, raises every level by 100
// over the instance; unposed it answers with the rest pose.
bool g_Posed = false;
class PosedInstance : public CEnvInstance
{
public:
    int32_t GetNodeMatrix(const CEnvObject* level, _MATRIX& world, _MATRIX& inverse) override
    {
        if (!g_Posed)
            return CEnvInstance::GetNodeMatrix(level, world, inverse);
        world = m_Matrix;
        world.SetTranslation(m_Matrix.GetTranslation() + FVEC3(0, 100, 0));
        world.Inverse(inverse);
        return 1;
    }
};

void InstallPosedInstances()
{
    g_AnimatedInstanceCalls.newInstance = [](CRenderContext* context, uint32_t) -> CEnvInstance*
    {
        PosedInstance* instance = TrackedNew<PosedInstance>("ZonesTest", MEMCAT_DEFAULT).release();
        if (instance)
            instance->SetDefaults(context, 0);
        return instance;
    };
    g_AnimatedInstanceCalls.create = [](CEnvInstance* instance, int32_t kind, CEnvObject* object,
                                        const FVEC3* scale, const FVEC3& position, const FVEC3& rotation,
                                        const char* name)
    {
        instance->Init(kind, object, scale, position, rotation, name);
        instance->m_State |= EISTATE_ANIMATED;
    };
    g_AnimatedInstanceCalls.deleteInstance = [](CEnvInstance* instance)
    {
        instance->Free();
        TrackedDelete("ZonesTest", instance);
    };
}

TEST_F(ZonesTest, TransformAnimatedInstancesCollideInTheirPose)
{
    // A second copy of the west room's floor and walls, animated, standing in the west room.
    CEnvObject* copy = LoadKept(m_World, &m_Context, "zone_a.pi2");
    ASSERT_NE(copy, nullptr);
    copy->m_Type = OTYPE_TRANSFORMANIM;
    const AnimatedInstanceCalls saved = g_AnimatedInstanceCalls;
    InstallPosedInstances();
    g_Posed = false;
    CEnvInstance* figure =
        m_World->CreateAnimInstance("Figure", copy, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
    ASSERT_NE(figure, nullptr);
    figure->m_State |= EISTATE_MOVABLE;
    m_Zone[0]->AttachChild(figure);
    // Its bounds reach the doorway: the global zone lists it.
    ASSERT_EQ(figure->m_pListedZone, g_pGlobalZone);
    const FVEC3 above(500, 250, 500);
    const FVEC3 below(500, -50, 500);

    // Without a pose from the animation its rest pose lies on the room's own floor.
    CollisionResult result;
    ASSERT_EQ(m_World->LineTest(m_Zone[0], above, below, &result, 0, nullptr), 1);
    EXPECT_NEAR(result.GetWorldPoint().y, 0.0f, 0.5f);

    g_Posed = true;
    ASSERT_EQ(m_World->LineTest(m_Zone[0], above, below, &result, 0, nullptr), 1);
    EXPECT_EQ(result.instance, figure);
    EXPECT_NEAR(result.GetWorldPoint().y, 100.0f, 0.5f) << "the floor stands where the pose puts it";
    BSPHERE ball;
    ball.Set(above, 20.0f);
    ASSERT_EQ(m_World->SweepSphere(m_Zone[0], ball, FVEC3(0, -200, 0), &result, 0, 0), 1);
    EXPECT_EQ(result.instance, figure);
    EXPECT_NEAR(result.distance, 130.0f, 0.5f);
    // A box around the raised floor meets it; one around the rest pose's floor does not.
    OBBOX raised;
    raised.FromMinMax(FVEC3(450, 95, 450), FVEC3(550, 105, 550), nullptr);
    OBBOX rest;
    rest.FromMinMax(FVEC3(450, -5, 450), FVEC3(550, 5, 550), nullptr);
    int32_t hit = 0;
    EXPECT_EQ(figure->TestBox(raised, 1, &hit), 1);
    EXPECT_EQ(figure->TestBox(rest, 1, &hit), 0);
    // Its posed polygons are met by a sphere at the raised floor, not at the rest pose's.
    SphereTriangleRequest request;
    request.flags = STREQ_MOVABLE;
    g_Touched.clear();
    m_World->VisitSphereTriangles(m_Zone[0], FVEC3(500, 100, 500), 10.0f, NoteInstance, request, 1.0f);
    EXPECT_EQ(g_Touched.count(figure), 1u);
    g_Touched.clear();
    m_World->VisitSphereTriangles(m_Zone[0], FVEC3(500, 0, 500), 10.0f, NoteInstance, request, 1.0f);
    EXPECT_EQ(g_Touched.count(figure), 0u);
    EXPECT_EQ(g_Touched.count(m_Zone[0]), 1u);
    g_Posed = false;
    // The world lets its animated instances go through the calls that made them.
    delete m_World;
    m_World = nullptr;
    g_pEnvironment = nullptr;
    g_AnimatedInstanceCalls = saved;
}

void CountLeaf(COcTree* leaf, void* user)
{
    EXPECT_TRUE(leaf->IsLeaf());
    ++*static_cast<int*>(user);
}

int LeavesBelow(const COcTree* node)
{
    if (node->IsLeaf())
        return 1;
    int n = 0;
    for (int k = 0; k < 8; k++)
        n += LeavesBelow(node->GetChildren() + k);
    return n;
}

TEST_F(ZonesTest, AZoneVisitsEveryLeafOfItsOctree)
{
    for (CEnvInstance* zone : m_Zone)
    {
        ASSERT_NE(zone->m_pZone->GetOcTree(), nullptr);
        int visited = 0;
        zone->VisitZoneOcTree(CountLeaf, &visited);
        EXPECT_EQ(visited, LeavesBelow(zone->m_pZone->GetOcTree())) << zone->GetName();
    }
    // An instance that is no zone walks nothing.
    CEnvInstance plain;
    plain.SetDefaults(&m_Context, 0);
    int visited = 0;
    plain.VisitZoneOcTree(CountLeaf, &visited);
    EXPECT_EQ(visited, 0);
}

TEST_F(ZonesTest, ALineTestCollectsAtMost128Candidates)
{
    // 130 crates stacked in one place in the west room, clear of its doorway.
    CEnvObject* crate = LoadKept(m_World, &m_Context, "crate.pi2");
    ASSERT_NE(crate, nullptr);
    for (int i = 0; i < 130; i++)
    {
        CEnvInstance* stacked =
            PlaceMovable(m_World, m_Zone[0], "Crate" + std::to_string(i), crate, FVEC3(300, 0, 300));
        ASSERT_NE(stacked, nullptr);
        ASSERT_EQ(stacked->m_pListedZone, m_Zone[0]->m_pZone);
    }
    CollisionResult result;
    ASSERT_EQ(m_World->LineTest(m_Zone[0], FVEC3(300, 250, 300), FVEC3(300, -50, 300), &result, 0, nullptr),
              1);
    EXPECT_EQ(GetWorldQueryState().candidateCount, MAX_COLLISION_CANDIDATES);
    EXPECT_NEAR(result.GetWorldPoint().y, 100.0f, 0.5f) << "the crates' tops";
}

TEST_F(ZonesTest, PortalLightPairsMirrorLightsThatReachTheDoorway)
{
    CLights lights(16);
    m_World->m_pLights = &lights;
    const uint8_t near = lights.AddPointLight(FVEC3(900, 125, 500), CColour(1, 1, 1, 1), CColour(0, 0, 0, 0),
                                              300.0f, "near", LIGHT_NONE);
    const uint8_t far = lights.AddPointLight(FVEC3(100, 125, 500), CColour(1, 1, 1, 1), CColour(0, 0, 0, 0),
                                             300.0f, "far", LIGHT_NONE);
    const uint8_t mirrorNear = lights.AddPointLight(FVEC3(1100, 125, 500), CColour(1, 1, 1, 1),
                                                    CColour(0, 0, 0, 0), 300.0f, "mirrorNear", LIGHT_NONE);
    const uint8_t mirrorFar = lights.AddPointLight(FVEC3(1100, 125, 500), CColour(1, 1, 1, 1),
                                                   CColour(0, 0, 0, 0), 300.0f, "mirrorFar", LIGHT_NONE);
    CPortal* doorway = m_Zone[0]->m_pZone->GetPortals();
    ASSERT_NE(doorway, nullptr);
    EXPECT_EQ(doorway->AddLightPair(near, mirrorNear), 1);
    EXPECT_EQ(doorway->AddLightPair(far, mirrorFar), 1);
    EXPECT_EQ(doorway->AddLightPair(near, mirrorNear), 1) << "a pair already stored";
    EXPECT_EQ(doorway->AddLightPair(mirrorNear, near), 0) << "a third pair";
    lights.SetEnabled(mirrorNear, 0);
    lights.SetEnabled(mirrorFar, 1);
    doorway->UpdateLights();
    EXPECT_EQ(lights.IsEnabled(mirrorNear), 1);
    EXPECT_EQ(lights.IsEnabled(mirrorFar), 0) << "its source is on but does not reach the doorway";
    lights.SetEnabled(near, 0);
    doorway->UpdateLights();
    EXPECT_EQ(lights.IsEnabled(mirrorNear), 0);
    m_World->m_pLights = nullptr;
}

// Each portal record takes a loading step; a portal keeps two light pairs,
// each once, so a pair repeated in the file does not hide the one after it.
TEST_F(ZonesTest, EachPortalRecordTakesALoadingStepAndKeepsTwoDistinctLightPairs)
{
    std::string text =
        "P \"paired\" 9 \"ZoneA\" \"ZoneB\" 0 0  -1 0 0 1000  4  1000 0 400  1000 0 600  1000 250 600"
        "  1000 250 400  1000 125 500 160 0  1  4  1 2  1 2  3 4  5 6\n"
        "P \"plain\" 10 \"ZoneA\" \"ZoneB\" 0 0  -1 0 0 1000  4  1000 0 400  1000 0 600  1000 250 600"
        "  1000 250 400  1000 125 500 160 0  1  0\n ENDP";
    char* cursor = text.data();
    BeginLoadingProgress(nullptr, -1);
    EXPECT_EQ(m_World->ReadPortals(&cursor, 106), 1);
    EXPECT_EQ(GetLoadingProgressSteps(), 2);
    EndLoadingProgress();
    const CPortal* paired = nullptr;
    for (const CPortal* portal = m_Zone[0]->m_pZone->GetPortals(); portal; portal = portal->m_pNext)
        if (portal->m_LightSources[0] == 1)
            paired = portal;
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ(paired->m_LightTargets[0], 2);
    EXPECT_EQ(paired->m_LightSources[1], 3) << "the repeated pair took the second place";
    EXPECT_EQ(paired->m_LightTargets[1], 4);
}

TEST_F(ZonesTest, ASphereContactPushesAwayFromTheLevelsOrigin)
{
    CEnvObject* ball = LoadKept(m_World, &m_Context, "crate.pi2");
    ASSERT_NE(ball, nullptr);
    ball->m_SolidTypes[0] = 4;
    ball->m_SphereA.Set(FVEC3(0, 50, 0), 50.0f);
    CEnvInstance* placed = PlaceMovable(m_World, m_Zone[0], "Ball", ball, FVEC3(300, 0, 300));
    ASSERT_NE(placed, nullptr);
    BSPHERE mover;
    mover.Set(FVEC3(100, 50, 300), 20.0f);
    CollisionResult result;
    ASSERT_EQ(m_World->SweepSphere(m_Zone[0], mover, FVEC3(300, 0, 0), &result, 0, 0), 1);
    EXPECT_EQ(result.instance, placed);
    EXPECT_EQ(result.contactType, int32_t(SWEEPHIT_BSPHERE));
    EXPECT_TRUE(result.flags & CRFLAG_FEATURE);
    EXPECT_NEAR(result.featurePoint.x, 300.0f, 0.01f);
    EXPECT_NEAR(result.featurePoint.z, 300.0f, 0.01f);
    EXPECT_NEAR(result.distance, 130.0f, 0.5f);
}

TEST_F(ZonesTest, BadPortalRecordsAreDroppedWithTheirReason)
{
    LogCapture log;
    std::string text =
        "P \"missing\" 9 \"ZoneA\" \"Nowhere\" 0 0  -1 0 0 500  3  500 0 0  500 0 100  500 100 0"
        "  0 0 0 0 0  1  0\n"
        "P \"many\" 10 \"ZoneA\" \"ZoneB\" 0 0  -1 0 0 500  40 " +
        std::string(40 * 6, ' ') + "\n ENDP";
    std::string points;
    for (int i = 0; i < 40; i++)
        points += " 500 " + std::to_string(i) + " " + std::to_string(i * i);
    text.replace(text.find("40 ") + 3, 40 * 6, points);
    char* cursor = text.data();
    EXPECT_EQ(m_World->ReadPortals(&cursor, 106), 1);
    EXPECT_TRUE(log.Contains("Unable to create portal \"missing\""));
    EXPECT_TRUE(log.Contains("portal \"many\": 40 points"));
    EXPECT_EQ(m_Zone[0]->m_pZone->GetPortalCount(), 1);
    std::string cut = "P \"cut\" 11 \"ZoneA\"";
    cursor = cut.data();
    EXPECT_EQ(m_World->ReadPortals(&cursor, 106), 0);
    EXPECT_TRUE(log.Contains("without \"ENDP\""));

    // A point count far past the text whose points stop at a word that is no
    // number: the list ends there and the portal is dropped for its count.
    std::string garbled = "P \"garbled\" 12 \"ZoneA\" \"ZoneB\" 0 0  -1 0 0 500  2147483647  500 0 0 \xff\xff"
                          "  0 0 0 0 0  1  0\n ENDP";
    cursor = garbled.data();
    m_World->ReadPortals(&cursor, 106);
    EXPECT_TRUE(log.Contains("portal \"garbled\": 2147483647 points"));
    EXPECT_EQ(m_Zone[0]->m_pZone->GetPortalCount(), 1);
}

TEST_F(ZonesTest, APointRepeatedBesideItsTwinKeepsThePortalAndTooFewPointsAreTold)
{
    LogCapture log;
    std::string text =
        "P \"twice\" 9 \"ZoneA\" \"ZoneB\" 0 0  -1 0 0 1000  5  1000 0 400  1000 0 400  1000 0 600"
        "  1000 250 600  1000 250 400  1000 125 500 160 0  1  0\n"
        "P \"none\" 10 \"ZoneA\" \"ZoneB\" 0 0  -1 0 0 1000  0  1000 125 500 160 0  1  0\n ENDP";
    char* cursor = text.data();
    const int32_t before = m_Zone[0]->m_pZone->GetPortalCount();
    EXPECT_EQ(m_World->ReadPortals(&cursor, 106), 1);
    EXPECT_TRUE(log.Contains("Portal contains duplicate points")) << log.Text();
    EXPECT_TRUE(
        log.Contains("NumPoints : 5\n\nTHIS PORTAL COULD CAUSE THE GAME TO CRASH AND MUST BE FIXED IN "
                     "THE EDITOR\n\nCLICK \"CANCEL\" TO DELETE THIS PORTAL\n"))
        << log.Text();
    EXPECT_TRUE(log.Contains("portal \"none\": 0 points make no polygon")) << log.Text();
    ASSERT_EQ(m_Zone[0]->m_pZone->GetPortalCount(), before + 1);
    int32_t marked = 0;
    for (const CPortal* portal = m_Zone[0]->m_pZone->GetPortals(); portal; portal = portal->m_pNext)
        marked += portal->m_DuplicatePoints == 1;
    EXPECT_EQ(marked, 1);
}

TEST_F(ZonesTest, TheOctreeFileRoundTripsAndABadOneLeavesNoTrees)
{
    std::vector<uint8_t, OwnedAllocator<uint8_t>> bytes;
    m_World->BuildInstanceTable();
    m_World->WriteOcTrees(bytes);
    m_World->FreeInstanceTable();
    m_World->RemoveOcTrees();
    ASSERT_EQ(m_World->ReadOcTrees(bytes.data(), bytes.size(), "three.OCT"), 1);
    CollisionResult result;
    ASSERT_EQ(m_World->LineTest(m_Zone[0], FVEC3(500, 100, 500), FVEC3(3500, 100, 500), &result, 0, nullptr),
              1);
    EXPECT_EQ(result.instance, m_Zone[2]);

    LogCapture log;
    EXPECT_EQ(m_World->ReadOcTrees(bytes.data(), bytes.size() - 3, "three.OCT"), 0);
    EXPECT_TRUE(log.Contains("three.OCT"));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(m_Zone[i]->m_pZone->GetOcTree(), nullptr);
}

// A file written for another world numbers other instances: one whose
// instance count is not the world's, or that holds more trees than the world
// has zones, is refused, and no zone keeps a tree.
TEST_F(ZonesTest, AnOctreeFileOfAnotherWorldIsRefused)
{
    std::vector<uint8_t, OwnedAllocator<uint8_t>> bytes;
    m_World->BuildInstanceTable();
    const uint32_t instances = m_World->m_InstanceTableCount;
    m_World->WriteOcTrees(bytes);
    m_World->FreeInstanceTable();
    const struct
    {
        const char* what;
        int32_t countChange;
        size_t extraZoneBlocks;
        const char* message;
    } cases[] = {
        {"more instances", 85, 0, "written for a world of"},
        {"fewer instances", -1, 0, "written for a world of"},
        {"a tree more", 0, 1, "follow the trees of the level's"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> file(bytes.begin(), bytes.end());
        StoreLE32(file.data(), uint32_t(int32_t(instances) + c.countChange));
        // An empty zone block: a node count of 0.
        file.insert(file.end(), 4 * c.extraZoneBlocks, 0);
        m_World->RemoveOcTrees();
        LogCapture log;
        EXPECT_EQ(m_World->ReadOcTrees(file.data(), file.size(), "other.OCT"), 0) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.Text();
        EXPECT_TRUE(log.Contains("other.OCT")) << c.what;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(m_Zone[i]->m_pZone->GetOcTree(), nullptr) << c.what;
    }
}
} // namespace

namespace
{
using namespace three_zones;
using ZoneBoxTest = ThreeZoneWorld;

struct BoxCase
{
    FVEC3 min;
    FVEC3 max;
    int32_t hit;
    const char* what;
};

TEST_F(ZoneBoxTest, ABoxMeetsTheRoomsPolygonsItTouches)
{
    const BoxCase cases[] = {
        {FVEC3(400, 50, 400), FVEC3(600, 150, 600), 0, "in the air"},
        {FVEC3(400, -5, 400), FVEC3(600, 50, 600), 1, "through the floor"},
        {FVEC3(960, 50, 100), FVEC3(995, 100, 200), 1, "into the doorway's wall"},
        {FVEC3(960, 50, 450), FVEC3(1010, 100, 550), 0, "through the doorway"},
        {FVEC3(5000, 50, 450), FVEC3(5100, 100, 550), 0, "far outside"},
    };
    for (const BoxCase& c : cases)
    {
        OBBOX box;
        box.FromMinMax(c.min, c.max, nullptr);
        int32_t hit = 0;
        GetBoxTestCounters() = BoxTestCounters{};
        EXPECT_EQ(m_Zone[0]->TestBox(box, 0, &hit), c.hit) << c.what;
        EXPECT_EQ(hit, c.hit) << c.what;
    }
    // A box turned with the instance: the room moved and rotated a quarter turn.
    m_Zone[0]->SetRotation(FVEC3(0, 90, 0));
    m_Zone[0]->SetPosition(FVEC3(0, 100, 0), 0);
    OBBOX box;
    box.FromMinMax(FVEC3(400, 80, -600), FVEC3(600, 150, -400), nullptr);
    int32_t hit = 0;
    EXPECT_EQ(m_Zone[0]->TestBox(box, 1, &hit), 1) << "the floor now lies at y 100";
    EXPECT_GT(GetBoxTestCounters().polygonsTested, 0);
}
} // namespace
