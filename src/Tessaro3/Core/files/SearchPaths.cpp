/*
 * Finds the disk path under which a data file opens, and describes the places searched for error
 * texts. LoadPathList reads a list of folder entries and makes it active; ResolveFilePath hands
 * that list to ResolveDataPath, which tries the name as given and then a candidate for each entry.
 * When the filing mode reads catalogs, the current catalog answers instead and the list is not
 * used. Candidates are built in one shared buffer, so a resolved path must be used or copied
 * before the next look-up or description.
 */
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/fs/PlatformFs.h"

#include <cctype>
#include <cstring>

namespace
{
// The table this code owns and frees. It can be set while g_activeList is null, when the list file
// could not be opened.
PathList g_loadedList = nullptr;
PathList g_activeList = nullptr;
// Index of the entry that last led to a file, or -1. It is tried first at the next look-up.
int g_lastGoodEntry = -1;
int g_useSearchPaths = 1;
char g_workDirectory[WORK_DIRECTORY_SIZE];
bool g_workDirectorySet = false;
char g_resolvedName[RESOLVED_NAME_SIZE];

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return false;
    // At least one text has ended here; they are equal only if both have.
    return *a == *b;
}

const char* WithoutDrive(const char* name)
{
    return (isalpha((unsigned char)name[0]) && name[1] == ':') ? name + 2 : name;
}

// Title and extension of the request, its drive and folders dropped.
const char* FileNamePart(const char* name)
{
    const char* start = WithoutDrive(name);
    for (const char* p = start; *p; ++p)
        if (*p == '\\' || *p == '/')
            start = p + 1;
    return start;
}

bool Opens(const char* name)
{
    FILE* file = FsOpen(name, "rb");
    if (!file)
        return false;
    fclose(file);
    return true;
}

bool StoreResolved(const char* name)
{
    size_t length = strlen(name);
    // A name that does not fit is refused rather than cut, as a cut name could open another file.
    if (length >= sizeof(g_resolvedName))
        return false;
    memcpy(g_resolvedName, name, length + 1);
    return true;
}

// Builds the candidate for one entry into the resolved-name buffer. A
// candidate too long for the buffer is no candidate.
bool BuildCandidate(const char* entry, const char* name)
{
    int written;
    // With the name "D:\art\wall.tga", the entry "#" gives "\art\wall.tga", keeping the folders.
    // The entry "tex" gives "tex\wall.tga". With the work directory "C:\game\", the entry "@\tex"
    // gives "C:\game\tex\wall.tga". Nothing is put between the work directory and the folder, so
    // the work directory has to end in a separator.
    if (entry[0] == '#')
        written = snprintf(g_resolvedName, sizeof(g_resolvedName), "%s", WithoutDrive(name));
    else if (entry[0] == '@')
    {
        const char* folder = entry[1] == '\\' ? entry + 2 : entry + 1;
        written = snprintf(g_resolvedName, sizeof(g_resolvedName), "%s%s%s%s%s", "", g_workDirectory, folder,
                           "\\", FileNamePart(name));
    }
    else
        written =
            snprintf(g_resolvedName, sizeof(g_resolvedName), "%s%s%s%s", "", entry, "\\", FileNamePart(name));
    return written >= 0 && size_t(written) < sizeof(g_resolvedName);
}

bool TryEntry(PathList list, int index, const char* name)
{
    return list[index] && BuildCandidate(list[index], name) && Opens(g_resolvedName);
}

// Appends text to the report being written; a report that does not fit ends
// with "...".
void AppendText(char* out, size_t outSize, size_t& used, const char* text)
{
    if (used + 1 >= outSize)
        return;
    int written = snprintf(out + used, outSize - used, "%s", text);
    if (written >= 0 && size_t(written) < outSize - used)
    {
        used += size_t(written);
        return;
    }
    // Marks the report as full, so later calls add nothing. With outSize 10 and 6 characters used,
    // a text of 6 more leaves those first 6 followed by "..." and the zero.
    used = outSize - 1;
    if (outSize > 4)
        memcpy(out + outSize - 4, "...", 4);
}

void FreeList(PathList list)
{
    if (!list)
        return;
    for (int i = 0; i < PATHLIST_SLOTS; ++i)
    {
        if (list[i])
        {
            TrackedDeleteArray("FreePathList", list[i]);
        }
    }
    TrackedDeleteArray("FreePathList", list);
}
} // namespace

// Writes the folder of name without its drive, and puts the current folder in front when the path
// is relative. The name's own backslashes are shown as slashes.
void DescribeDiskFolder(const char* name, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    out[0] = 0;
    size_t used = 0;
    const char* path = WithoutDrive(name ? name : "");
    if (path[0] != '\\' && path[0] != '/')
    {
        char current[FS_MAX_PATH] = "";
        FsGetCurrentDirectory(current, sizeof(current));
        AppendText(out, outSize, used, current);
    }
    size_t folderLength = size_t(FileNamePart(path) - path);
    for (size_t i = 0; i < folderLength && used + 1 < outSize; ++i)
    {
        char c[2] = {path[i] == '\\' ? '/' : path[i], 0};
        AppendText(out, outSize, used, c);
    }
}

// Follows the choices of ResolveDataPath without opening anything, and takes the active list
// rather than one from the caller.
void DescribeLookupPlaces(const char* name, uint32_t flags, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    out[0] = 0;
    size_t used = 0;
    char folder[FS_MAX_PATH];
    if (GetFilingMode() & FILEMODE_READ_CATALOGS)
    {
        CCatalog* catalog = GetCurrentCatalog();
        if (!catalog || !catalog->GetPath()[0])
        {
            AppendText(out, outSize, used, "no catalog is open");
            return;
        }
        DescribeDiskFolder(catalog->GetPath(), folder, sizeof(folder));
        AppendText(out, outSize, used, "the catalog ");
        AppendText(out, outSize, used, folder);
        AppendText(out, outSize, used, FileNamePart(catalog->GetPath()));
        if (!FsExists(catalog->GetPath()))
            AppendText(out, outSize, used, " (which is missing)");
        return;
    }
    PathList list = g_activeList;
    if (!g_useSearchPaths)
        flags |= LOOKUP_NAME_AS_GIVEN_ONLY;
    if (flags & LOOKUP_NAME_AS_GIVEN_ONLY)
        list = nullptr;
    bool any = false;
    auto add = [&](const char* candidate)
    {
        DescribeDiskFolder(candidate, folder, sizeof(folder));
        AppendText(out, outSize, used, any ? ", " : "");
        AppendText(out, outSize, used, folder);
        any = true;
    };
    if (!(flags & LOOKUP_SKIP_NAME_AS_GIVEN))
        add(name ? name : "");
    // Candidates are built in the resolved-name buffer, which overwrites the path an earlier
    // look-up returned.
    for (int i = 0; list && i < PATHLIST_SLOTS && list[i]; ++i)
        if (BuildCandidate(list[i], name ? name : ""))
            add(g_resolvedName);
    if (!any)
        AppendText(out, outSize, used, "no folder");
}

// The earlier list is freed before the file is opened, so a failed load leaves no active list.
int LoadPathList(const char* fileName)
{
    FreePathList();
    PathList table = TrackedNewArray<char*>("LoadPathList", 10, PATHLIST_SLOTS).release();
    if (!table)
        return 0;
    // FreeList deletes each slot that is not null, and the look-up loops stop at the first null
    // one, so the slots must be cleared before anything can fail.
    for (int i = 0; i < PATHLIST_SLOTS; ++i)
        table[i] = nullptr;
    g_loadedList = table;

    FILE* stream = FsOpen(fileName, "rb");
    if (!stream)
    {
        char current[FS_MAX_PATH] = "";
        FsGetCurrentDirectory(current, sizeof(current));
        ReportError("Failed to load path list file \"%s\" in \"%.256s\"", fileName, current);
        return 0;
    }

    char token[TEXTSCAN_WORD_SIZE];
    int count = 0;
    while (ReadKeywordStringFromStream(stream, nullptr, token))
    {
        if (EqualNoCase(token, "END"))
            break;
        // Checked after "END", so a list that fills every slot and then ends is not reported.
        if (count == PATHLIST_SLOTS)
        {
            ReportError("Number of paths in path list file \"%s\" exceeds %d\nExcess paths will be ignored",
                        fileName, PATHLIST_SLOTS);
            break;
        }
        size_t length = strlen(token);
        char* entry = TrackedNewArray<char>("LoadPathList", 42, length + 1).release();
        if (!entry)
            break;
        memcpy(entry, token, length + 1);
        table[count++] = entry;
    }
    fclose(stream);
    g_activeList = table;
    g_lastGoodEntry = -1;
    return 1;
}

void FreePathList()
{
    // An active list that is the loaded one has to be dropped before the table is freed, or
    // look-ups would read freed memory.
    if (g_activeList == g_loadedList)
        g_activeList = nullptr;
    FreeList(g_loadedList);
    g_loadedList = nullptr;
    g_lastGoodEntry = -1;
}

PathList GetActivePathList()
{
    return g_activeList;
}

// With 0, look-ups behave as if LOOKUP_NAME_AS_GIVEN_ONLY were passed.
void SetUseSearchPaths(int on)
{
    g_useSearchPaths = on;
}

void SetWorkDirectory()
{
    char current[FS_MAX_PATH];
    if (!FsGetCurrentDirectory(current, sizeof(current)) || strlen(current) >= sizeof(g_workDirectory))
    {
        ReportError("The current folder cannot be used as the working directory");
        return;
    }
    strcpy(g_workDirectory, current);
    g_workDirectorySet = true;
}

// A null, empty or overlong folder returns 0 and keeps the earlier directory.
int SetWorkDirectoryTo(const char* folder)
{
    if (!folder || !folder[0] || strlen(folder) >= sizeof(g_workDirectory))
        return 0;
    strcpy(g_workDirectory, folder);
    g_workDirectorySet = true;
    return 1;
}

const char* GetWorkDirectory()
{
    return g_workDirectory;
}

const char* ResolveDataPath(const char* name, PathList pathList, uint32_t flags)
{
    if (!name)
        return nullptr;
    if (GetFilingMode() & FILEMODE_READ_CATALOGS)
        return CatalogFindFile(name) ? name : nullptr;
    if (!g_useSearchPaths)
        flags |= LOOKUP_NAME_AS_GIVEN_ONLY;
    if (flags & LOOKUP_NAME_AS_GIVEN_ONLY)
        return (StoreResolved(name) && Opens(g_resolvedName)) ? g_resolvedName : nullptr;
    // Only reported: the look-up goes on, and "@" entries are then built on an empty work
    // directory.
    if (!g_workDirectorySet)
        ReportError("No Working Directory Set\nSetWorkDirectory() # called\n");

    if (!(flags & LOOKUP_SKIP_NAME_AS_GIVEN))
    {
        bool opened = Opens(name);
        // A name that opens ends the search here, even when it is too long to store and the answer
        // is null. Without a list there is nothing more to try.
        if (opened || !pathList)
            return (opened && StoreResolved(name)) ? g_resolvedName : nullptr;
    }
    if (!pathList)
        return nullptr;

    // This entry goes ahead of the list's order: if a file lies under entries 0 and 2 and entry 2
    // served last, the copy under 2 is taken.
    if (g_lastGoodEntry >= 0 && g_lastGoodEntry < PATHLIST_SLOTS && TryEntry(pathList, g_lastGoodEntry, name))
        return g_resolvedName;
    for (int i = 0; i < PATHLIST_SLOTS && pathList[i]; ++i)
    {
        if (TryEntry(pathList, i, name))
        {
            g_lastGoodEntry = i;
            return g_resolvedName;
        }
    }
    return nullptr;
}

const char* ResolveFilePath(const char* name, uint32_t flags)
{
    return ResolveDataPath(name, g_activeList, flags);
}
