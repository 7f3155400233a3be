// The triangles near a sphere in the three-zone world: which instances a
// sphere reaches through the doorways, which movables each request takes, the
// swept-polygon count, the camera's sphere kept off walls and lifted over
// characters, and the source the physics asks for its triangles.

#include "world/space/ThreeZoneWorld.h"

#include "dynamics/EnvTriangleSource.h"
#include "engine/WorldTriangleSource.h"
#include "world/space/SphereTriangles.h"

namespace
{
using namespace three_zones;

struct Visited
{
    std::set<CEnvInstance*> instances;
    int polygons = 0;
};

int32_t RecordPolygon(SphereTriangleRequest& request, const FBSPPOLY&, const FPLANE&)
{
    Visited& visited = *static_cast<Visited*>(request.user);
    visited.instances.insert(request.instance);
    visited.polygons++;
    return 1;
}

class SphereTrianglesTest : public ThreeZoneWorld
{
protected:
    Visited Visit(CEnvInstance* zone, const FVEC3& centre, float radius, uint32_t flags = 0,
                  int32_t limit = 0)
    {
        Visited visited;
        SphereTriangleRequest request;
        request.flags = flags;
        request.limit = limit;
        request.user = &visited;
        m_World->VisitSphereTriangles(zone, centre, radius, RecordPolygon, request, 1.0f);
        return visited;
    }

    // A copy of the west room's object at a tenth of its size, its floor at y 10.
    CEnvInstance* MakeSmallRoom(uint32_t state)
    {
        const FVEC3 scale(0.1f, 0.1f, 0.1f);
        CEnvInstance* room = m_World->CreateInstance("SmallRoom", m_Zone[0]->m_pObject, &scale,
                                                     FVEC3(200, 10, 200), FVEC3(0, 0, 0), 0, 0);
        room->m_State |= state;
        m_Zone[0]->AttachChild(room);
        return room;
    }

    // A character standing at a point: an animated object known only by its bounds.
    CEnvInstance* MakeCharacter(const FVEC3& position)
    {
        m_Character.SetDefaults(&m_Context);
        m_Character.SetName("character");
        m_Character.m_Type = OTYPE_TRANSFORMANIM;
        m_Character.m_Flags |= EOFLAG_ANIMATED | EOFLAG_KEEP;
        m_Character.m_BoxA.Set(FVEC3(-20, 0, -20), FVEC3(20, 180, 20));
        m_Character.m_SphereB.Set(FVEC3(0, 90, 0), 95.0f);
        CEnvInstance* character =
            m_World->CreateInstance("Character", &m_Character, nullptr, position, FVEC3(0, 0, 0), 0, 0);
        character->m_State |= EISTATE_MOVABLE;
        m_Zone[0]->AttachChild(character);
        return character;
    }

    CEnvObject m_Character;
};

TEST_F(SphereTrianglesTest, ASphereReachesTheRoomsBehindTheDoorwaysItTouchesFromTheFront)
{
    // On the floor in the middle of the west room: its floor alone.
    Visited visited = Visit(m_Zone[0], FVEC3(500, 5, 500), 20.0f);
    EXPECT_EQ(visited.instances, std::set<CEnvInstance*>({m_Zone[0]}));
    EXPECT_GE(visited.polygons, 1);
    // In the air nothing.
    EXPECT_EQ(Visit(m_Zone[0], FVEC3(500, 150, 500), 20.0f).polygons, 0);
    // In the doorway seen from the middle room: both floors.
    EXPECT_EQ(Visit(m_Zone[1], FVEC3(1010, 5, 500), 30.0f).instances,
              std::set<CEnvInstance*>({m_Zone[0], m_Zone[1]}));
    // Seen from the west room the centre lies behind the doorway: the middle room is not entered.
    EXPECT_EQ(Visit(m_Zone[0], FVEC3(1010, 5, 500), 30.0f).instances, std::set<CEnvInstance*>({m_Zone[0]}));
    // No zone: the current root.
    EXPECT_EQ(Visit(nullptr, FVEC3(500, 5, 500), 20.0f).instances, std::set<CEnvInstance*>({m_Zone[0]}));
    // Scenery left out of sphere queries gives nothing.
    m_Zone[0]->m_Flags |= EIFLAG_NO_SPHERE_TESTS;
    EXPECT_EQ(Visit(m_Zone[0], FVEC3(500, 5, 500), 20.0f).polygons, 0);
}

TEST_F(SphereTrianglesTest, TheLimitAndTheStopBoundTheWalk)
{
    // The corner of the west room: the floor and two walls in one set.
    EXPECT_GE(Visit(m_Zone[0], FVEC3(10, 10, 10), 30.0f).polygons, 3);
    EXPECT_EQ(Visit(m_Zone[0], FVEC3(10, 10, 10), 30.0f, 0, 1).polygons, 1);
    Visited visited;
    SphereTriangleRequest request;
    request.user = &visited;
    m_World->VisitSphereTriangles(
        m_Zone[0], FVEC3(10, 10, 10), 30.0f,
        [](SphereTriangleRequest& r, const FBSPPOLY& p, const FPLANE& plane)
        {
            r.stop = 1;
            return RecordPolygon(r, p, plane);
        },
        request, 1.0f);
    EXPECT_EQ(visited.polygons, 1);
}

struct MovableCase
{
    uint32_t state;
    uint32_t instanceFlags;
    uint32_t requestFlags;
    bool taken;
};

TEST_F(SphereTrianglesTest, EachRequestTakesTheMovablesItAsksFor)
{
    const MovableCase cases[] = {
        {EISTATE_MOVABLE, 0, 0, true},                       // any movable without the state selection
        {EISTATE_MOVABLE, EIFLAG_NO_SPHERE_TESTS, 0, false}, // unless left out of sphere queries
        {EISTATE_MOVABLE, EIFLAG_HIDDEN, 0, false},
        {EISTATE_MOVABLE, 0, 1, false},      // by state: a plain movable is not a body
        {EISTATE_MOVABLE, 0, 3, true},       // unless the request takes movables
        {EISTATE_MOVABLE | 0x1, 0, 1, true}, // a moving body always
        {EISTATE_MOVABLE | 0x1, EIFLAG_HIDDEN, 1, false},
        {EISTATE_MOVABLE | 0x8000, 0, 1, false},
        {EISTATE_MOVABLE | 0x8000, 0, 5, true},
        {EISTATE_MOVABLE | 0x4000000, 0, 9, true},
    };
    for (const MovableCase& c : cases)
    {
        CEnvInstance* room = MakeSmallRoom(c.state);
        room->m_Flags |= c.instanceFlags;
        const Visited visited = Visit(m_Zone[0], FVEC3(250, 15, 250), 10.0f, c.requestFlags);
        EXPECT_EQ(visited.instances.count(room) == 1, c.taken)
            << "state " << std::hex << c.state << " flags " << c.instanceFlags << " request "
            << c.requestFlags;
        EXPECT_EQ(visited.instances.count(m_Zone[0]), 0u) << "the big floor lies below the sphere";
        room->Detach();
        room->m_Flags |= EIFLAG_HIDDEN;
    }
}

TEST_F(SphereTrianglesTest, TheSweptPolygonCountCountsWhatTheSphereMeets)
{
    auto count = [this](const FVEC3& centre, float radius, const FVEC3& velocity)
    {
        SphereTriangleRequest request;
        request.velocity = velocity;
        CEnvironment::ResetSweptPolygonCount();
        m_World->VisitSphereTriangles(m_Zone[0], centre, radius, CEnvironment::CountSweptPolygons, request,
                                      1.0f);
        return CEnvironment::GetSweptPolygonCount();
    };
    // The walk hands over the polygons near the sphere; the count keeps those it really meets.
    EXPECT_EQ(count(FVEC3(500, 50, 500), 40.0f, FVEC3(0, 0, 0)), 0) << "above the floor";
    const int32_t floor = count(FVEC3(500, 30, 500), 40.0f, FVEC3(0, 0, 0));
    EXPECT_GE(floor, 1) << "touching the floor";
    EXPECT_GT(count(FVEC3(10, 30, 10), 40.0f, FVEC3(0, 0, 0)), floor) << "the corner adds two walls";
    // Moving on into the floor it touches it meets it; leaving it, not.
    EXPECT_EQ(count(FVEC3(500, 30, 500), 40.0f, FVEC3(0, -20, 0)), floor);
    EXPECT_EQ(count(FVEC3(500, 30, 500), 40.0f, FVEC3(0, 20, 0)), 0);
}

TEST_F(SphereTrianglesTest, TheCameraStopsShortOfAWall)
{
    BSPHERE camera;
    camera.Set(FVEC3(500, 150, 200), 10.0f);
    FVEC3 velocity(1000, 0, 0);
    m_World->MoveCameraSphere(m_Zone[0], camera, velocity, nullptr);
    // The wall at x 990: the sphere's surface meets it after 480, and the camera keeps 0.9 of that.
    EXPECT_NEAR(velocity.x, 0.9f * 480.0f, 0.5f);
    EXPECT_EQ(velocity.y, 0.0f);
    // Through the doorway nothing is in the way until the east room's far wall.
    velocity = FVEC3(1000, 0, 0);
    camera.Set(FVEC3(500, 150, 500), 10.0f);
    m_World->MoveCameraSphere(m_Zone[0], camera, velocity, nullptr);
    EXPECT_NEAR(velocity.x, 900.0f, 0.01f);
    // A zero move stays zero.
    velocity = FVEC3(0, 0, 0);
    m_World->MoveCameraSphere(m_Zone[0], camera, velocity, nullptr);
    EXPECT_EQ(velocity, FVEC3(0, 0, 0));
}

TEST_F(SphereTrianglesTest, TheCameraIsLiftedOverACharacterBelowTheCeiling)
{
    // In the open: a camera 100 above a character's feet is lifted by 20.
    CEnvInstance* character = MakeCharacter(FVEC3(500, 0, 490));
    BSPHERE camera;
    camera.Set(FVEC3(500, 100, 400), 5.0f);
    FVEC3 velocity(0, 0, 100);
    m_World->MoveCameraSphere(m_Zone[0], camera, velocity, nullptr);
    EXPECT_NEAR(velocity.z, 90.0f, 0.01f);
    EXPECT_NEAR(velocity.y, 20.0f, 0.01f);
    // Not over the character it follows.
    velocity = FVEC3(0, 0, 100);
    m_World->MoveCameraSphere(m_Zone[0], camera, velocity, character);
    EXPECT_EQ(velocity.y, 0.0f);
    // Far to one side: no lift.
    velocity = FVEC3(0, 0, 100);
    camera.Set(FVEC3(600, 100, 400), 5.0f);
    m_World->MoveCameraSphere(m_Zone[0], camera, velocity, nullptr);
    EXPECT_EQ(velocity.y, 0.0f);

    // Under the doorway's lintel (its underside at 250) the lift stops 5 short of it.
    character->SetPosition(FVEC3(995, 210, 495), 0);
    camera.Set(FVEC3(995, 200, 450), 5.0f);
    velocity = FVEC3(0, 0, 50);
    m_World->MoveCameraSphere(m_Zone[0], camera, velocity, nullptr);
    EXPECT_NEAR(velocity.z, 45.0f, 0.01f);
    EXPECT_NEAR(velocity.y, 45.0f, 0.05f);
}

int32_t CollectPolygon(const EnvPolygon& polygon, void* context)
{
    static_cast<std::vector<EnvPolygon>*>(context)->push_back(polygon);
    return 1;
}

TEST_F(SphereTrianglesTest, ThePhysicsGetsThePolygonsNearItsBodiesAndMovesThemBetweenZones)
{
    InstallWorldTriangleSource();
    const EnvTriangleSource* source = GetEnvTriangleSource();
    ASSERT_EQ(source, &GetWorldTriangleSource());
    std::vector<EnvPolygon> polygons;
    source->VisitSphereTriangles(m_Zone[1], FVEC3(1500, 5, 500), 20.0f, 7, CollectPolygon, &polygons);
    ASSERT_FALSE(polygons.empty());
    for (const EnvPolygon& polygon : polygons)
    {
        EXPECT_EQ(polygon.instance, m_Zone[1]);
        EXPECT_EQ(polygon.matrix, &m_Zone[1]->m_Matrix);
        EXPECT_GE(polygon.vertexCount, 3);
        EXPECT_NEAR(std::fabs(polygon.normal.y), 1.0f, 0.001f) << "the floor slab's faces";
    }
    // The high byte of a polygon's surface word is its flag byte, which the
    // physics reads to leave the polygon out.
    std::vector<FBSPPOLY*> marked;
    SphereTriangleRequest request;
    request.flags = 7;
    request.user = &marked;
    m_World->VisitSphereTriangles(
        m_Zone[1], FVEC3(1500, 5, 500), 20.0f,
        [](SphereTriangleRequest& r, const FBSPPOLY& polygon, const FPLANE&)
        {
            static_cast<std::vector<FBSPPOLY*>*>(r.user)->push_back(const_cast<FBSPPOLY*>(&polygon));
            return int32_t(1);
        },
        request, 1.0f);
    ASSERT_EQ(marked.size(), polygons.size());
    for (FBSPPOLY* polygon : marked)
        polygon->surface |= 0x400;
    std::vector<EnvPolygon> flagged;
    source->VisitSphereTriangles(m_Zone[1], FVEC3(1500, 5, 500), 20.0f, 7, CollectPolygon, &flagged);
    for (FBSPPOLY* polygon : marked)
        polygon->surface &= uint16_t(~0x400);
    ASSERT_EQ(flagged.size(), polygons.size());
    for (size_t i = 0; i < flagged.size(); ++i)
    {
        EXPECT_EQ(polygons[i].flags, 0);
        EXPECT_EQ(flagged[i].flags, 0x4);
        EXPECT_EQ(flagged[i].surface, polygons[i].surface) << "the same surface record";
    }

    // A visitor that answers 0 ends the query.
    polygons.clear();
    source->VisitSphereTriangles(
        m_Zone[0], FVEC3(10, 10, 10), 30.0f, 7,
        [](const EnvPolygon& polygon, void* context)
        {
            CollectPolygon(polygon, context);
            return int32_t(0);
        },
        &polygons);
    EXPECT_EQ(polygons.size(), 1u);

    // A body's instance carried through the doorway changes zone.
    CEnvInstance* crate = MakeSmallRoom(EISTATE_MOVABLE);
    crate->SetPosition(FVEC3(1500, 10, 500), 0);
    EXPECT_EQ(source->RehomeMovedInstance(crate, FVEC3(200, 10, 500), FVEC3(1500, 10, 500)), 1);
    EXPECT_EQ(crate->GetRoot(), m_Zone[1]);
    RemoveWorldTriangleSource();
    EXPECT_EQ(GetEnvTriangleSource(), nullptr);
}
} // namespace
