#pragma once
// Whole program frames for tests that play a level's and the front end's
// menus as a player does: the menu controls come from a script the test
// writes (player 1 only), each frame clears it, and the fades run on the
// real clock.

#include "Screens/MenuInput.h"
#include "Screens/ScreenSwitch.h"
#include "app/FrameDispatcher.h"

#include <cstring>
#include <functional>

namespace level_menu_frames
{
inline int32_t s_Controls[80] = {};

inline int32_t ScriptedControls(int32_t player, int32_t control)
{
    return player == 0 && control >= 0 && control < 80 ? s_Controls[control] : 0;
}

// Frames until the test holds (at most 3000).
inline bool RunUntil(const std::function<bool()>& done)
{
    for (int32_t i = 0; i < 3000; ++i)
    {
        if (done())
            return true;
        AppFrame();
        std::memset(s_Controls, 0, sizeof(s_Controls));
    }
    return done();
}

// One frame with the control pressed, then one without.
inline void Press(int32_t control)
{
    s_Controls[control] = CONTROL_PRESSED | CONTROL_HELD;
    AppFrame();
    std::memset(s_Controls, 0, sizeof(s_Controls));
    AppFrame();
}

inline bool Settled()
{
    return !g_FadeInPending && !g_FadeOutPending && g_FadeProgress == 0.0f;
}
} // namespace level_menu_frames
