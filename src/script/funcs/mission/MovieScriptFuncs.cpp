// The movie control functions of the script function table: whether a
// level-start movie waits, the movie system emptied, movies loaded, found,
// started by their manual trigger and stopped.

#include "Tessaro3/Base/Log.h"
#include "movie/EMovie.h"
#include "movie/EMovieManager.h"
#include "script/ScriptFunctionTable.h"
#include "world/WorldGlobals.h"

namespace
{
ScriptMovie* AsScriptMovie(CEMovie* movie)
{
    // The handle is the movie's own address under the script's type, so a movie that was not found
    // stays a null handle.
    return reinterpret_cast<ScriptMovie*>(movie);
}

CEMovie* FindMovie(const char* name)
{
    // A missing manager and a null name both give null, so callers need only the one test on the
    // result.
    return g_pEMovieManager && name ? g_pEMovieManager->FindMovie(name) : nullptr;
}
} // namespace

extern "C" int32_t Script_IsLevelStartMoviePending()
{
    return IsLevelStartMoviePending();
}

extern "C" void Script_ResetEMovieSystem()
{
    InitEMovieSystem(nullptr, 0);
}

extern "C" ScriptMovie* Script_LoadEMovie(const char* fileName, const char* name)
{
    // Only the file name must be given; a null movie name is handed to AddMovie as it is.
    if (!g_pEMovieManager || !fileName)
        return nullptr;
    return AsScriptMovie(g_pEMovieManager->AddMovie(fileName, name));
}

extern "C" ScriptMovie* Script_FindEMovie(const char* name)
{
    return AsScriptMovie(FindMovie(name));
}

extern "C" int32_t Script_TriggerEMovie(const char* name, int32_t flags)
{
    CEMovie* movie = FindMovie(name);
    if (!movie)
    {
        // The name may itself be null here, since FindMovie answers null for it, and %s needs a
        // real string.
        LogWarning("TriggerEMovie", "TriggerEMovie : Failed to find EMovie \"%s\"", name ? name : "");
        return 0;
    }
    // Zero keeps the flags the movie has. Any other value replaces the whole word, and
    // EMOVIE_FREEZE_UNITS brings EMOVIE_SCRIPTED with it.
    if (flags)
        movie->m_Flags = uint32_t(flags) | ((flags & EMOVIE_FREEZE_UNITS) ? EMOVIE_SCRIPTED : 0u);
    CEMovieTrigger* trigger = movie->FindManualTrigger(nullptr);
    if (!trigger)
    {
        LogWarning("TriggerEMovie", "TriggerEMovie : Failed to find bound manual trigger \"%s\"", name);
        LogWarning("TriggerEMovie", "TriggerEMovie : Failed to find EMovie \"%s\"", name);
        return 0;
    }
    trigger->SetFired();
    return 1;
}

extern "C" int32_t Script_TriggerEMovieScene(const char* name, const char* sceneName, int32_t flags)
{
    CEMovie* movie = FindMovie(name);
    // A missing movie and a missing scene both end as a null scene, so one message covers the two.
    CEMovieScene* scene = movie ? movie->FindScene(sceneName) : nullptr;
    if (!scene)
    {
        LogWarning("TriggerEMovieScene", "TriggerEMovieScene : Failed to find EMovie \"%s\" : Scene \"%s\"",
                   name ? name : "", sceneName ? sceneName : "");
        return 0;
    }
    if (flags)
        movie->m_Flags = uint32_t(flags);
    CEMovieTrigger* trigger = movie->FindManualTrigger(scene);
    if (!trigger)
    {
        LogWarning("TriggerEMovieScene",
                   "TriggerEMovie : Failed to find bound manual trigger for EMovie \"%s\", scene \"%s\"",
                   name, sceneName);
        LogWarning("TriggerEMovieScene", "TriggerEMovieScene : Failed to find EMovie \"%s\" : Scene \"%s\"",
                   name, sceneName);
        return 0;
    }
    // The search was bound to this scene, so a manual trigger found for the movie alone does not
    // stand in for it.
    trigger->SetFired();
    return 1;
}

extern "C" int32_t Script_StopEMovie(const char* name)
{
    CEMovie* movie = FindMovie(name);
    // An unknown name is answered with 0 and no message, unlike in the trigger functions.
    if (!movie)
        return 0;
    movie->Reset();
    return 1;
}
