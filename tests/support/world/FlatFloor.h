#pragma once
// The world's triangles for the dynamics as one flat floor at height 0,
// 100 m across, for tests and benchmarks of falling bodies.

#include "dynamics/EnvTriangleSource.h"

inline void VisitFlatFloor(CEnvInstance*, const FVEC3&, float, uint32_t, EnvPolygonVisitor visit,
                           void* context)
{
    const float half = 5000.0f;
    const FVEC3 corners[4] = {
        {-half, 0.0f, -half}, {-half, 0.0f, half}, {half, 0.0f, half}, {half, 0.0f, -half}};
    EnvPolygon polygon{};
    polygon.scale = 1.0f;
    polygon.vertices = corners;
    polygon.vertexCount = 4;
    polygon.normal = FVEC3(0.0f, 1.0f, 0.0f);
    visit(polygon, context);
}

inline const EnvTriangleSource kFlatFloor = {VisitFlatFloor, nullptr};
