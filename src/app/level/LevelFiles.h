#pragma once
// The level's own files as the level start reads them through the world's
// file readers: the pool sizes and run data (CEnvironment::LoadOneRunData and
// CEnvironment::WriteOneRunData, ".FAS"), the environment text
// (CEnvironment::Read, ".env"), render effects
// (CEnvironment::LoadRenderEffects, ".rfx"), the region array the regions
// section left (CRegionManager::ArrayFromList) and the switch manager's
// change callback. The readers fill this table; a test stands in for them.
// Every entry is always set.

#include "world/files/LoadingProgress.h"

#include <cstdint>

class CEnvironment;

struct LevelFileCalls
{
    // 1 when the pool sizes were read (or defaulted) and the dynamics manager made.
    int32_t (*loadOneRunData)(CEnvironment* environment, int32_t replay);
    void (*writeOneRunData)(CEnvironment* environment, int32_t loadingSteps);
    // Reads the environment text from the cursor to the end; 1 when read.
    int32_t (*read)(CEnvironment* environment, char** cursor, const char* end, LoadingProgressFn progress,
                    int32_t replay);
    // 0 when the file cannot be opened.
    int32_t (*loadRenderEffects)(CEnvironment* environment, const char* fileName);
    void (*regionArrayFromList)();
    // The switch changes go to the level script as events (script bound), or nowhere.
    void (*setSwitchCallback)(int32_t scriptBound);
};

extern LevelFileCalls g_LevelFileCalls;
