#pragma once
// The player's own folder, where profiles, key files and saved games live:
// $XDG_DATA_HOME/Hollinby/QuillonII (~/.local/share/... when the variable is
// unset). Files there are opened by absolute path; "entering" the folder only
// points the file layer's working directory at it, never the process's.

#include <cstddef>
#include <cstdint>

// Makes the folder when missing; 1 when it exists afterwards.
int32_t initUserFolder();
// The file layer's working directory becomes the user folder, and back.
void enterUserFolder();
void leaveUserFolder();
// The file layer's folder outside the user folder (the program's data), with
// its trailing separator, whether or not the user folder is entered.
const char* GetProgramFolder();
// The folder's absolute path without a trailing separator; empty before
// initUserFolder succeeded.
const char* GetUserFolder();

// A name typed by a player (UTF-8) as a file name that stays inside the
// folder: every byte outside letters, digits, space, '-', '_' and '.' (and a
// leading '.') is written as %XX, so different names never share a file.
// 1 and the name in out; 0 for an empty name or one that does not fit.
int32_t MakeSafeFileName(const char* name, char* out, size_t outSize);
// The absolute path of the user folder's file for a player's name and an
// extension (".qpf"), appended; 0 when there is no folder or the name is refused.
int32_t MakeUserFilePath(const char* name, const char* extension, char* out, size_t outSize);

// The name MakeSafeFileName made a file name of (each %XX back to its byte);
// 0 for a malformed escape or a name that does not fit.
int32_t ReadSafeFileName(const char* fileName, char* out, size_t outSize);
