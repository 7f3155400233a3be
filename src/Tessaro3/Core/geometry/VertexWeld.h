#pragma once
// Welding of mesh vertices while vertex buffers and decal meshes are built.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

// The 36-byte mesh vertex: position, normal, ARGB colour, one u, v pair.
struct MESHVERTEX
{
    FVEC3 position;
    FVEC3 normal;
    uint32_t colour;
    float u;
    float v;
};
static_assert(sizeof(MESHVERTEX) == 36);

// Components compare within 7.6e-6; colours compare exactly.
int32_t VertexPositionEqual(const MESHVERTEX& a, const MESHVERTEX& b);
int32_t VertexNormalEqual(const MESHVERTEX& a, const MESHVERTEX& b);
int32_t VertexUVEqual(const MESHVERTEX& a, const MESHVERTEX& b);
int32_t VertexEqual(const MESHVERTEX& a, const MESHVERTEX& b);

// The index of the first equal vertex of the array, or the vertex appended at
// the end (count grows by one). The caller keeps count within the array.
uint16_t FindVertex(const MESHVERTEX& vertex, MESHVERTEX* array, int32_t* count);
