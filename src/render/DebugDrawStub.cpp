// Stand-in for debug drawing: nothing is drawn.

#include "render/DebugDraw.h"

void drawDebugPolygon3D(const FVEC3*, int32_t, uint32_t, int32_t) {}
