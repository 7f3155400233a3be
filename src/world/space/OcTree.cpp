/*
 * Builds a zone's octree over its static instances, saves and loads it as bytes, and finds the
 * leaves that a sphere, a view volume or a segment may touch. A build gathers world boxes, splits
 * cubes in an index-linked work list, then copies that list into the zone's flat node array and
 * fills the leaves with instance pointers. A loaded tree holds only instance numbers in its
 * leaves, so ResolveLeafIndices must run before they name instances. The sphere and view walks
 * share one static state, so a callback must not start another of them.
 */
#include "world/space/OcTree.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "render/ViewVolume.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Zone.h"

#include <cmath>

namespace
{
// Children are linked by index because the vector may move its elements as it grows; -1 marks a
// leaf.
struct BuildNode
{
    float half;
    FVEC3 centre;
    int32_t firstChild;
};

// The world box is worked out once per instance, since Split and FillLeaf test it against many
// cubes.
struct StaticBox
{
    CEnvInstance* instance;
    FVEC3 minimum;
    FVEC3 maximum;
};

using BuildNodes = std::vector<BuildNode, OwnedAllocator<BuildNode>>;
using StaticBoxes = std::vector<StaticBox, OwnedAllocator<StaticBox>>;

// Walk state: one walk at a time, on the main thread.
struct WalkState
{
    OcLeafCallback callback = nullptr;
    void* user = nullptr;
    FVEC3 point{0, 0, 0};
    float radius = 0.0f;
    const CViewVolume* volume = nullptr;
    FVEC3 camera{0, 0, 0};
    // Set just before each view callback; the sphere walk leaves the last value in place.
    int32_t straddle = 0;
};
WalkState s_Walk;

// Touching counts as overlap, so a box ending on a shared face is listed on both sides of it. With
// centre.x 0 and half 10, a box starting at x = 10 still overlaps on that axis.
bool BoxOverlapsCube(const StaticBox& box, const FVEC3& centre, float half)
{
    return box.minimum.x <= centre.x + half && box.maximum.x >= centre.x - half &&
           box.minimum.y <= centre.y + half && box.maximum.y >= centre.y - half &&
           box.minimum.z <= centre.z + half && box.maximum.z >= centre.z - half;
}

void CollectStatic(CEnvInstance* instance, StaticBoxes& out, int32_t depth)
{
    // The starting instance is exempt from this test; below it, a movable or hierarchical instance
    // drops out with its whole subtree.
    if (depth > 0 && (instance->IsMovable() || (instance->m_Flags & EIFLAG_HIERARCHICAL)))
        return;
    StaticBox box{instance, {}, {}};
    // An instance without a usable box is left out, but its children are still visited.
    if (GetInstanceWorldBox(instance, box.minimum, box.maximum))
        out.push_back(box);
    for (CEnvInstance* child = instance->m_pFirstChild; child; child = child->m_pNextSibling)
        CollectStatic(child, out, depth + 1);
}

// Divides a cube only if more than three boxes overlap it. A leaf can still hold more when the
// size, depth or node limit stops the split.
void Split(BuildNodes& nodes, size_t index, int32_t depth, const StaticBoxes& boxes)
{
    // Copied, because push_back below can reallocate the vector and leave references into it
    // dangling.
    const float half = nodes[index].half;
    const FVEC3 centre = nodes[index].centre;
    // A cube of exactly OCTREE_MIN_SPLIT is still split. Room for eight children is checked up
    // front, so a node gets all eight or none.
    if (half < OCTREE_MIN_SPLIT || depth >= OCTREE_MAX_DEPTH || nodes.size() + 8 > OCTREE_MAX_NODES)
        return;
    int32_t overlapping = 0;
    for (const StaticBox& box : boxes)
        if (BoxOverlapsCube(box, centre, half) && ++overlapping > 3)
            break;
    if (overlapping <= 3)
        return;
    const size_t first = nodes.size();
    nodes[index].firstChild = int32_t(first);
    const float quarter = half * 0.5f;
    // Bits 0, 1 and 2 of k pick the upper x, y and z half: k = 5 is high x, low y, high z.
    // FindLeaf computes the same number, so the two must change together. All eight are added
    // before any is split, which keeps siblings adjacent.
    for (int32_t k = 0; k < 8; k++)
        nodes.push_back(BuildNode{quarter,
                                  centre + FVEC3((k & 1) ? quarter : -quarter, (k & 2) ? quarter : -quarter,
                                                 (k & 4) ? quarter : -quarter),
                                  -1});
    for (int32_t k = 0; k < 8; k++)
        Split(nodes, first + size_t(k), depth + 1, boxes);
}

// Counts first so that the array is allocated at its exact size. An empty leaf succeeds and gets
// no OcLeaf; 0 means an allocation failed.
int32_t FillLeaf(COcTree& node, const StaticBoxes& boxes)
{
    uint32_t count = 0;
    for (const StaticBox& box : boxes)
        count += BoxOverlapsCube(box, node.m_Centre, node.m_HalfSize);
    if (count == 0)
        return 1;
    TrackedPtr<OcLeaf> leaf = TrackedNew<OcLeaf>("COcTree::PopulateLeafNodes", MEMCAT_DEFAULT);
    TrackedArray<CEnvInstance*> entries =
        TrackedNewArray<CEnvInstance*>("COcTree::PopulateLeafNodes", MEMCAT_DEFAULT, count);
    if (!leaf || !entries)
        return 0;
    uint32_t at = 0;
    for (const StaticBox& box : boxes)
        if (BoxOverlapsCube(box, node.m_Centre, node.m_HalfSize))
            entries[at++] = box.instance;
    leaf->count = count;
    leaf->entries = entries.release();
    // Null numbers tell ResolveLeafIndices that this leaf already holds pointers.
    leaf->numbers = nullptr;
    node.m_pLeaf = leaf.release();
    return 1;
}

bool Finite(float v)
{
    return std::isfinite(v);
}

// The arrays go before the leaf that holds their addresses. The instances are not owned by the
// leaf and are left alone.
void FreeLeaf(OcLeaf*& leaf)
{
    if (!leaf)
        return;
    TrackedDeleteArray("COcTree::~COcTree", leaf->entries);
    TrackedDeleteArray("COcTree::~COcTree", leaf->numbers);
    TrackedDelete("COcTree::~COcTree", leaf);
}

// Tests the point against the cube grown by the radius, which is looser than a true sphere test
// near corners. For a cube of half-size 10 at the origin and radius 5, the point (14, 14, 14)
// passes although the corner is about 6.9 away.
void VisitSphereNode(COcTree* node)
{
    for (;;)
    {
        const float h = node->m_HalfSize;
        const FVEC3& c = node->m_Centre;
        const FVEC3& p = s_Walk.point;
        const float r = s_Walk.radius;
        // Negating the whole acceptance test makes a NaN position or radius end the walk here.
        if (!(c.x - h - r + 0.0001f <= p.x && p.x <= c.x + h + r + 0.0001f && c.y - h - r + 0.0001f <= p.y &&
              p.y <= c.y + h + r + 0.0001f && c.z - h - r + 0.0001f <= p.z && p.z <= c.z + h + r + 0.0001f))
            return;
        if (node->IsLeaf())
        {
            // Leaves without contents are reported too, so the callback must cope with them.
            s_Walk.callback(node, s_Walk.user);
            return;
        }
        COcTree* children = node->m_pChildren;
        // Seven children recurse; the eighth takes over this frame through the loop.
        for (int32_t k = 0; k < 7; k++)
            VisitSphereNode(&children[k]);
        node = &children[7];
    }
}

void AppendNode(const COcTree* base, const COcTree& node, OcBytes& out)
{
    uint8_t bytes[OCTREE_NODE_BYTES];
    StoreLE32(bytes, 0);
    // Links are byte offsets from the start of the node array: children starting at index 9 give 9
    // * 24 = 216. Zero can mean "no children" because the root sits at offset 0 and is nobody's
    // child.
    StoreLE32(bytes + 4, node.m_pChildren ? uint32_t((node.m_pChildren - base) * OCTREE_NODE_BYTES) : 0u);
    StoreLEFloat(bytes + 8, node.m_HalfSize);
    StoreLEFloat(bytes + 12, node.m_Centre.x);
    StoreLEFloat(bytes + 16, node.m_Centre.y);
    StoreLEFloat(bytes + 20, node.m_Centre.z);
    out.insert(out.end(), bytes, bytes + OCTREE_NODE_BYTES);
}

// The position never passes size, so size - at cannot wrap.
struct LeafReader
{
    const uint8_t* data;
    size_t size;
    size_t at;
    const char* fileName;
};

// Reads nodes parent first, then children 0 to 7, matching WriteLeafData. Inner nodes have a count
// word as well. On failure the leaves read so far stay attached, and the caller removes the tree.
int32_t ReadLeafData(COcTree& node, LeafReader& reader)
{
    if (reader.size - reader.at < 4)
    {
        LogError("COcTree::ReadInLeafData", "octree file %s: leaf data is cut short", reader.fileName);
        return 0;
    }
    const uint32_t count = LoadLE32(reader.data + reader.at);
    reader.at += 4;
    // Dividing the bytes left avoids multiplying an unchecked count, which could overflow, and it
    // also bounds the allocation below by the size of the data.
    if (count > (reader.size - reader.at) / 4)
    {
        LogError("COcTree::ReadInLeafData",
                 "octree file %s: a leaf lists %u instances, more than the file holds", reader.fileName,
                 count);
        return 0;
    }
    if (count > 0)
    {
        TrackedPtr<OcLeaf> leaf = TrackedNew<OcLeaf>("COcTree::ReadInLeafData", MEMCAT_DEFAULT);
        TrackedArray<uint32_t> numbers =
            TrackedNewArray<uint32_t>("COcTree::ReadInLeafData", MEMCAT_DEFAULT, count);
        if (!leaf || !numbers)
        {
            LogError("COcTree::ReadInLeafData", "octree file %s: no memory for a leaf of %u instances",
                     reader.fileName, count);
            return 0;
        }
        for (uint32_t i = 0; i < count; i++)
            numbers[i] = LoadLE32(reader.data + reader.at + 4 * size_t(i));
        reader.at += 4 * size_t(count);
        leaf->count = count;
        // Null until ResolveLeafIndices turns the numbers into pointers.
        leaf->entries = nullptr;
        leaf->numbers = numbers.release();
        node.m_pLeaf = leaf.release();
    }
    if (node.m_pChildren)
        for (int32_t k = 0; k < 8; k++)
            if (!ReadLeafData(node.m_pChildren[k], reader))
                return 0;
    return 1;
}
} // namespace

COcTree::~COcTree()
{
    FreeLeaf(m_pLeaf);
}

// Descends by comparing with each centre; a coordinate equal to the centre goes to the lower side.
// There is no bounds check, so a point outside the cube still ends in some leaf, and callers that
// care must test or clip first.
COcTree* COcTree::FindLeaf(const FVEC3& point)
{
    COcTree* node = this;
    while (node->m_pChildren)
    {
        const int32_t k = (point.x > node->m_Centre.x) + 2 * (point.y > node->m_Centre.y) +
                          4 * (point.z > node->m_Centre.z);
        node = &node->m_pChildren[k];
    }
    return node;
}

int32_t COcTree::ContainsPoint(const FVEC3& point) const
{
    const float h = m_HalfSize;
    return point.x >= m_Centre.x - h && point.x <= m_Centre.x + h && point.y >= m_Centre.y - h &&
           point.y <= m_Centre.y + h && point.z >= m_Centre.z - h && point.z <= m_Centre.z + h;
}

void COcTree::VisitSphere(const FVEC3& point, float radius, OcLeafCallback callback, void* user)
{
    s_Walk.callback = callback;
    s_Walk.user = user;
    s_Walk.point = point;
    s_Walk.radius = radius;
    VisitSphereNode(this);
}

// Meaningful inside a view callback, where it tells whether the current leaf may cross a plane of
// the volume or holds the camera.
int32_t COcTree::GetStraddle()
{
    return s_Walk.straddle;
}

void COcTree::VisitViewVolume(const CViewVolume& volume, const FVEC3& camera, OcLeafCallback callback,
                              void* user)
{
    s_Walk.callback = callback;
    s_Walk.user = user;
    // Only the address is kept, so the volume must outlive the walk.
    s_Walk.volume = &volume;
    s_Walk.camera = camera;
    VisitViewNode();
}

void COcTree::VisitViewNode()
{
    // A cube holding the camera skips the plane tests and counts as straddling; its children are
    // still tested one by one.
    int32_t straddles = ContainsPoint(s_Walk.camera);
    if (!straddles)
    {
        // Half the cube's diagonal, the square root of 3 times the half-size, so the test works on
        // the enclosing sphere. With half-size 10 the reach is 17.32: a centre at distance -18 is
        // culled, 18 is fully inside that plane, and -5 straddles it.
        const float reach = m_HalfSize * 1.7320508f;
        const CViewVolume& volume = *s_Walk.volume;
        const int32_t planes =
            volume.m_PlaneCount < VIEWVOLUME_MAX_PLANES ? volume.m_PlaneCount : VIEWVOLUME_MAX_PLANES;
        for (int32_t i = 0; i < planes; i++)
        {
            const float s = volume.m_Planes[i].Distance(m_Centre);
            if (std::fabs(s) > reach)
            {
                if (s < 0.0f)
                    return;
            }
            else
                straddles = 1;
        }
    }
    if (m_pChildren)
    {
        for (int32_t k = 0; k < 8; k++)
            m_pChildren[k].VisitViewNode();
        return;
    }
    // Unlike the sphere walk, empty leaves are not reported.
    if (!m_pLeaf)
        return;
    s_Walk.straddle = straddles;
    s_Walk.callback(this, s_Walk.user);
}

// Finds where the ray from one point towards the other leaves this cube, and steps 0.1 past that
// face so that FindLeaf lands in the neighbour. For a cube of half-size 10 at the origin, going
// from (0, 0, 0) to (30, 0, 0) hits x = 10 at t = 1/3 and returns x = 10.1.
FVEC3 COcTree::NextLeafPoint(const FVEC3& from, const FVEC3& to) const
{
    const FVEC3 d = to - from;
    const float h = m_HalfSize;
    const float planes[6] = {m_Centre.x - h, m_Centre.x + h, m_Centre.y - h,
                             m_Centre.y + h, m_Centre.z - h, m_Centre.z + h};
    const float start[3] = {from.x, from.y, from.z};
    const float dir[3] = {d.x, d.y, d.z};
    float best = 0.0f;
    int32_t face = -1;
    for (int32_t f = 0; f < 6; f++)
    {
        const int32_t axis = f / 2;
        // A ray parallel to this pair of faces never crosses them, and dividing would give
        // infinity or NaN.
        if (dir[axis] == 0.0f)
            continue;
        const float t = (planes[f] - start[axis]) / dir[axis];
        if (t >= 0.0f && (face < 0 || t < best))
        {
            best = t;
            face = f;
        }
    }
    // No face lies ahead, as when both points are equal.
    if (face < 0)
        return to;
    FVEC3 point = from + d * best;
    // Faces are stored low then high for each axis, so an odd index is an upper face and is pushed
    // upwards.
    const float push = (face & 1) ? 0.1f : -0.1f;
    if (face / 2 == 0)
        point.x += push;
    else if (face / 2 == 1)
        point.y += push;
    else
        point.z += push;
    return point;
}

// Reports the leaves along the segment in order from its start, hopping from leaf to leaf. Call it
// on the root, since clipping and each FindLeaf work within this node. It does not touch s_Walk.
void COcTree::VisitSegment(const FVEC3& fromIn, const FVEC3& toIn, OcLeafCallback callback, void* user)
{
    FVEC3 from = fromIn;
    FVEC3 to = toIn;
    if (!ContainsPoint(from) || !ContainsPoint(to))
    {
        // Clip to the cube, slab by slab.
        const FVEC3 d = toIn - fromIn;
        const float h = m_HalfSize;
        const float lo[3] = {m_Centre.x - h, m_Centre.y - h, m_Centre.z - h};
        const float hi[3] = {m_Centre.x + h, m_Centre.y + h, m_Centre.z + h};
        const float s[3] = {fromIn.x, fromIn.y, fromIn.z};
        const float v[3] = {d.x, d.y, d.z};
        // The part of the segment inside all slabs so far. For a cube spanning -10 to 10, going
        // from x = -30 to x = 30 gives 1/3 to 2/3, that is x = -10 to x = 10.
        float t0 = 0.0f;
        float t1 = 1.0f;
        for (int32_t axis = 0; axis < 3; axis++)
        {
            // Parallel to this slab: either outside it for the whole length, or not limited by it.
            if (v[axis] == 0.0f)
            {
                if (s[axis] < lo[axis] || s[axis] > hi[axis])
                    return;
                continue;
            }
            float a = (lo[axis] - s[axis]) / v[axis];
            float b = (hi[axis] - s[axis]) / v[axis];
            if (a > b)
                std::swap(a, b);
            t0 = std::fmax(t0, a);
            t1 = std::fmin(t1, b);
        }
        if (!(t0 <= t1))
            return;
        const float length = Length(d);
        const FVEC3 direction = length > 0.0f ? d / length : FVEC3(0, 0, 0);
        const bool clipStart = !ContainsPoint(fromIn);
        const bool clipEnd = !ContainsPoint(toIn);
        from = fromIn + d * t0;
        to = fromIn + d * t1;
        // A clipped end lies on the cube's surface; moving it 0.1 inwards along the segment keeps
        // rounding from putting it outside. Ends already inside are not moved.
        if (clipStart)
            from += direction * 0.1f;
        if (clipEnd)
            to -= direction * 0.1f;
    }
    COcTree* current = FindLeaf(from);
    COcTree* last = FindLeaf(to);
    callback(current, user);
    if (current == last)
        return;
    FVEC3 point = from;
    // The limit ends the walk even if rounding keeps it from ever reaching the last leaf.
    for (int32_t step = 0; step < OCTREE_SEGMENT_LEAVES; step++)
    {
        point = current->NextLeafPoint(point, to);
        COcTree* next = FindLeaf(point);
        // No progress. A step out through the root's surface can map back to the same leaf.
        if (next == current)
            return;
        callback(next, user);
        if (next == last)
            return;
        current = next;
    }
}

// Writes a count for each node, inner ones included, parent before children. The reader has no
// other marker, so this order is part of the format.
void COcTree::WriteLeafData(OcBytes& out) const
{
    uint8_t word[4];
    const uint32_t count = m_pLeaf ? m_pLeaf->count : 0;
    StoreLE32(word, count);
    out.insert(out.end(), word, word + 4);
    for (uint32_t i = 0; i < count; i++)
    {
        // An unresolved leaf has no entries; zeros are written so that the data still matches its
        // count.
        const CEnvInstance* instance = m_pLeaf->entries ? m_pLeaf->entries[i] : nullptr;
        StoreLE32(word, instance ? instance->m_TableNumber : 0u);
        out.insert(out.end(), word, word + 4);
    }
    if (m_pChildren)
        for (int32_t k = 0; k < 8; k++)
            m_pChildren[k].WriteLeafData(out);
}

// Call after ReadZoneOcTree with the instance table the numbers refer to. Leaves from a build have
// no numbers and are passed over.
void COcTree::ResolveLeafIndices(CEnvInstance* const* table, uint32_t count)
{
    if (m_pLeaf && m_pLeaf->numbers)
    {
        TrackedArray<CEnvInstance*> entries =
            TrackedNewArray<CEnvInstance*>("COcTree::ResolveLeafIndices", MEMCAT_DEFAULT, m_pLeaf->count);
        // Bad numbers are logged and the rest closed up: 3, 99, 5 against a full table of 10
        // leaves two entries.
        uint32_t kept = 0;
        if (entries)
            for (uint32_t i = 0; i < m_pLeaf->count; i++)
            {
                const uint32_t number = m_pLeaf->numbers[i];
                if (number < count && table[number])
                    entries[kept++] = table[number];
                else
                    LogError("COcTree::ResolveLeafIndices", "octree leaf names instance %u of %u", number,
                             count);
            }
        TrackedDeleteArray("COcTree::ResolveLeafIndices", m_pLeaf->numbers);
        m_pLeaf->entries = entries.release();
        // If the allocation failed the count drops to 0, so nothing reads through the null
        // entries.
        m_pLeaf->count = m_pLeaf->entries ? kept : 0;
    }
    if (m_pChildren)
        for (int32_t k = 0; k < 8; k++)
            m_pChildren[k].ResolveLeafIndices(table, count);
}

// Transforms all eight corners, because under rotation any of them can become an extreme. Without
// an object it returns false and leaves both outputs untouched.
bool GetInstanceWorldBox(CEnvInstance* instance, FVEC3& minimum, FVEC3& maximum)
{
    if (!instance->m_pObject)
        return false;
    const AABBOX& box = instance->m_pObject->m_BoxA;
    minimum = FVEC3(1e30f, 1e30f, 1e30f);
    maximum = FVEC3(-1e30f, -1e30f, -1e30f);
    for (int32_t corner = 0; corner < 8; corner++)
    {
        const FVEC3 local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                          (corner & 4) ? box.max.z : box.min.z);
        FVEC3 p;
        instance->m_Matrix.TransformPoint(local, p);
        minimum = FVEC3(std::fmin(minimum.x, p.x), std::fmin(minimum.y, p.y), std::fmin(minimum.z, p.z));
        maximum = FVEC3(std::fmax(maximum.x, p.x), std::fmax(maximum.y, p.y), std::fmax(maximum.z, p.z));
    }
    // One sum is enough: an infinity in any of the six values makes it infinite or NaN.
    return Finite(minimum.x + minimum.y + minimum.z + maximum.x + maximum.y + maximum.z);
}

namespace
{
OcTreeStats s_Stats;
// Grows with each successful build or load until ClearOcTreeBytesTotal; removing a tree subtracts
// nothing here.
uint32_t s_BytesTotal = 0;

// The statistics of the zone's finished tree: 24 bytes a node and 4 a leaf
// entry, added to the level's running total.
void AccountOcTree(const CZone& zone)
{
    s_Stats = OcTreeStats{};
    const COcTree* array = zone.GetOcTree();
    s_Stats.nodeCount = zone.GetOcTreeNodeCount();
    s_Stats.bytesUsed = s_Stats.nodeCount * OCTREE_NODE_BYTES;
    // For example, 9 nodes and 10 leaf entries come to 9 * 24 + 10 * 4 = 256 bytes.
    for (uint32_t i = 0; array && i < s_Stats.nodeCount; i++)
        if (const OcLeaf* leaf = array[i].GetLeafContents())
            s_Stats.bytesUsed += 4 * leaf->count;
    s_BytesTotal += s_Stats.bytesUsed;
}
} // namespace

const OcTreeStats& GetOcTreeStats()
{
    return s_Stats;
}

uint32_t GetOcTreeBytesTotal()
{
    return s_BytesTotal;
}

void ClearOcTreeBytesTotal()
{
    s_BytesTotal = 0;
}

// The old tree goes first, so a failed build leaves the zone without one. With no static boxes the
// result is a single empty root.
int32_t BuildZoneOcTree(CZone& zone, CEnvInstance* zoneInstance)
{
    zone.RemoveOcTree();
    StaticBoxes boxes{OwnedAllocator<StaticBox>("COcTree::buildOc")};
    CollectStatic(zoneInstance, boxes, 0);
    FVEC3 minimum(10000000.0f, 10000000.0f, 10000000.0f);
    FVEC3 maximum(-10000000.0f, -10000000.0f, -10000000.0f);
    for (const StaticBox& box : boxes)
    {
        minimum = FVEC3(std::fmin(minimum.x, box.minimum.x), std::fmin(minimum.y, box.minimum.y),
                        std::fmin(minimum.z, box.minimum.z));
        maximum = FVEC3(std::fmax(maximum.x, box.maximum.x), std::fmax(maximum.y, box.maximum.y),
                        std::fmax(maximum.z, box.maximum.z));
    }
    const FVEC3 halfExtents((maximum - minimum) * 0.5f);
    const float m =
        std::fmax(std::fabs(halfExtents.x), std::fmax(std::fabs(halfExtents.y), std::fabs(halfExtents.z)));
    // Doubling from OCTREE_MIN_SPLIT puts each splitting plane a whole multiple of it from the
    // root's centre, which NudgeOffOctreeBoundary relies on. An extent of 5 times the minimum
    // gives a half-size of 8 times.
    float h = OCTREE_MIN_SPLIT;
    for (int32_t i = 0; i < OCTREE_MAX_DOUBLINGS && h < m; i++)
        h *= 2.0f;
    // Centred in x and z, but the cube's floor rests on the lowest box, so spare height is all
    // above.
    const FVEC3 centre((minimum.x + maximum.x) * 0.5f, minimum.y + h, (minimum.z + maximum.z) * 0.5f);

    BuildNodes nodes{OwnedAllocator<BuildNode>("COcTree::buildOc")};
    nodes.push_back(BuildNode{h, centre, -1});
    Split(nodes, 0, 0, boxes);

    if (!zone.MakeOcTree(uint32_t(nodes.size())))
    {
        LogError("CEnvInstance::BuildZoneOcTree", "no memory for an octree of %zu nodes", nodes.size());
        return 0;
    }
    COcTree* array = zone.GetOcTree();
    // The array has its final size now, so indices can become lasting pointers.
    for (size_t i = 0; i < nodes.size(); i++)
    {
        array[i].m_HalfSize = nodes[i].half;
        array[i].m_Centre = nodes[i].centre;
        array[i].m_pChildren = nodes[i].firstChild >= 0 ? &array[nodes[i].firstChild] : nullptr;
    }
    zone.SetBox(centre - FVEC3(h, h, h), centre + FVEC3(h, h, h));
    for (size_t i = 0; i < nodes.size(); i++)
        if (!array[i].m_pChildren && !FillLeaf(array[i], boxes))
        {
            LogError("CEnvInstance::BuildZoneOcTree", "no memory for the octree's leaves");
            zone.RemoveOcTree();
            return 0;
        }
    AccountOcTree(zone);
    return 1;
}

// Layout: the node count, the 24-byte node records, then the leaf data. A zone without a tree adds
// only a zero count.
void AppendZoneOcTree(const CZone& zone, OcBytes& out)
{
    uint8_t word[4];
    const COcTree* array = zone.GetOcTree();
    const uint32_t count = array ? zone.GetOcTreeNodeCount() : 0;
    StoreLE32(word, count);
    out.insert(out.end(), word, word + 4);
    for (uint32_t i = 0; i < count; i++)
        AppendNode(array, array[i], out);
    if (array)
        array->WriteLeafData(out);
}

// On success, used receives the bytes consumed, so a caller can find what follows the block. On
// failure it stays 0 and the zone has no tree.
int32_t ReadZoneOcTree(CZone& zone, const uint8_t* data, size_t size, size_t* used, const char* fileName)
{
    if (used)
        *used = 0;
    zone.RemoveOcTree();
    if (!fileName)
        fileName = "(memory)";
    if (size < 4)
    {
        LogError("CEnvInstance::LoadZoneOcTree", "octree file %s: zone block is cut short", fileName);
        return 0;
    }
    const uint32_t count = LoadLE32(data);
    // Size is known to be at least 4, so the subtraction cannot wrap, and the count is bounded
    // before it is multiplied.
    if (count == 0 || count > OCTREE_MAX_NODES || size_t(count) * OCTREE_NODE_BYTES > size - 4)
    {
        LogError("CEnvInstance::LoadZoneOcTree", "octree file %s: node count %u is out of range", fileName,
                 count);
        return 0;
    }
    TrackedArray<uint8_t> claimed =
        TrackedNewArray<uint8_t>("CEnvInstance::LoadZoneOcTree", MEMCAT_DEFAULT, count);
    TrackedArray<uint8_t> depth =
        TrackedNewArray<uint8_t>("CEnvInstance::LoadZoneOcTree", MEMCAT_DEFAULT, count);
    if (!claimed || !depth || !zone.MakeOcTree(count))
    {
        LogError("CEnvInstance::LoadZoneOcTree", "octree file %s: no memory for %u nodes", fileName, count);
        zone.RemoveOcTree();
        return 0;
    }
    COcTree* array = zone.GetOcTree();
    const uint8_t* nodes = data + 4;
    const char* fault = nullptr;
    // One forward pass is enough because children must come after their parent: claimed and depth
    // are filled in before a child is reached, and no link can loop back.
    for (uint32_t i = 0; i < count && !fault; i++)
    {
        const uint8_t* record = nodes + size_t(i) * OCTREE_NODE_BYTES;
        const uint32_t offset = LoadLE32(record + 4);
        COcTree& node = array[i];
        node.m_HalfSize = LoadLEFloat(record + 8);
        node.m_Centre = FVEC3(LoadLEFloat(record + 12), LoadLEFloat(record + 16), LoadLEFloat(record + 20));
        if (!Finite(node.m_HalfSize) || node.m_HalfSize <= 0.0f || !Finite(node.m_Centre.x) ||
            !Finite(node.m_Centre.y) || !Finite(node.m_Centre.z))
            fault = "a node's cube is not a finite cube";
        else if (i > 0 && !claimed[i])
            fault = "a node is no node's child";
        else if (offset != 0)
        {
            // With 9 nodes only child 1, offset 24, can hold a full block of eight. For fewer than
            // 8 nodes count - 8 wraps, and the last test catches that case.
            const uint32_t child = offset / OCTREE_NODE_BYTES;
            if (offset % OCTREE_NODE_BYTES != 0 || child <= i || child > count - 8 || count < 8)
                fault = "a child offset lies outside the node array";
            else if (claimed[child])
                fault = "two nodes share one block of children";
            else if (depth[i] >= OCTREE_MAX_DEPTH)
                fault = "the tree is too deep";
            else
            {
                for (uint32_t k = 0; k < 8; k++)
                {
                    claimed[child + k] = 1;
                    depth[child + k] = uint8_t(depth[i] + 1);
                }
                node.m_pChildren = &array[child];
            }
        }
    }
    if (fault)
    {
        LogError("CEnvInstance::LoadZoneOcTree", "octree file %s: %s", fileName, fault);
        zone.RemoveOcTree();
        return 0;
    }
    LeafReader reader{data, size, 4 + size_t(count) * OCTREE_NODE_BYTES, fileName};
    if (!ReadLeafData(array[0], reader))
    {
        zone.RemoveOcTree();
        return 0;
    }
    const float h = array[0].m_HalfSize;
    zone.SetBox(array[0].m_Centre - FVEC3(h, h, h), array[0].m_Centre + FVEC3(h, h, h));
    if (used)
        *used = reader.at;
    // Runs before the numbers are resolved, so entries dropped later are still counted.
    AccountOcTree(zone);
    return 1;
}

// Moves x and z off nearby splitting planes and returns 1 if either changed; y is left alone. Pass
// the root, since the spacing is measured from its centre.
int32_t NudgeOffOctreeBoundary(const COcTree* node, FVEC3& point)
{
    if (!node)
        return 0;
    int32_t moved = 0;
    auto nudge = [&moved](float& value, float centre)
    {
        // Distance from the centre in units of OCTREE_MIN_SPLIT. A value of 2.05 is within 0.1 of
        // plane 2 and is moved, 2.5 is not. The tolerance is a fraction of that unit, while the
        // step is 0.1 in world units.
        const float q = (value - centre) / OCTREE_MIN_SPLIT;
        const float t = std::trunc(q);
        if (q > -1.0f && std::fabs(q - t) < 0.1f)
        {
            value += 0.1f;
            moved = 1;
        }
    };
    nudge(point.x, node->m_Centre.x);
    nudge(point.z, node->m_Centre.z);
    return moved;
}
