#pragma once
// Level-script plug-ins: the stand-in for LoadLibraryA, GetProcAddress and
// FreeLibrary. A plug-in is only ever loaded from the game's plug-in folder,
// by absolute path: the name from the data ("Tarvel01.dll") is a bare file
// name that maps to "Tarvel01.so" there, and the library search path is never
// consulted.

#include <cstdint>

struct ModuleRecord;
typedef ModuleRecord* ModuleHandle;

// The folder plug-ins are loaded from. Until set, it is the folder "Levels"
// beside the running program.
void SetPluginFolder(const char* folder);
const char* GetPluginFolder();

// Maps a data name onto the plug-in file's absolute path. 0 when the name is
// not a bare file name (a path, a drive, a parent reference), is empty, or
// names no file in the plug-in folder.
int32_t PluginPathForName(const char* name, char* path, uint32_t pathSize);

// Loads the plug-in named in the data; null when it cannot be loaded. The
// floating-point environment is the same after the call as before it.
ModuleHandle LoadLibraryA(const char* name);
// The exported symbol, or null.
void* GetProcAddress(ModuleHandle module, const char* symbol);
// 1 when the module was released, 0 for a null handle or a failed release.
int32_t FreeLibrary(ModuleHandle module);

// 1 when the address lies in the module's code or data (callbacks that
// point into a plug-in must be dropped before it is released).
int32_t ModuleContainsAddress(ModuleHandle module, const void* address);

// Why the last load or look-up failed (empty when it did not).
const char* ModuleLastError();
