#pragma once
// Every step of the start-up and shut-down reports its name here, in the
// order it runs. The game installs no hook; a test installs one to see the
// order and to make one step fail as it would when its allocation or its
// work fails.

#include <cstdint>

// Answers 1 to make the named step fail.
using StartupTraceHook = int32_t (*)(const char* step, void* context);

// Returns the hook it replaces (null: none).
StartupTraceHook SetStartupTraceHook(StartupTraceHook hook, void* context);
// Reports the step; 1 when the installed hook asks it to fail.
int32_t StartupTrace(const char* step);
