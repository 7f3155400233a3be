#pragma once
// The frame of a running level: the clocks, input and players, the level
// script's hooks, every world system in a fixed order, the current screen's
// result, sound and cameras, and last the drawing of every viewport.

#include <cstdint>

class CSpriteRender;

constexpr int32_t LOCAL_SOLDIER_SLOTS = 16;

void LevelFrame();
// Everything of the level frame before the drawing; 0 when the current
// screen's result ended the frame.
int32_t UpdateLevel();
// Draws the frame; the level frame passes 1.
void RenderLevel(int32_t drawWorld);
// The world pass of one viewport.
void RenderView(int32_t viewport);
// The viewport being drawn (0 outside the world passes).
int32_t GetRenderedView();
void DrawPlayerViewOverlays();
void UpdatePlayerCamera(int32_t viewport);
void UpdateSoundListenersAndMusic();
// The cut-scene triggers' subjects for this frame: the first local player's
// unit and the active soldiers of the local side whose instance is shown.
void UpdateMovieTriggerSubjects();
// The 2D sprite layer's scale in per cent for a screen of the size: in a
// level a screen narrower than 800 pixels shrinks it (height against at
// least 600); otherwise it stays at 100.
struct SpriteLayerScale
{
    int32_t x, y;
};
SpriteLayerScale spriteLayerScale(int32_t width, int32_t height, int32_t inLevel);
// The in-game sprite scale: screens narrower than 800 pixels shrink the
// sprites in proportion, outside the front end.
void SetSpriteScreenScale(CSpriteRender* sheet);
// Split screen and the cameras' watch (SplitScreenViewports.cpp): the render
// device's player views, one per local player while split screen is on
// (else the one full view); and the camera manager watches the first local
// player's unit (none without one).
void LayOutPlayerViewports();
void WatchFirstPlayerUnit();
// Loads and starts the named level; 0 when it cannot (the reason is logged
// and kept, see GetLevelStartFailure).
int32_t levelInitialise(const char* name);

// Shared with the units: how far they see (7000 until the first level frame).
extern float g_UnitViewDistance;
