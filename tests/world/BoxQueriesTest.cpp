// Query boxes against polygons, collision trees, placed instances and the
// world's scenery, as the route builder's placement test uses them.

#include "world/env/BoxVolume.h"

#include "Tessaro3/Core/geometry/BSPTree.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "tools/common/EvoWriter.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

namespace
{
OBBOX Box(const FVEC3& minimum, const FVEC3& maximum)
{
    OBBOX box;
    box.FromMinMax(minimum, maximum, nullptr);
    return box;
}

CBoxVolume Volume(const FVEC3& minimum, const FVEC3& maximum, const _MATRIX* matrix = nullptr)
{
    CBoxVolume volume;
    volume.FromOBBOX(Box(minimum, maximum), matrix);
    return volume;
}

// The hollow shell of a box from -10..10 (x, z) and 0..20 (y): twelve
// triangles facing out, in a collision tree.
FBSPTree* ShellTree()
{
    std::vector<FBSPBUILDTRIANGLE> triangles;
    AppendBoxTriangles(triangles, FVEC3(-10, 0, -10), FVEC3(10, 20, 10), 1);
    const EvoCollisionEntry entry = MakeEvoTreeEntry(triangles, 0);
    return ReadFBSPTreeFromMemory(reinterpret_cast<const uint8_t*>(entry.block.data()), entry.block.size(),
                                  nullptr);
}

// An object definition whose level holds the shell tree.
struct ShellObject
{
    ShellObject()
    {
        object.SetDefaults(nullptr);
        object.m_Type = OTYPE_ENV;
        object.m_MeshKind = MESHKIND_STATIC;
        object.m_BoxA.Set(FVEC3(-10, 0, -10), FVEC3(10, 20, 10));
        object.m_BoxB = object.m_BoxA;
        object.m_SphereB.Set(FVEC3(0, 10, 0), 18.0f);
        object.m_pTree = ShellTree();
        object.m_pTreeInUse = object.m_pTree;
    }
    ~ShellObject() { object.Free(); }
    CEnvObject object;
};

TEST(BoxQueriesTest, BoxesClassifyAgainstPlanesAlsoWhenTurned)
{
    const CBoxVolume box = Volume(FVEC3(-1, -1, -1), FVEC3(1, 1, 1));
    const FPLANE up{0, 1, 0, 0};
    struct Case
    {
        float height;
        int32_t side;
    } cases[] = {{5.0f, 1}, {-5.0f, -1}, {0.5f, 0}, {-0.99f, 0}};
    for (const Case& c : cases)
    {
        CBoxVolume moved = box;
        moved.m_Centre = FVEC3(0, c.height, 0);
        EXPECT_EQ(moved.ClassifyPlane(up), c.side) << c.height;
    }
    // Turned 45 degrees about z the cube reaches sqrt(2) above its centre.
    _MATRIX turn;
    turn.Identity();
    turn.RotateZ(45.0f);
    turn.SetTranslation(FVEC3(0, 1.3f, 0));
    EXPECT_EQ(Volume(FVEC3(-1, -1, -1), FVEC3(1, 1, 1), &turn).ClassifyPlane(up), 0);
    turn.SetTranslation(FVEC3(0, 1.5f, 0));
    EXPECT_EQ(Volume(FVEC3(-1, -1, -1), FVEC3(1, 1, 1), &turn).ClassifyPlane(up), 1);
}

TEST(BoxQueriesTest, PolygonsMeetOnlyWhenNoAxisSeparatesThem)
{
    const CBoxVolume box = Volume(FVEC3(0, 0, 0), FVEC3(2, 2, 2));
    struct Case
    {
        const char* what;
        FVEC3 points[3];
        int32_t hit;
    } cases[] = {
        {"crossing the box", {{-5, 1, -5}, {5, 1, -5}, {0, 1, 5}}, 1},
        {"inside the box", {{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {1, 1.5f, 0.5f}}, 1},
        {"above the box", {{-5, 3, -5}, {5, 3, -5}, {0, 3, 5}}, 0},
        // Beside the corner: only an edge crossing axis tells them apart.
        {"past the corner", {{5, -0.5f, 1}, {-0.5f, 5, 1}, {5, 5, 1}}, 0},
        {"over the corner", {{4, -0.5f, 1}, {-0.5f, 4, 1}, {4, 4, 1}}, 1},
    };
    for (const Case& c : cases)
    {
        FBSPPOLY polygon{3, 0, FVEC3(0, 0, 0), 0.0f, c.points};
        FPLANE plane;
        plane.FromPoints(c.points[0], c.points[1], c.points[2]);
        EXPECT_EQ(box.TestPolygon(polygon, plane), c.hit) << c.what;
    }
}

TEST(BoxQueriesTest, TreeQueriesFindTheWallsAndCountWhatTheyTested)
{
    ShellObject shell;
    ASSERT_NE(shell.object.m_pTree, nullptr);
    struct Case
    {
        const char* what;
        FVEC3 minimum, maximum;
        int32_t hit;
    } cases[] = {
        {"inside the hollow shell", {-5, 5, -5}, {5, 15, 5}, 0},
        {"through the floor", {-2, -2, -2}, {2, 2, 2}, 1},
        {"through the side wall", {8, 5, -1}, {12, 6, 1}, 1},
        {"outside beside it", {11, 5, -1}, {12, 6, 1}, 0},
        {"round the whole shell", {-20, -5, -20}, {20, 25, 20}, 1},
    };
    for (const Case& c : cases)
    {
        ResetBoxQueryCounters();
        int32_t hit = 0;
        EXPECT_EQ(shell.object.TestBoxAgainstTree(Box(c.minimum, c.maximum), nullptr, 0, &hit), c.hit)
            << c.what;
        EXPECT_EQ(hit, c.hit) << c.what;
        EXPECT_EQ(g_BoxQueryCounters.treesSearched, 1);
        EXPECT_EQ(g_BoxQueryCounters.polygonsHit > 0, c.hit == 1) << c.what;
    }
    // The first-hit mode stops at the first wall; the full search meets all
    // four triangles of two walls.
    const OBBOX corner = Box(FVEC3(8, 5, 8), FVEC3(12, 6, 12));
    int32_t hit = 0;
    ResetBoxQueryCounters();
    EXPECT_EQ(shell.object.TestBoxAgainstTree(corner, nullptr, BOXQUERY_FIRST_HIT, &hit), 1);
    EXPECT_EQ(g_BoxQueryCounters.polygonsHit, 1);
    ResetBoxQueryCounters();
    EXPECT_EQ(shell.object.TestBoxAgainstTree(corner, nullptr, 0, &hit), 1);
    EXPECT_GE(g_BoxQueryCounters.polygonsHit, 2);
    EXPECT_GE(g_BoxQueryCounters.polygonsTested, g_BoxQueryCounters.polygonsHit);
}

// The route builder's column probe passes through floors and roofs and meets
// walls; "up" is the world's, also inside a turned instance.
TEST(BoxQueriesTest, TheRouteProbeMeetsWallsButNotFloorsOrRoofs)
{
    ShellObject shell;
    const OBBOX inside = Box(FVEC3(-5, -100000, -5), FVEC3(5, 100000, 5));
    const OBBOX acrossWall = Box(FVEC3(5, -100000, -5), FVEC3(15, 100000, 5));
    int32_t hit = 0;
    EXPECT_EQ(shell.object.TestBoxAgainstTree(inside, nullptr, 0, &hit), 1)
        << "a plain query meets the floor";
    hit = 0;
    EXPECT_EQ(shell.object.TestBoxAgainstTree(inside, nullptr, BOXQUERY_ROUTE_PROBE, &hit), 0);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(shell.object.TestBoxAgainstTree(acrossWall, nullptr, BOXQUERY_ROUTE_PROBE, &hit), 1);
    EXPECT_EQ(hit, 1);
    // Turned a quarter about z, the shell's floor stands upright across a
    // column at x = 0 and its side walls lie flat in the columns beside it.
    CEnvInstance instance;
    instance.Init(0, &shell.object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 90), "tipped");
    const auto column = [](float x) { return Box(FVEC3(x - 5, -100000, -5), FVEC3(x + 5, 100000, 5)); };
    hit = 0;
    EXPECT_EQ(instance.TestBox(column(0), BOXQUERY_ROUTE_PROBE, &hit), 1);
    EXPECT_EQ(instance.TestBox(column(-10), 0, &hit) + instance.TestBox(column(10), 0, &hit), 1);
    EXPECT_EQ(instance.TestBox(column(-10), BOXQUERY_ROUTE_PROBE, &hit), 0);
    EXPECT_EQ(instance.TestBox(column(10), BOXQUERY_ROUTE_PROBE, &hit), 0);
}

TEST(BoxQueriesTest, ConnectorsTreelessAndAnimatedLevelsAreNotSearched)
{
    ShellObject shell;
    const OBBOX box = Box(FVEC3(-2, -2, -2), FVEC3(2, 2, 2));
    const auto searched = [&](void (*change)(CEnvObject&))
    {
        ShellObject other;
        change(other.object);
        ResetBoxQueryCounters();
        int32_t hit = 0;
        return std::make_pair(other.object.TestBoxAgainstTree(box, nullptr, 0, &hit),
                              g_BoxQueryCounters.treesSearched);
    };
    EXPECT_EQ(searched([](CEnvObject& o) { o.m_Flags |= EOFLAG_CONNECTOR; }), std::make_pair(0, 0));
    EXPECT_EQ(searched([](CEnvObject& o) { o.m_MeshKind = MESHKIND_SKINNED; }), std::make_pair(0, 0));
    EXPECT_EQ(searched(
                  [](CEnvObject& o)
                  {
                      FreeFBSPTree(o.m_pTree);
                      o.m_pTree = o.m_pTreeInUse = nullptr;
                  }),
              std::make_pair(0, 0));
}

TEST(BoxQueriesTest, InstancesTestTheBoxInTheirOwnSpace)
{
    ShellObject shell;
    CEnvInstance instance;
    // Moved 100 along x and turned a quarter about y.
    instance.Init(0, &shell.object, nullptr, FVEC3(100, 0, 0), FVEC3(0, 90, 0), "shell");
    int32_t hit = 0;
    EXPECT_EQ(instance.TestBox(Box(FVEC3(98, -2, -2), FVEC3(102, 2, 2)), 0, &hit), 1);
    EXPECT_EQ(hit, 1);
    hit = 0;
    EXPECT_EQ(instance.TestBox(Box(FVEC3(-2, -2, -2), FVEC3(2, 2, 2)), 0, &hit), 0);
    EXPECT_EQ(hit, 0);
    // A wall 10 from the centre along world z is the turned x wall.
    EXPECT_EQ(instance.TestBox(Box(FVEC3(99, 5, 9), FVEC3(101, 6, 11)), 0, &hit), 1);
}

TEST(BoxQueriesTest, TransformAnimatedInstancesTestEachLevelThroughItsNode)
{
    // The root has no tree; its child holds the shell, its node 50 along z.
    CEnvObject root;
    root.SetDefaults(nullptr);
    root.m_Type = OTYPE_TRANSFORMANIM;
    root.m_NodeIndex = 0;
    root.m_SphereB.Set(FVEC3(0, 10, 25), 80.0f);
    ShellObject shell;
    CEnvObject& child = shell.object;
    child.m_NodeIndex = 1;
    child.m_pParentLevel = &root;
    root.m_pNextLevel = &child;
    _MATRIX nodes[2];
    nodes[0].Identity();
    nodes[1].Identity();
    nodes[1].SetTranslation(FVEC3(0, 0, 50));
    EvoTransformData data{2, nullptr, nodes};
    root.m_pTransform = &data;
    CEnvInstance instance;
    instance.Init(0, &root, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), "rig");
    int32_t hit = 0;
    EXPECT_EQ(instance.TestBox(Box(FVEC3(8, 5, 49), FVEC3(12, 6, 51)), 0, &hit), 1);
    EXPECT_EQ(hit, 1);
    hit = 0;
    EXPECT_EQ(instance.TestBox(Box(FVEC3(8, 5, -1), FVEC3(12, 6, 1)), 0, &hit), 0);
    EXPECT_EQ(hit, 0);
    root.m_pNextLevel = nullptr;
    root.m_pTransform = nullptr;
}

// A world with one scenery shell and one driven shell.
class SceneryBoxTest : public ::testing::Test
{
protected:
    SceneryBoxTest()
        : m_World(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr)
    {
    }
    ShellObject m_Shell;
    CEnvironment m_World;
};

TEST_F(SceneryBoxTest, SceneryAnswersTheOredHitsAndOneWhenNothingWasSearched)
{
    const OBBOX wall = Box(FVEC3(8, 5, -1), FVEC3(12, 6, 1));
    const OBBOX far = Box(FVEC3(500, 5, -1), FVEC3(502, 6, 1));
    int32_t flag = 7;
    // Nothing placed: nothing searched.
    EXPECT_EQ(m_World.TestBoxAgainstScenery(wall, 0, &flag), 1);
    EXPECT_EQ(flag, 0);

    CEnvInstance* driven =
        m_World.CreateInstance("tank", &m_Shell.object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 2, 0);
    ASSERT_NE(driven, nullptr);
    flag = 7;
    EXPECT_EQ(m_World.TestBoxAgainstScenery(wall, 0, &flag), 1) << "driven kinds are left out";
    EXPECT_EQ(flag, 0);

    CEnvInstance* scenery =
        m_World.CreateInstance("hut", &m_Shell.object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
    ASSERT_NE(scenery, nullptr);
    EXPECT_EQ(m_World.TestBoxAgainstScenery(wall, 0, &flag), 1);
    EXPECT_EQ(flag, 1);
    // Far away the sphere test rejects it before any tree is searched.
    EXPECT_EQ(m_World.TestBoxAgainstScenery(far, 0, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(g_BoxQueryCounters.treesSearched, 0);
    // A box inside the hollow shell searches the tree and meets nothing.
    EXPECT_EQ(m_World.TestBoxAgainstScenery(Box(FVEC3(-5, 5, -5), FVEC3(5, 15, 5)), 0, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(g_BoxQueryCounters.nearestDistance, 999999.0f);
    // Flag 0x40 leaves an instance out.
    scenery->m_Flags |= EIFLAG_NOT_IN_ZONE_BOUNDS;
    EXPECT_EQ(m_World.TestBoxAgainstScenery(wall, 0, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(g_BoxQueryCounters.treesSearched, 0);
}
} // namespace
