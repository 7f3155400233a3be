// The game rules' stand-in: a game that writes no saved game; it also holds
// the game the start-up makes.

#include "game/Game.h"

#include "Tessaro3/Base/Log.h"

#include <cstring>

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
