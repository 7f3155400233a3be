/*
 * Holds the state that data-file reads depend on: the mode bits, a fixed table of catalog slots,
 * the current slot and the single file cache. Opening or closing a catalog changes the current
 * slot and then resets the cache, so that no block of the old catalog is taken for the new one's.
 * Names are reduced to their last part and hashed to find an entry in the current catalog.
 * Separate helpers open copies of files in a folder tree and write lines to a log.
 */
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Base/Log.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "platform/fs/PlatformFs.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace
{
uint32_t g_mode = 0;
// Room for one mode only, so plain-access pairs must not nest: a second begin would save the plain
// mode.
uint32_t g_savedMode = 0;
CCatalog g_slots[CATALOG_SLOT_COUNT];
CCatalog* g_current = nullptr;
int g_currentId = -1;
CFileCache2* g_fileCache = nullptr;
bool g_logEmptied = false;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (tolower((unsigned char)*text) != tolower((unsigned char)*prefix))
            return false;
    return true;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The text after the first "\data\" folder of a name (either separator, any
// case), or null.
const char* AfterDataFolder(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (IsSeparator(p[0]) && StartsWithNoCase(p + 1, "data") && IsSeparator(p[5]))
            return p + 6;
    return nullptr;
}

void MakeFileCache()
{
    g_fileCache = TrackedNew<CFileCache2>("InitialiseFileCaches", 11, FILE_CACHE_BLOCK_SIZE).release();
    // The object can exist without its buffers; dropping it keeps g_fileCache either null or
    // usable.
    if (g_fileCache && !g_fileCache->IsUsable())
    {
        TrackedDelete("ShutdownFilingSystem", g_fileCache);
        g_fileCache = nullptr;
    }
}

void ResetFileCache()
{
    if (g_fileCache)
        g_fileCache->Reset();
}
} // namespace

void InitialiseFileCachesMode(uint32_t mode)
{
    g_mode = mode;
    if (g_fileCache)
    {
        g_fileCache->Reset();
        return;
    }
    MakeFileCache();
}

void ShutdownFilingSystem()
{
    if (g_fileCache)
    {
        TrackedDelete("ShutdownFilingSystem", g_fileCache);
        g_fileCache = nullptr;
    }
    for (CCatalog& slot : g_slots)
        slot.WriteHeader();
}

uint32_t GetFilingMode()
{
    return g_mode;
}

void SetFilingModeBits(uint32_t set, uint32_t clear)
{
    // Clear comes before set, so a bit in both ends up set: mode 5 with set 2 and clear 3 gives 4,
    // then 6.
    g_mode = (g_mode & ~clear) | set;
}

int IsCatalogBuildMode()
{
    return (g_mode & FILEMODE_BUILD) ? 1 : 0;
}

void BeginPlainFileAccess()
{
    g_savedMode = g_mode;
    g_mode = (g_mode & ~FILEMODE_READ_CATALOGS) | FILEMODE_PLAIN_ACCESS;
}

void EndPlainFileAccess()
{
    // Puts back the whole mode, so bits changed since BeginPlainFileAccess are lost.
    g_mode = g_savedMode;
}

int OpenCatalog(int id, const char* fileName, int reopen, int reuse)
{
    if (id < 0 || id >= CATALOG_SLOT_COUNT)
        return 0;
    // The slot becomes current before its Open and stays current even when that answers 0.
    g_current = &g_slots[id];
    int result = g_current->Open(id, fileName, reopen, reuse);
    g_currentId = id;
    ResetFileCache();
    return result;
}

int CloseCatalog()
{
    if (!g_current)
        return -1;
    g_current->WriteHeader();
    if (g_mode & FILEMODE_READ_CATALOGS)
        g_current->CloseStream();
    int id = g_currentId;
    g_current = nullptr;
    g_currentId = -1;
    ResetFileCache();
    return id;
}

int ReopenCatalog(int id)
{
    LogInfo("ReopenCatalog", "reopening catalog %d", id);
    if (id < 0 || id >= CATALOG_SLOT_COUNT)
        return 0;
    // A slot never opened has no stored path: it opens under its default name.
    const char* stored = g_slots[id].GetPath();
    return OpenCatalog(id, stored[0] ? stored : nullptr, 1, id == CATALOG_CHARACTER_ID ? 1 : 0) ? 1 : 0;
}

void FlushCatalogHeader()
{
    if (g_current)
        g_current->WriteHeader();
}

int IsCatalogOpen()
{
    return g_current ? 1 : 0;
}

int GetCurrentCatalogId()
{
    return g_currentId;
}

CCatalog* GetCurrentCatalog()
{
    return g_current;
}

CCatalog* GetCatalogSlot(int id)
{
    return (id >= 0 && id < CATALOG_SLOT_COUNT) ? &g_slots[id] : nullptr;
}

const char* GetCatalogEntryName(const char* name)
{
    // Shared by all calls: the next one overwrites it, so a caller that needs the name for longer
    // must copy it.
    static char entryName[256];
    const char* start = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            start = p + 1;
    size_t length = strlen(start);
    if (length >= sizeof(entryName))
        length = sizeof(entryName) - 1;
    memcpy(entryName, start, length);
    entryName[length] = 0;
    return entryName;
}

int CatalogFindFile(const char* name)
{
    if (!g_current || !name)
        return 0;
    char upper[256];
    size_t i = 0;
    // Stops at 255 characters. A name of 300 then starts again at offset 45 (300 - 255), whose 255
    // characters fit, so it recurses only once.
    for (; name[i] && i + 1 < sizeof(upper); ++i)
        upper[i] = char(toupper((unsigned char)name[i]));
    upper[i] = 0;
    // A name too long for the buffer keeps its tail: that is the part the key is made of.
    if (name[i])
        return CatalogFindFile(name + strlen(name) - (sizeof(upper) - 1));
    // Only the last part of the name is hashed, so files of the same name in different folders
    // share one key.
    return g_current->FindEntry(HashStringNoCase(GetCatalogEntryName(upper)), nullptr, 0);
}

// Returns the source just past its terminator, so strings packed end to end can be copied by
// repeated calls; the destination must have room.
const char* CopyStringAdvance(const char* source, char* destination)
{
    while ((*destination++ = *source++) != 0)
    {
    }
    return source;
}

CFileCache2* GetFileCache()
{
    if (!g_fileCache)
        MakeFileCache();
    return g_fileCache;
}

CFileCache2* OpenCachedFile(const char* name)
{
    CFileCache2* cache = GetFileCache();
    // One file at a time: an open one must be closed first, or this answers null.
    if (!cache || cache->IsOpen() || !cache->Open(name))
        return nullptr;
    return cache;
}

// Strips the name to a relative path, cleans it and opens the copy for writing below leveldata, or
// under the bare entry name when flat is set. The caller closes the stream.
FILE* CopyFileToCatalogTree(const char* name, int append, int flat)
{
    char request[512];
    if (snprintf(request, sizeof(request), "%s", name) >= int(sizeof(request)))
        return nullptr;
    // Below a data folder, only the part inside it is kept.
    const char* rest = request;
    if (const char* data = AfterDataFolder(request))
        rest = data;
    char folder[512];
    snprintf(folder, sizeof(folder), "%s", rest);
    if (flat)
        for (char* p = folder; *p; ++p)
            if (*p == '/')
                *p = '\\';

    const char* start = folder;
    char current[FS_MAX_PATH];
    if (FsGetCurrentDirectory(current, sizeof(current)))
    {
        size_t length = strlen(current);
        if (length > 1)
            current[--length] = 0; // without its separator
        // The separator test keeps a current folder C:\game from matching C:\game2\a.dat.
        if (StartsWithNoCase(start, current) && (start[length] == '\\' || start[length] == '/'))
            start += length + 1;
    }
    if (const char* colon = strrchr(start, ':'))
        start = colon + 1;

    // The folder part, with "." and ".." dropped so that a copy never lands
    // outside the tree.
    const char* entryName = GetCatalogEntryName(start);
    char entry[256];
    snprintf(entry, sizeof(entry), "%s", entryName);
    char cleanFolder[512] = "";
    size_t cleanLength = 0;
    const char* end = start + strlen(start) - strlen(entry);
    // Dot parts are skipped, not resolved: maps\..\a\b.dat gives the folder maps\a.
    for (const char* p = start; p < end;)
    {
        while (p < end && (*p == '\\' || *p == '/'))
            ++p;
        const char* q = p;
        while (q < end && *q != '\\' && *q != '/')
            ++q;
        size_t partLength = size_t(q - p);
        bool dots = (partLength == 1 && p[0] == '.') || (partLength == 2 && p[0] == '.' && p[1] == '.');
        if (partLength > 0 && !dots)
        {
            // The 2 covers the joining backslash and the terminator.
            if (cleanLength + partLength + 2 > sizeof(cleanFolder))
                return nullptr;
            if (cleanLength)
                cleanFolder[cleanLength++] = '\\';
            memcpy(cleanFolder + cleanLength, p, partLength);
            cleanLength += partLength;
            cleanFolder[cleanLength] = 0;
        }
        p = q;
    }

    char destination[1024];
    char folderPath[1024];
    int written;
    if (flat)
        written = snprintf(destination, sizeof(destination), "%s", entry);
    else if (!cleanLength)
        written = snprintf(destination, sizeof(destination), "%s%s%c%s", "", "leveldata", '\\', entry);
    else
        written = snprintf(destination, sizeof(destination), "%s%s%c%s%c%s", "", "leveldata", '\\',
                           cleanFolder, '\\', entry);
    // A cut path would name the wrong file, and a name ending in a separator has no entry part;
    // both are refused.
    if (written < 0 || size_t(written) >= sizeof(destination) || !entry[0])
        return nullptr;

    auto openCopy = [&]() -> FILE*
    {
        if (append)
        {
            // Mode rb+ needs an existing file, so appending works only when the copy is already
            // there.
            FILE* file = FsOpen(destination, "rb+");
            if (file && fseek(file, 0, SEEK_END) != 0)
            {
                fclose(file);
                return nullptr;
            }
            return file;
        }
        return FsOpen(destination, "wb");
    };
    FILE* file = openCopy();
    // Folders are made only after a failed open, so a call whose folder exists costs one open; the
    // second try decides the result.
    if (!file)
    {
        snprintf(folderPath, sizeof(folderPath), "%s%s%s", "leveldata", cleanLength ? "\\" : "", cleanFolder);
        CreateDirectoryPath(folderPath);
        file = openCopy();
    }
    return file;
}

void CatalogLog(const char* format, ...)
{
    // The first call of the run empties the log and later ones append. Closing after each message
    // hands it to the system at once.
    FILE* file = FsOpen("cata.log", g_logEmptied ? "a" : "w");
    g_logEmptied = true;
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fclose(file);
}
