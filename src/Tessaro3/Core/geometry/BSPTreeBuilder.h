#pragma once
// Builds collision-tree blocks for our data tools: the game only reads them.
// The block has the layout ReadFBSPTreeFromMemory reads: an unused word, the
// image size, then the image (nodes first, root at offset 0, then the polygon
// lists, each padded to 16 bytes).

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>
#include <vector>

struct FBSPBUILDTRIANGLE
{
    FVEC3 points[3];
    uint16_t surface;
};

using FBSPBlockBytes = std::vector<uint8_t, OwnedAllocator<uint8_t>>;

// Appends the block to out. Triangles without area are left out; with none
// left the tree is one node without polygons. Returns 1, or 0 when the tree
// would nest deeper than the reader accepts (out is then unchanged).
int32_t BuildFBSPTreeBlock(const FBSPBUILDTRIANGLE* triangles, uint32_t count, FBSPBlockBytes& out);
