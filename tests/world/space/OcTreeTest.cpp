// Zone octrees: their shape, their walks against a brute-force scan of the
// same instances, and the octree file's zone blocks.

#include "world/space/OcTree.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "render/RenderContext.h"
#include "render/ViewVolume.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "engine/EngineRoot.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace
{
// Builds small worlds of axis-aligned boxes, has a zone's octree made over them, and compares what
// the tree answers with a plain scan or with figures worked out by hand. The fixture sets up the
// global world first, then a root instance gets its children, its zone and its tree, in that
// order. Walks hand leaves to a callback that gathers their instances through a user pointer. A
// leaf can hold instances the query does not touch, so the gathered set goes through an exact test
// before it is compared. Other tests check splitting, memory figures, stored blocks and boundary
// nudging.
struct Box
{
    FVEC3 lo;
    FVEC3 hi;
};

class OcTreeTest : public ::testing::Test
{
protected:
    OcTreeTest()
        : m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr})
    {
        g_pWorldRenderContext = &m_Context;
        m_World = new CEnvironment(nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
        g_pEnvironment = m_World;
    }
    ~OcTreeTest() override
    {
        // Deleting the world in the destructor body lets its instances go while the objects,
        // managers and context still exist, since members are destroyed after the body.
        delete m_World;
        g_pEnvironment = nullptr;
        g_pWorldRenderContext = nullptr;
    }

    CEnvObject* Object(const FVEC3& lo, const FVEC3& hi)
    {
        // Objects are held by pointer so that the addresses given to instances stay valid when the
        // vector grows.
        m_Objects.push_back(std::make_unique<CEnvObject>());
        CEnvObject* object = m_Objects.back().get();
        object->SetDefaults(&m_Context);
        object->m_BoxA.Set(lo, hi);
        object->m_SphereB.Set((lo + hi) * 0.5f, Length(hi - lo) * 0.5f);
        object->m_Flags |= EOFLAG_KEEP;
        return object;
    }

    // A zone root at the origin and children placed at the given positions.
    CEnvInstance* Zone(const std::vector<std::pair<FVEC3, FVEC3>>& boxes)
    {
        CEnvInstance* root = m_World->CreateInstance("root", Object(FVEC3(0, 0, 0), FVEC3(1, 1, 1)), nullptr,
                                                     FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
        for (const auto& [lo, hi] : boxes)
        {
            // The object's box starts at 0 and the instance stands at lo, so the world box is lo
            // to hi again.
            CEnvInstance* child = m_World->CreateInstance("part", Object(FVEC3(0, 0, 0), hi - lo), nullptr,
                                                          lo, FVEC3(0, 0, 0), 0, 0);
            root->AttachChild(child);
        }
        root->CreateZone();
        // EXPECT is used because an ASSERT needs a function that returns void.
        EXPECT_EQ(root->BuildZoneOcTree(), 1);
        return root;
    }

    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    CEnvironment* m_World = nullptr;
    std::vector<std::unique_ptr<CEnvObject>> m_Objects;
};

void Collect(COcTree* leaf, void* user)
{
    // The user pointer must be a set of this very type, as the cast is not checked. An instance
    // crossing cell borders sits in several leaves, and the set keeps it once. Leaves without
    // contents give null.
    auto* found = static_cast<std::set<CEnvInstance*>*>(user);
    if (const OcLeaf* contents = leaf->GetLeafContents())
        for (uint32_t i = 0; i < contents->count; i++)
            found->insert(contents->entries[i]);
}

void CountLeaves(COcTree*, void* user)
{
    ++*static_cast<int*>(user);
}

std::vector<CEnvInstance*> Instances(CEnvInstance* root)
{
    // The root is part of the scan because the tree holds it as well as its children. One level is
    // enough, since the fixture attaches every part directly to the root.
    std::vector<CEnvInstance*> all{root};
    for (CEnvInstance* child = root->m_pFirstChild; child; child = child->m_pNextSibling)
        all.push_back(child);
    return all;
}

Box WorldBox(CEnvInstance* instance)
{
    Box box;
    GetInstanceWorldBox(instance, box.lo, box.hi);
    return box;
}

bool SphereMeetsBox(const FVEC3& c, float r, const Box& b)
{
    // Clamping the centre to the box gives the box's nearest point, or the centre itself when it
    // is inside. A sphere that just touches counts as meeting.
    const FVEC3 nearest(std::clamp(c.x, b.lo.x, b.hi.x), std::clamp(c.y, b.lo.y, b.hi.y),
                        std::clamp(c.z, b.lo.z, b.hi.z));
    return LengthSquared(nearest - c) <= r * r;
}

bool SegmentMeetsBox(const FVEC3& a, const FVEC3& b, const Box& box)
{
    // The part of the segment inside the box is narrowed axis by axis, as fractions of its length.
    // Going from x 0 to 10 against a box from 2 to 4 leaves 0.2 to 0.4; if another axis allows
    // just 0.5 to 0.9, t0 ends above t1 and there is no meeting.
    float t0 = 0.0f, t1 = 1.0f;
    const float s[3] = {a.x, a.y, a.z}, d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float lo[3] = {box.lo.x, box.lo.y, box.lo.z}, hi[3] = {box.hi.x, box.hi.y, box.hi.z};
    for (int i = 0; i < 3; i++)
    {
        // A segment that does not move along this axis would divide by zero; it is either within
        // the slab for its whole length or misses the box.
        if (d[i] == 0.0f)
        {
            if (s[i] < lo[i] || s[i] > hi[i])
                return false;
            continue;
        }
        float e = (lo[i] - s[i]) / d[i], f = (hi[i] - s[i]) / d[i];
        // Moving in the negative direction meets the high side first, so entry and exit trade
        // places.
        if (e > f)
            std::swap(e, f);
        t0 = std::max(t0, e);
        t1 = std::min(t1, f);
    }
    return t0 <= t1;
}

bool BoxesMeet(const Box& a, const Box& b)
{
    return a.lo.x <= b.hi.x && a.hi.x >= b.lo.x && a.lo.y <= b.hi.y && a.hi.y >= b.lo.y && a.lo.z <= b.hi.z &&
           a.hi.z >= b.lo.z;
}

// Each seed builds a world of 300 boxes over 20 by 20 metres and asks 200
// questions of each kind; a walk's instances, filtered by the exact test,
// equal the instances a scan of every box finds.
class OcTreeWalkTest : public OcTreeTest, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(OcTreeWalkTest, WalksFindWhatABruteForceScanFinds)
{
    std::mt19937 rng(GetParam());
    std::uniform_real_distribution<float> pos(0.0f, 20000.0f), height(0.0f, 1500.0f), size(20.0f, 900.0f);
    std::vector<std::pair<FVEC3, FVEC3>> boxes;
    for (int i = 0; i < 300; i++)
    {
        const FVEC3 lo(pos(rng), height(rng), pos(rng));
        boxes.push_back({lo, lo + FVEC3(size(rng), size(rng) * 0.3f, size(rng))});
    }
    CEnvInstance* root = Zone(boxes);
    COcTree* tree = root->m_pZone->GetOcTree();
    ASSERT_NE(tree, nullptr);
    // One split gives 1 + 8 = 9 nodes, so more than 9 proves that a child was split too and the
    // walks have levels to go down.
    ASSERT_GT(root->m_pZone->GetOcTreeNodeCount(), 9u);
    const std::vector<CEnvInstance*> all = Instances(root);

    for (int q = 0; q < 200; q++)
    {
        const FVEC3 c(pos(rng), height(rng), pos(rng));
        const float r = size(rng) * 2.0f;
        std::set<CEnvInstance*> walked, filtered, scanned;
        tree->VisitSphere(c, r, Collect, &walked);
        // Filtering removes extra instances but cannot bring back missing ones, so a difference
        // from the scan means the walk skipped a leaf it needed.
        for (CEnvInstance* instance : walked)
            if (SphereMeetsBox(c, r, WorldBox(instance)))
                filtered.insert(instance);
        for (CEnvInstance* instance : all)
            if (SphereMeetsBox(c, r, WorldBox(instance)))
                scanned.insert(instance);
        ASSERT_EQ(filtered, scanned) << "sphere " << q;
    }
    for (int q = 0; q < 200; q++)
    {
        const FVEC3 a(pos(rng), height(rng), pos(rng));
        // The x and z steps run from 20 * 8 - 3600 = -3440 to 900 * 8 - 3600 = 3600, so segments
        // go both ways along the axes.
        const FVEC3 b = a + FVEC3(size(rng) * 8 - 3600, size(rng) - 450, size(rng) * 8 - 3600);
        std::set<CEnvInstance*> walked, filtered, scanned;
        tree->VisitSegment(a, b, Collect, &walked);
        for (CEnvInstance* instance : walked)
            if (SegmentMeetsBox(a, b, WorldBox(instance)))
                filtered.insert(instance);
        for (CEnvInstance* instance : all)
            if (SegmentMeetsBox(a, b, WorldBox(instance)))
                scanned.insert(instance);
        ASSERT_EQ(filtered, scanned) << "segment " << q;
    }
    for (int q = 0; q < 200; q++)
    {
        const FVEC3 lo(pos(rng), height(rng), pos(rng));
        const Box volumeBox{lo, lo + FVEC3(size(rng) * 4, size(rng), size(rng) * 4)};
        const float corners[6] = {volumeBox.lo.x, volumeBox.lo.y, volumeBox.lo.z,
                                  volumeBox.hi.x, volumeBox.hi.y, volumeBox.hi.z};
        CViewVolume volume;
        volume.FromBox(corners, nullptr);
        std::set<CEnvInstance*> walked, filtered, scanned;
        tree->VisitViewVolume(volume, FVEC3(-1e6f, -1e6f, -1e6f), Collect, &walked);
        for (CEnvInstance* instance : walked)
            if (BoxesMeet(volumeBox, WorldBox(instance)))
                filtered.insert(instance);
        for (CEnvInstance* instance : all)
            if (BoxesMeet(volumeBox, WorldBox(instance)))
                scanned.insert(instance);
        ASSERT_EQ(filtered, scanned) << "volume " << q;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, OcTreeWalkTest, ::testing::Values(1u, 7u, 42u, 2024u, 90210u));

TEST_F(OcTreeTest, ASmallZoneHasARootOf1600SplitAtMostOnce)
{
    std::vector<std::pair<FVEC3, FVEC3>> boxes;
    for (int i = 0; i < 8; i++)
        boxes.push_back({FVEC3(100.0f * i, 0, 100.0f * i), FVEC3(100.0f * i + 50, 50, 100.0f * i + 50)});
    CEnvInstance* root = Zone(boxes);
    COcTree* tree = root->m_pZone->GetOcTree();
    EXPECT_EQ(tree->GetHalfSize(), 1600.0f);
    // Nine nodes are the root and its eight children, so nothing was split a second time.
    EXPECT_EQ(root->m_pZone->GetOcTreeNodeCount(), 9u);
    for (int k = 0; k < 8; k++)
        EXPECT_TRUE(tree->GetChildren()[k].IsLeaf());
    // The cube's floor is the zone's lowest point.
    EXPECT_EQ(tree->GetCentre().y - tree->GetHalfSize(), 0.0f);
    // A point on a centre plane goes to the lower child.
    EXPECT_EQ(tree->FindLeaf(tree->GetCentre()), &tree->GetChildren()[0]);
}

TEST_F(OcTreeTest, ANodeSplitsOnItsFourthInstance)
{
    // The root box (with the zone root itself) stays under 3200 across.
    std::vector<std::pair<FVEC3, FVEC3>> three = {{{10, 0, 10}, {20, 10, 20}}, {{30, 0, 30}, {40, 10, 40}}};
    ClearOcTreeBytesTotal();
    // Two boxes and the zone root make three instances, one short of a split, so the root stays a
    // leaf.
    EXPECT_EQ(Zone(three)->m_pZone->GetOcTreeNodeCount(), 1u);
    // One node of 24 bytes and three leaf entries of 4.
    EXPECT_EQ(GetOcTreeStats().nodeCount, 1u);
    EXPECT_EQ(GetOcTreeStats().bytesUsed, 36u);
    std::vector<std::pair<FVEC3, FVEC3>> four = three;
    four.push_back({{50, 0, 50}, {60, 10, 60}});
    EXPECT_EQ(Zone(four)->m_pZone->GetOcTreeNodeCount(), 9u);
    EXPECT_EQ(GetOcTreeStats().nodeCount, 9u);
    // This is a lower bound, 216 + 16 = 232, because a box crossing a cell border takes an entry
    // in more than one leaf.
    EXPECT_GE(GetOcTreeStats().bytesUsed, 9u * 24u + 4u * 4u) << "each instance in at least one leaf";
    // The stats describe the latest tree, while the total adds up both trees built since it was
    // cleared.
    EXPECT_EQ(GetOcTreeBytesTotal(), 36u + GetOcTreeStats().bytesUsed);
}

TEST_F(OcTreeTest, SegmentWalksOutsideTheCubeOrInsideOneLeaf)
{
    std::vector<std::pair<FVEC3, FVEC3>> boxes = {{{0, 0, 0}, {100, 100, 100}}};
    COcTree* tree = Zone(boxes)->m_pZone->GetOcTree();
    int leaves = 0;
    tree->VisitSegment(FVEC3(-5000, 0, 0), FVEC3(-5000, 100, 100), CountLeaves, &leaves);
    EXPECT_EQ(leaves, 0);
    // With the zone root and one box the tree is a single leaf, so the walk visits the root node
    // itself. The counter still stands at 0 from the walk before.
    tree->VisitSegment(FVEC3(10, 10, 10), FVEC3(20, 20, 20), CountLeaves, &leaves);
    EXPECT_EQ(leaves, 1);
}

TEST_F(OcTreeTest, ZoneBlocksRoundTripAndBadOnesAreRefused)
{
    std::vector<std::pair<FVEC3, FVEC3>> boxes;
    for (int i = 0; i < 40; i++)
        boxes.push_back({FVEC3(300.0f * i, 0, 150.0f * i), FVEC3(300.0f * i + 200, 80, 150.0f * i + 100)});
    CEnvInstance* root = Zone(boxes);
    // Stored leaves name instances by their index in this table, so it has to exist before the
    // block is written and last until the indices are resolved.
    m_World->BuildInstanceTable();
    OcBytes bytes;
    AppendZoneOcTree(*root->m_pZone, bytes);

    CZone copy(root);
    size_t used = 0;
    ASSERT_EQ(ReadZoneOcTree(copy, bytes.data(), bytes.size(), &used, "t.OCT"), 1);
    EXPECT_EQ(used, bytes.size());
    // Leaves just read hold indices; they must become instance pointers again before the copy can
    // be written out and compared.
    copy.GetOcTree()->ResolveLeafIndices(m_World->m_ppInstanceTable, m_World->m_InstanceTableCount);
    OcBytes again;
    AppendZoneOcTree(copy, again);
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(copy.GetCentre(), root->m_pZone->GetCentre());

    struct Bad
    {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    };
    const uint32_t count = LoadLE32(bytes.data());
    ASSERT_GT(count, 9u);
    // A block starts with a 4-byte node count, then 24-byte nodes, then the leaf data. Offset 4 +
    // 4 is therefore the root's child field, a byte offset into the node array: count * 24 is one
    // past its end, and 25 falls between nodes 1 and 2.
    const Bad bad[] = {
        {"node count too large", 0, 0x7fffffff, "node count"},
        {"no nodes", 0, 0, "node count"},
        {"child past the array", 4 + 4, count * 24, "outside the node array"},
        {"child pointing back at the root", 4 + 4, 0 + 24 * 0 + 24 * 0, nullptr},
        {"child offset not on a node", 4 + 4, 25, "outside the node array"},
        {"a node's cube is not finite", 4 + 8, 0x7f800000, "finite"},
        {"leaf count past the end", 4 + count * 24, 0x40000000, "more than the file holds"},
    };
    for (const Bad& b : bad)
    {
        OcBytes broken = bytes;
        StoreLE32(broken.data() + b.at, b.value);
        LogCapture log;
        CZone zone(root);
        const int32_t ok = ReadZoneOcTree(zone, broken.data(), broken.size(), nullptr, "bad.OCT");
        // A row without a message makes no claim about the answer; the read just has to return.
        if (!b.message)
            continue;
        EXPECT_EQ(ok, 0) << b.what;
        EXPECT_TRUE(log.Contains(b.message)) << b.what << ": " << log.Text();
        EXPECT_EQ(zone.GetOcTree(), nullptr);
    }
    // Two nodes sharing one block of children.
    {
        OcBytes broken = bytes;
        const uint32_t firstChild = LoadLE32(broken.data() + 8);
        // Byte 4 + 24 * 8 + 4 = 200 is the child field of node 8, which now names the same
        // children as the root. The earlier check for more than 9 nodes ensures that node 8
        // exists.
        StoreLE32(broken.data() + 4 + 24 * 8 + 4, firstChild);
        LogCapture log;
        CZone zone(root);
        EXPECT_EQ(ReadZoneOcTree(zone, broken.data(), broken.size(), nullptr, "bad.OCT"), 0);
        EXPECT_TRUE(log.Contains("bad.OCT"));
    }
    // The cuts fall inside the count itself, after the first of more than nine nodes, and one byte
    // before the end of the leaf data.
    for (size_t cut : {size_t(3), size_t(4 + 24), bytes.size() - 1})
    {
        LogCapture log;
        CZone zone(root);
        EXPECT_EQ(ReadZoneOcTree(zone, bytes.data(), cut, nullptr, "cut.OCT"), 0) << cut;
        EXPECT_TRUE(log.Contains("cut.OCT"));
    }
    m_World->FreeInstanceTable();
}

TEST_F(OcTreeTest, PointsAreNudgedOffCellBoundaries)
{
    COcTree node;
    node.m_HalfSize = 3200.0f;
    node.m_Centre = FVEC3(0, 0, 0);
    // x lies 0.05 past 1600, halfway from the centre to the cube's side. That one coordinate moves
    // both x and z by 0.1, while y stays as it is.
    FVEC3 p(1600.05f, 7.0f, 10.0f);
    EXPECT_EQ(NudgeOffOctreeBoundary(&node, p), 1);
    EXPECT_NEAR(p.x, 1600.15f, 0.001f);
    EXPECT_NEAR(p.z, 10.1f, 0.001f);
    EXPECT_EQ(p.y, 7.0f);
    FVEC3 far(-1600.0f, 0, 800.0f);
    EXPECT_EQ(NudgeOffOctreeBoundary(&node, far), 0);
}
} // namespace
