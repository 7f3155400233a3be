#pragma once
// A window class of a test program, registered once per process under its
// name with the test's window procedure.

#include "platform/win/Win.h"

inline bool RegisterTestWindowClass(const char* name, WNDPROC procedure)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0;
}
