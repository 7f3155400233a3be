#include "Tessaro3/Core/geometry/BSPTree.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/Files.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <vector>

// What the sweep walk reads of a node, all on one cache line: the plane, the
// bounds of the polygons of the node and of the nodes below it and those of
// the node's own polygons, both in whole steps (rounded outwards, so a box
// only grows; low above high when there are none), the children and the lists.
struct alignas(64) FBSPSweepNode
{
    FPLANE plane;
    uint16_t low[3];
    uint16_t high[3];
    uint16_t listLow[3];
    uint16_t listHigh[3];
    // The back child's index (0 for none: the root is no node's child), with
    // kFrontFollows set when the front child is the next node.
    uint32_t links;
    // The first record of the front and back lists in the tree's polygons,
    // kNoList for an empty list.
    uint32_t front;
    uint32_t back;
};
static_assert(sizeof(FBSPSweepNode) == 64);

namespace
{

constexpr float kSideTolerance = 0.0001f;
constexpr uint32_t kFrontFollows = 0x80000000u;
constexpr uint32_t kNoList = 0xffffffffu;
// The steps a box coordinate may take.
constexpr float kMaxStep = 65535.0f;

FBSPSurfaceFlagsFn s_SurfaceFlags = nullptr;
FBSPSurfaceMarkFn s_SurfaceMark = nullptr;

// Working state of one query; the walks are not reentrant.
struct QueryState
{
    uint32_t excluded = 0;
    BSPHERE sphere{};
    SWEEPQUERY* sweep = nullptr;
    // For a sweep: what it can reach, which culls nodes and polygons far more
    // tightly than its path bound while leaving its result as it is.
    SWEEPREACH reach{};
    int32_t called = 0;
    // The box round a sweep's capsule (its radius holds the rounding margin)
    // in the tree's steps, rounded outwards.
    uint32_t stepLow[3] = {0, 0, 0};
    uint32_t stepHigh[3] = {0, 0, 0};
    const FBSPTree* tree = nullptr;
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

// The box of a node's polygons (min above max for none): their bound spheres,
// which the polygon tests go by, and their points.
void BoundLists(const FBSPNode& node, FVEC3& boxMin, FVEC3& boxMax)
{
    boxMin = FVEC3(FLT_MAX, FLT_MAX, FLT_MAX);
    boxMax = FVEC3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const FBSPPOLY* list : {node.frontList, node.backList})
        for (const FBSPPOLY* p = (list && list->count) ? list : nullptr; p; p = NextPolygon(p))
        {
            const float r = p->boundValue > 0.0f ? std::sqrt(p->boundValue) : 0.0f;
            GrowBox(boxMin, boxMax, p->boundCentre - FVEC3(r, r, r), p->boundCentre + FVEC3(r, r, r));
            for (uint32_t k = 0; k < p->count; ++k)
                GrowBox(boxMin, boxMax, p->points[k], p->points[k]);
        }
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

// Fills the sweep walk's records of the nodes, which lie depth first with
// each node's children after it: the subtree boxes gather from the last node
// back to the root.
void BuildSweepRecords(FBSPTree* tree, FBSPSweepNode* sweepNodes)
{
    const uint32_t count = tree->nodeCount;
    OwnedVector<FVEC3> boxMin(count, FVEC3(0.0f, 0.0f, 0.0f), OwnedAllocator<FVEC3>("ReadFBSPTree"));
    OwnedVector<FVEC3> boxMax(count, FVEC3(0.0f, 0.0f, 0.0f), OwnedAllocator<FVEC3>("ReadFBSPTree"));
    OwnedVector<FVEC3> listMin(count, FVEC3(0.0f, 0.0f, 0.0f), OwnedAllocator<FVEC3>("ReadFBSPTree"));
    OwnedVector<FVEC3> listMax(count, FVEC3(0.0f, 0.0f, 0.0f), OwnedAllocator<FVEC3>("ReadFBSPTree"));
    auto listStart = [tree](const FBSPPOLY* list)
    { return list && list->count ? uint32_t(list - tree->polygons) : kNoList; };
    for (uint32_t i = count; i-- > 0;)
    {
        const FBSPNode& node = tree->nodes[i];
        FBSPSweepNode& record = sweepNodes[i];
        BoundLists(node, listMin[i], listMax[i]);
        boxMin[i] = listMin[i];
        boxMax[i] = listMax[i];
        for (const FBSPNode* child : {node.frontChild, node.backChild})
            if (child)
            {
                const size_t c = size_t(child - tree->nodes);
                if (boxMin[c].x <= boxMax[c].x)
                    GrowBox(boxMin[i], boxMax[i], boxMin[c], boxMax[c]);
            }
        record.plane = node.plane;
        record.front = listStart(node.frontList);
        record.back = listStart(node.backList);
        record.links = node.backChild ? uint32_t(node.backChild - tree->nodes) : 0u;
        if (node.frontChild)
            record.links |= kFrontFollows;
    }
    // The steps span the root's box; a coordinate outside it takes the
    // nearest end.
    float origin[3] = {0.0f, 0.0f, 0.0f}, scale[3] = {1.0f, 1.0f, 1.0f};
    const float rootMin[3] = {boxMin[0].x, boxMin[0].y, boxMin[0].z};
    const float rootMax[3] = {boxMax[0].x, boxMax[0].y, boxMax[0].z};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        if (std::isfinite(rootMin[axis]) && rootMin[axis] <= rootMax[axis])
            origin[axis] = rootMin[axis];
        const float perUnit = kMaxStep / (rootMax[axis] - origin[axis]);
        if (perUnit > 0.0f && perUnit < FLT_MAX)
            scale[axis] = perUnit;
    }
    tree->sweepOrigin = FVEC3(origin[0], origin[1], origin[2]);
    tree->sweepScale = FVEC3(scale[0], scale[1], scale[2]);
    for (uint32_t i = 0; i < count; ++i)
    {
        auto steps = [&](const FVEC3& boxLow, const FVEC3& boxHigh, uint16_t* low, uint16_t* high)
        {
            const float from[3] = {boxLow.x, boxLow.y, boxLow.z};
            const float to[3] = {boxHigh.x, boxHigh.y, boxHigh.z};
            for (int32_t axis = 0; axis < 3; ++axis)
            {
                low[axis] = uint16_t(StepDown(Steps(from[axis], origin[axis], scale[axis])));
                high[axis] = uint16_t(StepUp(Steps(to[axis], origin[axis], scale[axis])));
            }
        };
        steps(boxMin[i], boxMax[i], sweepNodes[i].low, sweepNodes[i].high);
        steps(listMin[i], listMax[i], sweepNodes[i].listLow, sweepNodes[i].listHigh);
    }
}

// The box round the capsule a sweep moves through, in the tree's steps.
void SetSweepBox()
{
    const SWEEPREACH& reach = s_Query.reach;
    const float low[3] = {Lower(reach.start.x, reach.end.x) - reach.radius,
                          Lower(reach.start.y, reach.end.y) - reach.radius,
                          Lower(reach.start.z, reach.end.z) - reach.radius};
    const float high[3] = {Higher(reach.start.x, reach.end.x) + reach.radius,
                           Higher(reach.start.y, reach.end.y) + reach.radius,
                           Higher(reach.start.z, reach.end.z) + reach.radius};
    const FVEC3& origin = s_Query.tree->sweepOrigin;
    const FVEC3& scale = s_Query.tree->sweepScale;
    const float from[3] = {origin.x, origin.y, origin.z};
    const float per[3] = {scale.x, scale.y, scale.z};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        s_Query.stepLow[axis] = StepDown(Steps(low[axis], from[axis], per[axis]));
        s_Query.stepHigh[axis] = StepUp(Steps(high[axis], from[axis], per[axis]));
    }
}

// A sweep that has recorded a hit keeps only nearer ones, whose contacts lie
// on the path before it: the capsule ends there.
void ShortenSweep(float hitDistance)
{
    SWEEPREACH& reach = s_Query.reach;
    const float length = std::fmax(hitDistance, 0.0f);
    if (!(length < reach.length))
        return;
    reach.length = length;
    reach.end = reach.start + reach.direction * length;
    SetSweepBox();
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

// Sweeps a list's polygons with the plane as they face; a hit names the
// node's own copy of that plane. The polygons lie in the plane, and a polygon
// sweep begins with the sweep against its plane: where that finds no contact
// (the sweep moves along or away from the face, or has passed it) none of the
// list's polygons is read.
void VisitSweepList(uint32_t list, const FPLANE& plane, const FPLANE& recorded)
{
    if (list == kNoList)
        return;
    FVEC3 contact;
    float distance;
    if (!SweepSphereMeetsPlane(s_Query.sweep->start, s_Query.sweep->direction, plane, contact, distance))
        return;
    VisitList(s_Query.tree->polygons + list,
              [&plane, &recorded](const FBSPPOLY& p)
              {
                  if (s_Query.reach.Reaches(p) && SweepSphereAgainstPolygon(*s_Query.sweep, plane, p, 1))
                  {
                      s_Query.sweep->hitPlane = &recorded;
                      ShortenSweep(s_Query.sweep->hitDistance);
                  }
              });
}

// What the sweep walk compares at every node, held apart from the query
// state so that it stays in registers; taken again after each hit.
struct SweepBounds
{
    SWEEPREACH reach;
    uint32_t low[3];
    uint32_t high[3];

    void Take()
    {
        reach = s_Query.reach;
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            low[axis] = s_Query.stepLow[axis];
            high[axis] = s_Query.stepHigh[axis];
        }
    }
    // Whether the box round the capsule meets a box in steps: six
    // comparisons and one branch.
    bool Meet(const uint16_t* boxLow, const uint16_t* boxHigh) const
    {
        return (boxLow[0] <= high[0]) & (boxHigh[0] >= low[0]) & (boxLow[1] <= high[1]) &
               (boxHigh[1] >= low[1]) & (boxLow[2] <= high[2]) & (boxHigh[2] >= low[2]);
    }
};

// A sweep passes over every node whose subtree box its capsule's box misses,
// and reads a node's polygons only where the capsule straddles the plane and
// its box meets theirs (a sweep reaches a polygon only inside its bound
// sphere, which the node's list box holds). Where it straddles the plane it
// walks the side it starts on first: the nearer hits lie there, and each hit
// shortens what is left to walk. The other side waits on a stack, at most one
// node for each level of the tree.
void WalkSweep()
{
    const FBSPTree* const tree = s_Query.tree;
    const FBSPSweepNode* const nodes = tree->sweepNodes;
    uint32_t waiting[FBSPTREE_MAX_DEPTH];
    uint32_t waitingCount = 0;
    SweepBounds bounds;
    bounds.Take();
    uint32_t index = 0;
    for (;;)
    {
        const FBSPSweepNode& node = nodes[index];
        uint32_t next = 0;
        if (bounds.Meet(node.low, node.high))
        {
            const uint32_t back = node.links & ~kFrontFollows;
            const uint32_t front = (node.links & kFrontFollows) ? index + 1 : 0u;
            // The back child's fetch from memory starts while this node is
            // classified (the front one is next to it).
            __builtin_prefetch(nodes + back);
            // One side for a capsule wholly on it; where the capsule straddles
            // the plane, the side it starts on first.
            const int32_t side = bounds.reach.ClassifyPlane(node.plane);
            const bool backFirst = node.plane.Distance(bounds.reach.start) < 0.0f;
            next = (side == 0 ? backFirst : side < 0) ? back : front;
            if (side == 0)
            {
                if (bounds.Meet(node.listLow, node.listHigh))
                {
                    const FBSPNode& full = tree->nodes[index];
                    VisitSweepList(node.front, node.plane, full.plane);
                    FPLANE backPlane;
                    node.plane.Flip(backPlane);
                    VisitSweepList(node.back, backPlane, full.backPlane);
                    bounds.Take();
                }
                const uint32_t later = backFirst ? front : back;
                waiting[waitingCount] = later;
                waitingCount += later != 0;
            }
        }
        if (next)
            index = next;
        else if (waitingCount)
            index = waiting[--waitingCount];
        else
            return;
    }
}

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

    // The nodes' place is aligned once the block's address is known; the
    // block holds room for it.
    const size_t headerBytes = sizeof(FBSPTree) + alignof(FBSPNode) - 1;
    const size_t nodeCount = scan.m_NodeOffsets.size();
    const size_t nodeBytes = AlignUp(sizeof(FBSPNode) * nodeCount);
    const size_t sweepNodeBytes = AlignUp(sizeof(FBSPSweepNode) * nodeCount);
    const size_t polygonBytes = AlignUp(sizeof(FBSPPOLY) * size_t(scan.m_Records));
    const size_t total =
        headerBytes + nodeBytes + sweepNodeBytes + polygonBytes + sizeof(FVEC3) * size_t(scan.m_Points);
    uint8_t* block = TrackedNewArray<uint8_t>("ReadFBSPTree", FBSPTREE_MEMCAT, total).release();
    if (!block)
    {
        ReportError("ReadFBSPTree - Out of memory");
        return nullptr;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    const size_t nodesAt =
        ((base + sizeof(FBSPTree) + alignof(FBSPNode) - 1) & ~uintptr_t(alignof(FBSPNode) - 1)) - base;
    // Node records are multiples of 64 bytes: the sweep records start on a
    // cache line too.
    const size_t sweepNodesAt = nodesAt + nodeBytes;
    const size_t polygonsAt = sweepNodesAt + sweepNodeBytes;
    const size_t pointsAt = polygonsAt + polygonBytes;
    FBSPTree* tree = new (FBSPTREE_MEMCAT, block) FBSPTree{};
    tree->nodes = reinterpret_cast<FBSPNode*>(block + nodesAt);
    tree->polygons = reinterpret_cast<FBSPPOLY*>(block + polygonsAt);
    tree->points = reinterpret_cast<FVEC3*>(block + pointsAt);
    FBSPSweepNode* sweepNodes = reinterpret_cast<FBSPSweepNode*>(block + sweepNodesAt);
    tree->sweepNodes = sweepNodes;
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
    BuildSweepRecords(tree, sweepNodes);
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
    const QueryState outer = s_Query;
    s_Query = QueryState{};
    s_Query.sphere = query.pathBound;
    s_Query.sweep = &query;
    s_Query.reach.Set(query);
    s_Query.excluded = excludedFlags;
    s_Query.tree = tree;
    if (tree && tree->sweepNodes)
    {
        SetSweepBox();
        WalkSweep();
    }
    s_Query = outer;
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
