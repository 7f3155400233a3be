#pragma once
// Drives the front end's screens in tests: a real clock the test moves, the
// menu controls as a script, and the interface sounds and menu-mode switches
// recorded.

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/Menus.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "movie/MoviePause.h"
#include "render/text/OrvaneMenu.h"
#include "world/ValueAnimator.h"

#include <cstring>
#include <vector>

struct MenuDriver
{
    static inline int32_t s_Controls[MAX_MENU_PLAYERS][80] = {};
    static inline std::vector<uint16_t> s_Sounds;
    static inline std::vector<int32_t> s_MenuModes;

    static int32_t Read(int32_t player, int32_t control)
    {
        if (player < 0 || player >= MAX_MENU_PLAYERS || control < 0 || control >= 80)
            return 0;
        return s_Controls[player][control];
    }
    static void Sound(uint16_t event) { s_Sounds.push_back(event); }
    static void Mode(int32_t on) { s_MenuModes.push_back(on); }

    MenuDriver()
    {
        savedClock = g_pInterfaceClock;
        savedGameClock = g_pGameClock;
        g_pInterfaceClock = &clock;
        g_pGameClock = &gameClock;
        clock.m_Time = 1000;
        std::memset(s_Controls, 0, sizeof(s_Controls));
        s_Sounds.clear();
        s_MenuModes.clear();
        g_pfnMenuControlState = Read;
        g_pfnPlayInterfaceSound = Sound;
        g_pfnSetMenuMode = Mode;
        InitScreenOverlayEffects();
        createGameMenus();
        resetScreenSwitch();
        setMenuFlow(0);
        setMenuReturnScreen(0);
    }
    ~MenuDriver()
    {
        // The delay and question screens pause the game: the next test starts running.
        PauseGameForMovie(0, 0);
        resetScreenSwitch();
        shutDownGameMenus();
        g_pfnMenuControlState = ReadMenuControl;
        g_pfnPlayInterfaceSound = savedSound;
        g_pfnSetMenuMode = savedMode;
        g_pInterfaceClock = savedClock;
        g_pGameClock = savedGameClock;
    }

    void Advance(uint32_t ms) { clock.m_Time += ms; }
    // One frame: time moves on 20 ms, the screen is drawn and its opening
    // animations advance (as the front-end frame does), then it is processed.
    int32_t Frame()
    {
        Advance(20);
        renderCurrentScreen();
        g_pFeEffects->Update();
        int32_t result = processCurrentScreen();
        std::memset(s_Controls, 0, sizeof(s_Controls));
        return result;
    }
    // Frames until no fade runs and the screen's widget has opened (at most
    // 100).
    void Settle()
    {
        for (int32_t i = 0; i < 100 && (g_FadeInPending || g_FadeOutPending || Opening()); ++i)
            Frame();
        Frame();
    }
    // Every opening animation at its end value (a delay, a ramp start and
    // its end, each 20 s apart).
    void FinishAnimations()
    {
        for (int32_t i = 0; i < 3; ++i)
        {
            Advance(20000);
            g_ValueAnimator.Update();
        }
    }
    // Frames for a span of time.
    void RunFor(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 20)
            Frame();
    }
    bool Opening()
    {
        CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
        COrvaneMenu* widget = screen ? screen->GetWidget() : nullptr;
        return widget && widget->GetState() == COrvaneMenu::STATE_UNROLLING;
    }
    COrvaneMenu* Widget() { return getMenuScreen(g_CurrentScreenId)->GetWidget(); }
    // Moves the selection down to the item and chooses it; the frame result.
    int32_t Choose(int16_t id)
    {
        for (int32_t i = 0; i < 10 && Widget()->GetSelectedId() != id; ++i)
        {
            s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_HELD | CONTROL_PRESSED;
            Frame();
            Frame(); // released: the next press answers at once
        }
        s_Controls[0][CONTROL_MENU_FORWARD] = CONTROL_PRESSED | CONTROL_HELD;
        return Frame();
    }
    int32_t Back()
    {
        s_Controls[0][CONTROL_MENU_BACK] = CONTROL_PRESSED | CONTROL_HELD;
        return Frame();
    }

    CGameClock clock;
    CGameClock gameClock;
    CGameClock* savedClock = nullptr;
    CGameClock* savedGameClock = nullptr;
    InterfaceSoundPlayer savedSound = g_pfnPlayInterfaceSound;
    MenuModeSwitch savedMode = g_pfnSetMenuMode;
};
