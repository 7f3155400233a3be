/*
 * Keeps a fixed array of player records and treats the first m_PlayerCount of them as in use.
 * AddPlayer claims the next record, and the update loops and the menus' control reads stop at that
 * count. Reset, RemoveAll and WriteSave go over the whole array instead, whatever the count.
 * ReadPlayerMenuControl reaches the single static manager through g_pPlayerManager.
 */
#include "game/player/PlayerManager.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "game/controls/ControlMapper.h"

namespace
{
CPlayerManager s_PlayerManager;
} // namespace

// The address is a constant, so the pointer is set before any constructor runs; the records behind
// it are ready only after the manager's own constructor.
CPlayerManager* g_pPlayerManager = &s_PlayerManager;

CPlayerManager::CPlayerManager()
{
    Reset();
}

void CPlayerManager::Reset()
{
    for (CLocalPlayer& player : m_Players)
    {
        player.ResetProfileSettings();
        player.ResetControlStates();
        player.m_DeviceIndex = -1;
    }
    m_PlayerCount = 0;
    m_PauseEnabled = 0;
}

CLocalPlayer* CPlayerManager::AddPlayer()
{
    if (m_PlayerCount >= MAX_LOCAL_PLAYERS)
        return nullptr;
    CLocalPlayer& player = m_Players[m_PlayerCount];
    player.Init();
    // Set after Init, so nothing Init writes to these three lasts. With two players in use the new
    // one gets index 2.
    player.m_DeviceIndex = m_PlayerCount;
    player.m_MapperPlayer = m_PlayerCount;
    player.m_PlayerNumber = m_PlayerCount;
    ++m_PlayerCount;
    return &player;
}

void CPlayerManager::RemoveAll()
{
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i)
    {
        m_Players[i].ResetControlStates();
        m_Players[i].m_pControlledUnit = nullptr;
        m_Players[i].m_pCamera = nullptr;
        m_Players[i].DestroyScreens();
    }
    m_PlayerCount = 0;
}

void CPlayerManager::StoreProfile(const PlayerInputSettings& current)
{
    m_Players[0].m_Profile = current;
}

void CPlayerManager::UpdateAll()
{
    for (int32_t i = 0; i < m_PlayerCount; ++i)
        m_Players[i].Update();
}

void CPlayerManager::ResetControlsAll()
{
    for (int32_t i = 0; i < m_PlayerCount; ++i)
        m_Players[i].ResetControlStates();
}

void CPlayerManager::SuppressStanceKeys()
{
    for (int32_t i = 0; i < m_PlayerCount; ++i)
        m_Players[i].m_SuppressStance = 1;
}

uint8_t* CPlayerManager::WriteSave(uint8_t* cursor) const
{
    StoreLE32(cursor, HashString("PLAYER_MANAGER_SAVE"));
    StoreLE32(cursor + 4, uint32_t(m_PlayerCount));
    cursor += 8;
    // All four records go out even when fewer players are in use, which keeps the size fixed:
    // SAVE_SIZE less the 8-byte head leaves 48 bytes.
    for (const CLocalPlayer& player : m_Players)
        cursor = player.WriteSave(cursor);
    return cursor;
}

const uint8_t* CPlayerManager::ReadSave(const uint8_t* cursor)
{
    // The record always holds four players; a count beyond them is a broken
    // save and restores only those four.
    uint32_t count = LoadLE32(cursor + 4);
    // The count is unsigned, so a stored -1 reads as a huge number and is also cut to four.
    if (count > MAX_LOCAL_PLAYERS)
        count = MAX_LOCAL_PLAYERS;
    const uint8_t* player = cursor + 8;
    for (uint32_t i = 0; i < count; ++i)
        player = m_Players[i].ReadSave(player);
    // Skips the full record, not just the players restored, so the next reader starts in the right
    // place.
    return cursor + SAVE_SIZE;
}

int32_t ReadPlayerMenuControl(int32_t player, int32_t control)
{
    CLocalPlayer* record = g_pPlayerManager->GetPlayer(player);
    if (!record || control < 0 || control >= CONTROL_COUNT)
        return 0;
    // The control states count a key let go as held until the next frame;
    // the menus' repeat also needs to know it was let go in this one.
    return (record->m_ControlStates[control] & (CONTROL_STATE_PRESSED | CONTROL_STATE_DOWN)) |
           ((record->m_ControlStates[control] & CONTROL_STATE_DOWN) &&
                    record->TestControl(control, CONTROL_STATE_RELEASED)
                ? CONTROL_STATE_RELEASED
                : 0);
}

void CPlayerManager::UpdateScreensAll()
{
    for (int32_t i = 0; i < m_PlayerCount; ++i)
        m_Players[i].DrawPickupPrompt();
}
