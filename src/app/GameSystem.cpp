#include "app/GameSystem.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "app/ProgramEntry.h"
#include "platform/win/Win.h"

#include <initializer_list>

// The systems that exist so far: the two clocks and the input devices. The
// window is shown here, where the render device will place it once it exists.
int32_t initGameSystem()
{
    TRACK_OWNER("initGameSystem");
    g_pGameClock = new (MEMCAT_DEFAULT) CGameClock();
    TRACK_OWNER("initGameSystem");
    g_pInterfaceClock = new (MEMCAT_DEFAULT) CGameClock();
    if (!g_pGameClock || !g_pInterfaceClock)
    {
        ReportError("Failed to create the game clocks");
        return 0;
    }
    InputInitialise(g_hInstance, g_hMainWindow);
    SetJoystickAxisThresholds(0.3f, 0.0f, 0.0f, 0.0f);
    ShowWindow(g_hMainWindow, SW_SHOWNORMAL);
    return 1;
}

void gameShutDown()
{
    InputRelease();
    for (CGameClock** clock : {&g_pGameClock, &g_pInterfaceClock})
    {
        if (*clock)
        {
            TRACK_OWNER("gameShutDown");
            delete *clock;
            *clock = nullptr;
        }
    }
}
