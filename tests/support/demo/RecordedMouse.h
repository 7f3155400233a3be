#pragma once
// The mouse in the tests that play the demo level, as the program runs it: a
// shown window with the focus, the cursor hidden and the menus' pointer
// switch bound as the program's entry binds it; SDL's mouse events go into
// its queue and each frame is one turn of the main loop (the window's events,
// the level frame, the cursor clipped to the window, the input frame closed).

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/Input.h"
#include "app/ProgramEntry.h"
#include "support/demo/DemoLevelSession.h"

#include "platform/win/WinSdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace recorded_input
{
class ProgramMouse
{
public:
    ProgramMouse()
    {
        DemoLevelSession::ExpectFullDisplay("moves the mouse");
        m_SavedMenuMode = g_pfnSetMenuMode;
        g_pfnSetMenuMode = SetMenuMode;
        ShowWindow(g_hMainWindow, SW_SHOWNORMAL);
        while (ShowCursor(0) >= 0)
        {
        }
        Frame();
    }
    ~ProgramMouse()
    {
        while (ShowCursor(1) < 0)
        {
        }
        ClipCursor(nullptr);
        if (m_SavedMenuMode)
            g_pfnSetMenuMode = m_SavedMenuMode;
    }
    ProgramMouse(const ProgramMouse&) = delete;
    ProgramMouse& operator=(const ProgramMouse&) = delete;

    static void Frame()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        DemoLevelSession::PlayFrame();
        ClipCursorToWindow();
        InputEndFrame();
    }
    // A motion by the counts across and down.
    static void Move(int32_t xrel, int32_t yrel = 0)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = xrel;
        event.motion.yrel = yrel;
        EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void Button(Uint32 type, Uint8 button)
    {
        SDL_Event event = {};
        event.type = type;
        event.button.button = button;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

private:
    MenuModeSwitch m_SavedMenuMode = nullptr;
};
} // namespace recorded_input
