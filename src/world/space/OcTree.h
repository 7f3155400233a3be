#pragma once
// The octree of a zone: cubes over the zone's static instances, kept as one
// node array per zone in which every node's eight children are consecutive.
// Leaves list the instances whose world boxes overlap their cube. The zone
// owns the array; the walks below never allocate.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CEnvInstance;
class CViewVolume;
class CZone;

// A node's record in the octree file: leaf word, first child offset, half size, centre.
constexpr uint32_t OCTREE_NODE_BYTES = 24;
// The half size of the smallest cube that is split, and of the smallest root.
constexpr float OCTREE_MIN_SPLIT = 1600.0f;
// Limits that keep a tree built from odd bounds, or read from a bad file, small:
// the node count of one zone, the depth below the root and the root's doublings.
constexpr uint32_t OCTREE_MAX_NODES = 1u << 16;
constexpr int32_t OCTREE_MAX_DEPTH = 16;
constexpr int32_t OCTREE_MAX_DOUBLINGS = 24;
// Leaves visited by one segment walk after its first.
constexpr int32_t OCTREE_SEGMENT_LEAVES = 152;

struct OcLeaf
{
    uint32_t count;
    CEnvInstance** entries;
    // While the leaf data is being read: the instance numbers, resolved afterwards.
    uint32_t* numbers;
};

class COcTree;
using OcLeafCallback = void (*)(COcTree* leaf, void* user);
using OcBytes = std::vector<uint8_t, OwnedAllocator<uint8_t>>;

class COcTree
{
public:
    COcTree() = default;
    ~COcTree();
    COcTree(const COcTree&) = delete;
    COcTree& operator=(const COcTree&) = delete;

    OcLeaf* GetLeafContents() const { return m_pLeaf; }
    bool IsLeaf() const { return m_pChildren == nullptr; }
    COcTree* GetChildren() const { return m_pChildren; }
    float GetHalfSize() const { return m_HalfSize; }
    const FVEC3& GetCentre() const { return m_Centre; }

    // The leaf holding a point; a point on a centre plane goes to the lower child.
    COcTree* FindLeaf(const FVEC3& point);
    // 1 when the point lies in the cube, faces included.
    int32_t ContainsPoint(const FVEC3& point) const;
    // Leaves within radius of the point.
    void VisitSphere(const FVEC3& point, float radius, OcLeafCallback callback, void* user);
    // Leaves with contents that the view volume reaches, with the straddle flag
    // (GetStraddle) set for each; the camera's cube always straddles.
    void VisitViewVolume(const CViewVolume& volume, const FVEC3& camera, OcLeafCallback callback, void* user);
    // Leaves along a segment, from its start.
    void VisitSegment(const FVEC3& from, const FVEC3& to, OcLeafCallback callback, void* user);
    // Where the segment from a point inside this leaf towards to leaves its
    // cube, pushed 0.1 past the face it crosses.
    FVEC3 NextLeafPoint(const FVEC3& from, const FVEC3& to) const;
    static int32_t GetStraddle();

    // Leaf data in pre-order: per node a count, then the instance numbers.
    void WriteLeafData(OcBytes& out) const;
    void ResolveLeafIndices(CEnvInstance* const* table, uint32_t count);

    OcLeaf* m_pLeaf = nullptr;
    COcTree* m_pChildren = nullptr;
    float m_HalfSize = 0.0f;
    FVEC3 m_Centre{0, 0, 0};

private:
    void VisitViewNode();
};

// The last tree built or read: its nodes and the bytes its nodes and leaf
// entries take; the bytes of every tree since the total was cleared.
struct OcTreeStats
{
    uint32_t nodeCount = 0;
    uint32_t bytesUsed = 0;
};
const OcTreeStats& GetOcTreeStats();
uint32_t GetOcTreeBytesTotal();
void ClearOcTreeBytesTotal();

// Builds the zone's octree over the static instances of the zone instance's
// tree (movable subtrees left out). 0 when memory ran out: the zone then keeps
// no octree.
int32_t BuildZoneOcTree(CZone& zone, CEnvInstance* zoneInstance);
// The zone's block of the octree file: node count, nodes, leaf data.
void AppendZoneOcTree(const CZone& zone, OcBytes& out);
// Reads a zone block; used receives its length. The leaf entries stay numbers
// until COcTree::ResolveLeafIndices. 0, after a message naming the file and
// the fault, for a block that is short, too large, or whose nodes do not form
// one tree.
int32_t ReadZoneOcTree(CZone& zone, const uint8_t* data, size_t size, size_t* used, const char* fileName);
// Keeps a point off a cell boundary on x and z; 1 when it moved.
int32_t NudgeOffOctreeBoundary(const COcTree* node, FVEC3& point);
// The world box of an instance's object (none without an object).
bool GetInstanceWorldBox(CEnvInstance* instance, FVEC3& minimum, FVEC3& maximum);
