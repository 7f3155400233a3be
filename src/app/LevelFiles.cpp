// The level start's table of the world's level file readers.

#include "app/LevelFiles.h"

#include "app/Loader.h"
#include "script/LevelScriptInterface.h"
#include "units/HLOManager.h"
#include "world/Environment.h"
#include "world/RegionManager.h"
#include "world/SwitchManager.h"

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
    { return environment->Read(cursor, end, CreateHLO_callback, progress, nullptr, replay); },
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
