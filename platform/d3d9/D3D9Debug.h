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

// The GL work a device's draws caused since the counters were last reset.
struct D3D9PipelineCounters
{
    uint32_t draws;
    uint32_t uploads;    // buffer-data calls for vertices and indices from memory
    uint32_t stateCalls; // every other GL call that changes state (uniforms included)
    uint32_t programsBuilt;
    uint32_t storeRenewals; // stream stores orphaned for a fresh one (each also one of stateCalls)
    uint32_t sortedDraws;   // opaque triangle lists drawn nearest triangle first
};
D3D9PipelineCounters D3D9GetPipelineCounters(IDirect3DDevice9* device);
void D3D9ResetPipelineCounters(IDirect3DDevice9* device);
// The shader constant registers the device holds (c0.. as four floats each).
const float* D3D9GetVertexShaderConstants(IDirect3DDevice9* device);
const float* D3D9GetPixelShaderConstants(IDirect3DDevice9* device);
// Waits until the GPU has finished every command sent so far (what an event
// query waited on with D3DGETDATA_FLUSH gives), so timings include the drawing.
void D3D9FinishDrawing(IDirect3DDevice9* device);
