// The level start's table of the world's level file readers.

#include "app/level/LevelFiles.h"

#include "Tessaro3/Base/Log.h"
#include "app/GameSystem.h"
#include "app/Loader.h"
#include "engine/EngineRoot.h"
#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"
#include "script/LevelScriptInterface.h"
#include "units/objects/HLOManager.h"
#include "world/SwitchManager.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"

#include <cstring>

namespace
{
// A switch that turned on tells the bound level script: its key, 1.0 and the
// actor that used it.
void ForwardSwitchChange(uint32_t key, float value, int32_t actor)
{
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || !callbacks->LevelEvent)
        return;
    int32_t args[3];
    std::memcpy(&args[0], &key, sizeof key);
    std::memcpy(&args[1], &value, sizeof value);
    args[2] = actor;
    callbacks->LevelEvent(EVENT_SWITCH_CHANGED, args);
}
} // namespace

LevelFileCalls g_LevelFileCalls = {
    // A level whose pool sizes file is missing runs on the default sizes.
    [](CEnvironment* environment, int32_t replay) -> int32_t
    {
        environment->LoadOneRunData(replay);
        return 1;
    },
    [](CEnvironment* environment, int32_t loadingSteps) { environment->WriteOneRunData(loadingSteps); },
    [](CEnvironment* environment, char** cursor, const char* end, LoadingProgressFn progress,
       int32_t replay) -> int32_t
    {
        if (!environment->Read(cursor, end, CreateHLO_callback, progress, nullptr, replay))
            return 0;
        // The level's cameras follow the environment data; a broken camera
        // block leaves the level without them.
        if (g_pCameraManager)
            g_pCameraManager->SetWaypoints(g_pWaypointManager);
        if (g_pCameraManager && !g_pCameraManager->Read(cursor, g_EnvFileVersion))
            LogError("CCameraManager::Read", "%s: the camera block is broken",
                     environment->GetLevelFileName("env"));
        // The level's cut-scene movies follow its cameras.
        InitEMovieSystem(cursor, g_EnvFileVersion);
        return 1;
    },
    [](CEnvironment* environment, const char* fileName) -> int32_t
    { return environment->LoadRenderEffects(fileName, nullptr); },
    []
    {
        if (g_pRegionManager)
            g_pRegionManager->ArrayFromList(0);
    },
    [](int32_t scriptBound)
    {
        if (g_pSwitchManager)
            g_pSwitchManager->SetChangeCallback(scriptBound ? ForwardSwitchChange : nullptr);
    },
};
