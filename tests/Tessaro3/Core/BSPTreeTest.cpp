/*
 * Checks reading, skipping, building and querying FBSP trees held as flat byte blocks. Small
 * images written by hand fix the byte layout, the facing rules and the blocks that must be
 * refused, while larger trees go from the builder through the reader and have their query answers
 * compared with slower exhaustive searches. Surface hooks and the sweep callback outlive the call
 * that sets them, so a test that installs one sets it back to null before it ends. The random
 * tests use fixed seeds and also demand a minimum number of hits, so that agreement on nothing
 * cannot pass.
 */
#include "Tessaro3/Core/geometry/BSPTree.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <unistd.h>
#include <vector>

namespace
{

using TreeBytes = std::vector<uint8_t>;

// Hand-written tree images: nodes and lists at chosen offsets.
struct Image
{
    TreeBytes bytes;
    // The zero fill matters: offset 0 means no list or child, and zeros left after a polygon
    // record act as the terminator of its list.
    explicit Image(uint32_t size) : bytes(size, 0) {}
    // Writes a 32-byte node: four plane floats, two list offsets, two child offsets. The back
    // child comes before the front child, the reverse of the lists, so arguments are easily
    // swapped. Offsets count from the start of the image, where the root lies, which is why 0 can
    // stand for none. Nothing checks that at + 32 fits the image.
    void Node(uint32_t at, FPLANE p, uint32_t front, uint32_t back, uint32_t backChild, uint32_t frontChild)
    {
        uint8_t* n = bytes.data() + at;
        StoreLEFloat(n, p.a);
        StoreLEFloat(n + 4, p.b);
        StoreLEFloat(n + 8, p.c);
        StoreLEFloat(n + 12, p.d);
        StoreLE32(n + 16, front);
        StoreLE32(n + 20, back);
        StoreLE32(n + 24, backChild);
        StoreLE32(n + 28, frontChild);
    }
    // Writes a polygon record; returns the offset after it.
    uint32_t Poly(uint32_t at, uint16_t surface, std::initializer_list<FVEC3> pts)
    {
        // A record is a 20-byte header and 12 bytes a point, so a triangle takes 56 bytes and a
        // quad 68. The caller must have made the image large enough, and pts must not be empty
        // because its size is a divisor below.
        uint8_t* p = bytes.data() + at;
        StoreLE16(p, uint16_t(pts.size()));
        StoreLE16(p + 2, surface);
        FVEC3 c(0, 0, 0);
        for (const FVEC3& v : pts)
            c += v;
        c = c / float(pts.size());
        // The bound is kept squared: the largest squared distance from the mean of the points to
        // one of them, with no square root taken.
        float bound = 0;
        for (const FVEC3& v : pts)
            bound = std::max(bound, LengthSquared(v - c));
        StoreLEFloat(p + 4, c.x);
        StoreLEFloat(p + 8, c.y);
        StoreLEFloat(p + 12, c.z);
        StoreLEFloat(p + 16, bound);
        p += 20;
        for (const FVEC3& v : pts)
        {
            StoreLEFloat(p, v.x);
            StoreLEFloat(p + 4, v.y);
            StoreLEFloat(p + 8, v.z);
            p += 12;
        }
        // For a triangle at 32 this gives 32 + 20 + 36 = 88. A record written at the returned
        // offset becomes the next one in the same list.
        return at + 20 + 12 * uint32_t(pts.size());
    }
    // Puts the 8-byte header before the image. Its second word holds the size of the image alone,
    // so a 32-byte image makes a 40-byte block.
    TreeBytes Block() const
    {
        TreeBytes out(8 + bytes.size());
        StoreLE32(out.data(), 0xDEADBEEF);
        StoreLE32(out.data() + 4, uint32_t(bytes.size()));
        std::memcpy(out.data() + 8, bytes.data(), bytes.size());
        return out;
    }
};

// The caller owns the returned tree and hands it to a TreePtr; a refused block gives null.
FBSPTree* Read(const TreeBytes& b, size_t* used = nullptr)
{
    return ReadFBSPTreeFromMemory(b.data(), b.size(), used);
}

// Lets a unique_ptr release trees through FreeFBSPTree instead of delete. The deleter is not run
// for a null pointer, so a TreePtr may hold the result of a refused read.
struct TreeDeleter
{
    void operator()(FBSPTree* t) const { FreeFBSPTree(t); }
};
using TreePtr = std::unique_ptr<FBSPTree, TreeDeleter>;

// One node in the plane y = 0: a triangle facing up, a quad facing down.
Image TwoListImage()
{
    // 32 bytes for the node, 64 for the triangle's list and 80 for the quad's. The records fill 56
    // and 68 of those, and the zeros that remain end each list.
    Image im(32 + 64 + 80);
    im.Node(0, FPLANE{0, 1, 0, 0}, 32, 96, 0, 0);
    // The winding sets the facing: (0,0,10) cross (10,0,0) points along +y, so the triangle
    // belongs in the front list. The quad's points run the other way round and give -y.
    im.Poly(32, 1, {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}});
    im.Poly(96, 2, {{20, 0, 0}, {30, 0, 0}, {30, 0, 10}, {20, 0, 10}});
    return im;
}

TEST(FBSPTreeReadTest, OneNodeWithoutListsAnswersNothing)
{
    Image im(32);
    im.Node(0, FPLANE{0, 1, 0, 0}, 0, 0, 0, 0);
    const TreeBytes block = im.Block();
    size_t used = 0;
    TreePtr tree(Read(block, &used));
    ASSERT_TRUE(tree);
    // The bytes used include the header: 8 + 32 = 40. The statistics further down count only the
    // 32 of the image.
    EXPECT_EQ(used, 40u);
    FBSPTREESTATS stats;
    GetFBSPTreeStats(tree.get(), &stats);
    EXPECT_EQ(stats.nodes, 1u);
    EXPECT_EQ(stats.polygons, 0u);
    EXPECT_EQ(stats.bytes, 32u);

    // Starts at 1 so that the check for 0 proves the query clears the flag itself when it finds
    // nothing.
    int32_t called = 1;
    BSPHERE s;
    s.Set(FVEC3(0, 0, 0), 100);
    QueryFBSPTreeSphere(tree.get(), s, &called, 0);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(QueryFBSPTreeSegment(tree.get(), FVEC3(0, 5, 0), FVEC3(0, -5, 0), 0), nullptr);
    SWEEPQUERY q;
    q.Set(s, FVEC3(0, -10, 0));
    QueryFBSPTreeSphere2(tree.get(), q, 0);
    EXPECT_EQ(q.hit, 0);

    GetFBSPTreeStats(nullptr, &stats);
    EXPECT_EQ(stats.nodes, 0u);
    EXPECT_EQ(stats.bytes, 0u);
}

TEST(FBSPTreeReadTest, ListsSizesAndFacing)
{
    const TreeBytes block = TwoListImage().Block();
    TreePtr tree(Read(block));
    ASSERT_TRUE(tree);
    const FBSPNode* root = tree->root;
    ASSERT_NE(root->frontList, nullptr);
    ASSERT_NE(root->backList, nullptr);
    EXPECT_EQ(root->frontList->count, 3);
    EXPECT_EQ(root->backList->count, 4);
    EXPECT_EQ(root->backList->surface, 2);
    // Sizes include the end of the list and not just its records: 56 bytes of triangle make 64,
    // and 68 bytes of quad make 80.
    EXPECT_EQ(PolygonListSize(root->frontList), 64u);
    EXPECT_EQ(PolygonListSize(root->backList), 80u);
    EXPECT_EQ(PolygonListSize(nullptr), 0u);
    FBSPTREESTATS stats;
    GetFBSPTreeStats(tree.get(), &stats);
    EXPECT_EQ(stats.polygons, 2u);
    EXPECT_EQ(stats.points, 7u);
    EXPECT_EQ(stats.bytes, 32u + 64u + 80u);

    // One-sided: the triangle only from above, the quad only from below.
    EXPECT_EQ(QueryFBSPTreeSegment(tree.get(), FVEC3(1, 5, 1), FVEC3(1, -5, 1), 0), root->frontList);
    // The segment runs from y = 5 to y = -5 and meets y = 0 halfway, hence 0.5. The hit is kept
    // outside the returned pointer and is read straight after the query it belongs to.
    EXPECT_FLOAT_EQ(GetFBSPTreeSegmentHit().t, 0.5f);
    EXPECT_FLOAT_EQ(GetFBSPTreeSegmentHit().plane.b, 1.0f);
    EXPECT_EQ(QueryFBSPTreeSegment(tree.get(), FVEC3(1, -5, 1), FVEC3(1, 5, 1), 0), nullptr);
    EXPECT_EQ(QueryFBSPTreeSegment(tree.get(), FVEC3(25, -5, 5), FVEC3(25, 5, 5), 0), root->backList);
    // A hit from the back list reports the plane turned round, so its normal faces the start of
    // the segment.
    EXPECT_FLOAT_EQ(GetFBSPTreeSegmentHit().plane.b, -1.0f);
    EXPECT_EQ(QueryFBSPTreeSegment(tree.get(), FVEC3(25, 5, 5), FVEC3(25, -5, 5), 0), nullptr);
    // Both faces count with bit 0x20; the node's own plane is recorded.
    EXPECT_EQ(QueryFBSPTreeSegment(tree.get(), FVEC3(1, -5, 1), FVEC3(1, 5, 1), FBSP_BOTH_FACES),
              root->frontList);
    EXPECT_EQ(QueryFBSPTreeSegment(tree.get(), FVEC3(25, 5, 5), FVEC3(25, -5, 5), FBSP_BOTH_FACES),
              root->backList);
    EXPECT_FLOAT_EQ(GetFBSPTreeSegmentHit().plane.b, 1.0f);
}

// Surface 7 is known and carries collision flag 0x4; every other id is unknown.
int32_t FlagsOf(uint16_t surface, uint32_t* flags)
{
    // An unknown surface leaves flags unwritten and returns 0, so the caller has to look at the
    // result before using them.
    if (surface != 7)
        return 0;
    *flags = 0x4;
    return 1;
}
std::vector<uint16_t> g_Marked;
void Mark(uint16_t surface)
{
    g_Marked.push_back(surface);
}

// Covers both hooks: Mark is told of the surfaces while the tree is read, and FlagsOf decides
// which surfaces a query's mask leaves out. The hooks must therefore be in place before Read.
TEST(FBSPTreeReadTest, ExcludedSurfacesArePassedThroughAndMarkedOnLoad)
{
    // Two floors facing up: y = 0 (surface 7) above y = -10 (surface 3).
    Image im(64 + 64 + 64);
    im.Node(0, FPLANE{0, 1, 0, 0}, 64, 0, 32, 0);
    // The plane is y + 10 = 0, so d is +10 for a floor at y = -10. This node is the back child of
    // the upper floor, since it lies beneath it.
    im.Node(32, FPLANE{0, 1, 0, 10}, 128, 0, 0, 0);
    im.Poly(64, 7, {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}});
    im.Poly(128, 3, {{0, -10, 0}, {0, -10, 10}, {10, -10, 0}});
    g_Marked.clear();
    SetFBSPSurfaceHooks(FlagsOf, Mark);
    TreePtr tree(Read(im.Block()));
    ASSERT_TRUE(tree);
    // Sorted so that the test does not depend on the order in which the reader meets the lists.
    std::sort(g_Marked.begin(), g_Marked.end());
    EXPECT_EQ(g_Marked, (std::vector<uint16_t>{3, 7}));

    const FVEC3 a(1, 5, 1), b(1, -20, 1);
    // The segment crosses y = 0 first, but surface 7 carries flag 0x4 and the mask holds 0x4, so
    // the search goes on to surface 3 at y = -10. With mask 0x8 no bit is shared and surface 7 is
    // the hit.
    const FBSPPOLY* hit = QueryFBSPTreeSegment(tree.get(), a, b, 0x4);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->surface, 3);
    EXPECT_EQ(QueryFBSPTreeSegment(tree.get(), a, b, 0x8)->surface, 7);

    BSPHERE s;
    // Centre -5 and radius 6 reach from y = -11 to y = 1, across both floors, so only the mask
    // keeps surface 7 from the callback.
    s.Set(FVEC3(1, -5, 1), 6);
    int32_t called = 0;
    SetSweepCallback([](const FBSPPOLY* p, float, float, float, float, const BSPHERE*)
                     { EXPECT_NE(p->surface, 7); });
    QueryFBSPTreeSphere(tree.get(), s, &called, 0x4);
    EXPECT_EQ(called, 1);
    // Both settings would otherwise carry over into the tests that run after this one in the same
    // process.
    SetSweepCallback(nullptr);
    SetFBSPSurfaceHooks(nullptr, nullptr);
}

// Each case breaks one rule of the format and must give null with used set to 0. A new rule in the
// reader needs one more entry here, with a name that tells it apart when it fails.
TEST(FBSPTreeReadTest, RefusesBadOffsetsCyclesAndShortBlocks)
{
    struct Case
    {
        const char* name;
        TreeBytes block;
    };
    std::vector<Case> cases;
    cases.push_back({"short header", TreeBytes{1, 2, 3}});
    cases.push_back({"header with an empty image", TreeBytes(FBSPTREE_HEADER_BYTES, 0)});
    // The size word is 0xFFFFFFFF. Adding the 8 header bytes in 32 bits would wrap to 7, which
    // seems to fit in this 12-byte block, so the comparison has to be made without wrapping.
    cases.push_back({"image size all ones", TreeBytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}});
    {
        TreeBytes b = TwoListImage().Block();
        // The whole block is 184 bytes and the image 176, so the size word now claims 8 bytes more
        // than follow the header.
        StoreLE32(b.data() + 4, uint32_t(b.size())); // image size past the data
        cases.push_back({"image past data", b});
    }
    {
        Image im(24);
        cases.push_back({"image smaller than a node", im.Block()});
    }
    auto oneNode = [](uint32_t size, uint32_t front, uint32_t back, uint32_t backChild, uint32_t frontChild)
    {
        Image im(size);
        im.Node(0, FPLANE{0, 1, 0, 0}, front, back, backChild, frontChild);
        return im;
    };
    cases.push_back({"child past image", oneNode(64, 0, 0, 64, 0).Block()});
    // A node at 40 would need bytes up to 72 of a 64-byte image: its start is inside but its end
    // is not.
    cases.push_back({"child straddles end", oneNode(64, 0, 0, 40, 0).Block()});
    // 0xFFFFFFF0 + 32 wraps to 16 in 32 bits, so a plain check of the end offset would let this
    // one through.
    cases.push_back({"child offset huge", oneNode(64, 0, 0, 0xFFFFFFF0u, 0).Block()});
    cases.push_back({"list past image", oneNode(64, 64, 0, 0, 0).Block()});
    {
        Image im = oneNode(64, 32, 0, 0, 0);
        StoreLE16(im.bytes.data() + 32, 3); // three points, but only 32 bytes remain
        cases.push_back({"polygon past image", im.Block()});
    }
    {
        Image im = oneNode(64, 0, 0, 32, 0);
        // The node at 32 names itself as its back child, so a reader that only followed offsets
        // would never finish.
        im.Node(32, FPLANE{1, 0, 0, 0}, 0, 0, 32, 0);
        cases.push_back({"self loop", im.Block()});
    }
    {
        // The node at 64 is reached from the root and again from the node at 32. There is no
        // cycle, but a tree allows one parent to a node, so it is refused as well.
        Image im = oneNode(96, 0, 0, 32, 64);
        im.Node(32, FPLANE{1, 0, 0, 0}, 0, 0, 0, 64);
        im.Node(64, FPLANE{0, 0, 1, 0}, 0, 0, 0, 0);
        cases.push_back({"shared child", im.Block()});
    }
    {
        // A list with no terminator runs off the end of the image.
        Image im(32 + 56);
        im.Node(0, FPLANE{0, 1, 0, 0}, 32, 0, 0, 0);
        im.Poly(32, 1, {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}});
        cases.push_back({"unterminated list", im.Block()});
    }
    {
        // A chain with one node more than the depth limit. Its offsets are in range and no node
        // repeats, so depth is the only reason left to refuse it.
        const uint32_t n = FBSPTREE_MAX_DEPTH + 1;
        Image im(32 * n);
        for (uint32_t i = 0; i < n; ++i)
            im.Node(32 * i, FPLANE{0, 1, 0, -float(i)}, 0, 0, i + 1 < n ? 32 * (i + 1) : 0, 0);
        cases.push_back({"too deep", im.Block()});
    }
    for (const Case& c : cases)
    {
        // A value other than 0, so that the check below shows the reader wrote to it on failure.
        size_t used = 123;
        EXPECT_EQ(ReadFBSPTreeFromMemory(c.block.data(), c.block.size(), &used), nullptr) << c.name;
        EXPECT_EQ(used, 0u) << c.name;
    }
    EXPECT_EQ(ReadFBSPTreeFromMemory(nullptr, 0, nullptr), nullptr);
    const uint8_t nothing[1] = {0};
    EXPECT_EQ(ReadFBSPTreeFromMemory(nothing, 0, nullptr), nullptr) << "empty block";
}

// Skipping gives the length of the block itself, header included, and not of the buffer: the 10
// bytes added behind it are not counted. With one byte missing the answer is 0.
TEST(FBSPTreeReadTest, SkipReportsTheBlockLength)
{
    TreeBytes b = TwoListImage().Block();
    const size_t length = b.size();
    b.resize(length + 10, 0xAB);
    EXPECT_EQ(SkipFBSPTreeInMemory(b.data(), b.size()), length);
    EXPECT_EQ(SkipFBSPTreeInMemory(b.data(), length - 1), 0u);
}

// From the data file: a tree, a skipped tree, then a tree whose image runs
// past the end of the file.
TEST(FBSPTreeReadTest, ReadsAndSkipsBlocksInTheDataFile)
{
    const TreeBytes tree = TwoListImage().Block();
    Image small(32);
    small.Node(0, FPLANE{1, 0, 0, 0}, 0, 0, 0, 0);
    TreeBytes file = small.Block();
    file.insert(file.end(), tree.begin(), tree.end());
    TreeBytes truncated = tree;
    StoreLE32(truncated.data() + 4, 1u << 30); // far more than the file holds
    file.insert(file.end(), truncated.begin(), truncated.end());
    // The process id in the name keeps test runs going on at the same time from writing the same
    // file.
    const std::string path = "q2-bsptree-" + std::to_string(getpid()) + ".bin";
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before it is opened for reading.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

    InitialiseFileCachesMode(0);
    CFileCache2* data = FileOpen(path.c_str(), 0);
    ASSERT_NE(data, nullptr);
    // Skipping must leave the position exactly at the next header, 8 + 32 = 40, or the read that
    // follows would take its size from the wrong bytes.
    SkipFBSPTree(data);
    EXPECT_EQ(data->GetReadPosition(), 40u);
    TreePtr read(ReadFBSPTree(data));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->root->backList->count, 4);
    EXPECT_EQ(QueryFBSPTreeSegment(read.get(), FVEC3(1, 5, 1), FVEC3(1, -5, 1), 0), read->root->frontList);
    // The header promises an image of 2^30 bytes with only 176 left in the file, so the read has
    // to fail, and so does the next one.
    EXPECT_EQ(ReadFBSPTree(data), nullptr);
    EXPECT_EQ(ReadFBSPTree(data), nullptr) << "at the end of the file";
    FileClose(data);
    std::filesystem::remove(path);
}

// Mutated and random blocks must never crash the reader or a query on what it accepts.
TEST(FBSPTreeReadTest, FuzzedBlocksNeverCrash)
{
    std::mt19937 rng(1234);
    std::vector<FBSPBUILDTRIANGLE> tris(40);
    std::uniform_real_distribution<float> coord(-50, 50);
    for (FBSPBUILDTRIANGLE& t : tris)
    {
        for (FVEC3& p : t.points)
            p = FVEC3(coord(rng), coord(rng), coord(rng));
        t.surface = 1;
    }
    FBSPBlockBytes built;
    ASSERT_EQ(BuildFBSPTreeBlock(tris.data(), uint32_t(tris.size()), built), 1);
    const TreeBytes seed(built.begin(), built.end());
    const TreeBytes handMade = TwoListImage().Block();
    int accepted = 0;
    for (int iter = 0; iter < 4000; ++iter)
    {
        // Odd rounds start from the built tree and even ones from the hand-made one. The kinds
        // repeat every 5 rounds, so each kind falls on odd and even rounds alike.
        TreeBytes b = (iter & 1) ? seed : handMade;
        const int kind = iter % 5;
        if (kind == 4)
        {
            b.resize(rng() % 256);
            for (uint8_t& x : b)
                x = uint8_t(rng());
            // Makes the size word nearly right, so that random bytes get past the size check and
            // into the node parsing. For blocks of 8 to 10 bytes the subtraction can wrap: 8 - 8 -
            // 3 gives 0xFFFFFFFD, a size that is far too large.
            if (b.size() >= 8)
                StoreLE32(b.data() + 4, uint32_t(b.size() - 8 - (rng() % 4)));
        }
        else
        {
            const int flips = 1 + int(rng() % 8);
            for (int f = 0; f < flips; ++f)
            {
                // Starts at 8 so that the header stays intact; a damaged size word would have most
                // blocks turned away before their nodes were looked at.
                const size_t at = 8 + rng() % (b.size() - 8);
                if (rng() & 1)
                    b[at] = uint8_t(rng());
                else if (at + 4 <= b.size())
                    StoreLE32(b.data() + at, uint32_t(rng() % (b.size() + 64)));
            }
            if (kind == 3)
                b.resize(rng() % b.size());
        }
        TreePtr tree(ReadFBSPTreeFromMemory(b.data(), b.size(), nullptr));
        if (!tree)
            continue;
        ++accepted;
        BSPHERE s;
        s.Set(FVEC3(coord(rng), coord(rng), coord(rng)), 20);
        int32_t called;
        QueryFBSPTreeSphere(tree.get(), s, &called, 0);
        SWEEPQUERY q;
        q.Set(s, FVEC3(coord(rng), coord(rng), coord(rng)));
        QueryFBSPTreeSphere2(tree.get(), q, 0);
        QueryFBSPTreeSegment(tree.get(), s.centre, q.start.centre + q.displacement, FBSP_BOTH_FACES);
        FBSPTREESTATS stats;
        GetFBSPTreeStats(tree.get(), &stats);
    }
    EXPECT_GT(accepted, 100); // the mutations keep some blocks readable
}

// ---------------------------------------------------------------- built trees

struct Scene
{
    // The entries of tris and planes run in parallel, and surface i belongs to triangle i. The
    // tests use the surface of a hit as an index into tris, so this must hold for each scene made.
    std::vector<FBSPBUILDTRIANGLE> tris;
    std::vector<FPLANE> planes;
    TreePtr tree;
};

// Makes triangles whose corners lie within size of a random centre on each axis, builds the block
// and reads it back. The result is returned by value, so failures here are EXPECT and not ASSERT,
// which needs a void function; callers check tree themselves.
Scene RandomScene(uint32_t seed, uint32_t count, float extent, float size)
{
    Scene s;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-extent, extent), off(-size, size);
    for (uint32_t i = 0; i < count; ++i)
    {
        FBSPBUILDTRIANGLE t;
        // The language leaves open the order in which the three arguments are drawn, so the same
        // seed may give another scene under another compiler.
        const FVEC3 c(pos(rng), pos(rng), pos(rng));
        for (FVEC3& p : t.points)
            p = c + FVEC3(off(rng), off(rng), off(rng));
        t.surface = uint16_t(i);
        FPLANE plane;
        plane.FromPoints(t.points[0], t.points[1], t.points[2]);
        s.tris.push_back(t);
        s.planes.push_back(plane);
    }
    FBSPBlockBytes block;
    EXPECT_EQ(BuildFBSPTreeBlock(s.tris.data(), count, block), 1);
    size_t used = 0;
    s.tree.reset(ReadFBSPTreeFromMemory(block.data(), block.size(), &used));
    EXPECT_EQ(used, block.size());
    return s;
}

// Every polygon of a tree with the plane it faces.
struct Faced
{
    const FBSPPOLY* poly;
    FPLANE plane;
};
// Goes through the node array instead of the children, so it does not depend on the walk that the
// queries use. Back lists are paired with backPlane, the plane they face. The pointers lead into
// the tree and end with it.
std::vector<Faced> AllPolygons(const FBSPTree* tree)
{
    std::vector<Faced> out;
    for (uint32_t i = 0; i < tree->nodeCount; ++i)
    {
        const FBSPNode& n = tree->nodes[i];
        for (const FBSPPOLY* p = n.frontList; p; p = NextPolygon(p))
            out.push_back({p, n.plane});
        for (const FBSPPOLY* p = n.backList; p; p = NextPolygon(p))
            out.push_back({p, n.backPlane});
    }
    return out;
}

TEST(FBSPTreeBuildTest, BuiltBlockReadsBackWithItsOwnSize)
{
    Scene s = RandomScene(7, 300, 100, 20);
    ASSERT_TRUE(s.tree);
    FBSPTREESTATS stats;
    GetFBSPTreeStats(s.tree.get(), &stats);
    // At least 300 and not exactly, because a triangle that crosses a node's plane can be split
    // into several polygons. The pieces keep their surface, so the set below still has 300 ids.
    EXPECT_GE(stats.polygons, 300u);
    FBSPBlockBytes block;
    ASSERT_EQ(BuildFBSPTreeBlock(s.tris.data(), 300, block), 1);
    EXPECT_EQ(stats.bytes, LoadLE32(block.data() + 4));
    std::set<uint16_t> surfaces;
    for (const Faced& f : AllPolygons(s.tree.get()))
        surfaces.insert(f.poly->surface);
    EXPECT_EQ(surfaces.size(), 300u);

    FBSPBlockBytes empty;
    ASSERT_EQ(BuildFBSPTreeBlock(nullptr, 0, empty), 1);
    // No triangles still give one node of 32 bytes without lists, so the reader finds a root.
    EXPECT_EQ(LoadLE32(empty.data() + 4), 32u);
}

// The nearest triangle the segment meets, from the side it faces (or either).
bool BruteSegment(const Scene& s, const FVEC3& a, const FVEC3& b, bool bothFaces, float* t, uint16_t* id)
{
    // The outputs are written only on a hit. Of two equal distances the earlier triangle is kept,
    // as the comparison is strict.
    bool found = false;
    for (size_t i = 0; i < s.tris.size(); ++i)
    {
        const FPLANE& plane = s.planes[i];
        // For one-sided queries the start must be more than 0.0001 in front of the plane; a start
        // on the plane counts as no hit.
        if (!bothFaces && !(plane.Distance(a) > 0.0001f))
            continue;
        FVEC3 p;
        float ti;
        if (!plane.IntersectSegment(a, b, p, ti) || !PointInTriangle(plane, p, s.tris[i].points))
            continue;
        if (!found || ti < *t)
        {
            found = true;
            *t = ti;
            *id = s.tris[i].surface;
        }
    }
    return found;
}

float DistanceToEdges(const FBSPBUILDTRIANGLE& t, const FVEC3& p)
{
    float best = 1e30f;
    for (int i = 0; i < 3; ++i)
    {
        FVEC3 c;
        ClosestPointOnSegment(c, t.points[i], t.points[(i + 1) % 3], p);
        best = std::min(best, Length(c - p));
    }
    return best;
}

// The distance along the segment is compared, not the polygon, as the tree may hold pieces of a
// triangle. A disagreement is allowed only close to an edge, where rounding decides whether a
// point is inside, and fewer than 5 are allowed in 6000 queries.
TEST(FBSPTreeBuildTest, SegmentQueriesMatchBruteForceOverTheTriangles)
{
    Scene s = RandomScene(42, 400, 100, 25);
    ASSERT_TRUE(s.tree);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-130, 130);
    int hits = 0, edgeCases = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const FVEC3 a(pos(rng), pos(rng), pos(rng)), b(pos(rng), pos(rng), pos(rng));
        for (bool both : {false, true})
        {
            float bt = 0;
            uint16_t bid = 0;
            const bool brute = BruteSegment(s, a, b, both, &bt, &bid);
            const FBSPPOLY* hit = QueryFBSPTreeSegment(s.tree.get(), a, b, both ? FBSP_BOTH_FACES : 0);
            if (brute != (hit != nullptr) || (brute && std::fabs(GetFBSPTreeSegmentHit().t - bt) > 1e-4f))
            {
                // Only a hit within a hair of a triangle's edge may be seen differently.
                const FVEC3 p = a + (b - a) * bt;
                const FVEC3 q = hit ? GetFBSPTreeSegmentHit().point : p;
                // A side that found nothing puts in 1e30 and drops out of the minimum. This branch
                // needs at least one hit, so a real distance always remains.
                const float edge = std::min(brute ? DistanceToEdges(s.tris[bid], p) : 1e30f,
                                            hit ? DistanceToEdges(s.tris[hit->surface], q) : 1e30f);
                EXPECT_LT(edge, 1e-3f) << "segment " << i << " both " << both;
                ++edgeCases;
                continue;
            }
            hits += brute;
        }
    }
    EXPECT_GT(hits, 300);
    EXPECT_LT(edgeCases, 5);
}

// Holds the query between two tests: what SpherePolygonOverlap accepts must be reported, and what
// is reported must pass Overlaps. Polygons between the two may be reported or not.
TEST(FBSPTreeBuildTest, SphereQueriesFindEveryTouchedPolygonAndOnlyNearOnes)
{
    Scene s = RandomScene(5, 400, 100, 25);
    ASSERT_TRUE(s.tree);
    const std::vector<Faced> all = AllPolygons(s.tree.get());
    // The callback lambda captures nothing, so it reaches the local set through this static
    // pointer. The callback has to be removed before the set goes out of scope.
    static std::set<const FBSPPOLY*>* reported;
    std::set<const FBSPPOLY*> seen;
    reported = &seen;
    SetSweepCallback([](const FBSPPOLY* p, float, float, float, float, const BSPHERE*)
                     { reported->insert(p); });
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-110, 110), rad(0.5f, 30);
    int touched = 0;
    for (int i = 0; i < 500; ++i)
    {
        BSPHERE sphere;
        sphere.Set(FVEC3(pos(rng), pos(rng), pos(rng)), rad(rng));
        seen.clear();
        int32_t called = 0;
        QueryFBSPTreeSphere(s.tree.get(), sphere, &called, 0);
        // The flag tells whether the callback ran at all; it is not a count.
        EXPECT_EQ(called, seen.empty() ? 0 : 1);
        for (const Faced& f : all)
        {
            if (SpherePolygonOverlap(sphere, f.plane, *f.poly))
            {
                ++touched;
                EXPECT_TRUE(seen.count(f.poly)) << "sphere " << i;
            }
            if (seen.count(f.poly))
            {
                EXPECT_TRUE(sphere.Overlaps(*f.poly));
            }
        }
    }
    EXPECT_GT(touched, 100);
    SetSweepCallback(nullptr);
}

TEST(FBSPTreeBuildTest, SweepQueriesMatchBruteForceOverTheTreePolygons)
{
    Scene s = RandomScene(11, 400, 100, 25);
    ASSERT_TRUE(s.tree);
    const std::vector<Faced> all = AllPolygons(s.tree.get());
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> pos(-110, 110), move(-80, 80), rad(0.5f, 10);
    int hits = 0;
    for (int i = 0; i < 500; ++i)
    {
        BSPHERE start;
        start.Set(FVEC3(pos(rng), pos(rng), pos(rng)), rad(rng));
        SWEEPQUERY tree, brute;
        tree.Set(start, FVEC3(move(rng), move(rng), move(rng)));
        // Copied after Set, so both searches start from the same state. Each sweep against a
        // polygon updates the query it is given, which gathers the first hit.
        brute = tree;
        QueryFBSPTreeSphere2(s.tree.get(), tree, 0);
        // This loop takes the polygons in array order, not in the order of the walk. Polygons hit
        // at equal distance may then differ, so only the hit, its kind and its distance are
        // compared.
        for (const Faced& f : all)
            SweepSphereAgainstPolygon(brute, f.plane, *f.poly, 1);
        ASSERT_EQ(tree.hit, brute.hit) << "sweep " << i;
        if (!brute.hit)
            continue;
        ++hits;
        EXPECT_EQ(tree.hitKind, SWEEPHIT_FBSPPOLY);
        EXPECT_NEAR(tree.hitDistance, brute.hitDistance, 1e-4f) << "sweep " << i;
    }
    EXPECT_GT(hits, 50);
}

// Every polygon of the tree swept in the order the walk meets them, nothing
// passed over: at each node its lists, then the side the sweep starts on,
// then the other. A walk that passes over only what its sweep cannot reach
// keeps the same first hit, ties and the plane it names included.
void SweepEveryNode(const FBSPNode* node, SWEEPQUERY& q)
{
    if (!node)
        return;
    // A list whose first record has count 0 is empty, and is treated like a missing one before the
    // loop reads it as a polygon.
    for (const FBSPPOLY* p = node->frontList && node->frontList->count ? node->frontList : nullptr; p;
         p = NextPolygon(p))
        SweepSphereAgainstPolygon(q, node->plane, *p, 1);
    for (const FBSPPOLY* p = node->backList && node->backList->count ? node->backList : nullptr; p;
         p = NextPolygon(p))
        SweepSphereAgainstPolygon(q, node->backPlane, *p, 1);
    // A centre exactly on the plane gives distance 0 and takes the front side first. Changing this
    // comparison would change which of two equal hits is kept.
    const bool backFirst = node->plane.Distance(q.start.centre) < 0.0f;
    SweepEveryNode(backFirst ? node->backChild : node->frontChild, q);
    SweepEveryNode(backFirst ? node->frontChild : node->backChild, q);
}

// Runs the query and the full sweep from one start and compares the results exactly, without
// tolerance: the winning polygon is meant to go through the same arithmetic in both. A failed
// ASSERT leaves only this helper, so the caller goes on with its next case.
void ExpectSameSweep(const FBSPTree* tree, const BSPHERE& start, const FVEC3& move, const char* what,
                     int* hits)
{
    SWEEPQUERY walked, every;
    walked.Set(start, move);
    every = walked;
    QueryFBSPTreeSphere2(tree, walked, 0);
    SweepEveryNode(tree->root, every);
    ASSERT_EQ(walked.hit, every.hit) << what;
    if (!every.hit)
        return;
    ++*hits;
    EXPECT_EQ(walked.hitDistance, every.hitDistance) << what;
    EXPECT_EQ(walked.hitPolygon, every.hitPolygon) << what;
    EXPECT_EQ(walked.hitPlane, every.hitPlane) << what;
    EXPECT_EQ(walked.contact, every.contact) << what;
    EXPECT_EQ(walked.contactAtStart, every.contactAtStart) << what;
    EXPECT_EQ(walked.startedInside, every.startedInside) << what;
    EXPECT_EQ(walked.hitKind, every.hitKind) << what;
}

// A floor of 6 by 6 cells in the plane y = 0, two triangles to a cell, and a
// wall along x = 60 facing back over it: many polygons share a plane, an edge
// or a corner, and the tree is flat along y over most of its nodes.
Scene FloorScene()
{
    Scene s;
    auto add = [&s](const FVEC3& a, const FVEC3& b, const FVEC3& c)
    {
        FBSPBUILDTRIANGLE t{{a, b, c}, uint16_t(s.tris.size())};
        FPLANE plane;
        plane.FromPoints(a, b, c);
        s.tris.push_back(t);
        s.planes.push_back(plane);
    };
    for (int x = 0; x < 6; ++x)
        for (int z = 0; z < 6; ++z)
        {
            const float x0 = float(x) * 10, z0 = float(z) * 10;
            // The two triangles of a cell share the diagonal from (x0 + 10, z0) to (x0, z0 + 10),
            // and both are wound like the upward triangle of the hand-made image.
            add({x0, 0, z0}, {x0, 0, z0 + 10}, {x0 + 10, 0, z0});
            add({x0 + 10, 0, z0}, {x0, 0, z0 + 10}, {x0 + 10, 0, z0 + 10});
        }
    add({60, 0, 0}, {60, 30, 60}, {60, 0, 60});
    add({60, 0, 0}, {60, 30, 0}, {60, 30, 60});
    FBSPBlockBytes block;
    EXPECT_EQ(BuildFBSPTreeBlock(s.tris.data(), uint32_t(s.tris.size()), block), 1);
    s.tree.reset(ReadFBSPTreeFromMemory(block.data(), block.size(), nullptr));
    return s;
}

TEST(FBSPTreeBuildTest, SweepsKeepTheFirstHitOfSweepingEveryNodeInTurn)
{
    Scene floor = FloorScene();
    ASSERT_TRUE(floor.tree);
    struct Case
    {
        const char* what;
        FVEC3 centre;
        float radius;
        FVEC3 move;
    };
    // Positions are picked to force ties. Inner corners such as (20, 30) belong to six triangles,
    // and (15, 15) is the middle of a diagonal. From height 8 with radius 2 the floor is met after
    // a fall of 6.
    const Case cases[] = {
        {"down onto a corner six triangles share", {20, 8, 30}, 2, {0, -20, 0}},
        {"down onto an edge two triangles share", {25, 8, 30}, 2, {0, -20, 0}},
        {"down onto a diagonal edge", {15, 8, 15}, 3, {0, -20, 0}},
        {"slanting down across cells", {5, 12, 5}, 1.5f, {40, -20, 35}},
        {"along the floor, touching it", {10, 2, 10}, 2, {30, 0, 20}},
        {"along the floor, overlapping it", {10, 1, 10}, 2, {30, 0, 20}},
        {"starting inside the floor", {30, 0.5f, 30}, 2, {0, -5, 0}},
        {"into the wall", {50, 10, 30}, 3, {30, 0, 0}},
        {"into the corner of floor and wall", {50, 10, 30}, 3, {20, -20, 0}},
        {"from outside the tree onto its rim", {-10, 5, -10}, 2, {12, -6, 12}},
        {"onto the far rim from outside", {70, 5, 70}, 2, {-12, -10, -12}},
        {"beside the tree, never near it", {-50, 5, -50}, 2, {0, 0, 40}},
        {"above the wall's top", {55, 40, 30}, 2, {20, 0, 0}},
        {"not moving, touching the floor", {30, 1, 30}, 2, {0, 0, 0}},
        {"away from the floor", {30, 3, 30}, 2, {0, 10, 0}},
    };
    int hits = 0;
    for (const Case& c : cases)
    {
        BSPHERE start;
        start.Set(c.centre, c.radius);
        ExpectSameSweep(floor.tree.get(), start, c.move, c.what, &hits);
    }
    EXPECT_GE(hits, 7);

    // Many sweeps round the floor and round a heap of triangles.
    Scene heap = RandomScene(17, 300, 100, 25);
    ASSERT_TRUE(heap.tree);
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> unit(0, 1);
    for (const Scene* scene : {&floor, &heap})
    {
        const bool isFloor = scene == &floor;
        int sceneHits = 0;
        for (int i = 0; i < 400; ++i)
        {
            auto around = [&](float low, float high) { return low + (high - low) * unit(rng); };
            const FVEC3 centre = isFloor ? FVEC3(around(-15, 75), around(-5, 35), around(-15, 75))
                                         : FVEC3(around(-130, 130), around(-130, 130), around(-130, 130));
            // Whole-unit moves straight down land on shared edges and corners.
            const bool straightDown = isFloor && i % 4 == 0;
            const FVEC3 move =
                straightDown ? FVEC3(0, -40, 0) : FVEC3(around(-60, 60), around(-60, 60), around(-60, 60));
            BSPHERE start;
            // Corners lie at multiples of 10, so rounding x and z makes exact meetings likely.
            // Height 10 with a radius of at most 8 starts clear of the floor, and the fall of 40
            // goes through it.
            start.Set(straightDown ? FVEC3(std::round(centre.x), 10, std::round(centre.z)) : centre,
                      around(0.5f, 8));
            ExpectSameSweep(scene->tree.get(), start, move, isFloor ? "floor" : "heap", &sceneHits);
        }
        EXPECT_GT(sceneHits, 50) << (isFloor ? "floor" : "heap");
    }
}

// The same floor triangle in the lists of several nodes: a sphere dropped on
// it meets every copy at the same distance, and the walk order picks the
// copy. The root stands in x = 0; its front child holds a copy (surface 1)
// and has a front child holding another (4); its back child holds two (2,
// then 5). The copies that come later in that order have wider bounds, so
// that a walk going by the bounds meets them first.
TEST(FBSPTreeBuildTest, SweepsKeepTheFirstOfEqualHitsInTheWalkOrder)
{
    // Nodes fill 0 to 128 and lists follow at 128, 192 and 256. The first two hold one 56-byte
    // triangle and 8 zero bytes; the third holds two triangles, ending at 368, with 16 zero bytes
    // after them.
    Image im(384);
    const FPLANE floor{0, 1, 0, 0};
    im.Node(0, FPLANE{1, 0, 0, 0}, 0, 0, 64, 32);
    im.Node(32, floor, 128, 0, 0, 96);
    im.Node(64, floor, 256, 0, 0, 0);
    im.Node(96, floor, 192, 0, 0, 0);
    const std::initializer_list<FVEC3> triangle = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 0}};
    im.Poly(128, 1, triangle);
    im.Poly(192, 4, triangle);
    // Poly returns 256 + 56 = 312, where the next record goes, so surfaces 2 and 5 share one list
    // in that order.
    const uint32_t fifth = im.Poly(256, 2, triangle);
    im.Poly(fifth, 5, triangle);
    // Offset 16 in a record is the squared bound. 900 stands for a radius of 30, where the
    // triangle's own value is about 178, a radius near 13.3.
    for (const uint32_t widened : {192u, fifth})
        StoreLEFloat(im.bytes.data() + widened + 16, 900.0f);
    TreePtr tree(Read(im.Block()));
    ASSERT_TRUE(tree);
    struct Case
    {
        const char* what;
        float x;
        uint16_t surface;
    };
    // Starting in front of the root its front side comes first, where the
    // front child's own list comes before its child's; behind it, the back
    // child's list in its order.
    const Case cases[] = {{"in front of the root", 2.0f, 1}, {"behind the root", -2.0f, 2}};
    int hits = 0;
    for (const Case& c : cases)
    {
        BSPHERE start;
        start.Set(FVEC3(c.x, 5, 1), 1);
        ExpectSameSweep(tree.get(), start, FVEC3(0, -10, 0), c.what, &hits);
        SWEEPQUERY q;
        // The helper keeps its query objects to itself, so the sweep is run again here to see
        // which copy won.
        q.Set(start, FVEC3(0, -10, 0));
        QueryFBSPTreeSphere2(tree.get(), q, 0);
        ASSERT_TRUE(q.hitPolygon) << c.what;
        EXPECT_EQ(q.hitPolygon->surface, c.surface) << c.what;
        // The centre falls from height 5 and the sphere of radius 1 touches the floor at height 1,
        // so it has travelled 4.
        EXPECT_EQ(q.hitDistance, 4.0f) << c.what;
    }
    EXPECT_EQ(hits, 2);
}

} // namespace

namespace
{
// A polygon callback that asks the tree again (as the rag dolls' contact
// tests do) while the walk that called it goes on.
struct NestedWalk
{
    // The tree and the far sphere are what the inner queries use. Polygons reported to the outer
    // walk are collected in outer, and calls made during the inner queries are only counted.
    const FBSPTree* tree = nullptr;
    BSPHERE far{};
    std::set<const FBSPPOLY*> outer;
    int32_t inner = 0;
};
// Must point to a live NestedWalk for as long as AskAgain or CountInner is installed, because both
// use it without a check.
NestedWalk* s_Nested = nullptr;

void CountInner(const FBSPPOLY*, float, float, float, float, const BSPHERE*)
{
    ++s_Nested->inner;
}

void AskAgain(const FBSPPOLY* p, float, float, float, float, const BSPHERE*)
{
    s_Nested->outer.insert(p);
    // Changed before the inner queries start; otherwise they would call AskAgain again, which
    // would ask the tree again, and so on without end.
    SetSweepCallback(CountInner);
    int32_t called = 0;
    QueryFBSPTreeSphere(s_Nested->tree, s_Nested->far, &called, 0);
    SWEEPQUERY sweep;
    sweep.Set(s_Nested->far, FVEC3(10.0f, 0.0f, 0.0f));
    QueryFBSPTreeSphere2(s_Nested->tree, sweep, 0);
    QueryFBSPTreeSegment(s_Nested->tree, s_Nested->far.centre, s_Nested->far.centre + FVEC3(0, 50, 0), 0);
    // Put back so that the outer walk's next polygon is reported here and not to CountInner.
    SetSweepCallback(AskAgain);
}
} // namespace

// Each sphere is queried twice, first with a callback that only collects and then with one that
// runs all three kinds of query inside it. The two sets must match; state shared between walks
// would show as polygons lost or added.
TEST(FBSPTreeBuildTest, AQueryAskedFromACallbackLeavesTheWalkThatCalledItWhole)
{
    Scene s = RandomScene(5, 400, 100, 25);
    ASSERT_TRUE(s.tree);
    NestedWalk nested;
    nested.tree = s.tree.get();
    // This sphere covers -105 to -95 on each axis, while the outer ones, centred within 60 and of
    // radius 30, reach no further than -90. The inner queries therefore search a different region
    // from the walk they interrupt.
    nested.far.Set(FVEC3(-100.0f, -100.0f, -100.0f), 5.0f);
    s_Nested = &nested;
    std::set<const FBSPPOLY*> alone;
    static std::set<const FBSPPOLY*>* collected;
    collected = &alone;
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> pos(-60, 60);
    int32_t found = 0;
    for (int i = 0; i < 100; ++i)
    {
        BSPHERE sphere;
        sphere.Set(FVEC3(pos(rng), pos(rng), pos(rng)), 30.0f);
        alone.clear();
        SetSweepCallback([](const FBSPPOLY* p, float, float, float, float, const BSPHERE*)
                         { collected->insert(p); });
        int32_t called = 0;
        QueryFBSPTreeSphere(s.tree.get(), sphere, &called, 0);
        nested.outer.clear();
        SetSweepCallback(AskAgain);
        QueryFBSPTreeSphere(s.tree.get(), sphere, &called, 0);
        EXPECT_EQ(nested.outer, alone) << "sphere " << i;
        found += int32_t(alone.size());
    }
    // The callback and the pointer both lead to locals of this test, so they are cleared before
    // those are gone.
    SetSweepCallback(nullptr);
    s_Nested = nullptr;
    EXPECT_GT(found, 100);
}
