/*
 * Checks a triangle list, orders its triangles and then its vertices for the cache with
 * meshoptimizer, and joins the result into one strip whose indices refer to the new vertex places.
 */
#include "platform/strips/Strips.h"

#include <meshoptimizer.h>

bool StripifyList(const uint16_t* indices, size_t indexCount, size_t vertexCount, size_t cacheSize,
                  StripResult& out)
{
    out.strip.clear();
    out.remap.assign(vertexCount, 0);
    // Strip indices are 16 bits wide, so 65536 vertices is the most they can address.
    if (indexCount % 3 != 0 || vertexCount > 65536)
        return false;
    std::vector<uint32_t> list(indices, indices + indexCount);
    for (uint32_t index : list)
        if (index >= vertexCount)
            return false;
    // An empty list returns with this identity mapping.
    for (size_t i = 0; i < vertexCount; ++i)
        out.remap[i] = uint32_t(i);
    if (indexCount == 0)
        return true;

    // Triangle order for the cache first, then vertex order by first use;
    // vertices no triangle uses keep places after the used ones.
    std::vector<uint32_t> ordered(indexCount);
    meshopt_optimizeVertexCacheFifo(ordered.data(), list.data(), indexCount, vertexCount,
                                    unsigned(cacheSize ? cacheSize : 16));
    const size_t used =
        meshopt_optimizeVertexFetchRemap(out.remap.data(), ordered.data(), indexCount, vertexCount);
    size_t next = used;
    // meshoptimizer marks unused vertices with ~0u. With four vertices and three used, the spare
    // one gets place 3.
    for (size_t i = 0; i < vertexCount; ++i)
        if (out.remap[i] == ~0u)
            out.remap[i] = uint32_t(next++);
    for (uint32_t& index : ordered)
        index = out.remap[index];

    std::vector<uint32_t> strip(meshopt_stripifyBound(indexCount));
    const size_t length = meshopt_stripify(strip.data(), ordered.data(), indexCount, vertexCount, 0);
    out.strip.assign(strip.begin(), strip.begin() + ptrdiff_t(length));
    return true;
}
