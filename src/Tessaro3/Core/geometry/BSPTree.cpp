#include "Tessaro3/Core/geometry/BSPTree.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/Files.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A sweep walks a tree of its own over the polygons of the nodes' lists,
// built when the tree is read, with an entry for each polygon of each node's
// lists (a list two nodes share has entries at both). Entries lie in leaves
// of four (the last places of a leaf may stay empty); a node has up to
// kSweepWidth children, nodes first and then leaves, and keeps their boxes:
// in whole steps of the box of every entry, rounded outwards, so that a box
// only grows. Nodes, leaves and entries each start on a cache line.
constexpr uint32_t kSweepWidth = 8;
struct alignas(64) FBSPSweepNode
{
    // The children's boxes, a lane for each child: lows in x, y and z, then
    // highs in x, y and z. A low is kept as low - 32768 and a high as
    // 32767 - high, so that a child misses a box when any of its values
    // exceeds the box's kept the same way.
    int16_t box[6 * kSweepWidth];
    // The children that are nodes lie in turn from firstNode on, those that
    // are leaves from firstLeaf on.
    uint32_t firstNode;
    uint32_t firstLeaf;
    uint8_t nodes;
    uint8_t children;
    uint8_t unused[22];
};
static_assert(sizeof(FBSPSweepNode) == 128);

// What a sweep tests of a leaf's entries before it reads them, coordinate by
// coordinate: the bound spheres and the planes as the polygons face them
// (the node's, negated for its back list). An empty place has a NaN centre,
// which no sweep reaches.
struct alignas(64) FBSPSweepLeaf
{
    float x[4];
    float y[4];
    float z[4];
    // The roots of the bound values, as the bound tests take them.
    float radius[4];
    float a[4];
    float b[4];
    float c[4];
    float d[4];
};
static_assert(sizeof(FBSPSweepLeaf) == 128);

// The rest of an entry. A polygon of up to four points has its points and
// edges here; a larger one's points are read from its record.
struct alignas(64) FBSPSweepEntry
{
    FVEC3 points[4];
    SEGMENTEDGE edges[4];
    // The polygon's record in the tree's polygons.
    uint32_t polygon;
    // Twice the index of the node whose list holds the polygon, plus 1 for
    // its back list.
    uint32_t nodeSide;
    uint16_t surface;
    uint16_t count;
    uint32_t unused;
};
static_assert(sizeof(FBSPSweepEntry) == 128);

namespace
{

constexpr float kSideTolerance = 0.0001f;
// The steps a box coordinate may take.
constexpr float kMaxStep = 65535.0f;

FBSPSurfaceFlagsFn s_SurfaceFlags = nullptr;
FBSPSurfaceMarkFn s_SurfaceMark = nullptr;

// Working state of one query; the walks are not reentrant.
struct QueryState
{
    uint32_t excluded = 0;
    BSPHERE sphere{};
    int32_t called = 0;
    FVEC3 start{0.0f, 0.0f, 0.0f};
    FVEC3 end{0.0f, 0.0f, 0.0f};
};
QueryState s_Query;
FBSPSEGMENTHIT s_SegmentHit{};

bool SurfaceExcluded(uint16_t surface, uint32_t excluded)
{
    uint32_t flags = 0;
    return s_SurfaceFlags && s_SurfaceFlags(surface, &flags) && (flags & excluded) != 0;
}

// ---------------------------------------------------------------- reading

template <class K, class V>
using OwnedMap =
    std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, OwnedAllocator<std::pair<const K, V>>>;
template <class T> using OwnedVector = std::vector<T, OwnedAllocator<T>>;

struct ListInfo
{
    uint32_t firstRecord;
    uint32_t polygons;
    uint32_t points;
};

// First pass over the image: every node and list reached from the root is
// checked against the image bounds; nodes reached twice are refused, which
// also refuses cycles; the bytes walked through lists may not exceed the
// image, so overlapping lists cannot multiply the work.
class ImageScan
{
public:
    ImageScan(const uint8_t* image, uint32_t size)
        : m_Image(image), m_Size(size),
          m_NodeIndex(OwnedAllocator<std::pair<const uint32_t, uint32_t>>("ReadFBSPTree")),
          m_Lists(OwnedAllocator<std::pair<const uint32_t, ListInfo>>("ReadFBSPTree")),
          m_NodeOffsets(OwnedAllocator<uint32_t>("ReadFBSPTree")),
          m_ListOrder(OwnedAllocator<uint32_t>("ReadFBSPTree"))
    {
    }

    const char* Run()
    {
        struct Pending
        {
            uint32_t offset;
            uint32_t depth;
        };
        OwnedVector<Pending> stack{OwnedAllocator<Pending>("ReadFBSPTree")};
        if (const char* e = AddNode(0))
            return e;
        stack.push_back({0, 1});
        while (!stack.empty())
        {
            const Pending p = stack.back();
            stack.pop_back();
            // Numbered as they leave the stack: depth first, the front child
            // (pushed last) right after its parent.
            m_NodeIndex[p.offset] = uint32_t(m_NodeOffsets.size());
            m_NodeOffsets.push_back(p.offset);
            const uint8_t* n = m_Image + p.offset;
            for (uint32_t field = 16; field < 24; field += 4)
                if (const char* e = AddList(LoadLE32(n + field)))
                    return e;
            for (uint32_t field = 24; field < 32; field += 4)
            {
                const uint32_t child = LoadLE32(n + field);
                if (child == 0)
                    continue;
                if (p.depth + 1 > FBSPTREE_MAX_DEPTH)
                    return "nests too deep";
                if (const char* e = AddNode(child))
                    return e;
                stack.push_back({child, p.depth + 1});
            }
        }
        return nullptr;
    }

    const uint8_t* m_Image;
    uint32_t m_Size;
    OwnedMap<uint32_t, uint32_t> m_NodeIndex;
    OwnedMap<uint32_t, ListInfo> m_Lists;
    OwnedVector<uint32_t> m_NodeOffsets;
    OwnedVector<uint32_t> m_ListOrder;
    uint32_t m_Records = 0;
    uint32_t m_Points = 0;
    uint64_t m_ListBytes = 0;

private:
    const char* AddNode(uint32_t offset)
    {
        if (offset > m_Size || m_Size - offset < FBSPNODE_BYTES)
            return "has a node outside its image";
        if (!m_NodeIndex.emplace(offset, 0u).second)
            return "reaches a node twice";
        return nullptr;
    }

    const char* AddList(uint32_t offset)
    {
        if (offset == 0 || m_Lists.count(offset))
            return nullptr;
        ListInfo info{m_Records, 0, 0};
        uint32_t pos = offset;
        for (;;)
        {
            if (pos > m_Size || m_Size - pos < 2)
                return "has a polygon list outside its image";
            const uint32_t count = LoadLE16(m_Image + pos);
            if (count == 0)
            {
                pos += 2;
                break;
            }
            const uint32_t bytes = FBSPPOLY_HEADER_BYTES + FBSPPOLY_POINT_BYTES * count;
            if (m_Size - pos < bytes)
                return "has a polygon outside its image";
            pos += bytes;
            ++info.polygons;
            info.points += count;
        }
        m_ListBytes += pos - offset;
        if (m_ListBytes > m_Size)
            return "has overlapping polygon lists";
        m_Records += info.polygons + 1;
        m_Points += info.points;
        m_Lists.emplace(offset, info);
        m_ListOrder.push_back(offset);
        return nullptr;
    }
};

size_t AlignUp(size_t v)
{
    return (v + 15) & ~size_t(15);
}

size_t AlignLine(size_t v)
{
    return (v + 63) & ~size_t(63);
}

FPLANE ReadPlane(const uint8_t* p)
{
    FPLANE plane;
    plane.a = LoadLEFloat(p);
    plane.b = LoadLEFloat(p + 4);
    plane.c = LoadLEFloat(p + 8);
    plane.d = LoadLEFloat(p + 12);
    return plane;
}

FVEC3 ReadVec(const uint8_t* p)
{
    return FVEC3(LoadLEFloat(p), LoadLEFloat(p + 4), LoadLEFloat(p + 8));
}

void GrowBox(FVEC3& boxMin, FVEC3& boxMax, const FVEC3& low, const FVEC3& high)
{
    boxMin = FVEC3(std::fmin(boxMin.x, low.x), std::fmin(boxMin.y, low.y), std::fmin(boxMin.z, low.z));
    boxMax = FVEC3(std::fmax(boxMax.x, high.x), std::fmax(boxMax.y, high.y), std::fmax(boxMax.z, high.z));
}

// The box of an entry: of the points a sweep's contact with its polygon may
// lie on. A contact lies on the polygon's edges, or in its plane and inside
// its outline as the plane's steepest axis is dropped; the points may lie
// off the plane, by as much as the furthest of them: the box of the points,
// widened by that and their rounding along that axis (the sweep's own
// rounding widens its box: SweepWalk::m_Stray). A polygon whose points are
// not all finite or whose normal is not of unit length takes the box of its
// bound sphere and its points, as a sweep reaches a polygon only inside its
// bound.
void BoundEntry(const FBSPPOLY& p, const FPLANE& plane, FVEC3& boxMin, FVEC3& boxMax)
{
    // A normal not of unit length moves a contact off the plane by as much
    // as the sphere's radius times the difference.
    bool finite = p.count > 0 && std::fabs(1.0f - LengthSquared(plane.Normal())) <= 1e-5f;
    float off = 0.0f, largest = 0.0f;
    for (uint32_t k = 0; k < p.count; ++k)
    {
        const FVEC3& q = p.points[k];
        finite = finite && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
        off = std::fmax(off, std::fabs(plane.Distance(q)));
        largest = std::fmax(largest, std::fmax(std::fabs(q.x), std::fmax(std::fabs(q.y), std::fabs(q.z))));
    }
    const float steepest = std::fmax(std::fabs(plane.a), std::fmax(std::fabs(plane.b), std::fabs(plane.c)));
    const float margin = (off + 0.01f + largest * 1e-5f) / steepest;
    if (finite && std::isfinite(margin))
    {
        boxMin = p.points[0];
        boxMax = p.points[0];
        for (uint32_t k = 1; k < p.count; ++k)
            GrowBox(boxMin, boxMax, p.points[k], p.points[k]);
        boxMin = boxMin - FVEC3(margin, margin, margin);
        boxMax = boxMax + FVEC3(margin, margin, margin);
        return;
    }
    const float r = p.boundValue > 0.0f ? std::sqrt(p.boundValue) : 0.0f;
    boxMin = p.boundCentre - FVEC3(r, r, r);
    boxMax = p.boundCentre + FVEC3(r, r, r);
    for (uint32_t k = 0; k < p.count; ++k)
        GrowBox(boxMin, boxMax, p.points[k], p.points[k]);
}

// A coordinate in the tree's steps. Rounding to nearest never reverses two
// coordinates' order, so rounding the steps outwards keeps every box that
// meets another meeting it.
float Steps(float x, float origin, float scale)
{
    return (x - origin) * scale;
}

// Steps are clamped to the span (a NaN counts as 0: a sweep with one meets
// no polygon wherever it walks) and rounded down or up.
float ClampSteps(float steps)
{
    const float above = 0.0f < steps ? steps : 0.0f;
    return above < kMaxStep ? above : kMaxStep;
}

uint32_t StepDown(float steps)
{
    return uint32_t(ClampSteps(steps));
}

uint32_t StepUp(float steps)
{
    const float clamped = ClampSteps(steps);
    const uint32_t whole = uint32_t(clamped);
    return whole + (float(whole) < clamped ? 1u : 0u);
}

// std::fmax without the library call: a NaN gives way to the other value.
float Larger(float a, float b)
{
    return a > b || b != b ? a : b;
}

// The lower and higher of a capsule's end coordinates, without the library
// calls of std::fmin and std::fmax: a NaN end gives way to the start.
float Lower(float start, float end)
{
    return end < start ? end : start;
}

float Higher(float start, float end)
{
    return end > start ? end : start;
}

// An entry's box in steps while the sweep's tree is built.
struct EntryBox
{
    uint16_t low[3];
    uint16_t high[3];
    uint32_t entry;

    uint32_t Centre(int32_t axis) const { return uint32_t(low[axis]) + high[axis]; }
};

// Splits count into width parts (a power of two) by halving.
void SplitEvenly(uint32_t count, uint32_t* parts, uint32_t width)
{
    if (width == 1)
    {
        parts[0] = count;
        return;
    }
    const uint32_t lower = count / 2;
    SplitEvenly(lower, parts, width / 2);
    SplitEvenly(count - lower, parts + width / 2, width / 2);
}

// How a node over count entries splits them: into leaves of four (the last
// maybe fewer) where kSweepWidth leaves hold them all; else into
// kSweepWidth parts, a whole number of leaves each but the last, each a
// node or, for up to four entries, a leaf. Returns the number of parts.
uint32_t SplitParts(uint32_t count, uint32_t parts[kSweepWidth])
{
    const uint32_t leaves = (count + 3) / 4;
    if (leaves <= kSweepWidth)
    {
        for (uint32_t k = 0; k < leaves; ++k)
            parts[k] = std::min(4u, count - 4 * k);
        return leaves;
    }
    uint32_t leafParts[kSweepWidth];
    SplitEvenly(leaves, leafParts, kSweepWidth);
    uint32_t left = count;
    for (uint32_t k = 0; k + 1 < kSweepWidth; ++k)
    {
        parts[k] = 4 * leafParts[k];
        left -= parts[k];
    }
    parts[kSweepWidth - 1] = left;
    return kSweepWidth;
}

// What a sweep tree takes for a number of entries. Its shape follows from
// that number alone, so the tree's block is sized before it is built.
struct SweepShape
{
    uint32_t nodes = 0;
    uint32_t leaves = 0;
};

void AddSweepShape(uint32_t count, SweepShape& shape)
{
    ++shape.nodes;
    uint32_t parts[kSweepWidth];
    const uint32_t partCount = SplitParts(count, parts);
    for (uint32_t k = 0; k < partCount; ++k)
    {
        if (parts[k] <= 4)
            ++shape.leaves;
        else
            AddSweepShape(parts[k], shape);
    }
}

// The root is a node even over one entry; no entries, no nodes.
SweepShape SweepShapeFor(uint32_t count)
{
    SweepShape shape;
    if (count)
        AddSweepShape(count, shape);
    return shape;
}

// Entries in order along an axis; ties go by the entry's own order.
struct AlongAxis
{
    int32_t axis;

    bool operator()(const EntryBox& a, const EntryBox& b) const
    {
        const uint32_t ca = a.Centre(axis), cb = b.Centre(axis);
        return ca < cb || (ca == cb && a.entry < b.entry);
    }
};

// The axis the entries' centres spread widest on.
int32_t WidestAxis(const EntryBox* boxes, uint32_t count)
{
    uint32_t lowest[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX}, highest[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            lowest[axis] = std::min(lowest[axis], boxes[i].Centre(axis));
            highest[axis] = std::max(highest[axis], boxes[i].Centre(axis));
        }
    int32_t axis = 0;
    for (int32_t a = 1; a < 3; ++a)
        if (highest[a] - lowest[a] > highest[axis] - lowest[axis])
            axis = a;
    return axis;
}

// Puts the entries in width parts of the given sizes (width a power of two)
// by halving, each half along the axis it spreads widest on.
void SplitInto(EntryBox* boxes, const uint32_t* parts, uint32_t width)
{
    if (width == 1)
        return;
    uint32_t lower = 0, count = 0;
    for (uint32_t k = 0; k < width; ++k)
    {
        lower += k < width / 2 ? parts[k] : 0;
        count += parts[k];
    }
    std::nth_element(boxes, boxes + lower, boxes + count, AlongAxis{WidestAxis(boxes, count)});
    SplitInto(boxes, parts, width / 2);
    SplitInto(boxes + lower, parts + width / 2, width / 2);
}

// Puts a few entries in order along the axis they spread widest on.
void SortAlong(EntryBox* boxes, uint32_t count)
{
    std::sort(boxes, boxes + count, AlongAxis{WidestAxis(boxes, count)});
}

class SweepTreeBuilder
{
public:
    // slots receives the entry each leaf place holds (kNoEntry for none).
    SweepTreeBuilder(EntryBox* boxes, FBSPSweepNode* nodes, uint32_t* slots)
        : m_Boxes(boxes), m_Nodes(nodes), m_Slots(slots)
    {
    }

    void BuildRoot(uint32_t count)
    {
        m_NextNode = 1;
        Build(0, 0, count);
    }

    static constexpr uint32_t kNoEntry = UINT32_MAX;

private:
    // Fills node index over count entries from first on, then the nodes
    // among its children, which take places side by side as its leaves do.
    void Build(uint32_t index, uint32_t first, uint32_t count)
    {
        FBSPSweepNode& node = m_Nodes[index];
        node = FBSPSweepNode{};
        uint32_t parts[kSweepWidth];
        const uint32_t partCount = SplitParts(count, parts);
        EntryBox* boxes = m_Boxes + first;
        if (partCount < kSweepWidth)
            SortAlong(boxes, count);
        else
            SplitInto(boxes, parts, kSweepWidth);
        // The parts in the node's order: nodes, then leaves.
        uint32_t starts[kSweepWidth], sizes[kSweepWidth];
        uint32_t children = 0;
        for (int32_t pass = 0; pass < 2; ++pass)
        {
            uint32_t at = first;
            for (uint32_t k = 0; k < partCount; ++k)
            {
                if ((parts[k] > 4) == (pass == 0))
                {
                    starts[children] = at;
                    sizes[children++] = parts[k];
                }
                at += parts[k];
            }
            if (pass == 0)
                node.nodes = uint8_t(children);
        }
        node.children = uint8_t(children);
        node.firstNode = m_NextNode;
        node.firstLeaf = m_NextLeaf;
        m_NextNode += node.nodes;
        m_NextLeaf += children - node.nodes;
        for (uint32_t k = 0; k < kSweepWidth; ++k)
        {
            // No child: a box no capsule's box meets but one spanning the
            // whole tree, and the node's count of children ends before it.
            uint16_t low[3] = {uint16_t(kMaxStep), uint16_t(kMaxStep), uint16_t(kMaxStep)};
            uint16_t high[3] = {0, 0, 0};
            for (uint32_t i = k < children ? starts[k] : 0; k < children && i < starts[k] + sizes[k]; ++i)
                for (int32_t a = 0; a < 3; ++a)
                {
                    low[a] = std::min(low[a], m_Boxes[i].low[a]);
                    high[a] = std::max(high[a], m_Boxes[i].high[a]);
                }
            for (int32_t a = 0; a < 3; ++a)
            {
                node.box[a * kSweepWidth + k] = int16_t(int32_t(low[a]) - 32768);
                node.box[(3 + a) * kSweepWidth + k] = int16_t(32767 - int32_t(high[a]));
            }
        }
        for (uint32_t k = node.nodes; k < children; ++k)
        {
            const uint32_t leaf = node.firstLeaf + k - node.nodes;
            for (uint32_t i = 0; i < 4; ++i)
                m_Slots[leaf * 4 + i] = i < sizes[k] ? m_Boxes[starts[k] + i].entry : kNoEntry;
        }
        for (uint32_t k = 0; k < node.nodes; ++k)
            Build(node.firstNode + k, starts[k], sizes[k]);
    }

    EntryBox* m_Boxes;
    FBSPSweepNode* m_Nodes;
    uint32_t* m_Slots;
    uint32_t m_NextNode = 0;
    uint32_t m_NextLeaf = 0;
};

// Fills the sweep's tree: its nodes, leaves and entries (as SweepShapeFor
// the tree's entry count, four entries to a leaf), and the subtree sizes.
void BuildSweepTree(FBSPTree* tree, FBSPSweepNode* nodes, FBSPSweepLeaf* leaves, FBSPSweepEntry* entries,
                    uint32_t* subtreeSizes)
{
    for (uint32_t i = tree->nodeCount; i-- > 0;)
    {
        const FBSPNode& node = tree->nodes[i];
        subtreeSizes[i] = 1 + (node.frontChild ? subtreeSizes[i + 1] : 0) +
                          (node.backChild ? subtreeSizes[node.backChild - tree->nodes] : 0);
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < tree->nodeCount; ++i)
        for (const FBSPPOLY* list : {tree->nodes[i].frontList, tree->nodes[i].backList})
            for (const FBSPPOLY* p = (list && list->count) ? list : nullptr; p; p = NextPolygon(p))
                ++count;
    OwnedVector<FVEC3> centres(count, FVEC3(0.0f, 0.0f, 0.0f), OwnedAllocator<FVEC3>("ReadFBSPTree"));
    OwnedVector<float> radii(count, 0.0f, OwnedAllocator<float>("ReadFBSPTree"));
    OwnedVector<FBSPSweepEntry> looseEntries(count, FBSPSweepEntry{},
                                             OwnedAllocator<FBSPSweepEntry>("ReadFBSPTree"));
    OwnedVector<FPLANE> planes(count, FPLANE{}, OwnedAllocator<FPLANE>("ReadFBSPTree"));
    OwnedVector<FVEC3> boxMin(count, FVEC3(0.0f, 0.0f, 0.0f), OwnedAllocator<FVEC3>("ReadFBSPTree"));
    OwnedVector<FVEC3> boxMax(count, FVEC3(0.0f, 0.0f, 0.0f), OwnedAllocator<FVEC3>("ReadFBSPTree"));
    FVEC3 rootMin(FLT_MAX, FLT_MAX, FLT_MAX), rootMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    uint32_t at = 0;
    for (uint32_t i = 0; i < tree->nodeCount; ++i)
        for (uint32_t side = 0; side < 2; ++side)
        {
            const FBSPNode& node = tree->nodes[i];
            const FBSPPOLY* list = side ? node.backList : node.frontList;
            for (const FBSPPOLY* p = (list && list->count) ? list : nullptr; p; p = NextPolygon(p), ++at)
            {
                centres[at] = p->boundCentre;
                radii[at] = p->boundValue > 0.0f ? std::sqrt(p->boundValue) : 0.0f;
                FBSPSweepEntry& entry = looseEntries[at];
                planes[at] = side ? node.backPlane : node.plane;
                for (uint32_t k = 0; k < p->count && p->count <= 4; ++k)
                {
                    entry.points[k] = p->points[k];
                    GetSegmentEdge(p->points[k], p->points[k + 1 == p->count ? 0 : k + 1], entry.edges[k]);
                }
                entry.polygon = uint32_t(p - tree->polygons);
                entry.nodeSide = i * 2 + side;
                entry.surface = p->surface;
                entry.count = p->count;
                BoundEntry(*p, planes[at], boxMin[at], boxMax[at]);
                GrowBox(rootMin, rootMax, boxMin[at], boxMax[at]);
            }
        }
    // The steps span the box of every entry; a coordinate outside it takes
    // the nearest end.
    float origin[3] = {0.0f, 0.0f, 0.0f}, scale[3] = {1.0f, 1.0f, 1.0f};
    const float low[3] = {rootMin.x, rootMin.y, rootMin.z};
    const float high[3] = {rootMax.x, rootMax.y, rootMax.z};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        if (std::isfinite(low[axis]) && low[axis] <= high[axis])
            origin[axis] = low[axis];
        const float perUnit = kMaxStep / (high[axis] - origin[axis]);
        if (perUnit > 0.0f && perUnit < FLT_MAX)
            scale[axis] = perUnit;
    }
    tree->sweepOrigin = FVEC3(origin[0], origin[1], origin[2]);
    tree->sweepScale = FVEC3(scale[0], scale[1], scale[2]);
    if (count == 0)
        return;
    OwnedVector<EntryBox> boxes(count, EntryBox{}, OwnedAllocator<EntryBox>("ReadFBSPTree"));
    for (uint32_t i = 0; i < count; ++i)
    {
        const float from[3] = {boxMin[i].x, boxMin[i].y, boxMin[i].z};
        const float to[3] = {boxMax[i].x, boxMax[i].y, boxMax[i].z};
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            boxes[i].low[axis] = uint16_t(StepDown(Steps(from[axis], origin[axis], scale[axis])));
            boxes[i].high[axis] = uint16_t(StepUp(Steps(to[axis], origin[axis], scale[axis])));
        }
        boxes[i].entry = i;
    }
    const uint32_t slotCount = tree->sweepLeafCount * 4;
    OwnedVector<uint32_t> slots(slotCount, SweepTreeBuilder::kNoEntry,
                                OwnedAllocator<uint32_t>("ReadFBSPTree"));
    SweepTreeBuilder builder(boxes.data(), nodes, slots.data());
    builder.BuildRoot(count);
    const float none = std::numeric_limits<float>::quiet_NaN();
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        const uint32_t entry = slots[i];
        FBSPSweepLeaf& leaf = leaves[i / 4];
        const FVEC3 centre = entry != SweepTreeBuilder::kNoEntry ? centres[entry] : FVEC3(none, none, none);
        leaf.x[i % 4] = centre.x;
        leaf.y[i % 4] = centre.y;
        leaf.z[i % 4] = centre.z;
        leaf.radius[i % 4] = entry != SweepTreeBuilder::kNoEntry ? radii[entry] : 0.0f;
        const FPLANE plane = entry != SweepTreeBuilder::kNoEntry ? planes[entry] : FPLANE{};
        leaf.a[i % 4] = plane.a;
        leaf.b[i % 4] = plane.b;
        leaf.c[i % 4] = plane.c;
        leaf.d[i % 4] = plane.d;
        entries[i] = entry != SweepTreeBuilder::kNoEntry ? looseEntries[entry] : FBSPSweepEntry{};
    }
}

// ---------------------------------------------------------------- walks

// Each polygon of a list whose surface the query does not exclude.
template <class Visit> void VisitList(const FBSPPOLY* list, Visit visit)
{
    if (!list)
        return;
    for (const FBSPPOLY* p = list->count ? list : nullptr; p; p = NextPolygon(p))
        if (!SurfaceExcluded(p->surface, s_Query.excluded))
            visit(*p);
}

void VisitSphereList(const FBSPPOLY* list, const FPLANE& plane)
{
    VisitList(list,
              [&plane](const FBSPPOLY& p)
              {
                  if (!s_Query.sphere.Overlaps(p))
                      return;
                  s_Query.called = 1;
                  if (FBSPPolygonCallback callback = GetSweepCallback())
                      callback(&p, plane.a, plane.b, plane.c, plane.d, &s_Query.sphere);
              });
}

// The sphere query walks the planes alone.
void WalkSphere(const FBSPNode* node)
{
    while (node)
    {
        const int32_t side = s_Query.sphere.ClassifyPlane(node->plane);
        if (side == 1)
            node = node->frontChild;
        else if (side == -1)
            node = node->backChild;
        else
        {
            VisitSphereList(node->frontList, node->plane);
            VisitSphereList(node->backList, node->backPlane);
            WalkSphere(node->frontChild);
            node = node->backChild;
        }
    }
}

// Starts fetching a record's cache lines from memory.
template <class T> void Fetch(const T* record)
{
    for (size_t at = 0; at < sizeof(T); at += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(record) + at);
}

// A sweep through the tree's own sweep tree. The polygons it tests, the tests
// and the hit it records are those of sweeping every polygon of every node in
// the collision tree's walk order (at a node its front list, its back list,
// then the side the sweep starts on and then the other) and keeping the
// first of the nearest hits: the walk passes over only what the sweep cannot
// reach, and of two hits at the same distance keeps the one that order meets
// first, whichever it tested first.
class SweepWalk
{
public:
    SweepWalk(const FBSPTree* tree, SWEEPQUERY& query, uint32_t excluded)
        : m_Tree(tree), m_Query(query), m_Excluded(excluded), m_HadHit(query.hitPolygon != nullptr)
    {
        m_Reach.Set(query);
        const FVEC3& start = m_Reach.start;
        const float scale = Larger(Larger(std::fabs(start.x), std::fabs(start.y)), std::fabs(start.z)) +
                            m_Reach.length + query.start.radius;
        m_Stray = 0.02f + scale * 2e-5f;
        SetBox();
    }

    void Walk()
    {
        const FBSPSweepNode* const nodes = m_Tree->sweepNodes;
        uint32_t waiting[kWaitingRoom];
        waiting[0] = 0;
        uint32_t waitingCount = 1;
        while (waitingCount)
        {
            const FBSPSweepNode& node = nodes[waiting[--waitingCount]];
            const uint32_t meets = Meets(node);
            // The child nodes wait and are fetched from memory now; the
            // leaves are tested a few at a time, once their memory has come.
            for (uint32_t left = meets & ((1u << node.nodes) - 1u); left; left &= left - 1)
            {
                const uint32_t child = node.firstNode + uint32_t(__builtin_ctz(left));
                Fetch(nodes + child);
                waiting[waitingCount++] = child;
            }
            for (uint32_t left = meets >> node.nodes; left; left &= left - 1)
            {
                const uint32_t leaf = node.firstLeaf + uint32_t(__builtin_ctz(left));
                Fetch(m_Tree->sweepLeaves + leaf);
                m_Leaves[m_LeafCount++] = leaf;
            }
            if (m_LeafCount > kLeafRoom - kSweepWidth)
                TestLeaves();
        }
        TestLeaves();
        if (m_Best)
            Record();
    }

private:
    // Taking a node adds at most kSweepWidth - 1 waiting nodes, and the tree
    // is at most 10 nodes deep: there are fewer than 2 to the 25th leaves
    // (the reader refuses more entries) and each level down holds an eighth
    // as many below a node.
    static constexpr uint32_t kWaitingRoom = (kSweepWidth - 1) * 10 + 1;
    // Leaves found and not yet tested.
    static constexpr uint32_t kLeafRoom = 32;

    // The box round the capsule in the tree's steps, kept as the nodes keep
    // their children's, widened by m_Stray; and the capsule's lanes.
    void SetBox()
    {
        const SWEEPREACH& reach = m_Reach;
#if defined(__SSE2__)
        const float start[3] = {reach.start.x, reach.start.y, reach.start.z};
        const float direction[3] = {reach.direction.x, reach.direction.y, reach.direction.z};
        const float end[3] = {reach.end.x, reach.end.y, reach.end.z};
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            m_Lanes.start[axis] = _mm_set1_ps(start[axis]);
            m_Lanes.direction[axis] = _mm_set1_ps(direction[axis]);
            m_Lanes.end[axis] = _mm_set1_ps(end[axis]);
        }
        m_Lanes.length = _mm_set1_ps(reach.length);
        m_Lanes.radius = _mm_set1_ps(reach.radius);
        m_Lanes.minusRadius = _mm_set1_ps(-reach.radius);
#endif
        const float r = reach.radius + m_Stray;
        const float low[3] = {Lower(reach.start.x, reach.end.x) - r, Lower(reach.start.y, reach.end.y) - r,
                              Lower(reach.start.z, reach.end.z) - r};
        const float high[3] = {Higher(reach.start.x, reach.end.x) + r, Higher(reach.start.y, reach.end.y) + r,
                               Higher(reach.start.z, reach.end.z) + r};
        const FVEC3& origin = m_Tree->sweepOrigin;
        const FVEC3& scale = m_Tree->sweepScale;
        const float from[3] = {origin.x, origin.y, origin.z};
        const float per[3] = {scale.x, scale.y, scale.z};
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t stepLow = int32_t(StepDown(Steps(low[axis], from[axis], per[axis])));
            const int32_t stepHigh = int32_t(StepUp(Steps(high[axis], from[axis], per[axis])));
#if defined(__SSE2__)
            _mm_store_si128(reinterpret_cast<__m128i*>(m_Box + axis * kSweepWidth),
                            _mm_set1_epi16(int16_t(stepHigh - 32768)));
            _mm_store_si128(reinterpret_cast<__m128i*>(m_Box + (3 + axis) * kSweepWidth),
                            _mm_set1_epi16(int16_t(32767 - stepLow)));
#else
            for (uint32_t k = 0; k < kSweepWidth; ++k)
            {
                m_Box[axis * kSweepWidth + k] = int16_t(stepHigh - 32768);
                m_Box[(3 + axis) * kSweepWidth + k] = int16_t(32767 - stepLow);
            }
#endif
        }
    }

    // Bit k set when the capsule's box meets child k's.
    uint32_t Meets(const FBSPSweepNode& node) const
    {
#if defined(__SSE2__)
        static_assert(kSweepWidth == 8);
        const __m128i* box = reinterpret_cast<const __m128i*>(node.box);
        const __m128i* mine = reinterpret_cast<const __m128i*>(m_Box);
        const __m128i beyond = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(_mm_load_si128(box), _mm_load_si128(mine)),
                                      _mm_cmpgt_epi16(_mm_load_si128(box + 1), _mm_load_si128(mine + 1))),
                         _mm_or_si128(_mm_cmpgt_epi16(_mm_load_si128(box + 2), _mm_load_si128(mine + 2)),
                                      _mm_cmpgt_epi16(_mm_load_si128(box + 3), _mm_load_si128(mine + 3)))),
            _mm_or_si128(_mm_cmpgt_epi16(_mm_load_si128(box + 4), _mm_load_si128(mine + 4)),
                         _mm_cmpgt_epi16(_mm_load_si128(box + 5), _mm_load_si128(mine + 5))));
        const uint32_t misses = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(beyond, beyond))) & 0xffu;
#else
        uint32_t misses = 0;
        for (uint32_t lane = 0; lane < 6 * kSweepWidth; ++lane)
            misses |= uint32_t(node.box[lane] > m_Box[lane]) << (lane % kSweepWidth);
#endif
        return ((1u << node.children) - 1u) & ~misses;
    }

    // Tests the leaves found so far, then the entries in them the capsule
    // may reach, all fetched from memory at once; those the path comes to
    // first are tested first.
    void TestLeaves()
    {
        uint32_t slots[4 * kLeafRoom];
        float order[4 * kLeafRoom];
        uint32_t count = 0;
        for (uint32_t i = 0; i < m_LeafCount; ++i)
        {
            const uint32_t leaf = m_Leaves[i];
            alignas(16) float along[4];
            for (uint32_t reached = Reached(m_Tree->sweepLeaves[leaf], along); reached;
                 reached &= reached - 1)
            {
                const uint32_t k = uint32_t(__builtin_ctz(reached));
                const FBSPSweepEntry* entry = m_Tree->sweepEntries + leaf * 4 + k;
                Fetch(entry);
                uint32_t at = count++;
                for (; at > 0 && order[at - 1] > along[k]; --at)
                {
                    slots[at] = slots[at - 1];
                    order[at] = order[at - 1];
                }
                slots[at] = leaf * 4 + k;
                order[at] = along[k];
            }
        }
        m_LeafCount = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            const FBSPSweepLeaf& leaf = m_Tree->sweepLeaves[slots[i] / 4];
            const uint32_t k = slots[i] % 4;
            // A hit found since may have brought the capsule's end nearer.
            if (m_Best && !m_Reach.ReachesSphere(FVEC3(leaf.x[k], leaf.y[k], leaf.z[k]), leaf.radius[k]))
                continue;
            Test(leaf, k, m_Tree->sweepEntries[slots[i]]);
        }
    }

    // Bit k set when entry k of the leaf may be met: the capsule reaches its
    // bound sphere (SWEEPREACH::ReachesSphere), meets its plane
    // (SWEEPREACH::ClassifyPlane finds 0, as the collision tree's walk reads
    // a list only then) and the sweep moves against its face (the first test
    // of SweepSphereMeetsPlane). along[k] receives how far along the path the
    // sphere's centre lies, less its radius.
    uint32_t Reached(const FBSPSweepLeaf& leaf, float along[4]) const
    {
#if defined(__SSE2__)
        const Lanes& lanes = m_Lanes;
        const __m128 x = _mm_load_ps(leaf.x), y = _mm_load_ps(leaf.y), z = _mm_load_ps(leaf.z);
        const __m128 sx = lanes.start[0], sy = lanes.start[1], sz = lanes.start[2];
        const __m128 dx = lanes.direction[0], dy = lanes.direction[1], dz = lanes.direction[2];
        __m128 t =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, sx), dx), _mm_mul_ps(_mm_sub_ps(y, sy), dy)),
                       _mm_mul_ps(_mm_sub_ps(z, sz), dz));
        _mm_store_ps(along, _mm_sub_ps(t, _mm_load_ps(leaf.radius)));
        t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), lanes.length);
        const __m128 ex = _mm_sub_ps(x, _mm_add_ps(sx, _mm_mul_ps(dx, t)));
        const __m128 ey = _mm_sub_ps(y, _mm_add_ps(sy, _mm_mul_ps(dy, t)));
        const __m128 ez = _mm_sub_ps(z, _mm_add_ps(sz, _mm_mul_ps(dz, t)));
        const __m128 far = _mm_add_ps(lanes.radius, _mm_load_ps(leaf.radius));
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
        const uint32_t spheres = uint32_t(_mm_movemask_ps(_mm_cmple_ps(d2, _mm_mul_ps(far, far))));
        if (!spheres)
            return 0;
        const __m128 a = _mm_load_ps(leaf.a), b = _mm_load_ps(leaf.b), c = _mm_load_ps(leaf.c),
                     d = _mm_load_ps(leaf.d);
        const __m128 atStart =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, sx), _mm_mul_ps(b, sy)), _mm_mul_ps(c, sz)), d);
        const __m128 atEnd =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, lanes.end[0]), _mm_mul_ps(b, lanes.end[1])),
                                  _mm_mul_ps(c, lanes.end[2])),
                       d);
        const __m128 r = lanes.radius, minusR = lanes.minusRadius;
        const __m128 front = _mm_and_ps(_mm_cmpgt_ps(atStart, r), _mm_cmpgt_ps(atEnd, r));
        const __m128 behind = _mm_and_ps(_mm_cmplt_ps(atStart, minusR), _mm_cmplt_ps(atEnd, minusR));
        const __m128 facing = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, dx), _mm_mul_ps(b, dy)), _mm_mul_ps(c, dz));
        const __m128 away = _mm_cmpge_ps(facing, _mm_setzero_ps());
        const uint32_t passed = uint32_t(_mm_movemask_ps(_mm_or_ps(_mm_or_ps(front, behind), away)));
        return spheres & ~passed;
#else
        uint32_t reached = 0;
        for (uint32_t k = 0; k < 4; ++k)
        {
            const FVEC3 centre(leaf.x[k], leaf.y[k], leaf.z[k]);
            const FPLANE plane{leaf.a[k], leaf.b[k], leaf.c[k], leaf.d[k]};
            along[k] = Dot(centre - m_Reach.start, m_Reach.direction) - leaf.radius[k];
            reached |=
                uint32_t(m_Reach.ReachesSphere(centre, leaf.radius[k]) && m_Reach.ClassifyPlane(plane) == 0 &&
                         Dot(plane.Normal(), m_Reach.direction) < 0.0f)
                << k;
        }
        return reached;
#endif
    }

    // The polygon sweep of entry k of the leaf (SweepSphereAgainstPolygon's
    // tests: the plane, the path bound against the polygon's bound, the
    // face), unless the query excludes its surface; a hit is kept when it is
    // the nearest so far or as near and met first in the walk order.
    void Test(const FBSPSweepLeaf& leaf, uint32_t k, const FBSPSweepEntry& entry)
    {
        const FPLANE plane{leaf.a[k], leaf.b[k], leaf.c[k], leaf.d[k]};
        FVEC3 contact;
        float distance;
        if (!SweepSphereMeetsPlane(m_Query.start, m_Query.direction, plane, contact, distance) ||
            !m_Query.pathBound.OverlapsBound(FVEC3(leaf.x[k], leaf.y[k], leaf.z[k]), leaf.radius[k]) ||
            SurfaceExcluded(entry.surface, m_Excluded))
            return;
        FBSPPOLY kept{};
        kept.count = entry.count;
        kept.points = entry.points;
        const bool small = entry.count <= 4;
        SWEEPFACEHIT hit;
        if (!SweepSphereFaceHitFrom(m_Query.start, m_Query.direction, m_Query.length, plane,
                                    small ? kept : m_Tree->polygons[entry.polygon],
                                    small ? entry.edges : nullptr, contact, hit))
            return;
        if (m_Best ? !(hit.distance < m_Hit.distance ||
                       (hit.distance == m_Hit.distance && MeetsFirst(entry, *m_Best)))
                   : m_HadHit && !(hit.distance < m_Query.hitDistance))
            return;
        m_Best = &entry;
        m_Hit = hit;
        // Only hits as near are kept from now on, whose contacts lie on the
        // path before this one: the capsule ends here.
        const float length = Larger(hit.distance, 0.0f);
        if (length < m_Reach.length)
        {
            m_Reach.length = length;
            m_Reach.end = m_Reach.start + m_Reach.direction * length;
            SetBox();
        }
    }

    // Whether the collision tree's walk order meets a before b.
    bool MeetsFirst(const FBSPSweepEntry& a, const FBSPSweepEntry& b) const
    {
        if (a.nodeSide != b.nodeSide)
            return Earlier(a.nodeSide, b.nodeSide);
        // One list: its own order.
        return a.polygon < b.polygon;
    }

    bool Earlier(uint32_t aNodeSide, uint32_t bNodeSide) const
    {
        const uint32_t a = aNodeSide >> 1, b = bNodeSide >> 1;
        if (a == b)
            return aNodeSide < bNodeSide;
        const uint32_t* sizes = m_Tree->sweepSubtreeSizes;
        // Down from the root to the node below which they part.
        uint32_t at = 0;
        for (;;)
        {
            // A node's lists come before the nodes below it.
            if (a == at)
                return true;
            if (b == at)
                return false;
            const FBSPNode& node = m_Tree->nodes[at];
            const uint32_t frontEnd = node.frontChild ? at + 1 + sizes[at + 1] : at + 1;
            const bool aFront = a < frontEnd, bFront = b < frontEnd;
            if (aFront == bFront)
            {
                at = aFront ? at + 1 : uint32_t(node.backChild - m_Tree->nodes);
                continue;
            }
            const bool backFirst = node.plane.Distance(m_Query.start.centre) < 0.0f;
            return aFront != backFirst;
        }
    }

    // The nearest hit, recorded as the polygon sweep records it, naming the
    // node's plane.
    void Record()
    {
        const FBSPNode& node = m_Tree->nodes[m_Best->nodeSide >> 1];
        m_Query.hitDistance = m_Hit.distance;
        m_Query.contact = m_Hit.contact;
        m_Query.contactAtStart = m_Hit.contact - m_Query.direction * m_Hit.distance;
        m_Query.hitPlane = (m_Best->nodeSide & 1) ? &node.backPlane : &node.plane;
        m_Query.hitKind = SWEEPHIT_FBSPPOLY;
        m_Query.hit = 1;
        m_Query.startedInside = m_Hit.inside;
        m_Query.hitPolygon = &m_Tree->polygons[m_Best->polygon];
    }

    const FBSPTree* m_Tree;
    SWEEPQUERY& m_Query;
    uint32_t m_Excluded;
    // A polygon hit the query held before: only nearer ones replace it.
    bool m_HadHit;
    // What the sweep can reach, shortened to its nearest hit.
    SWEEPREACH m_Reach{};
    // How far a contact may lie outside its entry's box by the sweep's own
    // rounding: its distance from the plane, which moves it along the
    // plane's steepest axis by at most 1.8 times as much (the box holds
    // what the polygon's points lie off the plane and their rounding).
    float m_Stray = 0.0f;
#if defined(__SSE2__)
    // The capsule's values in all four lanes, for the leaves' tests.
    struct Lanes
    {
        __m128 start[3];
        __m128 direction[3];
        __m128 end[3];
        __m128 length;
        __m128 radius;
        __m128 minusRadius;
    };
    Lanes m_Lanes;
#endif
    alignas(16) int16_t m_Box[6 * kSweepWidth] = {};
    uint32_t m_Leaves[kLeafRoom];
    uint32_t m_LeafCount = 0;
    const FBSPSweepEntry* m_Best = nullptr;
    SWEEPFACEHIT m_Hit{};
};

int32_t SegmentSide(const FPLANE& plane, const FVEC3& p)
{
    const float d = plane.Distance(p);
    return d > kSideTolerance ? 1 : (d < -kSideTolerance ? -1 : 0);
}

bool TestSegmentList(const FBSPPOLY* list, const FPLANE& plane, const FPLANE& recorded)
{
    if (!list || !list->count)
        return false;
    FVEC3 point;
    float t;
    if (!plane.IntersectSegment(s_Query.start, s_Query.end, point, t))
        return false;
    for (const FBSPPOLY* p = FindPolygonContainingPoint(plane, list, point); p;)
    {
        if (!SurfaceExcluded(p->surface, s_Query.excluded))
        {
            s_SegmentHit.polygon = p;
            s_SegmentHit.point = point;
            s_SegmentHit.t = t;
            s_SegmentHit.plane = recorded;
            return true;
        }
        const FBSPPOLY* next = NextPolygon(p);
        p = next ? FindPolygonContainingPoint(plane, next, point) : nullptr;
    }
    return false;
}

bool WalkSegment(const FBSPNode* node)
{
    if (!node)
        return false;
    const int32_t sa = SegmentSide(node->plane, s_Query.start);
    const int32_t sb = SegmentSide(node->plane, s_Query.end);
    if (sa == sb && sa != 0)
        return WalkSegment(sa > 0 ? node->frontChild : node->backChild);
    const bool startFront = node->plane.Distance(s_Query.start) > kSideTolerance;
    if (s_Query.excluded & FBSP_BOTH_FACES)
    {
        if (WalkSegment(startFront ? node->frontChild : node->backChild))
            return true;
        const bool listHit = startFront ? (TestSegmentList(node->frontList, node->plane, node->plane) ||
                                           TestSegmentList(node->backList, node->backPlane, node->plane))
                                        : (TestSegmentList(node->backList, node->backPlane, node->plane) ||
                                           TestSegmentList(node->frontList, node->plane, node->plane));
        return listHit || WalkSegment(startFront ? node->backChild : node->frontChild);
    }
    if (!startFront)
        return WalkSegment(node->backChild) ||
               TestSegmentList(node->backList, node->backPlane, node->backPlane) ||
               WalkSegment(node->frontChild);
    return WalkSegment(node->frontChild) || TestSegmentList(node->frontList, node->plane, node->plane) ||
           WalkSegment(node->backChild);
}

uint32_t CountListPolygons(const FBSPPOLY* list, uint32_t* points)
{
    uint32_t n = 0;
    for (const FBSPPOLY* p = (list && list->count) ? list : nullptr; p; p = NextPolygon(p))
    {
        ++n;
        *points += p->count;
    }
    return n;
}

} // namespace

// ---------------------------------------------------------------- reading

size_t SkipFBSPTreeInMemory(const uint8_t* data, size_t size)
{
    if (!data || size < FBSPTREE_HEADER_BYTES)
        return 0;
    const uint32_t imageSize = LoadLE32(data + 4);
    if (size - FBSPTREE_HEADER_BYTES < imageSize)
        return 0;
    return FBSPTREE_HEADER_BYTES + size_t(imageSize);
}

FBSPTree* ReadFBSPTreeFromMemory(const uint8_t* data, size_t size, size_t* used)
{
    if (used)
        *used = 0;
    const size_t blockBytes = SkipFBSPTreeInMemory(data, size);
    if (blockBytes == 0)
    {
        ReportError("ReadFBSPTree - collision tree block is truncated");
        return nullptr;
    }
    const uint8_t* image = data + FBSPTREE_HEADER_BYTES;
    const uint32_t imageSize = uint32_t(blockBytes - FBSPTREE_HEADER_BYTES);

    ImageScan scan(image, imageSize);
    if (const char* error = scan.Run())
    {
        ReportError("ReadFBSPTree - collision tree %s", error);
        return nullptr;
    }

    // The sweep takes an entry for each polygon of each node's lists. Lists
    // that many nodes share could make far more than the image holds
    // polygons (each at least 32 bytes): such a tree is refused.
    uint64_t entryCount = 0;
    for (uint32_t offset : scan.m_NodeOffsets)
        for (uint32_t field = 16; field < 24; field += 4)
            if (const uint32_t list = LoadLE32(image + offset + field))
                entryCount += scan.m_Lists.at(list).polygons;
    if (entryCount > imageSize / 32)
    {
        ReportError("ReadFBSPTree - collision tree shares its polygon lists too widely");
        return nullptr;
    }
    const SweepShape shape = SweepShapeFor(uint32_t(entryCount));

    // The nodes' place is aligned once the block's address is known; the
    // block holds room for it. Every part after the nodes starts on a cache
    // line too (the nodes are multiples of 64 bytes).
    const size_t headerBytes = sizeof(FBSPTree) + alignof(FBSPNode) - 1;
    const size_t nodeCount = scan.m_NodeOffsets.size();
    const size_t nodeBytes = AlignLine(sizeof(FBSPNode) * nodeCount);
    const size_t sweepNodeBytes = AlignLine(sizeof(FBSPSweepNode) * size_t(shape.nodes));
    const size_t sweepLeafBytes = AlignLine(sizeof(FBSPSweepLeaf) * size_t(shape.leaves));
    const size_t sweepEntryBytes = AlignLine(sizeof(FBSPSweepEntry) * 4 * size_t(shape.leaves));
    const size_t sizeBytes = AlignLine(sizeof(uint32_t) * nodeCount);
    const size_t polygonBytes = AlignUp(sizeof(FBSPPOLY) * size_t(scan.m_Records));
    const size_t total = headerBytes + nodeBytes + sweepNodeBytes + sweepLeafBytes + sweepEntryBytes +
                         sizeBytes + polygonBytes + sizeof(FVEC3) * size_t(scan.m_Points);
    uint8_t* block = TrackedNewArray<uint8_t>("ReadFBSPTree", FBSPTREE_MEMCAT, total).release();
    if (!block)
    {
        ReportError("ReadFBSPTree - Out of memory");
        return nullptr;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    const size_t nodesAt =
        ((base + sizeof(FBSPTree) + alignof(FBSPNode) - 1) & ~uintptr_t(alignof(FBSPNode) - 1)) - base;
    const size_t sweepNodesAt = nodesAt + nodeBytes;
    const size_t sweepLeavesAt = sweepNodesAt + sweepNodeBytes;
    const size_t sweepEntriesAt = sweepLeavesAt + sweepLeafBytes;
    const size_t sizesAt = sweepEntriesAt + sweepEntryBytes;
    const size_t polygonsAt = sizesAt + sizeBytes;
    const size_t pointsAt = polygonsAt + polygonBytes;
    FBSPTree* tree = new (FBSPTREE_MEMCAT, block) FBSPTree{};
    tree->nodes = reinterpret_cast<FBSPNode*>(block + nodesAt);
    tree->polygons = reinterpret_cast<FBSPPOLY*>(block + polygonsAt);
    tree->points = reinterpret_cast<FVEC3*>(block + pointsAt);
    FBSPSweepNode* sweepNodes = reinterpret_cast<FBSPSweepNode*>(block + sweepNodesAt);
    FBSPSweepLeaf* sweepLeaves = reinterpret_cast<FBSPSweepLeaf*>(block + sweepLeavesAt);
    FBSPSweepEntry* sweepEntries = reinterpret_cast<FBSPSweepEntry*>(block + sweepEntriesAt);
    uint32_t* subtreeSizes = reinterpret_cast<uint32_t*>(block + sizesAt);
    tree->sweepNodes = sweepNodes;
    tree->sweepLeaves = sweepLeaves;
    tree->sweepEntries = sweepEntries;
    tree->sweepSubtreeSizes = subtreeSizes;
    tree->sweepLeafCount = shape.leaves;
    tree->nodeCount = uint32_t(scan.m_NodeOffsets.size());
    tree->polygonRecordCount = scan.m_Records;
    tree->pointCount = scan.m_Points;
    tree->blockBytes = uint32_t(total);

    FVEC3* nextPoint = tree->points;
    for (uint32_t listOffset : scan.m_ListOrder)
    {
        const ListInfo& info = scan.m_Lists.at(listOffset);
        FBSPPOLY* out = tree->polygons + info.firstRecord;
        const uint8_t* p = image + listOffset;
        for (uint32_t i = 0; i < info.polygons; ++i, ++out)
        {
            out->count = LoadLE16(p);
            out->surface = LoadLE16(p + 2);
            out->boundCentre = ReadVec(p + 4);
            out->boundValue = LoadLEFloat(p + 16);
            out->points = nextPoint;
            p += FBSPPOLY_HEADER_BYTES;
            for (uint32_t k = 0; k < out->count; ++k, p += FBSPPOLY_POINT_BYTES)
                *nextPoint++ = ReadVec(p);
        }
        *out = FBSPPOLY{};
    }

    auto list = [&](uint32_t offset) -> const FBSPPOLY*
    { return offset ? tree->polygons + scan.m_Lists.at(offset).firstRecord : nullptr; };
    auto child = [&](uint32_t offset) -> const FBSPNode*
    { return offset ? tree->nodes + scan.m_NodeIndex.at(offset) : nullptr; };
    for (uint32_t i = 0; i < tree->nodeCount; ++i)
    {
        const uint8_t* n = image + scan.m_NodeOffsets[i];
        FBSPNode& node = tree->nodes[i];
        node.plane = ReadPlane(n);
        node.plane.Flip(node.backPlane);
        node.frontList = list(LoadLE32(n + 16));
        node.backList = list(LoadLE32(n + 20));
        node.backChild = child(LoadLE32(n + 24));
        node.frontChild = child(LoadLE32(n + 28));
        MarkPolygonSurfaces(node.frontList);
        MarkPolygonSurfaces(node.backList);
    }
    tree->root = tree->nodes;
    BuildSweepTree(tree, sweepNodes, sweepLeaves, sweepEntries, subtreeSizes);
    if (used)
        *used = blockBytes;
    return tree;
}

FBSPTree* ReadFBSPTree(CFileCache2* file)
{
    int32_t unused = 0;
    FileReadInt32(&unused, file);
    uint32_t imageSize = 0;
    if (FileRead(&imageSize, 4, 1, file) != 1)
    {
        ReportError("ReadFBSPTree - collision tree block is truncated");
        return nullptr;
    }
    OwnedVector<uint8_t> block{OwnedAllocator<uint8_t>("ReadFBSPTree")};
    block.resize(FBSPTREE_HEADER_BYTES);
    StoreLE32(block.data(), uint32_t(unused));
    StoreLE32(block.data() + 4, imageSize);
    constexpr uint32_t kPiece = 65536;
    for (uint32_t left = imageSize; left > 0;)
    {
        const uint32_t want = left < kPiece ? left : kPiece;
        const size_t at = block.size();
        block.resize(at + want);
        if (FileRead(block.data() + at, 1, want, file) != want)
        {
            ReportError("ReadFBSPTree - collision tree block is truncated");
            return nullptr;
        }
        left -= want;
    }
    return ReadFBSPTreeFromMemory(block.data(), block.size(), nullptr);
}

void SkipFBSPTree(CFileCache2* file)
{
    int32_t unused = 0;
    FileReadInt32(&unused, file);
    uint32_t imageSize = 0;
    if (FileRead(&imageSize, 4, 1, file) == 1)
        FileRead(nullptr, 1, imageSize, file);
}

void FreeFBSPTree(FBSPTree* tree)
{
    if (!tree)
        return;
    uint8_t* block = reinterpret_cast<uint8_t*>(tree);
    TrackedDeleteArray("FreeFBSPTree", block);
}

// ---------------------------------------------------------------- sizes

uint32_t PolygonListSize(const FBSPPOLY* list)
{
    if (!list)
        return 0;
    uint32_t bytes = 0;
    for (const FBSPPOLY* p = list->count ? list : nullptr; p; p = NextPolygon(p))
        bytes += FBSPPOLY_HEADER_BYTES + FBSPPOLY_POINT_BYTES * p->count;
    return (bytes + 4 + 15) & ~15u;
}

uint32_t FBSPTreeSize(const FBSPNode* node, uint32_t start)
{
    while (node)
    {
        start += FBSPNODE_BYTES + PolygonListSize(node->frontList) + PolygonListSize(node->backList);
        start = FBSPTreeSize(node->frontChild, start);
        node = node->backChild;
    }
    return start;
}

void GetFBSPTreeStats(const FBSPTree* tree, FBSPTREESTATS* stats)
{
    *stats = FBSPTREESTATS{};
    if (!tree || !tree->root)
        return;
    for (uint32_t i = 0; i < tree->nodeCount; ++i)
    {
        const FBSPNode& n = tree->nodes[i];
        ++stats->nodes;
        stats->polygons += CountListPolygons(n.frontList, &stats->points);
        stats->polygons += CountListPolygons(n.backList, &stats->points);
    }
    stats->bytes = FBSPTreeSize(tree->root, 0);
}

// ---------------------------------------------------------------- surfaces

void SetFBSPSurfaceHooks(FBSPSurfaceFlagsFn flags, FBSPSurfaceMarkFn mark)
{
    s_SurfaceFlags = flags;
    s_SurfaceMark = mark;
}

void MarkPolygonSurfaces(const FBSPPOLY* list)
{
    if (!s_SurfaceMark || !list)
        return;
    for (const FBSPPOLY* p = list->count ? list : nullptr; p; p = NextPolygon(p))
        s_SurfaceMark(p->surface);
}

// ---------------------------------------------------------------- queries

void QueryFBSPTreeSphere(const FBSPTree* tree, const BSPHERE& sphere, int32_t* called, uint32_t excludedFlags)
{
    // A callback may ask the trees again: the walk it interrupts goes on
    // with its own state.
    const QueryState outer = s_Query;
    s_Query = QueryState{};
    s_Query.sphere = sphere;
    s_Query.excluded = excludedFlags;
    if (tree)
        WalkSphere(tree->root);
    if (called)
        *called = s_Query.called;
    s_Query = outer;
}

void QueryFBSPTreeSphere2(const FBSPTree* tree, SWEEPQUERY& query, uint32_t excludedFlags)
{
    if (!tree || tree->sweepLeafCount == 0)
        return;
    SweepWalk walk(tree, query, excludedFlags);
    walk.Walk();
}

const FBSPPOLY* QueryFBSPTreeSegment(const FBSPTree* tree, const FVEC3& start, const FVEC3& end,
                                     uint32_t excludedFlags)
{
    const QueryState outer = s_Query;
    s_Query = QueryState{};
    s_Query.start = start;
    s_Query.end = end;
    s_Query.excluded = excludedFlags;
    s_SegmentHit = FBSPSEGMENTHIT{};
    if (tree)
        WalkSegment(tree->root);
    s_Query = outer;
    return s_SegmentHit.polygon;
}

const FBSPSEGMENTHIT& GetFBSPTreeSegmentHit()
{
    return s_SegmentHit;
}
