#pragma once
// The end of a cut-scene gives the game back; among its steps it resets the
// players' views (both timed screen images freed, the satellite overlay
// off). The game rules install that reset; the end routine runs it.

struct CutSceneEndCalls
{
    void (*resetPlayerViews)();
};
extern CutSceneEndCalls g_CutSceneEndCalls;

// The end routine of a cut-scene (after a movie, a stop or the end of its
// cameras).
void RestoreGameAfterCutScene();
