// The game rules' stand-in: a player manager with no players and no key
// mappings, a game that writes no saved game; it also holds the game and the
// control mapper the start-up makes.

#include "game/ControlMapper.h"
#include "game/Game.h"
#include "game/GameServices.h"

#include "Tessaro3/Core/Log.h"

#include <cstring>
#include <iterator>
#include <strings.h>

CGame::CGame()
{
    std::memset(m_ProfileBuffer, 0, sizeof(m_ProfileBuffer));
}
CGame::~CGame() = default;

int32_t CGame::SaveGame(const char* name, int32_t)
{
    LogWarning("CGame::SaveGame", "%s: saved games cannot be written", name ? name : "(none)");
    return 0;
}

void CreateControlMapper() {}
void DestroyControlMapper() {}

int32_t CControlMapper::LoadKeyFile(const char*, int32_t)
{
    return 1;
}

int32_t CControlMapper::SaveKeyFile(const char*, int32_t)
{
    return 1;
}

void CPlayerManager::UpdateAll() {}

namespace
{
CPlayerManager s_Players;
} // namespace

CPlayerManager* g_pPlayerManager = &s_Players;

void keyProcessMappings(int32_t) {}
