/*
 * Decides whether a level name can be opened and turns a raw name into a checked one.
 * CheckLevelName tests the spelling first and asks IsLevelInPack about the files only once the
 * name is known to be a bare file name. IsLevelInPack looks for a catalog or for loose files,
 * depending on the filing mode. Nothing is remembered between calls, so an answer holds for the
 * mode and files of that moment.
 */
#include "game/mission/LevelPack.h"

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/fs/PlatformFs.h"
#include "platform/module/Module.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t NAME_SIZE = 260;

// The catalog as the catalog reader finds it: by its name, or gzipped.
int32_t CatalogFileExists(const char* name)
{
    char real[FS_MAX_PATH];
    char withGz[NAME_SIZE + 3];
    std::snprintf(withGz, sizeof withGz, "%s.gz", name);
    return FsResolveExisting(name, real, sizeof real) || FsResolveExisting(withGz, real, sizeof real);
}
} // namespace

int32_t LevelNameEndsWith(const char* name, const char* suffix)
{
    const size_t n = std::strlen(name);
    const size_t k = std::strlen(suffix);
    if (n < k)
        return 0;
    for (size_t i = 0; i < k; i++)
        if (std::tolower(static_cast<unsigned char>(name[n - k + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return 0;
    return 1;
}

void MakeLevelCatalogName(char* out, int32_t size, const char* levelName)
{
    char lower[NAME_SIZE];
    std::snprintf(lower, sizeof lower, "%s", levelName ? levelName : "");
    size_t n = std::strlen(lower);
    // Four characters go whatever they are: "Tarvel01.dll" gives "tarvel01.dat", while a name of
    // four characters or fewer leaves just ".dat".
    lower[n > 4 ? n - 4 : 0] = 0;
    for (char* c = lower; *c; ++c)
        *c = char(std::tolower(static_cast<unsigned char>(*c)));
    std::snprintf(out, size_t(size), "%s.dat", lower);
}

int32_t IsLevelInPack(const char* levelName)
{
    if (!levelName || !*levelName)
        return 0;
    char path[FS_MAX_PATH];
    // A level script needs its library in either filing mode, so this comes before the mode is
    // looked at.
    if (LevelNameEndsWith(levelName, ".dll") && !PluginPathForName(levelName, path, sizeof path))
        return 0;
    if (GetFilingMode() & FILEMODE_READ_CATALOGS)
    {
        char catalog[NAME_SIZE];
        MakeLevelCatalogName(catalog, sizeof catalog, levelName);
        return CatalogFileExists(catalog);
    }
    // Loose files: in a pack with level folders a level script is in the
    // pack with its world beside it (Levels\<name>\<name>.env).
    char folder[FS_MAX_PATH];
    if (LevelNameEndsWith(levelName, ".dll") && FsResolveExisting("Levels", folder, sizeof folder))
    {
        char stem[NAME_SIZE];
        std::snprintf(stem, sizeof stem, "%s", levelName);
        // The suffix test above ensures there are four characters to cut.
        stem[std::strlen(stem) - 4] = 0;
        char environment[FS_MAX_PATH];
        std::snprintf(environment, sizeof environment, "Levels\\%s\\%s.env", stem, stem);
        char real[FS_MAX_PATH];
        return FsResolveExisting(environment, real, sizeof real);
    }
    // Environments and loader scripts get here without a file lookup; CheckLevelName looks for
    // their loose file itself.
    return 1;
}

int32_t CheckLevelName(const char* name, CheckedLevelName* out, char* why, size_t whySize)
{
    // Each refusal leaves out untouched, since out is filled only after the last test.
    const auto refuse = [&](const char* reason)
    {
        std::snprintf(why, whySize, "\"%.80s\" names no level of the pack: %s", name ? name : "", reason);
        return 0;
    };
    if (!name || !*name)
        return refuse("it is empty");
    // Only the last dot is let through, compared by position, so "a.b.dll" fails at its first dot
    // and ".." cannot appear. Slashes and colons fail as well.
    const char* dot = std::strrchr(name, '.');
    for (const char* c = name; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '-' && c != dot)
            return refuse("a level is named by a bare file name, with no folder");
    // At most 63 characters pass, so text and stem both hold their copy and the terminator uncut.
    if (std::strlen(name) >= size_t(CheckedLevelName::SIZE))
        return refuse("it is too long for a level's file name");
    // A name such as ".dll" would leave an empty stem.
    if (!dot || dot == name)
        return refuse("it has no level file's extension");
    LevelKind kind;
    if (LevelNameEndsWith(name, ".dll"))
        kind = LEVEL_KIND_LIBRARY;
    else if (LevelNameEndsWith(name, ".env"))
        kind = LEVEL_KIND_ENVIRONMENT;
    else if (LevelNameEndsWith(name, ".loa"))
        kind = LEVEL_KIND_LOADER;
    else
        return refuse("a level is a level script (\".dll\"), an environment (\".env\") or a loader script "
                      "(\".loa\")");
    if (!IsLevelInPack(name))
        return refuse("it is not in the data pack");
    if (kind != LEVEL_KIND_LIBRARY && !(GetFilingMode() & FILEMODE_READ_CATALOGS) && !FileExists(name))
        return refuse("its file is not in the data folder");
    std::snprintf(out->text, sizeof out->text, "%s", name);
    // For "Tarvel01.dll" the dot is at offset 8, so eight characters are copied.
    std::snprintf(out->stem, sizeof out->stem, "%.*s", int(dot - name), name);
    out->kind = kind;
    return 1;
}
