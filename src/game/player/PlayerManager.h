#pragma once
// The player manager: the four local player records (split screen; the
// normal game uses one), how many are in use and whether the pause key works.

#include "game/player/LocalPlayer.h"

#include <cstdint>

constexpr int32_t MAX_LOCAL_PLAYERS = 4;

class CPlayerManager
{
public:
    CPlayerManager();
    virtual ~CPlayerManager() = default;
    CPlayerManager(const CPlayerManager&) = delete;
    CPlayerManager& operator=(const CPlayerManager&) = delete;

    void Reset();
    // The next record, initialised, its device, mapper player and number
    // the old count; null once all four are in use.
    virtual CLocalPlayer* AddPlayer();
    // No player is left in use; each one's control states are reset.
    virtual void RemoveAll();
    virtual void UpdateAll();
    // Each player's screens after the views are drawn (the pick-up prompt).
    void UpdateScreensAll();
    void ResetControlsAll();
    void SuppressStanceKeys();
    // The current profile's settings become the copy player 0 keeps, which
    // his input step reads (player 0's record is the current profile).
    void StoreProfile(const PlayerInputSettings& current);
    CLocalPlayer* GetPlayer(int32_t index)
    {
        return index >= 0 && index < m_PlayerCount ? &m_Players[index] : nullptr;
    }

    static constexpr int32_t SAVE_SIZE = 56;
    int32_t GetSaveSize() const { return SAVE_SIZE; }
    uint8_t* WriteSave(uint8_t* cursor) const;
    // Copies active and the input devices back into the players the record
    // counts (at most four); the count of players in use stays.
    const uint8_t* ReadSave(const uint8_t* cursor);

    CLocalPlayer m_Players[MAX_LOCAL_PLAYERS];
    int16_t m_PlayerCount = 0;
    uint32_t m_PauseEnabled = 0;
};

extern CPlayerManager* g_pPlayerManager;

// A local player's control state as the menus read it (bits 2 pressed, 4
// down); 0 for a player not in use.
int32_t ReadPlayerMenuControl(int32_t player, int32_t control);
