#pragma once
// Start-up and shut-down of everything that lives for the whole run.

#include <cstdint>

// 1 when the game can run, 0 when the program must end (the reason has been
// reported).
int32_t initGameSystem();
// Releases what initGameSystem made; every release is guarded, so a partly
// started system shuts down cleanly, and a second call does nothing.
void gameShutDown();
