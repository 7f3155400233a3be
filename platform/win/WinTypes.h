#pragma once
// The handle and rectangle types every Windows-shaped stand-in shares. A
// window handle is the SDL window behind it (opaque above the platform layer);
// a module handle is an opaque pointer.

#include <cstdint>

struct SDL_Window;
using HWND = SDL_Window*;
using HINSTANCE = void*;

struct RECT
{
    int32_t left, top, right, bottom;
};
struct POINT
{
    int32_t x, y;
};
