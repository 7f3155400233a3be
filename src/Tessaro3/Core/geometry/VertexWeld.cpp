/*
 * Merges equal vertices into a growing array: FindVertex scans it with VertexEqual, which joins
 * tolerance tests of position, normal and UV to an exact colour test, so a differing colour or
 * normal keeps vertices apart.
 */
#include "Tessaro3/Core/geometry/VertexWeld.h"

#include "Tessaro3/Base/Random.h"

namespace
{

int32_t VecNearlyEqual(const FVEC3& a, const FVEC3& b)
{
    return FloatNearlyEqual(a.x, b.x) && FloatNearlyEqual(a.y, b.y) && FloatNearlyEqual(a.z, b.z);
}

} // namespace

int32_t VertexPositionEqual(const MESHVERTEX& a, const MESHVERTEX& b)
{
    return VecNearlyEqual(a.position, b.position);
}

int32_t VertexNormalEqual(const MESHVERTEX& a, const MESHVERTEX& b)
{
    return VecNearlyEqual(a.normal, b.normal);
}

int32_t VertexUVEqual(const MESHVERTEX& a, const MESHVERTEX& b)
{
    return FloatNearlyEqual(a.u, b.u) && FloatNearlyEqual(a.v, b.v);
}

int32_t VertexEqual(const MESHVERTEX& a, const MESHVERTEX& b)
{
    return VertexPositionEqual(a, b) && VertexNormalEqual(a, b) && VertexUVEqual(a, b) &&
           a.colour == b.colour;
}

uint16_t FindVertex(const MESHVERTEX& vertex, MESHVERTEX* array, int32_t* count)
{
    for (int32_t i = 0; i < *count; ++i)
        if (VertexEqual(vertex, array[i]))
            return uint16_t(i);
    // Needs one free slot: with *count at 3, array[3] is written, 3 is returned and *count becomes
    // 4.
    array[*count] = vertex;
    return uint16_t((*count)++);
}
