/*
 * Divides the world's x-z square into open leaves, which own a route marker, and blocked ones, and
 * answers point and line queries on them. The tree comes from one of three sources: a recursive
 * build against the world, a pair of ".qtd" and ".rmd" files, or a single open root. In a build
 * the tree comes first, since its count of open leaves sizes the marker manager, whose count in
 * turn sizes the router. All of it lives in globals, and queries read TheQuadTree together with
 * QuadTreeBounds, so code that replaces the root has to set the bounds as well.
 */
#include "routing/QuadTree.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "routing/MarkerManager.h"
#include "routing/NearestMarkerTree.h"
#include "routing/Router.h"
#include "routing/RoutingFiles.h"
#include "routing/RoutingWorld.h"
#include "sound/SoundByteReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CQuadTree* TheQuadTree = nullptr;
// FindLeaf checks a point against these once before it descends; the descent has no bounds test of
// its own.
QuadTreeBoundsRecord QuadTreeBounds = {0.0f, 0.0f, 0.0f, 0.0f};
uint32_t RoutingMarkerCount = 0;
uint32_t NextMarkerIndex = 0;
uint32_t BlockedLeafCount = 0;
// 1 when the whole tree is one array, as loaded from a file, and 0 when each block of four
// children is its own allocation. The destructor and RemoveQuadTree free by it, so it must match
// the tree that is alive.
int32_t NodesInOneBlock = 0;
CMarkerManager* TheMarkerManager = nullptr;
CRouter* TheRouter = nullptr;
// Also the array length of a loaded tree, which LeafMarkersFit relies on to walk the nodes by
// index.
uint32_t QuadTreeNodeCount = 0;

namespace
{
constexpr float PROBE_HEIGHT = 100000.0f;
constexpr uint32_t GROUND_LINE_FLAGS = 0x8000000;
// How far past a leaf's side the neighbour probes and the raycast's steps reach.
constexpr float LEAF_STEP = 31.25f;
constexpr int32_t RAYCAST_STEP_LIMIT = 1002;
// Whether this build has said that it ran out of marker indices.
bool s_MarkerLimitReported = false;

void SetBoundsFromRoot(const CQuadTree& root)
{
    QuadTreeBounds = {root.m_CentreX - root.m_HalfSize, root.m_CentreZ - root.m_HalfSize,
                      root.m_CentreX + root.m_HalfSize, root.m_CentreZ + root.m_HalfSize};
}

// The marker index is not set here; AssignNearestMarkers fills it in once the markers exist.
void MakeBlockedLeaf(CQuadTree& node)
{
    node.m_Flags = 0;
    BlockedLeafCount++;
}

// The first routable leaf with a marker at the two probe points.
const CQuadTree* RoutableNeighbour(float x0, float z0, float x1, float z1)
{
    // The side of a leaf may border on two smaller leaves, so when the first probe meets a blocked
    // one the second still gets a chance. A side yields one neighbour at most.
    for (const CQuadTree* leaf : {CQuadTree::FindLeaf(x0, z0), CQuadTree::FindLeaf(x1, z1)})
        if (leaf && leaf->Routable() && (leaf->m_Flags & QUADTREE_OWNS_MARKER))
            return leaf;
    return nullptr;
}

// Places the marker of each open leaf at the leaf's centre and links it to the open neighbours on
// its four sides.
void LinkLeafMarkers(const CQuadTree& node, CMarkerManager& markers)
{
    if (node.m_pChildren)
    {
        for (int32_t i = 0; i < 4; i++)
            LinkLeafMarkers(node.m_pChildren[i], markers);
        return;
    }
    if (!(node.m_Flags & QUADTREE_OWNS_MARKER) || node.m_Marker >= markers.GetCount())
        return;
    // For a leaf at 0, 0 with half size 125 the reach is 156.25, so the -x side is probed at x
    // -156.25 and z -31.25 and 31.25. Smaller neighbours farther along a long side are not met
    // from here, but they probe this leaf from their own side.
    const float cx = node.m_CentreX, cz = node.m_CentreZ, reach = node.m_HalfSize + LEAF_STEP;
    // The height stays 0 until DropMarkersToGround, which keeps the nearest-marker search flat.
    markers.SetMarkerPosition(node.m_Marker, FVEC3(cx, 0.0f, cz));
    markers.SetLeafFlag(node.m_Marker, 1);
    // -x, +x, -z, +z; on each side below and then above its middle.
    const float probes[4][4] = {
        {cx - reach, cz - LEAF_STEP, cx - reach, cz + LEAF_STEP},
        {cx + reach, cz - LEAF_STEP, cx + reach, cz + LEAF_STEP},
        {cx - LEAF_STEP, cz - reach, cx + LEAF_STEP, cz - reach},
        {cx - LEAF_STEP, cz + reach, cx + LEAF_STEP, cz + reach},
    };
    for (const auto& p : probes)
        if (const CQuadTree* neighbour = RoutableNeighbour(p[0], p[1], p[2], p[3]))
            markers.AddLink(node.m_Marker, neighbour->m_Marker);
}

// Gives leaves without a marker of their own the index of the nearest one, which is where
// SnapToRoutable sends a point. Centres are taken at height 0, so the markers must be placed
// already but not yet dropped to the ground.
void AssignNearestMarkers(CQuadTree& node, const CMarkerManager& markers, const CNearestMarkerTree& nearest)
{
    if (node.m_pChildren)
    {
        for (int32_t i = 0; i < 4; i++)
            AssignNearestMarkers(node.m_pChildren[i], markers, nearest);
        return;
    }
    // With no markers at all a leaf names none, so nothing snaps to a marker
    // that does not exist.
    if (!(node.m_Flags & QUADTREE_OWNS_MARKER))
        node.m_Marker = markers.GetCount()
                            ? uint16_t(nearest.Find(FVEC3(node.m_CentreX, 0.0f, node.m_CentreZ)))
                            : NO_MARKER;
}

void RemoveRouterAndMarkers(const char* owner)
{
    TrackedDelete(owner, TheRouter);
    TrackedDelete(owner, TheMarkerManager);
}

// Returns false so that a caller can log and refuse the file in one statement.
bool ReadFails(const char* fileName, const char* reason, uint32_t value)
{
    LogError("loadQuadTree", "quad tree file %s: %s (%u)", fileName, reason, value);
    return false;
}

// Checks the node records of a ".qtd" image and gives each node's first-child
// index (0 for a leaf). A block of four children may lie anywhere in the
// array after the root, before or after its parent, on the 20-byte grid;
// what is wrong is a node that two parents claim and children that lead
// back to an ancestor, for no descent through those would end.
bool ReadNodes(SoundByteReader& reader, CQuadTree* nodes, uint32_t count, uint32_t* firstChild,
               const char* fileName)
{
    std::vector<uint8_t, OwnedAllocator<uint8_t>> claimed(count, 0, OwnedAllocator<uint8_t>("loadQuadTree"));
    for (uint32_t i = 0; i < count; i++)
    {
        CQuadTree& node = nodes[i];
        uint32_t offset = 0;
        reader.U16(node.m_Flags);
        reader.U16(node.m_Marker);
        reader.U32(offset);
        reader.F32(node.m_CentreX);
        reader.F32(node.m_CentreZ);
        reader.F32(node.m_HalfSize);
        // The comparison is negated, so zero and negative sizes are refused along with what the
        // finite tests catch.
        if (!std::isfinite(node.m_CentreX) || !std::isfinite(node.m_CentreZ) ||
            !std::isfinite(node.m_HalfSize) || !(node.m_HalfSize > 0.0f))
            return ReadFails(fileName, "a node's square is no square", i);
        firstChild[i] = 0;
        if (!offset)
            continue;
        // Offsets count bytes from the first node: 100 is node 5. Offset 0 can mean a leaf because
        // the root is nobody's child.
        const uint32_t index = offset / QUADTREE_NODE_BYTES;
        if (offset % QUADTREE_NODE_BYTES)
            return ReadFails(fileName, "a child offset is off the node grid", offset);
        // The count is tested first because count - 4 is unsigned and would wrap for fewer than
        // four nodes. With 5 nodes the last block that fits starts at index 1.
        if (count < 4 || index > count - 4)
            return ReadFails(fileName, "a child offset lies outside the nodes", offset);
        // Marking single nodes instead of whole blocks also catches blocks that overlap in part,
        // such as those starting at 1 and at 3.
        for (uint32_t child = index; child < index + 4; child++)
        {
            if (claimed[child])
                return ReadFails(fileName, "two nodes share their children", child);
            claimed[child] = 1;
        }
        firstChild[i] = index;
    }
    // With one parent at most for every node and none for the root (a block
    // never starts at offset 0), a walk down from every node that no parent
    // claims reaches each node once; a claimed node it misses lies on a loop.
    std::vector<uint32_t, OwnedAllocator<uint32_t>> pending{OwnedAllocator<uint32_t>("loadQuadTree")};
    for (uint32_t i = 0; i < count; i++)
        if (!claimed[i])
            pending.push_back(i);
    uint32_t reached = 0;
    // An explicit stack keeps a very deep tree in a file from using up the call stack. The loop
    // ends because a claimed node is pushed by its one parent and an unclaimed one just at the
    // start.
    while (!pending.empty())
    {
        const uint32_t i = pending.back();
        pending.pop_back();
        reached++;
        if (firstChild[i])
            for (uint32_t child = firstChild[i]; child < firstChild[i] + 4; child++)
                pending.push_back(child);
    }
    // With 5 nodes where node 1 names block 1 to 4 as its children, node 1 is its own parent. The
    // walk then starts and ends at the root, reaches 1 node and reports the other 4.
    if (reached != count)
        return ReadFails(fileName, "nodes that are their own ancestors", count - reached);
    return true;
}

// Every leaf's marker names one of the markers (a leaf without its own marker
// may name none).
bool LeafMarkersFit(const CMarkerManager& markers)
{
    // Walks the nodes as an array, so it is meant for a tree just loaded, not for one made by
    // build.
    for (uint32_t i = 0; i < QuadTreeNodeCount; i++)
    {
        const CQuadTree& node = TheQuadTree[i];
        if (node.m_pChildren || node.m_Marker < markers.GetCount())
            continue;
        // A leaf may go without a valid marker if it is blocked, owns none and says so with
        // NO_MARKER; any other index past the end is refused.
        if ((node.m_Flags & QUADTREE_OWNS_MARKER) || node.m_Marker != NO_MARKER || node.Routable())
        {
            LogError("loadInRoutingData", "quad tree node %u names marker %u of %u", i, node.m_Marker,
                     markers.GetCount());
            return false;
        }
    }
    return true;
}
} // namespace

CQuadTree::CQuadTree(float centreX, float centreZ, float halfSize)
    : m_CentreX(centreX), m_CentreZ(centreZ), m_HalfSize(halfSize)
{
}

CQuadTree::~CQuadTree()
{
    // In a loaded tree the children lie inside the same array as this node, so deleting them here
    // would free memory in the middle of that block.
    if (!NodesInOneBlock && m_pChildren)
        TrackedDeleteArray("CQuadTree::~CQuadTree", m_pChildren);
}

// Decides one square and recurses where the world fills it partly. A square that is uniform
// becomes a leaf at once, whatever its size, so wide open or solid areas cost a single node.
void CQuadTree::build(CRoutingWorld& world)
{
    QuadTreeNodeCount++;
    int32_t partly = 0;
    const int32_t blocked =
        world.BoxTest(FVEC3(m_CentreX - m_HalfSize, -PROBE_HEIGHT, m_CentreZ - m_HalfSize),
                      FVEC3(m_CentreX + m_HalfSize, PROBE_HEIGHT, m_CentreZ + m_HalfSize), &partly);
    if (!partly)
    {
        m_Flags = 0;
        if (blocked)
        {
            MakeBlockedLeaf(*this);
            return;
        }
        // A square with nothing in it may also be a hole in the world, so a vertical line through
        // the centre has to meet ground before the leaf counts as open.
        const bool ground =
            world.LineTestSimple(FVEC3(m_CentreX, PROBE_HEIGHT, m_CentreZ),
                                 FVEC3(m_CentreX, -PROBE_HEIGHT, m_CentreZ), GROUND_LINE_FLAGS, nullptr);
        // Marker indices are 16-bit with 0xFFFF for none: open ground past
        // that many leaves stays unroutable.
        if (!ground || NextMarkerIndex >= MAX_ROUTE_MARKERS)
        {
            if (ground && !s_MarkerLimitReported)
            {
                s_MarkerLimitReported = true;
                LogWarning("buildQuadTree", "more than %u routable leaves; the rest are blocked",
                           MAX_ROUTE_MARKERS);
            }
            MakeBlockedLeaf(*this);
            return;
        }
        m_Flags = QUADTREE_ROUTABLE | QUADTREE_OWNS_MARKER;
        // Indices run from 0 without gaps in the order of descent, so RoutingMarkerCount is
        // exactly the number of markers the manager needs.
        m_Marker = uint16_t(NextMarkerIndex++);
        RoutingMarkerCount++;
        return;
    }
    // At the smallest size a square that is partly obstructed counts as blocked as a whole, so
    // routes keep clear of it.
    if (m_HalfSize <= QUADTREE_MIN_HALF_SIZE)
    {
        MakeBlockedLeaf(*this);
        return;
    }
    m_pChildren = TrackedNewArray<CQuadTree>("CQuadTree::build", MEMCAT_DEFAULT, 4).release();
    // Without memory for children the square is treated as blocked, which leaves a smaller but
    // usable tree.
    if (!m_pChildren)
    {
        MakeBlockedLeaf(*this);
        return;
    }
    const float offset = m_HalfSize * 0.5f;
    bool keep = false;
    for (int32_t i = 0; i < 4; i++)
    {
        CQuadTree& child = m_pChildren[i];
        // Bit 0 of the index picks the x side and bit 1 the z side: under a parent at 0, 0 with
        // half size 1000, child 1 is centred at 500, -500 and child 2 at -500, 500. ChildIndexOf
        // has to follow the same order.
        child.m_CentreX = m_CentreX + ((i & 1) ? offset : -offset);
        child.m_CentreZ = m_CentreZ + ((i & 2) ? offset : -offset);
        child.m_HalfSize = offset;
        child.build(world);
        // A child that kept its own children has an open leaf somewhere below it, so either
        // condition means that this split is worth keeping.
        keep = keep || child.m_pChildren || child.Routable();
    }
    if (!keep)
    {
        TrackedDeleteArray("CQuadTree::build", m_pChildren);
        // Four blocked leaves merge into this node. The four nodes go, and of the four leaves
        // counted as blocked one remains, hence 4 here and 3 below.
        QuadTreeNodeCount -= 4;
        m_Flags = 0;
        BlockedLeafCount -= 3;
    }
}

// Returns null without a tree or outside the bounds; points exactly on the outer edge count as
// inside.
CQuadTree* CQuadTree::FindLeaf(float x, float z)
{
    // Written so that a coordinate that is no number fails every test.
    if (!TheQuadTree || !(x >= QuadTreeBounds.minX && x <= QuadTreeBounds.maxX && z >= QuadTreeBounds.minZ &&
                          z <= QuadTreeBounds.maxZ))
        return nullptr;
    CQuadTree* node = TheQuadTree;
    while (node->m_pChildren)
        node = &node->m_pChildren[node->ChildIndexOf(x, z)];
    return node;
}

int32_t CQuadTree::IsRoutable(const FVEC3& point)
{
    const CQuadTree* leaf = FindLeafAt(point);
    return leaf && leaf->Routable();
}

int32_t CQuadTree::IsInBounds(const FVEC3& point)
{
    return TheQuadTree && point.x >= QuadTreeBounds.minX && point.x <= QuadTreeBounds.maxX &&
           point.z >= QuadTreeBounds.minZ && point.z <= QuadTreeBounds.maxZ;
}

// Replaces the whole point, height included, with the marker the blocked leaf names. Points in
// open leaves or outside the tree stay as they are, and so does a point whose leaf names no
// existing marker.
void CQuadTree::SnapToRoutable(FVEC3& point)
{
    const CQuadTree* leaf = FindLeafAt(point);
    if (leaf && !leaf->Routable() && TheMarkerManager && leaf->m_Marker < TheMarkerManager->GetCount())
        point = TheMarkerManager->GetMarker(leaf->m_Marker).position;
}

// Finds where the line from p to q leaves the leaf; a q inside comes back unchanged. The point p
// must lie in the leaf, which also keeps the divisors from being zero, since q is then beyond the
// side that is divided by.
void CQuadTree::ClipToLeaf(const CQuadTree& leaf, float px, float pz, float qx, float qz, float& outX,
                           float& outZ)
{
    const float x0 = leaf.m_CentreX - leaf.m_HalfSize, x1 = leaf.m_CentreX + leaf.m_HalfSize;
    const float z0 = leaf.m_CentreZ - leaf.m_HalfSize, z1 = leaf.m_CentreZ + leaf.m_HalfSize;
    float ox = qx, oz = qz;
    if (qx < x0)
    {
        ox = x0;
        oz = pz + (qz - pz) * (px - x0) / (px - qx);
    }
    else if (qx > x1)
    {
        ox = x1;
        oz = pz + (qz - pz) * (x1 - px) / (qx - px);
    }
    // The x side was only a first guess. For a leaf of half size 100 at 0, 0, with p at 0, 0 and q
    // at 200, 400, it gives 100, 200; that lies past the z side, so the exit becomes 50, 100.
    if (oz < z0)
    {
        ox = px + (qx - px) * (pz - z0) / (pz - qz);
        oz = z0;
    }
    else if (oz > z1)
    {
        ox = px + (qx - px) * (z1 - pz) / (qz - pz);
        oz = z1;
    }
    outX = ox;
    outZ = oz;
}

// Walks from leaf to leaf and returns 1 if all those it visits are routable. It reads the tree
// alone and makes no test against the world's geometry.
int32_t CQuadTree::Raycast(float fromX, float fromZ, float toX, float toZ)
{
    const CQuadTree* start = FindLeaf(fromX, fromZ);
    const CQuadTree* target = FindLeaf(toX, toZ);
    if (!start || !target)
        return 0;
    if (start == target)
        return start->Routable();
    if (!start->Routable() || !target->Routable())
        return 0;
    const float dx = toX - fromX, dz = toZ - fromZ;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Start and target are different leaves here, so the two points differ and the length is not
    // zero.
    const float ux = dx / length, uz = dz / length;
    float px = fromX, pz = fromZ;
    const CQuadTree* current = start;
    for (int32_t step = 1;; step++)
    {
        if (step >= RAYCAST_STEP_LIMIT)
        {
            LogWarning("CQuadTree::Raycast", "Aborted raycast - smells like an infinite loop");
            return 0;
        }
        float ex, ez;
        ClipToLeaf(*current, px, pz, toX, toZ, ex, ez);
        // Pushes the exit point past the side so that the lookup lands in the next leaf; for a
        // direction of 0.6, 0.8 that is 18.75 in x and 25 in z. A corner crossed over less than
        // this distance can be skipped.
        ex += LEAF_STEP * ux;
        ez += LEAF_STEP * uz;
        const CQuadTree* leaf = FindLeaf(ex, ez);
        // Landing in the same leaf again means the walk makes no progress, so it ends as a blocked
        // line.
        if (!leaf || leaf == current || !leaf->Routable())
            return 0;
        if (leaf == target)
            return 1;
        // The pushed point lies in the new leaf, which is what ClipToLeaf needs of its start.
        px = ex;
        pz = ez;
        current = leaf;
    }
}

// Doubles the smallest half size until it covers the longer side, so halving on the way down
// arrives exactly at the smallest size. A need of 5 times the smallest gives a root of 8 times.
float RootHalfSizeFor(float halfX, float halfZ)
{
    const float wanted = std::max(halfX, halfZ);
    float half = QUADTREE_MIN_HALF_SIZE;
    // A world box of no size or beyond any level's keeps the loop finite.
    for (int32_t i = 0; i < 40 && half < wanted; i++)
        half *= 2.0f;
    return half;
}

void RemoveQuadTree(CQuadTree* root)
{
    if (!root)
        return;
    // The root came in by value, so the global has to be cleared here or it would go on pointing
    // at freed nodes.
    if (root == TheQuadTree)
        TheQuadTree = nullptr;
    if (NodesInOneBlock)
    {
        TrackedDeleteArray("RemoveQuadTree", root);
        // Cleared after the delete, because the destructors of the array's nodes still read it.
        NodesInOneBlock = 0;
    }
    else
        TrackedDelete("RemoveQuadTree", root);
    QuadTreeNodeCount = 0;
}

uint32_t buildQuadTree(CRoutingWorld& world)
{
    BlockedLeafCount = 0;
    RoutingMarkerCount = 0;
    NextMarkerIndex = 0;
    s_MarkerLimitReported = false;
    RemoveQuadTree(TheQuadTree);
    QuadTreeNodeCount = 0;
    FVEC3 min, max;
    world.GetWorldBox(min, max);
    const float hx = (max.x - min.x) * 0.5f, hz = (max.z - min.z) * 0.5f;
    // RemoveQuadTree returns early when there was no tree, so the mode is set here for the nodes
    // about to be allocated one block at a time.
    NodesInOneBlock = 0;
    // The root is centred on the world box but is a square of a rounded-up size, so it usually
    // reaches past the box.
    TheQuadTree = TrackedNew<CQuadTree>("buildQuadTree", MEMCAT_DEFAULT, min.x + hx, min.z + hz,
                                        RootHalfSizeFor(hx, hz))
                      .release();
    if (!TheQuadTree)
        return 0;
    // Taken from the root rather than from the world box, so the bounds match the area the nodes
    // really cover.
    SetBoundsFromRoot(*TheQuadTree);
    TheQuadTree->build(world);
    return RoutingMarkerCount;
}

// Needs a tree fresh from buildQuadTree, as RoutingMarkerCount must cover the indices its leaves
// hold.
void buildRouteMarkersForGame(CRoutingWorld& world)
{
    TrackedDelete("buildRouteMarkersForGame", TheMarkerManager);
    TheMarkerManager =
        TrackedNew<CMarkerManager>("buildRouteMarkersForGame", MEMCAT_DEFAULT, RoutingMarkerCount).release();
    if (!TheMarkerManager || !TheQuadTree)
        return;
    LinkLeafMarkers(*TheQuadTree, *TheMarkerManager);
    // CNearestMarkerTree copies the positions when it is made, so this has to come after
    // LinkLeafMarkers has set them.
    AssignNearestMarkers(*TheQuadTree, *TheMarkerManager, CNearestMarkerTree(*TheMarkerManager));
    TheMarkerManager->AssignGroups();
    // Comes after the nearest search, which compares points at height 0; real heights would
    // distort its distances.
    TheMarkerManager->DropMarkersToGround(world);
}

void constructRoutingData(CRoutingWorld& world)
{
    TrackedDelete("constructRoutingData", TheRouter);
    buildQuadTree(world);
    buildRouteMarkersForGame(world);
    if (TheMarkerManager)
        TheRouter = TrackedNew<CRouter>("constructRoutingData", MEMCAT_DEFAULT, TheMarkerManager->GetCount())
                        .release();
}

// Sets up one open leaf over the whole world with marker 0 at its centre. Inside the bounds each
// point is then routable and each raycast succeeds, since start and target are the same leaf.
void constructNoRoutingData(CRoutingWorld& world)
{
    RemoveRouterAndMarkers("constructNoRoutingData");
    RemoveQuadTree(TheQuadTree);
    FVEC3 min, max;
    world.GetWorldBox(min, max);
    const float hx = (max.x - min.x) * 0.5f, hz = (max.z - min.z) * 0.5f;
    const float cx = (min.x + max.x) * 0.5f, cz = (min.z + max.z) * 0.5f;
    NodesInOneBlock = 0;
    TheQuadTree =
        TrackedNew<CQuadTree>("constructNoRoutingData", MEMCAT_DEFAULT, cx, cz, RootHalfSizeFor(hx, hz))
            .release();
    if (!TheQuadTree)
        return;
    TheQuadTree->m_Flags = QUADTREE_ROUTABLE | QUADTREE_OWNS_MARKER;
    TheQuadTree->m_Marker = 0;
    QuadTreeNodeCount = 1;
    RoutingMarkerCount = 1;
    BlockedLeafCount = 0;
    SetBoundsFromRoot(*TheQuadTree);
    TheMarkerManager = TrackedNew<CMarkerManager>("constructNoRoutingData", MEMCAT_DEFAULT, 1u).release();
    if (TheMarkerManager && TheMarkerManager->GetCount() == 1)
        TheMarkerManager->SetMarkerPosition(0, FVEC3(cx, 0.0f, cz));
    TheRouter = TrackedNew<CRouter>("constructNoRoutingData", MEMCAT_DEFAULT, 1u).release();
}

// Expects a node count, 20 bytes per node, then the marker and blocked counts. Nothing global
// changes until the records have passed, so a refused file leaves the current tree in use.
int32_t ReadQuadTree(const uint8_t* data, size_t size, const char* fileName)
{
    SoundByteReader reader(data, size);
    uint32_t count = 0;
    if (!reader.U32(count) || count == 0)
        return ReadFails(fileName, "no nodes", count);
    // Worked out in 64 bits, because 300 million nodes need 6 billion bytes, which would wrap in
    // 32 bits and look small enough. Five nodes need 108 bytes after the count.
    if (uint64_t(count) * QUADTREE_NODE_BYTES + 8 > reader.remaining)
        return ReadFails(fileName, "the file is shorter than its node count needs", count);
    TrackedArray<CQuadTree> nodes = TrackedNewArray<CQuadTree>("loadQuadTree", MEMCAT_DEFAULT, count);
    std::vector<uint32_t, OwnedAllocator<uint32_t>> firstChild(count, 0,
                                                               OwnedAllocator<uint32_t>("loadQuadTree"));
    if (!nodes || !ReadNodes(reader, nodes.get(), count, firstChild.data(), fileName))
        return 0;
    uint32_t markerCount = 0, blockedCount = 0;
    reader.U32(markerCount);
    reader.U32(blockedCount);
    RemoveQuadTree(TheQuadTree);
    // Children are linked only once every record passed, so a refused file
    // never leaves a node pointing into the array.
    for (uint32_t i = 0; i < count; i++)
        nodes[i].m_pChildren = firstChild[i] ? &nodes[firstChild[i]] : nullptr;
    // Set after the old tree is gone, for RemoveQuadTree reads this flag to free that one and then
    // clears it.
    NodesInOneBlock = 1;
    TheQuadTree = nodes.release();
    QuadTreeNodeCount = count;
    RoutingMarkerCount = markerCount;
    BlockedLeafCount = blockedCount;
    SetBoundsFromRoot(*TheQuadTree);
    return 1;
}

int32_t loadQuadTree(const char* path)
{
    return LoadRoutingFile(path, [path](const uint8_t* data, size_t size)
                           { return ReadQuadTree(data, size, path); });
}

// Loads the tree, then the markers, and swaps in the new markers and router once both fit
// together. Returns 0 when the files are missing or refused, so that the caller can build the data
// instead.
int32_t loadInRoutingData(const char* levelPath, int32_t)
{
    char path[RESOLVED_NAME_SIZE];
    std::snprintf(path, sizeof path, "%s", levelPath ? levelPath : "");
    if (!ReplaceExtension(path, ".qtd", sizeof path) || !loadQuadTree(path))
        return 0;
    TrackedPtr<CMarkerManager> markers;
    if (ReplaceExtension(path, ".rmd", sizeof path))
        markers = loadRouteMarkers(path);
    if (!markers || !markers->Validate() || !LeafMarkersFit(*markers))
    {
        LogWarning("loadInRoutingData", "routing data of %s refused; it is built instead", levelPath);
        // The new tree has already replaced the old one by now, and its leaves would name markers
        // that were refused, so it goes too.
        RemoveQuadTree(TheQuadTree);
        return 0;
    }
    RemoveRouterAndMarkers("loadInRoutingData");
    TheMarkerManager = markers.release();
    TheMarkerManager->AssignGroups();
    TheRouter =
        TrackedNew<CRouter>("loadInRoutingData", MEMCAT_DEFAULT, TheMarkerManager->GetCount()).release();
    return TheRouter != nullptr;
}

void RemoveRoutingData()
{
    RemoveRouterAndMarkers("levelShutDown");
    RemoveQuadTree(TheQuadTree);
}

// Writes the layout ReadQuadTree reads, from either kind of tree, by giving the nodes new indices
// instead of relying on where they lie in memory.
void WriteQuadTreeImage(std::vector<uint8_t, OwnedAllocator<uint8_t>>& out)
{
    out.clear();
    if (!TheQuadTree)
        return;
    // Breadth first: a node's four children are pushed together, so each block
    // gets consecutive indices after its parent.
    std::vector<const CQuadTree*, OwnedAllocator<const CQuadTree*>> order(
        OwnedAllocator<const CQuadTree*>("saveRoutingData"));
    std::vector<uint32_t, OwnedAllocator<uint32_t>> firstChild(OwnedAllocator<uint32_t>("saveRoutingData"));
    order.push_back(TheQuadTree);
    // The list grows while it is walked, so the size is read again on each pass. The root's
    // children get indices 1 to 4; if node 2 is the next one split, its children start at 5.
    for (size_t k = 0; k < order.size(); k++)
    {
        firstChild.push_back(order[k]->m_pChildren ? uint32_t(order.size()) : 0);
        if (order[k]->m_pChildren)
            for (int32_t i = 0; i < 4; i++)
                order.push_back(&order[k]->m_pChildren[i]);
    }
    out.resize(4 + order.size() * QUADTREE_NODE_BYTES + 8);
    uint8_t* p = out.data();
    StoreLE32(p, uint32_t(order.size()));
    p += 4;
    for (size_t k = 0; k < order.size(); k++, p += QUADTREE_NODE_BYTES)
    {
        StoreLE16(p, order[k]->m_Flags);
        StoreLE16(p + 2, order[k]->m_Marker);
        // Stored as a byte offset, so first child 5 becomes 100 and a leaf stays 0.
        StoreLE32(p + 4, firstChild[k] * uint32_t(QUADTREE_NODE_BYTES));
        StoreLEFloat(p + 8, order[k]->m_CentreX);
        StoreLEFloat(p + 12, order[k]->m_CentreZ);
        StoreLEFloat(p + 16, order[k]->m_HalfSize);
    }
    StoreLE32(p, RoutingMarkerCount);
    StoreLE32(p + 4, BlockedLeafCount);
}

// Returns 1 if both files were written, and 0 without writing anything when the tree or the
// markers are absent.
int32_t saveRoutingData(const char* levelPath)
{
    if (!TheQuadTree || !TheMarkerManager)
        return 0;
    char path[RESOLVED_NAME_SIZE];
    std::snprintf(path, sizeof path, "%s", levelPath ? levelPath : "");
    std::vector<uint8_t, OwnedAllocator<uint8_t>> image(OwnedAllocator<uint8_t>("saveRoutingData"));
    WriteQuadTreeImage(image);
    if (!ReplaceExtension(path, ".qtd", sizeof path) || !WriteRoutingFile(path, image.data(), image.size()))
        return 0;
    WriteRouteMarkersImage(*TheMarkerManager, image);
    return ReplaceExtension(path, ".rmd", sizeof path) && WriteRoutingFile(path, image.data(), image.size());
}
