#pragma once
// Whether the data pack holds what the level start opens for a level: the
// front end asks before it leads the player towards a level, so that a level
// the pack lacks is told on the menus rather than ending the program.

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
