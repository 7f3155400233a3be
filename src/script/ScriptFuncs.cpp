#include "script/ScriptFuncs.h"

#include "Tessaro3/Core/Input.h"
#include "game/player/PlayerManager.h"

uint32_t NextUnitCursor = 0;
CHLO* SavedPlayerUnits[SCRIPT_SAVED_PLAYER_UNITS] = {};

// The units are the HLO manager's: only the pointers to them are dropped.
void ScriptFuncsShutdown()
{
    NextUnitCursor = 0;
    for (CHLO*& unit : SavedPlayerUnits)
        unit = nullptr;
    ResetScriptPresentationState();
}

void ResetPlayerInput()
{
    g_pPlayerManager->ResetControlsAll();
    FlushMouseInput();
    ClearKeyStates();
}
