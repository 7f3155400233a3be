// The whole-world line tests of the three-zone world (every instance of the
// list, every zone near the start, the ground under a point) against the zone
// tests that walk the portals.

#include "world/space/ThreeZoneWorld.h"

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "render/textures/SurfaceManager.h"

namespace
{
using namespace three_zones;

class LineTestsTest : public ThreeZoneWorld
{
protected:
    ~LineTestsTest() override
    {
        g_LevelReady = 0;
        g_pSurfaceManager = nullptr;
    }
};

struct Segment
{
    FVEC3 from;
    FVEC3 to;
};

// Through both doorways to the east wall, into the west room's wall beside the
// doorway, down onto each room's floor, and into the middle room's north wall.
const Segment kBlocked[] = {
    {{500, 100, 500}, {3500, 100, 500}},  {{500, 100, 200}, {1500, 100, 200}},
    {{500, 100, 500}, {500, -100, 500}},  {{1500, 100, 500}, {1500, -100, 500}},
    {{2500, 60, 700}, {2500, -100, 700}}, {{1500, 100, 500}, {1500, 100, -100}},
};

TEST_F(LineTestsTest, WholeWorldTestsHitWhatTheZoneTestsHit)
{
    for (const Segment& s : kBlocked)
    {
        CollisionResult zone, simple, all;
        // The zone test starts in the room that holds the segment's start.
        CEnvInstance* start = m_Zone[int(s.from.x / 1000.0f)];
        ASSERT_EQ(m_World->LineTest(start, s.from, s.to, &zone, 0, nullptr), 1) << s.to.x;
        ASSERT_EQ(m_World->LineTestSimple(s.from, s.to, &simple, 0), 1) << s.to.x;
        EXPECT_EQ(simple.instance, zone.instance);
        EXPECT_NEAR(Length(simple.GetWorldPoint() - zone.GetWorldPoint()), 0.0f, 0.5f);
        EXPECT_NEAR(simple.distance, zone.distance, 0.001f);
        EXPECT_EQ(simple.flags & 0x287u, 0x287u);
        EXPECT_NE(simple.polygon, nullptr);
        // The zones near the start see the same wall or floor, through their portals.
        ASSERT_EQ(m_World->LineTestAllZones(s.from, s.to, &all, 0), 1);
        EXPECT_EQ(all.instance, zone.instance);
        EXPECT_NEAR(Length(all.GetWorldPoint() - zone.GetWorldPoint()), 0.0f, 0.5f);
    }
}

// A segment inside a room crosses the room's bounds but none of its
// triangles: the whole-list test keeps the room as a provisional hit (flags
// 0x1 and 0x4 with its entry point) and answers 0, so the line counts clear.
TEST_F(LineTestsTest, ABoundsOnlyCandidateIsAProvisionalHitThatLeavesTheLineClear)
{
    const FVEC3 from(200, 100, 500), to(800, 150, 500);
    CollisionResult result;
    EXPECT_EQ(m_World->LineTestSimple(from, to, &result, 0), 0);
    EXPECT_EQ(result.hit, 1);
    EXPECT_EQ(result.instance, m_Zone[0]);
    EXPECT_EQ(result.flags & 0x7u, 0x5u);
    EXPECT_EQ(result.flags & CRFLAG_SURFACE, CRFLAG_SURFACE);
    EXPECT_EQ(result.polygon, nullptr);
    EXPECT_EQ(result.distance, COLLISION_NO_HIT);
    EXPECT_NEAR(Length(result.entryPoint - from), 0.0f, 0.01f) << "the segment starts inside the room";
    m_World->m_ZoneQueries = 0;
    EXPECT_EQ(m_World->RayCast(nullptr, from, to, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(m_World->RayCast(nullptr, from, FVEC3(from.x, -100, from.z), 0, nullptr, nullptr, nullptr), 0);
    // Above the world nothing is a candidate.
    const float top = m_World->m_BoundsMax.y + 100;
    EXPECT_EQ(m_World->LineTestSimple(FVEC3(500, top, 500), FVEC3(2500, top, 500), &result, 0), 0);
    EXPECT_EQ(result.hit, 0);
}

// With flag 0x200000 the first candidate is the answer at its entry point, with
// no triangle test.
TEST_F(LineTestsTest, TheFirstCandidateFlagAnswersAtTheEntryPoint)
{
    const FVEC3 from(500, 100, 500), to(500, -100, 500);
    CollisionResult result;
    ASSERT_EQ(m_World->LineTestSimple(from, to, &result, QFLAG_FIRST_CANDIDATE), 1);
    EXPECT_EQ(result.flags & 0x7u, 0x7u);
    EXPECT_EQ(result.instance, m_Zone[0]);
    EXPECT_EQ(result.polygon, nullptr);
    EXPECT_EQ(result.hitPoint.x, result.entryPoint.x);
    EXPECT_EQ(result.hitPoint.y, result.entryPoint.y);
}

// The surface data of a hit are its polygon's surface id, that surface's
// collision flags and material value; flag 0x400000 leaves them out.
TEST_F(LineTestsTest, HitsCarryTheirSurfaceDataUnlessAskedNotTo)
{
    const FVEC3 from(1500, 100, 500), to(1500, -100, 500);
    CollisionResult result;
    ASSERT_EQ(m_World->LineTestSimple(from, to, &result, 0), 1);
    ASSERT_NE(result.polygon, nullptr);
    const uint32_t id = result.polygon->surface & 0x1ff;
    CSurfaceManager surfaces;
    _SURFACEPROP record{};
    for (uint32_t i = uint32_t(surfaces.GetSurfaceCount()); i <= id; ++i)
        surfaces.Add(record);
    surfaces.ArrayFromList(0);
    surfaces.Find(id)->m_MaterialValue = 3.5f;
    surfaces.Find(id)->m_CollisionFlags = 0x104;
    g_pSurfaceManager = &surfaces;

    for (bool nearest : {false, true})
    {
        const int32_t hit = nearest ? m_World->LineTestSimpleNearest(from, to, 0.5f, &result, 0)
                                    : m_World->LineTestSimple(from, to, &result, 0);
        ASSERT_EQ(hit, 1);
        EXPECT_EQ(result.flags & CRFLAG_SURFACE, CRFLAG_SURFACE);
        EXPECT_EQ(result.surface.x, float(id));
        EXPECT_EQ(result.surface.y, float(0x104));
        EXPECT_EQ(result.surface.z, 3.5f);
        EXPECT_NEAR(Length(result.entryPoint - from), 0.0f, 0.01f);
    }
    ASSERT_EQ(m_World->LineTestSimple(from, to, &result, QFLAG_NO_SURFACE), 1);
    EXPECT_EQ(result.flags & CRFLAG_SURFACE, 0u);
    EXPECT_EQ(result.surface.z, 0.0f);
}

// Along a vertical through a floor slab, the nearest-hit tests of the whole
// list and of the near zones take the same face: the one closer to the point.
TEST_F(LineTestsTest, NearestWholeListHitsMatchTheNearZoneTests)
{
    struct Case
    {
        FVEC3 point;
        float reach;
    } cases[] = {{{1500, 60, 500}, 400}, {{2500, 200, 400}, 400}, {{500, -15, 300}, 400}};
    for (const Case& c : cases)
    {
        const FVEC3 from(c.point.x, c.point.y + c.reach, c.point.z);
        const FVEC3 to(c.point.x, c.point.y - c.reach, c.point.z);
        CollisionResult zones, simple;
        ASSERT_EQ(m_World->LineTestNearZones(from, to, 0.5f, &zones, 0), 1);
        ASSERT_EQ(m_World->LineTestSimpleNearest(from, to, 0.5f, &simple, 0), 1);
        EXPECT_EQ(simple.instance, zones.instance);
        EXPECT_NEAR(simple.GetWorldPoint().y, zones.GetWorldPoint().y, 0.5f);
        EXPECT_NEAR(simple.distance, zones.distance, 0.001f);
        EXPECT_EQ(simple.flags & 0x287u, 0x287u);
    }
}

// The ground under a point is the same whether the level is ready (all zones
// near it) or not (the whole list), in world space.
TEST_F(LineTestsTest, GroundUnderAPointIsFoundEitherWay)
{
    for (int32_t room = 0; room < 3; ++room)
    {
        const float x = 500.0f + 1000.0f * float(room);
        CollisionResult listed, zoned;
        g_LevelReady = 0;
        ASSERT_EQ(m_World->FindGroundXZ(x, 400.0f, &listed), 1);
        g_LevelReady = 1;
        ASSERT_EQ(m_World->FindGroundXZ(x, 400.0f, &zoned), 1);
        EXPECT_EQ(listed.instance, m_Zone[room]);
        EXPECT_EQ(zoned.instance, m_Zone[room]);
        EXPECT_NEAR(listed.hitPoint.x, x, 0.01f);
        EXPECT_NEAR(listed.hitPoint.y, zoned.hitPoint.y, 0.5f);
    }
}
} // namespace
