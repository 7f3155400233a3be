#pragma once
// The level's world image for the map view: the sprite sheet read into the
// map sprite sheet, its first sprite the map. A level script loads it through
// its asset slots; a level described by a plain environment file, which has
// no script, takes the sheet named after the level ("GW" + the level's name +
// ".img") when the data holds one.

#include <cstdint>

// Reads the sheet into the map sprite sheet: 1, or 0 when there is no map
// sheet or the file cannot be read.
int32_t LoadWorldImage(const char* fileName);
// The world image of a level without a script; the map view shows its first
// sprite over the environment's bounds. Nothing when the data has none.
void loadLevelWorldImage(const char* levelName);
