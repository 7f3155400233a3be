#include "script/ScriptFuncs.h"

uint32_t NextUnitCursor = 0;
CHLO* SavedPlayerUnits[SCRIPT_SAVED_PLAYER_UNITS] = {};

// The units are the HLO manager's: only the pointers to them are dropped.
void ScriptFuncsShutdown()
{
    NextUnitCursor = 0;
    for (CHLO*& unit : SavedPlayerUnits)
        unit = nullptr;
}
