#pragma once
// The loading bar's state while a level's world is read: the progress
// callback the level loader gives, the expected number of steps (-1 when
// unknown) and a step counter. The loading screen is refreshed at most once
// every four steps. Main thread only.

#include <cstdint>

// (level title or none, expected total, 0, 1)
using LoadingProgressFn = void (*)(const char* title, int32_t expectedTotal, int32_t, int32_t);

// Installs the callback and the expected total; the step counter starts at 0.
void BeginLoadingProgress(LoadingProgressFn callback, int32_t expectedTotal);
// Forgets the callback and the total (the counter is kept for the statistics).
void EndLoadingProgress();
// One step: the callback is called when the counter, before it grows, is a
// multiple of 4.
void LoadingProgressStep(const char* title);
int32_t GetLoadingProgressSteps();

// Whether the load is to stop (the program was asked to end while it loads):
// the question the loader installs, asked by the readers' record loops. Once
// it answers yes the answer stays until the next load begins.
using LoadingStopQuery = int32_t (*)();
void SetLoadingStopQuery(LoadingStopQuery query);
bool LoadingMustStop();
