#pragma once
// The engine root: creates every engine singleton in a fixed order, resets
// the per-stage ones between stages (front end, movie, level) and destroys
// them all at shut-down. Each singleton is reached through its own global
// pointer (world/WorldGlobals.h).

#include "platform/win/Win.h"
#include "render/RenderDevice.h"
#include "world/WorldGlobals.h"

#include <cstdint>

// Creates the engine. The first four arguments go to CRenderDevice::Create,
// which calls the set-up callback (the launch dialog) with the value. Environment mode 0
// creates everything; 1 keeps the existing world and resets it for loading;
// any other value makes a new world without the permanent pools. 1 when the
// engine exists; 0, with the reason logged and everything made here
// released again, when a step failed or the set-up callback answered 0.
int32_t OrvaneCreate(HINSTANCE instance, HWND window, DeviceSetupCallback callback, intptr_t callbackValue,
                     int32_t environmentMode);
// Frees and remakes the per-stage state; mode 1 keeps the world, the world
// texture and material managers, the animation caches, the world render
// context and the surface table, and only clears them. A singleton that
// cannot be made again is logged and left null.
void OrvaneResetEnvironment(int32_t mode);
// Destroys every singleton in a fixed order, then the trigonometry tables and
// the filing system. Safe to call when nothing or only part exists.
void OrvaneShutdown();
