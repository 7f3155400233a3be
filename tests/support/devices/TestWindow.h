#pragma once
// The window of a platform test: its class, registered once per process under
// its name with the test's window procedure, the window made of it, and key
// events pushed to SDL for the window to turn into messages.

#include "platform/win/Win.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// True once the class is registered (by this call or an earlier one).
inline bool RegisterTestWindowClass(const char* name, WNDPROC procedure)
{
    static std::vector<std::string> registered;
    if (std::find(registered.begin(), registered.end(), name) != registered.end())
        return true;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    if (RegisterClassA(&windowClass) == 0)
        return false;
    registered.emplace_back(name);
    return true;
}

// The procedure of a window whose messages the test leaves to the default.
inline LRESULT PlainTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window of the test's class with the title and style whose frame is the
// rectangle; not shown yet. Fails (fatally) when the class or the window
// cannot be made.
inline void CreateTestWindow(HWND& window, const char* className, WNDPROC procedure = PlainTestWindowProc,
                             const char* title = "test", uint32_t style = WS_CAPTION,
                             const RECT& frame = RECT{0, 0, 640, 480})
{
    ASSERT_TRUE(RegisterTestWindowClass(className, procedure));
    window = CreateWindowExA(0, className, title, style, frame.left, frame.top, frame.right - frame.left,
                             frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
}

// A key going down (a repeat when `repeat` is 1) or up, with the modifiers.
inline void PushTestKey(Uint32 type, SDL_Scancode scancode, Uint16 mod = 0, Uint8 repeat = 0)
{
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}
