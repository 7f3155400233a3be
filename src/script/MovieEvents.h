#pragma once
// The cut-scene events' routines and the cut-scene player's calls, over the
// script function table; installed once at start-up.

void InstallMovieEvents();

struct ScriptFunctionTable;
// The table the events call: the game's own, or with a table given, that
// one (null gives the game's back).
void SetMovieEventScriptTable(const ScriptFunctionTable* table);

#include <cstdint>

// The objects' level events that cut-scene triggers wait for: a unit at a
// waypoint, a structure, vehicle or feature destroyed.
void BroadcastHLOEventToMovies(int32_t code, const int32_t* args);
