#pragma once
// A level script's opening cut-scene called off before it starts: the movies
// armed to open the level are disarmed, and the screen and the players'
// control they took are given back. For the tests and benchmarks that play
// the demo level through its script from its first frame.

#include "movie/EMovie.h"
#include "movie/EMovieManager.h"
#include "script/ScriptFunctionTable.h"
#include "world/WorldGlobals.h"

namespace demo_opening
{
inline void CallOffOpening()
{
    if (!g_pEMovieManager || !IsLevelStartMoviePending())
        return;
    for (CEMovie* movie = g_pEMovieManager->GetFirstMovie(); movie; movie = movie->m_pNext)
        for (int32_t i = 0; i < movie->m_BindingCount; ++i)
            if (movie->m_pBindings[i].trigger && movie->m_pBindings[i].trigger->kind == TTYPE_LEVEL_START)
                movie->m_pBindings[i].trigger->armed = 0;
    g_ScriptFunctionTable.FadeScreenUp(0.0f, 0, 0, 0);
    g_ScriptFunctionTable.SetPlayerControl(1);
}
} // namespace demo_opening
