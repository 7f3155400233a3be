#pragma once
// What the shell needs of the game rules: the campaign sequence (its request
// word carries the current screen's result from frame to frame), the player
// manager, the cheat-key check, the debug key mappings and the split-screen
// settings record; the pointers always hold an object.

#include "game/controls/KeyMappings.h"
#include "game/mission/MissionSequence.h"
#include "game/player/PlayerManager.h"

#include <cstdint>

int32_t checkCheatModeSequence();

// The player and view settings record: the split-screen flag first (option
// p), then the number of local players, the layout kind and the layout word.
struct CSplitScreenSettings
{
    int32_t m_SplitScreen = 0;
    int32_t m_LocalPlayers = 2;
    int32_t m_LayoutKind = 2;
    int32_t m_LayoutWord = 0;
};

extern CSplitScreenSettings g_SplitScreenSettings;

// Puts the record back to its start-up values.
void InitTwoPlayerLayout();
// 1 unless split screen is on with a layout word set.
int32_t IsSinglePlayerLayout();
// 1 when split screen is on with layout kind 2.
int32_t IsSplitLayoutKind2();

// The screen showing and the one before it (the menu screens' numbers).
extern int32_t g_CurrentScreenId;
extern int32_t g_PreviousScreenId;
