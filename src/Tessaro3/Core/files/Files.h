#pragma once
// The file API every loader calls: finding a data file through the search path
// list or the current catalog, the one open data file and its typed reads,
// whole-file loads, path-name helpers, folder walks and file times.
//
// Data names keep the game's form (backslashes, any letter case); every name
// reaches the disk through the platform resolver, which maps it onto the real
// tree without regard to case.

#include <cstddef>
#include <cstdint>
#include <cstdio>

class CFileCache2;
class CLinearBuffer;
struct FsLocalTime;

constexpr int PATHLIST_SLOTS = 256;
constexpr int RESOLVED_NAME_SIZE = 512;
constexpr int WORK_DIRECTORY_SIZE = 512;
constexpr int PATH_PART_SIZE = 512;

// Look-up flags.
constexpr uint32_t LOOKUP_SKIP_NAME_AS_GIVEN = 0x01;
constexpr uint32_t LOOKUP_NAME_AS_GIVEN_ONLY = 0x02;

// A path list is a table of PATHLIST_SLOTS entries; the first null ends it.
using PathList = char**;

// Search path list ("PathList.ini").
int LoadPathList(const char* fileName);
void FreePathList();
PathList GetActivePathList();
void SetUseSearchPaths(int on);

// The current folder of the process, ending with a separator.
void SetWorkDirectory();
// The same with a folder of the caller's (an absolute path); the process's own
// current folder is never changed. 0 when the folder does not fit.
int SetWorkDirectoryTo(const char* folder);
const char* GetWorkDirectory();

// The name under which the file opens (the name itself in catalog mode, else
// a shared buffer valid until the next look-up), or null.
const char* ResolveDataPath(const char* name, PathList pathList, uint32_t flags);
const char* ResolveFilePath(const char* name, uint32_t flags);

// The folder a name on disk is looked for in, as an absolute path ending with
// '/': a relative name's folder part below the current folder, an absolute
// name's own folder. Backslashes are written as '/'. Cut short with "..." to fit.
void DescribeDiskFolder(const char* name, char* out, size_t outSize);
// Where a look-up of the name searches, for a report that it is missing: the
// current catalog in catalog mode, else the folders tried in order, each as
// DescribeDiskFolder writes it, separated by ", ". Cut short with "..." to fit.
void DescribeLookupPlaces(const char* name, uint32_t flags, char* out, size_t outSize);

// The one data file: at most one is open at a time.
CFileCache2* OpenWithPathList(const char* name, PathList pathList, uint32_t flags);
CFileCache2* FileOpen(const char* name, uint32_t flags);
// Whole elements read; 2- and 4-byte elements are swapped for big-endian data.
// A null destination skips the bytes.
uint32_t FileRead(void* destination, uint32_t elementSize, uint32_t count, CFileCache2* file);
// The swap rule of the typed reads: elements of 2 or 4 bytes are reversed when
// swap is set; nothing is done for a null destination, a count of 0 or 1-byte
// elements. FileRead passes whether the data's byte order differs from the host's.
void SwapReadElements(void* destination, uint32_t elementSize, uint32_t count, bool swap);
// Stores 0 when a whole value could not be read.
uint32_t FileReadInt32(int32_t* value, CFileCache2* file);
int FileClose(CFileCache2* file);
int32_t FileGetSize(CFileCache2* file);

// The whole file with a zero byte after it, from the linear buffer when one is
// given, else from the heap under the category (the caller frees it with delete[]).
int loadFile(const char* name, char** data, int32_t* length, CLinearBuffer* buffer, int category);
int FileExists(const char* name);

// Typed reads and writes on streams the caller opened itself.
uint32_t FileReadStreamTyped(void* destination, uint32_t elementSize, uint32_t count, FILE* stream);
uint32_t FileWriteStream(const void* source, uint32_t elementSize, uint32_t count, FILE* stream);

// Path parts, each in its own buffer that its next call overwrites:
// folder + title + extension without the drive; drive + folder; the title;
// the extension with its point; title + extension.
const char* GetPathWithoutDrive(const char* path);
const char* GetFolderPart(const char* path);
const char* GetPathTitle(const char* path);
const char* GetFileExtension(const char* path);
const char* GetFileNamePart(const char* path);
// Rewrites path (a buffer of pathSize bytes) with the new extension; 0 and the
// path unchanged when the result would not fit.
int ReplaceExtension(char* path, const char* newExtension, size_t pathSize);

// Creates every folder along the path; 1 when the last creation succeeded.
int CreateDirectoryPath(const char* path);

// Calls back with the full path of each file matching the pattern in
// root\subFolder (and below it when recurse is set); a callback answering 1
// stops the walk, which then returns 1.
using FileCallback = int (*)(const char* path, void* userData);
int ForEachFileInFolder(int recurse, const char* root, const char* subFolder, const char* pattern,
                        FileCallback callback, void* userData);

int FileExistsOnDisk(const char* path);
int GetPathFileTime(const char* path, FsLocalTime* localTime);
int IsFileNewer(const char* first, const char* second);
