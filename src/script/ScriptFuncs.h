#pragma once
// What the script functions keep from one call to the next while a level
// runs. The level stop clears it with ScriptFuncsShutdown, so that nothing of
// one level reaches the next.

#include <cstdint>

class CHLO;

constexpr int32_t SCRIPT_SAVED_PLAYER_UNITS = 4;

// The last unit UpdateNextUnit chose (an HLO id; 0 at start).
extern uint32_t NextUnitCursor;
// The units SetPlayerControl (0) took from the local players, in player
// order; null where there is none to give back.
extern CHLO* SavedPlayerUnits[SCRIPT_SAVED_PLAYER_UNITS];

void ScriptFuncsShutdown();
// The script message box laid out for the screen, no sequence frozen, the
// sky records and the world buffer freed, the players' viewports shown
// (level start and stop).
void ResetScriptPresentationState();
// Every local player's control states reset, the mouse input flushed and the
// key states cleared: the level start and stop, so that no key held across
// them acts in what follows.
void ResetPlayerInput();
