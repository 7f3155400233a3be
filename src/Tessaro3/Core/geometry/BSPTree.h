#pragma once
// Collision trees of static objects. A tree is stored in the object file as one
// block: an unused word, the image size, then the image, in which nodes and
// polygon lists refer to each other by byte offsets (0 for none; the root is at
// offset 0). The reader checks every offset against the image and builds a
// native node array, so no stored offset is ever followed as a pointer.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"

#include <cstddef>
#include <cstdint>

class CFileCache2;

constexpr uint32_t FBSPNODE_BYTES = 32;
constexpr uint32_t FBSPTREE_HEADER_BYTES = 8;
// Deeper trees are refused: the walks recurse once per level.
constexpr uint32_t FBSPTREE_MAX_DEPTH = 2048;
// Memory category of a loaded tree.
constexpr int FBSPTREE_MEMCAT = 22;

// Nodes start on cache lines and fill one each.
struct alignas(64) FBSPNode
{
    FPLANE plane;
    const FBSPNode* backChild;
    const FBSPNode* frontChild;
    // Polygons lying in the plane, facing its front or its back; each list ends
    // with a record whose count is 0. Null for none.
    const FBSPPOLY* frontList;
    const FBSPPOLY* backList;
    // The plane negated: how the polygons of the back list face.
    FPLANE backPlane;
};
static_assert(sizeof(FBSPNode) == 64);

// The sweep's own tree over the polygons: see BSPTree.cpp.
struct FBSPSweepNode;
struct FBSPSweepLeaf;
struct FBSPSweepEntry;

// One allocation holds the tree, its nodes, polygons and points. The nodes
// lie in depth-first order, each node's front child right after it. Trees
// come from ReadFBSPTreeFromMemory, which fills every member.
struct FBSPTree
{
    const FBSPNode* root;
    FBSPNode* nodes;
    FBSPPOLY* polygons;
    FVEC3* points;
    // The sweep's tree, its root first; its leaves (sweepLeafCount, none for
    // a tree without polygons) and four entries to a leaf.
    const FBSPSweepNode* sweepNodes;
    const FBSPSweepLeaf* sweepLeaves;
    const FBSPSweepEntry* sweepEntries;
    // For each node, the nodes of its subtree (itself included): the nodes
    // below a node follow it.
    const uint32_t* sweepSubtreeSizes;
    // The sweep's boxes are kept in whole steps from the origin: a
    // coordinate x is at (x - sweepOrigin) * sweepScale steps.
    FVEC3 sweepOrigin;
    FVEC3 sweepScale;
    uint32_t sweepLeafCount;
    uint32_t nodeCount;
    // Polygon records including the terminator of each list.
    uint32_t polygonRecordCount;
    uint32_t pointCount;
    uint32_t blockBytes;
};

struct FBSPTREESTATS
{
    uint32_t nodes;
    uint32_t polygons;
    uint32_t points;
    uint32_t bytes;
};

// Where a segment query met the tree.
struct FBSPSEGMENTHIT
{
    const FBSPPOLY* polygon;
    FVEC3 point;
    float t;
    FPLANE plane;
};

// Reads a tree block from bytes in memory (the data file's reader hands them
// over). Returns null, after reporting why, for a block that is short, points
// outside its image, loops, or nests deeper than FBSPTREE_MAX_DEPTH. When used
// is given it receives the block's byte length (header and image).
FBSPTree* ReadFBSPTreeFromMemory(const uint8_t* data, size_t size, size_t* used);
// The byte length of the block at data (header and image), or 0 when short.
size_t SkipFBSPTreeInMemory(const uint8_t* data, size_t size);
// The same from the open data file, at its current position. The image is
// taken in pieces as the file delivers them, so a corrupt size costs no more
// memory than the bytes that are really there.
FBSPTree* ReadFBSPTree(CFileCache2* file);
// Reads the unused word and the image size and reads past the image.
void SkipFBSPTree(CFileCache2* file);
void FreeFBSPTree(FBSPTree* tree);

// Sizes as the stored image counts them.
uint32_t PolygonListSize(const FBSPPOLY* list);
uint32_t FBSPTreeSize(const FBSPNode* node, uint32_t start);
void GetFBSPTreeStats(const FBSPTree* tree, FBSPTREESTATS* stats);

// The surface table that owns the polygons' surface ids installs these. Flags:
// 1 and the surface's derived collision flags when the id is known, else 0.
// Mark: flags the surface as used by the loaded level.
typedef int32_t (*FBSPSurfaceFlagsFn)(uint16_t surface, uint32_t* collisionFlags);
typedef void (*FBSPSurfaceMarkFn)(uint16_t surface);
void SetFBSPSurfaceHooks(FBSPSurfaceFlagsFn flags, FBSPSurfaceMarkFn mark);
void MarkPolygonSurfaces(const FBSPPOLY* list);

// Calls the sweep callback (SetSweepCallback) for every polygon near the sphere
// whose surface is not excluded; *called is 1 when at least one was near.
void QueryFBSPTreeSphere(const FBSPTree* tree, const BSPHERE& sphere, int32_t* called,
                         uint32_t excludedFlags);
// Sweeps the query's sphere against every polygon near its path bound; the
// walk passes over the nodes and polygons its moving sphere cannot reach.
void QueryFBSPTreeSphere2(const FBSPTree* tree, SWEEPQUERY& query, uint32_t excludedFlags);
// The first polygon the segment meets, or null. Bit 0x20 of the excluded
// flags makes both faces of a polygon count. Details in GetFBSPTreeSegmentHit.
constexpr uint32_t FBSP_BOTH_FACES = 0x20;
const FBSPPOLY* QueryFBSPTreeSegment(const FBSPTree* tree, const FVEC3& start, const FVEC3& end,
                                     uint32_t excludedFlags);
const FBSPSEGMENTHIT& GetFBSPTreeSegmentHit();
