// Stand-in for the cut-scene side: no movies. Its end routine does only the
// players' view reset that the game rules install.

#include "movie/CutSceneEnd.h"
#include "movie/EMovieManager.h"

CEMovieManager::CEMovieManager() = default;
CEMovieManager::~CEMovieManager() = default;

CutSceneEndCalls g_CutSceneEndCalls = {[] {}, nullptr, [](const void*) { return 0u; }};

void RestoreGameAfterCutScene()
{
    if (g_CutSceneEndCalls.restoreGame)
        g_CutSceneEndCalls.restoreGame();
    else
        g_CutSceneEndCalls.resetPlayerViews();
}
