#pragma once
// What the loader and its script functions need from subsystems that sit
// beside it: the engine's animation cache, the sound manager, the level
// loader's environment reader, the map view's image and world box, the replay
// flag and the platform message box. Each subsystem fills its entries at
// start-up; an empty entry gives the neutral answer (no animation, no bank,
// sample 0, no environment, no map).

#include <cstdint>

class CAnim;
class CSoundBank;

struct LoaderServices
{
    // CAnimManager::AddAnimation: the cached animation for the path, or null.
    CAnim* (*AddAnimation)(const char* path);
    // CSoundManager::LoadSoundBank and CSoundManager::GetSampleId.
    CSoundBank* (*LoadSoundBank)(const char* name, int32_t flag);
    int32_t (*GetSampleId)(const char* name, int32_t defaultId, int32_t flag);
    // The level loader's LoadEnvironment: 1 loaded, 0 failed.
    int32_t (*LoadEnvironment)(const char* name);
    // The map view's world image: 1 read into the map sprite sheet, 0 not.
    int32_t (*LoadWorldImage)(const char* fileName);
    // The map view's state reset onto the sprite (its world box the
    // environment's bounds), and a world box of the script's own.
    void (*SetMapImage)(int32_t sprite);
    void (*SetMapWorldBox)(const float* maximum, const float* minimum);
    // 1 while the level is being replayed (the animation slots keep theirs).
    int32_t (*IsLevelReplaying)();
    // The platform's message box (OK button), shown even in the release build.
    void (*ShowMessageBox)(const char* text, const char* caption);
};

extern LoaderServices g_LoaderServices;
