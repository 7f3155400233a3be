#pragma once
// Immediate-mode drawing for overlays and diagnostics: screen rectangles
// (filled, outlined or textured), a screen-space pie arc, world-space lines
// and polygons, and the per-frame debug text collector.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CTexturePage;

enum : int32_t
{
    DEBUG_TEXT_SIZE = 1024,
    MAX_ARC_SEGMENTS = 20,
    MAX_DEBUG_POLYGON_POINTS = 16,
};

void debugTextClear();
// Appends the formatted text unless the buffer would reach 1023 characters
// (or the text does not fit 1024 itself): such a message is dropped whole.
void debugTextPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* debugTextGet();

void drawScreenQuad(float x, float y, float width, float height, float depth, float rhw, uint32_t colour,
                    CTexturePage* page);
void drawScreenQuadColoured(float x, float y, float width, float height, uint32_t colour, int32_t filled,
                            CTexturePage* page);
void drawScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour,
                    int32_t filled);
// Angle 0 points up the screen and angles grow clockwise (degrees); at most
// MAX_ARC_SEGMENTS segments. Returns the segment count drawn.
int32_t drawScreenArc(float x, float y, float depth, float startAngle, float endAngle, float radius,
                      int32_t segments, uint32_t colour);
void drawDebugLine3D(const FVEC3& a, const FVEC3& b, uint32_t colourA, uint32_t colourB, int32_t reset);
// A fan of count - 2 triangles, culling off; at most MAX_DEBUG_POLYGON_POINTS
// points. Returns the point count drawn.
int32_t drawDebugPolygon3D(const FVEC3* points, int32_t count, uint32_t colour, int32_t reset);

// The screen vertices the last screen draw sent (for the tests of shapes).
struct DebugScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
const DebugScreenVertex* debugDrawLastVertices(int32_t* count);
