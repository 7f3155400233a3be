#pragma once
// The end of a cut-scene gives the game back; among its steps it resets the
// players' views (both timed screen images freed, the satellite overlay
// off). The game rules install that reset and the script functions the
// whole hand-back; the end routine runs it.

#include <cstdint>

struct CutSceneEndCalls
{
    void (*resetPlayerViews)();
    // The whole hand-back (null: only the players' views are reset).
    void (*restoreGame)();
    // The key of a cut-scene movie, which its camera events carry.
    uint32_t (*movieKey)(const void* movie);
};
extern CutSceneEndCalls g_CutSceneEndCalls;

// The end routine of a cut-scene (after a movie, a stop or the end of its
// cameras).
void RestoreGameAfterCutScene();
