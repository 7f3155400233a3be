#pragma once
// What the dynamics need of the world's space, installed by whoever owns both:
// the polygons of the instances near a sphere (the environment collision
// model's triangles) and the re-homing of an instance that a body moved.
// Without a source the environment model gives no triangles and moved
// instances keep their zone.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;

// One polygon of a placed instance, as the world's sphere query finds it.
struct EnvPolygon
{
    // The instance the polygon belongs to; its vertices and normal are in the
    // instance's own space and turned into the world by matrix (none: already
    // in the world) and divided by scale.
    CEnvInstance* instance;
    const _MATRIX* matrix;
    float scale;
    const FVEC3* vertices;
    int32_t vertexCount;
    FVEC3 normal;
    // The surface record of the polygon (kept with each triangle for the
    // contact effects) and its collision filter bits (0x10, 0x20, 0x40 as the
    // surface table gives them).
    const void* surface;
    uint32_t surfaceFilter;
    // The polygon's own flag byte; bit 2 keeps it out of the dynamics.
    uint8_t flags;
};

// The polygon's normal in the world (not normalised; zero for a polygon
// without one) and its vertex i in the world.
inline FVEC3 EnvPolygonWorldNormal(const EnvPolygon& polygon)
{
    if (!polygon.matrix)
        return polygon.normal;
    FVEC3 normal;
    polygon.matrix->TransformNormal(polygon.normal, normal);
    return normal / (polygon.scale != 0.0f ? polygon.scale : 1.0f);
}

inline FVEC3 EnvPolygonWorldVertex(const EnvPolygon& polygon, int32_t i)
{
    FVEC3 out = polygon.vertices[i];
    if (polygon.matrix)
        polygon.matrix->TransformPoint(polygon.vertices[i], out);
    return out;
}

// Answers 0 to end the query.
using EnvPolygonVisitor = int32_t (*)(const EnvPolygon& polygon, void* context);

// The selection flags of a request for an ordinary body and for a rag doll.
constexpr uint32_t ENVQUERY_BODY = 7;
constexpr uint32_t ENVQUERY_RAGDOLL = 13;

struct EnvTriangleSource
{
    // Calls visit for each polygon near the sphere (world units) found from
    // the root instance's zone, with the selection flags of the request (7 for
    // bodies, 13 for rag dolls); may be null.
    void (*VisitSphereTriangles)(CEnvInstance* root, const FVEC3& centre, float radius, uint32_t request,
                                 EnvPolygonVisitor visit, void* context);
    // Moves the instance from the old position to the new one in the world's
    // zones; answers 1 when its zone changed. May be null.
    int32_t (*RehomeMovedInstance)(CEnvInstance* instance, const FVEC3& oldPosition,
                                   const FVEC3& newPosition);
};

// The source stays installed until replaced; a null pointer removes it.
void SetEnvTriangleSource(const EnvTriangleSource* source);
const EnvTriangleSource* GetEnvTriangleSource();
