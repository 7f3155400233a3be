#pragma once
// Triangle strips for the mesh builder: one stitched strip over a triangle
// list, with the vertices reordered for the device's vertex cache.

#include <cstddef>
#include <cstdint>
#include <vector>

struct StripResult
{
    std::vector<uint16_t> strip; // indices of the reordered vertices
    std::vector<uint32_t> remap; // old vertex -> its new place (every vertex keeps one)
};

// Turns the list into one strip stitched with repeated indices (no restart
// index) over vertices reordered for a cache of cacheSize entries. False when
// an index lies outside the vertices or the list is not whole triangles.
bool StripifyList(const uint16_t* indices, size_t indexCount, size_t vertexCount, size_t cacheSize,
                  StripResult& out);
