/*
 * Cuts paths into parts, changes extensions, makes folders, compares file times and visits the
 * files of a folder tree. The part getters share one pattern: Split marks the pieces inside the
 * caller's string without copying, and Join copies the wanted ones into the getter's own static
 * buffer. A result therefore lasts until the same getter is called again, while calls to the other
 * getters leave it alone. The folder visit goes through Walk, which calls itself for subfolders
 * and stops as soon as the callback answers 1.
 */
#include "Tessaro3/Core/files/Files.h"
#include "platform/fs/PlatformFs.h"

#include <cctype>
#include <cstring>

namespace
{
// A path split as the runtime library's splitter does: drive, folder (up to
// and including the last separator), title, extension (from the last point).
struct PathSplit
{
    const char* drive;
    size_t driveLength;
    const char* folder;
    size_t folderLength;
    const char* title;
    size_t titleLength;
    const char* extension;
    size_t extensionLength;
};

// For "C:\tex\wall.tga" the pieces are "C:", "\tex\", "wall" and ".tga". They point into path and
// have no zero of their own, so they are used with their lengths and only while path lives.
PathSplit Split(const char* path)
{
    PathSplit s{};
    const char* p = path;
    s.drive = p;
    if (isalpha((unsigned char)p[0]) && p[1] == ':')
    {
        s.driveLength = 2;
        p += 2;
    }
    s.folder = p;
    const char* afterFolder = p;
    for (const char* q = p; *q; ++q)
        if (*q == '\\' || *q == '/')
            afterFolder = q + 1;
    s.folderLength = size_t(afterFolder - p);
    const char* end = afterFolder + strlen(afterFolder);
    // The search starts after the last separator, so a point in a folder name, as in
    // "v1.2\readme", starts no extension.
    const char* point = strrchr(afterFolder, '.');
    if (!point)
        point = end;
    s.title = afterFolder;
    s.titleLength = size_t(point - afterFolder);
    s.extension = point;
    s.extensionLength = size_t(end - point);
    return s;
}

// Joins up to four pieces into a part buffer, cut to fit.
const char* Join(char* out, const char* a, size_t na, const char* b = "", size_t nb = 0, const char* c = "",
                 size_t nc = 0)
{
    size_t length = 0;
    auto add = [&](const char* text, size_t n)
    {
        // One byte stays free for the zero. Once a piece has been cut, the buffer is full and
        // later pieces add nothing.
        if (length + n >= PATH_PART_SIZE)
            n = PATH_PART_SIZE - 1 - length;
        memcpy(out + length, text, n);
        length += n;
    };
    add(a, na);
    add(b, nb);
    add(c, nc);
    out[length] = 0;
    return out;
}

// Visits the matching files of one folder before going into its subfolders. subFolder is relative
// to root, and root is handed down unchanged, so only subFolder grows with the depth.
int Walk(int recurse, const char* root, const char* subFolder, const char* pattern, FileCallback callback,
         void* userData, int depth)
{
    char search[FS_MAX_PATH];
    int written = subFolder[0] ? snprintf(search, sizeof(search), "%s\\%s\\%s", root, subFolder, pattern)
                               : snprintf(search, sizeof(search), "%s\\%s", root, pattern);
    if (written > 0 && size_t(written) < sizeof(search))
    {
        FsFindData found;
        if (FsFind* find = FsFindFirst(search, &found))
        {
            do
            {
                if (found.name[0] == '.' || found.attributes == FS_ATTRIBUTE_DIRECTORY)
                    continue;
                char full[FS_MAX_PATH];
                int n = subFolder[0] ? snprintf(full, sizeof(full), "%s\\%s\\%s", root, subFolder, found.name)
                                     : snprintf(full, sizeof(full), "%s\\%s", root, found.name);
                if (n < 0 || size_t(n) >= sizeof(full))
                    continue;
                if (callback(full, userData) == 1)
                {
                    // The search handle has to be closed on this early way out too.
                    FsFindClose(find);
                    return 1;
                }
            } while (FsFindNext(find, &found));
            FsFindClose(find);
        }
    }
    // Folders linked into themselves would recurse for ever; the depth ends it.
    if (!recurse || depth >= 64)
        return 0;

    // Subfolders need a search of their own: a pattern such as "*.tga" would pass over folders
    // whose names do not match it.
    written = snprintf(search, sizeof(search), "%s\\%s\\*.*", root, subFolder);
    if (written < 0 || size_t(written) >= sizeof(search))
        return 0;
    FsFindData found;
    FsFind* find = FsFindFirst(search, &found);
    if (!find)
        return 0;
    int result = 0;
    do
    {
        // Skipping names that begin with a point keeps "." and ".." out, which would lead back to
        // this folder or its parent.
        if (found.name[0] == '.' || !(found.attributes & FS_ATTRIBUTE_DIRECTORY))
            continue;
        char deeper[FS_MAX_PATH];
        int n = subFolder[0] ? snprintf(deeper, sizeof(deeper), "%s\\%s", subFolder, found.name)
                             : snprintf(deeper, sizeof(deeper), "%s", found.name);
        if (n < 0 || size_t(n) >= sizeof(deeper))
            continue;
        // A 1 from below ends this loop and is passed up through every level, so no further file
        // is visited.
        result = Walk(recurse, root, deeper, pattern, callback, userData, depth + 1);
    } while (result == 0 && FsFindNext(find, &found));
    FsFindClose(find);
    return result;
}
} // namespace

const char* GetPathWithoutDrive(const char* path)
{
    static char part[PATH_PART_SIZE];
    PathSplit s = Split(path);
    return Join(part, s.folder, s.folderLength, s.title, s.titleLength, s.extension, s.extensionLength);
}

const char* GetFolderPart(const char* path)
{
    static char part[PATH_PART_SIZE];
    PathSplit s = Split(path);
    return Join(part, s.drive, s.driveLength, s.folder, s.folderLength);
}

const char* GetPathTitle(const char* path)
{
    static char part[PATH_PART_SIZE];
    PathSplit s = Split(path);
    return Join(part, s.title, s.titleLength);
}

const char* GetFileExtension(const char* path)
{
    static char part[PATH_PART_SIZE];
    PathSplit s = Split(path);
    return Join(part, s.extension, s.extensionLength);
}

const char* GetFileNamePart(const char* path)
{
    static char part[PATH_PART_SIZE];
    PathSplit s = Split(path);
    return Join(part, s.title, s.titleLength, s.extension, s.extensionLength);
}

// newExtension brings its own point, since the kept part ends before the old one. "a\b.txt" with
// ".dat" keeps 3 characters and needs 3 + 4 + 1 = 8 bytes. When pathSize is too small, path stays
// as it was.
int ReplaceExtension(char* path, const char* newExtension, size_t pathSize)
{
    PathSplit s = Split(path);
    size_t keep = s.driveLength + s.folderLength + s.titleLength;
    size_t extensionLength = strlen(newExtension);
    if (keep + extensionLength + 1 > pathSize)
        return 0;
    // memmove allows newExtension to point into path itself.
    memmove(path + keep, newExtension, extensionLength + 1);
    return 1;
}

// For "a\b\c" this makes "a", then "a\b", then the whole path.
int CreateDirectoryPath(const char* path)
{
    char partial[FS_MAX_PATH];
    size_t length = strlen(path);
    if (length >= sizeof(partial))
        return 0;
    for (size_t i = 0; i < length; ++i)
    {
        if ((path[i] == '\\' || path[i] == '/') && i > 0)
        {
            memcpy(partial, path, i);
            partial[i] = 0;
            // The result is ignored because a parent folder may already exist; only the last
            // folder's result reaches the caller.
            FsCreateDirectory(partial);
        }
    }
    return FsCreateDirectory(path);
}

int ForEachFileInFolder(int recurse, const char* root, const char* subFolder, const char* pattern,
                        FileCallback callback, void* userData)
{
    if (!root || !pattern || !callback)
        return 0;
    return Walk(recurse, root, subFolder ? subFolder : "", pattern, callback, userData, 0);
}

int FileExistsOnDisk(const char* path)
{
    return FsExists(path);
}

int GetPathFileTime(const char* path, FsLocalTime* localTime)
{
    return FsGetLastWriteLocalTime(path, localTime);
}

// Equal times count as not newer, and so does a time that cannot be read for either file.
int IsFileNewer(const char* first, const char* second)
{
    int64_t a = 0;
    int64_t b = 0;
    if (!FsGetLastWriteTime(first, &a) || !FsGetLastWriteTime(second, &b))
        return 0;
    return a > b ? 1 : 0;
}
