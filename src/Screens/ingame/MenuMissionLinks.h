#pragma once
// What the pause, result, save and mission list menus ask of the mission,
// the campaign and the bound level script beyond the mission record. The
// start-up installs the calls; until then a level has saves left, no failure
// deadline, level index 0, is no training level, its script keeps no state and the
// difficulty is level 0.

#include <cstdint>

struct MissionCalls
{
    // How many more saves the mission allows on this level.
    int32_t (*savesLeft)();
    // 1 while the mission's failure deadline is armed.
    int32_t (*failureDeadlineArmed)();
    // The mission's level index (0-9 the campaign, 10 and up training).
    int32_t (*levelIndex)();
    // 1 on a training level of the campaign sequence.
    int32_t (*isTrainingLevel)();
    // The bound level script's state size in bytes (0 without a script).
    int32_t (*levelStateSize)();
    // A new saved-game name for the save list's top entry (8-bit text).
    void (*makeSaveName)(char* out, int32_t size);
    // 1 when the game was saved at this mission end.
    int32_t (*savedAtMissionEnd)();
    // The difficulty level (0-3).
    int32_t (*difficultyLevel)();
};
extern MissionCalls g_MissionCalls;
