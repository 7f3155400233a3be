#pragma once
// The engine root: makes and destroys everything the engine itself owns for
// the whole run (clocks, render device, texture managers, cameras, lights,
// order tables, pools), and clears the per-level state between stages.

#include "platform/win/WinTypes.h"

#include <cstdint>

class CRenderDevice;

// Called by the render device before it creates the device; 0 stops the creation.
using OrvaneDeviceCallback = int32_t (*)(CRenderDevice* device, HINSTANCE instance, HWND window,
                                         void* argument);

// Non-zero on success; 0 when any step failed or the callback refused.
int32_t OrvaneCreate(HINSTANCE instance, HWND window, OrvaneDeviceCallback callback, int32_t argument,
                     int32_t replay);
void OrvaneResetEnvironment(int32_t replay);
void OrvaneShutdown();
