/*
 * Lets names written with either slash, a drive prefix or the wrong letter case reach files on a
 * POSIX file system. Resolve turns such a name into a real path one part at a time, and the calls
 * that open, test, create or remove things go through it first. A part that is not there as
 * spelled is looked up in a cache of folder listings, shared between threads under one lock, and a
 * successful create or remove drops the listing it made stale. Searches run FsFindFirst,
 * FsFindNext, FsFindClose in that order and read the folder directly, not the cache. The name and
 * containment checks near the end judge text without resolving it.
 */
#include "platform/fs/PlatformFs.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
using FsString = std::basic_string<char, std::char_traits<char>, OwnedAllocator<char>>;

// A folder's listing is trusted while the folder's change time stays the same.
// A listing taken within the same coarse clock tick as the last change may
// miss a file made right after it, so such a listing is read again next time.
struct Listing
{
    // The folder's modification time, taken by stat before the names were read.
    timespec changed{};
    // Wall-clock time after reading, so that it can be compared with file times.
    timespec listedAt{};
    std::vector<FsString, OwnedAllocator<FsString>> names{OwnedAllocator<FsString>("FsListing")};
};

// std::hash has no specialization for strings with a custom allocator, so the characters are
// hashed through a string_view.
struct FsStringHash
{
    size_t operator()(const FsString& text) const noexcept
    {
        return std::hash<std::string_view>()(std::string_view(text.data(), text.size()));
    }
};

using ListingMap = std::unordered_map<FsString, Listing, FsStringHash, std::equal_to<FsString>,
                                      OwnedAllocator<std::pair<const FsString, Listing>>>;

std::mutex g_listingLock; // the sound thread opens its streams through here too
// Null until the first lookup; read and set only with g_listingLock held.
ListingMap* g_listings = nullptr;

// Callers hold g_listingLock, because both the null check and the returned map are unprotected
// here.
ListingMap& Listings()
{
    if (!g_listings)
    {
        static ListingMap map(16, FsStringHash(), std::equal_to<FsString>(),
                              OwnedAllocator<std::pair<const FsString, Listing>>("FsListingCache"));
        g_listings = &map;
    }
    return *g_listings;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Folds ASCII letters only, so 'Q' (81) becomes 'q' (113). Bytes of 0x80 and up, such as UTF-8
// sequences, must match exactly, and the result does not depend on the locale.
int FoldChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

bool EqualNoCase(const char* a, const char* b)
{
    while (*a && *b)
    {
        if (FoldChar((unsigned char)*a) != FoldChar((unsigned char)*b))
            return false;
        ++a;
        ++b;
    }
    // The loop ends when either string does; the two are equal only if both ended together, so
    // "map" does not match "maps".
    return *a == *b;
}

bool ReadListing(const char* folder, Listing& listing)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return false;
    // Cleared only once the folder is open, so a failed open leaves the previous listing as it
    // was.
    listing.names.clear();
    while (dirent* entry = readdir(dir))
    {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        listing.names.emplace_back(entry->d_name, OwnedAllocator<char>("FsListing"));
    }
    closedir(dir);
    clock_gettime(CLOCK_REALTIME, &listing.listedAt);
    return true;
}

// Finds the real spelling of one part of a name inside a folder (folder "" is
// the current folder). Exact spellings never get here.
bool MatchInFolder(const char* folder, const char* part, char* out, size_t outSize)
{
    const char* listFolder = folder[0] ? folder : ".";
    struct stat st;
    if (stat(listFolder, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;

    std::lock_guard<std::mutex> lock(g_listingLock);
    FsString key(listFolder, OwnedAllocator<char>("FsListingCache"));
    ListingMap& map = Listings();
    auto it = map.find(key);
    if (it == map.end())
    {
        Listing listing;
        if (!ReadListing(listFolder, listing))
            return false;
        // This time comes from the stat made before reading. If the folder changes while it is
        // being read, the next stat shows a newer time and the listing is read again.
        listing.changed = st.st_mtim;
        it = map.emplace(std::move(key), std::move(listing)).first;
    }
    else
    {
        Listing& listing = it->second;
        // With a change at second 100, a listing taken at second 100 or 101 is read again on the
        // next lookup; one taken at 102 is kept until the folder's time differs.
        bool racy = listing.listedAt.tv_sec <= listing.changed.tv_sec + 1;
        if (!SameTime(listing.changed, st.st_mtim) || racy)
        {
            if (!ReadListing(listFolder, listing))
                return false;
            listing.changed = st.st_mtim;
        }
    }

    // Several entries may differ only in case; the first in name order wins so
    // that the answer never depends on the order the folder lists them in.
    const FsString* best = nullptr;
    // Names compare by byte value, so of "Readme" and "README" the second wins: 'E' sorts before
    // 'e'.
    for (const FsString& name : it->second.names)
    {
        if (EqualNoCase(name.c_str(), part) && (!best || name < *best))
            best = &name;
    }
    if (!best || best->size() + 1 > outSize)
        return false;
    // Copied out while the lock is still held, since best points into the cached listing, which
    // another thread could replace or erase.
    memcpy(out, best->c_str(), best->size() + 1);
    return true;
}

// Appends text to a bounded buffer; false when it does not fit.
bool Append(char* out, size_t outSize, size_t& length, const char* text, size_t textLength)
{
    // The extra 1 is for the terminator: three characters fit a buffer of 4, four do not. On
    // failure neither the buffer nor length has changed.
    if (length + textLength + 1 > outSize)
        return false;
    memcpy(out + length, text, textLength);
    length += textLength;
    out[length] = 0;
    return true;
}

// Walks the name part by part. With forWrite, the first part that does not
// exist ends the matching and the rest is copied as written.
bool Resolve(const char* name, char* out, size_t outSize, bool forWrite)
{
    if (!name || !out || outSize == 0)
        return false;
    out[0] = 0;
    // The drive letter is dropped, so "C:\Data" becomes "/Data", and "C:Data" is taken relative to
    // the current folder.
    if (isalpha((unsigned char)name[0]) && name[1] == ':')
        name += 2;

    size_t length = 0;
    if (name[0] == '\\' || name[0] == '/')
    {
        if (!Append(out, outSize, length, "/", 1))
            return false;
    }
    if (!name[0])
        return false;

    bool matching = true;
    const char* p = name;
    char part[FS_MAX_PATH];
    char real[FS_MAX_PATH];
    while (*p)
    {
        // Runs of separators are skipped together, so "a//b" and "a\b" both come out as "a/b".
        while (*p == '\\' || *p == '/')
            ++p;
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        size_t partLength = size_t(end - p);
        if (partLength >= sizeof(part))
            return false;
        memcpy(part, p, partLength);
        part[partLength] = 0;
        p = end;
        if (strcmp(part, ".") == 0)
            continue;

        // After a leading "/" the buffer already ends in a separator, and at the start of a
        // relative name none is wanted.
        bool needSeparator = length > 0 && out[length - 1] != '/';
        // Remembers the end of the folder reached so far, before separator and part, so that a
        // failed spelling can be cut off again. With "/data" and the part "MAPS", before is 5:
        // "/data/MAPS" is tried, cut back to "/data", and rebuilt as "/data/Maps" if that entry is
        // found.
        size_t before = length;
        if (needSeparator && !Append(out, outSize, length, "/", 1))
            return false;
        if (!Append(out, outSize, length, part, partLength))
            return false;
        if (!matching)
            continue;

        // The spelling as given is tried first, which keeps correctly written names away from the
        // lock and the listings.
        struct stat st;
        if (stat(out, &st) == 0)
            continue;
        // Not there as written: look for another spelling in the folder reached.
        out[before] = 0;
        bool found = MatchInFolder(out, part, real, sizeof(real));
        length = before;
        if (needSeparator && !Append(out, outSize, length, "/", 1))
            return false;
        if (found)
        {
            if (!Append(out, outSize, length, real, strlen(real)))
                return false;
            continue;
        }
        if (!forWrite)
            return false;
        // Nothing below a missing part can exist, so later parts are appended without touching the
        // disk. The missing folders are not created here.
        matching = false;
        if (!Append(out, outSize, length, part, partLength))
            return false;
    }
    return length > 0;
}

// Takes a path already produced by Resolve and erases its parent's listing. The parent must be
// spelled as MatchInFolder spells its keys: "saves/a.txt" gives "saves", "/a.txt" gives "/", and
// "a.txt" gives ".".
void ForgetFolderOf(const char* path)
{
    char folder[FS_MAX_PATH];
    size_t length = strlen(path);
    if (length >= sizeof(folder))
        return;
    memcpy(folder, path, length + 1);
    char* slash = strrchr(folder, '/');
    if (!slash)
        strcpy(folder, ".");
    else if (slash == folder)
        folder[1] = 0;
    else
        *slash = 0;
    std::lock_guard<std::mutex> lock(g_listingLock);
    FsString key(folder, OwnedAllocator<char>("FsListingCache"));
    Listings().erase(key);
}

// "r+" does not count as writing here: fopen needs the file to exist for it, so the name has to
// resolve fully.
bool IsWriteMode(const char* mode)
{
    return strchr(mode, 'w') || strchr(mode, 'a');
}

bool MatchFrom(const char* pattern, const char* name)
{
    // Iterative '*' matching with one back-track point.
    const char* starPattern = nullptr;
    // Where in the name the last '*' stops matching; it moves one character on at each retry.
    const char* starName = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            starPattern = ++pattern;
            starName = name;
        }
        else if (*pattern == '?' ||
                 (*pattern && FoldChar((unsigned char)*pattern) == FoldChar((unsigned char)*name)))
        {
            ++pattern;
            ++name;
        }
        else if (starPattern)
        {
            // Lets the last '*' take one more character and tries again from there. For "*.txt" on
            // "a.b.txt", the first dot matches but 'b' is not 't', so the search moves on until
            // ".txt" lines up. An earlier '*' never needs another try, because the last one can
            // absorb whatever is left over.
            pattern = starPattern;
            name = ++starName;
        }
        else
            return false;
    }
    // The name is used up, so only stars, which can match nothing, may remain in the pattern.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}
} // namespace

int FsResolveExisting(const char* name, char* out, size_t outSize)
{
    return Resolve(name, out, outSize, false) ? 1 : 0;
}

// Success does not mean the path exists: parts from the first missing one onwards are kept as the
// caller wrote them.
int FsResolveForWrite(const char* name, char* out, size_t outSize)
{
    return Resolve(name, out, outSize, true) ? 1 : 0;
}

FILE* FsOpen(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    char path[FS_MAX_PATH];
    bool writing = IsWriteMode(mode);
    if (!Resolve(name, path, sizeof(path), writing))
        return nullptr;
    struct stat st;
    // Noted before fopen, which may create the file. Only a new entry changes the folder's names,
    // so rewriting an existing file leaves the listing alone.
    bool existed = stat(path, &st) == 0;
    if (existed && S_ISDIR(st.st_mode))
        return nullptr;
    FILE* file = fopen(path, mode);
    if (file && !existed)
        ForgetFolderOf(path);
    return file;
}

// Resolve without forWrite fails at the first missing part, so its success is the answer. Folders
// count as existing too.
int FsExists(const char* name)
{
    char path[FS_MAX_PATH];
    return Resolve(name, path, sizeof(path), false) ? 1 : 0;
}

int FsIsDirectory(const char* name)
{
    char path[FS_MAX_PATH];
    if (!Resolve(name, path, sizeof(path), false))
        return 0;
    struct stat st;
    return (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

// Makes only the last folder of the name; its parents must already exist. A folder that is already
// there, even in another letter case, gives 0, because Resolve finds it and mkdir then refuses.
int FsCreateDirectory(const char* name)
{
    char path[FS_MAX_PATH];
    if (!Resolve(name, path, sizeof(path), true))
        return 0;
    if (mkdir(path, 0777) != 0)
        return 0;
    ForgetFolderOf(path);
    return 1;
}

int FsRemoveFile(const char* name)
{
    char path[FS_MAX_PATH];
    if (!Resolve(name, path, sizeof(path), false))
        return 0;
    if (unlink(path) != 0)
        return 0;
    ForgetFolderOf(path);
    return 1;
}

int FsGetCurrentDirectory(char* out, size_t outSize)
{
    // One byte is held back from getcwd for the slash added below: "/home" needs an outSize of 7,
    // for five characters, the slash and the terminator.
    if (!out || outSize < 2 || !getcwd(out, outSize - 1))
        return 0;
    size_t length = strlen(out);
    // The root folder already ends in a slash and must not get a second one. FsIsInside relies on
    // the trailing slash when it appends a relative name.
    if (length == 0 || out[length - 1] != '/')
    {
        out[length] = '/';
        out[length + 1] = 0;
    }
    return 1;
}

// Gives nanoseconds since the Unix epoch, so a time of 2.5 seconds is stored as 2500000000.
int FsGetLastWriteTime(const char* name, int64_t* outNanoseconds)
{
    char path[FS_MAX_PATH];
    struct stat st;
    if (!Resolve(name, path, sizeof(path), false) || stat(path, &st) != 0)
        return 0;
    *outNanoseconds = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 1;
}

int FsGetLastWriteLocalTime(const char* name, FsLocalTime* out)
{
    char path[FS_MAX_PATH];
    struct stat st;
    if (!out || !Resolve(name, path, sizeof(path), false) || stat(path, &st) != 0)
        return 0;
    tm local;
    time_t seconds = st.st_mtim.tv_sec;
    if (!localtime_r(&seconds, &local))
        return 0;
    // tm counts years from 1900 and months from 0, so 123 and 0 become 2023 and 1. Weekdays stay
    // as they are, with Sunday as 0.
    out->year = uint16_t(local.tm_year + 1900);
    out->month = uint16_t(local.tm_mon + 1);
    out->dayOfWeek = uint16_t(local.tm_wday);
    out->day = uint16_t(local.tm_mday);
    out->hour = uint16_t(local.tm_hour);
    out->minute = uint16_t(local.tm_min);
    out->second = uint16_t(local.tm_sec);
    out->milliseconds = uint16_t(st.st_mtim.tv_nsec / 1000000);
    return 1;
}

int FsMatchWildcard(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return 0;
    if (MatchFrom(pattern, name))
        return 1;
    // "name.*" also takes a name with no extension at all.
    size_t length = strlen(pattern);
    // "readme.*" is cut to "readme", and "*.*" to "*", which then matches "Makefile". Names
    // containing a dot are left to the full pattern above.
    if (length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*' && !strchr(name, '.'))
    {
        char shorter[FS_MAX_PATH];
        if (length - 2 >= sizeof(shorter))
            return 0;
        memcpy(shorter, pattern, length - 2);
        shorter[length - 2] = 0;
        return MatchFrom(shorter, name) ? 1 : 0;
    }
    return 0;
}

// State of one search. The handle owns dir, which stays open from FsFindFirst until FsFindClose.
struct FsFind
{
    char folder[FS_MAX_PATH];
    char pattern[256];
    DIR* dir;
};

// Moves to the next matching entry, in whatever order the folder lists them. Entries whose name or
// full path does not fit, or that can no longer be examined, are passed over without ending the
// search; 0 means no further match.
int FsFindNext(FsFind* find, FsFindData* out)
{
    if (!find || !out)
        return 0;
    while (dirent* entry = readdir(find->dir))
    {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (!FsMatchWildcard(find->pattern, entry->d_name))
            continue;
        size_t nameLength = strlen(entry->d_name);
        if (nameLength >= sizeof(out->name))
            continue;
        char full[FS_MAX_PATH];
        int written = snprintf(full, sizeof(full), "%s/%s", find->folder, entry->d_name);
        if (written < 0 || size_t(written) >= sizeof(full))
            continue;
        struct stat st;
        if (stat(full, &st) != 0)
            continue;
        out->attributes = S_ISDIR(st.st_mode) ? FS_ATTRIBUTE_DIRECTORY : FS_ATTRIBUTE_ARCHIVE;
        memcpy(out->name, entry->d_name, nameLength + 1);
        return 1;
    }
    return 0;
}

// Splits the pattern after its last separator, so "Maps\*.lvl" searches "Maps\" for "*.lvl";
// wildcards work in the last part only. The first match is already in out on return. With no match
// the result is null and there is nothing to close.
FsFind* FsFindFirst(const char* pattern, FsFindData* out)
{
    if (!pattern || !out)
        return nullptr;
    const char* lastSeparator = nullptr;
    for (const char* p = pattern; *p; ++p)
        if (*p == '\\' || *p == '/' || (p == pattern + 1 && *p == ':'))
            lastSeparator = p;
    const char* wildcard = lastSeparator ? lastSeparator + 1 : pattern;
    if (strlen(wildcard) >= sizeof(FsFind::pattern) || !*wildcard)
        return nullptr;

    char folderName[FS_MAX_PATH];
    size_t folderLength = lastSeparator ? size_t(lastSeparator - pattern) + 1 : 0;
    if (folderLength >= sizeof(folderName))
        return nullptr;
    memcpy(folderName, pattern, folderLength);
    folderName[folderLength] = 0;

    FsFind* find = TrackedNew<FsFind>("FsFindFirst", MEMCAT_DEFAULT).release();
    if (!find)
        return nullptr;
    // Resolve refuses an empty name, so a bare "*.txt" is pointed at the current folder here.
    // "C:\*.txt" has a folder part of length 3 and searches the root.
    if (folderLength == 0 || (folderLength == 3 && folderName[1] == ':'))
        strcpy(find->folder, folderLength == 0 ? "." : "/");
    else if (!Resolve(folderName, find->folder, sizeof(find->folder), false))
    {
        // The handle is freed directly, because dir has not been set yet and FsFindClose would
        // look at it.
        TrackedDelete("FsFindFirst", find);
        return nullptr;
    }
    strcpy(find->pattern, wildcard);
    find->dir = opendir(find->folder);
    if (!find->dir || !FsFindNext(find, out))
    {
        FsFindClose(find);
        return nullptr;
    }
    return find;
}

void FsFindClose(FsFind* find)
{
    if (!find)
        return;
    if (find->dir)
        closedir(find->dir);
    TrackedDelete("FsFindClose", find);
}

// Reduces a name to one plain file name of at most 255 characters: "C:\a\..b?.txt" becomes
// "b_.txt". Returns 0 when nothing is left, as with "..".
int FsMakeSafeFileName(const char* name, char* out, size_t outSize)
{
    if (!name || !out || outSize < 2)
        return 0;
    if (isalpha((unsigned char)name[0]) && name[1] == ':')
        name += 2;
    // Only the last part of a path-like name is kept.
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    while (*name == '.' || *name == ' ')
        ++name;
    size_t length = 0;
    for (const char* p = name; *p && length + 1 < outSize && length < 255; ++p)
    {
        unsigned char c = (unsigned char)*p;
        bool bad = c < 0x20 || c == 0x7f || strchr("\\/:*?\"<>|", c) != nullptr;
        out[length++] = bad ? '_' : char(c);
    }
    // Trimmed after copying, because cutting a long name to size can itself leave a dot or space
    // at the end.
    while (length > 0 && (out[length - 1] == ' ' || out[length - 1] == '.'))
        --length;
    out[length] = 0;
    return length > 0 ? 1 : 0;
}

// Only the last part of name survives, so "x/../slot.sav" under "saves" gives "saves/slot.sav". An
// empty folder gives the bare file name, and a result that does not fit leaves out empty.
int FsJoinUnder(const char* folder, const char* name, char* out, size_t outSize)
{
    if (!folder || !out)
        return 0;
    char safe[256];
    if (!FsMakeSafeFileName(name, safe, sizeof(safe)))
        return 0;
    size_t folderLength = strlen(folder);
    bool slash = folderLength > 0 && (folder[folderLength - 1] == '/' || folder[folderLength - 1] == '\\');
    int written = snprintf(out, outSize, "%s%s%s", folder, (slash || folderLength == 0) ? "" : "/", safe);
    if (written < 0 || size_t(written) >= outSize)
    {
        if (outSize)
            out[0] = 0;
        return 0;
    }
    return 1;
}

// Accepts relative names with no ".." part. "a/../b" is refused even though it would stay inside,
// while "a..b" and "..." pass, since only a part of exactly two dots counts.
int FsIsContainedName(const char* name)
{
    if (!name || !name[0] || name[0] == '\\' || name[0] == '/' ||
        (isalpha((unsigned char)name[0]) && name[1] == ':'))
        return 0;
    for (const char* part = name; *part;)
    {
        const char* end = part;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        part = *end ? end + 1 : end;
    }
    return 1;
}

// Compares spelling exactly, letter case included, after putting the current folder before a
// relative name. The character after the folder must be a separator, so "/saves/a" is not inside
// "/save". The folder itself does not count as inside.
int FsIsInside(const char* folder, const char* name)
{
    if (!folder || !folder[0] || !name || !name[0])
        return 0;
    char path[FS_MAX_PATH];
    if (name[0] == '/')
        snprintf(path, sizeof(path), "%s", name);
    else
    {
        if (!FsGetCurrentDirectory(path, sizeof(path)))
            return 0;
        const size_t length = strlen(path);
        if (snprintf(path + length, sizeof(path) - length, "%s", name) >= int(sizeof(path) - length))
            return 0;
    }
    size_t folderLength = strlen(folder);
    // Trailing separators are dropped so that "/save/" and "/save" behave alike in the separator
    // check below.
    while (folderLength > 1 && (folder[folderLength - 1] == '/' || folder[folderLength - 1] == '\\'))
        --folderLength;
    // The rest after the folder must be a contained name of its own.
    return strncmp(path, folder, folderLength) == 0 &&
           (path[folderLength] == '/' || path[folderLength] == '\\') &&
           FsIsContainedName(path + folderLength + 1);
}

// Empties the cache but keeps the map, so the next lookup in each folder reads it afresh.
void FsForgetListings()
{
    std::lock_guard<std::mutex> lock(g_listingLock);
    Listings().clear();
}
