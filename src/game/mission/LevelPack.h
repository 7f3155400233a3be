#pragma once
// Whether the data pack holds what the level start opens for a level: the
// front end asks before it leads the player towards a level, so that a level
// the pack lacks is told on the menus rather than ending the program.

#include <cstddef>
#include <cstdint>

// The level catalog name: the level name in lower case, its last four
// characters removed, then ".dat".
void MakeLevelCatalogName(char* out, int32_t size, const char* levelName);
// 1 when the level name ends with the suffix, letter case aside.
int32_t LevelNameEndsWith(const char* name, const char* suffix);
// 1 when the level can be opened: a level script's library ("X.dll") is in the
// plug-in folder, and, while the game reads catalogs, the level's catalog is
// in the data folder. 0 for no name.
int32_t IsLevelInPack(const char* levelName);

// How a level is described: by its level script's library, by an
// environment file alone, or by a loader command script.
enum LevelKind : int32_t
{
    LEVEL_KIND_LIBRARY,
    LEVEL_KIND_ENVIRONMENT,
    LEVEL_KIND_LOADER,
};

// A level's name as the level start takes it, checked once where it comes in
// (the command line, a saved game, the campaign table, the level list): a
// bare file name of the pack's level files, so that every step that opens a
// file by it (the library, the loader script, the environment, the octrees,
// the world image, the routing data) reads inside the data folder.
struct CheckedLevelName
{
    enum : int32_t
    {
        SIZE = 64,
    };
    char text[SIZE]; // "Tarvel01.dll"
    char stem[SIZE]; // "Tarvel01"
    LevelKind kind;
};

// 1 with the checked name in out when the name names a level of the pack: a
// bare file name (letters, digits, '_', '-' and one '.' before its
// extension; no folder, drive or parent), a level script (".dll"), an
// environment (".env") or a loader script (".loa"), found where the level
// start opens it (IsLevelInPack, and a loose file in the data folder). 0 with
// the reason in why otherwise.
int32_t CheckLevelName(const char* name, CheckedLevelName* out, char* why, size_t whySize);
