#include "app/Shell.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/LevelStop.h"
#include "app/ProgramEntry.h"
#include "game/GameServices.h"

#include <cstring>

// The shell knows one stage, the front end: it ends the running stage, restarts the clocks and enters the
// menus.
void ShellAdvance()
{
    levelShutDown();
    if (g_pGameClock)
        g_pGameClock->Reset();
    if (g_pInterfaceClock)
        g_pInterfaceClock->Reset();
    AppState = APPSTATE_FRONT_END;
    g_pMissionSequence->m_Request = 0;
}

void SetCustomLevelName(const char* name)
{
    CMissionSequence* sequence = g_pMissionSequence;
    strncpy(sequence->m_CustomLevelName, name ? name : "", sizeof(sequence->m_CustomLevelName) - 1);
    sequence->m_CustomLevelName[sizeof(sequence->m_CustomLevelName) - 1] = 0;
    sequence->m_Custom = 1;
}
