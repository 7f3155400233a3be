#pragma once
// Platform-side access to what stands behind a window handle: the render
// device creates its OpenGL context on this SDL window.

#include "platform/win/Win.h"

// A window handle is its SDL window; this answers null for a destroyed one.
SDL_Window* GetSdlWindow(HWND window);
