#pragma once
// Drawing for tests and diagnostics, ahead of the full pipeline: a textured
// quad in pre-transformed render-target pixels (Direct3D pixel centres) and a
// single cube-map look-up. Both draw straight into the back buffer, with no
// blending, depth or culling, and leave the device's bindings as they were.

#include "platform/d3d9/D3D9.h"

HRESULT D3D9DebugDrawTexturedQuad(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture, float x1,
                                  float y1, float x2, float y2, float u1, float v1, float u2, float v2,
                                  int linearFilter);
// How many display refreshes a present of the device waits for (-1: adaptive).
int D3D9DebugSwapInterval(IDirect3DDevice9* device);
// The colour (0xAARRGGBB) the cube texture gives for a direction, sampled at level 0.
HRESULT D3D9DebugSampleCube(IDirect3DDevice9* device, IDirect3DCubeTexture9* texture, float x, float y,
                            float z, uint32_t* argb);
