#pragma once
// The game's lens flare: the seven elements every view's screen effects draw
// a flare with, handed over at each level start.

#include "render/screen/ScreenEffects.h"

constexpr int32_t GAME_LENS_FLARE_ELEMENTS = 7;
// How fast a flare's brightness rises and falls (per second).
constexpr float GAME_LENS_FLARE_RATE = 4.0f;

extern const LensFlareElement g_GameLensFlare[GAME_LENS_FLARE_ELEMENTS];

// Each viewport's screen effects and the full-screen ones get the game's lens
// flare, switched on, drawn from the effects sprite sheet, with the world's
// line of sight and the sky's night test.
void GiveLevelLensFlares();
