/*
 * Builds the routing quadtree from small grid worlds of 250-unit cells and checks its shape, its
 * counts, its point and line queries, and its trip through the saved files. A build puts the tree,
 * the markers and the router into globals, which each test has to clear before the next one builds
 * or loads. The file tests take the bytes of one good build, change them and load them again. A
 * refused load has to leave all three globals null, so that the level can build its data instead.
 */
#include "routing/QuadTree.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "routing/MarkerManager.h"
#include "routing/Router.h"
#include "routing/RoutingFiles.h"
#include "support/LogCapture.h"
#include "support/world/RoutingGridWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t, OwnedAllocator<uint8_t>>;

// The destructor body runs before the members go, so the log is still captured while the routing
// data is removed.
class QuadTreeBuild : public ::testing::Test
{
protected:
    ~QuadTreeBuild() override { RemoveRoutingData(); }
    LogCapture log;
};

TEST_F(QuadTreeBuild, AnOpenWorldIsOneRoutableLeafWithOneMarker)
{
    RoutingGridWorld world(4);
    constructRoutingData(world);
    ASSERT_NE(TheQuadTree, nullptr);
    EXPECT_TRUE(TheQuadTree->IsLeaf());
    // Four cells of 250 are 1000 across, hence a half size of 500.
    EXPECT_EQ(TheQuadTree->m_HalfSize, 500.0f);
    EXPECT_EQ(TheQuadTree->m_Flags, QUADTREE_ROUTABLE | QUADTREE_OWNS_MARKER);
    EXPECT_EQ(RoutingMarkerCount, 1u);
    ASSERT_NE(TheMarkerManager, nullptr);
    EXPECT_EQ(TheMarkerManager->GetMarker(0).position.y, 50.0f) << "dropped to the ground and raised by 50";
    ASSERT_NE(TheRouter, nullptr);
    EXPECT_EQ(TheRouter->GetNodeCount(), 1u);
}

TEST_F(QuadTreeBuild, ASmallWorldGetsARootOfHalfSize125)
{
    RoutingGridWorld world(1);
    buildQuadTree(world);
    ASSERT_NE(TheQuadTree, nullptr);
    EXPECT_EQ(TheQuadTree->m_HalfSize, 125.0f);
    // The half size starts at 125 and doubles until it covers the larger of the two extents, so
    // 126 gives 250. Infinity can never be covered; there the doubling stops after 40 rounds, at
    // 125 times 2 to the 40th.
    EXPECT_EQ(RootHalfSizeFor(0.0f, 0.0f), 125.0f);
    EXPECT_EQ(RootHalfSizeFor(126.0f, 3.0f), 250.0f);
    EXPECT_EQ(RootHalfSizeFor(std::numeric_limits<float>::infinity(), 0.0f), 125.0f * 1099511627776.0f);
}

TEST_F(QuadTreeBuild, MixedSquaresSplitDownToLeavesOf250)
{
    RoutingGridWorld world(4);
    world.Set(0, 0, RoutingGridWorld::BLOCKED);
    constructRoutingData(world);
    EXPECT_EQ(RoutingMarkerCount, 6u) << "three small and three large open leaves";
    EXPECT_EQ(BlockedLeafCount, 1u);
    // The root, its four children of half size 250, and the four of half size 125 under the child
    // that holds the blocked cell: 1 + 4 + 4.
    EXPECT_EQ(QuadTreeNodeCount, 9u);
    const CQuadTree* blocked = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(0, 0));
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->m_HalfSize, 125.0f);
    EXPECT_FALSE(blocked->Routable());
    EXPECT_EQ(CQuadTree::FindLeafAt(RoutingGridWorld::Centre(3, 3))->m_HalfSize, 250.0f);
    // Every leaf's marker links to its neighbours and back: one group.
    EXPECT_EQ(TheMarkerManager->GetGroupCount(), 1u);
    // The two leaves differ in size and touch along x = 500. Which slot holds the link is not
    // fixed, so all of them are tried.
    const CQuadTree* small = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(1, 0));
    const CQuadTree* large = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(2, 0));
    bool linked = false;
    for (int32_t slot = 0; slot < MARKER_LINKS; slot++)
        linked = linked || TheMarkerManager->GetLink(small->m_Marker, slot) == large->m_Marker;
    EXPECT_TRUE(linked);
}

TEST_F(QuadTreeBuild, FourUnroutableChildrenCollapseIntoOneBlockedLeaf)
{
    RoutingGridWorld world(4);
    world.Set(0, 0, RoutingGridWorld::BLOCKED);
    world.Set(1, 0, RoutingGridWorld::BLOCKED);
    world.Set(0, 1, RoutingGridWorld::BLOCKED);
    world.Set(1, 1, RoutingGridWorld::NO_GROUND);
    // Builds only the tree, which already sets the marker and leaf counts; no marker manager is
    // needed for these checks.
    buildQuadTree(world);
    const CQuadTree* leaf = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(1, 1));
    ASSERT_NE(leaf, nullptr);
    // The four cells differ in why they cannot be walked, but the merge only needs all four to be
    // unroutable. The result counts as one blocked leaf, and the other three quadrants give the
    // three markers.
    EXPECT_EQ(leaf->m_HalfSize, 250.0f);
    EXPECT_FALSE(leaf->Routable());
    EXPECT_EQ(BlockedLeafCount, 1u);
    EXPECT_EQ(RoutingMarkerCount, 3u);
}

TEST_F(QuadTreeBuild, EdgeSquaresBecomeUnroutableLeaves)
{
    RoutingGridWorld world(2);
    world.Set(0, 0, RoutingGridWorld::PARTLY);
    world.Set(1, 1, RoutingGridWorld::NO_GROUND);
    buildQuadTree(world);
    // The root has half size 250 and its children 125, the smallest size, so the partly blocked
    // cell stays whole and is treated as unroutable.
    EXPECT_EQ(QuadTreeNodeCount, 5u) << "a mixed square of half size 125 is not split";
    EXPECT_FALSE(CQuadTree::FindLeafAt(RoutingGridWorld::Centre(0, 0))->Routable());
    const CQuadTree* groundless = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(1, 1));
    EXPECT_FALSE(groundless->Routable());
    EXPECT_FALSE(groundless->m_Flags & QUADTREE_OWNS_MARKER);
    EXPECT_EQ(RoutingMarkerCount, 2u);
    EXPECT_EQ(BlockedLeafCount, 2u);
}

TEST_F(QuadTreeBuild, PointsFindTheirLeavesInsideTheBoundsOnly)
{
    RoutingGridWorld world(4);
    world.Set(0, 0, RoutingGridWorld::BLOCKED);
    buildQuadTree(world);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both edges belong to the tree: 0 and 1000 find a leaf, while half a unit beyond either does
    // not.
    EXPECT_NE(CQuadTree::FindLeaf(1000.0f, 1000.0f), nullptr) << "x = maxX still has a leaf";
    EXPECT_NE(CQuadTree::FindLeaf(0.0f, 0.0f), nullptr);
    EXPECT_EQ(CQuadTree::FindLeaf(1000.5f, 10.0f), nullptr);
    EXPECT_EQ(CQuadTree::FindLeaf(-0.5f, 10.0f), nullptr);
    // Every ordered comparison with NaN is false, so a bounds check has to be phrased to refuse it
    // rather than let it through.
    EXPECT_EQ(CQuadTree::FindLeaf(nan, 10.0f), nullptr) << "no number is in no leaf";
    EXPECT_EQ(CQuadTree::FindLeaf(10.0f, nan), nullptr);
    EXPECT_EQ(CQuadTree::IsInBounds(FVEC3(nan, 0, 10)), 0);
    EXPECT_EQ(CQuadTree::IsInBounds(FVEC3(1000, 0, 0)), 1);
    EXPECT_EQ(CQuadTree::IsRoutable(RoutingGridWorld::Centre(0, 0)), 0);
    EXPECT_EQ(CQuadTree::IsRoutable(RoutingGridWorld::Centre(1, 0)), 1);
}

TEST_F(QuadTreeBuild, RaycastsStayOnRoutableLeaves)
{
    RoutingGridWorld world(8);
    world.Set(3, 3, RoutingGridWorld::BLOCKED);
    buildQuadTree(world);
    struct Line
    {
        FVEC3 from, to;
        int32_t clear;
    };
    // The blocked cell covers 750 to 1000 on both axes. The slant drops 1600 over 1800 units, so
    // it is at z 1322 where x is 750 and at 1100 where x is 1000, which clears the cell by 100.
    const Line lines[] = {
        {FVEC3(1300, 0, 1200), FVEC3(1400, 0, 1350), 1}, // inside one routable leaf
        {FVEC3(800, 0, 800), FVEC3(900, 0, 850), 0},     // inside the blocked leaf
        {FVEC3(100, 0, 100), FVEC3(1900, 0, 150), 1},    // along the bottom, many leaves
        {FVEC3(100, 0, 875), FVEC3(1900, 0, 875), 0},    // through the blocked leaf
        {FVEC3(100, 0, 100), FVEC3(1900, 0, 1900), 0},   // the diagonal crosses it
        {FVEC3(100, 0, 1900), FVEC3(1900, 0, 300), 1},   // a slant that passes above it
        {FVEC3(100, 0, 100), FVEC3(2100, 0, 100), 0},    // ends outside
        {FVEC3(100, 0, 100), FVEC3(800, 0, 800), 0},     // ends on the blocked leaf
    };
    for (const Line& line : lines)
        EXPECT_EQ(CQuadTree::HasClearLine(line.from, line.to), line.clear)
            << line.from.x << "," << line.from.z << " -> " << line.to.x << "," << line.to.z;
}

TEST_F(QuadTreeBuild, BlockedPointsSnapToTheNearestMarkerAndOtherPointsStay)
{
    RoutingGridWorld world(4);
    world.Set(0, 0, RoutingGridWorld::BLOCKED);
    constructRoutingData(world);
    FVEC3 point = RoutingGridWorld::Centre(0, 0);
    CQuadTree::SnapToRoutable(point);
    // The markers at (375, 125) and (125, 375) are equally far from the blocked centre, so the
    // expected one is looked up rather than written down.
    const FVEC3 expected =
        TheMarkerManager->GetMarker(TheMarkerManager->FindNearestMarker(FVEC3(125, 0, 125))).position;
    EXPECT_EQ(point.x, expected.x);
    EXPECT_EQ(point.z, expected.z);
    // A point outside the tree has no leaf and is left alone, even though a nearest marker exists.
    FVEC3 outside(5000, 0, 5000);
    CQuadTree::SnapToRoutable(outside);
    EXPECT_EQ(outside.x, 5000.0f);
    FVEC3 open = RoutingGridWorld::Centre(2, 2);
    CQuadTree::SnapToRoutable(open);
    EXPECT_EQ(open.x, RoutingGridWorld::Centre(2, 2).x);
}

// Mend: with every leaf blocked there are no markers, and no leaf points at one.
TEST_F(QuadTreeBuild, AllBlockedLeavesNameNoMarkerAndNothingSnaps)
{
    RoutingGridWorld world(4);
    for (int32_t z = 0; z < 4; z++)
        for (int32_t x = 0; x < 4; x++)
            world.Set(x, z, (x + z) % 2 ? RoutingGridWorld::BLOCKED : RoutingGridWorld::NO_GROUND);
    constructRoutingData(world);
    EXPECT_EQ(RoutingMarkerCount, 0u);
    // A level without markers still gets a manager, an empty one, so callers can tell it from
    // routing data that was never built.
    ASSERT_NE(TheMarkerManager, nullptr);
    EXPECT_EQ(TheMarkerManager->GetCount(), 0u);
    const CQuadTree* leaf = CQuadTree::FindLeafAt(RoutingGridWorld::Centre(1, 1));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->m_Marker, NO_MARKER);
    FVEC3 point = RoutingGridWorld::Centre(1, 1);
    CQuadTree::SnapToRoutable(point);
    EXPECT_EQ(point.x, RoutingGridWorld::Centre(1, 1).x);
    EXPECT_EQ(point.z, RoutingGridWorld::Centre(1, 1).z);
}

TEST_F(QuadTreeBuild, ALevelWithoutRoutingGetsOneLeafOneMarkerAndARouter)
{
    RoutingGridWorld world(4);
    // Skips looking at the world's cells for a split: one routable leaf covers everything and its
    // marker stands at the centre, x 500.
    constructNoRoutingData(world);
    ASSERT_NE(TheQuadTree, nullptr);
    EXPECT_EQ(TheQuadTree->m_Flags, QUADTREE_ROUTABLE | QUADTREE_OWNS_MARKER);
    EXPECT_EQ(TheMarkerManager->GetCount(), 1u);
    EXPECT_EQ(TheMarkerManager->GetMarker(0).position.x, 500.0f);
    EXPECT_EQ(TheRouter->GetNodeCount(), 1u);
}

// The saved routing files of a built level, and the same files broken.
class QuadTreeFiles : public ::testing::Test
{
protected:
    QuadTreeFiles()
    {
        // The process id and the test's name keep runs at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() /
                 ("q2-routing-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // This file is never written. The loader derives the names Level.qtd and Level.rmd from
        // the path, and those are the two that Load writes.
        level = (folder / "Level.env").string();
        RoutingGridWorld world(4);
        world.Set(0, 0, RoutingGridWorld::BLOCKED);
        constructRoutingData(world);
        // Both images are taken from the live globals, so they must be written before
        // RemoveRoutingData. After it each test starts with no routing data loaded.
        WriteQuadTreeImage(qtd);
        WriteRouteMarkersImage(*TheMarkerManager, rmd);
        RemoveRoutingData();
    }
    ~QuadTreeFiles() override
    {
        RemoveRoutingData();
        std::filesystem::remove_all(folder);
    }
    int32_t Load(const Bytes& treeBytes, const Bytes& markerBytes)
    {
        // Both files are rewritten on each call, so nothing from an earlier load is left over.
        WriteRoutingFile((folder / "Level.qtd").c_str(), treeBytes.data(), treeBytes.size());
        WriteRoutingFile((folder / "Level.rmd").c_str(), markerBytes.data(), markerBytes.size());
        return loadInRoutingData(level.c_str(), 0);
    }

    LogCapture log;
    std::filesystem::path folder;
    std::string level;
    Bytes qtd{OwnedAllocator<uint8_t>("QuadTreeTest")};
    Bytes rmd{OwnedAllocator<uint8_t>("QuadTreeTest")};
};

TEST_F(QuadTreeFiles, SavedRoutingDataLoadsBackAsOneBlock)
{
    RoutingGridWorld world(4);
    world.Set(0, 0, RoutingGridWorld::BLOCKED);
    // The fixture has removed its own build, so the same world is built again for the save.
    constructRoutingData(world);
    ASSERT_EQ(saveRoutingData(level.c_str()), 1);
    // The name is a pattern for a temporary file; none may be left under it after a save.
    EXPECT_FALSE(std::filesystem::exists(folder / "Level.qtd.XXXXXX"));
    RemoveRoutingData();
    ASSERT_EQ(loadInRoutingData(level.c_str(), 0), 1) << log.Text();
    // Loaded nodes share a single allocation, and this flag records that.
    EXPECT_EQ(NodesInOneBlock, 1);
    EXPECT_EQ(QuadTreeNodeCount, 9u);
    EXPECT_EQ(RoutingMarkerCount, 6u);
    EXPECT_EQ(TheMarkerManager->GetCount(), 6u);
    EXPECT_EQ(TheRouter->GetNodeCount(), 6u);
    EXPECT_FALSE(CQuadTree::IsRoutable(RoutingGridWorld::Centre(0, 0)));
    EXPECT_EQ(CQuadTree::FindLeafAt(RoutingGridWorld::Centre(3, 3))->m_HalfSize, 250.0f);
    // The line passes exactly through (500, 500), where the four quadrants meet, so the walk has
    // to get across a corner.
    EXPECT_EQ(CQuadTree::HasClearLine(FVEC3(100, 0, 900), FVEC3(900, 0, 100)), 1);
}

struct BrokenFile
{
    const char* name;
    // Gets copies of both files and may change either, so one case does not spoil the next.
    std::function<void(Bytes& qtd, Bytes& rmd)> damage;
};

void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    // The files are little-endian whatever the machine, hence the store helper instead of a plain
    // copy.
    StoreLE32(bytes.data() + at, value);
}
// Node i's field at a byte offset within its record.
size_t NodeField(uint32_t node, size_t field)
{
    // A 4-byte node count comes first, then 20-byte records: flags at 0, marker at 2, child offset
    // at 4, x at 8, z at 12 and half size at 16. The half size of node 3 is thus at 4 + 60 + 16 =
    // 80.
    return 4 + QUADTREE_NODE_BYTES * node + field;
}
// Marker i's field in a version 3 record.
size_t MarkerField(uint32_t marker, size_t field)
{
    // The header takes 12 bytes, with the marker count at 8. In a record the position is at 0, the
    // weight at 12 and the first link at 24, so the weight of marker 1 is at 12 + 29 + 12 = 53.
    return 12 + 29 * marker + field;
}

// Child blocks may lie anywhere after the root: the saved tree with the
// children of node 1 moved in front of the root's own children loads as the
// same tree.
TEST_F(QuadTreeFiles, ChildBlocksBeforeTheirParentLoad)
{
    // Slot i of the new file gets the old node order[i]: old nodes 5 to 8 move to slots 1 to 4,
    // and old nodes 1 to 4 to slots 5 to 8.
    const uint32_t order[9] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
    Bytes moved = qtd;
    for (uint32_t i = 0; i < 9; i++)
        std::copy_n(qtd.begin() + NodeField(order[i], 0), QUADTREE_NODE_BYTES,
                    moved.begin() + NodeField(i, 0));
    // Child offsets count bytes from the first record, not from the start of the file. The root's
    // children now begin at slot 5, offset 100, and the old node 1, now in slot 5, has its
    // children at slot 1, offset 20.
    PutU32(moved, NodeField(0, 4), uint32_t(5 * QUADTREE_NODE_BYTES));
    PutU32(moved, NodeField(5, 4), uint32_t(QUADTREE_NODE_BYTES));
    ASSERT_EQ(Load(moved, rmd), 1) << log.Text();
    EXPECT_EQ(QuadTreeNodeCount, 9u);
    EXPECT_FALSE(CQuadTree::IsRoutable(RoutingGridWorld::Centre(0, 0)));
    EXPECT_TRUE(CQuadTree::IsRoutable(RoutingGridWorld::Centre(1, 0)));
    EXPECT_EQ(CQuadTree::FindLeafAt(RoutingGridWorld::Centre(3, 3))->m_HalfSize, 250.0f);
    EXPECT_EQ(CQuadTree::FindLeafAt(RoutingGridWorld::Centre(0, 0))->m_HalfSize, 125.0f);
    EXPECT_EQ(CQuadTree::HasClearLine(FVEC3(100, 0, 900), FVEC3(900, 0, 100)), 1);
}

// A row of 2048 routable leaves 250 units across, the rest of the square in
// larger leaves: a line along the row crosses more leaves than the raycast
// walks, and it gives up with its own words.
void AddRowNode(Bytes& out, float x, float z, float half)
{
    // The buffer keeps 8 zero bytes behind the last record, and the new record starts where they
    // were. The position must be taken before the resize, which adds 20 zero bytes and so leaves 8
    // behind again. The child offset stays 0, which marks a leaf.
    const size_t at = out.size() - 8;
    out.resize(out.size() + QUADTREE_NODE_BYTES);
    StoreLE16(out.data() + at, QUADTREE_ROUTABLE);
    StoreLEFloat(out.data() + at + 8, x);
    StoreLEFloat(out.data() + at + 12, z);
    StoreLEFloat(out.data() + at + 16, half);
}
void SplitRow(Bytes& out, uint32_t node, float rowZ)
{
    // The values are copied out first, and nodes are addressed by index throughout, because each
    // added record may move the buffer.
    const float x = LoadLEFloat(out.data() + NodeField(node, 8)),
                z = LoadLEFloat(out.data() + NodeField(node, 12));
    const float half = LoadLEFloat(out.data() + NodeField(node, 16));
    // Stops at the smallest leaf size and at squares the row does not touch; those stay large
    // leaves.
    if (half <= QUADTREE_MIN_HALF_SIZE || rowZ < z - half || rowZ > z + half)
        return;
    // The index of the next free record. With n records the buffer holds 12 + 20n bytes, and (4 +
    // 20n) / 20 rounds down to n.
    const uint32_t first = uint32_t((out.size() - 8) / QUADTREE_NODE_BYTES);
    // A node with children is not routable itself, so the flag AddRowNode set is taken away.
    StoreLE16(out.data() + NodeField(node, 0), 0);
    StoreLE32(out.data() + NodeField(node, 4), uint32_t(first * QUADTREE_NODE_BYTES));
    // All four children are added before any of them is split, because a node stores a single
    // offset and its children must lie side by side.
    for (int32_t i = 0; i < 4; i++)
        AddRowNode(out, x + ((i & 1) ? 0.5f : -0.5f) * half, z + ((i & 2) ? 0.5f : -0.5f) * half,
                   half * 0.5f);
    for (uint32_t i = 0; i < 4; i++)
        SplitRow(out, first + i, rowZ);
}

TEST(QuadTreeRaycast, AWalkPastItsStepLimitGivesUpAndSaysSo)
{
    // With a smallest half size of 125 the root's is 256000, so the square spans 0 to 512000. The
    // row runs along z 125, the middle of the bottom leaves.
    const float half = QUADTREE_MIN_HALF_SIZE * 2048.0f, rowZ = QUADTREE_MIN_HALF_SIZE;
    Bytes bytes(12, 0, OwnedAllocator<uint8_t>("QuadTreeTest"));
    AddRowNode(bytes, half, half, half);
    SplitRow(bytes, 0, rowZ);
    // Only known once the splitting is done: 2047 nodes are split, 1 + 2 + 4 up to 1024, which
    // makes 4 * 2047 + 1 = 8189 records.
    const uint32_t count = uint32_t((bytes.size() - 8) / QUADTREE_NODE_BYTES);
    StoreLE32(bytes.data(), count);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("q2-raycast-" + std::to_string(getpid()) + ".qtd");
    WriteRoutingFile(file.c_str(), bytes.data(), bytes.size());
    LogCapture log;
    ASSERT_EQ(loadQuadTree(file.c_str()), 1) << log.Text();
    std::filesystem::remove(file);
    // From x 125 to 1625 the line crosses seven leaves.
    EXPECT_EQ(CQuadTree::Raycast(rowZ, rowZ, rowZ + 1500.0f, rowZ), 1) << "a short walk arrives";
    // Every leaf on the way is routable, so the 0 comes from the step limit alone; the log line is
    // what tells it from a blocked line.
    EXPECT_EQ(CQuadTree::Raycast(rowZ, rowZ, 2.0f * half - rowZ, rowZ), 0);
    EXPECT_TRUE(log.Contains("Aborted raycast - smells like an infinite loop\n")) << log.Text();
    // Only the tree was loaded here, without markers or a router, so only the tree is removed.
    RemoveQuadTree(TheQuadTree);
}

// The saved tree: root (0), its children (1-4), the children of node 1 (5-8).
const BrokenFile BROKEN_FILES[] = {
    {"an empty tree file", [](Bytes& q, Bytes&) { q.clear(); }},
    {"a tree file shorter than its count", [](Bytes& q, Bytes&) { q.resize(3); }},
    {"no nodes", [](Bytes& q, Bytes&) { PutU32(q, 0, 0); }},
    {"a node count that overflows", [](Bytes& q, Bytes&) { PutU32(q, 0, 0xFFFFFFFFu); }},
    {"more nodes than bytes", [](Bytes& q, Bytes&) { PutU32(q, 0, 10); }},
    {"a cut node record", [](Bytes& q, Bytes&) { q.resize(q.size() - 12); }},
    {"a child offset off the 20-byte grid", [](Bytes& q, Bytes&) { PutU32(q, NodeField(0, 4), 21); }},
    {"children past the array", [](Bytes& q, Bytes&) { PutU32(q, NodeField(1, 4), 20 * 6); }},
    {"a node that is its own child", [](Bytes& q, Bytes&) { PutU32(q, NodeField(1, 4), 20); }},
    {"a second parent below the block", [](Bytes& q, Bytes&) { PutU32(q, NodeField(5, 4), 20); }},
    {"a loop that shares no block",
     [](Bytes& q, Bytes&)
     {
         // Offset 0 makes the root a leaf and leaves the block of nodes 1 to 4 without a parent.
         PutU32(q, NodeField(0, 4), 0);
         // Node 5 becomes that block's only parent while node 1 still owns nodes 5 to 8. The two
         // blocks now lead to each other with one parent each, so a check for shared blocks alone
         // would not notice the loop.
         PutU32(q, NodeField(5, 4), 20);
     }},
    {"two parents of one block", [](Bytes& q, Bytes&) { PutU32(q, NodeField(2, 4), 100); }},
    {"a half size that is no number",
     [](Bytes& q, Bytes&) { StoreLEFloat(q.data() + NodeField(3, 16), NAN); }},
    {"a negative half size", [](Bytes& q, Bytes&) { StoreLEFloat(q.data() + NodeField(3, 16), -250.0f); }},
    {"a leaf marker past the markers", [](Bytes& q, Bytes&) { StoreLE16(q.data() + NodeField(2, 2), 200); }},
    {"a blocked leaf naming a missing marker",
     [](Bytes& q, Bytes&) { StoreLE16(q.data() + NodeField(5, 2), 6); }},
    {"no marker file", [](Bytes&, Bytes& r) { r.clear(); }},
    {"a cut marker header", [](Bytes&, Bytes& r) { r.resize(6); }},
    {"more markers than 16-bit indices", [](Bytes&, Bytes& r) { PutU32(r, 8, 70000); }},
    {"a cut marker record", [](Bytes&, Bytes& r) { r.resize(r.size() - 3); }},
    {"a link past the markers", [](Bytes&, Bytes& r) { StoreLE16(r.data() + MarkerField(0, 24), 50); }},
    {"a marker linking to itself", [](Bytes&, Bytes& r) { StoreLE16(r.data() + MarkerField(2, 24), 2); }},
    {"a negative weight", [](Bytes&, Bytes& r) { StoreLEFloat(r.data() + MarkerField(1, 12), -1.0f); }},
    {"a weight that is no number",
     [](Bytes&, Bytes& r) { StoreLEFloat(r.data() + MarkerField(1, 12), NAN); }},
    {"a position that is no number",
     [](Bytes&, Bytes& r) { StoreLEFloat(r.data() + MarkerField(4, 0), NAN); }},
};

TEST_F(QuadTreeFiles, EveryBrokenFileIsRefusedAndTheLevelBuildsItsDataInstead)
{
    // Shows that the refusals below come from the damage and not from the files or the folder.
    ASSERT_EQ(Load(qtd, rmd), 1) << "the unbroken files load";
    RemoveRoutingData();
    for (const BrokenFile& broken : BROKEN_FILES)
    {
        Bytes q = qtd, r = rmd;
        broken.damage(q, r);
        // Cleared so that the text checked below was written by this load.
        log.Clear();
        EXPECT_EQ(Load(q, r), 0) << broken.name;
        // Loading is all or nothing: a bad marker file also takes down a tree that was read
        // without trouble, and the other way round.
        EXPECT_EQ(TheQuadTree, nullptr) << broken.name;
        EXPECT_EQ(TheMarkerManager, nullptr) << broken.name;
        EXPECT_EQ(TheRouter, nullptr) << broken.name;
        EXPECT_FALSE(log.Text().empty()) << broken.name << ": says why";
        // An open world gives one marker where the saved files hold six, so a count of 1 shows the
        // data came from this build.
        RoutingGridWorld world(4);
        constructRoutingData(world);
        EXPECT_EQ(TheMarkerManager->GetCount(), 1u) << broken.name;
        RemoveRoutingData();
    }
}

TEST(QuadTreeMarkersFile, AFileWithoutHeaderIsVersion0AndKeepsWeightsAtRest)
{
    LogCapture log;
    // A 4-byte count and two 28-byte records, 60 bytes in all. This layout has no weight, which is
    // why the loaded markers come out at 1.0.
    Bytes bytes(4 + 28 * 2, 0, OwnedAllocator<uint8_t>("QuadTreeTest"));
    StoreLE32(bytes.data(), 2);
    for (uint32_t i = 0; i < 2; i++)
    {
        uint8_t* record = bytes.data() + 4 + 28 * i;
        StoreLEFloat(record, 100.0f * float(i + 1));
        // Slot 0 links marker 0 to 1 and marker 1 to 0; 0xFFFF leaves the other slots empty. A
        // zero there would be a link to marker 0.
        for (int32_t slot = 0; slot < MARKER_LINKS; slot++)
            StoreLE16(record + 12 + 2 * slot, slot == 0 ? uint16_t(1 - i) : 0xFFFF);
        // The high byte, 3, must not reach the group, which is expected to be 7.
        StoreLE16(record + 22, 0x0307);
        StoreLE16(record + 24, MARKER_ORIENT);
    }
    TrackedPtr<CMarkerManager> markers = ReadRouteMarkers(bytes.data(), bytes.size(), "v0.rmd");
    ASSERT_NE(markers, nullptr);
    ASSERT_EQ(markers->GetCount(), 2u);
    EXPECT_EQ(markers->GetMarker(1).position.x, 200.0f);
    EXPECT_EQ(markers->GetMarker(0).weight, 1.0f);
    EXPECT_EQ(markers->GetMarker(0).group, 7) << "the low byte of the group word";
    EXPECT_EQ(markers->GetMarker(1).flags, MARKER_ORIENT);
    EXPECT_EQ(markers->GetLink(1, 0), 0);
    EXPECT_EQ(markers->Validate(), 1);
}
} // namespace
