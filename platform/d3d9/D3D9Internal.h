#pragma once
// Shared inside the Direct3D 9 stand-in only: GL entry points and helpers.

#include "platform/d3d9/D3D9.h"

#include <epoxy/gl.h>

// GL texture target and upload of one level (bytes in the Direct3D layout).
void D3D9UploadTextureLevel(uint32_t target, uint32_t level, D3DFORMAT format, const D3D9LevelStore& store,
                            const PALETTEENTRY* palette);
// Compiles and links a vertex and fragment shader pair; 0 on failure (logged).
uint32_t D3D9BuildProgram(const char* vertexSource, const char* fragmentSource);

// Devices alive, for window events and mode-change reports.
void D3D9RegisterDevice(IDirect3DDevice9* device);
void D3D9UnregisterDevice(IDirect3DDevice9* device);
