#pragma once
// Debug drawing in world space.

#include "Tessaro3/Core/Maths.h"

#include <cstdint>

// A polygon of count points filled in one colour as a triangle fan; the world
// transform is reset first when asked.
void drawDebugPolygon3D(const FVEC3* points, int32_t count, uint32_t colour, int32_t resetTransform);
