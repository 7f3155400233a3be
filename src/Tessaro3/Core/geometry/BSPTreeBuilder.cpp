/*
 * Turns a list of triangles into a stored collision tree and appends it as one block to the
 * caller's byte buffer. Builder works first on index-linked nodes, polygons and points: at each
 * node it picks a polygon's plane, sorts the set around it, cuts what crosses it, and recurses
 * into the two halves. Only when the whole tree stands are the list offsets laid out and the
 * little-endian image written, because the lists follow the last node. The nodes refer to
 * polygons, and polygons to points, by index, since all three arrays grow while the tree is built.
 */
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/geometry/BSPTree.h"

#include <cmath>
#include <cstdlib>

namespace
{

// Points this close to a splitting plane count as lying in it. Kept below the
// tolerance of the sphere walk's side test, so that a polygon put on one side
// never reaches a sphere that the walk sends to the other.
constexpr float kOnPlane = 0.00005f;
// A step size, not a hard cap: ChooseSplitter strides by set size / 24 rounded down, so 47
// polygons give step 1 and 47 trials, while 48 give step 2 and 24 trials.
constexpr uint32_t kCandidates = 24;

template <class T> using Vec = std::vector<T, OwnedAllocator<T>>;

struct Poly
{
    // Index in m_Points of the first corner; the count corners lie there consecutively and in
    // winding order.
    uint32_t first;
    uint32_t count;
    uint16_t surface;
    // Pieces of a cut polygon inherit this plane unchanged instead of refitting it to their own
    // points.
    FPLANE plane;
};

struct Node
{
    FPLANE plane;
    // Both lists hold indices into m_Polys for polygons lying in the plane; back takes those
    // facing against it.
    Vec<uint32_t> front{OwnedAllocator<uint32_t>("BuildFBSPTreeBlock")};
    Vec<uint32_t> back{OwnedAllocator<uint32_t>("BuildFBSPTreeBlock")};
    int32_t frontChild = -1;
    int32_t backChild = -1;
};

class Builder
{
public:
    Vec<FVEC3> m_Points{OwnedAllocator<FVEC3>("BuildFBSPTreeBlock")};
    Vec<Poly> m_Polys{OwnedAllocator<Poly>("BuildFBSPTreeBlock")};
    Vec<Node> m_Nodes{OwnedAllocator<Node>("BuildFBSPTreeBlock")};
    // Once set, the node array is incomplete and must not be written out.
    bool m_TooDeep = false;

    // Returns the new node's index in m_Nodes, or -1 when too deep. The set is consumed. A node is
    // appended before its children are built, so the front child, built first, lands at index + 1.
    int32_t Build(Vec<uint32_t>& set, uint32_t depth)
    {
        if (depth > FBSPTREE_MAX_DEPTH)
        {
            m_TooDeep = true;
            return -1;
        }
        const int32_t index = int32_t(m_Nodes.size());
        m_Nodes.emplace_back();
        if (set.empty())
        {
            // Only an empty root gets here, as the recursion below skips empty sets. It makes a
            // tree without polygons still have one node.
            m_Nodes[index].plane = FPLANE{0.0f, 1.0f, 0.0f, 0.0f};
            return index;
        }
        const uint32_t splitter = ChooseSplitter(set);
        // Copied because Split appends to m_Polys, which may move the record.
        const FPLANE plane = m_Polys[splitter].plane;
        m_Nodes[index].plane = plane;
        Vec<uint32_t> front{OwnedAllocator<uint32_t>("BuildFBSPTreeBlock")};
        Vec<uint32_t> back{OwnedAllocator<uint32_t>("BuildFBSPTreeBlock")};
        for (uint32_t p : set)
        {
            if (p == splitter)
            {
                // Filed without classifying it, so rounding can't push it to a side and each call
                // takes at least one polygon out of the set.
                m_Nodes[index].front.push_back(p);
                continue;
            }
            switch (Classify(plane, p))
            {
            case 0:
                (Dot(m_Polys[p].plane.Normal(), plane.Normal()) > 0.0f ? m_Nodes[index].front
                                                                       : m_Nodes[index].back)
                    .push_back(p);
                break;
            case 1:
                front.push_back(p);
                break;
            case -1:
                back.push_back(p);
                break;
            default:
                // The pieces get new indices; the whole polygon is then in no list and so is not
                // written.
                Split(plane, p, front, back);
                break;
            }
        }
        // Frees the caller's vector before descending, so a deep recursion doesn't keep the set of
        // every level alive.
        set.clear();
        set.shrink_to_fit();
        if (!front.empty())
        {
            // The node is indexed again after the call, since the recursion may have reallocated
            // m_Nodes.
            const int32_t child = Build(front, depth + 1);
            m_Nodes[index].frontChild = child;
        }
        if (!back.empty())
        {
            const int32_t child = Build(back, depth + 1);
            m_Nodes[index].backChild = child;
        }
        return index;
    }

private:
    // 0 in the plane, 1 in front, -1 behind, 2 across.
    int32_t Classify(const FPLANE& plane, uint32_t p) const
    {
        const Poly& poly = m_Polys[p];
        bool anyFront = false, anyBack = false;
        for (uint32_t i = 0; i < poly.count; ++i)
        {
            const float d = plane.Distance(m_Points[poly.first + i]);
            anyFront |= d > kOnPlane;
            anyBack |= d < -kOnPlane;
        }
        if (anyFront && anyBack)
            return 2;
        return anyFront ? 1 : (anyBack ? -1 : 0);
    }

    // Needs a non-empty set. Its cost is the number of trials times the set size.
    uint32_t ChooseSplitter(const Vec<uint32_t>& set) const
    {
        const uint32_t step = set.size() > kCandidates ? uint32_t(set.size() / kCandidates) : 1;
        uint32_t best = set[0];
        int64_t bestScore = INT64_MAX;
        for (uint32_t c = 0; c < set.size(); c += step)
        {
            const FPLANE& plane = m_Polys[set[c]].plane;
            int64_t nFront = 0, nBack = 0, nSplit = 0;
            for (uint32_t p : set)
            {
                const int32_t side = Classify(plane, p);
                nFront += side == 1;
                nBack += side == -1;
                nSplit += side == 2;
            }
            // The lowest score wins, and the first one on a tie. A cut weighs as much as an
            // imbalance of eight: two cuts with even sides score 16 and lose to no cuts with 10 in
            // front and 1 behind, which score 9.
            const int64_t score = nSplit * 8 + std::llabs(nFront - nBack);
            if (score < bestScore)
            {
                bestScore = score;
                best = set[c];
            }
        }
        return best;
    }

    // Walks the edges in order, so both pieces keep the winding. Corner distances 1, -1, -1 give a
    // triangle in front and a quadrilateral behind, sharing the two crossing points.
    void Split(const FPLANE& plane, uint32_t p, Vec<uint32_t>& front, Vec<uint32_t>& back)
    {
        // A copy, because Add grows m_Polys while still reading from it.
        const Poly poly = m_Polys[p];
        Vec<FVEC3> f{OwnedAllocator<FVEC3>("BuildFBSPTreeBlock")},
            b{OwnedAllocator<FVEC3>("BuildFBSPTreeBlock")};
        for (uint32_t i = 0; i < poly.count; ++i)
        {
            const FVEC3 a = m_Points[poly.first + i];
            const FVEC3 c = m_Points[poly.first + (i + 1) % poly.count];
            const float da = plane.Distance(a), dc = plane.Distance(c);
            // A corner within the tolerance passes both this test and the next, and so joins both
            // pieces.
            if (da >= -kOnPlane)
                f.push_back(a);
            if (da <= kOnPlane)
                b.push_back(a);
            if ((da > kOnPlane && dc < -kOnPlane) || (da < -kOnPlane && dc > kOnPlane))
            {
                // Distances 3 and -1 put the crossing at 3 / 4 of the way from a to c. The divisor
                // can't be zero, as the two lie beyond the tolerance on opposite sides.
                const FVEC3 x = a + (c - a) * (da / (da - dc));
                f.push_back(x);
                b.push_back(x);
            }
        }
        Add(f, poly, front);
        Add(b, poly, back);
    }

    void Add(const Vec<FVEC3>& pts, const Poly& from, Vec<uint32_t>& set)
    {
        // Fewer than three points enclose no area, and the stored count has only 16 bits.
        if (pts.size() < 3 || pts.size() > 0xFFFF)
            return;
        Poly piece{uint32_t(m_Points.size()), uint32_t(pts.size()), from.surface, from.plane};
        m_Points.insert(m_Points.end(), pts.begin(), pts.end());
        set.push_back(uint32_t(m_Polys.size()));
        m_Polys.push_back(piece);
    }
};

uint32_t ListBytes(const Builder& b, const Vec<uint32_t>& list)
{
    if (list.empty())
        return 0;
    uint32_t bytes = 0;
    for (uint32_t p : list)
        bytes += FBSPPOLY_HEADER_BYTES + FBSPPOLY_POINT_BYTES * b.m_Polys[p].count;
    // Adds 4 bytes for the terminator and rounds up to 16: records of 56 bytes take 64.
    return (bytes + 4 + 15) & ~15u;
}

} // namespace

int32_t BuildFBSPTreeBlock(const FBSPBUILDTRIANGLE* triangles, uint32_t count, FBSPBlockBytes& out)
{
    Builder b;
    Vec<uint32_t> all{OwnedAllocator<uint32_t>("BuildFBSPTreeBlock")};
    for (uint32_t i = 0; i < count; ++i)
    {
        const FBSPBUILDTRIANGLE& t = triangles[i];
        FPLANE plane;
        plane.FromPoints(t.points[0], t.points[1], t.points[2]);
        // Without a normal there is no plane to sort against, so the triangle is left out.
        if (plane.a == 0.0f && plane.b == 0.0f && plane.c == 0.0f)
            continue;
        all.push_back(uint32_t(b.m_Polys.size()));
        b.m_Polys.push_back(Poly{uint32_t(b.m_Points.size()), 3, t.surface, plane});
        b.m_Points.insert(b.m_Points.end(), t.points, t.points + 3);
    }
    b.Build(all, 1);
    // Leaves before out is touched, so a refused tree adds nothing to it.
    if (b.m_TooDeep)
        return 0;

    // Offsets: nodes in build order (the root first), then each list.
    const uint32_t nodeBytes = uint32_t(b.m_Nodes.size()) * FBSPNODE_BYTES;
    Vec<uint32_t> frontAt{OwnedAllocator<uint32_t>("BuildFBSPTreeBlock")};
    Vec<uint32_t> backAt{OwnedAllocator<uint32_t>("BuildFBSPTreeBlock")};
    uint32_t imageSize = nodeBytes;
    for (const Node& n : b.m_Nodes)
    {
        // 0 can mean no list because the nodes fill the start of the image: with three nodes the
        // first list is at 96.
        frontAt.push_back(n.front.empty() ? 0 : imageSize);
        imageSize += ListBytes(b, n.front);
        backAt.push_back(n.back.empty() ? 0 : imageSize);
        imageSize += ListBytes(b, n.back);
    }

    // Earlier contents of out are kept. Offsets count from the image's start, so the block's place
    // in the buffer doesn't matter.
    const size_t base = out.size();
    out.resize(base + FBSPTREE_HEADER_BYTES + imageSize, 0);
    uint8_t* block = out.data() + base;
    StoreLE32(block, 0);
    StoreLE32(block + 4, imageSize);
    uint8_t* image = block + FBSPTREE_HEADER_BYTES;
    auto writeList = [&](const Vec<uint32_t>& list, uint32_t at)
    {
        uint8_t* p = image + at;
        for (uint32_t index : list)
        {
            const Poly& poly = b.m_Polys[index];
            FVEC3 centre(0.0f, 0.0f, 0.0f);
            for (uint32_t k = 0; k < poly.count; ++k)
                centre += b.m_Points[poly.first + k];
            centre = centre / float(poly.count);
            // The largest squared distance from the mean of the corners; it is stored squared,
            // without a root.
            float bound = 0.0f;
            for (uint32_t k = 0; k < poly.count; ++k)
                bound = std::fmax(bound, LengthSquared(b.m_Points[poly.first + k] - centre));
            StoreLE16(p, uint16_t(poly.count));
            StoreLE16(p + 2, poly.surface);
            StoreLEFloat(p + 4, centre.x);
            StoreLEFloat(p + 8, centre.y);
            StoreLEFloat(p + 12, centre.z);
            StoreLEFloat(p + 16, bound);
            p += FBSPPOLY_HEADER_BYTES;
            for (uint32_t k = 0; k < poly.count; ++k, p += FBSPPOLY_POINT_BYTES)
            {
                const FVEC3& v = b.m_Points[poly.first + k];
                StoreLEFloat(p, v.x);
                StoreLEFloat(p + 4, v.y);
                StoreLEFloat(p + 8, v.z);
            }
        }
        // The terminating record (count 0) and the padding are already zero.
    };
    for (uint32_t i = 0; i < b.m_Nodes.size(); ++i)
    {
        const Node& n = b.m_Nodes[i];
        uint8_t* p = image + i * FBSPNODE_BYTES;
        StoreLEFloat(p, n.plane.a);
        StoreLEFloat(p + 4, n.plane.b);
        StoreLEFloat(p + 8, n.plane.c);
        StoreLEFloat(p + 12, n.plane.d);
        StoreLE32(p + 16, frontAt[i]);
        StoreLE32(p + 20, backAt[i]);
        // Child indices become byte offsets, the back child's first. 0 is free to mean none, since
        // the root is nobody's child.
        StoreLE32(p + 24, n.backChild < 0 ? 0 : uint32_t(n.backChild) * FBSPNODE_BYTES);
        StoreLE32(p + 28, n.frontChild < 0 ? 0 : uint32_t(n.frontChild) * FBSPNODE_BYTES);
        if (frontAt[i])
            writeList(n.front, frontAt[i]);
        if (backAt[i])
            writeList(n.back, backAt[i]);
    }
    return 1;
}
