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

// The mouse's movement in pixels that the window's events brought since the
// last call; the count starts again from 0.
void TakeMouseMotion(int32_t* dx, int32_t* dy);

// The mouse buttons, one bit each in DirectInput's numbering (left, right,
// middle, the two extras), that are down now or went down since the last call.
uint32_t TakeMouseButtons();

// 1 while the game holds the pointer for mouse look (SDL's relative mode).
int32_t IsPointerHeld();
