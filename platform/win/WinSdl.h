#pragma once
// Platform-side access to what stands behind a window handle: the render
// device creates its OpenGL context on this SDL window.

#include "platform/win/Win.h"

// A window handle is its SDL window; this answers null for a destroyed one.
SDL_Window* GetSdlWindow(HWND window);

// The mouse wheel's notches (positive away from the user) that the window's
// events brought since the last call, as DirectInput's mouse reports them
// (120 units a notch); the count starts again from 0.
int32_t TakeMouseWheelUnits();
