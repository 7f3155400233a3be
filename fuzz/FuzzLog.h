#pragma once
// The engine's log is silenced in the targets that expect bad input: its
// messages would only slow every run down.

#include "Tessaro3/Base/Log.h"

inline void SilenceFuzzLog()
{
    LogSetSink([](LogSeverity, const char*, const char*, void*) {}, nullptr);
}
