#pragma once
// Files, folders, file finding and file times for the game code.
//
// The game names its data the way the Windows build did: backslashes or
// slashes, an optional drive letter, any letter case ("D:\Data\FMV\Intro.BIK").
// Every name goes through one resolver that walks it folder by folder: a part
// that exists as written is taken at once, otherwise it is matched without
// regard to case against the folder's listing, which is cached per folder and
// read again when the folder changes. A drive letter is dropped; a name that
// starts with a separator is absolute, any other is relative to the current
// folder of the process (which the game never changes).
//
// Results are 1 for success and 0 for failure unless stated. Paths written
// into caller buffers are never cut short: a result that does not fit fails.

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t FS_MAX_PATH = 4096;

// Maps the name of an existing file or folder onto the real tree.
int FsResolveExisting(const char* name, char* out, size_t outSize);

// Maps a name that is about to be created: the leading folders that exist are
// matched as above, the rest is kept as written with its separators turned to '/'.
int FsResolveForWrite(const char* name, char* out, size_t outSize);

// fopen through the resolver. Reading modes need an existing file; writing and
// appending modes may create it (its folder must exist).
FILE* FsOpen(const char* name, const char* mode);

int FsExists(const char* name);
int FsIsDirectory(const char* name);

// Creates one folder; 0 when it already exists or cannot be made.
int FsCreateDirectory(const char* name);

// Deletes a file; 1 when it was removed.
int FsRemoveFile(const char* name);

// The current folder of the process, ending with '/'.
int FsGetCurrentDirectory(char* out, size_t outSize);

// Local calendar time, shaped as the game's file-time callers expect.
struct FsLocalTime
{
    uint16_t year;
    uint16_t month;     // 1..12
    uint16_t dayOfWeek; // 0 = Sunday
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// Last-write time in nanoseconds since the epoch, for ordering two files.
int FsGetLastWriteTime(const char* name, int64_t* outNanoseconds);
int FsGetLastWriteLocalTime(const char* name, FsLocalTime* out);

// File finding. Patterns use '*' and '?' and compare without regard to case;
// a pattern ending in ".*" also matches names without an extension, so "*.*"
// matches everything. "." and ".." are not reported.
constexpr uint32_t FS_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FS_ATTRIBUTE_ARCHIVE = 0x20;

struct FsFindData
{
    uint32_t attributes;
    char name[256];
};

struct FsFind;

// pattern: folder and wildcard, e.g. "Data\Levels\*.dat". Null when nothing matches.
FsFind* FsFindFirst(const char* pattern, FsFindData* out);
int FsFindNext(FsFind* find, FsFindData* out);
void FsFindClose(FsFind* find);

int FsMatchWildcard(const char* pattern, const char* name);

// Names that come from outside (profile names, save names, the command line)
// are reduced to a plain file name: no separators, no drive, no leading points,
// no control characters. Fails when nothing usable is left.
int FsMakeSafeFileName(const char* name, char* out, size_t outSize);

// folder + '/' + a name that must stay inside the folder (it is made safe first).
int FsJoinUnder(const char* folder, const char* name, char* out, size_t outSize);

// 1 when the name cannot leave the folder it is taken from: it is relative
// (no leading separator, no drive) and none of its parts is "..".
int FsIsContainedName(const char* name);

// 1 when the name (taken from the current folder when relative) lies inside
// the folder: below it, and with no ".." part after it.
int FsIsInside(const char* folder, const char* name);

// Drops every cached folder listing.
void FsForgetListings();
