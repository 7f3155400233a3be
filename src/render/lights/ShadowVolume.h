#pragma once
// Stencil shadow volumes: face connectivity built once per mesh, silhouettes
// against one light per object extruded 9000 units along the light into side
// quads, the two stencil passes that draw them, and the screen quad that
// darkens every pixel the volumes marked. Meshes own their face records and
// positions; these functions work on them through plain arrays, so static
// buffers and skins share them.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CRenderDevice;

constexpr float SHADOW_EXTRUSION = 9000.0f;
constexpr float SHADOW_EDGE_TOLERANCE = 0.01f;
// Buffers with more indices cast no shadow.
constexpr int32_t SHADOW_MAX_INDICES = 300;
constexpr int32_t SHADOW_MAX_QUADS = SHADOW_MAX_INDICES;

// One face: its packed normal and the faces across its edges (first, second),
// (second, third), (third, first); -1 for none. The facing flag serves skins.
struct ShadowFace
{
    uint32_t normal;
    int16_t neighbours[3];
    int16_t facing;
};

// Edge ends that compare equal within the tolerance in every component.
int32_t shadowEdgeTest(const FVEC3& a, const FVEC3& b);

// Fills faceCount = indexCount / 3 records from a triangle list; 1, or 0 for
// an index outside the positions (the faces then cast nothing).
int32_t BuildShadowFaceConnectivity(const FVEC3* positions, int32_t vertexCount, const uint16_t* indices,
                                    int32_t indexCount, ShadowFace* faces);

// The shadow light: the direction the light travels, in the object's space.
void setShadowLight(const FVEC3& light);
FVEC3* getShadowLight();

// Silhouette into the shared scratch quads (the count is returned). Static
// buffers test their packed normals; skins (computeFacing 1) test the
// current positions and store the facing flag in their faces.
int32_t BuildShadowSilhouette(ShadowFace* faces, int32_t faceCount, const uint16_t* indices,
                              const FVEC3* positions, int32_t vertexCount, const FVEC3& light,
                              int32_t computeFacing);
int32_t GetShadowQuadCount();
// 1 when the last silhouette had more edges than the scratch holds.
int32_t ShadowSilhouetteCutShort();
const FVEC3* GetShadowQuadVertices();
const uint16_t* GetShadowQuadIndices();
uint32_t GetShadowQuadsDrawn();

// Draws the scratch quads with the two stencil passes. A static buffer passes
// drawOwn, which draws its own triangles once more in the second pass's
// state; skins pass null.
void RenderShadowVolume(CRenderDevice* device, int32_t skinned, void (*drawOwn)(void* user), void* user);

// Light kind 0 or 1: the strength of shadows at the level's hour.
float shadowLightStrength(int32_t kind);
// 1 with the light vector in object space when the object casts a shadow now.
int32_t prepareObjectShadow(uint8_t lightIndex, FVEC3* out, const _MATRIX& inverseWorld, int32_t kind);

// What shadows ask of the world: the level's hour and the environment's flag
// word (bit 3 softens shadows). Either may be null.
struct ShadowWorldHooks
{
    float (*hourOfDay)();
    uint32_t (*environmentFlags)();
};
extern ShadowWorldHooks g_ShadowHooks;
