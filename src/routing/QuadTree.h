#pragma once
// The quad tree of the level's ground and the level's routing data: the tree
// is loaded from the level's ".qtd" file or built from the world, its leaves
// own the route markers the router searches over, and units ask it whether a
// straight walk stays on routable ground.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CMarkerManager;
class CRouter;
class CRoutingWorld;

constexpr uint16_t QUADTREE_ROUTABLE = 0x1;
constexpr uint16_t QUADTREE_OWNS_MARKER = 0x2;
constexpr uint16_t NO_MARKER = 0xFFFF;
// The bytes of one node in a ".qtd" file.
constexpr size_t QUADTREE_NODE_BYTES = 20;
// No leaf is smaller than twice this.
constexpr float QUADTREE_MIN_HALF_SIZE = 125.0f;

class CQuadTree
{
public:
    CQuadTree() = default;
    CQuadTree(float centreX, float centreZ, float halfSize);
    // Frees the node's children, unless the tree was loaded as one block.
    ~CQuadTree();
    CQuadTree(const CQuadTree&) = delete;
    CQuadTree& operator=(const CQuadTree&) = delete;

    // Builds the subtree of this node from the world.
    void build(CRoutingWorld& world);
    // The leaf holding the point, null outside QuadTreeBounds (a coordinate
    // that is no number is outside).
    static CQuadTree* FindLeaf(float x, float z);
    static CQuadTree* FindLeafAt(const FVEC3& point) { return FindLeaf(point.x, point.z); }
    static int32_t IsRoutable(const FVEC3& point);
    static int32_t IsInBounds(const FVEC3& point);
    // A point on a blocked leaf with a marker moves to that marker.
    static void SnapToRoutable(FVEC3& point);
    static int32_t Raycast(float fromX, float fromZ, float toX, float toZ);
    static int32_t HasClearLine(const FVEC3& from, const FVEC3& to)
    {
        return Raycast(from.x, from.z, to.x, to.z);
    }
    // Where the segment from p toward q leaves the leaf's square.
    static void ClipToLeaf(const CQuadTree& leaf, float px, float pz, float qx, float qz, float& outX,
                           float& outZ);

    bool IsLeaf() const { return m_pChildren == nullptr; }
    bool Routable() const { return (m_Flags & QUADTREE_ROUTABLE) != 0; }
    // The child of this node a point goes to.
    int32_t ChildIndexOf(float x, float z) const { return (z > m_CentreZ ? 2 : 0) + (x > m_CentreX ? 1 : 0); }

    uint16_t m_Flags = 0;
    uint16_t m_Marker = 0;
    CQuadTree* m_pChildren = nullptr;
    float m_CentreX = 0.0f;
    float m_CentreZ = 0.0f;
    float m_HalfSize = 0.0f;
};

struct QuadTreeBoundsRecord
{
    float minX, minZ, maxX, maxZ;
};

extern CQuadTree* TheQuadTree;
extern QuadTreeBoundsRecord QuadTreeBounds;
extern uint32_t RoutingMarkerCount;
extern uint32_t NextMarkerIndex;
extern uint32_t BlockedLeafCount;
extern int32_t NodesInOneBlock;
extern CMarkerManager* TheMarkerManager;
extern CRouter* TheRouter;
// Nodes in the tree (loaded or built).
extern uint32_t QuadTreeNodeCount;

int32_t loadQuadTree(const char* path);
// The contents of a ".qtd" file from memory; 0 and no tree for a broken file
// (the file name goes into the message).
int32_t ReadQuadTree(const uint8_t* data, size_t size, const char* fileName);
uint32_t buildQuadTree(CRoutingWorld& world);
void buildRouteMarkersForGame(CRoutingWorld& world);
void constructRoutingData(CRoutingWorld& world);
void constructNoRoutingData(CRoutingWorld& world);
int32_t loadInRoutingData(const char* levelPath, int32_t unused);
void RemoveQuadTree(CQuadTree* root);
// Level shut-down: the router, the markers and the tree.
void RemoveRoutingData();
// The root half size that covers the world box: 125 doubled until it covers
// the larger half extent.
float RootHalfSizeFor(float halfX, float halfZ);

// The ".qtd" image of the current tree (nodes breadth first, each block of
// four children behind the nodes before it).
void WriteQuadTreeImage(std::vector<uint8_t, OwnedAllocator<uint8_t>>& out);
// The current tree and markers written beside the level (extension replaced),
// each through a temporary file that replaces the old one only once it is
// whole. 1 when both were written.
int32_t saveRoutingData(const char* levelPath);
