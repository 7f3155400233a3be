/*
 * Passes each reported step name to a single replaceable hook and returns its answer, or 0 when
 * none is installed.
 */
#include "app/StartupTrace.h"

namespace
{
StartupTraceHook s_Hook = nullptr;
void* s_Context = nullptr;
} // namespace

StartupTraceHook SetStartupTraceHook(StartupTraceHook hook, void* context)
{
    StartupTraceHook previous = s_Hook;
    s_Hook = hook;
    s_Context = context;
    return previous;
}

int32_t StartupTrace(const char* step)
{
    return s_Hook ? s_Hook(step, s_Context) : 0;
}
