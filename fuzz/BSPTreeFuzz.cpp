// Collision-tree blocks as they come out of an object file: the input is the
// block. An accepted tree is walked by every query and its lists are marked,
// so that a node or polygon the reader let through unchecked shows up as a
// fault in the walks.

#include "Tessaro3/Core/geometry/BSPTree.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace
{
int32_t SurfaceFlags(uint16_t surface, uint32_t* flags)
{
    *flags = surface & 0x3f;
    return surface & 1;
}

void MarkSurface(uint16_t) {}

uint32_t g_calls = 0;
void CountPolygon(const FBSPPOLY*, float, float, float, float, const BSPHERE*)
{
    ++g_calls;
}

float FloatAt(const uint8_t* data, size_t size, size_t at)
{
    float value = 0.0f;
    if (at + sizeof(value) <= size)
        memcpy(&value, data + at, sizeof(value));
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetFBSPSurfaceHooks(SurfaceFlags, MarkSurface);
    SetSweepCallback(CountPolygon);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t used = 0;
    SkipFBSPTreeInMemory(data, size);
    FBSPTree* tree = ReadFBSPTreeFromMemory(data, size, &used);
    if (!tree)
        return 0;

    FBSPTREESTATS stats{};
    GetFBSPTreeStats(tree, &stats);
    FBSPTreeSize(tree->root, 0);
    for (uint32_t i = 0; i < tree->nodeCount; ++i)
    {
        MarkPolygonSurfaces(tree->nodes[i].frontList);
        MarkPolygonSurfaces(tree->nodes[i].backList);
        PolygonListSize(tree->nodes[i].frontList);
    }

    // Query shapes come from the bytes after the block when there are any,
    // else from fixed values through the middle of the usual test trees.
    const uint8_t* extra = data + used;
    const size_t extraSize = size - used;
    const FVEC3 a(FloatAt(extra, extraSize, 0) + 1.0f, FloatAt(extra, extraSize, 4) + 5.0f,
                  FloatAt(extra, extraSize, 8) + 1.0f);
    const FVEC3 b(FloatAt(extra, extraSize, 12) + 2.0f, FloatAt(extra, extraSize, 16) - 5.0f,
                  FloatAt(extra, extraSize, 20) + 2.0f);
    const float radius = FloatAt(extra, extraSize, 24) + 2.0f;

    for (uint32_t excluded : {0u, FBSP_BOTH_FACES, 0x3fu})
    {
        QueryFBSPTreeSegment(tree, a, b, excluded);
        QueryFBSPTreeSegment(tree, b, a, excluded);
        BSPHERE sphere;
        sphere.Set(a, radius);
        int32_t called = 0;
        QueryFBSPTreeSphere(tree, sphere, &called, excluded);
        SWEEPQUERY query;
        query.Set(sphere, b - a);
        QueryFBSPTreeSphere2(tree, query, excluded);
    }
    FreeFBSPTree(tree);
    return 0;
}
