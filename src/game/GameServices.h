#pragma once
// What the shell needs of the game rules: the campaign sequence (its request
// word carries the current screen's result from frame to frame), the player
// manager, the cheat-key check, the debug key mappings and the split-screen
// settings record. GameRulesStub.cpp stands in for the players: no players,
// no cheat keys and no key mappings; the pointers always hold an object.

#include <cstdint>

#include "game/MissionSequence.h"

class CLocalPlayer;

class CPlayerManager
{
public:
    virtual ~CPlayerManager() = default;
    virtual void UpdateAll();
    // Frees every local player's screens; no local player is left.
    virtual void RemoveAll() { m_PlayerCount = 0; }
    // The next local player, counted; the stand-in keeps no records.
    virtual CLocalPlayer* AddPlayer()
    {
        ++m_PlayerCount;
        return nullptr;
    }

    // The current profile becomes the stored copy the player keeps.
    virtual void StoreProfile() {}

    int16_t m_PlayerCount = 0;
};

extern CPlayerManager* g_pPlayerManager;

int32_t checkCheatModeSequence();
void keyProcessMappings(int32_t mode);

// The player and view settings record: the split-screen flag first, then the
// number of local players.
struct CSplitScreenSettings
{
    int32_t m_SplitScreen = 0;
    int32_t m_LocalPlayers = 2;
};

extern CSplitScreenSettings g_SplitScreenSettings;

// The screen showing and the one before it (the menu screens' numbers).
extern int32_t g_CurrentScreenId;
extern int32_t g_PreviousScreenId;
