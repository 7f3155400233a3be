#pragma once
// The engine's two clocks: the game clock (the level's simulation; scaled,
// ramped and paused by cut-scenes) and the interface clock (front end, menus,
// cursors, input smoothing). Both are made by the engine root and live for
// the whole run; null before that.

class CGameClock;

extern CGameClock* g_pGameClock;
extern CGameClock* g_pInterfaceClock;

// The game clock's step of the current frame in seconds; 0 while there is no
// game clock.
float GameFrameDelta();
