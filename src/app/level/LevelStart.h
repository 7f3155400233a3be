#pragma once
// The level start: a level name becomes a running level. Each step reports
// its name through the start-up trace hook (StartupTrace) in the order it
// runs; a step the hook makes fail fails the level start as its own failure
// would. A failed start takes down what it made (levelShutDown) and logs the
// level, what was missing and the folders tried.

#include "game/mission/LevelPack.h"

#include <cstdint>

class CSoundBank;

// The level's music bank ("<level>Music.sbk"), from its load at level start
// until the level stop forgets it.
extern CSoundBank* g_pLevelMusicBank;

int32_t PreEnvLoad();
// Reads an environment file (also the loader command ENVIRONMENT); 1 or 0.
int32_t LoadEnvironment(const char* fileName);
void FinishLevelLoad();
// 1 while a level start runs.
int32_t IsLevelLoading();
// The reason the last level start failed ("" after a good start).
const char* GetLevelStartFailure();
// The program was asked to end (its window closed, or SIGTERM) while a level
// loads: the request is looked at and left for the main loop, which ends the
// program; the level start stops at its next step or record.
int32_t QuitAskedWhileLoading();
// 1 when the last level start failed because the program was asked to end.
int32_t LevelStartStoppedForQuit();
// Gives the world, the lights, the decals and the texts what the level frame
// draws with: the hooks they call back into the world, the fonts and the
// particle system. The level start runs it; so may a test that draws.
void InstallLevelHooks();
