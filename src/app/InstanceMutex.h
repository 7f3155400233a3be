#pragma once
// The single-instance mutex. The game program makes it before its entry (see
// main.cpp) and closes it at exit; the entry reads the error code kept from
// its creation to refuse a second copy.

#include "platform/instance/NamedMutex.h"

#include <cstdint>

constexpr const char* INSTANCE_MUTEX_NAME = "{QuillonII-D1993C74-E3CD-43be-94A9-903896083640}";

extern MUTEX_HANDLE g_hInstanceMutex;
extern uint32_t g_InstanceMutexError;

void CreateInstanceMutex();
void CloseInstanceMutex();
